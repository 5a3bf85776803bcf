/*
 * Fills a plain widget with one inner TStringGridEx and turns property-style setters into calls on
 * that grid, its headers and its scroll bars. Border, scroll bars and options are also remembered
 * here, and the constructor sends their defaults through the ordinary setters, so the grid and the
 * remembered values agree from the start. Setters that write a plain field of the grid ask for the
 * repaint themselves. Cell text goes through SetCellText, which completes and normalises it before
 * it is stored.
 */
#include "view/controls/ZvStringGridEx.h"

#include "platform/ZvAssert.h"
#include "view/controls/InplaceEditEx.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

TZvStringGridEx::TZvStringGridEx(QWidget* parent) : QWidget(parent), grid_(new TStringGridEx(this)) {
    grid_->setObjectName("InternalGrid");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to this widget lands on the inner grid, so callers can treat the two as one
    // control.
    setFocusProxy(grid_);
    QFont f = font();
    f.setFamily("Microsoft Sans Serif");
    setFont(f);
    // The grid exists by now, which these setters need: each writes to it without a null check.
    SetOptionsEx(options_);
    SetBorderStyle(borderStyle_);
    SetScrollBars(scrollBars_);
}

void TZvStringGridEx::SetBorderStyle(TBorderStyle value) {
    borderStyle_ = value;
    grid_->setFrameShape(value == TBorderStyle::bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TZvStringGridEx::SetFixedColor(const QColor& c) {
    grid_->FixedColor = c;
    grid_->RefreshHeaders();
    grid_->viewport()->update();
}

void TZvStringGridEx::SetScrollBars(TScrollStyle value) {
    scrollBars_ = value;
    // ssBoth counts for both directions, and a value naming neither direction turns both bars off.
    // An enabled bar still shows only when the contents overflow.
    bool horizontal = value == TScrollStyle::ssHorizontal || value == TScrollStyle::ssBoth;
    bool vertical = value == TScrollStyle::ssVertical || value == TScrollStyle::ssBoth;
    grid_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TZvStringGridEx::SetCellText(int col, int row, const std::string& text) {
    // Cells outside the data area take the text as given; the tail and number rules apply to data
    // cells only.
    if (!grid_->IsDataCell(col, row)) {
        grid_->SetCells(col, row, text);
        return;
    }
    const TEditorInfoHolder* info = grid_->GetEditorInfo(col, row);
    // The tail goes on first, so numeric normalising sees the complete text.
    std::string stored = info->AppendTail(text);
    if (info->EditStyle == TEditStyleEx::esTextNumeric) {
        // Needed only as an argument; the number is not read afterwards.
        float value = 0;
        EditRules::NormalizeText(info->Constraints, stored, value, false);
    }
    grid_->SetCells(col, row, stored);
}

int TZvStringGridEx::DefaultColWidth() const {
    return grid_->horizontalHeader()->defaultSectionSize();
}
void TZvStringGridEx::SetDefaultColWidth(int w) {
    grid_->horizontalHeader()->setDefaultSectionSize(w);
    grid_->RefreshHeaders();
}

void TZvStringGridEx::SetDefaultRowHeight(int h) {
    grid_->DefaultRowHeight = h;
    grid_->verticalHeader()->setDefaultSectionSize(h);
    grid_->RefreshHeaders();
}

void TZvStringGridEx::SetFixedCells(TGridFixedCells value) {
    // The first argument of SetFixed counts rows and the second columns: the top row alone is 1,
    // 0.
    switch (value) {
    case TGridFixedCells::gfcTopRow:
        grid_->SetFixed(1, 0);
        break;
    case TGridFixedCells::gfcLeftColumn:
        grid_->SetFixed(0, 1);
        break;
    case TGridFixedCells::gfcTopRowAndLeftColumn:
        grid_->SetFixed(1, 1);
        break;
    default:
        ZV_ASSERT(false, "unhandled value received by TZvStringGridEx.SetFixedCells");
    }
    fixedCells_ = value;
    // Comes after SetFixed, so the focus is placed in the new layout.
    grid_->FocusCell(0, 0);
}

void TZvStringGridEx::SetDefaultEditStyle(TEditStyleEx style) {
    // isVisible() stays false until the grid and its parents are shown, so set-up code passes this
    // check.
    ZV_ASSERT(!grid_->isVisible(), "changes to DefaultEditStyle not supported at runtime");
    grid_->DefaultInfo().EditStyle = style;
}

void TZvStringGridEx::SetReadonly(bool value) {
    if (grid_->Readonly == value) return;
    grid_->Readonly = value;
    grid_->viewport()->update();
    // The repaint above is for the cells; an editor open at this moment has to be refreshed
    // separately.
    if (grid_->InplaceEditor()->isVisible()) grid_->InplaceEditor()->UpdateContents();
}

void TZvStringGridEx::SetReadonlyCellColour(const QColor& c) {
    grid_->ReadonlyCellColour = c;
    grid_->viewport()->update();
}

void TZvStringGridEx::SetReadonlyFontColour(const QColor& c) {
    grid_->ReadonlyFontColour = c;
    grid_->viewport()->update();
}

TGridOptionsEx TZvStringGridEx::OptionsEx() const {
    return options_;
}

void TZvStringGridEx::SetOptionsEx(TGridOptionsEx options) {
    options_ = options;
    // GridOption gives the bit of one option, and the set is the OR of such bits.
    auto has = [&](TGridOptionEx o) { return (options & GridOption(o)) != 0; };
    // Fixed stops the user from dragging section borders; code can still resize the sections.
    grid_->verticalHeader()->setSectionResizeMode(has(TGridOptionEx::gxRowSizing) ? QHeaderView::Interactive
                                                                                  : QHeaderView::Fixed);
    grid_->horizontalHeader()->setSectionResizeMode(has(TGridOptionEx::gxColSizing) ? QHeaderView::Interactive
                                                                                    : QHeaderView::Fixed);
    // With tracking the view scrolls while the thumb is dragged, without it only when the thumb is
    // released.
    grid_->verticalScrollBar()->setTracking(has(TGridOptionEx::gxThumbTracking));
    grid_->horizontalScrollBar()->setTracking(has(TGridOptionEx::gxThumbTracking));
    grid_->SelectReadonlyCell = has(TGridOptionEx::gxSelectReadonlyCell);
    grid_->BlankReadonlyCell = has(TGridOptionEx::gxBlankReadonlyCell);
    grid_->viewport()->update();
}
