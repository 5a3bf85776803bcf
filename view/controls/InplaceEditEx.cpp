/*
 * Edits the grid's current cell inside one line edit that changes its behaviour with the cell's
 * style. UpdateContents takes over column, row, text, constraints and style from the grid, and
 * painting, keys and closing then branch on that state. Text changes, whether typed, picked from a
 * list or sent by a cover-up, reach the grid through StoreText, except while loading_ is set. When
 * the focus goes, LoseFocus closes what is open, reports the final text to the grid and hides the
 * editor. UpdateContents has to run before anything can be stored, because until then col_ is -1.
 */
#include "view/controls/InplaceEditEx.h"

#include "platform/StringList.h"
#include "platform/ZvAssert.h"
#include "view/controls/DropdownChecklist.h"
#include "view/controls/InplaceCoverups.h"
#include "view/controls/SpinbuttonHelper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

namespace {

// True for a key that yields one printable UTF-16 unit without Ctrl or Meta. Control codes below
// 0x20 and DEL (0x7f) fail, and so does a character that needs a surrogate pair, since its text
// has size 2. Alt is not tested here, so callers that care ask InplaceIsAltKey as well.
bool InplaceIsCharacterKey(const QKeyEvent* e) {
    const QString t = e->text();
    return t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() != 0x7f &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool InplaceIsAltKey(const QKeyEvent* e) {
    return e->modifiers() & Qt::AltModifier;
}

// Builds a new event because the modifiers may differ from those of the original. sendEvent
// delivers synchronously, so the copy can live on the stack.
void InplaceForwardKey(QWidget* to, const QKeyEvent* e, Qt::KeyboardModifiers modifiers) {
    QKeyEvent copy(e->type(), e->key(), modifiers, e->text(), e->isAutoRepeat(), e->count());
    QApplication::sendEvent(to, &copy);
}

} // namespace

// The grid is tested in the initialiser too, because that runs before the assertion in the body
// could catch a null.
TInplaceEditEx::TInplaceEditEx(TStringGridEx* grid)
    : QLineEdit(grid ? grid->viewport() : nullptr), grid_(grid) {
    ZV_ASSERT(grid != nullptr, "Assertion failure");
    setFrame(false);
    constraints_ = GridDefaultConstraints();
    spin_ = std::make_unique<TSpinbuttonHelper>(this);
    spin_->SetHidden(true);
    // Steps and accepted number edits come back through this callback, which writes the formatted
    // value to the cell.
    spin_->SetOnChange([this](TSpinbuttonHelper*, float) { SpinValueChanged(); });
    listButton_ = std::make_unique<TDropbuttonHelper>(this);
    listButton_->ArrowLook = false;
    // Both drop-down helpers share the address of listVisible_. One flag is enough because
    // UpdateContents shows at most one of the two buttons for a style.
    listButton_->Setup(
        &listVisible_, [this](bool accept) { CloseUp(accept); },
        [this](QPoint& pos) { return GetPicklistDropDown(pos); });
    checkButton_ = std::make_unique<TDropbuttonHelper>(this);
    checkButton_->ArrowLook = true;
    checkButton_->Setup(
        &listVisible_, [this](bool accept) { CloseUp(accept); },
        [this](QPoint& pos) { return GetChecklistDropDown(pos); });
    ellipsisButton_ = std::make_unique<TButtonHelper>(this);
    ellipsisButton_->SetOnClick([this](TButtonHelper*) { EllipsisClick(); });
    spin_->Attach(this, nullptr);
    listButton_->Attach(this, nullptr);
    checkButton_->Attach(this, nullptr);
    ellipsisButton_->Attach(this, nullptr);
    for (TButtonHelper* b : {static_cast<TButtonHelper*>(listButton_.get()),
                             static_cast<TButtonHelper*>(checkButton_.get()), ellipsisButton_.get()})
        b->SetHidden(true);
    // textChanged also fires for setText, unlike textEdited, so a text set by CloseUp reaches the
    // grid this way. loading_ keeps a freshly loaded text from being written back, and col_ stays
    // negative until the first cell is loaded.
    QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!loading_ && col_ >= 0) StoreText(t.toStdString());
    });
    hide();
}

TInplaceEditEx::~TInplaceEditEx() {
    // Clearing the flag first makes LoseFocus return at once if a focus change arrives during
    // destruction, so the grid gets no report from a dying editor.
    focused_ = false;
    activeCoverup_ = nullptr;
    // The cover-ups are children of the viewport, not of this editor, so Qt would not delete them
    // along with it. Those that were not created are null, which delete accepts.
    for (QWidget* w : {static_cast<QWidget*>(dateCoverup_), static_cast<QWidget*>(timeCoverup_),
                       static_cast<QWidget*>(checkCoverup_), static_cast<QWidget*>(tristateCoverup_)})
        delete w;
}

bool TInplaceEditEx::NonTyping() const {
    return IsNonTypingStyle(style_);
}

// Gives the list that belongs to the current style, or null for other styles and for a list that
// has not been created yet. CloseUp relies on this to tell the two lists apart.
QWidget* TInplaceEditEx::ActiveList() const {
    if (style_ == TEditStyleEx::esTextChecklist) return checklist_;
    if (style_ == TEditStyleEx::esOwnerDrawnPicklist || style_ == TEditStyleEx::esTextPickList)
        return picklist_;
    return nullptr;
}

void TInplaceEditEx::SetColours(const QColor& back, const QColor& text) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Text, text);
    setPalette(pal);
}

// Writes to the cell that was loaded, not to whatever cell the grid has current by now, so a late
// change still lands where it was typed.
void TInplaceEditEx::StoreText(const std::string& text) {
    grid_->SetEditText(col_, row_, text);
}

void TInplaceEditEx::UpdateContents() {
    // Stays set until the whole state is in place. The setText calls, the spin helper and the
    // cover-up all send change notices below, and each would otherwise write to the cell being
    // loaded.
    loading_ = true;
    caretHidden_ = false;
    readonly_ = false;
    // Lifts the limit left by the previous cell to QLineEdit's default. It must come before
    // setText, which would cut the new text to the old limit.
    setMaxLength(32767);
    constraints_ = GridDefaultConstraints();
    spin_->SetHidden(true);
    style_ = TEditStyleEx::esTextEdit;
    RemoveCoverup();
    if (listVisible_) CloseUp(false);
    // Forces the next drop-down to ask the grid for the items of the new cell.
    listLoaded_ = false;

    col_ = grid_->Col();
    row_ = grid_->Row();
    std::string text = grid_->GetEditText(col_, row_);
    constraints_ = grid_->CurrentConstraints;
    setText(QString::fromStdString(text));
    style_ = grid_->CellEditStyle(col_, row_);
    // Either the cell or the whole grid can forbid editing. A read-only cell skips the switch
    // below, so it gets neither a cover-up nor a spin set-up.
    readonly_ = grid_->CellReadonly(col_, row_) || grid_->Readonly;

    if (readonly_) {
        if (grid_->SelectReadonlyCell)
            SetColours(palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText));
        else
            SetColours(grid_->ReadonlyCellColour, grid_->ReadonlyFontColour);
    } else {
        // Takes the colours from the grid again, since the previous cell may have left the
        // read-only ones or the red of an invalid number in the editor's palette.
        SetColours(grid_->palette().color(QPalette::Base), grid_->palette().color(QPalette::Text));
        switch (style_) {
        case TEditStyleEx::esTextEdit:
            // Where empty text is not allowed the edit starts with one space. The cell itself
            // keeps its empty text until a real change, because loading_ is still set.
            if (text.empty() && !constraints_.AllowEmptyText) setText(" ");
            // Zero or a negative number means no limit here. A longer text is cut in the edit,
            // again without being stored.
            if (constraints_.MaxNumericCharacters > 0) setMaxLength(constraints_.MaxNumericCharacters);
            break;
        case TEditStyleEx::esTextNumeric:
            // A reversed range, say MinValue 10 with MaxValue 5, could accept no number, so range
            // checking is switched off for this cell. constraints_ is a copy, and the grid's own
            // settings stay as they are.
            if (constraints_.MinValue > constraints_.MaxValue) constraints_.EnforceNumericRange = false;
            // The helper must be visible first: its SetText asserts that, and SetConstraints
            // reformats the edit only then.
            spin_->SetHidden(false);
            spin_->SetConstraints(constraints_);
            // The constraints reformat the helper's old value; the cell's own text wins.
            spin_->SetText(text);
            break;
        case TEditStyleEx::esTextDate:
        case TEditStyleEx::esTextTime:
            activeCoverup_ = GetDateTimeCoverup(style_);
            break;
        case TEditStyleEx::esCheckbox:
        case TEditStyleEx::esTristateCheckbox:
            activeCoverup_ = GetCheckboxCoverup(style_);
            break;
        default:
            break;
        }
    }
    // Comes after setText so that the cover-up starts from the loaded text. A change notice it
    // sends back is dropped by the loading_ test in CoverupChanged.
    if (activeCoverup_) activeCoverup_->SetText(this->text().toStdString());

    bool disabled = readonly_ || !grid_->isEnabled();
    checkButton_->SetHidden(style_ != TEditStyleEx::esTextChecklist);
    listButton_->SetHidden(style_ != TEditStyleEx::esOwnerDrawnPicklist &&
                           style_ != TEditStyleEx::esTextPickList);
    // Repeats the choice made in the switch because a read-only number did not pass through there.
    // Its buttons count as shown but get the disabled state below.
    spin_->SetHidden(style_ != TEditStyleEx::esTextNumeric);
    ellipsisButton_->SetHidden(!IsEllipsisStyle(style_));
    // The spin helper is left out of this loop, since its two halves are enabled separately
    // according to the value and its limits.
    for (TButtonHelper* b : {static_cast<TButtonHelper*>(listButton_.get()),
                             static_cast<TButtonHelper*>(checkButton_.get()), ellipsisButton_.get()})
        b->SetDisabled(disabled);
    if (style_ == TEditStyleEx::esTextNumeric) spin_->UpdateButtonStates(!disabled);
    loading_ = false;
    UpdateBounds();
    UpdateCaret();
    update();
}

// Lays out the button area and the cover-up for the present size; resizing and loading a cell both
// end here. The button is as wide as a scroll bar, and the text margin on that side keeps the text
// from running under it.
void TInplaceEditEx::UpdateBounds() {
    int bw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool button = style_ == TEditStyleEx::esOwnerDrawnPicklist ||
                  style_ == TEditStyleEx::esOwnerDrawnEllipsis || style_ == TEditStyleEx::esTextNumeric ||
                  style_ == TEditStyleEx::esTextChecklist || style_ == TEditStyleEx::esTextPickList ||
                  style_ == TEditStyleEx::esTextEllipsis;
    if (button) {
        bool rtl = layoutDirection() == Qt::RightToLeft;
        setTextMargins(rtl ? bw : 2, 2, rtl ? 2 : bw, 0);
        // PlaceButton takes the right edge of the button. With width 100 and bw 17 the button
        // covers x 83 to 99, while in a right-to-left layout the edge is 17 and it covers 0 to 16.
        int right = rtl ? bw : width();
        spin_->PlaceButton(right, bw);
        listButton_->PlaceButton(right, bw);
        checkButton_->PlaceButton(right, bw);
        ellipsisButton_->PlaceButton(right, bw);
    } else {
        setTextMargins(0, 0, 0, 0);
    }
    if (activeCoverup_) {
        QWidget* w = activeCoverup_->GetHandle();
        // The cover-up is a sibling of the editor in the viewport, so the editor's own geometry
        // can be used without mapping. raise puts it above the editor.
        w->setGeometry(geometry());
        w->show();
        w->raise();
        w->setEnabled(true);
    }
}

// QLineEdit's read-only mode is used for every case without typing, not just for a read-only cell.
// The spin helper also consults it before it changes text, so caretHidden_ and setReadOnly have to
// be set together.
void TInplaceEditEx::UpdateCaret() {
    caretHidden_ = readonly_ || NonTyping() || activeCoverup_ != nullptr;
    setReadOnly(caretHidden_);
}

// Checks a text before it is taken over. Numbers go through full normalisation, which may rewrite
// the caller's string; other styles accept the text as it is.
bool TInplaceEditEx::AcceptText(std::string& text) {
    if (style_ != TEditStyleEx::esTextNumeric) return true;
    float v = 0;
    return EditRules::NormalizeText(constraints_, text, v, true);
}

// Compares by meaning rather than by spelling, so two texts that parse to the same number, date or
// time are no change.
bool TInplaceEditEx::SameEditValue(const std::string& a, const std::string& b) const {
    switch (style_) {
    case TEditStyleEx::esTextNumeric:
        return EditRules::ValueOfText(constraints_, a) == EditRules::ValueOfText(constraints_, b);
    case TEditStyleEx::esTextDate: {
        QDate da = QLocale().toDate(QString::fromStdString(a), CellDateFormat());
        QDate db = QLocale().toDate(QString::fromStdString(b), CellDateFormat());
        // Two unreadable dates count as equal: for "" and "x" both are invalid and the result is
        // true. A readable one against an unreadable one differs. Times below follow the same
        // rule.
        return da.isValid() == db.isValid() && (!da.isValid() || da == db);
    }
    case TEditStyleEx::esTextTime: {
        QTime ta = QLocale().toTime(QString::fromStdString(a), CellTimeFormat());
        QTime tb = QLocale().toTime(QString::fromStdString(b), CellTimeFormat());
        return ta.isValid() == tb.isValid() && (!ta.isValid() || ta == tb);
    }
    default:
        return SameText(a, b);
    }
}

// Ends editing without a real focus change. The synthetic event takes the usual path through
// focusOutEvent to LoseFocus, which clears focused_, so a real loss of focus afterwards reports
// nothing a second time.
void TInplaceEditEx::Retire() {
    if (!focused_) return;
    // Through the helpers first, so that a number is brought to its full form.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(this, &out);
}

void TInplaceEditEx::LoseFocus() {
    if (!focused_) return;
    // Cleared before anything else because hide can take the focus away and bring control back
    // here; the guard above then stops the second pass.
    focused_ = false;
    // The list must close before the text is read below, since closing a check list can still
    // change the text.
    if (listVisible_) CloseUp(false);
    if (activeCoverup_) {
        // Reset comes first, while the cover-up is still active, because CoverupChanged asserts
        // that its sender is the active one.
        activeCoverup_->Reset();
        RemoveCoverup();
    }
    // The grid gets the text without its tail: with a tail of "%" a shown "25%" is reported as
    // "25".
    grid_->EditorRetiring(col_, row_, EditRules::StripTail(constraints_, text().toStdString()));
    hide();
}

// Ignores the values the helper reports while a cell is loading, then stores the formatted value
// instead of the raw text in the edit.
void TInplaceEditEx::SpinValueChanged() {
    if (loading_ || col_ < 0) return;
    StoreText(spin_->FormatValue(spin_->Value()));
}

void TInplaceEditEx::CoverupChanged(ISupportZvStringGridEx* sender) {
    if (loading_) return;
    ZV_ASSERT(sender == activeCoverup_, "Assertion failure");
    std::string t = sender->GetText();
    setText(QString::fromStdString(t));
    // setText stores through textChanged when the text differs. This explicit call makes sure the
    // cell is written even when the edit already showed the same text.
    StoreText(t);
}

TDropdownChecklist* TInplaceEditEx::GetChecklist() {
    if (!checklist_) checklist_ = new TDropdownChecklist(this);
    return checklist_;
}

// One list serves both pick-list styles and is kept for later cells. Its row height is taken from
// the grid once, when it is created.
TOwnerDrawnPicklist* TInplaceEditEx::GetOwnerDrawnPicklist() {
    if (!picklist_) {
        picklist_ = new TOwnerDrawnPicklist(this, grid_->DefaultRowHeight);
        // A release after the list has been closed must not close it again, hence the test.
        picklist_->OnReleased = [this](bool accept) {
            if (listVisible_) CloseUp(accept);
        };
    }
    // Only the owner-drawn style draws its items through the grid.
    if (style_ == TEditStyleEx::esOwnerDrawnPicklist)
        picklist_->SetItemDrawer(
            [this](QPainter& p, const QRect& r, int i, bool sel) { grid_->DrawPickListItem(p, r, i, sel); });
    else
        picklist_->SetItemDrawer(nullptr);
    return picklist_;
}

// slot is a reference to the member, so the assignment below fills it. Date and time each have
// their own control because the kind is fixed at construction; both are created at first use and
// reused.
TInplaceDateTime* TInplaceEditEx::GetDateTimeCoverup(TEditStyleEx kind) {
    TInplaceDateTime*& slot = kind == TEditStyleEx::esTextDate ? dateCoverup_ : timeCoverup_;
    if (!slot)
        slot = new TInplaceDateTime(grid_->viewport(),
                                    kind == TEditStyleEx::esTextDate ? TDateTimeKind::dtkDate
                                                                     : TDateTimeKind::dtkTime,
                                    [this](ISupportZvStringGridEx* s) { CoverupChanged(s); });
    return slot;
}

TInplaceCheckbox* TInplaceEditEx::GetCheckboxCoverup(TEditStyleEx kind) {
    TInplaceCheckbox*& slot = kind == TEditStyleEx::esCheckbox ? checkCoverup_ : tristateCoverup_;
    if (!slot) {
        slot =
            new TInplaceCheckbox(grid_->viewport(), [this](ISupportZvStringGridEx* s) { CoverupChanged(s); });
        // The editor handles the keys and passes them on, so the panel has to ask the editor, not
        // itself, whether to show the highlight.
        slot->OwnerFocused = [this] { return hasFocus(); };
        slot->SetAllowGrayed(kind == TEditStyleEx::esTristateCheckbox);
    }
    return slot;
}

// Hides the control without deleting it, so the next cell of the same style can use it again.
void TInplaceEditEx::RemoveCoverup() {
    if (!activeCoverup_) return;
    activeCoverup_->GetHandle()->hide();
    activeCoverup_ = nullptr;
}

QRect TInplaceEditEx::PlaceList(QWidget*, int itemHeight, int count) {
    QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    QScreen* s = screen() ? screen() : QApplication::primaryScreen();
    // bottom() is the last row inside the rectangle, so 1 is added to get the first row beyond it:
    // a height of 1040 from 0 gives bottom 1039 and a limit of 1040. Without a screen the limit is
    // put far below the editor.
    int screenBottom = s ? s->availableGeometry().bottom() + 1 : onScreen.bottom() + 10000;
    return PlaceListRect(onScreen, width(), itemHeight, count, DropDownRows, screenBottom);
}

// Called by the list button when it opens. It fills the list at the first opening for a cell,
// selects the row that equals the text, and returns the sized list with its screen position in
// pos.
QWidget* TInplaceEditEx::GetPicklistDropDown(QPoint& pos) {
    ZV_ASSERT(style_ == TEditStyleEx::esOwnerDrawnPicklist || style_ == TEditStyleEx::esTextPickList,
              "Assertion failure");
    TOwnerDrawnPicklist* list = GetOwnerDrawnPicklist();
    if (!listLoaded_) {
        TStringListEx items;
        grid_->PopulatePickList(col_, row_, items);
        list->clear();
        for (const std::string& s : items.Strings)
            list->addItem(QString::fromStdString(s));
        // An empty answer does not count as loaded, so the grid is asked again at the next
        // opening.
        listLoaded_ = items.Count() > 0;
    }
    QList<QListWidgetItem*> same = list->findItems(text(), Qt::MatchExactly);
    // An empty or unlisted text leaves no row current, so no item looks chosen when the list
    // opens.
    list->setCurrentRow(text().isEmpty() || same.isEmpty() ? -1 : list->row(same.first()));
    QRect r = PlaceList(list, list->ItemHeight(), list->count());
    pos = r.topLeft();
    list->resize(r.size());
    return list;
}

QWidget* TInplaceEditEx::GetChecklistDropDown(QPoint& pos) {
    ZV_ASSERT(style_ == TEditStyleEx::esTextChecklist, "Assertion failure");
    TDropdownChecklist* list = GetChecklist();
    if (!listLoaded_) {
        TStringListEx items;
        grid_->PopulatePickList(col_, row_, items);
        list->SetItems(items.Strings);
        listLoaded_ = items.Count() > 0;
        if (listLoaded_) {
            // The widget is shared between cells, so the ticks of the previous one are cleared
            // before the text sets its own. On later openings for the same cell the ticks stay as
            // they were left.
            list->UncheckAll();
            list->CheckFromText(text().toStdString());
        }
    }
    QList<QListWidgetItem*> same = list->findItems(text(), Qt::MatchExactly);
    list->setCurrentRow(text().isEmpty() || same.isEmpty() ? -1 : list->row(same.first()));
    list->setPalette(palette());
    // Must precede the measuring below, which uses the list's font metrics.
    list->setFont(font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12;
    QRect r = PlaceList(list, TDropdownChecklist::ItemHeight, list->count());
    // The list is at least as wide as the editor but grows to fit its longest item. With an editor
    // of 80, a widest text of 100, an indicator of 13 + 12 and a frame of 1, it becomes max(80,
    // 127) = 127. Position and height come from PlaceList.
    r.setWidth(std::max(width(), widest + indicator + 2 * list->frameWidth()));
    pos = r.topLeft();
    list->resize(r.size());
    return list;
}

// Opens through the button helper, so keyboard and mouse share one path. Styles without a list do
// nothing.
void TInplaceEditEx::DropDown() {
    if (style_ == TEditStyleEx::esTextChecklist)
        checkButton_->DropDown();
    else if (style_ == TEditStyleEx::esOwnerDrawnPicklist || style_ == TEditStyleEx::esTextPickList)
        listButton_->DropDown();
}

// Closes whatever is open and takes over its text. The pick list honours accept, while the check
// list and a cover-up hand over their text either way. setText carries the result to the cell
// through textChanged.
void TInplaceEditEx::CloseUp(bool accept) {
    QWidget* list = ActiveList();
    if (list && listVisible_ && list == checklist_) {
        ZV_ASSERT(constraints_.Tail.empty(), "Assertion failure");
        QWidget* grabber = QWidget::mouseGrabber();
        // An open list may hold the mouse; without the release it would go on receiving clicks
        // after it is hidden.
        if (grabber) grabber->releaseMouse();
        std::string t = checklist_->CheckedText();
        checklist_->hide();
        listVisible_ = false;
        update();
        // Whatever way the list closes, what it shows is what the cell keeps.
        if (t != text().toStdString()) setText(QString::fromStdString(t));
    } else if (list && listVisible_ && list == picklist_) {
        ZV_ASSERT(constraints_.Tail.empty(), "Assertion failure");
        QListWidgetItem* current = picklist_->currentItem();
        std::string t = current ? current->text().toStdString() : std::string();
        picklist_->hide();
        // Cleared before setText, so code that runs while the cell is written already sees the
        // list as closed.
        listVisible_ = false;
        update();
        if (accept && t != text().toStdString()) setText(QString::fromStdString(t));
    } else if (activeCoverup_) {
        std::string t = activeCoverup_->GetText();
        if (t != text().toStdString()) setText(QString::fromStdString(t));
    }
    UpdateCaret();
}

// Both the mouse click on the button and Alt+Right arrive here.
void TInplaceEditEx::EllipsisClick() {
    if (grid_->OnClickedEllipsisButton) caretHidden_ = false;
    grid_->EllipsisClicked();
    update();
}

// Returns true when the key is used up. Alt+Up, Alt+Down and F4 open the list or close it with
// acceptance, and an open list receives all keys other than Enter and Escape. With the list
// closed, false lets arrows and similar keys go on to cell navigation.
bool TInplaceEditEx::HandleListKey(QKeyEvent* e) {
    int key = e->key();
    bool toggle = (InplaceIsAltKey(e) && (key == Qt::Key_Down || key == Qt::Key_Up)) || key == Qt::Key_F4;
    if (toggle) {
        if (listVisible_)
            CloseUp(true);
        else
            DropDown();
        return true;
    }
    if (listVisible_) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CloseUp(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            CloseUp(false);
            return true;
        }
        QWidget* list = ActiveList();
        if (list) InplaceForwardKey(list, e, e->modifiers());
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    // The text of a list cell comes from its list, so typing into it is refused with a beep.
    if (InplaceIsCharacterKey(e) || key == Qt::Key_Delete) {
        ControlBeep();
        return true;
    }
    return false;
}

// Tells whether a key would leave the edit empty where the constraints forbid that. It looks at
// the text without its tail, so "5%" with the tail "%" counts as one character.
bool TInplaceEditEx::RefusedEmptyingKey(QKeyEvent* e) const {
    if (constraints_.AllowEmptyText || NonTyping() || readonly_) return false;
    bool backspace = e->key() == Qt::Key_Backspace;
    bool del = e->key() == Qt::Key_Delete || e->text() == ".";
    if (!backspace && !del) return false;
    std::string body = EditRules::StripTail(constraints_, text().toStdString());
    int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    int selLength = hasSelectedText() ? selectedText().size() : 0;
    bool wholeSelected = selStart == 0 && selLength == static_cast<int>(body.size()) && !body.empty();
    if (wholeSelected) return true;
    // With the body "5", Delete at caret 0 or Backspace at caret 1 would remove the last
    // character. At the other side of it the key removes nothing and is let through.
    if (body.size() == 1 && selLength == 0) {
        if (del && cursorPosition() == 0) return true;
        if (backspace && cursorPosition() == 1) return true;
    }
    return false;
}

// Offers the key to the special styles first, then to cell navigation, and last to QLineEdit. A
// return on the way means the key has been used or dropped.
void TInplaceEditEx::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    if (!readonly_) {
        if (ListStyle() && HandleListKey(e)) return;
        if (activeCoverup_) {
            if (InplaceIsCharacterKey(e) || key == Qt::Key_Delete) {
                InplaceForwardKey(activeCoverup_->GetHandle(), e, e->modifiers());
                return;
            }
            // Plain arrows move between cells, so Alt+arrow is how the keyboard reaches the
            // cover-up. Alt is removed on the way: Alt+Up arrives at a date edit as plain Up,
            // which steps the section.
            if (InplaceIsAltKey(e)) {
                InplaceForwardKey(activeCoverup_->GetHandle(), e, e->modifiers() & ~Qt::AltModifier);
                return;
            }
        }
        if (IsEllipsisStyle(style_) && InplaceIsAltKey(e) && key == Qt::Key_Right) {
            EllipsisClick();
            return;
        }
        if (style_ == TEditStyleEx::esTextNumeric && InplaceIsAltKey(e) &&
            (key == Qt::Key_Up || key == Qt::Key_Down)) {
            // Auto-repeated presses are ignored because the helper's own timer repeats the step
            // while the key is held.
            if (!e->isAutoRepeat()) spin_->KeyToButton(QEvent::KeyPress, key);
            return;
        }
        if (RefusedEmptyingKey(e)) {
            if (key == Qt::Key_Backspace || key == Qt::Key_Delete) ControlBeep();
            return;
        }
    }
    // Without a usable caret the horizontal keys have nothing to move inside the text, so they go
    // straight to the grid.
    bool navigationOnly = readonly_ || NonTyping() || activeCoverup_;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        grid_->EditorKey(e);
        return;
    case Qt::Key_Home:
    case Qt::Key_Left:
        // The caret moves within the text first and leaves the cell only from its start, with
        // nothing selected. In column 0 the key is swallowed.
        if (navigationOnly || (cursorPosition() == 0 && !hasSelectedText())) {
            if (col_ != 0) grid_->EditorKey(e);
            return;
        }
        break;
    case Qt::Key_End:
    case Qt::Key_Right:
        if (navigationOnly || (cursorPosition() == text().size() && !hasSelectedText())) {
            grid_->EditorKey(e);
            return;
        }
        break;
    default:
        if (navigationOnly) return; // dropped, character and all
        break;
    }
    QLineEdit::keyPressEvent(e);
}

void TInplaceEditEx::keyReleaseEvent(QKeyEvent* e) {
    // Releases follow the same rule as presses, so the cover-up sees complete key strokes.
    if (!readonly_ && activeCoverup_ && (InplaceIsCharacterKey(e) || e->key() == Qt::Key_Delete)) {
        InplaceForwardKey(activeCoverup_->GetHandle(), e, e->modifiers());
        return;
    }
    if (!readonly_ && style_ == TEditStyleEx::esTextNumeric &&
        (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !e->isAutoRepeat() &&
        spin_->UpButton().Pressed() + spin_->DownButton().Pressed() > 0) {
        spin_->KeyToButton(QEvent::KeyRelease, e->key());
        return;
    }
    QLineEdit::keyReleaseEvent(e);
}

void TInplaceEditEx::mousePressEvent(QMouseEvent* e) {
    setFocus();
    // The focus is taken in any case, but without typing QLineEdit must not place a caret or start
    // a selection.
    if (readonly_ || NonTyping()) return;
    QLineEdit::mousePressEvent(e);
}

// Deliberately empty, which suppresses QLineEdit's selection of a word by double click.
void TInplaceEditEx::mouseDoubleClickEvent(QMouseEvent*) {}

void TInplaceEditEx::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Arms LoseFocus, which does nothing until the editor has really had the focus.
    focused_ = true;
    UpdateCaret();
}

void TInplaceEditEx::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    LoseFocus();
}

void TInplaceEditEx::contextMenuEvent(QContextMenuEvent* e) {
    // Accepting without a menu suppresses QLineEdit's own and keeps the event from travelling on
    // to the parent.
    e->accept();
}

void TInplaceEditEx::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    UpdateBounds();
}

void TInplaceEditEx::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    if (readonly_) {
        // A read-only cell is drawn by the grid itself, with a focus frame on top, and returns
        // before any button is painted.
        grid_->DrawCell(painter, rect(), col_, row_, true);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        return;
    }
    QColor textColour = style_ == TEditStyleEx::esTextNumeric && !spin_->Valid()
                            ? QColor(Qt::red)
                            : grid_->palette().color(QPalette::Text);
    // The palette is changed only on a difference, since setPalette asks for another repaint and
    // doing it at each paint would keep the widget painting.
    if (palette().color(QPalette::Text) != textColour)
        SetColours(palette().color(QPalette::Base), textColour);
    if (IsOwnerDrawnStyle(style_)) {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        grid_->DrawEditorCell(painter, rect());
    } else {
        // QLineEdit opens its own painter on this widget, and two may not be active on it at once.
        // The buttons are painted afterwards so that they lie on top.
        painter.end();
        QLineEdit::paintEvent(e);
        painter.begin(this);
    }
    spin_->PaintButtons(painter);
    listButton_->PaintButtons(painter);
    checkButton_->PaintButtons(painter);
    if (!ellipsisButton_->Hidden()) {
        const QRect& r = ellipsisButton_->ButtonRect();
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = r;
        bool pressed = ellipsisButton_->Down();
        opt.state = QStyle::State_Enabled | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
        if (ellipsisButton_->Hot() && !pressed) opt.state |= QStyle::State_MouseOver;
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter, this);
        // Dot size and spacing grow with the button. For width 17, s is 2 and cx is left + 7, so
        // the dots start at left + 3, + 7 and + 11, each 2 wide. p moves them by one pixel while
        // the button is pressed.
        int w = r.width(), h = r.height(), s = w < 8 ? 1 : w / 8, p = pressed ? 1 : 0;
        int cx = r.left() + w / 2 - 1 + p, cy = r.top() + h / 2 - 1 + p;
        for (int dx : {-2 * s, 0, 2 * s})
            painter.fillRect(cx + dx, cy, s, s, Qt::black);
    }
}
