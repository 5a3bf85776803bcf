#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Bitmap.h"
#include "platform/IniSettings.h"
#include "WindowTestSupport.h"

using window_test::WaitUntil;
using window_test::WindowViewTest;

namespace {

constexpr uint32_t kWindowRed = 0xFF0000, kWindowGreen = 0x00FF00, kWindowBlue = 0x0000FF;

// A flat square facing +z, named for picking.
void WindowTestQuad(GLuint name, double x, double y, double halfSize, uint32_t rgb) {
    glLoadName(name);
    glColor3ub(GLubyte(rgb >> 16), GLubyte(rgb >> 8), GLubyte(rgb));
    glBegin(GL_QUADS);
    glVertex3d(x - halfSize, y - halfSize, 0);
    glVertex3d(x + halfSize, y - halfSize, 0);
    glVertex3d(x + halfSize, y + halfSize, 0);
    glVertex3d(x - halfSize, y + halfSize, 0);
    glEnd();
    glLoadName(0);
}

// Mouse events as the window system hands them to Qt, with the time stamps given.
void WindowTestRawMouse(QWindow* window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                        Qt::MouseButton button, int timestamp) {
    qt_handleMouseEvent(window, QPointF(at), window->mapToGlobal(QPointF(at)), buttons, button, type,
                        Qt::NoModifier, timestamp);
    QCoreApplication::processEvents();
}

} // namespace

// A frame through the host's handler, a click, keys and a drag, all from the window system.
TEST_F(WindowViewTest, PaintsAFrameAndTakesTheMouse) {
    MakeView(96, 64);
    view->SetBackgroundColour(0x00FF00); // green
    int frames = 0;
    uint32_t pixel = 0;
    CountFramesAndReadPixel(frames, pixel);
    ASSERT_TRUE(ShowAndWait(frames));
    EXPECT_EQ(pixel & 0xFFFFFF, kWindowGreen);

    int clicks = 0, selections = 0;
    view->OnClick = [&](TMouseButton button, TShiftState, int32_t X, int32_t Y) {
        ++clicks;
        EXPECT_EQ(button, TMouseButton::mbLeft);
        EXPECT_EQ(X, 20);
        EXPECT_EQ(Y, 30);
    };
    view->OnSelect = [&](TShiftState, int32_t selected) {
        ++selections;
        EXPECT_EQ(selected, -1);
    };
    QWindow* window = Window();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_TRUE(view->Dragging);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(selections, 1);

    std::vector<std::pair<int, TShiftState>> keys;
    view->OnKeyDown = [&](int key, TShiftState shift) { keys.push_back({key, shift}); };
    view->OnKeyUp = [&](int key, TShiftState) { keys.push_back({-key, 0}); };
    for (auto [type, key, modifiers] : {std::tuple{QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier},
                                        std::tuple{QEvent::KeyPress, Qt::Key_W, Qt::NoModifier},
                                        std::tuple{QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier},
                                        std::tuple{QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier},
                                        std::tuple{QEvent::KeyPress, Qt::Key_0, Qt::NoModifier}}) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(window, &event);
    }
    EXPECT_EQ(keys, (std::vector<std::pair<int, TShiftState>>{
                        {0x25, ssShift}, {'W', 0}, {-'W', 0}, {0x71, 0}, {'0', 0}}));

    // A drag in the look mode turns the view and asks the window for a paint.
    view->Camera()->SetMoveMode(mLook);
    int before = frames;
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseMove(window, QPoint(40, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_NE(view->Camera()->ViewPoint.x, 0);
    EXPECT_TRUE(WaitUntil([&] { return frames > before; }));

    view->SetBounds(120, 80);
    EXPECT_TRUE(WaitUntil([&] { return Surface()->Width() >= 120; }));
    EXPECT_EQ(view->Width(), 120);
}

// Qt hands over a double click as press, release, press, double click,
// release; the view must see it as one click and a double click whose press
// starts nothing, and the click after it must count again.
TEST_F(WindowViewTest, DoubleClickStartsNoDragAndLosesNoLaterClick) {
    MakeView(96, 64);
    int frames = 0;
    view->OnPaint = [&](int32_t mode) { frames += mode == GL_RENDER; };
    ASSERT_TRUE(ShowAndWait(frames));
    int clicks = 0, doubles = 0, picks = 0;
    view->OnClick = [&](TMouseButton, TShiftState, int32_t, int32_t) { ++clicks; };
    view->OnDblClick = [&] { ++doubles; };
    view->OnSelect = [&](TShiftState, int32_t) { ++picks; };
    QWindow* window = Window();
    const QPoint at(20, 30);

    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(view->Dragging);
    EXPECT_FALSE(view->SwallowNextPress);
    // QTest's clock is past the double-click time now: a click of its own.
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(picks, 2);

    // Only the left button double-clicks; the right one must not eat the next left click.
    QTest::mouseDClick(window, Qt::RightButton, {}, at);
    EXPECT_EQ(doubles, 1);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 3);

    // Holding the second press of a double click and moving does not turn the view.
    view->Camera()->SetMoveMode(mLook);
    const GLPointClass viewPoint = view->Camera()->ViewPoint;
    int t = QTest::lastMouseTimestamp + 1000;
    WindowTestRawMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, ++t);
    WindowTestRawMouse(window, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton, ++t);
    WindowTestRawMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, ++t);
    EXPECT_EQ(doubles, 2);
    EXPECT_FALSE(view->Dragging);
    WindowTestRawMouse(window, QEvent::MouseMove, at + QPoint(30, 10), Qt::LeftButton, Qt::NoButton, ++t);
    EXPECT_EQ(view->Camera()->ViewPoint.x, viewPoint.x);
    EXPECT_EQ(view->Camera()->ViewPoint.y, viewPoint.y);
    WindowTestRawMouse(window, QEvent::MouseButtonRelease, at + QPoint(30, 10), Qt::NoButton, Qt::LeftButton,
                       ++t);
    EXPECT_EQ(clicks, 4);
    QTest::lastMouseTimestamp = t + 1000;
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 5);
}

// Re-creating the context once the form is shown keeps the view in the form,
// where it was; an unchanged format keeps the surface itself.
TEST_F(WindowViewTest, RecreationKeepsTheViewEmbeddedInItsForm) {
    // With antialiasing on, the second creation may choose a multisampled format.
    platform::TIniSettings().WriteBool("OpenGL", "antialiasing", true);
    MakeView(96, 64);
    view->SetBackgroundColour(0x0000FF); // red
    int frames = 0;
    uint32_t pixel = 0;
    CountFramesAndReadPixel(frames, pixel);
    QWidget form;
    form.resize(220, 160);
    QWidget* container = Surface()->CreateContainer(&form);
    container->setGeometry(30, 20, 96, 64);
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return Surface()->IsExposed() && frames > 0; }));
    QWindow* window = Window();
    QWindow* parent = window->parent();
    ASSERT_NE(parent, nullptr);
    const QRect geometry = window->geometry();
    const QRect placed = container->geometry();
    const int firstFormat = view->ChosenPixelFormat();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        view->WMCreate();
        view->MakeCurrent(false);
        ASSERT_NE(Surface(), nullptr);
        EXPECT_EQ(Window(), window);
        EXPECT_EQ(Window()->parent(), parent);
        EXPECT_FALSE(Window()->isTopLevel());
        EXPECT_EQ(Window()->geometry(), geometry);
        EXPECT_EQ(container->parentWidget(), &form);
        EXPECT_EQ(container->geometry(), placed);
        pixel = 0;
        ASSERT_TRUE(WaitUntil([&] { return Surface()->IsExposed(); }));
        EXPECT_TRUE(PaintAndWait(frames));
        EXPECT_EQ(pixel & 0xFFFFFF, kWindowRed);
        EXPECT_EQ(view->Surface()->PixelFormat().Id, view->ChosenPixelFormat());
        // The window system's window was made for the format chosen, not kept from before.
        const TGLPixelFormat* chosen = TQtGLSurface::Formats().Describe(view->ChosenPixelFormat());
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(Window()->format().samples() > 1, chosen->Samples > 0);
    }
    if (view->ChosenPixelFormat() == firstFormat)
        std::fprintf(stderr, "note: no multisampled window format here; the format never changed\n");

    TGLSurface* kept = view->Surface();
    const uint64_t context = kept->ContextId();
    view->WMCreate();
    view->MakeCurrent(false);
    EXPECT_EQ(view->Surface(), kept);
    EXPECT_EQ(view->Surface()->ContextId(), context);
}

namespace {

struct WindowGLState {
    std::array<GLint, 4> viewport{};
    std::array<GLdouble, 16> projection{}, modelView{};
    GLint matrixMode = 0;
    std::array<GLfloat, 4> clearColour{};
    GLboolean lighting = 0, depthTest = 0, cullFace = 0;
    bool operator==(const WindowGLState&) const = default;
};

WindowGLState WindowTestReadState(TZvOpenGL& view) {
    WindowGLState s;
    EXPECT_TRUE(view.MakeCurrent(true));
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetDoublev(GL_PROJECTION_MATRIX, s.projection.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, s.modelView.data());
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour.data());
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    view.MakeCurrent(false);
    return s;
}

} // namespace

// The off-screen frame leaves the window's context as it found it: the next
// pick still hits what the window shows.
TEST_F(WindowViewTest, PickAfterRenderToBitmapHitsWhatTheWindowShows) {
    MakeView(100, 100);
    view->Camera()->Eye = GLPointClass(0, 0, 10);
    int frames = 0;
    view->OnPaint = [&](int32_t mode) {
        frames += mode == GL_RENDER;
        glDisable(GL_LIGHTING);
        glClearColor(0.5f, 0.25f, 0.125f, 1);
        WindowTestQuad(5, 0, 0, 1, kWindowBlue);
    };
    ASSERT_TRUE(ShowAndWait(frames));
    int32_t picked = -2;
    view->OnSelect = [&](TShiftState, int32_t selected) { picked = selected; };
    view->PickObject(0, 50, 50);
    EXPECT_EQ(picked, 5);
    const WindowGLState before = WindowTestReadState(*view);

    view->RenderToBitmap(40, 30, false);
    ASSERT_EQ(view->OffscreenBitmap->Width(), 40);
    EXPECT_EQ(view->OffscreenBitmap->Pixel(20, 15) & 0xFFFFFF, kWindowBlue);
    EXPECT_TRUE(WindowTestReadState(*view) == before);
    picked = -2;
    view->PickObject(0, 50, 50);
    EXPECT_EQ(picked, 5);
    picked = -2;
    view->PickObject(0, 5, 5);
    EXPECT_EQ(picked, -1);
    EXPECT_TRUE(PaintAndWait(frames));
}

// Qt reads the scale factor only when the application starts: each scale
// runs in a child process of this program.
class WindowScaleTest : public WindowViewTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        if (!std::getenv("KAVRO_SCALED_CHILD")) return; // the parent runs the child instead
        WindowViewTest::SetUp();
    }
    bool IsChild() const { return std::getenv("KAVRO_SCALED_CHILD") != nullptr; }
    // Runs this test again in a child process with Qt's scale factor set; its exit code.
    int RunScaledChild() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", QString::number(GetParam()));
        env.insert("KAVRO_SCALED_CHILD", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("/proc/self/exe",
                    {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        if (!child.waitForFinished(120000)) return -1;
        const QByteArray output = child.readAll();
        if (child.exitCode() != 0 || !output.contains("[  PASSED  ] 1 test")) {
            ADD_FAILURE() << output.toStdString();
            return child.exitCode() ? child.exitCode() : -2;
        }
        return 0;
    }
};

// What the user sees under the mouse is what the pick reports, and the frame
// fills the whole window, in device pixels.
TEST_P(WindowScaleTest, FrameFillsTheWindowAndTheMouseMeetsWhatItShows) {
    if (!IsChild()) {
        EXPECT_EQ(RunScaledChild(), 0);
        return;
    }
    const int scale = GetParam();
    const int w = 96, h = 64;
    MakeView(w, h);
    view->SetBackgroundColour(0x00FF00); // green
    GLCameraClass& camera = *view->Camera();
    camera.Eye = GLPointClass(0, 0, 10);
    // Half the height the camera sees at the quads' distance, and half the width.
    const double halfH = 10 * std::tan(camera.ViewAngle / 2 * M_PI / 180), halfW = halfH * w / h;
    // A red square in the middle, a blue one towards the top-right corner.
    const double bx = 0.75 * halfW, by = 0.7 * halfH;
    TBitmap copy;
    int frames = 0;
    view->OnPaint = [&](int32_t mode) {
        glDisable(GL_LIGHTING);
        WindowTestQuad(1, 0, 0, 0.15 * halfH, kWindowRed);
        WindowTestQuad(2, bx, by, 0.15 * halfH, kWindowBlue);
        if (mode != GL_RENDER) return;
        ++frames;
        glFinish();
        glReadBuffer(GL_BACK);
        view->CopyToBitmap(&copy);
    };
    ASSERT_TRUE(ShowAndWait(frames));
    ASSERT_EQ(Window()->devicePixelRatio(), scale);
    ASSERT_TRUE(PaintAndWait(frames));
    ASSERT_EQ(copy.Width(), w * scale);
    ASSERT_EQ(copy.Height(), h * scale);
    EXPECT_EQ(view->GetViewportWidth(), w * scale);
    EXPECT_EQ(view->Viewport, (std::array<int32_t, 4>{1, 1, w * scale - 2, h * scale - 2}));

    struct Case {
        double x, y; // control pixels
        uint32_t colour;
        int32_t picked;
    } cases[] = {
        {w / 2.0, h / 2.0, kWindowRed, 1},
        {(1 + bx / halfW) / 2 * w, (1 - by / halfH) / 2 * h, kWindowBlue, 2},
        {w * 0.25, h * 0.75, kWindowGreen, -1},
        {w * 0.9, h * 0.5, kWindowGreen, -1},
    };
    int32_t picked = -2;
    view->OnSelect = [&](TShiftState, int32_t selected) { picked = selected; };
    for (const auto& k : cases) {
        const QPoint at(int(k.x), int(k.y));
        SCOPED_TRACE(testing::Message() << "at " << at.x() << ", " << at.y());
        EXPECT_EQ(copy.Pixel(at.x() * scale, at.y() * scale) & 0xFFFFFF, k.colour);
        picked = -2;
        QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
        EXPECT_EQ(picked, k.picked);
    }
    // The frame reaches the top-right corner of the window, inside the one-pixel border.
    const int pixelW = w * scale, pixelH = h * scale;
    view->OnPaint = [&](int32_t mode) {
        if (mode != GL_RENDER) return;
        ++frames;
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        WindowTestQuad(3, 0, 0, 1, kWindowBlue);
        glFinish();
        glReadBuffer(GL_BACK);
        view->CopyToBitmap(&copy);
    };
    ASSERT_TRUE(PaintAndWait(frames));
    EXPECT_EQ(copy.Pixel(pixelW - 2, 1) & 0xFFFFFF, kWindowBlue);
    EXPECT_EQ(copy.Pixel(pixelW - 1, 0) & 0xFFFFFF, kWindowGreen);
    EXPECT_EQ(copy.Pixel(1, pixelH - 2) & 0xFFFFFF, kWindowBlue);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScaleTest, ::testing::Values(1, 2));
