#pragma once
#include <QWidget>

#include "view/plan/ZvPaintBox.h"

class QTimer;

// The window that shows a plan canvas: it hands size and mouse to the box and
// shows the box's pixels, cursor and zoom timer. The box outlives it.
class TZvPaintBoxWidget : public QWidget, public IPaintBoxFront {
public:
    TZvPaintBoxWidget(TZvPaintBox& box, QWidget* parent = nullptr);
    ~TZvPaintBoxWidget() override;

    TZvPaintBox& Box() { return box_; }

    void SurfaceChanged() override { update(); }
    void CursorChanged(int32_t cursor) override;
    void ZoomTimerChanged(bool enabled) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TZvPaintBox& box_;
    QTimer* timer_;
};

// The program's cursor of that number (150 "ZOOM_WINDOW", 151 "ZOOM_IN", 152 "ZOOM_OUT"), or the library's.
QCursor ZoomCursor(int32_t cursor);
