/*
 * Keeps the state of one editing session: the loaded cell, its style and constraints, and the
 * controls that style needs. UpdateContents fills this state and the other methods work from it,
 * so it comes first for each cell. Changes go out to the grid as text, and Retire or a loss of
 * focus ends the session.
 */
#pragma once
#include "view/controls/ButtonHelper.h"
#include "view/controls/EditorConstraints.h"
#include "view/controls/StringGridEx.h"

#include <QLineEdit>
#include <functional>
#include <memory>

class TSpinbuttonHelper;
class TDropdownChecklist;
class TOwnerDrawnPicklist;
class TInplaceDateTime;
class TInplaceCheckbox;
class ISupportZvStringGridEx;

// The grid's in-place editor. Each cell style gets its own behaviour: typing
// rules and spin buttons for numbers, a drop-down check list, an owner-drawn
// pick list, an ellipsis button, and cover-ups for dates, times and check boxes.
class TInplaceEditEx : public QLineEdit, public ISupportButtonHelpers {
public:
    // The grid must not be null; the editor becomes a child of its viewport.
    explicit TInplaceEditEx(TStringGridEx* grid);
    ~TInplaceEditEx() override;

    // Loads the grid's current cell.
    void UpdateContents();
    void UpdateBounds();
    // Call after changing the read-only state, the style or the cover-up, all of which decide
    // whether typing is possible.
    void UpdateCaret();
    // May rewrite text into its normalised form; the result tells whether it was acceptable.
    bool AcceptText(std::string& text);
    bool SameEditValue(const std::string& a, const std::string& b) const;
    // The editor leaves its cell: cover-up reset, retiring reported, hidden.
    void Retire();
    void SpinValueChanged();
    void CoverupChanged(ISupportZvStringGridEx* sender);
    void DropDown();
    // accept matters for the pick list alone: false there leaves the cell's text unchanged.
    void CloseUp(bool accept);
    void EllipsisClick();

    TDropdownChecklist* GetChecklist();
    TOwnerDrawnPicklist* GetOwnerDrawnPicklist();
    // Creates the control at first use; later calls return the same one.
    TInplaceDateTime* GetDateTimeCoverup(TEditStyleEx kind);
    TInplaceCheckbox* GetCheckboxCoverup(TEditStyleEx kind);
    void RemoveCoverup();
    // The two drop-down getters fill and size their list and put its screen position in pos.
    QWidget* GetPicklistDropDown(QPoint& pos);
    QWidget* GetChecklistDropDown(QPoint& pos);
    QRect PlaceList(QWidget* list, int itemHeight, int count);

    int EditCol() const { return col_; }
    int EditRow() const { return row_; }
    TEditStyleEx Style() const { return style_; }
    bool CellReadonly() const { return readonly_; }
    const TEditorConstraintsInfo& Constraints() const { return constraints_; }
    bool Focused() const { return focused_; }
    bool CaretHidden() const { return caretHidden_; }
    bool ListVisible() const { return listVisible_; }
    // Rows passed to the list placement as its limit.
    int DropDownRows = 7;
    ISupportZvStringGridEx* ActiveCoverup() const { return activeCoverup_; }
    TSpinbuttonHelper& SpinHelper() { return *spin_; }
    TDropbuttonHelper& ListButton() { return *listButton_; }
    TDropbuttonHelper& ChecklistButton() { return *checkButton_; }
    TButtonHelper& EllipsisButton() { return *ellipsisButton_; }

    // ISupportButtonHelpers
    void SetMouseCapture(bool) override {}
    void PaintWindow() override { update(); }
    QWidget* HostControl() override { return this; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool NonTyping() const;
    bool ListStyle() const { return IsListStyle(style_); }
    bool HandleListKey(QKeyEvent* e);
    bool RefusedEmptyingKey(QKeyEvent* e) const;
    void StoreText(const std::string& text);
    void LoseFocus();
    void SetColours(const QColor& back, const QColor& text);
    QWidget* ActiveList() const;

    // Used throughout without a null test, so the grid has to outlive the editor's active use.
    TStringGridEx* grid_;
    // -1 until a cell is loaded, which blocks storing.
    int col_ = -1;
    int row_ = -1;
    TEditStyleEx style_ = TEditStyleEx::esTextEdit;
    bool readonly_ = false;
    // A copy of the grid's constraints, so it can be adjusted for one cell.
    TEditorConstraintsInfo constraints_;
    bool caretHidden_ = false;
    // Set while an editing session awaits its end; it makes the report to the grid happen once.
    bool focused_ = false;
    // While set, change notices are not written to the cell.
    bool loading_ = false;
    // Also written by the drop-down helpers, which hold its address.
    bool listVisible_ = false;
    // The items belong to the current cell; reset for each new one.
    bool listLoaded_ = false;
    std::unique_ptr<TSpinbuttonHelper> spin_;
    std::unique_ptr<TDropbuttonHelper> listButton_;
    std::unique_ptr<TDropbuttonHelper> checkButton_;
    std::unique_ptr<TButtonHelper> ellipsisButton_;
    TInplaceDateTime* dateCoverup_ = nullptr;
    TInplaceDateTime* timeCoverup_ = nullptr;
    TInplaceCheckbox* checkCoverup_ = nullptr;
    TInplaceCheckbox* tristateCoverup_ = nullptr;
    // Points to one of the four cover-ups above, or is null when the line edit itself is in use.
    ISupportZvStringGridEx* activeCoverup_ = nullptr;
    TDropdownChecklist* checklist_ = nullptr;
    TOwnerDrawnPicklist* picklist_ = nullptr;
};
