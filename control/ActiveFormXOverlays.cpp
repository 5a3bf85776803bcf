// What the form draws over the scene: the distance tool's line, the pointing line and its label, the
// compass, the position map and the project's logo; and the distance tool itself.
#include <QFontMetrics>
#include <QLabel>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "control/ActiveFormX.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "models/instances/ObjectInstance.h"
#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "scenery/MessageClass.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"

namespace form_overlays {

// The overlay colours, red, green, blue and alpha.
constexpr float MeasuringColour[4] = {1, 0, 1, 1};
constexpr float LabelColour[4] = {0, 1, 1, 1};
// The alpha of 0.8 shows because DrawCompass turns blending on; without GL_BLEND the letters would
// come out solid.
constexpr float CompassColour[4] = {1, 0.5f, 0, 0.8f};
constexpr float LogoColour[4] = {1, 1, 1, 1};

// The prompts are also the keys by which the distance tool finds its messages again, so adding,
// replacing and removing must go through the same constant.
constexpr const char* SelectFirst = "Select First Object...";
constexpr const char* SelectSecond = "Select Second Object...";
// Used as a prefix: whatever follows the colon, the message is removed by
// RemoveMessagesStartingWith.
constexpr const char* HorizontalDistance = "Horizontal Distance:";

// The font lists hold codes below 128 only; other bytes would call lists the font does not own.
std::string AsciiOnly(const std::string& text) {
    std::string ascii;
    // The cast matters where char is signed: byte 0xE9 would be negative there and pass the test.
    // A character outside ASCII in UTF-8 consists of bytes from 128 up, so it vanishes whole.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 128) ascii += c;
    return ascii;
}

// Text of blanks alone gives an empty string. For " NE " the first kept index is 1 and the last is
// 2, so substr(1, 2) returns "NE".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Wide lines in one flat colour over the scene, and back to the scene's state.
void BeginLines(const float (&colour)[4]) {
    // This state has to be set before glBegin, because OpenGL rejects enables and line width
    // changes between glBegin and glEnd.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_COLOR_MATERIAL);
    glLineWidth(3);
    glColor4fv(colour);
}

// Pairs with BeginLines. Width, colour and lighting are put back; texturing stays off and colour
// material stays on, so later drawing that depends on either must set it.
void EndLines() {
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
}

// Each byte is added to the base to find its list: "N" is code 78 and calls list base + 78. The
// base goes back to 0 so that other glCallLists calls are not shifted. Empty text calls no list.
void CallLists(uint32_t base, const std::string& text) {
    const std::string ascii = AsciiOnly(text);
    glListBase(base);
    glCallLists(GLsizei(ascii.size()), GL_UNSIGNED_BYTE, ascii.data());
    glListBase(0);
}

} // namespace form_overlays

// ---------------------------------------------------------------------------
// The distance tool.

void TActiveFormX::EndDistanceTool() {
    DistanceFirst = nullptr;
    DistanceSecond = nullptr;
    // The steps are 0 for off, 1 while waiting for the first object, 2 while waiting for the
    // second and 3 once both are chosen. They are cleared before the message list is tested, so
    // the tool is off even without one.
    DistanceStep = 0;
    if (!messages_) return;
    messages_->RemoveMessage(form_overlays::SelectFirst);
    messages_->RemoveMessage(form_overlays::SelectSecond);
    messages_->RemoveMessagesStartingWith(form_overlays::HorizontalDistance);
}

// Any earlier measurement is ended first, so switching on twice starts afresh instead of leaving
// old objects or prompts behind.
void TActiveFormX::StartDistanceTool(bool on) {
    EndDistanceTool();
    if (on) {
        DistanceStep = 1;
        if (SelectedObject) {
            // An object that is already selected counts as the first pick, so the tool goes
            // straight to step 2 and asks for the second.
            DistanceFirst = SelectedObject;
            messages_->AddMessage(form_overlays::SelectSecond);
            DistanceStep = 2;
        } else {
            messages_->AddMessage(form_overlays::SelectFirst);
        }
    }
    // The repaint is needed for switching off too: the old line stays on the screen until the view
    // is drawn again.
    PaintView();
}

// Works from SelectedObject, so the new selection must be stored before this is called. With the
// tool off it does nothing.
void TActiveFormX::DistanceToolPick() {
    switch (DistanceStep) {
    case 1:
    case 2:
        break;
    // Both objects are already chosen, so this pick ends the measurement, whatever it hit; it does
    // not become the first object of a new one.
    case 3:
        messages_->RemoveMessagesStartingWith(form_overlays::HorizontalDistance);
        StartDistanceTool(false);
        return;
    default:
        return;
    }
    // A pick that hit nothing leaves the step and the prompt as they are, and the tool goes on
    // waiting.
    if (!SelectedObject) return;
    if (DistanceStep == 1) {
        DistanceFirst = SelectedObject;
        bool replaced = false;
        // Messages are numbered from 1. The first prompt is rewritten in place, so the second
        // takes over its row; a new message is added only if the first prompt is no longer there.
        for (int32_t i = 1; i <= messages_->Count() && !replaced; ++i)
            if (messages_->Line(i).text == form_overlays::SelectFirst) {
                messages_->Line(i).text = form_overlays::SelectSecond;
                replaced = true;
            }
        if (!replaced) messages_->AddMessage(form_overlays::SelectSecond);
    } else {
        // The first object may be picked again as the second; DistanceBetween then gives 0.
        DistanceSecond = SelectedObject;
        messages_->RemoveMessage(form_overlays::SelectSecond);
    }
    // Moves from 1 to 2 or from 2 to 3; at 3 DrawDistanceLine starts to draw, hence the repaint
    // that follows.
    ++DistanceStep;
    PaintView();
}

void TActiveFormX::PopupDistanceBetweenClick() {
    HideToolWindows(false, false);
    StartDistanceTool(true);
}

// Measures in the ground plane only and leaves out the height. Centres 3 apart in x, 4 in z and 10
// in y give 5. The result is also 0 while either object is missing, so 0 alone does not prove that
// two objects coincide.
double TActiveFormX::DistanceBetween() const {
    if (!DistanceFirst || !DistanceSecond) return 0;
    const double dx = DistanceSecond->Centre.x - DistanceFirst->Centre.x;
    const double dz = DistanceSecond->Centre.z - DistanceFirst->Centre.z;
    return std::sqrt(dx * dx + dz * dz);
}

// ---------------------------------------------------------------------------
// The overlays.

void TActiveFormX::OverViewWindow(QWidget* widget) {
    // The view is a native window: a sibling drawn by the toolkit alone stays under it, a native one can
    // stand over it.
    widget->setAttribute(Qt::WA_NativeWindow);
}

void TActiveFormX::DrawDistanceLine() {
    if (DistanceStep != 3 || !DistanceFirst || !DistanceSecond) return;
    const ZvPointType& a = DistanceFirst->Centre;
    const ZvPointType& b = DistanceSecond->Centre;
    // The level stretch runs at the higher of the two tops. With centres at heights 2 and 1 and
    // radii 3 and 6 the tops are 5 and 7, so the line climbs from the first centre to 7, crosses,
    // and drops to the second. The length of the crossing is what DistanceBetween returns.
    const double h = std::max(a.y + DistanceFirst->Radius, b.y + DistanceSecond->Radius);
    form_overlays::BeginLines(form_overlays::MeasuringColour);
    glBegin(GL_LINE_STRIP);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(a.x, h, a.z);
    glVertex3d(b.x, h, b.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
    form_overlays::EndLines();
}

void TActiveFormX::DrawPointingLabel() {
    if (!PointedInstance) {
        // The label is hidden, not deleted, and is used again for the next instance pointed at.
        if (panelPointToText_) panelPointToText_->hide();
        return;
    }
    // The line joins the instance to the point the camera looks at, not to the eye.
    const GLPointClass& viewPoint = view_->Camera()->ViewPoint;
    const ZvPointType& from = PointedInstance->Position;
    form_overlays::BeginLines(form_overlays::LabelColour);
    glBegin(GL_LINES);
    glVertex3d(from.x, from.y, from.z);
    glVertex3d(viewPoint.x, viewPoint.y, viewPoint.z);
    glEnd();
    form_overlays::EndLines();

    // The line above needs only the OpenGL view; the label is a widget and needs the holder as its
    // parent.
    if (!viewHolder_) return;
    if (!panelPointToText_) {
        // Made on first use. The holder is its Qt parent and deletes it.
        panelPointToText_ = new QLabel(viewHolder_);
        panelPointToText_->setObjectName("PanelPointToText");
        panelPointToText_->setAutoFillBackground(true);
        OverViewWindow(panelPointToText_);
    }
    const QString text = QString::fromStdString("    " + PointedInstance->GetDescription() + "    ");
    if (panelPointToText_->text() != text) panelPointToText_->setText(text);
    panelPointToText_->setFont(QFont(QString::fromStdString(FontName)));
    const QFontMetrics metrics(panelPointToText_->font());
    // The font is set before it is measured, so the label fits its text exactly. In a holder of
    // 800 by 600 a label of 120 by 16 is moved to 680, 584, the bottom right corner.
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    panelPointToText_->resize(size);
    panelPointToText_->move(viewHolder_->width() - size.width(), viewHolder_->height() - size.height());
    panelPointToText_->show();
    panelPointToText_->raise();
}

void TActiveFormX::DrawCompass() {
    // List base 0 means there is no font: glGenLists returns 0 on failure and never as a usable
    // name.
    if (!DisplaySwitches[_Compass] || view_->Fonts.ListBase3D == 0) return;
    // The blanks around the letters count: the length tells one-letter names from two-letter ones,
    // and the leading blank is taken off again when the text is centred.
    static constexpr const char* letters[8] = {" N ", " NE ", " E ", " SE ", " S ", " SW ", " W ", " NW "};
    const GLPointClass& eye = view_->Camera()->Eye;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The letters show their own colour whatever the lights.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(form_overlays::CompassColour);
    glFrontFace(GL_CW);
    const double blank = view_->GetTextWidth3D(" ");
    for (int i = 0; i < 8; ++i) {
        const std::string text = letters[i];
        glPushMatrix();
        // Transforms reach the vertices in reverse order: the text is centred, flattened, perhaps
        // halved, pushed 5 units away, turned to its bearing and then carried to the eye. The ring
        // therefore travels with the camera and only turning the view moves the letters.
        glTranslated(eye.x, eye.y, eye.z);
        // North lies along negative z. For i = 2 the turn is -90 degrees, which takes (0, 0, -5)
        // to (5, 0, 0), so " E " stands along positive x.
        glRotated(-45.0 * i, 0, 1, 0);
        glTranslated(0, 0, -5);
        // Four characters mean a two-letter name such as " NE ", which is drawn at half size.
        if (text.size() == 4) glScaled(0.5, 0.5, 0.5);
        glScaled(1, 1, 0.2);
        // Shifts back by the leading blank and half the visible letters. With a blank of 0.3 and
        // an "N" of 0.7 the shift is -0.65, and the letter spans -0.35 to 0.35.
        glTranslated(-blank - view_->GetTextWidth3D(form_overlays::Trimmed(text)) / 2, 0, 0);
        form_overlays::CallLists(view_->Fonts.ListBase3D, text);
        glPopMatrix();
    }
    glDisable(GL_BLEND);
    glFrontFace(GL_CCW);
    glListBase(0);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
}

// The paint box comes into being with the first call. Until then DrawPositionMap finds none and
// draws nothing. The form owns it and hands out a reference.
TZvPaintBox& TActiveFormX::MiniPlan() {
    if (!miniPlan_) miniPlan_ = std::make_unique<TZvPaintBox>();
    return *miniPlan_;
}

void TActiveFormX::DrawPositionMap() {
    if (!CurrentProject->terrain || !miniPlan_ || miniPlan_->ControlSurface().Width() <= 0) return;
    CurrentProject->terrain->DrawMiniPlanOverlay(*miniPlan_, *view_, DisplaySwitches[_RotatePositionMap]);
}

void TActiveFormX::DrawProjectLogo() {
    ProjectClass& project = *CurrentProject;
    std::string text = form_overlays::AsciiOnly(form_overlays::Trimmed(project.creditString));
    TextureClass* picture = project.creditTexture.get();
    // A picture without a size counts as no picture, which also keeps the height calculation below
    // from dividing by zero.
    if (picture && (picture->imageWidth <= 0 || picture->imageHeight <= 0)) picture = nullptr;
    if ((text.empty() && !picture) || view_->SkipPainting) return;
    const int width = view_->GetViewportWidth(), height = view_->GetViewportHeight();
    // Both matrices are overwritten without being pushed, so this drawing relies on the
    // ApplyCamera call at the end to set up the scene's view again.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel and y grows downwards from the top edge, as in a window.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    // At a width of 1000 left is 750 and quarter is 250, so the picture runs from 750 to 996 and
    // keeps 4 pixels from the right edge.
    const int left = int(std::nearbyint(0.75 * width)), quarter = int(std::nearbyint(0.25 * width));
    int pictureHeight = 0;
    if (picture) {
        // Keeps the picture's proportions: 400 by 200 in a space 246 wide becomes 123 high. The
        // conversion to double prevents an integer division, which would give 0 here.
        pictureHeight = int(std::nearbyint(double(picture->imageHeight) / picture->imageWidth * (quarter - 4)));
        if (!picture->IsUploadedTo(*view_)) {
            picture->MarkUsed(*view_);
            picture->UploadTransparent(*view_);
        }
        glBindTexture(GL_TEXTURE_2D, picture->GetGLName(*view_));
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        // Texels with an alpha of 0.1 or less are dropped, so the scene shows through without
        // blending.
        glAlphaFunc(GL_GREATER, 0.1f);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        // Textures hold their first row at t = 0, the picture's bottom.
        glTexCoord2d(0, 1);
        glVertex2i(left, 4);
        glTexCoord2d(0, 0);
        glVertex2i(left, 4 + pictureHeight);
        glTexCoord2d(1, 0);
        glVertex2i(left + quarter - 4, 4 + pictureHeight);
        glTexCoord2d(1, 1);
        glVertex2i(left + quarter - 4, 4);
        glEnd();
        glDisable(GL_ALPHA_TEST);
        // Texturing must be off before the text, since OpenGL would apply the bound texture to
        // bitmap characters as well.
        glDisable(GL_TEXTURE_2D);
    }
    if (!text.empty() && view_->Fonts.ListBase2D != 0) {
        // Cuts characters off the end until the text and 12 pixels fit. In a view 300 wide, text
        // of 290 is shortened until it measures 288 or less. Only ASCII is left by now, so a cut
        // cannot split a character.
        while (!text.empty() && view_->GetTextWidth2D(text) + 12 > width)
            text.pop_back();
        const int textWidth = view_->GetTextWidth2D(text);
        // The colour must come before glRasterPos, which captures the current colour for the
        // bitmaps that follow.
        glColor4fv(form_overlays::LogoColour);
        // Right-aligned 4 pixels from the edge and placed under the picture. With a picture 123
        // high and text 12 high the baseline is at 4 + 123 + 12 + 4 = 143.
        glRasterPos2i(width - 4 - textWidth, 4 + pictureHeight + view_->GetTextHeight2D(text) + 4);
        form_overlays::CallLists(view_->Fonts.ListBase2D, text);
    }
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    view_->ApplyCamera();
}
