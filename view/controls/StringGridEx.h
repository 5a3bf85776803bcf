#pragma once
#include "platform/StringList.h"
#include "view/controls/EditorConstraints.h"

#include <QImage>
#include <QTableWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TInplaceEditEx;

enum class TEditStyleEx : uint8_t {
    esTextEdit,
    esTextPickList,
    esTextEllipsis,
    esOwnerDrawnReadonly,
    esOwnerDrawnPicklist,
    esOwnerDrawnEllipsis,
    esTextNumeric,
    esTextChecklist,
    esTextDate,
    esTextTime,
    esCheckbox,
    esTristateCheckbox,
};

bool IsOwnerDrawnStyle(TEditStyleEx s);
bool IsCheckboxStyle(TEditStyleEx s);
bool IsListStyle(TEditStyleEx s);
bool IsEllipsisStyle(TEditStyleEx s);
bool IsNonTypingStyle(TEditStyleEx s);

enum class TGridOptionEx : uint8_t {
    gxRowSizing,
    gxColSizing,
    gxThumbTracking,
    gxSelectReadonlyCell,
    gxBlankReadonlyCell
};
using TGridOptionsEx = uint32_t;
constexpr TGridOptionsEx GridOption(TGridOptionEx o) {
    return 1u << static_cast<unsigned>(o);
}

enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

using TStringListEx = TStringList;

// How one cell, one column or the whole grid is edited.
class TEditorInfoHolder {
public:
    TEditorInfoHolder(TEditStyleEx style, const TEditorConstraintsInfo& constraints, bool readonly)
        : EditStyle(style), Readonly(readonly), Constraints(constraints) {}
    // A copy of source; without one the grid's defaults.
    static TEditorInfoHolder CopyOf(const TEditorInfoHolder* source);

    std::string StripTail(const std::string& text) const { return EditRules::StripTail(Constraints, text); }
    std::string AppendTail(const std::string& text) const { return EditRules::AppendTail(Constraints, text); }

    TEditStyleEx EditStyle;
    bool Readonly;
    TEditorConstraintsInfo Constraints;
};

using TOnPopulateStringListEx = std::function<void(int ACol, int ARow, TStringListEx& Items)>;
using TOnDrawDataCell = std::function<void(int ACol, int ARow, QPainter& ACanvas, const QRect& ARect,
                                           bool CellSelected, bool CellReadonly)>;
using TOnDrawPicklistItem = std::function<void(int ACol, int ARow, QPainter& ACanvas, const QRect& ARect,
                                               int itemIndex, bool selected)>;
using TOnClickedEllipsisButton = std::function<void(int ACol, int ARow)>;
using TSelectCellEvent = std::function<void(int ACol, int ARow, bool& CanSelect)>;
using TOnInplaceEditorLoading =
    std::function<void(int ACol, int ARow, std::string& editString, TEditorConstraintsInfo& constraintsInfo)>;
using TOnInplaceEditorEdited = std::function<void(int ACol, int ARow, const std::string& editString,
                                                  const TEditorConstraintsInfo& constraintsInfo)>;
using TOnInplaceEditorRetiring = TOnInplaceEditorEdited;

// The inner grid: cells addressed (column, row) with the fixed row and column
// included, editor information per grid, column and cell, cell drawing, and
// one in-place editor that always shows over the current data cell.
class TStringGridEx : public QTableWidget {
public:
    explicit TStringGridEx(QWidget* parent = nullptr);
    ~TStringGridEx() override;

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    void SetColCount(int n);
    void SetRowCount(int n);
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    void SetFixed(int rows, int cols);
    // The current cell; a fixed cell when one was focused.
    int Col() const;
    int Row() const;
    bool IsDataCell(int col, int row) const;
    // The fixed row and column live in the headers, so that they stay in view.
    void RefreshHeaders();

    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);

    TEditorInfoHolder& DefaultInfo() { return defaultInfo_; }
    const TEditorInfoHolder* GetEditorInfo(int col, int row) const;
    TEditStyleEx CellEditStyle(int col, int row) const;
    bool CellReadonly(int col, int row) const;
    size_t ColumnInfoCount() const { return columnInfos_.size(); }
    void SetColumnReadonly(int col, bool value);
    void SetColumnEditStyle(int col, TEditStyleEx style);
    void SetCellConstraints(int col, int row, const TEditorConstraintsInfo& info);
    Qt::CheckState CheckStateOf(int col, int row) const;

    // The editor's side of a cell: its text when loaded, storing an edited text.
    std::string GetEditText(int col, int row);
    void SetEditText(int col, int row, const std::string& text);
    bool SelectCell(int col, int row);
    bool FocusCell(int col, int row);
    bool CanEditShow() const;

    void EllipsisClicked();
    void PopulatePickList(int col, int row, TStringListEx& items);
    void EditorRetiring(int col, int row, const std::string& text);
    void DrawEditorCell(QPainter& painter, const QRect& rect);
    void DrawPickListItem(QPainter& painter, const QRect& rect, int index, bool selected);
    // Draws one cell the way the grid does (public for the item delegate).
    void DrawCell(QPainter& painter, const QRect& rect, int col, int row, bool selected);
    // Lines of this width between the cells; 0 draws none.
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);
    // What is left of a cell's rectangle (as the view gives it) inside a wider grid line.
    QRect CellInsideLines(const QRect& rect) const;
    // Draws the part of a wider grid line that falls inside a cell's rectangle.
    void DrawWideGridLine(QPainter& painter, const QRect& rect);
    const QImage& CheckboxImage(Qt::CheckState state, bool disabled);

    TInplaceEditEx* InplaceEditor() const { return editor_; }
    void ShowEditor();
    void HideEditor();
    void PlaceEditor();
    // A navigation key the editor leaves to the grid.
    void EditorKey(QKeyEvent* e);

    TEditorConstraintsInfo CurrentConstraints;
    int MaxDropdownRows = 7;
    int DefaultRowHeight = 20;
    bool Readonly = false;
    QColor ReadonlyCellColour = QColor(0xC0, 0xDC, 0xC0);
    QColor ReadonlyFontColour = QColor(Qt::black);
    QColor FixedColor;
    bool SelectReadonlyCell = false;
    bool BlankReadonlyCell = false;

    TOnPopulateStringListEx OnPopulatePicklist;
    TOnDrawDataCell OnDrawDataCell;
    TOnDrawPicklistItem OnDrawPicklistItem;
    TOnClickedEllipsisButton OnClickedEllipsisButton;
    TSelectCellEvent OnSelectCell;
    TOnInplaceEditorLoading OnInplaceEditorLoading;
    TOnInplaceEditorEdited OnInplaceEditorEdited;
    TOnInplaceEditorRetiring OnInplaceEditorRetiring;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QTableWidgetItem* CellItem(int col, int row, bool create);
    void DrawOwnerDrawnCell(QPainter& painter, const QRect& rect, int col, int row, bool selected);

    TEditorInfoHolder defaultInfo_;
    std::vector<TEditorInfoHolder> columnInfos_;
    std::map<std::pair<int, int>, TEditorInfoHolder> cellInfos_;
    int fixedRows_ = 1;
    int fixedCols_ = 0;
    int colCount_ = 0;
    int rowCount_ = 0;
    std::map<std::pair<int, int>, std::string> fixedTexts_;
    bool fixedFocused_ = false;
    int fixedFocusCol_ = 0;
    int fixedFocusRow_ = 0;
    TInplaceEditEx* editor_;
    QImage checkImages_[3][2];
    bool checkImagesMade_ = false;
    int gridLineWidth_ = 1;
    bool changingCell_ = false;
};
