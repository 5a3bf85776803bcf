/*
 * Tests a paint box without a window: it maps a requested world window onto pixels, keeps
 * clickable regions in numbered lists, draws directly or through a back buffer, and zooms by
 * mouse. World y grows upwards, so the vertical scale is negative; a pixel is world * scale +
 * offset, rounded. The mapping needs both a size and a world window, and the tests set them in
 * that order. Mouse and timer methods are called directly, and a recorder joins the raised events
 * into one string, which checks their order as well as their number.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "PixelHelpers.h"
#include "platform/ZvAssert.h"
#include "view/plan/ZvPaintBox.h"

using namespace planpixels;

namespace paintboxtest {

const WorldWindowType Square{100, 0, 0, 100}; // Top, Left, Bottom, Right

void ExpectWindow(const WorldWindowType& w, double top, double left, double bottom, double right) {
    EXPECT_NEAR(w.Top, top, 1e-9);
    EXPECT_NEAR(w.Left, left, 1e-9);
    EXPECT_NEAR(w.Bottom, bottom, 1e-9);
    EXPECT_NEAR(w.Right, right, 1e-9);
}

struct Recorder {
    std::vector<std::string> events;
    // The handlers hold a pointer to this recorder, so it must stay in place while the box can
    // still raise events. Events raised before Attach are not in the record.
    void Attach(TZvPaintBox& box) {
        box.OnClicked = [this](TZvPaintBox&, TMouseButton, TShiftState, int32_t list, int32_t thing) {
            events.push_back("clicked " + std::to_string(list) + " " + std::to_string(thing));
        };
        box.OnNothingClicked = [this](TZvPaintBox&, TMouseButton, TShiftState) {
            events.push_back("nothing");
        };
        box.OnMouseDown = [this](TZvPaintBox&, TMouseButton, TShiftState, int32_t, int32_t) {
            events.push_back("down");
        };
        box.OnMouseUp = [this](TZvPaintBox&, TMouseButton, TShiftState, int32_t, int32_t) {
            events.push_back("up");
        };
        box.OnWindowZoomed = [this](TZvPaintBox&) { events.push_back("zoomed"); };
        box.OnZoomFull = [this](TZvPaintBox&) { events.push_back("full"); };
        box.OnDynamicZoom = [this](TZvPaintBox&) { events.push_back("dynamic"); };
        box.OnAppendZoomHistory = [this](TZvPaintBox&) { events.push_back("append"); };
        box.OnClearHistory = [this](TZvPaintBox&) { events.push_back("clear"); };
    }
    std::string Joined() const {
        std::string s;
        for (const auto& e : events)
            s += (s.empty() ? "" : ",") + e;
        return s;
    }
};

} // namespace paintboxtest

using namespace paintboxtest;

// The box offers 200 / 100 = 2 pixels a unit across and 100 / 100 = 1 down; the smaller scale
// wins, so the whole window stays visible. At scale 1 the box shows 200 units centred on x = 50,
// hence -50 to 150 and an x offset of 50.
TEST(PaintBoxMapping, HeightDecidesForAWideBox) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    box.SetWorldWindow(Square);
    EXPECT_DOUBLE_EQ(box.ScaleX(), 1);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -1);
    ExpectWindow(box.ShownWindow(), 100, -50, 0, 150);
    int32_t px, py;
    box.WorldToPixel(0, 0, px, py);
    EXPECT_EQ(px, 50);
    EXPECT_EQ(py, 100);
    EXPECT_EQ(box.PointToPixel({100, 100}), (TPoint{150, 0}));
    double x, y;
    box.PixelToWorld(150, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 100);
    EXPECT_EQ(box.WorldToPixelLength(12.4), 12);
}

// Here the width gives the smaller scale, 1 against 3. The 300 units shown vertically are centred
// on y = 50, from -100 to 200, so world 0 lies at pixel 200.
TEST(PaintBoxMapping, WidthDecidesForATallBox) {
    TZvPaintBox box;
    box.SetSize(100, 300);
    box.SetWorldWindow(Square);
    EXPECT_DOUBLE_EQ(box.ScaleX(), 1);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -1);
    ExpectWindow(box.ShownWindow(), 200, 0, -100, 100);
    EXPECT_EQ(box.PointToPixel({0, 0}), (TPoint{0, 200}));
}

// The border takes a pixel on each side, leaving 198 by 98, so the scale is 98 / 100. The centre x
// = 50 stays at pixel 100, which makes the x offset 100 - 50 * 0.98 = 51, and world y = 0 falls on
// 1 + 98 = 99.
TEST(PaintBoxMapping, SingleBorderInsetsByOnePixel) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    box.SetBorderStyle(TBorderStyle::bsSingle);
    box.SetWorldWindow(Square);
    EXPECT_DOUBLE_EQ(box.ScaleX(), 0.98);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -0.98);
    ExpectWindow(box.ShownWindow(), 100, 50 - 99 / 0.98, 0, 50 + 99 / 0.98);
    EXPECT_EQ(box.OffsetX(), 51);
    EXPECT_EQ(box.OffsetY(), 99);
}

TEST(PaintBoxMapping, FreeAspectStretches) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    box.SetWorldWindow(Square);
    box.SetFreeAspect(true);
    EXPECT_DOUBLE_EQ(box.ScaleX(), 2);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -1);
    ExpectWindow(box.ShownWindow(), 100, 0, 0, 100);
    EXPECT_EQ(box.PointToPixel({100, 0}), (TPoint{200, 100}));
}

// A zero extent gives no scale of its own, so the other axis decides and the window opens round
// its centre: x = 5 becomes -45 to 55 over 100 pixels. The vertical scale must stay negative even
// then, or the picture would be upside down.
TEST(PaintBoxMapping, ZeroExtentKeepsTheSignsOfTheScales) {
    TZvPaintBox box;
    box.SetSize(100, 100);
    box.SetWorldWindow({100, 5, 0, 5}); // no width: the height decides
    EXPECT_DOUBLE_EQ(box.ScaleX(), 1);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -1);
    ExpectWindow(box.ShownWindow(), 100, -45, 0, 55);
    box.SetWorldWindow({5, 0, 5, 100}); // no height: the width decides
    EXPECT_DOUBLE_EQ(box.ScaleX(), 1);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -1);
    ExpectWindow(box.ShownWindow(), 55, 0, -45, 100);
}

// Halves go to the even neighbour, so 0.5 gives 0 but 1.5 and 2.5 both give 2. Values outside
// int32 stop at its limits and NaN gives 0, because converting them directly is undefined in C++.
TEST(PaintBoxMapping, RoundsHalvesToEvenAndClampsHugeValues) {
    TZvPaintBox box;
    box.SetSize(100, 100);
    box.SetWorldWindow(Square); // scale 1, offsets 0 and 100
    struct {
        double world;
        int32_t pixel;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {1e300, INT32_MAX},
                 {-1e300, INT32_MIN},
                 {INFINITY, INT32_MAX},
                 {NAN, 0},
                 {2147483647.0, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(box.WorldXToPixel(c.world), c.pixel) << c.world;
    EXPECT_EQ(box.WorldYToPixel(-1e300), INT32_MAX) << "the offset must not wrap round";
    // -2147483000 is INT32_MIN + 648 and the offset adds 100, so this value is still in range and
    // must come out exact.
    EXPECT_EQ(box.WorldYToPixel(2147483000.0), INT32_MIN + 100 + 648);
    // Drawing at such points stays bounded.
    box.MoveTo(-1e300, -1e300);
    box.LineTo(1e300, 1e300);
    box.Polygon({{-1e300, 0}, {1e300, 0}, {0, 1e300}});
}

TEST(PaintBoxMapping, WindowsThatAreNotAllowedOrUnchangedAreIgnored) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    Recorder rec;
    rec.Attach(box);
    box.SetWorldWindow(Square);
    EXPECT_EQ(rec.Joined(), "append");
    box.SetWorldWindow({100 + 5e-7, 5e-7, -5e-7, 100});
    EXPECT_EQ(rec.Joined(), "append") << "within 1e-6: nothing";
    // The old window must stay, not give way to its near copy: a top of 100 + 5e-7 would fail the
    // 1e-9 tolerance.
    ExpectWindow(box.RequestedWindow(), 100, 0, 0, 100);
    EXPECT_FALSE(box.IsWindowAllowed({5, 5, 5, 5}));
    EXPECT_TRUE(box.IsWindowAllowed({5, 0, 5, 10})) << "one extent is enough";
    EXPECT_FALSE(box.IsWindowAllowed({0, 0, 1e51, 1}));
    EXPECT_FALSE(box.IsWindowAllowed({NAN, 0, 1, 1}));
    // The window is 10 wide but only 4 high, and one extent under the limit is enough to refuse
    // it. The limit then goes back to 0 so that the next refusal comes from free aspect alone.
    box.ZoomLimit = 5;
    EXPECT_FALSE(box.IsWindowAllowed({4, 0, 0, 10}));
    box.ZoomLimit = 0;
    box.SetFreeAspect(true);
    EXPECT_FALSE(box.IsWindowAllowed({5, 0, 5, 10})) << "free aspect needs both";
    box.SetWorldWindow({5, 5, 5, 5});
    ExpectWindow(box.RequestedWindow(), 100, 0, 0, 100);
}

// A resize keeps the scale and changes how much is shown: at scale 1, 300 pixels show 300 units
// round the same centre, -100 to 200. A size with no width must leave the mapping untouched, since
// it yields no usable scale.
TEST(PaintBoxMapping, ResizeKeepsTheScale) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    box.SetWorldWindow(Square);
    Recorder rec;
    rec.Attach(box);
    box.SetSize(300, 100);
    EXPECT_DOUBLE_EQ(box.ScaleX(), 1);
    ExpectWindow(box.ShownWindow(), 100, -100, 0, 200);
    EXPECT_EQ(rec.Joined(), "clear") << "the history is cleared and not refilled while resizing";
    EXPECT_EQ(box.HistoryCurrent(), -1);
    box.SetSize(0, 100);
    box.SetSize(300, 100);
    EXPECT_DOUBLE_EQ(box.ScaleX(), 1) << "a zero width keeps the old mapping";
    // Off the origin a taller box grows the window about its centre.
    box.SetWorldWindow({300, 100, 200, 200}); // shown (300, 0, 200, 300)
    box.SetSize(300, 200);
    EXPECT_DOUBLE_EQ(box.ScaleY(), -1);
    ExpectWindow(box.ShownWindow(), 350, 0, 150, 300);
}

// Offsets must be recomputed on each resize even if the window comes out unchanged. At 100 by 100
// the shown window equals Square, yet world 0 moves from pixel 50 to 0. With free aspect the
// scales change instead: 400 pixels over 100 units give 4.
TEST(PaintBoxMapping, EveryResizeRemaps) {
    struct Case {
        bool freeAspect;
        int32_t width, height;
        TPoint2D world;
        TPoint pixel;
        double scaleX;
    } cases[] = {
        // the new window equals the requested one, yet the pixels moved
        {false, 100, 100, {0, 0}, {0, 100}, 1},
        {false, 300, 100, {0, 0}, {100, 100}, 1},
        {true, 100, 100, {100, 0}, {100, 100}, 1},
        {true, 400, 50, {100, 100}, {400, 0}, 4},
    };
    for (const auto& c : cases) {
        TZvPaintBox box;
        box.SetSize(200, 100);
        box.SetFreeAspect(c.freeAspect);
        box.SetWorldWindow(Square);
        box.SetSize(c.width, c.height);
        EXPECT_EQ(box.PointToPixel(c.world), c.pixel)
            << c.width << "x" << c.height << " free " << c.freeAspect;
        EXPECT_DOUBLE_EQ(box.ScaleX(), c.scaleX) << c.width << "x" << c.height << " free " << c.freeAspect;
        if (c.freeAspect) ExpectWindow(box.ShownWindow(), 100, 0, 0, 100);
    }
}

TEST(PaintBoxMapping, RulerSettingsAreKeptWithoutRulers) {
    TZvPaintBox box;
    EXPECT_FALSE(box.TrackMouseOnRulers);
    EXPECT_FALSE(box.OnRulerDrag);
    box.TrackMouseOnRulers = true;
    int moves = 0;
    box.OnMouseMove = [&](TZvPaintBox&, TShiftState, int32_t, int32_t) { ++moves; };
    box.MouseMove(0, 5, 5);
    EXPECT_EQ(moves, 1);
}

// Lists and the regions in them are numbered from 1. The list count follows the highest number
// used, so list 1 exists but stays null. A click searches in ascending order and stops at the
// first hit: (10, 10) misses the small region 1 of list 2 and hits region 2, so list 3 is not
// reached. A double click raises no event, and list 0 fails an assertion.
TEST(PaintBoxClicks, FirstListHitWins) {
    TZvPaintBox box;
    Recorder rec;
    rec.Attach(box);
    EXPECT_EQ(box.AddClickRegion(3, std::make_unique<ClickRectClass>(TRect{0, 0, 50, 50}, 0, 0)), 1);
    EXPECT_EQ(box.AddClickRegion(2, std::make_unique<ClickRectClass>(TRect{40, 40, 45, 45}, 0, 0)), 1);
    EXPECT_EQ(box.AddClickRegion(2, std::make_unique<ClickRectClass>(TRect{0, 0, 50, 50}, 0, 0)), 2);
    EXPECT_EQ(box.ClickListCount(), 3);
    EXPECT_EQ(box.ClickList(1), nullptr);
    box.DispatchClick(TMouseButton::mbLeft, 0, 10, 10);
    box.DispatchClick(TMouseButton::mbLeft, 0, 42, 42);
    box.DispatchClick(TMouseButton::mbLeft, 0, 60, 60);
    box.DispatchClick(TMouseButton::mbLeft, ssDouble, 10, 10);
    EXPECT_EQ(rec.Joined(), "clicked 2 2,clicked 2 1,nothing");
    EXPECT_THROW(box.AddClickRegion(0, std::make_unique<ClickRectClass>(TRect{}, 0, 0)), EAssertionFailed);
    box.ClearClickRegions();
    EXPECT_EQ(box.ClickListCount(), 0);
}

TEST(PaintBoxClicks, PressDispatchesThenRaisesTheMouseEvent) {
    TZvPaintBox box;
    Recorder rec;
    rec.Attach(box);
    box.AddClickRegion(1, std::make_unique<ClickRectClass>(TRect{0, 0, 10, 10}, 0, 0));
    box.MouseDown(TMouseButton::mbLeft, 0, 5, 5);
    box.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    // A double click is announced by DblClick and followed by a press with ssDouble. That press
    // and its release raise nothing, and the next plain press counts again.
    box.DblClick();
    box.MouseDown(TMouseButton::mbLeft, ssDouble, 5, 5);
    box.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    box.MouseDown(TMouseButton::mbLeft, 0, 50, 50);
    EXPECT_EQ(rec.Joined(), "clicked 1 1,down,up,nothing,down")
        << "the double click's press and release are swallowed";
}

TEST(PaintBoxDrawing, ClearDrawingFillsAndForgetsRegions) {
    TZvPaintBox box;
    box.SetSize(10, 8);
    box.Color = clRed;
    box.AddClickRegion(1, std::make_unique<ClickRectClass>(TRect{0, 0, 10, 10}, 0, 0));
    TCanvas& c = box.GetCanvas();
    c.Pen.Color = clBlue;
    // With true, Color fills the area inside a black frame and the pen stays black afterwards.
    // With false, the caller's brush does the filling and the pen comes back.
    box.ClearDrawing(true);
    const TBitmap& s = box.ControlSurface();
    EXPECT_EQ(s.Pixel(0, 0), Black);
    EXPECT_EQ(s.Pixel(9, 7), Black);
    EXPECT_EQ(s.Pixel(5, 4), ColorToArgb(clRed));
    EXPECT_EQ(box.ClickListCount(), 0);
    EXPECT_EQ(c.Pen.Color, clBlack) << "with fill the pen is not restored";
    c.Pen.Color = clBlue;
    c.Brush.Color = clLime;
    box.ClearDrawing(false);
    EXPECT_EQ(c.Pen.Color, clBlue);
    EXPECT_EQ(s.Pixel(5, 4), ColorToArgb(clLime));
}

TEST(PaintBoxDrawing, WorldDrawingLandsOnMappedPixels) {
    TZvPaintBox box;
    box.SetSize(20, 10);
    box.SetWorldWindow({10, 0, 0, 10}); // scale 1, offset x 5
    box.Color = clWhite;
    box.ClearDrawing(true);
    // World (0, 5) to (4, 5) maps to pixels (5, 5) to (9, 5). The end point of a line is not
    // drawn, so columns 5 to 8 are set in this picture of columns 4 to 10.
    box.Polyline({{0, 5}, {4, 5}});
    EXPECT_EQ(Picture(box.ControlSurface(), 4, 5, 11, 6), ".####..");
    box.FillRect({8, 2, 6, 4}); // Top, Left, Bottom, Right
    EXPECT_EQ(box.ControlSurface().Pixel(7, 2), ColorToArgb(box.Color));
}

TEST(PaintBoxDrawing, BufferedDrawingReachesTheControlOnFlush) {
    TZvPaintBox box;
    box.SetSize(10, 10);
    box.GetCanvas().Pen.Color = clRed;
    // Buffering changes the canvas that GetCanvas returns, so the pen has to be carried over.
    // Drawing then goes to the back buffer, and the control's surface keeps its old pixels until
    // FlushBuffer.
    box.SetBuffered(true);
    EXPECT_EQ(box.GetCanvas().Pen.Color, clRed) << "the back canvas takes the pen";
    box.GetCanvas().Brush.Color = clBlack;
    box.GetCanvas().FillRect({0, 0, 10, 10});
    EXPECT_EQ(box.ControlSurface().Pixel(5, 5), White);
    box.FlushBuffer();
    EXPECT_EQ(box.ControlSurface().Pixel(5, 5), Black);
}

TEST(PaintBoxDrawing, PaintWithSingleBorderFramesAndClips) {
    TZvPaintBox box;
    box.SetSize(10, 10);
    box.Color = clRed;
    box.SetBorderStyle(TBorderStyle::bsSingle);
    int painted = 0;
    // The handler fills the full box, edges included; the frame survives because painting is
    // clipped to the inside.
    box.OnPaint = [&](TZvPaintBox& b) {
        ++painted;
        b.GetCanvas().Brush.Color = clBlue;
        b.GetCanvas().FillRect({0, 0, 10, 10});
    };
    box.Paint();
    EXPECT_EQ(painted, 1);
    const TBitmap& s = box.ControlSurface();
    EXPECT_EQ(s.Pixel(0, 0), Black);
    EXPECT_EQ(s.Pixel(9, 5), Black);
    EXPECT_EQ(s.Pixel(1, 1), ColorToArgb(clBlue));
    EXPECT_FALSE(box.GetCanvas().ClipRect().has_value()) << "the clip is restored after painting";
}

TEST(PaintBoxZoom, HistoryKeepsTwentyNewestFirst) {
    TZvPaintBox box;
    Recorder rec;
    rec.Attach(box);
    // The second argument raises the event and the third forces a duplicate in, so this loop
    // records one append. Of the 25 windows with tops 0 to 24, the 20 newest stay: entry 0 is 24
    // and entry 19 is 24 - 19 = 5.
    for (int i = 0; i < 25; ++i)
        box.AppendZoomHistory({double(i), 0, 0, 1}, i == 0, false);
    EXPECT_EQ(box.HistoryCurrent(), 0);
    EXPECT_EQ(box.HistoryLast(), 19);
    EXPECT_EQ(box.HistoryEntry(0).Top, 24);
    EXPECT_EQ(box.HistoryEntry(19).Top, 5);
    box.AppendZoomHistory({24, 0, 0, 1}, true, false);
    EXPECT_EQ(box.HistoryEntry(1).Top, 23) << "the current window is not appended again";
    box.AppendZoomHistory({24, 0, 0, 1}, true, true);
    EXPECT_EQ(box.HistoryEntry(1).Top, 24) << "unless forced";
    box.AppendZoomHistory({24 + 1e-7, 0, 0, 1}, true, false);
    EXPECT_EQ(box.HistoryEntry(0).Top, 24 + 1e-7) << "only an exact match is left out";
    box.ClearZoomHistory(false);
    EXPECT_EQ(box.HistoryLast(), -1);
    EXPECT_EQ(rec.Joined(), "append,append,append");
}

TEST(PaintBoxZoom, RubberBandZoomsToItsWindow) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    box.SetWorldWindow(Square);
    box.ClearDrawing(true);
    Recorder rec;
    rec.Attach(box);
    box.SetZoomMode(1);
    EXPECT_EQ(box.Cursor(), crZoomWindow);
    // A copy, not a reference, because the band is drawn on the surface itself and is compared
    // with the untouched pixels.
    TBitmap before = box.ControlSurface();
    box.MouseDown(TMouseButton::mbLeft, 0, 60, 20);
    box.MouseMove(0, 62, 23);
    EXPECT_EQ(box.ControlSurface().Pixel(60, 20), before.Pixel(60, 20)) << "under four pixels: no band";
    box.MouseMove(0, 100, 60);
    EXPECT_NE(box.ControlSurface().Pixel(60, 20), before.Pixel(60, 20)) << "band drawn inverted";
    box.MouseMove(0, 110, 70);
    EXPECT_EQ(box.ControlSurface().Pixel(100, 40), before.Pixel(100, 40)) << "old band erased";
    EXPECT_NE(box.ControlSurface().Pixel(109, 40), before.Pixel(109, 40)) << "up to the exclusive right edge";
    // Releasing converts both corners: x 60 and 110 less the offset 50 give 10 and 60, and y 20
    // and 70 taken from 100 give 80 and 30. The mode ends after one zoom.
    box.MouseUp(TMouseButton::mbLeft, 0, 110, 70);
    EXPECT_EQ(box.ZoomMode(), 0);
    EXPECT_EQ(box.Cursor(), crDefault);
    ExpectWindow(box.RequestedWindow(), 80, 10, 30, 60); // pixels (60,20)-(110,70) at offsets (50,100)
    EXPECT_EQ(rec.Joined(), "append,zoomed");
}

// The distance is taken per axis and by absolute value. A move of (3, 3) is about 4.2 pixels along
// the diagonal and still starts nothing, while 4 on one axis is enough. Without a band, the
// release raises nothing.
TEST(PaintBoxZoom, RubberBandStartsFourPixelsFromThePress) {
    struct Case {
        int32_t dx, dy;
        bool zoomed;
    } cases[] = {{3, 3, false}, {-3, -3, false}, {4, 1, true}, {1, 4, true}, {-4, 1, true}, {1, -4, true}};
    for (const auto& c : cases) {
        TZvPaintBox box;
        box.SetSize(200, 100);
        box.SetWorldWindow(Square);
        Recorder rec;
        rec.Attach(box);
        box.SetZoomMode(1);
        box.MouseDown(TMouseButton::mbLeft, 0, 60, 20);
        box.MouseMove(0, 60 + c.dx, 20 + c.dy);
        box.MouseUp(TMouseButton::mbLeft, 0, 60 + c.dx, 20 + c.dy);
        EXPECT_EQ(rec.Joined(), c.zoomed ? "append,zoomed" : "") << c.dx << "," << c.dy;
    }
}

// Mode 3 shrinks the shown window and mode 4 grows it, about its centre and not about the press at
// (5, 5). For mode 4 one tick takes the top from 100 to 50 + 50 * 1.02 = 101 and the left from -50
// to -52.
TEST(PaintBoxZoom, ContinuousZoomStepsTwoPercent) {
    struct Case {
        int32_t mode;
        double factor;
    } cases[] = {{3, 1 / 1.02}, {4, 1.02}};
    for (const auto& c : cases) {
        TZvPaintBox box;
        box.SetSize(200, 100);
        box.SetWorldWindow(Square); // shown (100, -50, 0, 150)
        box.SetZoomMode(c.mode);
        box.MouseDown(TMouseButton::mbLeft, 0, 5, 5);
        box.ZoomTimerTick();
        ExpectWindow(box.ShownWindow(), 50 + 50 * c.factor, 50 - 100 * c.factor, 50 - 50 * c.factor,
                     50 + 100 * c.factor);
    }
}

// Mode 2 acts on the press itself and then ends. In mode 3 a left press starts the timer, each
// tick zooms one step, and the release stops the timer and appends to the history once.
TEST(PaintBoxZoom, OtherModes) {
    TZvPaintBox box;
    box.SetSize(200, 100);
    box.SetWorldWindow(Square);
    Recorder rec;
    rec.Attach(box);
    box.SetZoomMode(2);
    EXPECT_EQ(box.Cursor(), crHandPoint);
    box.MouseDown(TMouseButton::mbLeft, 0, 5, 5);
    EXPECT_EQ(box.ZoomMode(), 0);
    box.SetZoomMode(4);
    box.MouseDown(TMouseButton::mbRight, 0, 5, 5);
    EXPECT_EQ(box.ZoomMode(), 0) << "right button leaves the mode";
    box.SetZoomMode(3);
    EXPECT_EQ(box.Cursor(), crZoomIn);
    box.MouseDown(TMouseButton::mbLeft, 0, 5, 5);
    EXPECT_TRUE(box.ZoomTimerEnabled());
    box.ZoomTimerTick();
    box.ZoomTimerTick();
    double f = 1 / 1.02;
    // Two steps multiply, so the half extents 50 and 100 shrink by f * f, about 0.961.
    ExpectWindow(box.ShownWindow(), 50 + 50 * f * f, 50 - 100 * f * f, 50 - 50 * f * f, 50 + 100 * f * f);
    box.MouseUp(TMouseButton::mbLeft, 0, 5, 5);
    EXPECT_FALSE(box.ZoomTimerEnabled());
    EXPECT_EQ(rec.Joined(), "full,dynamic,dynamic,append") << "one history entry for the whole zoom";
    EXPECT_THROW(box.SetZoomMode(6), EAssertionFailed);
}
