/*
 * Draws small figures on bitmaps a few pixels wide and compares the result with exact pictures,
 * single pixels or ink counts. Together the tests fix the drawing rules: a line leaves out its
 * last point, right and bottom edges are exclusive, and the clip rectangle bounds all drawing. The
 * canvas carries its pen position, dash phase, pen, brush and clip from one call to the next, so
 * the order of calls within a test matters. A freshly sized bitmap is expected to be white.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <climits>

#include "PixelHelpers.h"

using namespace planpixels;

namespace canvastest {

// The canvas is bound to the bitmap before that has a size, so it has to follow later SetSize
// calls. bmp must stay declared before c, which refers to it.
struct CanvasFixture : ::testing::Test {
    TBitmap bmp;
    TCanvas c{bmp};
    void SetUp() override { bmp.SetSize(8, 6); }
};

} // namespace canvastest

using canvastest::CanvasFixture;

TEST_F(CanvasFixture, LinesLeaveOutTheirLastPixel) {
    c.MoveTo(1, 1);
    c.LineTo(5, 1); // horizontal: 1..4
    // The corner (5, 1) is drawn here as the start of the second line, so joined lines neither
    // miss a corner nor draw it twice.
    c.LineTo(5, 4); // vertical from the left-out end: 5 at rows 1..3
    c.MoveTo(0, 5);
    c.LineTo(0, 5); // to itself: nothing
    EXPECT_EQ(Picture(bmp, 0, 0, 8, 6), "........|.#####..|.....#..|.....#..|........|........");
    EXPECT_EQ(c.PenPos(), (TPoint{0, 5}));
}

TEST_F(CanvasFixture, DiagonalAndPolylineShareTheRule) {
    // The first leg draws columns 0 to 2 and the second 3 to 5, starting at the shared corner (3,
    // 3); only (6, 0) stays white.
    c.Polyline({{0, 0}, {3, 3}, {6, 0}});
    EXPECT_EQ(Picture(bmp, 0, 0, 8, 4), "#.......|.#...#..|..#.#...|...#....")
        << "the last point is left out too";
}

TEST_F(CanvasFixture, RectangleEdgesAreExclusive) {
    c.Brush.Color = clRed;
    // Covers columns 1 to 5 and rows 1 to 4, with the pen on the outermost pixels and the brush
    // inside them.
    c.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Picture(bmp, 0, 0, 8, 6), "........|.#####..|.#???#..|.#???#..|.#####..|........");
    EXPECT_EQ(bmp.Pixel(3, 2), ColorToArgb(clRed));
    // FillRect uses the brush alone, with no outline: columns 6 and 7 of rows 0 and 1.
    c.FillRect({6, 0, 8, 2});
    EXPECT_EQ(Picture(bmp, 5, 0, 8, 3), ".??|#??|#..");
}

TEST_F(CanvasFixture, RectangleWithoutPenFillsTheWholeBox) {
    c.Pen.Style = TPenStyle::psClear;
    c.Brush.Color = clBlack;
    // With no outline to draw, the brush also takes the edge pixels: columns 2 and 3, rows 1 and
    // 2.
    c.Rectangle(2, 1, 4, 3);
    EXPECT_EQ(Picture(bmp, 0, 0, 6, 4), "......|..##..|..##..|......");
}

TEST_F(CanvasFixture, NotModeDrawnTwiceRestoresThePicture) {
    c.Brush.Color = clBlue;
    c.Rectangle(0, 0, 8, 6);
    TBitmap before = bmp;
    // Inverting a pixel twice gives it back, which lets a rubber band be removed by drawing it
    // again. Each outline pixel must be inverted just once a pass, or a corner shared by two sides
    // would show a gap.
    c.Pen = {clBlack, TPenStyle::psSolid, 0, TPenMode::pmNot};
    c.Brush.Style = TBrushStyle::bsClear;
    c.Rectangle(2, 1, 7, 5);
    EXPECT_EQ(bmp.Pixel(0, 0), Black) << "outside the band";
    EXPECT_EQ(bmp.Pixel(3, 2), before.Pixel(3, 2)) << "a clear brush leaves the inside";
    // Only the colour bits are inverted; the alpha stays opaque.
    EXPECT_EQ(bmp.Pixel(3, 1), (~before.Pixel(3, 1) & 0x00FFFFFFu) | 0xFF000000u);
    c.Rectangle(2, 1, 7, 5);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(bmp.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
}

TEST_F(CanvasFixture, ClipRectangleBoundsEveryOperation) {
    c.SetClipRect(TRect{2, 2, 5, 4});
    c.Brush.Color = clBlack;
    c.FillRect({0, 0, 8, 6});
    c.MoveTo(0, 5);
    c.LineTo(8, 5);
    c.Ellipse(0, 0, 8, 6);
    // The clip rectangle is exclusive on the right and bottom too, leaving columns 2 to 4 of rows
    // 2 and 3. The line in row 5 falls wholly outside it.
    EXPECT_EQ(Picture(bmp, 0, 0, 8, 6), "........|........|..###...|..###...|........|........");
    c.SetClipRect(std::nullopt);
    c.MoveTo(0, 5);
    c.LineTo(8, 5);
    EXPECT_EQ(Picture(bmp, 0, 5, 8, 6), "########");
}

TEST_F(CanvasFixture, DottedLinesFollowThePattern) {
    bmp.SetSize(14, 1);
    c.Pen.Style = TPenStyle::psDot;
    c.MoveTo(0, 0);
    // The pattern is three pixels on and three off. This segment uses steps 0 to 4, so the next
    // one starts with the last blank at column 5 and draws again from 6.
    c.LineTo(5, 0);
    c.LineTo(14, 0); // the pattern carries on from the last segment
    EXPECT_EQ(Picture(bmp, 0, 0, 14, 1), "###...###...##");
}

TEST_F(CanvasFixture, HugeCoordinatesAreClippedNotWalked) {
    c.MoveTo(INT32_MIN, INT32_MIN);
    // The span of 4294967295 does not fit in 32 bits, and stepping along it would take billions of
    // steps for six visible pixels.
    c.LineTo(INT32_MAX, INT32_MAX);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bmp.Pixel(i, i), Black) << i;
    c.Brush.Color = clRed;
    c.Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(bmp.Pixel(3, 3), ColorToArgb(clRed));
    // These last calls have no picture to compare; they have to return in reasonable time and
    // without failing.
    c.Polygon({{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MAX}});
    c.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    c.Arc(-2000000000, -2000000000, 2000000000, 2000000000, 0, 0, 1, 1);
}

TEST(CanvasArc, RunsCounterClockwiseFromTheStartRadial) {
    TBitmap bmp;
    bmp.SetSize(22, 22);
    TCanvas c(bmp);
    // Counts black pixels in one 9 by 9 corner block. Rows and columns 9 to 11 are left out, so
    // that arc ends near the axes do not count for a neighbouring quarter.
    auto quadrantInk = [&](bool right, bool top) {
        int n = 0;
        for (int y = top ? 0 : 12; y < (top ? 9 : 21); ++y)
            for (int x = right ? 12 : 0; x < (right ? 21 : 9); ++x)
                n += bmp.Pixel(x, y) == Black;
        return n;
    };
    c.Arc(0, 0, 21, 21, 20, 10, 10, 0); // east to north: the top-right quarter
    EXPECT_GT(quadrantInk(true, true), 5);
    EXPECT_EQ(quadrantInk(false, true), 0);
    EXPECT_EQ(quadrantInk(true, false), 0);
    EXPECT_EQ(quadrantInk(false, false), 0);
    // Setting the same size again wipes the bitmap; otherwise the first arc would still be counted
    // in the top-right quarter.
    bmp.SetSize(22, 22);
    c.Arc(0, 0, 21, 21, 10, 0, 20, 10); // north round to east: three quarters
    EXPECT_EQ(quadrantInk(true, true), 0);
    EXPECT_GT(quadrantInk(false, true), 5);
    EXPECT_GT(quadrantInk(true, false), 5);
    EXPECT_GT(quadrantInk(false, false), 5);
    for (int i = 0; i < 22; ++i) {
        EXPECT_NE(bmp.Pixel(21, i), Black) << "right edge exclusive";
        EXPECT_NE(bmp.Pixel(i, 21), Black) << "bottom edge exclusive";
    }
}

TEST(CanvasShapes, EllipseAndPolygonStayInsideTheirBox) {
    TBitmap bmp;
    bmp.SetSize(12, 12);
    TCanvas c(bmp);
    c.Brush.Color = clRed;
    c.Ellipse(1, 1, 11, 11);
    EXPECT_EQ(bmp.Pixel(6, 6), ColorToArgb(clRed));
    EXPECT_EQ(bmp.Pixel(1, 1), White);
    // The curve touches the left side of its box at mid-height, while the box corner (1, 1) lies
    // outside it.
    EXPECT_EQ(bmp.Pixel(1, 6), Black);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(bmp.Pixel(11, i), White);
        EXPECT_EQ(bmp.Pixel(i, 11), White);
    }
    bmp.SetSize(12, 12);
    // The long side runs along y = x, so (8, 4) is inside and (3, 7) is beyond it.
    c.Polygon({{2, 2}, {9, 2}, {9, 9}});
    EXPECT_EQ(bmp.Pixel(8, 4), ColorToArgb(clRed));
    EXPECT_EQ(bmp.Pixel(3, 7), White);
}

TEST(CanvasPicture, DrawCopiesThePictureAtItsPlace) {
    TBitmap dst, src;
    dst.SetSize(6, 6);
    src.SetSize(2, 2);
    src.SetPixel(0, 0, Black);
    src.SetPixel(1, 1, Black);
    TCanvas c(dst);
    // The source's black pixels land at (3, 2) and (4, 3); the picture below starts at (2, 1),
    // which leaves a white rim around the copy.
    c.Draw(3, 2, src);
    EXPECT_EQ(Picture(dst, 2, 1, 6, 5), "....|.#..|..#.|....");
}

TEST(CanvasText, OutputSizesAndBackground) {
    TBitmap bmp;
    bmp.SetSize(80, 30);
    TCanvas c(bmp);
    c.Font.Name = "DejaVu Sans";
    // A negative height asks for the character height without the internal leading, so the cell is
    // 16 pixels plus that leading, as the metrics confirm at the end.
    c.Font.Height = -16;
    TSize size = c.TextExtent("Hg");
    EXPECT_GT(size.cx, 8);
    EXPECT_GE(size.cy, 16);
    EXPECT_EQ(c.TextWidth("HgHg"), c.TextWidth("Hg") * 2);
    c.Brush.Style = TBrushStyle::bsClear;
    c.TextOut(2, 3, "Hg");
    EXPECT_GT(CountNotWhite(bmp), 10);
    EXPECT_EQ(Picture(bmp, 0, 0, 80, 3).find_first_not_of(".|"), std::string::npos)
        << "nothing above the cell";
    // TextOut moves the pen to the right end of the text and keeps it at the top of the cell.
    EXPECT_EQ(c.PenPos(), (TPoint{2 + size.cx, 3}));
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = clRed;
    c.TextOut(40, 3, "Hg");
    EXPECT_EQ(bmp.Pixel(40, 3), ColorToArgb(clRed)) << "a solid brush fills the cell";
    TTextMetric m = c.TextMetrics();
    EXPECT_EQ(m.Height, size.cy);
    EXPECT_EQ(m.InternalLeading, m.Height - 16);
}

TEST(CanvasText, SymbolFontUsesItsOwnEncoding) {
    TBitmap a, b;
    a.SetSize(20, 20);
    b.SetSize(20, 20);
    TCanvas ca(a), cb(b);
    ca.Font.Name = "Symbol";
    cb.Font.Name = "DejaVu Sans";
    ca.Font.Height = cb.Font.Height = -14;
    // Without backgrounds, only the shapes of the glyphs can make the two pictures differ.
    ca.Brush.Style = cb.Brush.Style = TBrushStyle::bsClear;
    ca.TextOut(0, 0, "p");
    cb.TextOut(0, 0, "p");
    EXPECT_NE(Picture(a, 0, 0, 20, 20), Picture(b, 0, 0, 20, 20)) << "p is pi in the Symbol font";
}

TEST(CanvasPicture, DrawsOnPicturesOfOtherPixelFormats) {
    TBitmap bmp;
    bmp.SetSize(4, 2);
    // Black and white come through the 16-bit format unchanged, so Picture can still tell them
    // apart.
    bmp.Image() = bmp.Image().convertToFormat(QImage::Format_RGB16);
    TCanvas c(bmp);
    c.MoveTo(0, 1);
    c.LineTo(3, 1);
    EXPECT_EQ(Picture(bmp, 0, 0, 4, 2), "....|###.");
}

TEST(CanvasText, FontHeightFollowsSizeUnlessGiven) {
    // Without a height, points become pixels at 96 to the inch: 8 * 96 / 72 = 10.67, rounded to 11
    // and made negative. A given height wins over the size, and extreme sizes stop at 4096 either
    // way.
    struct {
        int32_t size, height, pixels;
    } cases[] = {{8, 0, -11},  {9, 0, -12},           {12, 0, -16},        {12, -20, -20},
                 {12, 15, 15}, {INT32_MAX, 0, -4096}, {INT32_MIN, 0, 4096}};
    for (const auto& k : cases) {
        TFont f;
        f.Size = k.size;
        f.Height = k.height;
        EXPECT_EQ(f.PixelHeight(), k.pixels) << k.size << " " << k.height;
    }
}
