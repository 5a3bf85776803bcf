// The form's frame: the ground clamp of the free camera, the status bar, the animation flag and the
// form's timers.
#include "tests/input/InputTestSupport.h"

#include <QLabel>
#include <QTimer>

#include <functional>

#include "project/DrivingThread.h"
#include "models/instances/ModelInstance.h"
#include "project/FrameClock.h"
#include "scenery/SceneryObjects.h"
#include "terrain/TerrainClass.h"
#include "tests/frames/FrameTestSupport.h"

using namespace input_test;
using B = TActiveFormX::ModeButtonType;

namespace {

// Eye and view point are lifted separately, each only when it is too low: with the eye at g + 5
// and the view point at g - 1, only the view point goes to g + 2. Satellite mode keeps a larger
// distance, g + 27 for the eye and g + 7 for the view point. Spinning, transparent ground and a
// place off the terrain (x = -500) switch the clamp off. CameraFree does so too while the eye is
// below the ground; with the eye at g + 3 the frame clears the flag and already lifts the view
// point.
TEST_F(InputTest, TheFreeCameraIsKeptTwoMetresAboveTheGround) {
    const double g = ground, h = g + 2;
    struct Case {
        const char* name;
        B button;
        MoveModeType mode;
        Point eye, viewPoint;
        bool cameraFree, transparentGround;
        Point wantEye, wantViewPoint;
        bool wantCameraFree;
    } cases[] = {
        {"look into the ground",
         B::ButtonLook,
         mLook,
         {100, g - 3, 60},
         {110, g - 1, 60},
         false,
         false,
         {100, h, 60},
         {110, h, 60},
         false},
        {"only the view point below",
         B::ButtonLook,
         mLook,
         {100, g + 5, 60},
         {110, g - 1, 60},
         false,
         false,
         {100, g + 5, 60},
         {110, h, 60},
         false},
        {"satellite",
         B::ButtonSatellite,
         mSatellite,
         {100, g + 1, 60},
         {100, g - 10, 60},
         false,
         false,
         {100, h + 25, 60},
         {100, h + 5, 60},
         false},
        {"spinning",
         B::ButtonSpin,
         mSpin,
         {100, g - 3, 60},
         {110, g - 3, 60},
         false,
         false,
         {100, g - 3, 60},
         {110, g - 3, 60},
         false},
        {"transparent ground",
         B::ButtonLook,
         mLook,
         {100, g - 3, 60},
         {110, g - 3, 60},
         false,
         true,
         {100, g - 3, 60},
         {110, g - 3, 60},
         false},
        {"in a tunnel",
         B::ButtonLook,
         mLook,
         {100, g - 3, 60},
         {110, g - 3, 60},
         true,
         false,
         {100, g - 3, 60},
         {110, g - 3, 60},
         true},
        {"out of the tunnel",
         B::ButtonLook,
         mLook,
         {100, g + 3, 60},
         {110, g - 3, 60},
         true,
         false,
         {100, g + 3, 60},
         {110, h, 60},
         false},
        {"off the ground",
         B::ButtonLook,
         mLook,
         {-500, g - 3, 60},
         {-490, g - 3, 60},
         false,
         false,
         {-500, g - 3, 60},
         {-490, g - 3, 60},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.button, c.mode, c.eye, c.viewPoint);
        form->CameraFree = c.cameraFree;
        DisplaySwitches[_TransparentGround] = c.transparentGround;
        form->PaintView();
        // Switched back before the checks, so the setting does not reach the next case or another
        // test.
        DisplaySwitches[_TransparentGround] = false;
        EXPECT_POINT_NEAR(Of(Camera().Eye), c.wantEye);
        EXPECT_POINT_NEAR(Of(Camera().ViewPoint), c.wantViewPoint);
        EXPECT_EQ(form->CameraFree, c.wantCameraFree);
    }
}

TEST_F(InputTest, EveryPaintedFrameShowsItsRateAndTheEyePosition) {
    Place(B::ButtonLook, mLook, {100, ground + 10, 60}, {110, ground + 10, 60});
    // A text planted in the panel proves that the frame replaces it, here with the position text
    // for the eye's x = 100 and z = 60.
    form->SetStatusText(2, "downloading");
    form->PaintView();
    std::string where;
    CurrentProject->terrain->FormatPositionText(where, 100, 60);
    EXPECT_EQ(form->StatusPanel(2)->text().toStdString(), where);
    EXPECT_NE(where, "downloading");
    const std::string rate = form->StatusPanel(1)->text().toStdString();
    // The rate itself depends on the machine, so only the four characters at the end are compared.
    EXPECT_EQ(rate.substr(rate.size() - 4), " fps");
}

TEST_F(InputTest, AnimationFollowsMovementAndTheModes) {
    TZvOpenGL& view = *form->View();
    // The hook is dereferenced throughout the test, so nothing below may run without it.
    ASSERT_TRUE(view.IdleHook);
    form->UpdateAnimating();
    EXPECT_FALSE(form->Animating);
    EXPECT_FALSE(view.IdleHook->ContinuousAnimation);
    form->SetEnvironmentMovement(true);
    EXPECT_TRUE(view.IdleHook->ContinuousAnimation);
    form->SetEnvironmentMovement(false);
    EXPECT_FALSE(view.IdleHook->ContinuousAnimation);
    // Fly mode is entered while nothing moves. After that the traffic alone has to switch
    // CustomPaint on and off again, with the mode unchanged.
    Click(B::ButtonFly);
    form->SetTrafficMovement(true);
    EXPECT_TRUE(form->Animating);
    // Flying while anything animates paints the flight itself.
    EXPECT_TRUE(view.Camera()->CustomPaint);
    form->SetTrafficMovement(false);
    EXPECT_FALSE(form->Animating);
    EXPECT_FALSE(view.Camera()->CustomPaint);
}

// Time that passed at rest must not count as movement: with an old stamp left in place, the first
// step would cover the whole pause in one jump.
TEST_F(InputTest, MovementThatStartsMeasuresNoTimeFromBefore) {
    FrameClock& clock = form->Clock();
    TDrivingThread& worker = form->DrivingThread();
    const struct {
        const char* name;
        std::function<void(bool)> set;
    } movements[] = {{"traffic", [&](bool on) { form->SetTrafficMovement(on); }},
                     {"environment", [&](bool on) { form->SetEnvironmentMovement(on); }}};
    for (const auto& m : movements) {
        SCOPED_TRACE(m.name);
        // A stamp of 1 plays a frame long past; any reset gives a greater value.
        clock.LastFrameStamp = 1;
        worker.LastStepStamp = 1;
        m.set(true);
        EXPECT_GT(clock.LastFrameStamp, 1);
        // Frame clock and driving thread take the very same stamp, so both measure their next step
        // from one moment.
        EXPECT_EQ(worker.LastStepStamp, clock.LastFrameStamp);
        const int64_t stamp = clock.LastFrameStamp;
        // Already moving: nothing is reset.
        m.set(true);
        EXPECT_EQ(clock.LastFrameStamp, stamp);
        // Stopped again, so that the environment case also starts from rest and not with the
        // traffic already moving.
        m.set(false);
    }
    // The paint stamp is separate from the two above and is renewed by a change of mode, without
    // any movement being started.
    clock.LastPaintStamp = 1;
    Click(B::ButtonInOut);
    EXPECT_GT(clock.LastPaintStamp, 1);
}

// dateTime counts in days, so 1/86400 is one second and 1/1440 one minute. With the interval of
// 1000 ms the scene's clock moves by one of these per real second, forwards or backwards. The
// handler is called directly, so the test does not wait for a tick.
TEST_F(InputTest, TheTimeOfDayTimerStepsTheClockAsScriptsSetIt) {
    struct Case {
        bool minutes, backward;
        double step;
    } cases[] = {{false, false, 1.0 / 86400},
                 {true, false, 1.0 / 1440},
                 {false, true, -1.0 / 86400},
                 {true, true, -1.0 / 1440}};
    for (const Case& c : cases) {
        // Set anew for each case, so the steps do not add up.
        CurrentProject->dateTime = 46000.5;
        form->TimeInMinutes = c.minutes;
        form->TimeBackward = c.backward;
        form->TimerSunAndMoonTimer();
        EXPECT_DOUBLE_EQ(CurrentProject->dateTime, 46000.5 + c.step) << c.minutes << c.backward;
    }
    EXPECT_EQ(form->TimerSunAndMoon()->interval(), 1000);
}

// The speed key shows a message and thereby starts the timer. Its handler stops it again, so one
// message gets one period of 5 seconds and the timer does not go on ticking.
TEST_F(InputTest, TheMessageTimerRunsUntilItsFirstTick) {
    Click(B::ButtonFly);
    Key(Qt::Key_Up);
    EXPECT_TRUE(form->TimerMessages()->isActive());
    EXPECT_EQ(form->TimerMessages()->interval(), 5000);
    form->TimerMessagesTimer();
    EXPECT_FALSE(form->TimerMessages()->isActive());
}

// The plane is left without a model and a path on purpose. A frame that gave up on it would miss
// its count or leave the emptied position panel blank, so both are checked over two frames.
TEST_F(InputTest, AScenePlaneWithoutModelOrPathStillLetsTheFramesDraw) {
    auto* plane = new PlaneInstanceClass(CurrentProject);
    CurrentProject->movingObjects.push_back(plane);
    form->SetTrafficMovement(true);
    const int64_t frames = form->Clock().FrameCounter;
    form->SetStatusText(2, "");
    form->PaintView();
    form->PaintView();
    EXPECT_EQ(form->Clock().FrameCounter, frames + 2);
    EXPECT_FALSE(form->StatusPanel(2)->text().isEmpty());
    form->SetTrafficMovement(false);
}

// Opening a scene has to undo the mode, the pause and the traffic together, and leave ButtonLook
// down. Flags and buttons are checked apart because they are separate states: a flag could be
// cleared while its button stays down.
TEST_F(InputTest, OpeningAnotherSceneEndsTheModeAndTrafficMovement) {
    const struct {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"driving", [&] { form->StartDriving(); }},
        {"flying a flight path", [&] { form->StartFlightPath(); }},
        {"a paused drive",
         [&] {
             // A pause consists of the flag and the checked button, so the case sets both and both
             // must be gone afterwards.
             form->StartDriving();
             form->DrivePaused = true;
             form->ButtonPause()->setChecked(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        form->SetTrafficMovement(true);
        form->OpenScene(env.Root() + "/ground.rd");
        ASSERT_NE(CurrentProject, nullptr);
        EXPECT_FALSE(form->Driving);
        EXPECT_FALSE(form->FlyingPath);
        EXPECT_FALSE(form->DrivePaused);
        EXPECT_FALSE(form->TrafficMovement);
        EXPECT_FALSE(form->IsDown(B::ButtonDrive));
        EXPECT_FALSE(form->IsDown(B::ButtonFlightPath));
        EXPECT_TRUE(form->IsDown(B::ButtonLook));
        EXPECT_FALSE(form->ButtonPause()->isChecked());
    }
}

// The frame that acts on the request also clears it; otherwise each later frame would repeat the
// work.
TEST_F(InputTest, APendingReloadRebuildsTheRoadsOnceAtTheNextFrame) {
    form->ReloadPending = true;
    form->PaintView();
    EXPECT_FALSE(form->ReloadPending);
}

// The target is the object's position raised by its radius. It lies 30 m along x and 40 m along z
// from the eye, so a view point 2 m ahead is about 1.2 m further in x and 1.6 m in z. Without a
// flight the followed object has no influence.
TEST_F(InputTest, AFlightLookingAtAnObjectAimsTwoMetresAheadAtItsTop) {
    auto model = frame_test::BoxModel(-1, -1, -1, 1, 1, 1, 0x0000FF);
    auto* box = new ModelInstanceClass(CurrentProject);
    CurrentProject->ModelInstances.push_back(box);
    box->Model = model.get();
    box->Position = {130, float(ground + 4), 100, 1};
    // The bounds depend on the model, so they are updated after it is set. A radius of 0 would
    // make the top and the position the same point and the test would prove less.
    box->UpdateBounds();
    ASSERT_GT(box->Radius, 0);
    const Point eye{100, ground + 10, 60};
    Place(B::ButtonLook, mLook, eye, {110, ground + 10, 60});
    // Values other than 0 make the reset by the flight visible. The pass without a flight has to
    // come first, because the flying pass sets both to 0.
    form->View()->HeadTurn = 30;
    form->View()->HeadTilt = 10;
    form->FollowedInstance = box;
    for (bool flying : {false, true}) {
        form->FlyingPath = flying;
        form->PaintView();
        const Point want = flying ? Towards(eye, {130, ground + 4 + box->Radius, 100}, 2) : Point{110, ground + 10, 60};
        EXPECT_POINT_NEAR(Of(Camera().ViewPoint), want);
        EXPECT_EQ(form->View()->HeadTurn, flying ? 0 : 30);
        EXPECT_EQ(form->View()->HeadTilt, flying ? 0 : 10);
    }
    // From the object's very top there is no direction to look in: the view point stays.
    const Point top{box->Position.x, float(box->Position.y + box->Radius), box->Position.z};
    Place(B::ButtonLook, mLook, top, {140, top.y, 100});
    form->PaintView();
    EXPECT_POINT_NEAR(Of(Camera().ViewPoint), (Point{140, top.y, 100}));
    form->FlyingPath = false;
    form->FollowedInstance = nullptr;
}

// With a positive waveSpeed the phase runs downwards, so a moving frame leaves it below 0. At rest
// it has to stay exactly 0.
TEST_F(InputTest, FlagsWaveWithEachFrameOnlyWhileTheEnvironmentMoves) {
    auto* flag = new FlagInstanceClass(CurrentProject);
    CurrentProject->FlagInstances.push_back(flag);
    flag->waveSpeed = 0.5;
    for (bool moving : {false, true}) {
        form->SetEnvironmentMovement(moving);
        flag->phase = 0;
        form->PaintView();
        if (moving)
            EXPECT_LT(flag->phase, 0);
        else
            EXPECT_EQ(flag->phase, 0);
    }
    form->SetEnvironmentMovement(false);
}

// Each cockpit picture has one plain colour, so counting pixels tells which one was drawn. Of the
// 160 x 120 = 19200 pixels more than half, over 9600, must have the expected colour, and the other
// colour must stay at or below that. Where no cockpit is wanted, neither may pass the half.
TEST_F(InputTest, TheCockpitShowsThePlaneWhileFlyingAndTheCarWhileDriving) {
    constexpr uint32_t kPlane = 0xFFFF0000u, kCar = 0xFF00FF00u;
    input_test::CockpitPictures pictures(kPlane, kCar);
    Place(B::ButtonLook, mLook, {100, ground + 10, 60}, {110, ground + 10, 60});
    constexpr int W = 160, H = 120;
    // Drive and path flight stay paused: the frame then steps neither the car nor the pilot.
    form->ButtonPause()->setChecked(true);
    form->DrivePaused = true;
    struct Case {
        const char* name;
        B button;
        bool cockpit;
        uint32_t want; // 0: no cockpit
    } cases[] = {
        {"looking about", B::ButtonLook, true, 0},
        {"flying about", B::ButtonFly, true, kPlane},
        {"flying about, cockpit off", B::ButtonFly, false, 0},
        {"flying a flight path", B::ButtonFlightPath, true, kPlane},
        {"driving", B::ButtonDrive, true, kCar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button is only set down, not clicked: a click on ButtonFlightPath can open the
        // flight dialog, which would wait for an answer.
        form->SetDown(c.button, true);
        DisplaySwitches[_Cockpit] = c.cockpit;
        form->View()->RenderToBitmap(W, H, false);
        // Switched off before the ASSERT, which may leave the test early.
        DisplaySwitches[_Cockpit] = false;
        const TBitmap* frame = form->View()->OffscreenBitmap.get();
        ASSERT_NE(frame, nullptr);
        int plane = 0, car = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The mask drops the top byte, so only the three colour bytes are compared, here
                // and for the two constants.
                const uint32_t p = frame->Pixel(x, y) & 0xFFFFFFu;
                plane += p == (kPlane & 0xFFFFFFu);
                car += p == (kCar & 0xFFFFFFu);
            }
        EXPECT_EQ(plane > W * H / 2, c.want == kPlane) << plane;
        EXPECT_EQ(car > W * H / 2, c.want == kCar) << car;
    }
    // The pause and the mode were set by hand, so they are taken back by hand, too.
    form->DrivePaused = false;
    form->ButtonPause()->setChecked(false);
    form->SetDown(B::ButtonLook, true);
}

} // namespace
