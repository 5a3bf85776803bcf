/*
 * Puts a camera through its own movement methods and through the view's mouse, timer and idle
 * entry points, then compares the eye and view point with positions worked out by hand. Presses
 * and moves set the view's drag state, and a later tick or release turns that state into motion.
 * Time passes only when a test advances the pump, runs its idle step or calls the tick directly.
 * Drag distances are scaled by the 200 x 100 control, which is why those two sizes keep turning up
 * in the expected values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Cursors.h"
#include "ViewTestSupport.h"

using view_test::ViewTest;

namespace {

// The tolerance is absolute and applies to each coordinate separately, so a caller working with
// small displacements has to pass a tighter one.
void ExpectPoint(const GLPointClass& p, double x, double y, double z, double tolerance = 1e-4) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

} // namespace

// Fixture with a headless 200 x 100 view and its camera. Changing that size changes nearly every
// expected drag result below.
class CameraTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be checked
        // again before a view is built.
        if (IsSkipped()) return;
        view = std::make_unique<TZvOpenGL>(HeadlessSurfaceSource(), 200, 100);
        camera = view->Camera();
        // The screen cursor is not part of the view, so a shape left by an earlier test would
        // still be set here.
        platform::SetScreenCursor(platform::crDefault);
    }
    // Borrowed from the view, which has to outlive it; stays null when the test is skipped.
    GLCameraClass* camera = nullptr;
};

TEST_F(CameraTest, ResetAndEyeDistance) {
    camera->Eye = GLPointClass(3, 4, 0);
    camera->ViewPoint = GLPointClass(0, 0, 0);
    EXPECT_DOUBLE_EQ(camera->GetEyeDistance(), 5);
    // With false the eye moves and the view point stays: the distance goes from 5 to 10, so (3, 4,
    // 0) doubles to (6, 8, 0).
    camera->SetEyeDistance(false, 10);
    ExpectPoint(camera->Eye, 6, 8, 0);
    // With true the view point moves instead. It lands 5 short of the eye along the same line: (6,
    // 8, 0) less 5 x (0.6, 0.8, 0) is (3, 4, 0).
    camera->SetEyeDistance(true, 5);
    ExpectPoint(camera->ViewPoint, 3, 4, 0);
    ExpectPoint(camera->Eye, 6, 8, 0);
    camera->UpsideDown = true;
    camera->ViewAngle = 50;
    camera->Reset();
    ExpectPoint(camera->Eye, 45, 10, 45);
    ExpectPoint(camera->ViewPoint, 0, 0, 0);
    EXPECT_EQ(camera->ViewAngle, 30);
    EXPECT_FALSE(camera->UpsideDown);
}

// Kinds 0, 1 and 2 move right, down the screen and forward relative to the line of sight, while 3
// and 4 move along world z and x. Eye and view point shift by the same vector, so distance and
// direction survive. Kind 9 stands for an unknown kind, which moves nothing.
TEST_F(CameraTest, TranslateKinds) {
    struct Case {
        int kind;
        double amount;
        double eye0[3], eye[3], viewPoint[3];
    } cases[] = {
        // Looking along -z from (0, 0, 10): right of the line of sight is +x.
        {0, 2, {0, 0, 10}, {2, 0, 10}, {2, 0, 0}},
        // Level sight: kind 1 moves straight down the screen.
        {1, 1, {0, 0, 10}, {0, -1, 10}, {0, -1, 0}},
        // Looking down from above +x (elevation 53 degrees): down the screen is (0.8, -0.6, 0).
        {1, 2, {3, 4, 0}, {4.6, 2.8, 0}, {1.6, -1.2, 0}},
        // The same seen from above +z: the horizontal part turns with the azimuth.
        {1, 1, {0, 8, 6}, {0, 7.4, 6.8}, {0, -0.6, 0.8}},
        // Looking up from below -x: down the screen is again (0.8, -0.6, 0).
        {1, 1, {-3, -4, 0}, {-2.2, -4.6, 0}, {0.8, -0.6, 0}},
        {2, 4, {0, 0, 10}, {0, 0, 6}, {0, 0, -4}},
        {3, 2.5, {0, 0, 10}, {0, 0, 12.5}, {0, 0, 12.5}},
        {4, -3, {0, 0, 10}, {-3, 0, 10}, {-3, 0, 0}},
        {9, 5, {0, 0, 10}, {0, 0, 10}, {0, 0, 0}},
    };
    // Each case about the origin and away from it: only the line of sight counts.
    for (const double o : {0.0, 3.0})
        for (const auto& k : cases) {
            // The three offsets differ in size and sign, (3, -1.5, 6) for the second pass, so
            // mixing up two axes or measuring from the origin would show.
            const double off[3] = {o, -o / 2, o * 2};
            camera->Eye =
                GLPointClass(float(k.eye0[0] + off[0]), float(k.eye0[1] + off[1]), float(k.eye0[2] + off[2]));
            camera->ViewPoint = GLPointClass(float(off[0]), float(off[1]), float(off[2]));
            camera->Translate(k.kind, k.amount);
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " from " << k.eye0[0] << ", " << k.eye0[1]
                                            << ", " << k.eye0[2] << " moved by " << o);
            ExpectPoint(camera->Eye, k.eye[0] + off[0], k.eye[1] + off[1], k.eye[2] + off[2]);
            ExpectPoint(camera->ViewPoint, k.viewPoint[0] + off[0], k.viewPoint[1] + off[1],
                        k.viewPoint[2] + off[2]);
        }
    // Coinciding points: no direction, nothing moves (rather than NaN).
    camera->Eye = camera->ViewPoint = GLPointClass(1, 1, 1);
    // Moving forward needs a direction, and a zero-length line of sight has none to normalise.
    camera->Translate(2, 3);
    ExpectPoint(camera->Eye, 1, 1, 1);
}

TEST_F(CameraTest, SatelliteTranslationKeepsTheViewPointBelowTheEye) {
    camera->SetMoveMode(mSatellite);
    camera->Eye = GLPointClass(5, 100, 7);
    // The view point starts 0.001 off the eye's z. Adding equal amounts to both points would keep
    // that gap, so the equality below holds only if the move puts the view point straight under
    // the eye again.
    camera->ViewPoint = GLPointClass(5, 0, 7.001f);
    camera->Translate(3, 4);
    camera->Translate(4, -2);
    ExpectPoint(camera->Eye, 3, 100, 11);
    EXPECT_FLOAT_EQ(camera->ViewPoint.x, camera->Eye.x);
    EXPECT_FLOAT_EQ(camera->ViewPoint.z, camera->Eye.z);
}

TEST_F(CameraTest, OrbitOverThePoleTurnsTheCameraUpsideDown) {
    camera->Eye = GLPointClass(10, 0, 0);
    camera->ViewPoint = GLPointClass(0, 0, 0);
    // Direction 0 turns about the vertical axis, taking the eye from +x to +z at an unchanged
    // height.
    camera->OrbitEye(0, 90);
    ExpectPoint(camera->Eye, 0, 0, 10);
    camera->OrbitEye(1, 80);
    EXPECT_FALSE(camera->UpsideDown);
    // 80 + 20 gives an elevation of 100 degrees, past the pole at 90. The eye's z becomes 10 x cos
    // 100, about -1.7, and the flag records that up has flipped.
    camera->OrbitEye(1, 20);
    EXPECT_TRUE(camera->UpsideDown);
    EXPECT_NEAR(camera->GetEyeDistance(), 10, 1e-4);
    // Over the pole the eye is on the far side, not clamped at the top.
    EXPECT_LT(camera->Eye.z, 0);
    // Entering satellite mode keeps the flag, while entering spin mode clears it.
    camera->SetMoveMode(mSatellite);
    EXPECT_TRUE(camera->UpsideDown);
    camera->SetMoveMode(mSpin);
    EXPECT_FALSE(camera->UpsideDown);
}

TEST_F(CameraTest, TurnViewMovesTheViewPointAboutTheEye) {
    camera->Eye = GLPointClass(0, 0, 0);
    camera->ViewPoint = GLPointClass(10, 0, 0);
    camera->TurnView(0, 90);
    ExpectPoint(camera->ViewPoint, 0, 0, 10);
    ExpectPoint(camera->Eye, 0, 0, 0);
    // Raising the sight by 30 degrees at a distance of 10 lifts the view point by 10 x sin 30 = 5.
    camera->TurnView(1, 30);
    EXPECT_NEAR(camera->ViewPoint.y, 5, 1e-4);
}

// No MouseUp is sent, so the mode change alone has to stop the timer that the press started and
// mark the mouse as released. Otherwise the old drag would go on under the new mode.
TEST_F(CameraTest, ModeChangesStopTheAnimationAndFlyAtReleasesTheMouse) {
    camera->SetMoveMode(mMove);
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    EXPECT_TRUE(pump.IsTimerSet(view.get(), 1));
    EXPECT_EQ(pump.TimerInterval(view.get(), 1), 10u);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crMove);
    camera->SetMoveMode(mFlyAt);
    EXPECT_FALSE(pump.IsTimerSet(view.get(), 1));
    EXPECT_TRUE(view->MouseReleased);
}

TEST_F(CameraTest, FullSpeedTimerAnimatesThroughTheIdleHook) {
    // The hook's callback is the same tick the window timer would run, so only the source of the
    // ticks changes.
    view->IdleHook = std::make_unique<ZvTimerClass>(nullptr, [this] { view->AnimationTick(); });
    camera->FullSpeedTimer = true;
    camera->SetMoveMode(mInOut);
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    EXPECT_TRUE(view->IdleHook->CameraAnimation);
    EXPECT_FALSE(pump.IsTimerSet(view.get(), 1));
    // The move only records the mouse position; the camera itself advances on the idle step below.
    view->MouseMove(ssLeft, 10, 0); // upwards: forward
    double before = camera->GetEyeDistance();
    EXPECT_FALSE(pump.RunIdle());
    // Eye and view point move together.
    EXPECT_NEAR(camera->GetEyeDistance(), before, 1e-3);
    // Ten pixels up on a height of 100 give a step of 2 x 10 / 100 = 0.2 along the sight. The x
    // share is 45 / before, with before about 64.4, so x drops by about 0.14.
    EXPECT_NEAR(camera->Eye.x, 45 - 0.2 * 45 / before * std::sqrt(2) / std::sqrt(2), 1e-3);
    view->MouseUp(TMouseButton::mbLeft, ssLeft, 10, 0);
    EXPECT_FALSE(view->IdleHook->CameraAnimation);
}

TEST_F(CameraTest, SpinningOrbitsOnEveryTickUntilSwitchedOff) {
    camera->SetMoveMode(mSpin);
    camera->Eye = GLPointClass(10, 0, 0);
    // Spinning starts the timer by itself, without a mouse press.
    camera->SetSpinning(true);
    EXPECT_TRUE(pump.IsTimerSet(view.get(), 1));
    // Before the first click the mouse counts as held: one pixel's worth per tick.
    pump.Advance(10);
    // A full width of 200 pixels stands for 180 degrees, so one pixel turns the eye by 0.9
    // degrees.
    EXPECT_NEAR(std::atan2(camera->Eye.z, camera->Eye.x) * 180 / M_PI, 180.0 / 200, 1e-3);
    camera->SetSpinning(false);
    EXPECT_FALSE(pump.IsTimerSet(view.get(), 1));
}

// The step per tick is twice the offset from the press point divided by the control's size: 2 x
// 100 / 200 = 1 across and 2 x 50 / 100 = 1 down. In satellite mode the vertical offset runs along
// z and the view point ends under the eye. Look and none leave both points alone.
TEST_F(CameraTest, ContinuousMovesPerMode) {
    struct Case {
        MoveModeType mode;
        int dx, dy;
        double eye[3], viewPoint[3];
    } cases[] = {
        // 200 x 100 control, eye at (0, 0, 10) looking at the origin.
        {mInOut, 0, -50, {0, 0, 9}, {0, 0, -1}}, {mMove, 100, 0, {1, 0, 10}, {1, 0, 0}},
        {mMove, 0, 50, {0, -1, 10}, {0, -1, 0}}, {mSatellite, 100, 50, {1, 0, 11}, {1, 0, 11}},
        {mLook, 100, 50, {0, 0, 10}, {0, 0, 0}}, {mNone, 100, 50, {0, 0, 10}, {0, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.mode));
        camera->SetMoveMode(k.mode);
        // Placed after the mode change, so that each case starts from the same two points whatever
        // the previous one left.
        camera->Eye = GLPointClass(0, 0, 10);
        camera->ViewPoint = GLPointClass(0, 0, 0);
        view->PressX = 100;
        view->PressY = 50;
        view->LastX = 100 + k.dx;
        view->LastY = 50 + k.dy;
        // The drag state is written by hand instead of through MouseDown, and a tick moves the
        // camera only while the button counts as held.
        view->MouseReleased = false;
        view->AnimationTick();
        ExpectPoint(camera->Eye, k.eye[0], k.eye[1], k.eye[2]);
        ExpectPoint(camera->ViewPoint, k.viewPoint[0], k.viewPoint[1], k.viewPoint[2]);
    }
}

TEST_F(CameraTest, FlyingStepsByTimeAndRolls) {
    camera->FlyingSpeed = 3.6; // km/h: one metre a second
    camera->SetMoveMode(mFlyAt);
    camera->Eye = GLPointClass(0, 0, 10);
    camera->ViewPoint = GLPointClass(0, 0, 0);
    // A fixed frame time takes the real clock out of the step length, which in this mode is speed
    // times elapsed time.
    view->FixedFrameTime = 1000;
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 100, 50);
    view->MouseMove(ssLeft | ssShift, 100, 50);
    EXPECT_TRUE(view->FastFlying);
    view->AnimationTick();
    // 1000 ms at 3.6 km/h = 1 m, five times while Shift is held.
    ExpectPoint(camera->Eye, 0, 0, 5);
    EXPECT_EQ(view->Roll, 0);
    view->MouseMove(ssLeft, 120, 50);
    EXPECT_FALSE(view->FastFlying);
    view->AnimationTick();
    EXPECT_DOUBLE_EQ(view->Roll, 2);
    // Turned by 20 / 200 x 3 degrees on the window timer, then 1 m along the new line of sight.
    const double turn = 0.3 * M_PI / 180;
    // The turn comes before the step. The eye is at z 5 with the view point 10 ahead; once the
    // sight has swung by 0.3 degrees both advance 1, leaving the view point 11 along the new line
    // from the old eye.
    ExpectPoint(camera->Eye, std::sin(turn), 0, 5 - std::cos(turn), 1e-5);
    ExpectPoint(camera->ViewPoint, 11 * std::sin(turn), 0, 5 - 11 * std::cos(turn), 1e-5);

    camera->SetMoveMode(mFly);
    camera->FlyingRoll = true;
    // In this mode the speed is a distance per tick: the eye moves 0.5 although the fixed frame
    // time is still 1000 ms.
    camera->FlyingSpeed = 0.5;
    camera->Eye = GLPointClass(0, 0, 10);
    camera->ViewPoint = GLPointClass(0, 0, 0);
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 100, 50);
    view->MouseMove(ssLeft, 100, 50);
    view->AnimationTick();
    ExpectPoint(camera->Eye, 0, 0, 9.5);
    // Shift flies five steps a tick here too.
    view->MouseMove(ssLeft | ssShift, 100, 50);
    view->AnimationTick();
    ExpectPoint(camera->Eye, 0, 0, 7);
    view->MouseMove(ssLeft, 100, 50);
    view->Roll = 25;
    int paints = 0;
    view->OnPaint = [&](int32_t mode) { paints += mode == 0x1C00; };
    view->WMCreate();
    view->MakeCurrent(false);
    // The release levels the roll before it returns, in steps of 10 with the last one cut short at
    // zero. No timer is advanced here, so the frames have to be painted inside the call.
    view->MouseUp(TMouseButton::mbLeft, ssLeft, 100, 50);
    // 25 -> 15 -> 5 -> 0, a frame after each step.
    EXPECT_EQ(view->Roll, 0);
    EXPECT_EQ(paints, 3);
}

TEST_F(CameraTest, SpinDragOrbitsAndShiftDragPansAfterFourPixels) {
    camera->SetMoveMode(mSpin);
    camera->Eye = GLPointClass(10, 0, 0);
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 50, 50);
    view->MouseMove(ssLeft, 70, 50);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crRotate3D);
    EXPECT_NEAR(std::atan2(camera->Eye.z, camera->Eye.x) * 180 / M_PI, 20.0 / 200 * 180, 1e-3);
    EXPECT_EQ(view->InvalidateCount, 1);
    view->MouseUp(TMouseButton::mbLeft, ssLeft, 70, 50);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);

    view->MouseDown(TMouseButton::mbLeft, ssLeft | ssShift, 50, 50);
    // Four pixels on each axis is still within the click tolerance, so the pan has not begun and
    // the cursor keeps its shape.
    view->MouseMove(ssLeft | ssShift, 54, 46);
    EXPECT_EQ(view->PanX, 0);
    EXPECT_NE(platform::ScreenCursor(), TZvOpenGL::crHandMove);
    // The fifth pixel starts the pan and changes the cursor, but this position only becomes the
    // reference point. Without that the picture would jump by the tolerance.
    view->MouseMove(ssLeft | ssShift, 55, 50);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crHandMove);
    EXPECT_EQ(view->PanX, 0);
    view->MouseMove(ssLeft | ssShift, 65, 45);
    // Measured from (55, 50): 10 pixels right over 200 / 4 is 0.2, and 5 pixels up over 100 / 4 is
    // also 0.2, with up counted as positive.
    EXPECT_DOUBLE_EQ(view->PanX, 10 / (200 / 4.0));
    EXPECT_DOUBLE_EQ(view->PanY, 5 / (100 / 4.0));
}

TEST_F(CameraTest, ModifierDragsRaiseMoveAndRotate) {
    camera->SetMoveMode(mSpin);
    camera->Eye = GLPointClass(10, 0, 0);
    camera->ViewPoint = GLPointClass(0, 0, 0);
    std::vector<std::array<double, 3>> moves;
    std::vector<double> rotations;
    view->OnMove = [&](double x, double y, double z) { moves.push_back({x, y, z}); };
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 100, 50);
    // Ctrl+Shift without an OnRotate handler falls through to the Ctrl rule.
    view->MouseMove(ssLeft | ssCtrl | ssShift, 108, 50);
    ASSERT_EQ(moves.size(), 1u);
    // Heading along -x: a drag to the right (dx 1) moves towards -z in plan.
    EXPECT_NEAR(moves[0][0], 0, 1e-9);
    EXPECT_NEAR(moves[0][2], -1, 1e-9);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crMoveAbout);
    view->OnRotate = [&](double a) { rotations.push_back(a); };
    view->MouseMove(ssLeft | ssCtrl | ssShift, 118, 50);
    EXPECT_EQ(moves.size(), 1u);
    ASSERT_EQ(rotations.size(), 1u);
    // The last point stays where the Ctrl drag left it.
    EXPECT_DOUBLE_EQ(rotations[0], 10 / 200.0 * 100);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crRotateAbout);
    view->MouseMove(ssLeft | ssAlt, 118, 60);
    ASSERT_EQ(moves.size(), 2u);
    // Height follows the vertical drag with 25 units to the full height; dragging down 10 pixels
    // lowers by 2.5.
    EXPECT_DOUBLE_EQ(moves[1][1], -10 / 100.0 * 25);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crUpDown);
    EXPECT_TRUE(view->ModifierDrag);
    // No camera orbit happened during modifier drags.
    ExpectPoint(camera->Eye, 10, 0, 0);
    view->MouseMove(ssLeft, 118, 60);
    EXPECT_FALSE(view->ModifierDrag);

    camera->SetMoveMode(mSatellite);
    view->MouseMove(ssLeft | ssCtrl, 128, 60);
    // Satellite mode ignores the heading: right on the screen is +x in plan, where spin mode would
    // have given -z for this eye.
    EXPECT_DOUBLE_EQ(moves.back()[0], 10 / 200.0 * 25);
    EXPECT_DOUBLE_EQ(moves.back()[2], 0);
}

TEST_F(CameraTest, ClicksWithinFourPixelsRaiseOnClickAndPick) {
    view->WMCreate();
    view->MakeCurrent(false);
    camera->SetMoveMode(mMove);
    // The limit is four pixels on each axis separately, not a distance: (4, -4) is a click
    // although it is about 5.7 pixels away, while (4, 5) is a drag.
    struct Case {
        int dx, dy;
        bool click;
    } cases[] = {{0, 0, true},   {4, -4, true},  {-4, 4, true}, {5, 0, false},
                 {-5, 0, false}, {0, -5, false}, {0, 5, false}, {4, 5, false}};
    for (const auto& k : cases) {
        int clicks = 0, selects = 0;
        view->OnClick = [&](TMouseButton, TShiftState, int32_t, int32_t) { ++clicks; };
        view->OnSelect = [&](TShiftState, int32_t) { ++selects; };
        view->MouseDown(TMouseButton::mbLeft, ssLeft, 50, 50);
        view->MouseMove(ssLeft, 50 + k.dx, 50 + k.dy);
        view->MouseUp(TMouseButton::mbLeft, 0, 50 + k.dx, 50 + k.dy);
        EXPECT_EQ(clicks, k.click ? 1 : 0) << k.dx << "," << k.dy;
        EXPECT_EQ(selects, k.click ? 1 : 0) << k.dx << "," << k.dy;
        EXPECT_TRUE(view->MouseReleased);
    }
    // Turning selection off suppresses the pick but not the click event.
    view->SelectObjects = false;
    int clicks = 0, selects = 0;
    view->OnClick = [&](TMouseButton, TShiftState, int32_t, int32_t) { ++clicks; };
    view->OnSelect = [&](TShiftState, int32_t) { ++selects; };
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 50, 50);
    view->MouseUp(TMouseButton::mbLeft, 0, 50, 50);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(selects, 0);
}

TEST_F(CameraTest, DoubleClickSwallowsTheNextPress) {
    camera->SetMoveMode(mMove);
    int doubles = 0;
    view->OnDblClick = [&] { ++doubles; };
    view->DblClick();
    EXPECT_EQ(doubles, 1);
    // The double click makes the view drop exactly one press; the one after it starts a drag as
    // usual.
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    EXPECT_FALSE(view->Dragging);
    EXPECT_FALSE(pump.IsTimerSet(view.get(), 1));
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    EXPECT_TRUE(view->Dragging);
}

TEST_F(CameraTest, IgnoredMouseAndRightButtonDoNothing) {
    camera->SetMoveMode(mMove);
    view->IgnoreMouse = true;
    view->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
    EXPECT_FALSE(view->Dragging);
    view->IgnoreMouse = false;
    // With the mouse enabled again, the right button still starts no drag.
    view->MouseDown(TMouseButton::mbRight, ssRight, 10, 10);
    EXPECT_FALSE(view->Dragging);
}
