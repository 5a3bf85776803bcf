#pragma once
#include <QListWidget>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

// Position in text of the first list separator, trying ",", ".", " ", ";"
// and ":" in this order; -1 when none is present.
int FindListSeparator(const std::string& text);
// The pieces of a cell text that name list items. Whole items are matched
// first, so that an item such as "Red Car" survives the round trip; text
// that names no item is split at separators.
std::vector<std::string> SplitCheckListText(const std::string& text, const std::vector<std::string>& items);
// The checked items in list order, joined by ", ".
std::string JoinCheckedItems(const std::vector<std::string>& items, const std::vector<bool>& checked);
// Where a drop-down list opens: below the editor, or above it when it would
// pass the bottom of the screen.
QRect PlaceListRect(const QRect& editorOnScreen, int listWidth, int itemHeight, int count, int dropDownRows,
                    int screenBottom);

// Pop-up windows that never take the activation from the editor.
void MakeDropdownWindow(QWidget* list);

// The drop-down check list of a check-list cell.
class TDropdownChecklist : public QListWidget {
public:
    static constexpr int ItemHeight = 11;

    explicit TDropdownChecklist(QWidget* parent);

    void UncheckAll();
    // Checks every item equal to text, case-sensitively.
    void CheckItem(const std::string& text);
    void CheckFromText(const std::string& text);
    std::string CheckedText() const;
    std::vector<std::string> ItemTexts() const;
    void SetItems(const std::vector<std::string>& items);
};

// The owner-drawn pick list of a picture pick-list cell.
class TOwnerDrawnPicklist : public QListWidget {
public:
    using DrawItemProc = std::function<void(QPainter& painter, const QRect& rect, int index, bool selected)>;
    TOwnerDrawnPicklist(QWidget* parent, int itemHeight);
    void SetItemDrawer(DrawItemProc drawer) { drawer_ = std::move(drawer); }
    const DrawItemProc& ItemDrawer() const { return drawer_; }
    int ItemHeight() const { return itemHeight_; }

    // A release over the list closes it; accept tells whether it lay inside.
    std::function<void(bool accept)> OnReleased;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    DrawItemProc drawer_;
    int itemHeight_;
};
