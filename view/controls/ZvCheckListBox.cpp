/*
 * Draws a list with check boxes or symbol text and turns mouse and keyboard input into owner
 * callbacks. The delegate hands painting to DrawItem while OwnDrawing() holds and otherwise leaves
 * it to Qt. No check state is stored here: DrawItem asks OnGetCheckState at each paint, so a click
 * or toggle key calls OnCheckClick and schedules a repaint that shows the answer. A move of the
 * selection by press or key goes past OnChanging first, which can veto it before the QListWidget
 * handler runs.
 */
#include "view/controls/ZvCheckListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "view/controls/ZvMixedSymbols.h"

namespace {

// The list is its parent and so deletes it; list_ is a plain back pointer.
class CheckListDelegate : public QStyledItemDelegate {
public:
    explicit CheckListDelegate(TZvCheckListBoxClass* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!list_->OwnDrawing()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        list_->DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The list's item height replaces Qt's; 0 or less keeps the height Qt works out from the
        // item.
        if (list_->ItemHeight() > 0) s.setHeight(list_->ItemHeight());
        return s;
    }

private:
    TZvCheckListBoxClass* list_;
};

QImage CheckListMakeCheckImage(bool checked) {
    int cell = TZvCheckListBoxClass::CheckCell();
    QImage pix(cell, cell, QImage::Format_RGB32);
    // The format has no alpha, so pixels the style leaves untouched stay white.
    pix.fill(Qt::white);
    QPainter p(&pix);
    QStyleOptionButton opt;
    opt.rect = QRect(0, 0, cell, cell);
    opt.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QStyle* style = QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
    return pix;
}

} // namespace

int CheckListKeyTarget(int key, int index, int count, int pageRows) {
    switch (key) {
    case Qt::Key_PageUp:
        // A page step is one row short of a page, so one old row stays in view: from row 10 with
        // 10 rows to a page, PageUp gives 1. PageUp stops at 0 and PageDown at count - 1.
        return std::max(0, index - pageRows + 1);
    case Qt::Key_PageDown:
        return std::min(count - 1, index + pageRows - 1);
    case Qt::Key_End:
        return count - 1;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Not clamped: Up from row 0 gives -1 and Down from the last row gives count.
        // keyPressEvent drops both.
        return index - 1;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return index + 1;
    default:
        return -1;
    }
}

TZvCheckListBoxClass::TZvCheckListBoxClass(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CheckListDelegate(this));
    // Rows share one height, so Qt need not measure each item.
    setUniformItemSizes(true);
}

int TZvCheckListBoxClass::CheckCell() {
    // Measured once, on the first call, which needs a running QApplication; a later change of
    // style does not alter it.
    static const int cell = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    return cell;
}

const QImage& TZvCheckListBoxClass::CheckImage(bool checked) {
    static const QImage images[2] = {CheckListMakeCheckImage(false), CheckListMakeCheckImage(true)};
    return images[checked ? 1 : 0];
}

void TZvCheckListBoxClass::SetHighLight(const QColor& c) {
    highLight_ = c;
    viewport()->update();
}

void TZvCheckListBoxClass::SetExStyle(TZvListBoxExStyle style) {
    if (style == exStyle_) return;
    exStyle_ = style;
    // Leaves room for the image, drawn one pixel below the item's top: a 13-pixel cell gives rows
    // of 16. Going back to another style keeps this height.
    if (style == TZvListBoxExStyle::flbChecks) SetItemHeight(CheckCell() + 3);
    viewport()->update();
}

void TZvCheckListBoxClass::SetMixedSymbols(bool value) {
    mixedSymbols_ = value;
    viewport()->update();
}

void TZvCheckListBoxClass::SetItemHeight(int h) {
    itemHeight_ = h;
    // The view has to lay its rows out again, as a repaint alone would keep the old size hints.
    doItemsLayout();
    viewport()->update();
}

void TZvCheckListBoxClass::DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) {
    bool checks = exStyle_ == TZvListBoxExStyle::flbChecks;
    int cell = CheckCell();
    QColor brush = selected ? highLight_ : palette().color(QPalette::Base);
    // The exclusive or inverts red, green and blue, so selected text contrasts with the highlight:
    // 0x000080 gives 0xffff7f.
    QColor fontColour = selected ? QColor::fromRgb(brush.rgb() ^ 0xffffff) : palette().color(QPalette::Text);
    QFont font = this->font();
    if (OnGetItemFont) OnGetItemFont(this, index, font);
    QRect fill = rect;
    // The check area keeps the base colour in a selected row; the highlight starts to the right of
    // it, at 19 for a 13-pixel cell.
    if (checks && selected) {
        painter.fillRect(QRect(rect.left(), rect.top(), cell + 6, rect.height()),
                         palette().color(QPalette::Base));
        fill.setLeft(cell + 6);
    }
    painter.fillRect(fill, brush);
    painter.save();
    painter.setFont(font);
    painter.setPen(fontColour);
    painter.setClipRect(rect);
    int x = checks ? cell + 6 : rect.left() + 4;
    if (mixedSymbols_ && !checks) x += 2;
    QString text = item(index) ? item(index)->text() : QString();
    if (mixedSymbols_)
        DrawMixedSymbolItem(painter, rect, x, text, font, fontColour);
    else
        painter.drawText(QRect(x, rect.top() + 1, rect.right() - x, rect.height() - 1),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
    if (checks) {
        // Without a handler the box shows as checked.
        bool checked = true;
        if (OnGetCheckState) OnGetCheckState(this, index, checked);
        painter.drawImage(2, rect.top() + 1, CheckImage(checked));
    }
}

void TZvCheckListBoxClass::DrawMixedSymbolItem(QPainter& painter, const QRect& rect, int x, const QString& text,
                                               const QFont& font, const QColor& colour) {
    // The symbol text routine draws on a canvas: draw onto a clear one the size of the item and lay it over.
    TBitmap surface;
    surface.SetSize(rect.width(), rect.height());
    // An item of no width or height gives no image to draw on.
    if (surface.Image().isNull()) return;
    surface.Image().fill(Qt::transparent);
    TCanvas canvas(surface);
    canvas.Font.Name = font.family().toStdString();
    // pointSize() is -1 for a font sized in pixels; 8 stands in for it.
    canvas.Font.Size = font.pointSize() > 0 ? font.pointSize() : 8;
    if (font.bold()) canvas.Font.Style.Include(TFontStyle::fsBold);
    if (font.italic()) canvas.Font.Style.Include(TFontStyle::fsItalic);
    // TColor holds red in the lowest byte and blue in the third, the reverse of QRgb: (255, 255,
    // 127) becomes 0x7fffff.
    canvas.Font.Color = static_cast<TColor>(colour.red() | colour.green() << 8 | colour.blue() << 16);
    canvas.Brush.Style = TBrushStyle::bsClear;
    // The surface has its own origin, so x is made relative to the item while the right edge is
    // simply its width.
    TRect r{x - rect.left(), 0, rect.width(), rect.height()};
    DrawMixedSymbolText(canvas, text.toLatin1().toStdString(), r, 0);
    painter.drawImage(rect.topLeft(), surface.Image());
}

void TZvCheckListBoxClass::RepaintItem(int index) {
    // item() gives null for -1, so callers may pass currentRow() of a list without a current item.
    if (QListWidgetItem* it = item(index)) viewport()->update(visualItemRect(it));
}

void TZvCheckListBoxClass::mousePressEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    int index = indexAt(pos).row();
    // A press in the check area reports the click and ends here, so it neither selects the row nor
    // asks OnChanging.
    if (e->button() == Qt::LeftButton && exStyle_ == TZvListBoxExStyle::flbChecks &&
        pos.x() < CheckCell() + 6 && index >= 0) {
        if (OnCheckClick) OnCheckClick(this, index);
        RepaintItem(index);
        return;
    }
    if (OnChanging) {
        bool canChange = true;
        // index is -1 when the press misses the items, and the handler is asked then too.
        OnChanging(this, index, canChange);
        if (!canChange) return;
    }
    QListWidget::mousePressEvent(e);
}

void TZvCheckListBoxClass::mouseDoubleClickEvent(QMouseEvent* e) {
    int index = indexAt(e->position().toPoint()).row();
    if (exStyle_ == TZvListBoxExStyle::flbChecks && index >= 0 && OnCheckClick) {
        // Qt sends the second press of a double click as this event, so it has to report a click
        // of its own, here from anywhere in the row. The repaint is only scheduled, so asking for
        // it before the callback still shows the new state.
        RepaintItem(index);
        OnCheckClick(this, index);
    }
    QListWidget::mouseDoubleClickEvent(e);
}

void TZvCheckListBoxClass::keyPressEvent(QKeyEvent* e) {
    bool toggles = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (exStyle_ == TZvListBoxExStyle::flbChecks && toggles && OnCheckClick) {
        OnCheckClick(this, currentRow());
        RepaintItem(currentRow());
        return;
    }
    if (OnChanging) {
        int rowHeight = std::max(1, itemHeight_);
        // The handler needs the row before the base class moves to it, so the target is worked out
        // here. max keeps the division valid for an item height of 0.
        int target = CheckListKeyTarget(e->key(), currentRow(), count(), viewport()->height() / rowHeight);
        // With OnChanging set, keys that do not navigate and moves past either end stop here and
        // do not reach QListWidget.
        if (target < 0 || target >= count()) return;
        bool canChange = true;
        OnChanging(this, target, canChange);
        if (!canChange) return;
    }
    QListWidget::keyPressEvent(e);
}
