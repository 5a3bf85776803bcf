/*
 * Draws text through TZvGLFonts into a 64 by 64 offscreen surface and checks the pixels, pen
 * movement and stored glyph sizes. The fixture sets a projection where one unit is one pixel, so a
 * raster position can be compared directly with the image read back. Tests build a font first,
 * then call its display lists by adding a character code to the list base. Two tests skip GL
 * drawing and inspect the bitmaps and outlines that TGlyphFont supplies.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "TextureTestSupport.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/GlyphFont.h"
#include "view/opengl/GLFonts.h"

namespace {

class GLFontsTest : public texture_test::GLContextTest {
protected:
    void SetUp() override {
        texture_test::GLContextTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before anything uses the surface.
        if (IsSkipped()) return;
        StartProgramOffscreen();
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel, with y upwards: raster position (8, 20) is column 8, row 20 from
        // the bottom.
        glOrtho(0, 64, 0, 64, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        // Display lists can only be deleted while their context is current, so this comes before
        // the base class teardown. After a skipped SetUp there may be no surface at all.
        if (surface && surface->IsCurrent()) fonts.DeleteLists();
        texture_test::GLContextTest::TearDown();
    }
    int LitPixels() {
        int lit = 0;
        // The mask drops the top byte, since the clear colour is opaque black and its alpha would
        // make every pixel count as lit.
        for (uint32_t p : surface->ReadPixels(0, 0, 64, 64))
            lit += (p & 0xFFFFFFu) != 0;
        return lit;
    }
    TZvGLFonts fonts;
};

TEST_F(GLFontsTest, BitmapFontMeasuresAndDraws) {
    fonts.Build2DFont("Arial");
    ASSERT_NE(fonts.ListBase2D, 0u);
    EXPECT_TRUE(glIsList(fonts.ListBase2D + 'A'));
    EXPECT_TRUE(glIsList(fonts.ListBase2D + 127));
    EXPECT_GT(fonts.CharWidth2D['A'], 0);
    EXPECT_GT(fonts.CharHeight2D['A'], 0);
    EXPECT_EQ(fonts.GetTextWidth2D("AB"), fonts.CharWidth2D['A'] + fonts.CharWidth2D['B']);
    // Outside '!' to '~', the blank among them, characters add nothing.
    EXPECT_EQ(fonts.GetTextWidth2D("A B\x7f\xe9"), fonts.GetTextWidth2D("AB"));
    EXPECT_EQ(fonts.GetTextHeight2D(""), 0);
    // The height of a string is that of one of its glyphs, here the 'g', and not a sum as the
    // width is.
    EXPECT_EQ(fonts.GetTextHeight2D("Ag"), fonts.CharHeight2D['g']);

    // Each glyph list moves the pen on by the glyph's advance.
    glColor3f(1, 1, 1);
    // glRasterPos captures the current colour along with the position, so white has to be set
    // before it.
    glRasterPos2i(4, 20);
    // glCallLists adds the base to each byte of the string: 'A' is 65 and calls list ListBase2D +
    // 65. The base is set back to 0 because it is context state that later glCallLists calls would
    // pick up.
    glListBase(fonts.ListBase2D);
    glCallLists(2, GL_UNSIGNED_BYTE, "AB");
    glListBase(0);
    GLfloat pos[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
    EXPECT_NEAR(pos[0], 4 + fonts.GetTextWidth2D("AB"), 1.0);
    EXPECT_GT(LitPixels(), 10);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Overlay text is drawn with the bitmap font: its glyphs are shapes, not filled boxes.
TEST_F(GLFontsTest, BitmapGlyphsAreShapesNotBoxes) {
    fonts.Build2DFont("Arial");
    ASSERT_NE(fonts.ListBase2D, 0u);
    for (const char* glyph : {"S", "O", "e", "8", "k"}) {
        SCOPED_TRACE(glyph);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glRasterPos2i(8, 20);
        glListBase(fonts.ListBase2D);
        glCallLists(1, GL_UNSIGNED_BYTE, glyph);
        glListBase(0);
        // The inked pixels against the box around them.
        const std::vector<uint32_t> pixels = surface->ReadPixels(0, 0, 64, 64);
        // The bounds start inverted, so the first inked pixel sets all four.
        int lit = 0, left = 64, right = -1, bottom = 64, top = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((pixels[size_t(y * 64 + x)] & 0xFFFFFFu) != 0) {
                    ++lit;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, y);
                    top = std::max(top, y);
                }
        // Without ink the bounds stay inverted (left 64, right -1) and the box below would mean
        // nothing.
        ASSERT_GT(lit, 0);
        const double box = double(right - left + 1) * (top - bottom + 1);
        // In a box of 8 by 10 pixels, more than 8 and fewer than 56 of the 80 must be inked. A
        // solid box would give 1.0.
        EXPECT_GT(lit / box, 0.1);
        EXPECT_LT(lit / box, 0.7) << lit << " of " << box << " pixels inked";
    }
}

// A bar glyph wider than a byte of its bitmap is one unbroken run of ink along its row: the
// packing of every column into the row's bytes is right past the first byte.
TEST_F(GLFontsTest, WideGlyphsKeepEveryColumnOfTheirInk) {
    TGlyphFont font("Arial", 40, false);
    for (uint8_t code : {uint8_t('_'), uint8_t('=')}) {
        SCOPED_TRACE(char(code));
        const TGlyphBitmap g = font.Bitmap(code);
        // Rows are rounded up to whole bytes: a width of 17 takes 3 bytes. The size check below
        // also rules out further padding between rows.
        const int rowBytes = (g.Width + 7) / 8;
        ASSERT_EQ(g.Bits.size(), size_t(rowBytes) * size_t(g.Height));
        int widest = 0;
        for (int row = 0; row < g.Height; ++row) {
            std::vector<int> columns;
            // The leftmost column is the highest bit of its byte: column 10 is byte 1, mask 0x20.
            for (int x = 0; x < g.Width; ++x)
                if (g.Bits[size_t(row * rowBytes + x / 8)] & (0x80u >> (x % 8))) columns.push_back(x);
            if (columns.empty()) continue;
            // Last minus first plus one equals the number of inked columns only if none is missing
            // between them: columns 3 to 20 span 18 and must count 18. The two bars of '=' lie in
            // different rows, so this holds for them too.
            EXPECT_EQ(columns.back() - columns.front() + 1, int(columns.size())) << "a gap in row " << row;
            widest = std::max(widest, int(columns.size()));
        }
        // A run of 17 or more columns always reaches into a third byte, so the check above has
        // really crossed byte borders.
        EXPECT_GT(widest, 16);
    }
}

// Glyphs stand on the pen's baseline, the right way up: a descender reaches below it, a cap does not.
TEST_F(GLFontsTest, BitmapGlyphsSitOnTheBaselineUpright) {
    fonts.Build2DFont("Arial");
    ASSERT_NE(fonts.ListBase2D, 0u);
    struct Case {
        const char* glyph;
        bool descends;
    };
    for (const Case& c : {Case{"T", false}, Case{"E", false}, Case{"g", true}, Case{"p", true}}) {
        SCOPED_TRACE(c.glyph);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glRasterPos2i(8, 20);
        glListBase(fonts.ListBase2D);
        glCallLists(1, GL_UNSIGNED_BYTE, c.glyph);
        glListBase(0);
        const std::vector<uint32_t> pixels = surface->ReadPixels(0, 0, 64, 64);
        // Indexed from the bottom as GL counts, while the pixels come top row first: pixel row 43
        // goes to index 63 - 43 = 20, the baseline.
        std::vector<int> rowInk(64, 0);
        int left = 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((pixels[size_t(y * 64 + x)] & 0xFFFFFFu) != 0) {
                    ++rowInk[size_t(63 - y)]; // top row first
                    left = std::min(left, x);
                }
        int bottom = 0, top = 63;
        while (bottom < 64 && rowInk[size_t(bottom)] == 0)
            ++bottom;
        while (top >= 0 && rowInk[size_t(top)] == 0)
            --top;
        // Fails as well when nothing was drawn, as bottom then ends at 64 and top at -1.
        ASSERT_LT(bottom, top);
        // The pen stands at y = 20. A descender must reach at least two rows below it, while a
        // capital may start one row off either way because of rounding.
        if (c.descends)
            EXPECT_LE(bottom, 18) << "a descender ends below the baseline";
        else
            EXPECT_NEAR(bottom, 20, 1) << "a capital stands on the baseline";
        EXPECT_GT(top, 27);
        EXPECT_GE(left, 7) << "ink starts at the pen";
        EXPECT_LE(left, 11);
    }
    // "T" upright: its bar is on top, its stem below.
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2i(8, 20);
    glListBase(fonts.ListBase2D);
    glCallLists(1, GL_UNSIGNED_BYTE, "T");
    glListBase(0);
    const std::vector<uint32_t> pixels = surface->ReadPixels(0, 0, 64, 64);
    // Takes y from the bottom and converts it to the row order of the pixels.
    auto inkOfRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < 64; ++x)
            n += (pixels[size_t((63 - y) * 64 + x)] & 0xFFFFFFu) != 0;
        return n;
    };
    int top = 63;
    while (top > 0 && inkOfRow(top) == 0)
        --top;
    // Row 21 crosses the stem just above the baseline. Drawn upside down, the highest inked row
    // would be the narrow stem and this would fail.
    EXPECT_GT(inkOfRow(top), 2 * inkOfRow(21));
}

// An outline's contours are rings: the point that closes one is not listed twice ("O" has two, "i" two).
TEST_F(GLFontsTest, OutlineContoursDoNotRepeatTheirFirstPoint) {
    TGlyphFont font("Arial", 16, false);
    for (uint8_t code : {uint8_t('O'), uint8_t('i'), uint8_t('H')}) {
        SCOPED_TRACE(char(code));
        const TGlyphOutline outline = font.Outline(code);
        ASSERT_FALSE(outline.Contours.empty());
        for (const auto& contour : outline.Contours) {
            ASSERT_GE(contour.size(), 3u);
            // Both coordinates must agree for a repeated point; neighbours on a straight edge, as
            // in 'H', may well share one.
            EXPECT_FALSE(contour.front().x == contour.back().x && contour.front().y == contour.back().y);
        }
    }
}

TEST_F(GLFontsTest, RebuiltFontsLeaveOtherListsAlone) {
    // Taken before any font is built, so a rebuild that deleted or overwrote lists outside its own
    // range could hit this one.
    GLuint model = glGenLists(1);
    glNewList(model, GL_COMPILE);
    glTranslated(7, 0, 0);
    glEndList();
    fonts.Build2DFont("Arial");
    fonts.Build3DFont("Arial");
    fonts.Build2DFont("DejaVu Sans");
    fonts.Build3DFont("DejaVu Sans");
    // Each font is taken to occupy the 256 lists from its base on, one per character code.
    for (GLuint base : {fonts.ListBase2D, fonts.ListBase3D})
        EXPECT_TRUE(model < base || model > base + 255) << base;
    glCallList(model);
    // Matrices are read column by column, so element 12 is the x translation. A value of 7 shows
    // that the list still holds its one command.
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 7.0);
    glDeleteLists(model, 1);
}

TEST_F(GLFontsTest, OutlineFontAdvancesAndExtrudes) {
    // A face name of 32 characters is refused before any lists are kept: the base is still 0
    // afterwards.
    EXPECT_THROW(fonts.Build3DFont(std::string(32, 'x')), ERangeError);
    EXPECT_EQ(fonts.ListBase3D, 0u);
    fonts.Build3DFont("Arial");
    ASSERT_NE(fonts.ListBase3D, 0u);
    EXPECT_GT(fonts.GlyphAdvance3D['A'], 0.3);
    EXPECT_LT(fonts.GlyphAdvance3D['A'], 1.5);
    EXPECT_GT(fonts.GlyphHeight3D['H'], 0.5);
    EXPECT_GT(fonts.GlyphAdvance3D[' '], 0.0);
    EXPECT_EQ(fonts.GlyphHeight3D[' '], 0.0);
    EXPECT_EQ(fonts.GlyphAdvance3D[255], 0.0) << "filled for glyphs 0 to 254 only";
    EXPECT_DOUBLE_EQ(fonts.GetTextWidth3D("AB"), fonts.GlyphAdvance3D['A'] + fonts.GlyphAdvance3D['B']);

    glColor3f(1, 1, 1);
    // Translating before scaling keeps 4 and 8 in pixels, while glyph sizes are multiplied by 40.
    glTranslated(4, 8, 0);
    glScaled(40, 40, 40);
    // glCallList ignores the list base, so the sum is formed here.
    glCallList(fonts.ListBase3D + 'H');
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // The list moves the pen in glyph units, which the scale turns into pixels: an advance of 0.7
    // would end at 4 + 40 * 0.7 = 32.
    EXPECT_NEAR(m[12], 4 + 40 * fonts.GlyphAdvance3D['H'], 1e-9);
    const int lit = LitPixels();
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 64 * 64 / 2) << "the counters of the glyph stay empty";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
