/*
 * Checks how captions with slash markers are split into pieces, each with its own text, font and
 * position, and how a panel paints and sizes itself around such a caption. The fixture's helpers
 * measure text on the same canvas the layout uses, so expected positions follow from real font
 * metrics. Layout results are checked piece by piece; drawing is compared with a plain TextOut on
 * a second bitmap, and the panel is judged by reading pixels back.
 */
#include <gtest/gtest.h>

#include "PixelHelpers.h"
#include "view/controls/ZvMixedSymbols.h"
#include "view/controls/ZvPanel.h"

using namespace planpixels;

namespace mixedtest {

struct MixedFixture : ::testing::Test {
    TBitmap bmp;
    TCanvas c{bmp};
    TRect rect{10, 20, 210, 120};
    void SetUp() override {
        bmp.SetSize(240, 140);
        c.Font.Name = "DejaVu Sans";
        c.Font.Height = -16;
    }
    std::vector<MixedSymbolPiece> Layout(const std::string& text, uint32_t flags = 0) {
        return LayoutMixedSymbolText(c, text, rect, flags);
    }
    // Measuring uses the canvas's current font, so f is put in for one call and the saved font
    // goes back; later expectations compare against c.Font.
    int32_t HeightOf(const TFont& f, const std::string& text = "X") {
        TFont saved = c.Font;
        c.Font = f;
        int32_t h = c.TextHeight(text);
        c.Font = saved;
        return h;
    }
    int32_t WidthOf(const TFont& f, const std::string& text) {
        TFont saved = c.Font;
        c.Font = f;
        int32_t w = c.TextWidth(text);
        c.Font = saved;
        return w;
    }
    // Pieces of unequal height differ in their tops, so shifts are compared at the lower edge.
    int32_t Bottom(const MixedSymbolPiece& p) { return p.At.y + HeightOf(p.Font, p.Text); }
};

} // namespace mixedtest

using mixedtest::MixedFixture;

TEST_F(MixedFixture, DoubleSlashIsOneLiteralPiece) {
    auto pieces = Layout("A//B");
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].Text, "A/B");
    EXPECT_EQ(pieces[0].At, (TPoint{10, 20}));
    EXPECT_EQ(pieces[0].Font, c.Font);
}

// Nine tenths of 16 is 14.4, giving height -14, and a fifth is 3.2, giving a shift of 3. After the
// subscript, /n brings back both size and base line for the O.
TEST_F(MixedFixture, SubscriptGoesDownByAFifthAtNineTenths) {
    auto pieces = Layout("H/b2/nO");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].Text, "2");
    EXPECT_EQ(pieces[1].Font.Height, -14);
    EXPECT_EQ(Bottom(pieces[1]), Bottom(pieces[0]) + 3);
    EXPECT_EQ(pieces[1].At.x, pieces[0].At.x + WidthOf(c.Font, "H"));
    EXPECT_EQ(pieces[2].Font.Height, -16);
    EXPECT_EQ(Bottom(pieces[2]), Bottom(pieces[0])) << "back on the base";
}

TEST_F(MixedFixture, SuperscriptGoesUpSmaller) {
    auto pieces = Layout("x/p2/n");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].Font.Height, -14);
    EXPECT_EQ(Bottom(pieces[1]), Bottom(pieces[0]) - 3);
}

// Markers sit between a and b, so the second piece shows their combined effect. /s takes 16 to 12;
// /t drops bold, italic and small together, while /n resets the size but leaves bold on. An
// unknown letter such as z is swallowed and still splits the text.
TEST_F(MixedFixture, MarkersChangeTheFontDescription) {
    struct {
        const char* text;
        const char* name;
        int32_t height, weight;
        bool italic;
    } cases[] = {
        {"a/cb", "Trebuchet MS", -16, 400, false},    {"a/db", "DejaVu Sans", -16, 700, false},
        {"a/gb", "Symbol", -17, 400, false},          {"a/ib", "DejaVu Sans", -16, 400, true},
        {"a/sb", "DejaVu Sans", -12, 400, false},     {"a/d/i/s/tb", "DejaVu Sans", -16, 400, false},
        {"a/d/s/nb", "DejaVu Sans", -16, 700, false}, {"a/zb", "DejaVu Sans", -16, 400, false},
        {"a\rdb", "DejaVu Sans", -16, 700, false}, // a CR without LF takes the next letter as a marker
    };
    for (const auto& k : cases) {
        auto pieces = Layout(k.text);
        ASSERT_EQ(pieces.size(), 2u) << k.text;
        const TFont& f = pieces[1].Font;
        EXPECT_EQ(pieces[1].Text, "b") << k.text;
        EXPECT_EQ(f.Name, k.name) << k.text;
        EXPECT_EQ(f.Height, k.height) << k.text;
        EXPECT_EQ(f.Style.Contains(TFontStyle::fsBold), k.weight == 700) << k.text;
        EXPECT_EQ(f.Style.Contains(TFontStyle::fsItalic), k.italic) << k.text;
        EXPECT_EQ(pieces[0].Font, c.Font) << k.text;
    }
    EXPECT_EQ(Layout("ab/").size(), 1u) << "a slash at the end is ignored";
}

// A marker with no text after it must not reach back: ab stays regular, and its measured extent
// equals that of plain ab.
TEST_F(MixedFixture, TrailingBoldMarkerLeavesEarlierPiecesAlone) {
    auto pieces = Layout("ab/d");
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(pieces[0].Font.Style.Contains(TFontStyle::fsBold));
    TRect a{0, 0, 0, 0}, b{0, 0, 0, 0};
    LayoutMixedSymbolText(c, "ab/d", a, DT_CALCRECT);
    LayoutMixedSymbolText(c, "ab", b, DT_CALCRECT);
    EXPECT_EQ(a, b);
}

// DT_CALCRECT returns no pieces and rewrites right and bottom instead, counted from the given left
// and top. The size is the widest line and the summed line heights, plus 1 each, so empty text at
// (5, 7) ends at (6, 8).
TEST_F(MixedFixture, CalcRectGivesTheExtentOfAllLines) {
    int32_t h = c.TextHeight("X");
    TRect r{5, 7, 5, 7};
    EXPECT_TRUE(LayoutMixedSymbolText(c, "AB\r\nCDEFG", r, DT_CALCRECT).empty());
    EXPECT_EQ(r.Bottom, 7 + 1 + 2 * h);
    EXPECT_EQ(r.Right, 5 + c.TextWidth("CDEFG") + 1);
    TRect e{5, 7, 5, 7};
    LayoutMixedSymbolText(c, "", e, DT_CALCRECT);
    EXPECT_EQ(e, (TRect{5, 7, 6, 8}));
    TRect br{0, 0, 0, 0};
    LayoutMixedSymbolText(c, "AB\r\n", br, DT_CALCRECT);
    EXPECT_EQ(br.Bottom, 1 + h) << "a final break adds no line";
}

// Each line is aligned on its own. Right alignment leaves one pixel free at the edge, while bottom
// alignment leaves none: the top is 120 - h.
TEST_F(MixedFixture, LinesAndAlignment) {
    int32_t h = c.TextHeight("X");
    auto two = Layout("AB\r\nC", DT_RIGHT);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].At, (TPoint{10 + 200 - c.TextWidth("AB") - 1, 20}));
    EXPECT_EQ(two[1].At, (TPoint{10 + 200 - c.TextWidth("C") - 1, 20 + h}));
    auto centred = Layout("AB", DT_CENTER | DT_VCENTER);
    EXPECT_EQ(centred[0].At, (TPoint{10 + (200 - c.TextWidth("AB")) / 2, 20 + (100 - h) / 2}));
    auto bottom = Layout("AB", DT_BOTTOM);
    EXPECT_EQ(bottom[0].At.y, 20 + 100 - h);
}

TEST_F(MixedFixture, WordWrapBreaksBeforeTheWordThatDoesNotFit) {
    int32_t h = c.TextHeight("X");
    // Room for two words with their spaces, so ccc wraps. A space stays with the word before it,
    // and wrapping cuts a piece per word although the font is the same.
    rect.Right = rect.Left + c.TextWidth("aaa bbb ") + 2;
    auto pieces = Layout("aaa bbb ccc", DT_WORDBREAK);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].Text, "aaa ");
    EXPECT_EQ(pieces[1].At, (TPoint{10 + c.TextWidth("aaa "), 20}));
    EXPECT_EQ(pieces[2].Text, "ccc");
    EXPECT_EQ(pieces[2].At, (TPoint{10, 20 + h}));
}

TEST_F(MixedFixture, RotatedBaseFontTurnsThePlacement) {
    // 900 tenths of a degree is a quarter turn counterclockwise, so the advance wa comes off y
    // instead of being added to x.
    c.Font.Orientation = 900;
    auto pieces = Layout("a/db");
    ASSERT_EQ(pieces.size(), 2u);
    int32_t wa = c.TextWidth("a");
    EXPECT_EQ(pieces[1].At.x, pieces[0].At.x);
    EXPECT_EQ(pieces[1].At.y, pieces[0].At.y - wa) << "the second piece follows upwards";
}

TEST_F(MixedFixture, DrawingPaintsThePiecesAndKeepsTheFont) {
    c.Brush.Style = TBrushStyle::bsClear;
    TFont before = c.Font;
    DrawMixedSymbolText(c, "A//B", rect, 0);
    EXPECT_EQ(c.Font, before);
    TBitmap plain;
    plain.SetSize(240, 140);
    TCanvas p(plain);
    p.Font = before;
    p.Brush.Style = TBrushStyle::bsClear;
    p.TextOut(10, 20, "A/B");
    EXPECT_EQ(Picture(bmp, 0, 0, 240, 140), Picture(plain, 0, 0, 240, 140));
}

// A lowered piece at d1 = 17 misses its own range and goes on to rule 5, where the result is 16 -
// d1: 17 gives -1, 18 gives -2, 21 gives -5, and 22 is past the end. A raised 2 gets -2 at d2 = 7
// but 0 at 8.
TEST(JapaneseMetrics, TopAdjustmentRulesInOrder) {
    struct {
        bool low, high, sym;
        int d1, d2;
        const char* piece;
        bool letter;
        int expect;
    } cases[] = {
        {true, false, false, 19, 5, "x", true, -3}, // lowered, 17 < d1 <= 20
        {true, false, false, 17, 5, "x", true, -1}, // lowered at 17 falls to rule 5
        {true, false, false, 21, 5, "x", true, -5}, // rule 5 upper end
        {true, false, false, 22, 5, "x", true, 0},
        {false, true, false, 10, 7, "2", true, -2}, // raised digit near the top
        {false, true, false, 10, 8, "2", true, 0},
        {false, true, false, 10, 7, "5", true, 0},
        {false, false, false, 12, 0, "x", true, 2}, // rule 3
        {false, false, true, 12, -3, "x", true, 2}, // rule 4
        {false, false, false, 12, -3, "x", true, 0},
        {false, false, true, 18, 5, "x", true, -2},   // symbol uses rule 5
        {false, false, false, 30, 21, "x", false, 2}, // rule 6
        {false, false, false, 30, 21, "x", true, 0},
        {false, true, false, 30, 21, "x", false, 0},
    };
    for (const auto& k : cases)
        EXPECT_EQ(JapaneseTopAdjustment({k.low, k.high, k.sym}, k.d1, k.d2, k.piece, k.letter), k.expect)
            << k.d1 << " " << k.d2 << " " << k.piece;
}

TEST(ZvPanel, MixedCaptionIsDrawnInsideTheBevels) {
    TZvPanel panel;
    panel.resize(120, 40);
    panel.Font.Name = "DejaVu Sans";
    panel.Font.Height = -14;
    panel.Caption = "H/b2/nO";
    panel.SetMixedSymbols(true);
    TBitmap surface;
    surface.SetSize(120, 40);
    TCanvas canvas(surface);
    panel.EraseBackground(canvas);
    panel.PaintTo(canvas);
    EXPECT_EQ(surface.Pixel(0, 0), ColorToArgb(clBtnHighlight)) << "raised: highlight top left";
    EXPECT_EQ(surface.Pixel(119, 39), ColorToArgb(clBtnShadow));
    EXPECT_EQ(surface.Pixel(60, 2), ColorToArgb(clBtnFace));
    int ink = 0;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 119; ++x)
            ink += surface.Pixel(x, y) == ColorToArgb(clWindowText);
    EXPECT_GT(ink, 20);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(panel.CanAutoSize(w, h));
    TRect r;
    // The layout measures with the canvas's current font, so r fits the panel's size only while
    // the canvas holds the panel's font. The 2 added below is one bevel pixel on each side.
    LayoutMixedSymbolText(canvas, panel.Caption, r, DT_CALCRECT);
    EXPECT_EQ(w, 2 + r.Right) << "centred: no extra 2";
    EXPECT_EQ(h, 2 + r.Bottom);
    panel.Alignment = TAlignment::taLeftJustify;
    panel.CanAutoSize(w, h);
    EXPECT_EQ(w, 2 + r.Right + 2);
}

TEST(ZvPanel, OnPaintReplacesAndNoColourIsTransparent) {
    TZvPanel panel;
    panel.resize(20, 10);
    TBitmap surface;
    surface.SetSize(20, 10);
    TCanvas canvas(surface);
    int calls = 0;
    // With a handler set, PaintTo calls it and draws nothing itself; even the bevels are missing
    // and the bitmap stays white.
    panel.OnPaint = [&](TZvPanel&, TCanvas&) { ++calls; };
    panel.PaintTo(canvas);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CountNotWhite(surface), 0);
    panel.OnPaint = nullptr;
    // clNone turns off the face in EraseBackground, but PaintTo still draws the bevels.
    panel.Color = clNone;
    panel.EraseBackground(canvas);
    panel.PaintTo(canvas);
    EXPECT_EQ(surface.Pixel(10, 5), White) << "the face is not painted";
    EXPECT_EQ(surface.Pixel(19, 5), ColorToArgb(clBtnShadow));
    QImage shown = panel.grab().toImage();
    EXPECT_EQ(shown.width(), 20);
}
