/*
 * Shows a table whose cell coordinates count the fixed rows and columns, while Qt's model holds
 * just the data cells; code crossing that border adds or subtracts fixedRows_ and fixedCols_.
 * Fixed texts live in a map and appear through the headers. One shared in-place editor sits over
 * the current cell: a change of current cell retires it, then loads, places and shows it again.
 * Text goes to the editor through GetEditText and comes back through SetEditText, with
 * CurrentConstraints holding the rules in between. Painting runs from the delegate into DrawCell,
 * which picks the look by the cell's style and read-only state.
 */
#include "view/controls/StringGridEx.h"

#include "platform/ZvAssert.h"
#include "view/controls/ControlFonts.h"
#include "view/controls/InplaceCoverups.h"
#include "view/controls/InplaceEditEx.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Hands the view's painting to the grid. Model indexes start at the first data cell, so the fixed
// counts are added: with one fixed column, model column 0 is grid column 1.
class StringGridCellDelegate : public QStyledItemDelegate {
public:
    explicit StringGridCellDelegate(TStringGridEx* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        grid_->DrawWideGridLine(*painter, option.rect);
        grid_->DrawCell(*painter, grid_->CellInsideLines(option.rect), index.column() + grid_->FixedCols(),
                        index.row() + grid_->FixedRows(), option.state & QStyle::State_Selected);
    }

private:
    TStringGridEx* grid_;
};

// The clip stops long text from running into the next cell, and save/restore keeps that clip and
// the pen from leaking into later painting.
void GridDrawCellText(QPainter& painter, const QRect& rect, const QString& text, const QColor& colour) {
    painter.save();
    painter.setPen(colour);
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

} // namespace

bool IsOwnerDrawnStyle(TEditStyleEx s) {
    return s == TEditStyleEx::esOwnerDrawnReadonly || s == TEditStyleEx::esOwnerDrawnPicklist ||
           s == TEditStyleEx::esOwnerDrawnEllipsis;
}
bool IsCheckboxStyle(TEditStyleEx s) {
    return s == TEditStyleEx::esCheckbox || s == TEditStyleEx::esTristateCheckbox;
}
bool IsListStyle(TEditStyleEx s) {
    return s == TEditStyleEx::esTextPickList || s == TEditStyleEx::esOwnerDrawnPicklist ||
           s == TEditStyleEx::esTextChecklist;
}
bool IsEllipsisStyle(TEditStyleEx s) {
    return s == TEditStyleEx::esTextEllipsis || s == TEditStyleEx::esOwnerDrawnEllipsis;
}
// Checkbox styles are not counted here, so a caller that must exclude them as well has to ask
// IsCheckboxStyle separately.
bool IsNonTypingStyle(TEditStyleEx s) {
    return IsEllipsisStyle(s) || IsListStyle(s) || s == TEditStyleEx::esOwnerDrawnReadonly;
}

// A null source gives a plain text edit with the default constraints; the constructor builds
// defaultInfo_ this way.
TEditorInfoHolder TEditorInfoHolder::CopyOf(const TEditorInfoHolder* source) {
    if (source) return *source;
    return TEditorInfoHolder(TEditStyleEx::esTextEdit, GridDefaultConstraints(), false);
}

TStringGridEx::TStringGridEx(QWidget* parent)
    : QTableWidget(parent), CurrentConstraints(GridDefaultConstraints()),
      defaultInfo_(TEditorInfoHolder::CopyOf(nullptr)) {
    horizontalHeader()->setDefaultSectionSize(40);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Qt's own item editing is switched off because editor_ does that work.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // A view does not take ownership of its delegate; the grid is passed as parent so that the
    // delegate is deleted with it.
    setItemDelegate(new StringGridCellDelegate(this));
    // Must be set before the counts below, since they call RefreshHeaders, which puts this colour
    // into the header palettes.
    FixedColor = palette().color(QPalette::Button);
    editor_ = new TInplaceEditEx(this);
    editor_->DropDownRows = MaxDropdownRows;
    SetColCount(5);
    SetRowCount(5);
}

TStringGridEx::~TStringGridEx() {
    // Nothing reaches the owner while the grid goes away.
    OnPopulatePicklist = nullptr;
    OnDrawDataCell = nullptr;
    OnDrawPicklistItem = nullptr;
    OnClickedEllipsisButton = nullptr;
    OnSelectCell = nullptr;
    OnInplaceEditorLoading = nullptr;
    OnInplaceEditorEdited = nullptr;
    OnInplaceEditorRetiring = nullptr;
    // Deleted by hand so that the editor's destructor runs while the grid's members still exist.
    // The pointer is then cleared because currentChanged and PlaceEditor test it.
    delete editor_;
    editor_ = nullptr;
}

// The count includes the fixed columns: 5 with one fixed column gives the table 4. Negative counts
// become 0, and so does the table's share when the fixed columns outnumber the total.
void TStringGridEx::SetColCount(int n) {
    colCount_ = std::max(n, 0);
    setColumnCount(std::max(0, colCount_ - fixedCols_));
    RefreshHeaders();
}

void TStringGridEx::SetRowCount(int n) {
    rowCount_ = std::max(n, 0);
    setRowCount(std::max(0, rowCount_ - fixedRows_));
    RefreshHeaders();
}

// In grid coordinates. A focused fixed cell has no model index, so its remembered position wins;
// with no current cell the result is -1, which IsDataCell rejects.
int TStringGridEx::Col() const {
    if (fixedFocused_) return fixedFocusCol_;
    return currentIndex().isValid() ? currentColumn() + fixedCols_ : -1;
}

int TStringGridEx::Row() const {
    if (fixedFocused_) return fixedFocusRow_;
    return currentIndex().isValid() ? currentRow() + fixedRows_ : -1;
}

// Moves the border between header and data cells while each text keeps its grid coordinates. Going
// from one fixed row to two, for instance, moves the texts of row 1 out of the table and into
// fixedTexts_.
void TStringGridEx::SetFixed(int rows, int cols) {
    ZV_ASSERT(rows > 0 || cols > 0, "Assertion failure");
    if (rows == fixedRows_ && cols == fixedCols_) return;
    // Texts must be read before the fixed counts change, because Cells uses those counts to decide
    // where a text is stored.
    std::vector<std::vector<std::string>> texts(rowCount_, std::vector<std::string>(colCount_));
    for (int r = 0; r < rowCount_; ++r)
        for (int c = 0; c < colCount_; ++c)
            texts[r][c] = Cells(c, r);
    fixedFocused_ = false;
    HideEditor();
    // Empty texts are not written back below, so both stores are cleared first; otherwise old text
    // would stay in cells that should now be blank.
    clearContents();
    fixedTexts_.clear();
    fixedRows_ = rows;
    fixedCols_ = cols;
    setColumnCount(std::max(0, colCount_ - fixedCols_));
    setRowCount(std::max(0, rowCount_ - fixedRows_));
    for (int r = 0; r < rowCount_; ++r)
        for (int c = 0; c < colCount_; ++c)
            if (!texts[r][c].empty()) SetCells(c, r, texts[r][c]);
    // SetCells refreshes the headers just for non-empty fixed cells, so this call covers a grid
    // whose fixed cells are all blank.
    RefreshHeaders();
}

// Headers show the texts of row 0 and column 0; texts in further fixed rows or columns stay in
// fixedTexts_. Labels start at the first data cell, so label 0 belongs to column fixedCols_.
void TStringGridEx::RefreshHeaders() {
    horizontalHeader()->setVisible(fixedRows_ > 0);
    verticalHeader()->setVisible(fixedCols_ > 0);
    horizontalHeader()->setFixedHeight(DefaultRowHeight);
    verticalHeader()->setFixedWidth(horizontalHeader()->defaultSectionSize());
    QPalette pal = horizontalHeader()->palette();
    pal.setColor(QPalette::Button, FixedColor);
    pal.setColor(QPalette::Window, FixedColor);
    horizontalHeader()->setPalette(pal);
    verticalHeader()->setPalette(pal);
    QStringList top, left;
    for (int c = fixedCols_; c < colCount_; ++c)
        top << QString::fromStdString(Cells(c, 0));
    for (int r = fixedRows_; r < rowCount_; ++r)
        left << QString::fromStdString(Cells(0, r));
    if (fixedRows_ > 0) setHorizontalHeaderLabels(top);
    if (fixedCols_ > 0) setVerticalHeaderLabels(left);
}

// False means either a fixed cell or a position outside the grid; code that needs to tell them
// apart must check the range itself, as SetCells does.
bool TStringGridEx::IsDataCell(int col, int row) const {
    return col >= fixedCols_ && row >= fixedRows_ && col < colCount_ && row < rowCount_;
}

// Table items are made on first write, so a null result can mean a cell with no item yet as well
// as a non-data cell. The table owns the item after setItem.
QTableWidgetItem* TStringGridEx::CellItem(int col, int row, bool create) {
    if (!IsDataCell(col, row)) return nullptr;
    QTableWidgetItem* it = item(row - fixedRows_, col - fixedCols_);
    if (!it && create) {
        it = new QTableWidgetItem();
        // Leaving out ItemIsEditable keeps Qt from opening an editor of its own on the cell.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row - fixedRows_, col - fixedCols_, it);
    }
    return it;
}

std::string TStringGridEx::Cells(int col, int row) const {
    if (!IsDataCell(col, row)) {
        auto found = fixedTexts_.find({col, row});
        return found == fixedTexts_.end() ? std::string() : found->second;
    }
    QTableWidgetItem* it = item(row - fixedRows_, col - fixedCols_);
    return it ? it->text().toStdString() : std::string();
}

void TStringGridEx::SetCells(int col, int row, const std::string& text) {
    // This test has to come first: IsDataCell is also false outside the grid, and the text would
    // otherwise be stored as a fixed cell's.
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
    if (!IsDataCell(col, row)) {
        fixedTexts_[{col, row}] = text;
        RefreshHeaders();
        return;
    }
    if (QTableWidgetItem* it = CellItem(col, row, true)) it->setText(QString::fromStdString(text));
}

// The most specific entry wins: cell, then column, then the default, so the result is not null. It
// points into the grid's own containers; don't keep it across calls that change them.
const TEditorInfoHolder* TStringGridEx::GetEditorInfo(int col, int row) const {
    if (col < 0 || row < 0) return &defaultInfo_;
    auto found = cellInfos_.find({col, row});
    if (found != cellInfos_.end()) return &found->second;
    if (static_cast<size_t>(col) < columnInfos_.size()) return &columnInfos_[col];
    return &defaultInfo_;
}

TEditStyleEx TStringGridEx::CellEditStyle(int col, int row) const {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return TEditStyleEx::esTextEdit;
    return GetEditorInfo(col, row)->EditStyle;
}

bool TStringGridEx::CellReadonly(int col, int row) const {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return false;
    return GetEditorInfo(col, row)->Readonly;
}

// Columns up to this one get copies of the default first: column 3 on an empty list creates
// entries 0 to 3. Cells with an entry of their own keep their own flag.
void TStringGridEx::SetColumnReadonly(int col, bool value) {
    while (columnInfos_.size() <= static_cast<size_t>(col))
        columnInfos_.push_back(defaultInfo_);
    columnInfos_[col].Readonly = value;
    viewport()->update();
}

void TStringGridEx::SetColumnEditStyle(int col, TEditStyleEx style) {
    while (columnInfos_.size() <= static_cast<size_t>(col))
        columnInfos_.push_back(defaultInfo_);
    columnInfos_[col].EditStyle = style;
    viewport()->update();
}

// The first call for a cell copies its column's entry, or the default, and replaces the
// constraints in the copy. From then on, column changes to style or read-only state no longer
// reach that cell.
void TStringGridEx::SetCellConstraints(int col, int row, const TEditorConstraintsInfo& info) {
    ZV_ASSERT(IsDataCell(col, row), "Trying to change non-data cell [ACol is " + std::to_string(col) +
                                        " and ARow is " + std::to_string(row) + "]");
    auto found = cellInfos_.find({col, row});
    if (found == cellInfos_.end()) {
        const TEditorInfoHolder* source =
            static_cast<size_t>(col) < columnInfos_.size() ? &columnInfos_[col] : &defaultInfo_;
        found = cellInfos_.emplace(std::make_pair(col, row), TEditorInfoHolder::CopyOf(source)).first;
    }
    found->second.Constraints = info;
    viewport()->update();
}

// The tail is removed before comparing. The match is exact and case-sensitive, so "Yes" or an
// empty cell counts as unchecked.
Qt::CheckState TStringGridEx::CheckStateOf(int col, int row) const {
    std::string text = GetEditorInfo(col, row)->StripTail(Cells(col, row));
    if (text == "yes") return Qt::Checked;
    if (text == "maybe") return Qt::PartiallyChecked;
    return Qt::Unchecked;
}

// Also loads CurrentConstraints, which SetEditText and EditorRetiring use later. With an enforced
// range, an empty cell is offered as the minimum value plus the tail; the cell itself is not
// written.
std::string TStringGridEx::GetEditText(int col, int row) {
    std::string text = Cells(col, row);
    const TEditorInfoHolder* info = GetEditorInfo(col, row);
    CurrentConstraints = info->Constraints;
    if (CurrentConstraints.EnforceNumericRange && text.empty())
        text = FormatFixed(CurrentConstraints.MinValue, CurrentConstraints.DecimalPlaces) +
               CurrentConstraints.Tail;
    if (OnInplaceEditorLoading) {
        // The handler sees the text without its tail. The tail put back afterwards comes from the
        // cell's stored rules, not from CurrentConstraints.
        std::string edit = EditRules::StripTail(CurrentConstraints, text);
        OnInplaceEditorLoading(col, row, edit, CurrentConstraints);
        text = edit + info->Constraints.Tail;
    }
    return text;
}

// A refused text leaves the cell as it was. What gets stored is the copy given to AcceptText, and
// the old text is read before the write so that the owner hears only of edits SameEditValue counts
// as a change.
void TStringGridEx::SetEditText(int col, int row, const std::string& text) {
    std::string accepted = text;
    if (!editor_->AcceptText(accepted)) return;
    std::string old = Cells(col, row);
    SetCells(col, row, accepted);
    if (OnInplaceEditorEdited && !editor_->SameEditValue(old, accepted))
        OnInplaceEditorEdited(col, row, EditRules::StripTail(CurrentConstraints, accepted),
                              CurrentConstraints);
}

bool TStringGridEx::SelectCell(int col, int row) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(col, row, can);
    return can;
}

// The owner's answer is returned to the caller but does not hold back the move, unlike in
// moveCursor and mousePressEvent.
bool TStringGridEx::FocusCell(int col, int row) {
    bool answer = SelectCell(col, row);
    if (IsDataCell(col, row)) {
        fixedFocused_ = false;
        setCurrentCell(row - fixedRows_, col - fixedCols_);
        // A move to another cell has already shown the editor through currentChanged; this covers
        // a cell that was current before, where no change is reported.
        if (!editor_->isVisible()) ShowEditor();
        editor_->setFocus();
    } else {
        // A fixed cell lives in a header: it is remembered as current, without an editor.
        fixedFocused_ = true;
        fixedFocusCol_ = col;
        fixedFocusRow_ = row;
        editor_->Retire();
        HideEditor();
        clearSelection();
        // Clearing the index calls currentChanged with an invalid index, which leaves
        // fixedFocused_ set, so Col and Row go on answering with the fixed cell.
        setCurrentIndex(QModelIndex());
    }
    return answer;
}

bool TStringGridEx::CanEditShow() const {
    return isEnabled() && IsDataCell(Col(), Row());
}

void TStringGridEx::EllipsisClicked() {
    if (OnClickedEllipsisButton) OnClickedEllipsisButton(Col(), Row());
}

// Without a handler the items stay untouched. With one, they are replaced by what it put into a
// fresh list, even when that is empty.
void TStringGridEx::PopulatePickList(int col, int row, TStringListEx& items) {
    if (!OnPopulatePicklist) return;
    TStringListEx list;
    OnPopulatePicklist(col, row, list);
    items.Clear();
    items.Strings = list.Strings;
}

// The handler must run before the reset, as it is given the rules the edit was made under.
void TStringGridEx::EditorRetiring(int col, int row, const std::string& text) {
    if (OnInplaceEditorRetiring) OnInplaceEditorRetiring(col, row, text, CurrentConstraints);
    CurrentConstraints = GridDefaultConstraints();
}

void TStringGridEx::DrawOwnerDrawnCell(QPainter& painter, const QRect& rect, int col, int row,
                                       bool selected) {
    TEditStyleEx style = CellEditStyle(col, row);
    ZV_ASSERT(IsOwnerDrawnStyle(style), "how did we get here?");
    bool readonly = Readonly || CellReadonly(col, row) || style == TEditStyleEx::esOwnerDrawnReadonly;
    if (OnDrawDataCell) OnDrawDataCell(col, row, painter, rect, selected, readonly);
}

void TStringGridEx::DrawEditorCell(QPainter& painter, const QRect& rect) {
    DrawOwnerDrawnCell(painter, rect, editor_->EditCol(), editor_->EditRow(), true);
}

void TStringGridEx::DrawPickListItem(QPainter& painter, const QRect& rect, int index, bool selected) {
    if (OnDrawPicklistItem)
        OnDrawPicklistItem(editor_->EditCol(), editor_->EditRow(), painter, rect, index, selected);
}

// The images are drawn once, on first use, and kept. The first array index follows the loop order
// (0 unchecked, 1 checked, 2 partial), which the lookup at the end must match; the second is 1 for
// disabled.
const QImage& TStringGridEx::CheckboxImage(Qt::CheckState state, bool disabled) {
    if (!checkImagesMade_) {
        TInplaceCheckbox maker(this, nullptr);
        maker.resize(horizontalHeader()->defaultSectionSize(), DefaultRowHeight);
        int k = 0;
        for (Qt::CheckState s : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked}) {
            checkImages_[k][1] = maker.MakeImage(s, true);
            checkImages_[k][0] = maker.MakeImage(s, false);
            ++k;
        }
        checkImagesMade_ = true;
    }
    int k = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
    return checkImages_[k][disabled ? 1 : 0];
}

// The order of the cases matters: fixed cells come first, then owner-drawn ones, which get no
// background here. Checkbox cells show an image in place of their text.
void TStringGridEx::DrawCell(QPainter& painter, const QRect& rect, int col, int row, bool selected) {
    QString text = QString::fromStdString(Cells(col, row));
    if (!IsDataCell(col, row)) {
        painter.fillRect(rect, FixedColor);
        GridDrawCellText(painter, rect, text, palette().color(QPalette::WindowText));
        return;
    }
    TEditStyleEx style = CellEditStyle(col, row);
    if (IsOwnerDrawnStyle(style)) {
        DrawOwnerDrawnCell(painter, rect, col, row, selected);
        return;
    }
    bool readonly = Readonly || CellReadonly(col, row);
    QColor back = palette().color(QPalette::Base), fore = palette().color(QPalette::Text);
    bool blank = false;
    if (readonly) {
        // The test is on the row, so read-only cells across the current row are highlighted. Their
        // text is then drawn even with BlankReadonlyCell set, since blank is taken over just in
        // the other branch.
        if (row == Row() && SelectReadonlyCell) {
            back = palette().color(QPalette::Highlight);
            fore = palette().color(QPalette::HighlightedText);
        } else {
            back = ReadonlyCellColour;
            fore = ReadonlyFontColour;
            blank = BlankReadonlyCell;
        }
    }
    painter.fillRect(rect, back);
    if (IsCheckboxStyle(style)) {
        const QImage& image = CheckboxImage(CheckStateOf(col, row), readonly);
        painter.drawImage(rect.left() + (rect.width() - image.width()) / 2,
                          rect.top() + (rect.height() - image.height()) / 2, image);
        return;
    }
    if (!blank) GridDrawCellText(painter, rect, text, fore);
}

void TStringGridEx::SetGridLineWidth(int width) {
    gridLineWidth_ = std::max(width, 0);
    // The view draws a line of one pixel; the cells give up the rest.
    setShowGrid(gridLineWidth_ > 0);
    viewport()->update();
    PlaceEditor();
}

// At line width 3 the view draws one pixel and the cell gives up two, so a 40 by 20 rectangle
// becomes 38 by 18. Widths 0 and 1 leave it unchanged.
QRect TStringGridEx::CellInsideLines(const QRect& rect) const {
    int extra = std::max(gridLineWidth_ - 1, 0);
    return rect.adjusted(0, 0, -extra, -extra);
}

void TStringGridEx::DrawWideGridLine(QPainter& painter, const QRect& rect) {
    if (gridLineWidth_ <= 1) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QColor colour = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    QRect inside = CellInsideLines(rect);
    // QRect::right() is the last pixel inside. For a cell from 0 to 39 at line width 3, the inside
    // ends at 37, so the strip starts at 38 and is 2 wide.
    painter.fillRect(QRect(inside.right() + 1, rect.top(), rect.right() - inside.right(), rect.height()),
                     colour);
    painter.fillRect(QRect(rect.left(), inside.bottom() + 1, rect.width(), rect.bottom() - inside.bottom()),
                     colour);
}

// Contents and position are set before show(), so the editor does not appear with the previous
// cell's text or place.
void TStringGridEx::ShowEditor() {
    if (!CanEditShow()) {
        HideEditor();
        return;
    }
    editor_->DropDownRows = MaxDropdownRows;
    editor_->UpdateContents();
    PlaceEditor();
    editor_->show();
}

void TStringGridEx::HideEditor() {
    editor_->hide();
}

// Runs after scrolling, resizing and line width changes, since the editor does not follow its cell
// by itself. The null test covers calls made while no editor exists.
void TStringGridEx::PlaceEditor() {
    if (!editor_) return;
    if (!editor_->isVisible() && !IsDataCell(Col(), Row())) return;
    QRect r = visualRect(currentIndex());
    // A cell scrolled out of view leaves the editor nowhere.
    editor_->setGeometry(r.isValid() && viewport()->rect().intersects(r) ? CellInsideLines(r) : QRect());
    editor_->UpdateBounds();
}

// Keys handed over by the editor get the table's normal handling, where cursor keys go through
// moveCursor and so through the owner's SelectCell check.
void TStringGridEx::EditorKey(QKeyEvent* e) {
    QTableWidget::keyPressEvent(e);
}

// The new cell is already current here, so Col and Row no longer describe the cell being left.
void TStringGridEx::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableWidget::currentChanged(current, previous);
    if (!editor_) return;
    if (current.isValid()) fixedFocused_ = false;
    // Read before Retire and HideEditor, either of which could move the focus.
    bool hadFocus = editor_->Focused() || hasFocus();
    // If the grid gains focus during Retire, focusInEvent sees this flag and does not bring the
    // editor back halfway through the change.
    changingCell_ = true;
    editor_->Retire();
    changingCell_ = false;
    if (CanEditShow()) {
        ShowEditor();
        if (hadFocus) editor_->setFocus();
    } else {
        HideEditor();
    }
}

// A refused cell yields the current index, so the cursor stays where it is.
QModelIndex TStringGridEx::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex idx = QTableWidget::moveCursor(action, modifiers);
    if (!idx.isValid()) return currentIndex();
    if (!SelectCell(idx.column() + fixedCols_, idx.row() + fixedRows_)) return currentIndex();
    return idx;
}

void TStringGridEx::mousePressEvent(QMouseEvent* e) {
    if (Readonly) return;
    QModelIndex idx = indexAt(e->position().toPoint());
    // The owner is asked before the base class handles the press, because that would already
    // change the current cell. A press outside the cells skips the question.
    if (idx.isValid() && !SelectCell(idx.column() + fixedCols_, idx.row() + fixedRows_)) return;
    QTableWidget::mousePressEvent(e);
    if (editor_->isVisible()) editor_->setFocus();
}

void TStringGridEx::scrollContentsBy(int dx, int dy) {
    QTableWidget::scrollContentsBy(dx, dy);
    PlaceEditor();
}

// The grid passes keyboard focus on to the editor, showing it first if the current cell allows
// one.
void TStringGridEx::focusInEvent(QFocusEvent* e) {
    QTableWidget::focusInEvent(e);
    if (changingCell_) return;
    if (!editor_->isVisible() && CanEditShow()) ShowEditor();
    if (editor_->isVisible()) editor_->setFocus();
}

void TStringGridEx::resizeEvent(QResizeEvent* e) {
    QTableWidget::resizeEvent(e);
    PlaceEditor();
}

void TStringGridEx::changeEvent(QEvent* e) {
    QTableWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) ReplaceRetiredFontName(this);
    // A hidden editor needs no reload here, as ShowEditor updates the contents before showing it.
    if (e->type() == QEvent::EnabledChange && editor_->isVisible()) editor_->UpdateContents();
}
