/*
 * Checks the path of a picture into a GL texture: first the converters that turn bottom-up BGR
 * bytes into the layouts GL receives, on plain buffers without a context, then TZvTextureUploader
 * against a real headless context. The context tests upload a small bitmap, which leaves its
 * texture bound, and then read pixels and parameters back from that binding. The last two tests
 * cover deletion, which has to act in the uploader's own context and leave the previously current
 * one as it was.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TextureTestSupport.h"
#include "foundation/objectmodel/Errors.h"
#include "view/opengl/TextureUpload.h"

using texture_test::Filled;
using texture_test::GLContextTest;
using texture_test::ReadBoundTexture;
using texture_test::TexParameter;

namespace {

// The converters work in place: each turns packed 3-byte BGR pixels into 4-byte RGBA in the same
// buffer, which must therefore already have room for 4 bytes a pixel.
TEST(PixelConverters, AlphaRules) {
    struct Case {
        const char* what;
        uint8_t b, g, r;
        void (*convert)(TPixelBuffer&, int32_t);
        uint8_t alpha;
    };
    // The brightness alphas are the channel sum divided by 4 and cut to a whole number: 765 / 4
    // gives 191 and 60 / 4 gives 15. White therefore does not become fully opaque.
    const Case cases[] = {
        {"black is transparent", 0, 0, 0, AddBlackTransparency, 0},
        {"near black is opaque", 1, 0, 0, AddBlackTransparency, 255},
        {"brightness of white", 255, 255, 255, AddBrightnessAlpha, 191},
        {"brightness of grey", 10, 20, 30, AddBrightnessAlpha, 15},
    };
    for (const Case& c : cases) {
        // Two pixels, so the second output overlaps the first input.
        TPixelBuffer buf{c.b, c.g, c.r, 7, 8, 9, 0, 0};
        // The input fills bytes 0 to 5 and the output bytes 0 to 7. Working from the first pixel
        // on, the first alpha at byte 3 would destroy the second pixel's blue before it is read.
        c.convert(buf, 2);
        EXPECT_EQ(buf[0], c.r) << c.what;
        EXPECT_EQ(buf[1], c.g) << c.what;
        EXPECT_EQ(buf[2], c.b) << c.what;
        EXPECT_EQ(buf[3], c.alpha) << c.what;
        // The second pixel went in as blue 7, green 8, red 9, so red now comes first at byte 4 and
        // blue third at byte 6.
        EXPECT_EQ(buf[4], 9) << c.what;
        EXPECT_EQ(buf[6], 7) << c.what;
    }
}

TEST(PixelConverters, ConstantAlphaAndLuminance) {
    TPixelBuffer buf{1, 2, 3, 0};
    AddConstantAlpha(buf, 1, 0.5);
    // 0.5 * 255 is 127.5, which must round up to 128, not be cut to 127.
    EXPECT_EQ(buf, (TPixelBuffer{3, 2, 1, 128}));
    TPixelBuffer bad{1, 2, 3, 0};
    EXPECT_THROW(AddConstantAlpha(bad, 1, 1.01), ERangeError);
    EXPECT_THROW(AddConstantAlpha(bad, 1, -0.1), ERangeError);
    // Luminance is the mean cut to a whole number, (30 + 60 + 91) / 3 = 60, and the result is
    // packed at one byte a pixel, so the second pixel's value lands at byte 1.
    TPixelBuffer lum{30, 60, 91, 255, 255, 255, 0, 0};
    MakeLuminance(lum, 2);
    EXPECT_EQ(lum[0], 60);
    EXPECT_EQ(lum[1], 255);
    TPixelBuffer swap{1, 2, 3};
    SwapRedBlue(swap, 1);
    EXPECT_EQ(swap, (TPixelBuffer{3, 2, 1}));
}

TEST(PixelConverters, BufferIsBottomUpBGR) {
    TBitmap b = Filled(2, 2, 0xFF000000u);
    b.SetPixel(0, 0, 0xFF102030u); // top-left
    TPixelBuffer buf = BitmapToBGRBuffer(b);
    // The buffer has 4 bytes for each of the 4 pixels, though the BGR data is packed at 3. That
    // spare room is what the in-place alpha converters need. A row of 2 pixels takes 6 bytes, so
    // the top-left pixel starts at byte 6.
    ASSERT_EQ(buf.size(), 16u);
    // The top row is the last buffer row.
    EXPECT_EQ(buf[6], 0x30);
    EXPECT_EQ(buf[7], 0x20);
    EXPECT_EQ(buf[8], 0x10);
}

TEST_F(GLContextTest, BlackCornerTransparentWithKind4) {
    TBitmap b = Filled(4, 4, 0xFF808080u);
    b.SetPixel(3, 0, 0xFF000000u); // top-right
    TZvTextureUploader up(surface.get());
    uint32_t name = 0;
    up.UploadTransparentTexture(name, b);
    EXPECT_NE(name, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The upload leaves the new texture bound, which ReadBoundTexture depends on here and in the
    // other tests.
    EXPECT_EQ(uint32_t(bound), name);
    auto px = ReadBoundTexture(GL_RGBA, 4);
    ASSERT_EQ(px.size(), 64u);
    for (int i = 0; i < 16; ++i) {
        // Index 15 is GL row 3, column 3, which is pixel (3, 0) of the bitmap.
        bool corner = i == 15; // top row is the last GL row
        EXPECT_EQ(px[size_t(i) * 4 + 3], corner ? 0 : 255) << i;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Images 1 and 2 pixels wide have rows shorter than GL's default alignment of 4.
TEST_F(GLContextTest, NarrowImagesKeepTheirRows) {
    TZvTextureUploader up(surface.get());
    up.Settings.MinFilter = GL_NEAREST;
    up.Settings.MagFilter = GL_NEAREST;
    const int h = 4;
    for (int w : {1, 2}) {
        TBitmap b;
        b.SetSize(w, h);
        // Red carries the position as y * 60 + x, at most 3 * 60 + 1 = 181, so it fits a byte and
        // a shifted or sheared row shows up as a wrong value.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, 0xFF000000u | uint32_t(y * 60 + x) << 16 | 0x33u);
        uint32_t name = 0;
        up.UploadRGBTexture(name, b);
        auto px = ReadBoundTexture(GL_RGB, 3);
        ASSERT_EQ(px.size(), size_t(w * h * 3)) << w;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // Texture row 0 is the bitmap's bottom row, y = 3 of 4.
                int y = h - 1 - row;
                EXPECT_EQ(px[size_t(row * w + x) * 3], uint8_t(y * 60 + x)) << w << " " << x << "," << y;
                EXPECT_EQ(px[size_t(row * w + x) * 3 + 2], 0x33) << w;
            }
        up.DeleteTexture(name);
    }
    // ReadBoundTexture sets only the pack alignment, so the unpack value seen here is what the
    // upload left behind; 4 is GL's initial value.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the caller's alignment is restored";
}

TEST_F(GLContextTest, WrapFilterAndLevelParametersOfEveryKind) {
    struct Case {
        int kind;
        bool gl12;
        GLint wrap, minFilter, maxLevel;
        GLenum format;
    };
    const GLint viewMin = GL_LINEAR_MIPMAP_LINEAR;
    // Without GL 1.2 the clamped kinds fall back from GL_CLAMP_TO_EDGE to GL_CLAMP, and the level
    // limit is not set, so GL_TEXTURE_MAX_LEVEL keeps GL's initial 1000.
    const Case cases[] = {
        {tuRGB, true, GL_REPEAT, viewMin, 1000, GL_RGB},
        {tuRGBClamped, true, GL_CLAMP_TO_EDGE, viewMin, 1000, GL_RGB},
        {tuRGBClamped, false, GL_CLAMP, viewMin, 1000, GL_RGB},
        {tuLuminance, true, GL_CLAMP_TO_EDGE, viewMin, 1000, GL_LUMINANCE},
        {tuLuminance, false, GL_CLAMP, viewMin, 1000, GL_LUMINANCE},
        {tuTransparent, true, GL_REPEAT, viewMin, 1000, GL_RGBA},
        {tuTransparentClamped, true, GL_CLAMP_TO_EDGE, viewMin, 1000, GL_RGBA},
        {tuBrightnessAlpha, true, GL_REPEAT, viewMin, 1000, GL_RGBA},
        {tuAlpha, true, GL_REPEAT, viewMin, 1000, GL_RGBA},
        {tuTransparentMaxLevel4, true, GL_REPEAT, viewMin, 4, GL_RGBA},
        {tuTransparentMaxLevel4, false, GL_REPEAT, viewMin, 1000, GL_RGBA},
        {tuTransparentLinear, true, GL_REPEAT, GL_LINEAR, 1000, GL_RGBA},
    };
    // 8 by 4 halves to 4 by 2, 2 by 1 and 1 by 1, so level 3 is the last of the chain.
    TBitmap b = Filled(8, 4, 0xFF406080u);
    for (const Case& c : cases) {
        TZvTextureUploader up(surface.get());
        up.Settings.MinFilter = viewMin;
        up.Settings.MagFilter = GL_NEAREST;
        // Set by hand so that both branches run on the same context, whatever version it has.
        up.Settings.GLVersionAtLeast12 = c.gl12;
        uint32_t name = 0;
        up.UploadTexture(c.kind, name, b);
        EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), c.wrap) << c.kind;
        EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), c.wrap) << c.kind;
        EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), c.minFilter) << c.kind;
        // The linear kind uses GL_LINEAR both ways and ignores the filters in Settings; the other
        // kinds take them over.
        EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER),
                  c.kind == tuTransparentLinear ? GL_LINEAR : GL_NEAREST);
        EXPECT_EQ(TexParameter(GL_TEXTURE_MAX_LEVEL), c.maxLevel) << c.kind;
        // A full mipmap chain down to 1 x 1.
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, 1) << c.kind;
        auto px = ReadBoundTexture(c.format, c.format == GL_RGB ? 3 : c.format == GL_RGBA ? 4 : 1);
        // Luminance is the mean of the channels, (64 + 96 + 128) / 3 = 96; the other formats give
        // red first.
        EXPECT_EQ(px[0], c.format == GL_LUMINANCE ? (0x40 + 0x60 + 0x80) / 3 : 0x40) << c.kind;
        up.DeleteTexture(name);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLContextTest, ConstantOpacityOfKind7) {
    TZvTextureUploader up(surface.get());
    uint32_t name = 0;
    up.UploadAlphaTexture(name, Filled(2, 2, 0xFFFFFFFFu), 0.25);
    EXPECT_EQ(up.ConstantOpacity, 0.25);
    // 0.25 * 255 is 63.75, rounded to 64; byte 3 is the first pixel's alpha.
    EXPECT_EQ(ReadBoundTexture(GL_RGBA, 4)[3], 64);
    uint32_t other = 0;
    EXPECT_THROW(up.UploadAlphaTexture(other, Filled(2, 2, 0xFFFFFFFFu), 2.0), ERangeError);
}

TEST_F(GLContextTest, CompressedKindsStoreCompressed) {
    TZvTextureUploader up(surface.get());
    uint32_t name = 0;
    up.UploadCompressedTexture(name, Filled(8, 8, 0xFF00FF00u));
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_NE(internal, 3);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    // One flat colour, so that lossy storage can still give back the exact green.
    EXPECT_EQ(ReadBoundTexture(GL_RGB, 3)[1], 255);
}

TEST_F(GLContextTest, AnisotropyOnlyForLaterUploads) {
    const std::string ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (ext.find("GL_EXT_texture_filter_anisotropic") == std::string::npos) GTEST_SKIP();
    const GLenum maxAniso = 0x84FE;
    TZvTextureUploader up(surface.get());
    up.HasAnisotropicFiltering = true;
    up.Settings.AnisotropicFiltering = true;
    uint32_t first = 0, second = 0;
    up.UploadRGBTexture(first, Filled(4, 4, 0xFF112233u));
    GLfloat limit = 0, value = 0;
    glGetFloatv(0x84FF, &limit);
    glGetTexParameterfv(GL_TEXTURE_2D, maxAniso, &value);
    EXPECT_EQ(value, limit);
    up.Settings.AnisotropicFiltering = false;
    up.UploadRGBTexture(second, Filled(4, 4, 0xFF112233u));
    glGetTexParameterfv(GL_TEXTURE_2D, maxAniso, &value);
    EXPECT_EQ(value, 1.0f);
    // Anisotropy belongs to the texture object, so the first texture must still have the limit
    // after the setting was switched off for the second.
    glBindTexture(GL_TEXTURE_2D, first);
    glGetTexParameterfv(GL_TEXTURE_2D, maxAniso, &value);
    EXPECT_EQ(value, limit);
}

// Reference pixels decoded by djpeg from the same file.
TEST_F(GLContextTest, JpegUploadMatchesDjpeg) {
    TBitmap picture;
    picture.LoadFromFile(std::string(KAVRO_TEST_DATA) + "/pictures/quads.jpg");
    std::ifstream in(std::string(KAVRO_TEST_DATA) + "/pictures/quads.ref.pnm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Reading maxval stops before the single whitespace byte that ends the header; left in, it
    // would shift every pixel byte by one.
    in.get();
    std::string ref((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(ref.size(), size_t(w) * size_t(h) * 3);
    TZvTextureUploader up(surface.get());
    uint32_t name = 0;
    up.UploadRGBTexture(name, picture);
    auto px = ReadBoundTexture(GL_RGB, 3);
    ASSERT_EQ(px.size(), ref.size());
    // The reference rows run top-down and the texture's bottom-up, so texture row 0 is compared
    // with file row h - 1.
    for (int row = 0; row < h; ++row)
        for (int i = 0; i < w * 3; ++i)
            ASSERT_EQ(px[size_t(row * w * 3 + i)], uint8_t(ref[size_t((h - 1 - row) * w * 3 + i)]))
                << row << " " << i;
}

TEST_F(GLContextTest, DeleteTextureOutsideAFrame) {
    TZvTextureUploader up(surface.get());
    uint32_t name = 0;
    up.UploadRGBTexture(name, Filled(2, 2, 0xFFFFFFFFu));
    EXPECT_TRUE(glIsTexture(name));
    surface->DoneCurrent();
    up.DeleteTexture(name); // makes the context current for the call
    // The deletion must also put back the state it found, here no current context.
    EXPECT_EQ(TGLSurface::Current(), nullptr);
    ASSERT_TRUE(surface->MakeCurrent());
    EXPECT_FALSE(glIsTexture(name));
}

// Texture names are per context; another view's context being current must
// not make the deletion hit that view's texture of the same number.
TEST_F(GLContextTest, DeleteTextureInItsOwnContext) {
    TZvTextureUploader up(surface.get());
    uint32_t mine = 0;
    up.UploadRGBTexture(mine, Filled(2, 2, 0xFFFFFFFFu));
    TEglSurface other(8, 8);
    ASSERT_TRUE(other.MakeCurrent());
    TZvTextureUploader otherUp(&other);
    uint32_t theirs = 0;
    otherUp.UploadRGBTexture(theirs, Filled(2, 2, 0xFFFFFFFFu));
    // The test shows something only if the two numbers are equal: a deletion in the wrong context
    // would then remove theirs.
    ASSERT_EQ(theirs, mine) << "both contexts hand out the same first name";
    up.DeleteTexture(mine);
    EXPECT_EQ(TGLSurface::Current(), &other);
    EXPECT_TRUE(glIsTexture(theirs));
    ASSERT_TRUE(surface->MakeCurrent());
    EXPECT_FALSE(glIsTexture(mine));
}

} // namespace
