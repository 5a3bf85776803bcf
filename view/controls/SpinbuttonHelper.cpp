/*
 * Gives a line edit number rules and a pair of up and down buttons. Steps, typed keys, pastes and
 * cuts are turned into a new text that goes through SetText, which reads back what the edit really
 * shows, keeps its value in value_ and reports a change. TextSet judges each text on the way in,
 * and FocusLost brings the number to its full form at the end. Most of this applies only while the
 * helper is visible and attached to an edit.
 */
#include "view/controls/SpinbuttonHelper.h"

#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <cmath>

namespace {
// RepeatTimer recognises the first tick by this interval, so it has to differ from the repeat
// interval.
constexpr int SpinFirstDelayMs = 500;
constexpr int SpinRepeatMs = 100;
// Values closer than this count as the same, which keeps rounding noise of float from being
// reported as a change.
constexpr double SpinSameValueEps = 1e-7;
} // namespace

// The timer is a child of the host control, so Qt deletes it with that control.
TSpinbuttonHelper::TSpinbuttonHelper(ISupportButtonHelpers* host)
    : TButtonHelper(host), up_(std::make_unique<TButtonHelper>(host)),
      down_(std::make_unique<TButtonHelper>(host)), timer_(new QTimer(host->HostControl())) {
    up_->SetOnClick([this](TButtonHelper*) { StepUp(); });
    down_->SetOnClick([this](TButtonHelper*) { StepDown(); });
    timer_->setInterval(SpinFirstDelayMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { RepeatTimer(); });
}

TSpinbuttonHelper::~TSpinbuttonHelper() = default;

void TSpinbuttonHelper::Attach(QLineEdit* window, TButtonHelper* target) {
    // A target is refused because this helper is itself the target of its two buttons.
    ZV_ASSERT(target == nullptr, "Assertion failure");
    TButtonHelper::Attach(window, nullptr);
    up_->Attach(window, this);
    down_->Attach(window, this);
    // textEdited fires for the user's edits but not for setText, so SetText does not trigger
    // itself through this connection.
    QObject::connect(window, &QLineEdit::textEdited, this, [this] { TextEdited(); });
}

void TSpinbuttonHelper::SetHidden(bool value) {
    TButtonHelper::SetHidden(value);
    up_->SetHidden(value);
    down_->SetHidden(value);
}

// Splits the area into an upper and a lower half and returns its left edge. For rows 0 to 20,
// bottom is 21 and mid is 10: up gets rows 0 to 9 and down gets 10 to 20, with the odd row.
int TSpinbuttonHelper::PlaceButton(int right, int width) {
    QRect client = window_ ? ClientRectOf(window_) : control_->rect();
    int top = client.top(), bottom = client.bottom() + 1;
    int mid = (top + bottom) / 2;
    up_->SetButtonRect(QRect(QPoint(right - width, top), QPoint(right - 1, mid - 1)));
    down_->SetButtonRect(QRect(QPoint(right - width, mid), QPoint(right - 1, bottom - 1)));
    rect_ = QRect(QPoint(right - width, top), QPoint(right - 1, bottom - 1));
    return right - width;
}

bool TSpinbuttonHelper::HitTest(const QPoint& p) const {
    return !hidden_ && (up_->HitTest(p) || down_->HitTest(p));
}

bool TSpinbuttonHelper::IsDisabledHit(const QPoint& p) const {
    return !hidden_ && (up_->IsDisabledHit(p) || down_->IsDisabledHit(p));
}

// Starts the long first delay once one of the halves has taken the press. If neither takes it, the
// timer is left alone.
void TSpinbuttonHelper::Press(const QPoint& p) {
    for (TButtonHelper* child : {up_.get(), down_.get()}) {
        child->Press(p);
        if (!child->Pressed()) continue;
        // The first step waits for the release or the first repeat.
        timer_->stop();
        repeating_ = child;
        timer_->setInterval(SpinFirstDelayMs);
        timer_->start();
        return;
    }
}

void TSpinbuttonHelper::Track(const QPoint& p) {
    up_->Track(p);
    down_->Track(p);
}

// Ends a press without a step, unlike Click.
void TSpinbuttonHelper::Release() {
    timer_->stop();
    up_->Release();
    down_->Release();
}

void TSpinbuttonHelper::Click() {
    timer_->stop();
    // The half and its callback are picked before the releases, which clear the pressed state. The
    // callback runs last, so the code it reaches finds both buttons up. A pointer on neither half
    // gives no step.
    TButtonHelper* which = up_->Down() ? up_.get() : (down_->Down() ? down_.get() : nullptr);
    ClickCallback cb = which ? which->OnClick() : ClickCallback();
    up_->Release();
    down_->Release();
    if (cb) cb(which);
}

void TSpinbuttonHelper::RepeatTimer() {
    // After the first tick the timer goes over to the fast rate. Holding a button for 750 ms steps
    // at 500, 600 and 700 ms, and the release adds a fourth step.
    if (timer_->interval() == SpinFirstDelayMs) timer_->setInterval(SpinRepeatMs);
    if (!repeating_) return;
    // A step can reach a limit and disable the button that is being held, and the repeating ends
    // there.
    if (repeating_->Disabled()) {
        timer_->stop();
        return;
    }
    // With the pointer moved off the button the timer runs on without stepping, so the repeat
    // resumes when the pointer returns.
    if (repeating_->Down() && repeating_->OnClick()) repeating_->OnClick()(repeating_);
}

// Plays the key as a mouse press or release in the middle of the button, which gives keys the same
// delay and repeat as the mouse. Up and Down return true even when the helper is hidden.
bool TSpinbuttonHelper::KeyToButton(QEvent::Type message, int key) {
    ZV_ASSERT(message == QEvent::KeyPress || message == QEvent::KeyRelease,
              "Only pass key messages to this function");
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    const QRect& r = (key == Qt::Key_Up ? up_ : down_)->ButtonRect();
    QPoint centre((r.left() + r.right() + 1) / 2, (r.top() + r.bottom() + 1) / 2);
    if (!hidden_)
        DispatchMouse(message == QEvent::KeyPress ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                      centre);
    return true;
}

void TSpinbuttonHelper::UpdateButtonStates(bool enabled) {
    EditRules::ButtonStates s = EditRules::ComputeButtonStates(constraints_, GetText(), enabled);
    up_->SetDisabled(!s.upEnabled);
    down_->SetDisabled(!s.downEnabled);
    host_->PaintWindow();
}

bool TSpinbuttonHelper::NormalizeText(std::string& text, float& value, bool full) const {
    // A hidden helper applies no rules: it reads the value and accepts any text.
    if (hidden_) {
        value = EditRules::ValueOfText(constraints_, text);
        return true;
    }
    return EditRules::NormalizeText(constraints_, text, value, full);
}

std::string TSpinbuttonHelper::GetText() const {
    if (window_) return window_->text().toStdString();
    return FormatValue(value_);
}

void TSpinbuttonHelper::Changed() {
    if (onChange_) onChange_(this, value_);
}

// Requires a visible helper with an edit. Returns true when the edit ends up valid and showing the
// requested value: if "150" was asked for and "100" is shown, the result is false.
bool TSpinbuttonHelper::SetText(const std::string& text) {
    ZV_ASSERT(!hidden_ && window_, "Assertion failure");
    SendSetText(QString::fromStdString(text));
    float shown = EditRules::ValueOfText(constraints_, GetText());
    float requested = EditRules::ValueOfText(constraints_, text);
    // Formatted texts are compared instead of floats, so differences beyond the shown decimals do
    // not count.
    bool result = FormatValue(requested) == FormatValue(shown) && valid_;
    if (std::fabs(static_cast<double>(shown) - value_) > SpinSameValueEps) {
        value_ = shown;
        valueSet_ = true;
        // value_ follows the edit even when the request was not met, but the callback runs only
        // for a request that was.
        if (result) Changed();
        UpdateButtonStates(window_->isEnabled());
    }
    return result;
}

void TSpinbuttonHelper::SetValue(float x) {
    // Without a visible edit the value is kept as given, with no text to run through the rules.
    if (hidden_ || !window_) {
        bool changed = std::fabs(static_cast<double>(x) - value_) > SpinSameValueEps;
        value_ = x;
        valueSet_ = true;
        if (changed) Changed();
        UpdateButtonStates(true);
    } else {
        // Set even if the text turns out the same, because FocusLost leaves a number alone that
        // has not been set.
        valueSet_ = true;
        SetText(FormatValue(x));
        window_->end(false);
    }
    host_->PaintWindow();
}

void TSpinbuttonHelper::StepUp() {
    // Steps from the kept value, not from the text: 5 with an increment of 0.5 gives 5.5, which
    // SetValue then formats.
    SetValue(value_ + constraints_.Increment);
}
void TSpinbuttonHelper::StepDown() {
    SetValue(value_ - constraints_.Increment);
}

// Judges a text that is about to be set and may replace it. The check is not the full one, which
// is left to FocusLost. Under nnaPrevent the corrected text takes the place of a bad one and
// counts as valid; otherwise the bad text stays and valid_ turns false.
void TSpinbuttonHelper::TextSet(QString& text) {
    std::string s = text.toStdString();
    float v = 0;
    valid_ = NormalizeText(s, v, false);
    if (!valid_ && constraints_.NaughtyNumbersAction == TNaughtyNumbersAction::nnaPrevent) {
        text = QString::fromStdString(s);
        valid_ = true;
        ControlBeep();
    }
    host_->PaintWindow();
}

void TSpinbuttonHelper::SelectionOf(int& selStart, int& selEnd) const {
    // Without a selection both ends are the caret, so the rules can treat inserting and replacing
    // alike.
    selStart = selEnd = window_->cursorPosition();
    if (window_->hasSelectedText()) {
        selStart = window_->selectionStart();
        selEnd = window_->selectionEnd();
    }
}

bool TSpinbuttonHelper::ApplyEdit(const EditRules::KeyEdit& r) {
    if (!r.accepted) {
        ControlBeep();
        return false;
    }
    // The rules work on the number without its tail, so it is added again here: "25" with the tail
    // "%" becomes "25%".
    bool ok = SetText(r.body + constraints_.Tail);
    if (!ok && constraints_.NaughtyNumbersAction == TNaughtyNumbersAction::nnaPrevent) ControlBeep();
    // Setting the text moves the caret to the end, so it is put back, limited to the length in
    // case the text came out shorter.
    window_->setCursorPosition(std::min<int>(r.caret, window_->text().size()));
    return true;
}

void TSpinbuttonHelper::InsertText(const QString& text) {
    // SetText would change a read-only edit too, so the test has to be made here.
    if (hidden_ || !window_ || window_->isReadOnly() || text.isEmpty()) return;
    int selStart, selEnd;
    SelectionOf(selStart, selEnd);
    ApplyEdit(EditRules::ApplyNumericText(constraints_, GetText(), selStart, selEnd, text.toStdString()));
}

void TSpinbuttonHelper::Paste() {
    InsertText(QGuiApplication::clipboard()->text());
}

// Removes the selection by the same rule as the Delete key, so a removal that the rules refuse is
// refused here as well.
void TSpinbuttonHelper::DeleteSelection() {
    if (hidden_ || !window_ || window_->isReadOnly() || !window_->hasSelectedText()) return;
    int selStart, selEnd;
    SelectionOf(selStart, selEnd);
    ApplyEdit(EditRules::ApplyNumericKey(constraints_, GetText(), selStart, selEnd, EditRules::KeyDelete));
}

void TSpinbuttonHelper::Cut() {
    if (hidden_ || !window_ || !window_->hasSelectedText()) return;
    // Copying comes first, while the selection still exists. In a read-only edit the copy is made
    // but DeleteSelection then does nothing.
    window_->copy();
    DeleteSelection();
}

// Takes up edits that QLineEdit made by itself and sends them through the rules afterwards. The
// caret is remembered because setting the text moves it.
void TSpinbuttonHelper::TextEdited() {
    if (hidden_ || !window_) return;
    int caret = window_->cursorPosition();
    SetText(GetText());
    window_->setCursorPosition(std::min<int>(caret, window_->text().size()));
}

bool TSpinbuttonHelper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && !hidden_) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection where the press put the caret.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection()) {
                // Drops the selection first, so the pasted text is inserted at the caret and
                // replaces nothing.
                window_->deselect();
                InsertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
            break;
        case QEvent::DragEnter:
            // Dropped text would get round the rules; the edit takes none.
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return TButtonHelper::eventFilter(watched, event);
}

// Returns true when the key has been dealt with and must not reach the edit. Keys that alter the
// number go through the rules; caret movement, copying and the like are left to QLineEdit with
// false.
bool TSpinbuttonHelper::KeyInput(QKeyEvent* e) {
    // The rules set the text directly, which would get round a read-only edit.
    if (hidden_ || !window_ || window_->isReadOnly()) return false;
    // Shortcuts are tested before characters, because the test below passes over keys held with
    // Ctrl or Meta.
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        return true;
    }
    if (e->matches(QKeySequence::Cut)) {
        Cut();
        return true;
    }
    int key;
    const QString t = e->text();
    if (e->key() == Qt::Key_Backspace)
        key = '\b';
    else if (e->key() == Qt::Key_Delete)
        key = EditRules::KeyDelete;
    else if (t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() != 0x7f &&
             !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        key = t[0].unicode() < 0x80 ? t[0].unicode() : 0x80; // anything else is refused
    else {
        host_->PaintWindow();
        return false;
    }
    int selStart, selEnd;
    SelectionOf(selStart, selEnd);
    ApplyEdit(EditRules::ApplyNumericKey(constraints_, GetText(), selStart, selEnd, key));
    return true;
}

void TSpinbuttonHelper::FocusLost() {
    // A number that has not been set since the start is left exactly as it was.
    if (hidden_ || !window_ || !valueSet_) return;
    std::string s = GetText();
    float v = 0;
    // True means the text was already acceptable in full form. Otherwise s now holds the corrected
    // text, which is put into the edit below.
    if (NormalizeText(s, v, true)) {
        // Canonical text may still stand for another value than the one kept.
        if (std::fabs(static_cast<double>(v) - value_) > SpinSameValueEps) SetText(s);
        return;
    }
    SetText(s);
    DebugLog("  now dying words are " + s);
    window_->selectAll();
    if (constraints_.NaughtyNumbersAction == TNaughtyNumbersAction::nnaPrevent) ControlBeep();
}

void TSpinbuttonHelper::Paint(QPainter& painter, bool draw) {
    if (!draw || !window_) return;
    QStyle* style = window_->style();
    for (TButtonHelper* child : {up_.get(), down_.get()}) {
        QStyleOption opt;
        opt.initFrom(window_);
        opt.rect = child->ButtonRect();
        opt.state = QStyle::State_None;
        if (!child->Disabled()) opt.state |= QStyle::State_Enabled;
        // A disabled half is not drawn sunken. hot_ belongs to the pair, so both enabled halves
        // light up together under the pointer.
        if (!child->Disabled() && child->Down())
            opt.state |= QStyle::State_Sunken;
        else {
            opt.state |= QStyle::State_Raised;
            if (!child->Disabled() && hot_) opt.state |= QStyle::State_MouseOver;
        }
        style->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &painter, window_);
        style->drawPrimitive(child == up_.get() ? QStyle::PE_IndicatorSpinUp : QStyle::PE_IndicatorSpinDown,
                             &opt, &painter, window_);
    }
}

void TSpinbuttonHelper::Refresh() {
    if (!hidden_ && window_) {
        SetText(FormatValue(value_));
        // SetText refreshes the buttons only when the value changes. Raising MaxValue from 10 to
        // 20 with a value of 10 changes no value, yet the up button may have to be enabled.
        UpdateButtonStates(window_->isEnabled());
    }
    host_->PaintWindow();
}

void TSpinbuttonHelper::SetConstraints(const TEditorConstraintsInfo& c) {
    constraints_ = c;
    Refresh();
}

// Generates one setter per constraint, where Name gives both the method and the field. An equal
// value returns early and spares the edit a reformat.
#define ZV_SPIN_SETTER(Name, Type)                                                                           \
    void TSpinbuttonHelper::Set##Name(Type v) {                                                              \
        if (constraints_.Name == v) return;                                                                  \
        constraints_.Name = v;                                                                               \
        Refresh();                                                                                           \
    }
ZV_SPIN_SETTER(MaxNumericCharacters, int32_t)
ZV_SPIN_SETTER(MinValue, float)
ZV_SPIN_SETTER(MaxValue, float)
ZV_SPIN_SETTER(EnforceNumericRange, bool)
ZV_SPIN_SETTER(DecimalPlaces, int32_t)
ZV_SPIN_SETTER(WholePlaces, int32_t)
ZV_SPIN_SETTER(Tail, const std::string&)
#undef ZV_SPIN_SETTER

void TSpinbuttonHelper::SetNaughtyNumbersAction(TNaughtyNumbersAction v) {
    constraints_.NaughtyNumbersAction = v;
    // The current number is set again so that it is judged under the new action at once.
    Refresh();
}
