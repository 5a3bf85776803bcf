#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "tests/support/OffscreenApp.h"
#include "platform/QtGLSurface.h"
#include "platform/QtMessagePump.h"
#include "ViewTestSupport.h"

namespace {

bool WindowTestWaitUntil(const std::function<bool()>& condition, int ms) {
    for (int waited = 0; waited < ms && !condition(); waited += 10) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

void WindowTestSendMouse(QWindow* window, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, window->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

// A real window under the X server: paints a frame through the host's
// handler, reads a pixel back and takes a click from the window system.
TEST(ZvOpenGLWindowTest, PaintsAFrameAndTakesTheMouse) {
    if (!TestHasDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    TestApp();
    test_support::TempFolder config;
    test_support::ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().c_str());
    TQtMessagePump pump;
    TMessagePump::SetCurrent(&pump);
    {
        TZvOpenGL view(WindowSurfaceSource(), 96, 64);
        view.WMCreate();
        view.MakeCurrent(false);
        auto* surface = dynamic_cast<TQtGLSurface*>(view.Surface());
        ASSERT_NE(surface, nullptr);
        view.SetBackgroundColour(0x00FF00); // green
        int frames = 0;
        uint32_t pixel = 0;
        view.OnPaint = [&](int32_t mode) {
            if (mode != GL_RENDER) return;
            ++frames;
            glFinish();
            glReadBuffer(GL_BACK);
            pixel = view.Surface()->ReadPixels(10, 10, 1, 1).at(0);
        };
        surface->Show();
        ASSERT_TRUE(WindowTestWaitUntil([&] { return surface->IsExposed() && frames > 0; }, 3000));
        EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u);

        int clicks = 0, selections = 0;
        view.OnClick = [&](TMouseButton button, TShiftState, int32_t X, int32_t Y) {
            ++clicks;
            EXPECT_EQ(button, TMouseButton::mbLeft);
            EXPECT_EQ(X, 20);
            EXPECT_EQ(Y, 30);
        };
        view.OnSelect = [&](TShiftState, int32_t selected) {
            ++selections;
            EXPECT_EQ(selected, -1);
        };
        QWindow* window = surface->Window();
        WindowTestSendMouse(window, QEvent::MouseButtonPress, QPointF(20, 30), Qt::LeftButton);
        EXPECT_TRUE(view.Dragging);
        WindowTestSendMouse(window, QEvent::MouseButtonRelease, QPointF(20, 30), Qt::NoButton);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(selections, 1);

        std::vector<std::pair<int, TShiftState>> keys;
        view.OnKeyDown = [&](int key, TShiftState shift) { keys.push_back({key, shift}); };
        view.OnKeyUp = [&](int key, TShiftState) { keys.push_back({-key, 0}); };
        for (auto [type, key, modifiers] : {std::tuple{QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier},
                                            std::tuple{QEvent::KeyPress, Qt::Key_W, Qt::NoModifier},
                                            std::tuple{QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier},
                                            std::tuple{QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier}}) {
            QKeyEvent event(type, key, modifiers);
            QCoreApplication::sendEvent(window, &event);
        }
        EXPECT_EQ(keys, (std::vector<std::pair<int, TShiftState>>{
                            {0x25, ssShift}, {'W', 0}, {-'W', 0}, {0x71, 0}}));

        // A drag in the look mode turns the view and asks the window for a paint.
        view.Camera()->SetMoveMode(mLook);
        int before = frames;
        WindowTestSendMouse(window, QEvent::MouseButtonPress, QPointF(20, 30), Qt::LeftButton);
        WindowTestSendMouse(window, QEvent::MouseMove, QPointF(40, 30), Qt::LeftButton);
        WindowTestSendMouse(window, QEvent::MouseButtonRelease, QPointF(40, 30), Qt::NoButton);
        EXPECT_NE(view.Camera()->ViewPoint.x, 0);
        EXPECT_TRUE(WindowTestWaitUntil([&] { return frames > before; }, 3000));

        // A second creation makes a new window in place of the shown one; it is shown and paints.
        view.WMCreate();
        view.MakeCurrent(false);
        auto* second = dynamic_cast<TQtGLSurface*>(view.Surface());
        ASSERT_NE(second, nullptr);
        before = frames;
        pixel = 0;
        EXPECT_TRUE(WindowTestWaitUntil([&] { return second->IsExposed() && frames > before; }, 3000));
        EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u);
        view.SetBounds(120, 80);
        EXPECT_TRUE(WindowTestWaitUntil([&] { return second->Width() >= 120; }, 3000));
        EXPECT_EQ(view.Width(), 120);
    }
    TMessagePump::SetCurrent(nullptr);
}
