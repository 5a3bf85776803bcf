/*
 * Keeps a list of text lines and paints them over the 3D view, one below the other. Adding a text
 * that is already listed changes nothing, and speed, date and time lines are found by their prefix
 * and rewritten in place. Draw paints all lines and then drops the expired ones, so a timed line
 * stays listed until a draw after its lifetime. Element 0 of the list is an empty pointer: a
 * line's index is also its row, and every loop must start at 1.
 */
#include "scenery/MessageClass.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "foundation/objectmodel/Errors.h"
#include "platform/Clock.h"
#include "platform/DateText.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

double Now() {
    return static_cast<double>(platform::TickCount());
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// These prefixes identify a line, so every text written for it must begin with exactly the same
// characters.
const std::string kSpeed = "Speed:";
const std::string kDate = "Date: ";
const std::string kTime = "Time: ";

} // namespace

OpenGLMessageClass::OpenGLMessageClass(const std::string& text) : text(text), start(Now()) {}

// The line lives for half the timer's interval: an interval of 4000 gives a lifetime of 2000,
// counted from now.
OpenGLMessageClass::OpenGLMessageClass(const std::string& text, MessageTimerClass& timer)
    : text(text), start(Now()), lifetime(timer.GetInterval() / 2), timed(true) {
    timer.SetEnabled(true);
}

bool OpenGLMessageClass::IsExpired() const {
    return timed && Now() - start > lifetime;
}

// A lifetime of 0 makes the line permanent, even if it was timed before.
void OpenGLMessageClass::Restart(const std::string& newText, double newLifetime) {
    text = newText;
    start = Now();
    lifetime = newLifetime;
    timed = newLifetime > 0;
}

void OpenGLMessageClass::DrawLine(TZvOpenGL& view, int32_t index) const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel and y grows downwards, as the bottom is given as the viewport height
    // and the top as 0.
    glOrtho(0, view.GetViewportWidth(), view.GetViewportHeight(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    // The colour must be set, and lighting be off, before glRasterPos2i, which fixes the colour of
    // the bitmaps that follow.
    glColor3f(1, 1, 0);
    // The raster position is the text's baseline, so row 1 starts one text height below the top
    // edge.
    glRasterPos2i(5, index * view.GetTextHeight2D(text));
    if (view.Fonts.ListBase2D != 0) {
        // The font holds lists for codes 0 to 127 only; other bytes would call lists it does not own.
        std::string ascii;
        for (char c : text)
            if (static_cast<unsigned char>(c) < 128) ascii += c;
        glListBase(view.Fonts.ListBase2D);
        glCallLists(static_cast<GLsizei>(ascii.size()), GL_UNSIGNED_BYTE, ascii.data());
        // Put back to 0 so that later glCallLists calls are not shifted.
        glListBase(0);
    }
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    // The matrices were overwritten above without being pushed, so the camera has to be set again.
    view.ApplyCamera();
    view.ClearGLErrors();
}

MessageClass::MessageClass() : lines_(1) {}

MessageClass::~MessageClass() = default;

const OpenGLMessageClass& MessageClass::Line(int32_t i) const {
    if (i < 1 || i > Count()) throw ERangeError();
    return *lines_[static_cast<size_t>(i)];
}

OpenGLMessageClass& MessageClass::Line(int32_t i) {
    if (i < 1 || i > Count()) throw ERangeError();
    return *lines_[static_cast<size_t>(i)];
}

bool MessageClass::HasMessage(const std::string& text) const {
    for (size_t i = 1; i < lines_.size(); ++i)
        if (lines_[i]->text == text) return true;
    return false;
}

// Keeps the speed in its row: "Speed: 60" takes the place of "Speed: 50" and its time starts anew.
// Returns false if there is no such line yet, and the caller then appends one.
bool MessageClass::ReplaceSpeedLine(const std::string& text, double lifetime) {
    if (!StartsWith(text, kSpeed)) return false;
    for (size_t i = 1; i < lines_.size(); ++i)
        if (StartsWith(lines_[i]->text, kSpeed)) {
            lines_[i]->Restart(text, lifetime);
            return true;
        }
    return false;
}

void MessageClass::AddMessage(const std::string& text) {
    // An identical text returns first, so a repeated message does not restart the time of the line
    // already shown.
    if (HasMessage(text) || ReplaceSpeedLine(text, 0)) return;
    lines_.push_back(std::make_unique<OpenGLMessageClass>(text));
}

void MessageClass::AddTimedMessage(const std::string& text, MessageTimerClass& timer) {
    if (HasMessage(text) || ReplaceSpeedLine(text, timer.GetInterval() / 2)) return;
    lines_.push_back(std::make_unique<OpenGLMessageClass>(text, timer));
}

// Relies on element 0 being present: with an empty list, size() - 1 would wrap round. Stopping at
// 1 also keeps the predicate from being given the empty pointer.
template <class Pred> void MessageClass::RemoveWhere(Pred pred) {
    // From the end, so the lines that stay keep their order.
    for (size_t i = lines_.size() - 1; i >= 1; --i)
        if (pred(*lines_[i])) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

void MessageClass::RemoveMessage(const std::string& text) {
    RemoveWhere([&](const OpenGLMessageClass& line) { return line.text == text; });
}

void MessageClass::RemoveMessagesStartingWith(const std::string& prefix) {
    RemoveWhere([&](const OpenGLMessageClass& line) { return StartsWith(line.text, prefix); });
}

void MessageClass::RemoveDateTimeLines() {
    RemoveWhere([](const OpenGLMessageClass& line) {
        return StartsWith(line.text, kTime) || StartsWith(line.text, kDate);
    });
}

void MessageClass::ShowDateTime(double dateTime) {
    const double fraction = dateTime - std::floor(dateTime);
    // The fraction of the day in milliseconds: 0.75 gives 64800000, shown as 18:00. Rounding can
    // reach a full 86400000, which the remainders below turn into 0:00. A date that is not finite
    // counts as midnight.
    const int64_t ms = std::isfinite(fraction) ? std::llround(fraction * 86400000.0) : 0;
    const int hour = static_cast<int>(ms / 3600000 % 24), minute = static_cast<int>(ms / 60000 % 60);
    char time[32];
    std::snprintf(time, sizeof time, minute > 9 ? "Time: %2d:%d" : "Time: %2d:0%d", hour, minute);
    const std::string date = kDate + ShortDateText(dateTime);
    bool hadTime = false;
    for (size_t i = 1; i < lines_.size(); ++i) {
        if (StartsWith(lines_[i]->text, kDate)) lines_[i]->text = date;
        if (StartsWith(lines_[i]->text, kTime)) {
            lines_[i]->text = time;
            hadTime = true;
        }
    }
    // Only the time line decides whether lines are added. If just a date line existed, it already
    // holds the new text, and AddMessage passes over it.
    if (hadTime) return;
    AddMessage(date);
    AddMessage(time);
}

// Works like ShowDateTime and keeps the same prefixes, so a later valid date overwrites these
// lines in place.
void MessageClass::ShowUndefinedDateTime() {
    bool hadTime = false;
    for (size_t i = 1; i < lines_.size(); ++i) {
        if (StartsWith(lines_[i]->text, kDate)) lines_[i]->text = "Date: Undefined";
        if (StartsWith(lines_[i]->text, kTime)) {
            lines_[i]->text = "Time: Undefined";
            hadTime = true;
        }
    }
    if (hadTime) return;
    AddMessage("Date: Undefined");
    AddMessage("Time: Undefined");
}

void MessageClass::Draw(TZvOpenGL& view) {
    for (size_t i = 1; i < lines_.size(); ++i)
        lines_[i]->DrawLine(view, static_cast<int32_t>(i));
    // Removed only after the loop, so that no line changes its row while the list is being drawn.
    RemoveWhere([](const OpenGLMessageClass& line) { return line.IsExpired(); });
}
