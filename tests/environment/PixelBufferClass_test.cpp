// Off-screen pixel buffers in a headless context: drawing into one, binding its picture as a texture.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>

#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/ZvAssert.h"
#include "scenery/PixelBufferClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace pixel_buffer_test {
namespace {

// Each test gets its own 64 by 48 view with its GL context current. Where no surfaceless display
// exists SetUp skips before the view is made, so TearDown must cope with a null view.
class PixelBuffers : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 48;
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = std::make_unique<TZvOpenGL>(HeadlessSurfaceSource(), W, H);
        view->WMCreate();
        ASSERT_TRUE(view->MakeCurrent(true));
    }
    void TearDown() override {
        if (view) view->MakeCurrent(false);
    }
    // Reads one pixel from the middle of the view's surface and masks off the top byte, leaving
    // red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    uint32_t CentrePixel() { return view->Surface()->ReadPixels(W / 2, H / 2, 1, 1).at(0) & 0xFFFFFF; }
    std::unique_ptr<TZvOpenGL> view;
};

TEST_F(PixelBuffers, ATexturePixelBufferIsDrawnAndThenUsedAsATexture) {
    TexturePixelBufferClass buffer(32, 16, 32, 24, true);
    ASSERT_TRUE(buffer.valid);
    EXPECT_EQ(buffer.actualWidth, 32);
    EXPECT_EQ(buffer.actualHeight, 16);
    EXPECT_EQ(buffer.colourBits, 32);
    EXPECT_EQ(buffer.depthBits, 24);
    // An off-origin viewport unlike both the buffer's size and the view's, so that values 3 and 10
    // read back later can only come from a restore.
    glViewport(3, 4, 20, 10);
    buffer.Activate();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    // With the buffer active this clear must land in the buffer. The three channels differ, so
    // swapped channels would show up in the final pixel.
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    buffer.Deactivate();
    // The view's own viewport and framebuffer come back.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 10);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The view is proved black first; the orange found at the end can then only have come through
    // the texture.
    EXPECT_EQ(CentrePixel(), 0u);

    // With both matrices at identity the corners from -1 to 1 fill the whole viewport, so the
    // centre pixel lies inside the quad. White is set because the default texture mode multiplies
    // the texel by the current colour.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    buffer.BindTexture();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    const uint32_t p = CentrePixel();
    EXPECT_EQ(p >> 16, 255u);
    // Half intensity is 127.5 of 255, which may be stored as 127 or 128, hence the tolerance.
    EXPECT_NEAR(int((p >> 8) & 0xFF), 128, 2);
    EXPECT_EQ(p & 0xFF, 0u);
}

TEST_F(PixelBuffers, APlainPixelBufferTakesTheDrawingInsteadOfTheView) {
    // The view is blue beforehand. If the red clear below missed the buffer and hit the view, the
    // centre pixel would read 0xFF0000 instead of 0x0000FF.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    PixelBufferClass buffer(16, 16, 24, 16, false);
    ASSERT_TRUE(buffer.valid);
    buffer.Activate();
    EXPECT_TRUE(buffer.Active());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    buffer.Deactivate();
    EXPECT_FALSE(buffer.Active());
    EXPECT_EQ(CentrePixel(), 0x0000FFu);
    // Deactivating again changes nothing.
    buffer.Deactivate();
    EXPECT_EQ(CentrePixel(), 0x0000FFu);
}

TEST_F(PixelBuffers, ATooLargeRequestGetsTheLargestSize) {
    GLint largestRenderbuffer = 0, largestTexture = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largestRenderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    TexturePixelBufferClass buffer(1 << 30, 8, 32, 24, true);
    ASSERT_TRUE(buffer.valid);
    // The width is cut to the smaller of the two limits, since the picture has to fit both a
    // renderbuffer and a texture. The height of 8 is within range and stays as asked.
    EXPECT_EQ(buffer.actualWidth, std::min(largestRenderbuffer, largestTexture));
    EXPECT_EQ(buffer.actualHeight, 8);
}

TEST_F(PixelBuffers, RequestsThatCannotBeMetLeaveTheBufferInvalid) {
    struct Case {
        const char* name;
        int w, h, colour, depth;
    };
    // Each case spoils one value and keeps the others usable, so a failure points to that value.
    for (const Case& c : {Case{"no width", 0, 8, 32, 24}, Case{"negative height", 8, -1, 32, 24},
                          Case{"no colour", 8, 8, 0, 24}, Case{"deep colour", 8, 8, 64, 24},
                          Case{"deep depth", 8, 8, 32, 48}}) {
        SCOPED_TRACE(c.name);
        PixelBufferClass plain(c.w, c.h, c.colour, c.depth, true);
        TexturePixelBufferClass texture(c.w, c.h, c.colour, c.depth, true);
        EXPECT_FALSE(plain.valid);
        EXPECT_FALSE(texture.valid);
        EXPECT_EQ(texture.TextureName(), 0u);
        // An invalid buffer refuses activation by throwing, so a caller has to check valid first.
        EXPECT_THROW(plain.Activate(), EAssertionFailed);
    }
    // Without a current context the buffer ends up invalid as well, yet the requested colour depth
    // can still be read from it.
    view->MakeCurrent(false);
    PixelBufferClass withoutContext(8, 8, 32, 24, true);
    EXPECT_FALSE(withoutContext.valid);
    EXPECT_EQ(withoutContext.colourBits, 32);
}

TEST_F(PixelBuffers, ActivatingTwiceIsAnAssertionFailure) {
    PixelBufferClass buffer(8, 8, 32, 24, true);
    ASSERT_TRUE(buffer.valid);
    buffer.Activate();
    // The refused second call leaves the buffer active, so one Deactivate is enough before it can
    // be activated again.
    EXPECT_THROW(buffer.Activate(), EAssertionFailed);
    buffer.Deactivate();
    EXPECT_NO_THROW(buffer.Activate());
    // Released while still active: the buffer must drop its active state along with its validity,
    // and cannot be activated afterwards.
    buffer.Release();
    EXPECT_FALSE(buffer.valid);
    EXPECT_FALSE(buffer.Active());
    EXPECT_THROW(buffer.Activate(), EAssertionFailed);
}

} // namespace
} // namespace pixel_buffer_test
