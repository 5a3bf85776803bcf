/*
 * Declares the outer control that forms talk to, while cells, editing and events live in the inner
 * grid. Simple properties are forwarded inline and hold no copy here, so reading one gives the
 * grid's present value. Properties that the grid does not hold in the same form, such as the
 * border style or the option set, are kept in private fields and change only through their
 * setters. Event accessors hand out the grid's own handlers.
 */
#pragma once
#include "platform/Canvas.h"
#include "view/controls/StringGridEx.h"

#include <QWidget>

// Which edges hold fixed cells; there is no value for a grid without them, and SetFixedCells
// asserts on other values.
enum class TGridFixedCells : uint8_t { gfcTopRow, gfcLeftColumn, gfcTopRowAndLeftColumn };

// A string grid whose data cells each have an edit style, a read-only flag
// and numeric constraints. A thin control around the inner grid.
class TZvStringGridEx : public QWidget {
public:
    explicit TZvStringGridEx(QWidget* parent = nullptr);

    // Direct access bypasses the fields kept here: a frame or scroll bar policy changed this way
    // is not seen by BorderStyle() or ScrollBars().
    TStringGridEx* InternalGrid() const { return grid_; }

    // Cell coordinates are given column first, then row, here and in the other cell methods.
    bool FocusCell(int col, int row) { return grid_->FocusCell(col, row); }
    void SetColumnReadonly(int col, bool value) { grid_->SetColumnReadonly(col, value); }
    void SetColumnEditStyle(int col, TEditStyleEx style) { grid_->SetColumnEditStyle(col, style); }
    void SetCellConstraints(int col, int row, const TEditorConstraintsInfo& info) {
        grid_->SetCellConstraints(col, row, info);
    }
    // For a data cell the stored text can differ from the argument, since a tail may be added and
    // numeric text is normalised.
    void SetCellText(int col, int row, const std::string& text);
    std::string Cells(int col, int row) const { return grid_->Cells(col, row); }
    int GetRow() const { return grid_->Row(); }
    int GetRowCount() const { return grid_->RowCount(); }
    void SetRowCount(int n) { grid_->SetRowCount(n); }
    int ColCount() const { return grid_->ColCount(); }
    void SetColCount(int n) { grid_->SetColCount(n); }
    int DefaultColWidth() const;
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return grid_->DefaultRowHeight; }
    void SetDefaultRowHeight(int h);
    TGridFixedCells FixedCells() const { return fixedCells_; }
    void SetFixedCells(TGridFixedCells value);
    TEditStyleEx DefaultEditStyle() const { return grid_->DefaultInfo().EditStyle; }
    // Only while the grid is being set up, before it is first shown.
    void SetDefaultEditStyle(TEditStyleEx style);
    int MaxDropdownRows() const { return grid_->MaxDropdownRows; }
    void SetMaxDropdownRows(int rows) { grid_->MaxDropdownRows = rows; }
    bool Readonly() const { return grid_->Readonly; }
    void SetReadonly(bool value);
    QColor ReadonlyCellColour() const { return grid_->ReadonlyCellColour; }
    void SetReadonlyCellColour(const QColor& c);
    QColor ReadonlyFontColour() const { return grid_->ReadonlyFontColour; }
    void SetReadonlyFontColour(const QColor& c);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    QColor FixedColor() const { return grid_->FixedColor; }
    void SetFixedColor(const QColor& c);
    int GridLineWidth() const { return grid_->GridLineWidth(); }
    void SetGridLineWidth(int width) { grid_->SetGridLineWidth(width); }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    TGridOptionsEx OptionsEx() const;
    void SetOptionsEx(TGridOptionsEx options);

    // These return references, so a caller installs a handler by assigning to the result, and the
    // assignment goes straight into the inner grid.
    TOnPopulateStringListEx& OnPopulatePicklist() { return grid_->OnPopulatePicklist; }
    TOnDrawDataCell& OnDrawDataCell() { return grid_->OnDrawDataCell; }
    TOnDrawPicklistItem& OnDrawPicklistItem() { return grid_->OnDrawPicklistItem; }
    TOnClickedEllipsisButton& OnClickedEllipsisButton() { return grid_->OnClickedEllipsisButton; }
    TSelectCellEvent& OnSelectCell() { return grid_->OnSelectCell; }
    TOnInplaceEditorLoading& OnInplaceEditorLoading() { return grid_->OnInplaceEditorLoading; }
    TOnInplaceEditorEdited& OnInplaceEditorEdited() { return grid_->OnInplaceEditorEdited; }
    TOnInplaceEditorRetiring& OnInplaceEditorRetiring() { return grid_->OnInplaceEditorRetiring; }

private:
    // Created with this widget as its parent, so Qt deletes it and no destructor is needed.
    TStringGridEx* grid_;
    // Unlike the three fields below, this is not applied by the constructor: changing the default
    // here alone would not change the grid.
    TGridFixedCells fixedCells_ = TGridFixedCells::gfcTopRow;
    // With only thumb tracking set, rows and columns start out not resizable by the user.
    TGridOptionsEx options_ = GridOption(TGridOptionEx::gxThumbTracking);
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
};
