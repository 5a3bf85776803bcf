// The shared drawing helpers against a real (headless) context.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <memory>

#include "foundation/helpers/GLDrawing.h"
#include "platform/EglSurface.h"

namespace gl_drawing_helpers_test {

// Gives each test a current 64 x 64 context whose projection maps -2..2 to the full width, so one
// unit covers 16 pixels.
class GLDrawingHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        surface = std::make_unique<TEglSurface>(64, 64);
        ASSERT_TRUE(surface->MakeCurrent());
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when no surface was made.
        if (surface) surface->DoneCurrent();
    }
    // Packs the colour as 0xRRGGBB and drops alpha; y counts from the bottom row, as OpenGL does.
    uint32_t PixelAt(int x, int y) {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
    }
    std::unique_ptr<TEglSurface> surface;
};

} // namespace gl_drawing_helpers_test
using gl_drawing_helpers_test::GLDrawingHelpers;

TEST_F(GLDrawingHelpers, MaterialAndCurrentColour) {
    const float colour[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    SetMaterialColour(colour);
    float diffuse[4], ambient[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    auto expectedAmbient = MaterialAmbient(colour);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(diffuse[i], colour[i]) << i;
        EXPECT_FLOAT_EQ(ambient[i], expectedAmbient[i]) << i;
    }
    // This byte order is the reverse of the one PixelAt returns: 0x99 is red and 0x33 blue.
    SetColourUB(0x00336699u); // red in the lowest byte
    float current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_NEAR(current[0], 0x99 / 255.0, 1e-6);
    EXPECT_NEAR(current[1], 0x66 / 255.0, 1e-6);
    EXPECT_NEAR(current[2], 0x33 / 255.0, 1e-6);
}

TEST_F(GLDrawingHelpers, CubeAndSphereCoverWhatTheirSizeSays) {
    glColor3f(1, 1, 1);
    DrawCube(1); // spans -1..1 of the -2..2 view: pixels 16..47
    EXPECT_EQ(PixelAt(32, 32), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(17, 17), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(14, 32), 0u);
    EXPECT_EQ(PixelAt(32, 49), 0u);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(0, 1, 0);
    // The argument acts as a radius. Pixel (18, 18) lies about 0.84 from the centre on both axes,
    // 1.19 in all and so outside, whereas the cube covered even (17, 17).
    DrawSphere(1);
    EXPECT_EQ(PixelAt(32, 32), 0x00FF00u);
    EXPECT_EQ(PixelAt(32, 18), 0x00FF00u);
    EXPECT_EQ(PixelAt(18, 18), 0u) << "the corner of the sphere's box stays empty";
    EXPECT_EQ(GLenum(glGetError()), GLenum(GL_NO_ERROR));
}

TEST_F(GLDrawingHelpers, FaceCameraLoadsTheMatrixItComputes) {
    glRotatef(30, 0, 1, 0);
    glTranslatef(1, 2, 3);
    float before[16], expected[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Both routes have to start from the same matrix, so it is copied before FaceCamera replaces
    // the current one.
    std::copy(before, before + 16, expected);
    FaceCameraMatrix(expected);
    FaceCamera();
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], expected[i]) << i;
    // The 30 degree turn had made this element cos 30, about 0.87; 1 shows that the rotation is
    // gone. Elements 12 to 14 hold the translation.
    EXPECT_FLOAT_EQ(after[0], 1);
    EXPECT_FLOAT_EQ(after[14], before[14]) << "the position stays";
}
