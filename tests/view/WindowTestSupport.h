#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

#include "../support/ProgramStart.h"
#include "../support/TempFolder.h"
#include "platform/QtGLSurface.h"
#include "view/opengl/ZvOpenGL.h"

namespace window_test {

// Turns Qt's event loop until the condition holds or ms have passed.
inline bool WaitUntil(const std::function<bool()>& condition, int ms = 3000) {
    for (int waited = 0; waited < ms && !condition(); waited += 10) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// A view in a real window of the X server, with a private settings folder, in
// the program as it starts.
class WindowViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        StartProgram();
    }
    void TearDown() override { view.reset(); }
    // Created and its context released, not shown yet.
    TZvOpenGL& MakeView(int width, int height) {
        view = std::make_unique<TZvOpenGL>(WindowSurfaceSource(), width, height);
        view->WMCreate();
        view->MakeCurrent(false);
        return *view;
    }
    TQtGLSurface* Surface() const { return dynamic_cast<TQtGLSurface*>(view->Surface()); }
    QWindow* Window() const { return Surface() ? Surface()->Window() : nullptr; }
    // Each frame counts itself and reads the pixel (10, 10) of the back buffer.
    void CountFramesAndReadPixel(int& frames, uint32_t& pixel) {
        view->OnPaint = [this, &frames, &pixel](int32_t mode) {
            if (mode != GL_RENDER) return;
            ++frames;
            glFinish();
            glReadBuffer(GL_BACK);
            pixel = view->Surface()->ReadPixels(10, 10, 1, 1).at(0);
        };
    }
    // Asks the window for a frame and waits until the counter moves on.
    bool PaintAndWait(const int& frames) {
        const int before = frames;
        view->Invalidate();
        return WaitUntil([&] { return frames > before; });
    }
    // Shows the top-level window and waits for its first frame.
    bool ShowAndWait(const int& frames) {
        Surface()->Show();
        return WaitUntil([&] { return Surface()->IsExposed() && frames > 0; });
    }

    test_support::TempFolder config;
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    std::unique_ptr<TZvOpenGL> view;
};

} // namespace window_test
