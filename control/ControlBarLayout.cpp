/*
 * Lays tool bars out from left to right in rows and gives each bar's "»" button a menu of the
 * buttons it had to hide. One walk over the items, in Arrange, both measures and places, so the
 * height promised for a width and the positions given later agree. The "»" is caught by an event
 * filter, put on when a bar is added and looked for again after each placing. Its menu is refilled
 * from the bar's present state at each press.
 */
#include "control/ControlBarLayout.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace control_bar {

// Qt's name for a tool bar's "»" button.
const char* const ExtensionButtonName = "qt_toolbar_ext_button";

// Outside a main window Qt's "»" would only unfold the bar, behind the view: a press opens a menu of the
// buttons the bar has no room for instead, with items that click them.
class ExtensionHook : public QObject {
public:
    // Hook and menu are children of the bar and are deleted with it.
    explicit ExtensionHook(QToolBar* bar) : QObject(bar), bar_(bar), menu_(new QMenu(bar)) {
        menu_->setObjectName("ToolBarOverflowMenu");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QToolButton*>(watched);
        if (!button) return false;
        // Returning true keeps the press from the button, so Qt's own unfolding never starts.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            FillToolBarOverflow(bar_, *menu_);
            // The menu opens at the button's lower left corner, and exec returns only once it is
            // closed.
            if (!menu_->isEmpty()) menu_->exec(button->mapToGlobal(QPoint(0, button->height())));
            return true;
        }
        // The rest of the click is withheld too, or the button would see a release without its
        // press; painting and hovering go through.
        return event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick;
    }

private:
    QToolBar* bar_;
    QMenu* menu_;
};

// May be called repeatedly: a button that already has its filter is marked by a property, and
// without a "»" yet the loop does nothing.
void WatchExtension(QToolBar* bar) {
    for (QToolButton* button :
         bar->findChildren<QToolButton*>(ExtensionButtonName, Qt::FindDirectChildrenOnly))
        if (!button->property("kavroWatched").toBool()) {
            button->setProperty("kavroWatched", true);
            button->installEventFilter(new ExtensionHook(bar));
        }
}

} // namespace control_bar

void FillToolBarOverflow(QToolBar* bar, QMenu& menu) {
    menu.clear();
    for (QAction* action : bar->actions()) {
        QWidget* widget = bar->widgetForAction(action);
        // Offered but laid out of sight.
        if (!action->isVisible() || !widget || !widget->isHidden()) continue;
        // Widgets that are neither a button nor a combo box, such as separators, get no entry.
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            QAction* item = menu.addAction(button->text());
            item->setEnabled(button->isEnabled());
            item->setCheckable(button->isCheckable());
            item->setChecked(button->isChecked());
            // The button is the connection's context, so an item whose button has been deleted
            // does nothing.
            QObject::connect(item, &QAction::triggered, button, [button] { button->click(); });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QMenu* choices = menu.addMenu(combo->currentText());
            choices->setEnabled(combo->isEnabled());
            for (int i = 0; i < combo->count(); ++i) {
                QAction* item = choices->addAction(combo->itemText(i));
                item->setCheckable(true);
                item->setChecked(i == combo->currentIndex());
                QObject::connect(item, &QAction::triggered, combo, [combo, i] {
                    combo->setCurrentIndex(i);
                    // A combo box sends activated only for a choice made in the box itself, so it
                    // is sent by hand here; setCurrentIndex alone reports just a changed index.
                    emit combo->activated(i);
                });
            }
        }
    }
}

TControlBarLayout::TControlBarLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(2);
}

// Deletes the layout items only; the bars belong to the parent widget.
TControlBarLayout::~TControlBarLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TControlBarLayout::AddToolBar(QToolBar* bar) {
    addWidget(bar);
    // The bar makes its "»" with its layout; it may come later than the bar.
    control_bar::WatchExtension(bar);
}

void TControlBarLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int TControlBarLayout::count() const {
    return int(items_.size());
}

// Qt walks a layout until it gets null, so an index past the end must give null and not fail.
QLayoutItem* TControlBarLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// The caller owns the item afterwards.
QLayoutItem* TControlBarLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations TControlBarLayout::expandingDirections() const {
    return {};
}

bool TControlBarLayout::hasHeightForWidth() const {
    return true;
}

// The height of 0 does no harm, as Arrange reads only the position and width of the area.
int TControlBarLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize TControlBarLayout::sizeHint() const {
    // All bars in one row.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // Spacing goes between bars only: widths 100 and 60 with spacing 2 make 162.
        width += hint.width() + (width > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

// One bar's needs are enough, since each can have a row to itself.
QSize TControlBarLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TControlBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
    for (QLayoutItem* item : items_)
        if (auto* bar = qobject_cast<QToolBar*>(item->widget())) control_bar::WatchExtension(bar);
}

// With an area 200 wide, spacing 2 and bars 120, 70 and 50 wide, all 24 high, the second starts at
// 122 and ends at 192; the third would end at 244, so it starts a row at 24, and the height is 48
// plus margins.
int TControlBarLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // A bar wider than a row takes the row; its layout hides what does not fit behind "»".
        const int width = std::max(std::min(hint.width(), area.width()), item->minimumSize().width());
        // The first bar of a row never wraps, however wide it is; otherwise it would leave an
        // empty row above it.
        if (x > area.x() && x + width > area.x() + area.width()) {
            x = area.x();
            y += rowHeight;
            rowHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width + spacing();
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - area.y() + m.top() + m.bottom();
}
