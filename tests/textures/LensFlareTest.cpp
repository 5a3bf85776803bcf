/*
 * Checks the flare pictures and element table, the test that decides whether a light can be seen,
 * and the glare and flares drawn for lights at various angles. The fixture supplies a camera at
 * the origin looking along -z, whose callbacks set the matching GL matrices and lighting. Tests
 * either ask for visibility with the matrices currently in GL or draw a flare over a black frame
 * and measure the light left in it.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "TextureTestSupport.h"
#include "view/opengl/LensFlare.h"
#include "view/opengl/TextureUpload.h"

namespace {

const std::string FlareData = std::string(KAVRO_TEST_DATA) + "/../../data/flares/";

class LensFlareTest : public texture_test::GLContextTest {
protected:
    void SetUp() override {
        texture_test::GLContextTest::SetUp();
        if (IsSkipped()) return;
        flares.FlareFolder = FlareData;
        uploader.SetTextureSurface(surface.get());
        camera.Eye = {0, 0, 0};
        camera.LookAt = {0, 0, -1};
        camera.ViewAngle = 45;
        // An identity modelview already looks along -z from the origin, which agrees with Eye and
        // LookAt above. The 45 degrees are fixed here, so a test that changes camera.ViewAngle
        // does not change the projection.
        camera.ApplyCamera = [] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(45, 1, 0.1, 100);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        };
        camera.SetDefaultLighting = [] {
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
        };
        glViewport(0, 0, 64, 64);
        // Loads the matrices at once, since the visibility tests read them from GL without drawing
        // a flare first.
        camera.ApplyCamera();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    bool Visible(const std::array<double, 3>& light) {
        double mv[16], proj[16];
        int viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, viewport);
        return TestFlareVisibility(light, mv, proj, viewport);
    }
    // Adds red, green and blue of every pixel and leaves out alpha, so the sum is 0 exactly when
    // the frame is black.
    uint64_t FrameSum() {
        uint64_t sum = 0;
        for (uint32_t p : surface->ReadPixels(0, 0, 64, 64))
            sum += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
        return sum;
    }
    TZvLensFlares flares;
    TZvTextureUploader uploader;
    TFlareCamera camera;
};

TEST_F(LensFlareTest, TableAndPictures) {
    flares.LoadFlares(uploader);
    EXPECT_TRUE(flares.Loaded);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(glIsTexture(flares.FlareTextures[size_t(i)])) << i;
    struct Row {
        int texture;
        float r, g, b;
        double size, position;
    };
    const Row table[] = {{3, 0.6f, 0, 0, 0.1, 1.4},   {2, 0, 0.2f, 0, 0.2, 1.8},
                         {3, 0, 0, 0.3f, 0.3, 1.6},   {3, 0.3f, 0, 0, 0.1, 2.8},
                         {2, 0.25f, 0, 0, 0.15, 2.4}, {3, 0, 0, 0.4f, 0.25, -0.8},
                         {3, 0.6f, 0, 0, 0.4, 0.4},   {2, 0, 0.15f, 0, 0.08, 0.1},
                         {3, 0.4f, 0, 0, 0.12, -0.3}, {2, 0, 0.15f, 0, 0.08, -1.6}};
    // Elements are counted from 1 and the expected rows from 0; the entry after the tenth has no
    // texture.
    for (int i = 1; i <= 10; ++i) {
        const Row& r = table[i - 1];
        const TFlareElement& e = flares.Elements[size_t(i)];
        EXPECT_EQ(e.Texture, flares.FlareTextures[size_t(r.texture)]) << i;
        EXPECT_FLOAT_EQ(e.Colour[0], r.r) << i;
        EXPECT_FLOAT_EQ(e.Colour[1], r.g) << i;
        EXPECT_FLOAT_EQ(e.Colour[2], r.b) << i;
        EXPECT_EQ(e.Size, r.size) << i;
        EXPECT_EQ(e.Position, r.position) << i;
    }
    EXPECT_EQ(flares.Elements[11].Texture, 0u);
    // The black surround of the pictures is transparent.
    glBindTexture(GL_TEXTURE_2D, flares.FlareTextures[3]);
    auto px = texture_test::ReadBoundTexture(GL_RGBA, 4);
    // The first texel is a corner of the picture and its fourth byte is alpha.
    EXPECT_EQ(px[3], 0);
}

TEST_F(LensFlareTest, MissingPicturesAreSkipped) {
    flares.FlareFolder = "/nonexistent/";
    // Drawing loads the pictures itself when that has not been done. The light is about 12.6
    // degrees off the axis, in view but past the 8 degrees of the glare, so only the flare
    // elements could have lit the frame.
    flares.DrawLensFlare(uploader, camera, {0.2, 0.1, -1});
    EXPECT_TRUE(flares.Loaded);
    EXPECT_EQ(flares.Elements[1].Texture, 0u);
    EXPECT_EQ(FrameSum(), 0u);
}

TEST_F(LensFlareTest, VisibilityNeedsTheViewportAndAnEmptyDepth) {
    EXPECT_TRUE(Visible({0.1, 0.1, -10}));
    EXPECT_FALSE(Visible({50, 0, -10})) << "outside the viewport";
    // Dividing by the negative w of a point behind the eye would still put it inside the viewport
    // in x and y, so these two alone cannot exclude it.
    EXPECT_FALSE(Visible({0.1, 0.1, 10})) << "behind the camera";
    // At the eye w is 0 and there is no window position to compute.
    EXPECT_FALSE(Visible({0, 0, 0})) << "at the eye";
    // Something drawn in front hides it.
    glEnable(GL_DEPTH_TEST);
    // Seen from the eye, the quad's edges at 1, five units away, cover everything up to 2 at ten
    // units. The light at 0.1 is therefore hidden, while the one at 3 is clear of the quad and
    // still within the view's half width of about 4.14.
    glBegin(GL_QUADS);
    glVertex3d(-1, -1, -5);
    glVertex3d(1, -1, -5);
    glVertex3d(1, 1, -5);
    glVertex3d(-1, 1, -5);
    glEnd();
    EXPECT_FALSE(Visible({0.1, 0.1, -10}));
    EXPECT_TRUE(Visible({3, 3, -10}));
}

TEST_F(LensFlareTest, GlareAtTheViewCentre) {
    struct Case {
        std::array<double, 3> light;
        double alpha;
    };
    // Off centre the angle is the one of the fast arc cosine table, a little under 4 degrees.
    const std::array<double, 3> offCentre{std::tan(4.0 * M_PI / 180) * 10, 0, -10};
    const double angle = TZvLensFlares::FlareAngle(camera, offCentre);
    EXPECT_NEAR(angle, 4.0, 0.5);
    // The glare fades linearly from 0.9 on the axis to 0 at 8 degrees: 4 degrees would give 0.45,
    // a pixel value near 115. The measured angle is used because the table's rounding would
    // otherwise show in the result.
    const Case cases[] = {{{0, 0, -10}, 0.9}, {offCentre, (8 - angle) / 8 * 0.9}};
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.ApplyCamera();
        flares.DrawLensFlare(uploader, camera, c.light);
        // Over black the glare leaves alpha x white, wherever no element lies.
        uint32_t corner = surface->ReadPixels(1, 62, 1, 1)[0];
        // One channel is enough, as the glare is white.
        EXPECT_NEAR(double(corner & 0xFF), c.alpha * 255, 2.0) << c.alpha;
        // The draw has to end with depth testing and lighting on and blending off, whatever it
        // switched in between.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(LensFlareTest, FlaresOffCentreButNotBeyondTheViewAngle) {
    flares.DrawLensFlare(uploader, camera, {3, 2, -10}); // about 20 degrees off
    EXPECT_GT(FrameSum(), 1000u);
    uint32_t corner = surface->ReadPixels(1, 62, 1, 1)[0];
    EXPECT_EQ(corner & 0xFFFFFFu, 0u) << "no glare beyond 8 degrees";
    glClear(GL_COLOR_BUFFER_BIT);
    flares.DrawLensFlare(uploader, camera, {10, 0, -1}); // about 84 degrees
    EXPECT_EQ(FrameSum(), 0u);
    // The next light is about 178 degrees off the axis, which is still within 180, so the view
    // angle alone would not stop it.
    camera.ViewAngle = 180;
    flares.DrawLensFlare(uploader, camera, {0.3, 0, 10}); // behind the eye
    EXPECT_EQ(FrameSum(), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
