/*
 * Runs textures, offscreen rendering, sun flares and fonts through a whole view instead of a bare
 * uploader. The tests make a view, set its public state or its OnPaint callback, let it paint or
 * make its context current by hand, and then check GL state or a bitmap copied from the view.
 * Several of them also check what must be left behind afterwards: the default cursor, the window's
 * own surface, or no current context.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "../view/ViewTestSupport.h"
#include "TextureTestSupport.h"
#include "platform/Cursors.h"
#include "view/opengl/Texture.h"

namespace {

class ViewTextureTest : public view_test::ViewTest {
protected:
    void SetUp() override {
        view_test::ViewTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before going on.
        if (IsSkipped()) return;
        StartProgramOffscreen();
    }
    void DrawRedSquareOnPaint() {
        // With both matrices set to identity the square covers the middle half of the viewport in
        // each direction, whatever the camera. The pushes and pops give the view its own matrices
        // back.
        view->OnPaint = [](int32_t) {
            glDisable(GL_LIGHTING);
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glColor3f(1, 0, 0);
            glBegin(GL_QUADS);
            glVertex2d(-0.5, -0.5);
            glVertex2d(0.5, -0.5);
            glVertex2d(0.5, 0.5);
            glVertex2d(-0.5, 0.5);
            glEnd();
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        };
    }
    // Must stay declared before tmpdir, which takes its path on construction and is destroyed
    // first.
    test_support::TempFolder tmp;
    test_support::ScopedEnv tmpdir{"TMPDIR", (tmp.Path() + "/").c_str()};
};

TEST_F(ViewTextureTest, TexturesUploadWithTheViewsFilters) {
    MakeView(64, 48);
    view->MinFilter = fLinear;
    view->MagFilter = ffNearest;
    auto t = TextureClass::CreateFromBitmap(nullptr, texture_test::Filled(4, 4, 0xFF808080u));
    ASSERT_TRUE(view->MakeCurrent(true));
    t->MarkUsed(*view);
    t->UploadClamped(*view);
    EXPECT_TRUE(t->IsUploadedTo(*view));
    EXPECT_EQ(texture_test::TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texture_test::TexParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_test::TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // Kept because the name is needed for the glIsTexture check once the texture has been
    // released.
    const uint32_t name = t->GetGLName(*view);
    view->MakeCurrent(false);
    // Outside a frame the view's context is made current for the deletion.
    t->ReleaseGLTexture(*view);
    ASSERT_TRUE(view->MakeCurrent(true));
    EXPECT_FALSE(glIsTexture(name));
    view->MakeCurrent(false);

    // Creating again with the same format keeps the context and what it holds.
    ASSERT_TRUE(view->MakeCurrent(true));
    t->UploadPlain(*view);
    EXPECT_TRUE(t->IsUploadedTo(*view));
    view->WMCreate();
    EXPECT_TRUE(t->IsUploadedTo(*view));
    // A new context of the same view (another format) is a new place to upload to.
    if (TEglSurface::Formats().HasMultisample()) {
        const int before = view->ChosenPixelFormat();
        view->SetAntialiasing(true);
        view->WMCreate();
        ASSERT_NE(view->ChosenPixelFormat(), before);
        EXPECT_FALSE(t->IsUploadedTo(*view));
    }
    view->MakeCurrent(false);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);
}

TEST_F(ViewTextureTest, RenderToBitmapLeavesTheWindowInPlace) {
    MakeView(64, 48);
    view->SetBackgroundColour(0x00FF00); // blue, as BGR
    DrawRedSquareOnPaint();
    // Compared by address at the end, to show that the view came back to the same surface object
    // and not to a new one.
    const auto* before = view->Surface();
    view->RenderToBitmap(40, 30, true);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);
    EXPECT_FALSE(view->Offscreen);
    ASSERT_EQ(view->OffscreenBitmap->Width(), 40);
    ASSERT_EQ(view->OffscreenBitmap->Height(), 30);
    EXPECT_EQ(view->OffscreenBitmap->Pixel(20, 15), 0xFFFF0000u);
    // In a 40 by 30 picture the square spans x 10 to 30 and y 7.5 to 22.5, so (20, 15) is inside
    // it and (3, 3) shows the background.
    EXPECT_EQ(view->OffscreenBitmap->Pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(view->Surface(), before);

    // The next ordinary frame paints the window at its own size again.
    view->OnPaint = nullptr;
    view->Paint();
    // One pixel is left free on each side of the 64 by 48 window: 64 - 2 = 62 and 48 - 2 = 46.
    EXPECT_EQ(view->Viewport, (std::array<int32_t, 4>{1, 1, 62, 46}));
    TBitmap shot;
    view->CopyToBitmap(&shot);
    ASSERT_EQ(shot.Width(), 64);
    ASSERT_EQ(shot.Height(), 48);
    EXPECT_EQ(shot.Pixel(32, 24), 0xFF00FF00u);
    // The offscreen picture stays as it was, also when no buffer of the size can be had.
    view->RenderToBitmap(1 << 20, 8, false);
    EXPECT_FALSE(view->Offscreen);
    EXPECT_EQ(view->OffscreenBitmap->Width(), 40);
    EXPECT_EQ(view->OffscreenBitmap->Pixel(20, 15), 0xFFFF0000u);
    EXPECT_EQ(TGLSurface::Current(), nullptr);
}

TEST_F(ViewTextureTest, FlareOfTheSunAfterTheScene) {
    MakeView(64, 64);
    view->SetBackgroundColour(0);
    view->Flares.FlareFolder = std::string(KAVRO_TEST_DATA) + "/../../data/flares/";
    GLCameraClass& c = *view->Camera();
    c.Eye = GLPointClass(0, 0, 10);
    c.ViewPoint = GLPointClass(0, 0, 0);
    GLOneLightClass& sun = *view->Lights()->Light(1);
    // The eye is at z = 10 and looks towards z = 0, so z = -20 is ahead of it and slightly off the
    // centre.
    sun.Position = GLPointClass(1, 0.5, -20, 1);
    sun.doFlare = true;
    view->OnPaint = [&](int32_t) { sun.TestFlareVisibility(); };
    view->Paint(); // the test runs after the scene; the flare comes with the next frame
    EXPECT_TRUE(sun.FlareVisible);
    view->Paint();
    EXPECT_TRUE(view->Flares.Loaded);
    TBitmap shot;
    view->CopyToBitmap(&shot);
    // The background is 0, so a sum above 1000 means that something was drawn over it. The mask
    // keeps one colour byte and leaves out alpha, which would otherwise add to the sum.
    uint64_t sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            sum += shot.Pixel(x, y) & 0xFF;
    EXPECT_GT(sum, 1000u);

    sun.Position = GLPointClass(0, 0, 30, 1); // behind the eye
    view->Paint();
    EXPECT_FALSE(sun.FlareVisible);
}

TEST_F(ViewTextureTest, FontsThroughTheView) {
    MakeView(64, 48);
    // Font building and list deletion issue GL calls, so the context stays current until
    // DeleteLists is done.
    ASSERT_TRUE(view->MakeCurrent(true));
    view->Build2DFont("Arial");
    view->Build3DFont("Arial");
    EXPECT_EQ(view->GetTextWidth2D("AB"), view->Fonts.CharWidth2D['A'] + view->Fonts.CharWidth2D['B']);
    EXPECT_GT(view->GetTextHeight2D("A"), 0);
    EXPECT_GT(view->GetTextWidth3D("A"), 0.0);
    view->Fonts.DeleteLists();
    view->MakeCurrent(false);
}

} // namespace
