/*
 * Converts a cell's text to checked rows and back, and sets up two pop-up lists for an editor.
 * CheckFromText splits the text against the list's own rows and ticks the matches; CheckedText
 * goes the other way, in row order. Both lists pass through MakeDropdownWindow, so the editor
 * keeps the keyboard while they are open, and both use a delegate that fixes the row height. The
 * picture list paints through a callback when one is set.
 */
#include "view/controls/DropdownChecklist.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// The order is a priority for FindListSeparator: in "a b,c" the comma at 3 is reported, not the
// earlier space at 1.
const char DropdownSeparators[] = {',', '.', ' ', ';', ':'};

bool IsDropdownSeparator(char c) {
    for (char s : DropdownSeparators)
        if (s == c) return true;
    return false;
}

// Rows of one fixed height, whatever the style would give them.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(height_);
        return s;
    }

private:
    int height_;
};

class PicklistDelegate : public FixedHeightDelegate {
public:
    explicit PicklistDelegate(TOwnerDrawnPicklist* list)
        : FixedHeightDelegate(list, list->ItemHeight()), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!list_->ItemDrawer()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        list_->ItemDrawer()(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

private:
    TOwnerDrawnPicklist* list_;
};
} // namespace

int FindListSeparator(const std::string& text) {
    for (char s : DropdownSeparators) {
        size_t p = text.find(s);
        if (p != std::string::npos) return static_cast<int>(p);
    }
    return -1;
}

std::vector<std::string> SplitCheckListText(const std::string& text, const std::vector<std::string>& items) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos >= text.size()) break;
        // The longest item that stands here as a whole.
        const std::string* best = nullptr;
        for (const std::string& item : items) {
            if (item.empty() || text.compare(pos, item.size(), item) != 0) continue;
            size_t end = pos + item.size();
            // An item must end at a separator or at the end of the text, so "Red" is not found in
            // "Redwood".
            if (end < text.size() && !IsDropdownSeparator(text[end])) continue;
            // With items "Red" and "Red Car", the text "Red Car, Blue" satisfies both at 0; the
            // longer wins and pos moves to 7, the comma.
            if (!best || item.size() > best->size()) best = &item;
        }
        if (best) {
            pieces.push_back(*best);
            pos += best->size();
        } else {
            // FindListSeparator goes by priority, so "foo bar, x" yields "foo bar". When a
            // separator stands first the piece is empty and pos stays; the skip below then moves
            // past it, or the loop would hang.
            std::string rest = text.substr(pos);
            int sep = FindListSeparator(rest);
            std::string piece = sep < 0 ? rest : rest.substr(0, sep);
            if (!piece.empty()) pieces.push_back(piece);
            pos += piece.size();
        }
        if (pos < text.size() && IsDropdownSeparator(text[pos])) ++pos;
    }
    return pieces;
}

std::string JoinCheckedItems(const std::vector<std::string>& items, const std::vector<bool>& checked) {
    std::string out;
    for (size_t i = 0; i < items.size() && i < checked.size(); ++i) {
        if (!checked[i]) continue;
        if (!out.empty()) out += ", ";
        out += items[i];
    }
    return out;
}

QRect PlaceListRect(const QRect& editorOnScreen, int listWidth, int itemHeight, int count, int dropDownRows,
                    int screenBottom) {
    // Fewer than 1 allowed row means no limit. With 20 items, 8 rows and a height of 11, the list
    // is 8 * 11 + 4 = 92 high. Below an editor at top 100, height 20, it would end at 212; with a
    // screen bottom of 200 it opens at 100 - 92 = 8 instead.
    int rows = (dropDownRows < 1 || count < dropDownRows) ? count : dropDownRows;
    int height = itemHeight * rows + 4;
    int top = editorOnScreen.top() + editorOnScreen.height();
    if (top + height > screenBottom) top = editorOnScreen.top() - height;
    return QRect(editorOnScreen.left(), top, listWidth, height);
}

void MakeDropdownWindow(QWidget* list) {
    list->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    list->setAttribute(Qt::WA_ShowWithoutActivating);
    list->setFocusPolicy(Qt::NoFocus);
    list->hide();
}

TDropdownChecklist::TDropdownChecklist(QWidget* parent) : QListWidget(parent) {
    MakeDropdownWindow(this);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // setItemDelegate takes no ownership; the parent passed to the delegate is what frees it.
    setItemDelegate(new FixedHeightDelegate(this, ItemHeight));
    setUniformItemSizes(true);
}

void TDropdownChecklist::UncheckAll() {
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(Qt::Unchecked);
}

void TDropdownChecklist::CheckItem(const std::string& text) {
    QString t = QString::fromStdString(text);
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == t) item(i)->setCheckState(Qt::Checked);
}

// Adds checks without clearing earlier ones, so call UncheckAll first when the text is to replace
// the selection. Pieces that match no row are dropped.
void TDropdownChecklist::CheckFromText(const std::string& text) {
    for (const std::string& piece : SplitCheckListText(text, ItemTexts()))
        CheckItem(piece);
}

std::string TDropdownChecklist::CheckedText() const {
    std::vector<bool> checked;
    for (int i = 0; i < count(); ++i)
        checked.push_back(item(i)->checkState() == Qt::Checked);
    return JoinCheckedItems(ItemTexts(), checked);
}

std::vector<std::string> TDropdownChecklist::ItemTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i)
        out.push_back(item(i)->text().toStdString());
    return out;
}

void TDropdownChecklist::SetItems(const std::vector<std::string>& items) {
    clear();
    for (const std::string& s : items) {
        auto* it = new QListWidgetItem(QString::fromStdString(s), this);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

// itemHeight_ must be set before the body runs, because PicklistDelegate copies it once in its
// constructor.
TOwnerDrawnPicklist::TOwnerDrawnPicklist(QWidget* parent, int itemHeight)
    : QListWidget(parent), itemHeight_(itemHeight) {
    MakeDropdownWindow(this);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setItemDelegate(new PicklistDelegate(this));
    setUniformItemSizes(true);
}

void TOwnerDrawnPicklist::mouseReleaseEvent(QMouseEvent* e) {
    // The base class goes first so that the row selection is settled before the callback, which
    // may close the list.
    QListWidget::mouseReleaseEvent(e);
    if (OnReleased) OnReleased(viewport()->rect().contains(e->position().toPoint()));
}
