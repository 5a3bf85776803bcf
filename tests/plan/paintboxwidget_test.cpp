/*
 * Checks that a Qt widget gives the paint box a place on screen: size, mouse and cursor pass
 * between the two, and the box's picture appears in the widget. The box is created first and
 * outlives the widget, and it goes on painting by itself once the widget is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "view/plan/PaintBoxWidget.h"

TEST(PaintBoxWidget, ShowsTheBoxAndPassesSizeAndMouse) {
    TZvPaintBox box;
    std::vector<int32_t> clicked;
    box.OnClicked = [&](TZvPaintBox&, TMouseButton, TShiftState, int32_t, int32_t thing) {
        clicked.push_back(thing);
    };
    box.OnPaint = [](TZvPaintBox& b) {
        b.GetCanvas().Brush.Color = clRed;
        b.GetCanvas().FillRect({0, 0, b.Width(), b.Height()});
    };
    {
        TZvPaintBoxWidget widget(box);
        widget.resize(50, 30);
        widget.show();
        // Resize and paint events may still be queued after show, so they are delivered here
        // before the box is checked.
        QApplication::processEvents();
        EXPECT_EQ(box.Width(), 50);
        EXPECT_EQ(box.Height(), 30);
        QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown.pixel(25, 15), ColorToArgb(clRed));
        EXPECT_FALSE(box.NeedsPaint());

        box.AddClickRegion(1, std::make_unique<ClickRectClass>(TRect{0, 0, 10, 10}, 0, 0));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        // Qt sends this event in place of the second press of a double click, so the box must not
        // count it as another hit on region 1.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &dbl);
        EXPECT_EQ(clicked, std::vector<int32_t>{1}) << "the double click is not dispatched";

        box.SetZoomMode(3);
        EXPECT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
        box.SetZoomMode(2);
        EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
        box.SetZoomMode(0);
        EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
    }
    box.Repaint(); // the window is gone: paints headless again
    EXPECT_FALSE(box.NeedsPaint());
}

TEST(PaintBoxWidget, ZoomCursorsAreOurOwnPictures) {
    for (int32_t id : {crZoomWindow, crZoomIn, crZoomOut}) {
        QCursor cur = ZoomCursor(id);
        ASSERT_EQ(cur.shape(), Qt::BitmapCursor) << id;
        EXPECT_EQ(cur.pixmap().size(), QSize(32, 32));
    }
    // Compared as images because QPixmap offers no comparison of its contents.
    EXPECT_NE(ZoomCursor(crZoomIn).pixmap().toImage(), ZoomCursor(crZoomOut).pixmap().toImage());
}
