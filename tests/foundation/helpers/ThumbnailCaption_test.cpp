/*
 * Draws captions onto a small white bitmap and judges the result by its pixels. The sheet helper
 * prepares bitmap, canvas and font, and finds the box around whatever is neither background nor
 * graphic, which leaves the text. Positions are checked as ranges, since glyph shapes depend on
 * the font, while the shortening is checked through measured text widths.
 */
#include <gtest/gtest.h>

#include "foundation/helpers/ZvHelpers.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "tests/support/ProgramStart.h"

namespace {

constexpr uint32_t ThumbWhite = 0xFFFFFFFF;
constexpr uint32_t ThumbRed = 0xFFFF0000;

struct ThumbnailSheet {
    // Must be declared before the canvas, which is built on it: members are constructed in this
    // order and destroyed in reverse.
    TBitmap sheet;
    TCanvas canvas{sheet};
    ThumbnailSheet(int w, int h) {
        StartProgramOffscreen();
        sheet.SetSize(w, h);
        canvas.Brush.Color = clWhite;
        canvas.FillRect({0, 0, w, h});
        canvas.Font.Name = "DejaVu Sans";
        canvas.Font.Size = 10;
        canvas.Font.Color = clBlack;
    }
    // Bounding box of the pixels that are neither white nor red.
    TRect Ink() const {
        // Starts inside out so that the first ink pixel sets all four sides. Right and Bottom lie
        // one past the last pixel; without ink, both stay -1.
        TRect r{sheet.Width(), sheet.Height(), -1, -1};
        for (int y = 0; y < sheet.Height(); ++y)
            for (int x = 0; x < sheet.Width(); ++x) {
                uint32_t p = sheet.Pixel(x, y);
                // Any other shade counts as ink, including softened glyph edges.
                if (p == ThumbWhite || p == ThumbRed) continue;
                r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                     std::max(r.Bottom, y + 1)};
            }
        return r;
    }
};

TEST(ThumbnailCaptionTest, GraphicAtTopLeftCaptionAlongTheBottom) {
    ThumbnailSheet s(120, 60);
    TBitmap graphic;
    graphic.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            graphic.SetPixel(x, y, ThumbRed);
    TRect cell{10, 5, 110, 55};
    s.canvas.Brush.Style = TBrushStyle::bsClear;
    DrawThumbnailCaption(&graphic, "Road", s.canvas, false, cell);

    // The graphic starts one pixel inside the cell and covers x 11 to 14 and y 6 to 8. These two
    // pixels are its opposite corners, and the two below lie just outside them.
    EXPECT_EQ(s.sheet.Pixel(11, 6), ThumbRed);
    EXPECT_EQ(s.sheet.Pixel(14, 8), ThumbRed);
    EXPECT_EQ(s.sheet.Pixel(10, 5), ThumbWhite);
    EXPECT_EQ(s.sheet.Pixel(15, 9), ThumbWhite);
    TRect ink = s.Ink();
    int textHeight = s.canvas.TextHeight("Road");
    // The text begins two pixels in from the cell; the range leaves room for the blank edge of the
    // first glyph.
    EXPECT_GE(ink.Left, cell.Left + 2);
    EXPECT_LE(ink.Left, cell.Left + 4);
    EXPECT_GE(ink.Top, cell.Bottom - textHeight - 2);
    EXPECT_LE(ink.Bottom, cell.Bottom - 2);
}

TEST(ThumbnailCaptionTest, WithoutGraphicOnlyTheCaption) {
    ThumbnailSheet s(60, 30);
    DrawThumbnailCaption(nullptr, "x", s.canvas, true, {0, 0, 60, 30});
    // Where a graphic would have its first pixel, the sheet stays white.
    EXPECT_EQ(s.sheet.Pixel(1, 1), ThumbWhite);
    EXPECT_LT(s.Ink().Right, 20);
}

TEST(ThumbnailCaptionTest, FittingShortensBeforeTheDots) {
    ThumbnailSheet s(10, 10);
    const std::string caption = "Motorway junction";
    int full = s.canvas.TextWidth(caption);
    struct Case {
        int maxWidth;
        std::string expected; // empty: the longest prefix with "..." that fits
    } cases[] = {
        {full, caption}, {full + 5, caption}, {1, "M..."}, // never fewer than one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitThumbnailCaption(s.canvas, caption, c.maxWidth), c.expected) << c.maxWidth;

    // One pixel too few forces the shortening while keeping as much of the caption as possible.
    std::string fitted = FitThumbnailCaption(s.canvas, caption, full - 1);
    // One character and three dots are the least there can be; this also keeps the size - 3 below
    // from wrapping.
    ASSERT_GE(fitted.size(), 4u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(caption.compare(0, kept.size(), kept), 0);
    EXPECT_LE(s.canvas.TextWidth(fitted), full - 1);
    // One more character would no longer fit, which proves that the longest prefix was kept.
    EXPECT_GT(s.canvas.TextWidth(caption.substr(0, kept.size() + 1) + "..."), full - 1);
}

TEST(ThumbnailCaptionTest, FitKeepsTheCaptionInsideTheCell) {
    // The sheets are far wider than the 60 pixel cell, so text running past it is still drawn and
    // can be measured.
    ThumbnailSheet fitted(200, 30), loose(200, 30);
    TRect cell{0, 0, 60, 30};
    DrawThumbnailCaption(nullptr, "A rather long caption", fitted.canvas, true, cell);
    DrawThumbnailCaption(nullptr, "A rather long caption", loose.canvas, false, cell);
    // The text starts at 2 and may be 57 wide, so the ink ends by 59, inside the cell.
    EXPECT_LE(fitted.Ink().Right, cell.Left + 2 + cell.Width() - 3);
    EXPECT_GT(loose.Ink().Right, cell.Right);
}

} // namespace
