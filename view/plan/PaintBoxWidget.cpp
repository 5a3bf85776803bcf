/*
 * Joins a Qt widget to a paint box: paint, size and mouse events go into the box, and its cursor,
 * timer and redraw requests come back through the front interface. The constructor attaches the
 * widget with SetFront and the destructor detaches it. A paint event has the box refresh its image
 * if that is stale, then copies the image to the screen.
 */
#include "view/plan/PaintBoxWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace paintboxwidget {

TMouseButton ButtonOf(Qt::MouseButton b) {
    // Any button other than right or middle counts as left.
    return b == Qt::RightButton    ? TMouseButton::mbRight
           : b == Qt::MiddleButton ? TMouseButton::mbMiddle
                                   : TMouseButton::mbLeft;
}

TShiftState ShiftOf(const QMouseEvent* e) {
    TShiftState s = 0;
    Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    // Qt gives the buttons still held after the event, so on a release the released button is
    // missing here and is known only from button().
    Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// A magnifier with a sign in it, or a dashed window with a cross hair; hot spot in the lens or cross.
QCursor DrawZoomCursor(int32_t cursor) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Draws each shape twice, thin black over wide white, so that it stands out on dark and light
    // backgrounds.
    auto outlined = [&](auto draw) {
        p.setPen(QPen(Qt::white, 3));
        draw();
        p.setPen(QPen(Qt::black, 1));
        draw();
    };
    if (cursor == crZoomWindow) {
        outlined([&] {
            p.drawLine(0, 7, 14, 7);
            p.drawLine(7, 0, 7, 14);
        });
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(12, 12, 17, 13);
        return QCursor(pm, 7, 7);
    }
    outlined([&] {
        p.drawEllipse(2, 2, 16, 16);
        p.drawLine(16, 16, 27, 27);
        p.drawLine(6, 10, 14, 10);
        // The horizontal bar alone reads as a minus; this stroke makes it a plus.
        if (cursor == crZoomIn) p.drawLine(10, 6, 10, 14);
    });
    return QCursor(pm, 10, 10);
}

} // namespace paintboxwidget

using namespace paintboxwidget;

QCursor ZoomCursor(int32_t cursor) {
    switch (cursor) {
    case crZoomWindow:
    case crZoomIn:
    case crZoomOut: {
        // Built on the first request, not at program start, because a QPixmap needs the running
        // application object.
        static QCursor window = DrawZoomCursor(crZoomWindow), in = DrawZoomCursor(crZoomIn),
                       out = DrawZoomCursor(crZoomOut);
        return cursor == crZoomWindow ? window : cursor == crZoomIn ? in : out;
    }
    case crHandPoint:
        return QCursor(Qt::PointingHandCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

TZvPaintBoxWidget::TZvPaintBoxWidget(TZvPaintBox& box, QWidget* parent)
    : QWidget(parent), box_(box), timer_(new QTimer(this)) {
    timer_->setInterval(1);
    connect(timer_, &QTimer::timeout, this, [this] { box_.ZoomTimerTick(); });
    setMouseTracking(true);
    resize(box.Width(), box.Height());
    // Comes after the timer is set up, since SetFront at once calls CursorChanged and
    // ZoomTimerChanged on this widget.
    box_.SetFront(this);
}

TZvPaintBoxWidget::~TZvPaintBoxWidget() {
    // The box lives on, and would otherwise call into a destroyed widget.
    box_.SetFront(nullptr);
}

void TZvPaintBoxWidget::CursorChanged(int32_t cursor) {
    setCursor(ZoomCursor(cursor));
}

void TZvPaintBoxWidget::ZoomTimerChanged(bool enabled) {
    if (enabled)
        timer_->start();
    else
        timer_->stop();
}

void TZvPaintBoxWidget::paintEvent(QPaintEvent*) {
    // The box paints into its own image, so this is finished before a painter opens on the widget.
    if (box_.NeedsPaint()) box_.Paint();
    QPainter p(this);
    p.drawImage(0, 0, box_.ControlSurface().Image());
}

void TZvPaintBoxWidget::resizeEvent(QResizeEvent*) {
    box_.SetSize(width(), height());
}

void TZvPaintBoxWidget::mousePressEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    box_.MouseDown(ButtonOf(e->button()), ShiftOf(e), pos.x(), pos.y());
}

void TZvPaintBoxWidget::mouseMoveEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    box_.MouseMove(ShiftOf(e), pos.x(), pos.y());
}

void TZvPaintBoxWidget::mouseReleaseEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    box_.MouseUp(ButtonOf(e->button()), ShiftOf(e), pos.x(), pos.y());
}

// The library reports the second press of a double click as a press with the double flag.
void TZvPaintBoxWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    box_.DblClick();
    // With ssDouble set, the box does not dispatch this press to its click regions a second time.
    box_.MouseDown(ButtonOf(e->button()), ShiftOf(e) | ssDouble, pos.x(), pos.y());
}
