/*
 * Exercises TQtGLSurface in a real window and checks what arrives in the frame buffer, on the
 * screen and in the extension lookups. The fixture skips the tests without a display and otherwise
 * starts the program before a surface is made. The paint test shows the window, waits for
 * exposure, makes the context current, draws, reads the back buffer, swaps and then grabs the
 * screen. GL calls sit between MakeCurrent and DoneCurrent, since they need a current context.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/GLExtensions.h"
#include "GLTestDraw.h"
#include "platform/QtGLSurface.h"
#include "tests/support/ProgramStart.h"

namespace {

// Waits in nested event loops of about 10 ms, so window events are still delivered while the test
// waits. The condition is checked before each slice and once more at the end: ms = 25 allows three
// slices, ms = 0 just evaluates it.
bool WaitUntil(const std::function<bool()>& condition, int ms) {
    for (int waited = 0; waited < ms && !condition(); waited += 10) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        StartProgram();
    }
};

// Paints a frame into a real window and reads it back from the frame buffer
// and from the screen.
TEST_F(QtWindowTest, PaintsAFrameAndReadsAPixel) {
    ASSERT_FALSE(TQtGLSurface::Formats().Formats().empty());
    TQtGLSurface surface(0, 64, 48);
    int paintRequests = 0;
    surface.OnPaintRequest = [&] { ++paintRequests; };
    surface.Show();
    ASSERT_TRUE(WaitUntil([&] { return surface.IsExposed(); }, 3000));
    EXPECT_GT(paintRequests, 0);

    ASSERT_TRUE(surface.MakeCurrent());
    EXPECT_TRUE(surface.IsCurrent());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).find("Core"), std::string::npos) << version;
    EXPECT_TRUE(surface.PixelFormat().DoubleBuffer);

    glViewport(0, 0, surface.Width(), surface.Height());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawLowerLeftTriangle(64, 48);
    // The back buffer is read before SwapBuffers, because its content is undefined after a swap.
    // GL counts rows from the bottom, so (5, 5) lies in the triangle and (60, 44) still shows the
    // clear colour.
    glReadBuffer(GL_BACK);
    EXPECT_EQ(surface.ReadPixels(5, 5, 1, 1).at(0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(surface.ReadPixels(60, 44, 1, 1).at(0) & 0xFFFFFFu, 0x00FF00u);
    surface.SwapBuffers();
    surface.DoneCurrent();
    EXPECT_FALSE(surface.IsCurrent());

    // What reached the screen: bottom-left red, top-right green.
    QImage shot;
    // The grabbed image counts rows from the top: row 3 here is GL row 48 - 1 - 3 = 44. The grab
    // is repeated because the swapped frame may reach the screen later than the call returns.
    ASSERT_TRUE(WaitUntil(
        [&] {
            shot = surface.Window()->screen()->grabWindow(surface.Window()->winId()).toImage();
            return !shot.isNull() && (shot.pixel(60, 3) & 0xFFFFFFu) == 0x00FF00u;
        },
        2000));
    EXPECT_EQ(shot.pixel(3, 44) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(QtWindowTest, ExtensionsOfTheWindowContext) {
    TQtGLSurface surface(0, 16, 16);
    ASSERT_TRUE(surface.MakeCurrent());
    std::string ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(glext::EntryPoint(surface, ext, version, "glActiveTextureARB"), nullptr);
    EXPECT_EQ(glext::EntryPoint(surface, ext, version, "glCombinerInputNV"), nullptr);
    std::string platform = glext::PlatformExtensions(surface, ext, version);
    EXPECT_EQ(glext::ListHasName(platform, "WGL_ARB_multisample"), TQtGLSurface::Formats().HasMultisample());
    surface.DoneCurrent();
}

} // namespace
