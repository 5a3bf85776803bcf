/*
 * Puts a number with up and down buttons into a line edit. The helper holds the value and its
 * limits; this class feeds it Qt's events, gives it room at the right edge and lets it paint the
 * buttons. Arrow keys are offered to the helper first and reach QLineEdit only if it declines
 * them. A changed value comes back through NotifyChange to the owner's OnChange.
 */
#include "view/controls/ZvRealSpinEdit.h"

#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "view/controls/ControlFonts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

TZvRealSpinEdit::TZvRealSpinEdit(QWidget* parent)
    : QLineEdit(parent), buttonWidth_(style()->pixelMetric(QStyle::PM_ScrollBarExtent)) {
    QFont f = font();
    f.setFamily("Microsoft Sans Serif");
    // Can send a font change to changeEvent while helper_ is still null, so the font branch there
    // must not use the helper.
    setFont(f);
    helper_ = std::make_unique<TSpinbuttonHelper>(this);
    helper_->SetConstraints(SpinEditDefaultConstraints());
    // What the original did when its window came to exist.
    helper_->Attach(this, nullptr);
    savedFontColour_ = palette().color(QPalette::Text);
    helper_->SetValue(helper_->Value());
    helper_->UpdateButtonStates(isEnabled());
    helper_->SetOnChange([this](TSpinbuttonHelper*, float) { NotifyChange(); });
    setMinimumHeight(GetMinHeight());
    PlaceButtons();
    // Qt would focus on any press before the helper sees it; a press the
    // helper swallows (a disabled button) must leave the focus where it is.
    setFocusPolicy(Qt::TabFocus);
}

TZvRealSpinEdit::~TZvRealSpinEdit() = default;

void TZvRealSpinEdit::SetButtonWidth(int w) {
    buttonWidth_ = w;
    PlaceButtons();
}

void TZvRealSpinEdit::SetDecimalPlaces(int32_t v) {
    ZV_ASSERT(v >= 0 && v <= 3, "Assertion failure");
    helper_->SetDecimalPlaces(v);
}

void TZvRealSpinEdit::SetWholePlaces(int32_t v) {
    ZV_ASSERT(v >= 0 && v <= 12, "Assertion failure");
    helper_->SetWholePlaces(v);
}

int TZvRealSpinEdit::GetMinHeight() const {
    int fontHeight = fontMetrics().height();
    int systemHeight = QFontMetrics(QApplication::font()).height();
    // The smaller font height counts for the quarter: a font 13 high under a system font 16 high
    // gives 13 + 13 / 4 + 4 + 2 = 22.
    return fontHeight + std::min(systemHeight, fontHeight) / 4 + 4 * 1 + 2;
}

void TZvRealSpinEdit::PlaceButtons() {
    // Inside the frame, so that the focus frame stays whole.
    helper_->PlaceButton(ClientRectOf(this).right() + 1, buttonWidth_);
    // Keeps the typed text from running under the buttons.
    setTextMargins(0, 0, buttonWidth_, 0);
}

void TZvRealSpinEdit::NotifyChange() {
    if (!OnChange) return;
    // An exception must not travel on through Qt's event handling, so it is logged and ends here;
    // the value stays changed.
    try {
        OnChange(this);
    } catch (...) {
        DebugLog("OnChange handler for TZvRealSpinEdit \"" + objectName().toStdString() +
                 "\" threw an exception");
    }
}

void TZvRealSpinEdit::paintEvent(QPaintEvent* e) {
    QColor wanted = !helper_->Valid() && NaughtyNumbersAction() == TNaughtyNumbersAction::nnaRedText
                        ? QColor(Qt::red)
                        : savedFontColour_;
    // Setting a palette asks for another paint, so doing it without this test would repaint
    // without end.
    if (palette().color(QPalette::Text) != wanted) {
        QPalette pal = palette();
        pal.setColor(QPalette::Text, wanted);
        setPalette(pal);
    }
    QLineEdit::paintEvent(e);
    // The buttons come after the base class has painted, or the edit would cover them.
    QPainter painter(this);
    helper_->PaintButtons(painter);
}

void TZvRealSpinEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    PlaceButtons();
}

void TZvRealSpinEdit::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Cut) && isReadOnly()) {
        copy();
        return;
    }
    // A held key presses the button once; the release steps.
    bool arrow = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (arrow && e->isAutoRepeat()) return;
    if (helper_->KeyToButton(QEvent::KeyPress, e->key())) return;
    QLineEdit::keyPressEvent(e);
}

void TZvRealSpinEdit::keyReleaseEvent(QKeyEvent* e) {
    bool arrow = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    // Auto-repeat can send releases between its presses; dropping both leaves one press and one
    // real release, hence one step.
    if (arrow && e->isAutoRepeat()) return;
    if (helper_->KeyToButton(QEvent::KeyRelease, e->key())) return;
    QLineEdit::keyReleaseEvent(e);
}

void TZvRealSpinEdit::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) ReplaceRetiredFontName(this);
    if (e->type() == QEvent::EnabledChange) {
        // Qt moves the focus away before this arrives, so the text is already normalised.
        helper_->UpdateButtonStates(isEnabled());
        update();
    }
    QLineEdit::changeEvent(e);
}

void TZvRealSpinEdit::mousePressEvent(QMouseEvent* e) {
    // The TabFocus policy gives no focus on a click, so it is given here.
    setFocus(Qt::MouseFocusReason);
    QLineEdit::mousePressEvent(e);
}

void TZvRealSpinEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    update();
}

void TZvRealSpinEdit::focusOutEvent(QFocusEvent* e) {
    // The text chosen on leaving stays selected for the edit's return; Qt would drop it.
    int start = selectionStart();
    qsizetype length = selectedText().size();
    QLineEdit::focusOutEvent(e);
    // selectionStart is -1 when nothing was selected, and then there is nothing to restore.
    if (start >= 0 && length > 0) setSelection(start, static_cast<int>(length));
    update();
}

QMenu* TZvRealSpinEdit::CreateContextMenu() {
    auto* menu = new QMenu(this);
    bool editable = !isReadOnly();
    // The enabled states are read once, while the menu is built, so each opening needs a new menu.
    auto add = [&](const QString& text, const char* name, bool enabled, auto slot) {
        QAction* a = menu->addAction(text, this, slot);
        a->setObjectName(name);
        a->setEnabled(enabled);
    };
    add(tr("&Undo"), "edit-undo", editable && isUndoAvailable(), [this] { undo(); });
    add(tr("&Redo"), "edit-redo", editable && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add(tr("Cu&t"), "edit-cut", editable && hasSelectedText(), [this] { helper_->Cut(); });
    add(tr("&Copy"), "edit-copy", hasSelectedText(), [this] { copy(); });
    add(tr("&Paste"), "edit-paste", editable && !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { helper_->Paste(); });
    add(tr("Delete"), "edit-delete", editable && hasSelectedText(), [this] { helper_->DeleteSelection(); });
    menu->addSeparator();
    add(tr("Select All"), "select-all", !text().isEmpty() && selectedText() != text(),
        [this] { selectAll(); });
    return menu;
}

void TZvRealSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = CreateContextMenu();
    // popup returns at once, so the menu has to outlive this call and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}
