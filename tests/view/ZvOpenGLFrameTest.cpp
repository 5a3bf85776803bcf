/*
 * Checks what one frame of the view does: its matrices, viewport, handlers, lights and pixels, and
 * what triggers a frame or stops one. Expected matrices come from GLU or plain GL calls in the
 * view's own context and are compared with the copies the view keeps after Paint. Paint releases
 * the context when it ends, so a test that reads GL state or pixels afterwards makes it current
 * again and releases it when done. The later tests drive frames through the manual pump, so paint
 * counts follow from pump time and not from the clock.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/helpers/ZvVector.h"
#include "platform/GLSurface.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"
#include "traffic/HeadAngles.h"
#include "ViewTestSupport.h"

using view_test::ViewTest;

namespace {

using Matrix = std::array<double, 16>;

// The matrices GLU gives for a perspective and a look-at, in the current context.
struct FrameTestExpected {
    // Sixteen values in column order, as glGetDoublev delivers them; elements 12 to 14 hold the
    // translation.
    Matrix projection, modelView;
};

// Lets GLU build both matrices on top of the current stacks and reads them back. A context must be
// current. Push and pop restore the matrices, but the matrix mode is left at GL_MODELVIEW.
FrameTestExpected FrameTestGlu(double fovy, double aspect, double zNear, double zFar, const double eye[3],
                               const double target[3], const double up[3]) {
    FrameTestExpected e;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(fovy, aspect, zNear, zFar);
    glGetDoublev(GL_PROJECTION_MATRIX, e.projection.data());
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], target[0], target[1], target[2], up[0], up[1], up[2]);
    glGetDoublev(GL_MODELVIEW_MATRIX, e.modelView.data());
    glPopMatrix();
    return e;
}

// Compares element by element, so a failure names the index. The tolerance leaves room for GL
// keeping its matrices in single precision.
void ExpectMatrix(const Matrix& actual, const Matrix& expected, double tolerance = 1e-4) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

} // namespace

class FrameTest : public ViewTest {
protected:
    // Paints one frame and returns what GLU gives for the same camera with the up vector given.
    FrameTestExpected PaintAndExpect(const double up[3], const double* target = nullptr) {
        // The frame comes first, since the caller compares the view's matrices from this paint
        // with the result. A target replaces the camera's ViewPoint when head angles move the look
        // away from it.
        TZvOpenGL& v = *view;
        v.Paint();
        // Paint has given the context back, and the GLU helper needs one to load and read
        // matrices.
        EXPECT_TRUE(v.MakeCurrent(true));
        const GLCameraClass& c = *v.Camera();
        double eye[3] = {c.Eye.x, c.Eye.y, c.Eye.z};
        double look[3] = {c.ViewPoint.x, c.ViewPoint.y, c.ViewPoint.z};
        auto e = FrameTestGlu(c.ViewAngle, double(v.Width()) / v.Height(), c.MinViewDistance,
                              c.MaxViewDistance, eye, target ? target : look, up);
        v.MakeCurrent(false);
        return e;
    }
};

TEST_F(FrameTest, CameraMatchesGluAndTheViewportIsInset) {
    MakeView(80, 60);
    const double up[3] = {0, 1, 0};
    auto e = PaintAndExpect(up);
    ExpectMatrix(view->ProjectionMatrix, e.projection);
    ExpectMatrix(view->ModelViewMatrix, e.modelView);
    // One pixel is left free on each side: 80 - 2 = 78 wide and 60 - 2 = 58 high, starting at (1,
    // 1).
    EXPECT_EQ(view->Viewport, (std::array<int32_t, 4>{1, 1, 78, 58}));
    // Only the first three elements are filled and the rest are zero on both sides, so the matrix
    // comparison serves for a point.
    ExpectMatrix(Matrix{view->Camera()->LookAt.x, view->Camera()->LookAt.y, view->Camera()->LookAt.z},
                 Matrix{0, 0, 0});
}

TEST_F(FrameTest, UpVectorPerMode) {
    MakeView(80, 60);
    GLCameraClass& c = *view->Camera();
    c.UpsideDown = true;
    const double down[3] = {0, -1, 0};
    ExpectMatrix(view->ModelViewMatrix, view->ModelViewMatrix);
    auto e = PaintAndExpect(down);
    ExpectMatrix(view->ModelViewMatrix, e.modelView);

    c.SetMoveMode(mSatellite);
    c.UpsideDown = false;
    // The eye is 50 straight above the point it looks at. The sight runs along -y, where a y up
    // vector would be parallel to it and give no valid look-at, so -z is expected as up.
    c.Eye = GLPointClass(3, 50, 4);
    c.ViewPoint = GLPointClass(3, 0, 4);
    const double north[3] = {0, 0, -1};
    e = PaintAndExpect(north);
    ExpectMatrix(view->ModelViewMatrix, e.modelView);
}

TEST_F(FrameTest, HeadTiltNinetyMakesTheUpVectorHorizontal) {
    MakeView(80, 60);
    GLCameraClass& c = *view->Camera();
    c.Eye = GLPointClass(0, 0, 10);
    c.ViewPoint = GLPointClass(0, 0, 0);
    view->HeadTilt = 90;
    // Looking straight down, the top of the screen points along the old line of sight.
    const double up[3] = {0, 0, -10};
    // The sight of length 10 swings down about the eye, from (0, 0, -10) to (0, -10, 0). Added to
    // the eye at (0, 0, 10) that gives (0, -10, 10).
    const double target[3] = {0, -10, 10};
    auto e = PaintAndExpect(up, target);
    ExpectMatrix(view->ModelViewMatrix, e.modelView);
    EXPECT_NEAR(c.LookAt.y, -10, 1e-4);

    view->HeadTilt = 30;
    const double vertical[3] = {0, 1, 0};
    // At 30 degrees the look point drops by 10 * 0.5 = 5 and lies at z = 10 - 8.66 = 1.34. The
    // sight is no longer vertical, so the plain y axis serves as up again.
    const double tilted[3] = {0, -10 * std::sin(M_PI / 6), 10 - 10 * std::cos(M_PI / 6)};
    e = PaintAndExpect(vertical, tilted);
    ExpectMatrix(view->ModelViewMatrix, e.modelView);
}

TEST_F(FrameTest, HeadTurnQuartersMeetWithOppositeSigns) {
    MakeView(80, 60);
    GLCameraClass& c = *view->Camera();
    c.Eye = GLPointClass(0, 5, 10);
    c.ViewPoint = GLPointClass(0, 0, 0);
    const double E = std::atan2(-5.0, 10.0) * 180 / M_PI; // elevation of the sight, degrees
    view->Roll = 0;
    // E is about -26.57 degrees. The roll grows in proportion up to a quarter turn, 13.28 at 45
    // and 26.57 at 90, is zero at a half and a full turn, and has the same sign at 270 as at 90.
    struct Case {
        int turn;
        double appliedRoll;
    } cases[] = {{90, -E}, {45, -E / 2}, {180, 0}, {270, -E}, {360, 0}};
    for (const auto& k : cases) {
        view->HeadTurn = k.turn;
        view->Paint();
        EXPECT_NEAR(view->AppliedRoll, k.appliedRoll, 1e-3) << k.turn;
    }
    // One degree past the quarter the sign flips: the roll goes from 26.57 at 90 to -26.57 * 89 /
    // 90 = -26.27 at 91, and shrinks from there towards zero at 180.
    view->HeadTurn = 91;
    view->Paint();
    EXPECT_NEAR(view->AppliedRoll, E * 89 / 90, 1e-3);
    // A positive turn looks to the right: from (0, 5, 10) towards -z, right is +x. The turn is
    // about the screen's up axis, so a quarter turn looks level, and a half turn back and up.
    const struct {
        int turn;
        double x, y, z;
    } looks[] = {{90, std::sqrt(125.0), 5, 10}, {270, -std::sqrt(125.0), 5, 10}, {180, 0, 10, 20}};
    for (const auto& k : looks) {
        view->HeadTurn = k.turn;
        view->Paint();
        SCOPED_TRACE(k.turn);
        EXPECT_NEAR(c.LookAt.x, k.x, 1e-3);
        EXPECT_NEAR(c.LookAt.y, k.y, 1e-3);
        EXPECT_NEAR(c.LookAt.z, k.z, 1e-3);
    }
    // The view accepts a full turn of 360 but asserts on anything beyond, so callers have to fold
    // the angle first. The exception leaves Paint, yet the context must not stay current.
    view->HeadTurn = 361;
    EXPECT_THROW(view->Paint(), EAssertionFailed);
    EXPECT_FALSE(view->Surface()->IsCurrent()) << "the failed frame gives its context back";
}

// Commands may turn the head round more than once or the other way; the view takes the same look
// within a turn.
TEST_F(FrameTest, HeadCommandsBeyondATurnGiveTheViewATurnWithinOne) {
    const struct {
        int32_t degrees, view;
    } turns[] = {{0, 0}, {90, 90}, {359, 359}, {360, 0}, {400, 40}, {720, 0}, {-90, 270}, {-720, 0}};
    for (const auto& t : turns)
        EXPECT_EQ(NormalHeadTurn(t.degrees), t.view) << t.degrees;

    MakeView(80, 60);
    int32_t turn = 0, tilt = 0, turnTarget = 0, tiltTarget = 0;
    ASSERT_TRUE(ExecuteHeadCommand("* TURN HEAD *", 400, turn, tilt, turnTarget, tiltTarget));
    // One step carries out the direct command, and the view receives 400 - 360 = 40.
    StepHeadAngles(turn, tilt, turnTarget, tiltTarget, view.get(), 40);
    EXPECT_EQ(view->HeadTurn, 40);
    EXPECT_NO_THROW(view->Paint());
    ASSERT_TRUE(ExecuteHeadCommand("* SLOWLY TURN HEAD *", 720, turn, tilt, turnTarget, tiltTarget));
    // Sixteen seconds at 45 degrees a second: every frame on the way paints.
    for (int frame = 0; frame < 400 && turn != 720; ++frame) {
        StepHeadAngles(turn, tilt, turnTarget, tiltTarget, view.get(), 40);
        ASSERT_GE(view->HeadTurn, 0);
        ASSERT_LT(view->HeadTurn, 360);
        ASSERT_NO_THROW(view->Paint()) << "at " << turn;
    }
    // The command's own angle is not folded; it reaches 720 while the view gets values below 360.
    EXPECT_EQ(turn, 720);
}

// What the event loop paints (window, timers, idle hook) ends a failing frame there: nothing leaves it.
TEST_F(FrameTest, AFrameThatFailsEndsInTheEventThatPaintedIt) {
    MakeView(80, 60);
    view->OnPaint = [](int32_t) { throw std::runtime_error("bad frame"); };
    // The tick is the route from the idle hook to Paint. ContinuousAnimation has to be set, since
    // with the mouse released an idle view does not paint.
    view->IdleHook = std::make_unique<ZvTimerClass>(nullptr, [this] { view->AnimationTick(); });
    view->IdleHook->ContinuousAnimation = true;
    view->MouseReleased = true;
    EXPECT_NO_THROW(pump.RunIdle());
    pump.SetTimer(view.get(), 2, 10);
    EXPECT_NO_THROW(pump.Advance(30));
    EXPECT_NO_THROW(view->PaintForEvent());
    // One failure from the idle pass, three from the 10 ms timer over 30 ms, and one from the
    // direct call make five.
    EXPECT_EQ(view->PaintFailures, 5);
    EXPECT_EQ(view->LastPaintError, "bad frame");
    EXPECT_TRUE(Logged("frame: bad frame"));
    EXPECT_FALSE(view->Surface()->IsCurrent());
    // The next good frame paints as ever.
    int paints = 0;
    // Replacing the handler is enough to recover: the failures before it leave no state behind
    // that blocks a frame.
    view->OnPaint = [&](int32_t) { ++paints; };
    view->PaintForEvent();
    EXPECT_EQ(paints, 1);
}

// A handler that changes the mode repaints, or dispatches a click that picks: inside a frame neither may
// end the frame's context. A repaint becomes the next frame; a pick is dropped.
TEST_F(FrameTest, NoFrameOrPickStartsInsideAFrame) {
    MakeView(80, 60);
    // Each action runs first from inside OnSetupCamera, which comes before OnPaint in a frame, and
    // then again on its own.
    const struct {
        const char* what;
        std::function<void(TZvOpenGL&)> inside;
    } cases[] = {{"a repaint", [](TZvOpenGL& v) { v.Paint(); }},
                 {"a pick", [](TZvOpenGL& v) { v.PickObject(0, 40, 30); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int renders = 0, selects = 0;
        bool ownContext = true;
        bool inside = true;
        view->OnSetupCamera = [&] {
            if (inside) c.inside(*view);
        };
        // A pick calls the same handler with a mode other than GL_RENDER, so the two counters tell
        // a frame from a pick.
        view->OnPaint = [&](int32_t mode) {
            (mode == GL_RENDER ? renders : selects) += 1;
            ownContext = ownContext && view->Surface()->IsCurrent();
        };
        const int invalidated = view->InvalidateCount;
        view->Paint();
        EXPECT_EQ(renders, 1);
        EXPECT_EQ(selects, 0);
        EXPECT_TRUE(ownContext) << "the frame drew in its own context";
        EXPECT_FALSE(view->Painting());
        EXPECT_FALSE(view->Surface()->IsCurrent());
        if (std::string(c.what) == "a repaint") {
            // The nested Paint asked for exactly one later frame and drew nothing itself.
            EXPECT_EQ(view->InvalidateCount, invalidated + 1);
        }
        // Outside a frame both run as ever.
        inside = false;
        c.inside(*view);
        // The first frame counted one render. The action adds one more, a render for the repaint
        // or a select for the pick, so both cases reach two.
        EXPECT_EQ(renders + selects, 2);
    }
}

TEST_F(FrameTest, RollPanAndReflection) {
    MakeView(80, 60);
    GLCameraClass& c = *view->Camera();
    c.FlyingRoll = true;
    view->Roll = 12;
    view->ExtraRoll = 3;
    view->PanX = 0.5;
    view->PanY = -0.25;
    view->Paint();
    ASSERT_TRUE(view->MakeCurrent(true));
    Matrix expected;
    glMatrixMode(GL_MODELVIEW);
    // The calls follow the order the view must use: roll, extra roll, pan, then look-at. GL
    // applies the last one to a vertex first, so the scene is placed before the camera, shifted on
    // the screen and only then rolled.
    glLoadIdentity();
    glRotated(12, 0, 0, 1);
    glRotated(3, 0, 0, 1);
    glTranslated(0.5, -0.25, 0);
    gluLookAt(c.Eye.x, c.Eye.y, c.Eye.z, 0, 0, 0, 0, 1, 0);
    glGetDoublev(GL_MODELVIEW_MATRIX, expected.data());
    view->MakeCurrent(false);
    ExpectMatrix(view->ModelViewMatrix, expected);

    view->ReflectionPass = true;
    view->ReflectionSize = 32;
    // Indices 0, 5, 10 and 15 are the diagonal, so this is a scaling by 2 that no camera setup
    // above would give.
    for (int i = 0; i < 16; ++i)
        view->ReflectionMatrix[i] = i % 5 == 0 ? 2 : 0;
    view->Paint();
    // The reflection matrix replaces the camera's completely, though roll and pan are still set.
    // The viewport becomes the full 32 by 32 square, without the one-pixel inset.
    ExpectMatrix(view->ModelViewMatrix, view->ReflectionMatrix);
    EXPECT_EQ(view->Viewport, (std::array<int32_t, 4>{0, 0, 32, 32}));
}

TEST_F(FrameTest, ZeroHeightPaintsWithAnIdentityProjection) {
    MakeView(80, 60);
    // Width divided by height has no value here, so the frame must do without a perspective, yet
    // still call its handler.
    view->SetBounds(80, 0);
    int paints = 0;
    view->OnPaint = [&](int32_t) { ++paints; };
    EXPECT_NO_THROW(view->Paint());
    EXPECT_EQ(paints, 1);
    ExpectMatrix(view->ProjectionMatrix, Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST_F(FrameTest, PaintsTheBackgroundAndAQuadWhereGluProjectSays) {
    MakeView(80, 60);
    view->SetBackgroundColour(0x0000FF); // red in the lowest byte
    // With lighting off here and in the handler, the quad keeps the exact colour it is given, so
    // its pixels can be compared for equality.
    view->Lights()->EyeLight()->IsOn = false;
    const double corner[3] = {-1, -1, 0};
    view->OnPaint = [&](int32_t) {
        glDisable(GL_LIGHTING);
        glColor3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3d(corner[0], corner[1], corner[2]);
        glVertex3d(1, -1, 0);
        glVertex3d(1, 1, 0);
        glVertex3d(-1, 1, 0);
        glEnd();
    };
    GLCameraClass& c = *view->Camera();
    c.Eye = GLPointClass(0, 0, 10);
    // The frame ends with a swap; an off-screen frame ends with glFinish and keeps its pixels.
    view->Offscreen = true;
    view->OffscreenWidth = 80;
    view->OffscreenHeight = 60;
    view->Paint();
    ASSERT_TRUE(view->MakeCurrent(true));
    double wx, wy, wz;
    // Projects with the matrices and viewport kept from the frame, which gives the window position
    // of a point inside the quad. GL counts y from the bottom, as ReadPixels is expected to.
    ASSERT_TRUE(gluProject(0.5, 0.5, 0, view->ModelViewMatrix.data(), view->ProjectionMatrix.data(),
                           view->Viewport.data(), &wx, &wy, &wz));
    // ReadPixels has blue in the lowest byte, the reverse of SetBackgroundColour. The blue quad
    // therefore reads 0x0000FF, and the red background, sampled 0.3 outside the corner, reads
    // 0xFF0000.
    EXPECT_EQ(view->Surface()->ReadPixels(int(wx), int(wy), 1, 1).at(0) & 0xFFFFFF, 0x0000FFu);
    ASSERT_TRUE(gluProject(corner[0] - 0.3, corner[1] - 0.3, 0, view->ModelViewMatrix.data(),
                           view->ProjectionMatrix.data(), view->Viewport.data(), &wx, &wy, &wz));
    EXPECT_EQ(view->Surface()->ReadPixels(int(wx), int(wy), 1, 1).at(0) & 0xFFFFFF, 0xFF0000u);
    view->MakeCurrent(false);
}

TEST_F(FrameTest, HandlersRunInOrderAndSkippingStillPaintsTheLinkedView) {
    MakeView(80, 60);
    TZvOpenGL linked(HeadlessSurfaceSource(), 40, 30);
    linked.WMCreate();
    linked.MakeCurrent(false);
    std::vector<std::string> calls;
    linked.OnPaint = [&](int32_t) { calls.push_back("linked"); };
    view->LinkedView = &linked;
    view->OnSetupCamera = [&] { calls.push_back("setup"); };
    view->OnPaint = [&](int32_t mode) { calls.push_back(mode == GL_RENDER ? "paint" : "other"); };
    view->Paint();
    // The linked view paints before the view's own camera setup, and the view's context is still
    // released at the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"linked", "setup", "paint"}));
    EXPECT_FALSE(view->Surface()->IsCurrent());
    calls.clear();
    // Skipping, disabling or hiding suppresses only the view's own handlers; the linked view is
    // painted all the same.
    view->SkipPainting = true;
    view->Paint();
    EXPECT_EQ(calls, (std::vector<std::string>{"linked"}));
    view->SkipPainting = false;
    // Each flag is switched off alone and restored, so one cannot mask the other.
    for (bool* flag : {&view->Enabled, &view->Visible}) {
        calls.clear();
        *flag = false;
        view->Paint();
        EXPECT_EQ(calls, (std::vector<std::string>{"linked"}));
        *flag = true;
    }
}

TEST_F(FrameTest, FlaresAreDrawnForLightsThatCarryOne) {
    MakeView(80, 60);
    std::vector<uint32_t> flares;
    view->DrawLensFlare = [&](GLOneLightClass& light) { flares.push_back(light.GLLight()); };
    view->Lights()->Light(3)->doFlare = true;
    view->Lights()->Light(5)->doFlare = true;
    // Carries a flare but is marked not visible, so light 3 is the only one reported.
    view->Lights()->Light(5)->FlareVisible = false;
    view->Paint();
    EXPECT_EQ(flares, (std::vector<uint32_t>{GL_LIGHT3}));
}

TEST_F(FrameTest, TicksPaintOnlyWhileTheMouseIsHeldOrSomethingAnimates) {
    MakeView(80, 60);
    int paints = 0;
    view->OnPaint = [&](int32_t) { ++paints; };
    // No button is held and there is no idle hook yet, so the tick has no reason to paint and must
    // cope with the missing hook.
    view->MouseReleased = true;
    view->AnimationTick();
    EXPECT_EQ(paints, 0);
    view->IdleHook = std::make_unique<ZvTimerClass>(nullptr, [this] { view->AnimationTick(); });
    view->AnimationTick();
    EXPECT_EQ(paints, 0);
    view->IdleHook->ContinuousAnimation = true;
    view->AnimationTick();
    EXPECT_EQ(paints, 1);
    // The idle hook ticks on every pass while a flag is set and is not done then; with nothing
    // animating it is done, so that the loop waits for the next message.
    EXPECT_FALSE(pump.RunIdle());
    EXPECT_EQ(paints, 2);
    view->IdleHook->ContinuousAnimation = false;
    EXPECT_TRUE(pump.RunIdle());
    EXPECT_EQ(paints, 2);
    // Any timer of the window runs the same tick: the host's timer 2 too.
    view->MouseReleased = false;
    pump.SetTimer(view.get(), 2, 50);
    pump.Advance(100);
    // Two ticks of 50 ms fit in 100 ms, on top of the two earlier paints.
    EXPECT_EQ(paints, 4);
    pump.KillTimer(view.get(), 2);
    // Freeing the hook removes it from the pump.
    view->IdleHook.reset();
    EXPECT_FALSE(pump.HasIdleHandler());
}

TEST_F(FrameTest, IdleEventRunsOnEveryPass) {
    int idles = 0, ticks = 0;
    // The first callback runs on each idle pass and the second only while an animation flag is
    // set, so two passes with the flag raised in between give two idles and one tick.
    ZvTimerClass timer([&] { ++idles; }, [&] { ++ticks; });
    pump.RunIdle();
    timer.CameraAnimation = true;
    pump.RunIdle();
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(ticks, 1);
}

TEST_F(FrameTest, LightsFollowTheirSwitches) {
    MakeView(80, 60);
    GLCameraClass& c = *view->Camera();
    GLOneLightClass* sun = view->Lights()->Light(1);
    sun->IsOn = true;
    sun->Position = GLPointClass(0, 1, 0, 1); // stored w ignored for a directional light
    GLOneLightClass* lamp = view->Lights()->Light(2);
    lamp->IsOn = true;
    lamp->IsPointLight = true;
    lamp->IsSpotLight = true;
    lamp->SpotLight.Cutoff = 30;
    lamp->SpotLight.Exponent = 2;
    c.Eye = GLPointClass(7, 8, 9);
    view->Paint();
    // The paint writes w back: 0 makes a light directional, 1 gives it a place. The eye light is
    // moved to the camera's eye in the same frame.
    EXPECT_EQ(sun->Position.w, 0);
    EXPECT_EQ(lamp->Position.w, 1);
    const GLPointClass& eyeLight = view->Lights()->EyeLight()->Position;
    EXPECT_EQ(eyeLight.x, 7);
    EXPECT_EQ(eyeLight.z, 9);
    EXPECT_EQ(eyeLight.w, 1);

    // Light settings stay in the context after the frame, so they can be queried once it is
    // current again.
    ASSERT_TRUE(view->MakeCurrent(true));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    GLfloat v[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, v);
    EXPECT_EQ(v[3], 0);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, v);
    EXPECT_EQ(v[0], 30);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 0.9f);
    // The eye light's position, sent under the camera's model-view, lands on the eye: the origin of eye
    // space.
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    EXPECT_NEAR(v[0], 0, 1e-4);
    EXPECT_NEAR(v[2], 0, 1e-4);
    view->MakeCurrent(false);

    // Flat lighting sends full ambient and no diffuse or specular light. Each sum adds red, green
    // and blue, so 3 means all three are at 1.
    view->FlatLighting = true;
    view->Paint();
    ASSERT_TRUE(view->MakeCurrent(true));
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2}) {
        glGetLightfv(light, GL_AMBIENT, v);
        EXPECT_EQ(v[0] + v[1] + v[2], 3);
        glGetLightfv(light, GL_DIFFUSE, v);
        EXPECT_EQ(v[0] + v[1] + v[2], 0);
        glGetLightfv(light, GL_SPECULAR, v);
        EXPECT_EQ(v[0] + v[1] + v[2], 0);
    }
    // Changes the GL state directly, so it has to run while the context is still current.
    view->SetDefaultLighting();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    EXPECT_EQ(v[0], 1);
    view->MakeCurrent(false);
}

TEST(GLLightsTest, IndexedByGLLightNumber) {
    GLLightsClass lights(nullptr);
    EXPECT_EQ(lights.GetByIndex(GL_LIGHT0), lights.EyeLight());
    EXPECT_EQ(lights.GetByIndex(GL_LIGHT7)->GLLight(), unsigned(GL_LIGHT7));
    EXPECT_THROW(lights.GetByIndex(GL_LIGHT7 + 1), ERangeError);
    // The index is the GL constant itself, GL_LIGHT0 to GL_LIGHT7; a plain 7 is out of range.
    EXPECT_THROW(lights.GetByIndex(7), ERangeError);
    EXPECT_TRUE(lights.EyeLight()->IsOn);
    EXPECT_FALSE(lights.Light(1)->IsOn);
    EXPECT_FLOAT_EQ(lights.Light(1)->Ambient.Red, 0.1f);
    EXPECT_EQ(lights.Light(1)->SpotLight.Direction.z, -1);
    auto* replacement = new GLOneLightClass(nullptr, GL_LIGHT4);
    lights.SetByIndex(GL_LIGHT4, replacement);
    // The same pointer comes back, so the object is stored and not copied.
    EXPECT_EQ(lights.Light(4), replacement);
}
