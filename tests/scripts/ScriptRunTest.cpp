// Scripts played on the shown form at a fixed frame rate, frame by frame.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <initializer_list>

#include "control/ActiveFormX.h"
#include "control/ScriptEngineClass.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/MediaPlayer.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/ShorelineClass.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "tests/scripts/ScriptTestSupport.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/ZvTimer.h"
#include <GL/gl.h>

namespace scripts_test {

// Plays short scripts on a shown form and checks when actions run, how lasting motions progress
// and what a run gives back when it ends or is stopped. Script builds the action list,
// StartScriptRun hands it to a new engine, and Frames advances the form, and with it the run, by
// 0.04 seconds a frame at kRate. Tests therefore pick frame counts that land just before or after
// an action's time. A run ends after its last action, and the finished engine is freed one frame
// later. The later tests call the form's message, sound and video methods directly.
TEST_F(ScriptRun, ActionsRunOnlyOnceTheirTimeIsStrictlyPassed) {
    DisplaySwitches[_Clouds] = false;
    DisplaySwitches[_Fog] = false;
    // A row gives time, code, whole number, fraction and flag. The closing action at 9 seconds
    // holds the run open, because a run ends with its last action.
    ScriptClass* s = Script({{0, _saFog, 0, 0, true}, {0.08, _saClouds, 0, 0, true}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    ASSERT_NE(Engine(), nullptr);
    Frames(1);
    // One frame at 25 a second is 0.04, which is past 0 but not past 0.08, so fog has run and
    // clouds have not.
    EXPECT_DOUBLE_EQ(Engine()->Elapsed(), 0.04);
    EXPECT_TRUE(DisplaySwitches[_Fog]);
    EXPECT_FALSE(DisplaySwitches[_Clouds]);
    Frames(1);
    // 0.08 is not past 0.08.
    EXPECT_DOUBLE_EQ(Engine()->Elapsed(), 0.08);
    EXPECT_FALSE(DisplaySwitches[_Clouds]);
    Frames(1);
    EXPECT_TRUE(DisplaySwitches[_Clouds]);
    // However long the frames take, each advances the script by a twenty-fifth of a second.
    Frames(22);
    EXPECT_NEAR(Engine()->Elapsed(), 1.0, 1e-12);
}

TEST_F(ScriptRun, ActionsOfOneStepRunInListOrder) {
    // Each switch is set twice at time 0 and the later row must win: fog ends off and sky ends on.
    // Running them in another order would show in one of the two.
    ScriptClass* s = Script({{0, _saFog, 0, 0, true}, {0, _saFog, 0, 0, false}, {0, _saSky, 0, 0, false},
                             {0, _saSky, 0, 0, true}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    EXPECT_FALSE(DisplaySwitches[_Fog]);
    EXPECT_TRUE(DisplaySwitches[_Sky]);
}

TEST_F(ScriptRun, ATurnEndsExactlyAtItsAngle) {
    LookAlongX();
    // The remainder used on the differences below folds them into -180 to 180, so a turn that
    // crosses the 0/360 boundary still compares correctly.
    const double start = Heading();
    ScriptClass* s = Script({{0, _saTurnHeading, 0, 90}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    // Each frame turns 45 / 25 = 1.8 degrees, so 25 frames make 45.
    Frames(25);
    // 45 degrees a second.
    EXPECT_NEAR(std::remainder(Heading() - start, 360), 45, 1e-3);
    EXPECT_FALSE(s->Action(1).done);
    // The full 90 degrees need 50 frames and this brings the total to 55, so the last five would
    // expose an overshoot.
    Frames(30);
    EXPECT_NEAR(std::remainder(Heading() - start, 360), 90, 1e-3);
    EXPECT_TRUE(s->Action(1).done);
    // A finished motion empties its slot: -1 means no action holds it. The amount has to return to
    // 0 because a following turn counts what is left there as already turned.
    EXPECT_EQ(Engine()->Motion(ScriptEngineClass::mkTurnHeading).active, -1);
    EXPECT_EQ(Engine()->Motion(ScriptEngineClass::mkTurnHeading).amount, 0);
}

TEST_F(ScriptRun, ASecondTurnTakesOverTheAmountAlreadyTurned) {
    LookAlongX();
    const double start = Heading();
    ScriptClass* s = Script({{0, _saTurnHeading, 0, 90}, {1.0, _saTurnHeading, 0, 90}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    // These 25 frames reach exactly 1.0, which the second turn's time does not yet count as
    // passed, so the first is still running at 45 degrees.
    Frames(25);
    EXPECT_FALSE(s->Action(1).done);
    Frames(1);
    // The first ends where it stands; the second counts its 45 degrees.
    EXPECT_TRUE(s->Action(1).done);
    // The second turn has 45 degrees left, which is about 25 frames, so 60 are ample. Starting its
    // count from zero would end at 135 degrees instead of 90.
    Frames(60);
    EXPECT_TRUE(s->Action(2).done);
    EXPECT_NEAR(std::remainder(Heading() - start, 360), 90, 1e-3);
}

TEST_F(ScriptRun, MotionsMoveTheCameraByTheirTotals) {
    struct Case {
        uint8_t code;
        double amount;
    };
    // Up and down are both covered because the sign of the amount decides the direction. Each case
    // plays in a run of its own.
    for (const Case& c : {Case{_saMoveSideways, 5}, Case{_saMoveUpDown, 4}, Case{_saMoveUpDown, -3},
                          Case{_saTurnPitch, -20}}) {
        SCOPED_TRACE(int(c.code));
        LookAlongX();
        const GLPointClass eye = Camera().Eye;
        // The 10.0 is the horizontal distance from eye to view point that LookAlongX is expected
        // to leave; changing that set-up means changing this number.
        const double pitch0 = std::atan2(double(Camera().ViewPoint.y) - Camera().Eye.y, 10.0);
        ScriptClass* s = Script({{0, c.code, 0, c.amount}, {9, _saNone}});
        form->StartScriptRun(s, false, kRate);
        // A camera motion puts the run's drive and flight settings back to their defaults.
        ScriptEngineClass& e = *Engine();
        // All six values differ from the defaults checked below, so a setting that the motion
        // failed to reset would show up.
        e.DriveSpeed = 80;
        e.DriveLane = 3;
        e.EyeHeight = 2.5;
        e.FlightSpeed = 90;
        e.FlightHeight = 12;
        e.FlightNoRoll = true;
        Frames(60);
        EXPECT_TRUE(s->Action(1).done);
        EXPECT_EQ(e.DriveSpeed, 50);
        EXPECT_EQ(e.DriveLane, 1);
        EXPECT_DOUBLE_EQ(e.EyeHeight, 1.0);
        EXPECT_EQ(e.FlightSpeed, 250);
        EXPECT_DOUBLE_EQ(e.FlightHeight, 0);
        EXPECT_FALSE(e.FlightNoRoll);
        const GLCameraClass& cam = Camera();
        if (c.code == _saMoveSideways) {
            // This measures the length of the move in the ground plane, so it holds for a shift to
            // either side; the height is checked separately.
            EXPECT_NEAR(std::hypot(cam.Eye.x - eye.x, cam.Eye.z - eye.z), c.amount, 1e-3);
            EXPECT_NEAR(cam.Eye.y, eye.y, 1e-3);
        } else if (c.code == _saMoveUpDown) {
            // Looking level, across the line of sight is straight up: positive is toward the top.
            EXPECT_NEAR(cam.Eye.y - eye.y, c.amount, 1e-3);
        } else {
            const double dx = double(cam.ViewPoint.x) - cam.Eye.x, dz = double(cam.ViewPoint.z) - cam.Eye.z;
            // The pitch is the angle between the line of sight and the horizontal, in radians, and
            // is converted to degrees for the comparison with the amount.
            const double pitch = std::atan2(double(cam.ViewPoint.y) - cam.Eye.y, std::hypot(dx, dz));
            EXPECT_NEAR((pitch - pitch0) * 180 / M_PI, c.amount, 1e-3);
        }
        // The stop and one more frame free this engine before the next case starts a run. The
        // reference e must not be used after that.
        form->ButtonScriptStopClick();
        Frames(1);
    }
}

TEST_F(ScriptRun, TheLastActionEndsTheRunAndTheNextFrameFreesTheEngine) {
    ScriptClass* s = Script({{0.1, _saFog, 0, 0, true}});
    form->StartScriptRun(s, false, kRate);
    // Three frames reach 0.12, past the action's 0.1. The action is done in that step, but the run
    // itself ends in the next one.
    Frames(3);
    EXPECT_TRUE(s->Action(1).done);
    EXPECT_TRUE(Engine()->IsRunning());
    Frames(1);
    // The engine outlives the step that ends its run, so callers can meet an engine that exists
    // but is not running. Null comes one frame later.
    ASSERT_NE(Engine(), nullptr);
    EXPECT_FALSE(Engine()->IsRunning());
    Frames(1);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_EQ(form->ScriptNesting, 0);
}

TEST_F(ScriptRun, ALastingActionThatIsLastIsDoneAfterOneStep) {
    LookAlongX();
    // A zoom normally goes on for several frames at 20 degrees a second. With no later action to
    // wait for, it counts as done after its first step, wherever the angle stands.
    ScriptClass* s = Script({{0, _saZoom, 80}});
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    EXPECT_TRUE(s->Action(1).done);
    Frames(1);
    EXPECT_FALSE(Engine()->IsRunning());
}

TEST_F(ScriptRun, ZoomMovesTheViewAngleToItsTarget) {
    Camera().ViewAngle = 30;
    ScriptClass* s = Script({{0, _saZoom, 40}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    // Each frame adds 20 / 25 = 0.8 degrees, so ten frames go from 30 to 38.
    Frames(10);
    // 20 degrees a second.
    EXPECT_NEAR(Camera().ViewAngle, 38, 1e-9);
    EXPECT_FALSE(s->Action(1).done);
    // The thirteenth frame would reach 40.4, so the angle has to be cut to the target. That is why
    // exactly 40 is expected.
    Frames(5);
    EXPECT_DOUBLE_EQ(Camera().ViewAngle, 40);
    EXPECT_TRUE(s->Action(1).done);
}

TEST_F(ScriptRun, ShorelinesRiseAtTheirRateAndComeBackAfterTheRun) {
    // The cast is unchecked and relies on AddCurve returning a shoreline for type 7.
    auto* shore = static_cast<ShorelineClass*>(CurrentProject->AddCurve(7));
    shore->SetHeightAboveSeaLevel(5);
    ScriptClass* s = Script({{0, _saShorelineRate, 1, 2.0}, {0.5, _saShorelineHeight, 1, 100}, {2, _saNone}});
    s->AfterLoad();
    // AfterLoad turns the number in the action into a pointer to the shoreline, so it must come
    // before the run is started.
    ASSERT_EQ(s->Action(1).object, shore);
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    // The rate applies from the step after it is set.
    EXPECT_FLOAT_EQ(shore->heightAboveSeaLevel, 5);
    Frames(10);
    // The first of the eleven frames sets the rate and the other ten raise the line: 10 * 0.04
    // seconds at 2 a second is 0.8, giving 5.8.
    EXPECT_NEAR(shore->heightAboveSeaLevel, 5 + 2 * 0.4, 1e-4);
    Frames(2);
    // Frame 13 stands at 0.52, past the height action's 0.5. The expected value is 100 without a
    // further rise of 0.08 on top.
    EXPECT_NEAR(shore->heightAboveSeaLevel, 100, 1e-4);
    form->ButtonScriptStopClick();
    // The height is back as soon as the run is stopped; no further frame is needed.
    EXPECT_FLOAT_EQ(shore->heightAboveSeaLevel, 5);
}

TEST_F(ScriptRun, EyeLightLevelAndVisibilityVariantComeBack) {
    GLOneLightClass& eye = *form->View()->Lights()->GetByIndex(GL_LIGHT0);
    // Ambient and diffuse start at different levels, while the run sets both to 0.4. A restore
    // that mixed them up or kept a single level would fail.
    eye.Ambient.Red = eye.Ambient.Green = eye.Ambient.Blue = 0.25f;
    eye.Diffuse.Red = eye.Diffuse.Green = eye.Diffuse.Blue = 0.75f;
    CurrentViewSet = 0;
    // The level is a percentage, so 40 becomes 0.4. Variants run from 0 to 19: the 20 comes after
    // the 2 in the same step and must leave it standing.
    ScriptClass* s = Script({{0, _saEyeLightLevel, 40}, {0, _saVisibilityVariant, 2},
                             {0, _saVisibilityVariant, 20}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    EXPECT_FLOAT_EQ(eye.Ambient.Green, 0.4f);
    EXPECT_FLOAT_EQ(eye.Diffuse.Blue, 0.4f);
    // Only the twenty variants a scene names can be chosen.
    EXPECT_EQ(CurrentViewSet, 2);
    form->ButtonScriptStopClick();
    EXPECT_FLOAT_EQ(eye.Ambient.Blue, 0.25f);
    EXPECT_FLOAT_EQ(eye.Diffuse.Red, 0.75f);
    EXPECT_EQ(CurrentViewSet, 0);
}

// What a run that changes fog, weather, time and switches leaves behind, whether it ends or is stopped.
class ScriptRestore : public ScriptRun, public ::testing::WithParamInterface<bool> {};

TEST_P(ScriptRestore, EverythingTheRunChangedComesBack) {
    // True stops the run with the button, false lets it play to its last action. Both ways must
    // lead to the same restored state.
    const bool stop = GetParam();
    ProjectClass& p = *CurrentProject;
    ASSERT_TRUE(p.sky && p.weather && p.terrain);
    // The starting values written here differ from those the script sets, so anything the run
    // failed to put back is noticed at the end.
    DisplaySwitches[_Fog] = false;
    DisplaySwitches[_Weather] = false;
    DisplaySwitches[_Trees] = true;
    DisplaySwitches[_WireFrame] = false;
    p.dateTime = 40000.25;
    p.positionSunAndMoon = false;
    p.changeOverTime = false;
    p.weather->snow = false;
    p.weather->flakeSize = 4;
    p.sky->fogStart = 1800;
    p.sky->fogMode = 2;
    Camera().ViewAngle = 30;
    // These two, like the flake count and the caption below, are read as they stand instead of
    // being set, and are compared with themselves after the run.
    const double viewDistance = p.terrain->viewDistance, alpha = p.terrain->alphaValue;
    DisplaySwitches[_StreetMap] = false;
    DisplaySwitches[_Road] = true;
    const int32_t flakes = p.weather->GetFlakeCount();
    const std::string caption = form->windowTitle().toStdString();
    ScriptClass* s = Script({{0, _saFog, 0, 0, true},          {0, _saFogStart, 10},
                             {0, _saFogMode, 1},                {0, _saWeather, 0, 0, true},
                             {0, _saSnow, 1},                   {0, _saFlakeSize, 9},
                             {0, _saFlakeCount, 77},            {0, _saWind, 0, 0, true},
                             {0, _saSetTime, 0, 0, false},      {0, _saTimeRuns, 0, 0, true},
                             {0, _saTrees, 0, 0, false},        {0, _saWireFrame, 0, 0, true},
                             {0, _saViewAngle, 60},             {0, _saViewDistance, 900},
                             {0, _saGroundAlpha, 20},           {0, _saTimeInMinutes, 0, 0, true},
                             {0, _saTimeBackward, 0, 0, true},  {0, _saFogMode, 4},
                             {0, _saStreetMap, 0, 0, true},     {0, _saRoads, 0, 0, false},
                             {0.5, _saNone}});
    // Action 9 is the set-time row, and its date is filled in here because the rows carry none.
    // With the flag false only the time of day counts: 40000.25 becomes 40000.75 and day 12345 is
    // ignored.
    s->Action(9).dateTimeArg = 12345.75;
    form->StartScriptRun(s, false, kRate);
    Frames(2);
    EXPECT_TRUE(DisplaySwitches[_Fog]);
    EXPECT_TRUE(DisplaySwitches[_Weather]);
    EXPECT_FALSE(DisplaySwitches[_Trees]);
    EXPECT_TRUE(DisplaySwitches[_WireFrame]);
    EXPECT_TRUE(DisplaySwitches[_StreetMap]);
    EXPECT_FALSE(DisplaySwitches[_Road]);
    EXPECT_DOUBLE_EQ(p.sky->fogStart, 10);
    // Modes are stored one lower than the script's number, so 1 gives 0. The later row with 4 is
    // out of range and leaves that 0 alone.
    EXPECT_EQ(p.sky->fogMode, 0) << "a fog mode outside 1 to 3 changes nothing";
    EXPECT_TRUE(p.weather->snow);
    EXPECT_EQ(p.weather->flakeSize, 9);
    EXPECT_DOUBLE_EQ(p.dateTime, 40000.75);
    EXPECT_TRUE(p.positionSunAndMoon);
    EXPECT_TRUE(p.changeOverTime);
    EXPECT_TRUE(form->TimerSunAndMoon()->isActive());
    EXPECT_TRUE(form->TimeInMinutes);
    EXPECT_DOUBLE_EQ(Camera().ViewAngle, 60);
    EXPECT_DOUBLE_EQ(p.terrain->viewDistance, 900);
    // The camera's limit is kept 50 below the terrain's view distance: 900 gives 850. The same
    // rule is checked again after the restore.
    EXPECT_DOUBLE_EQ(Camera().MaxViewDistance, 850);
    // Two frames are 0.08 seconds, which the caption shows rounded to one decimal.
    EXPECT_NE(form->windowTitle().toStdString().find("[Script 0 Min 0.1 Sec]"), std::string::npos);
    if (stop) {
        form->ButtonScriptStopClick();
    } else {
        // Together with the two frames above this makes 22, or 0.88 seconds, well past the last
        // action at 0.5.
        Frames(20);
    }
    Frames(1);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_FALSE(DisplaySwitches[_Fog]);
    EXPECT_FALSE(DisplaySwitches[_Weather]);
    EXPECT_TRUE(DisplaySwitches[_Trees]);
    EXPECT_FALSE(DisplaySwitches[_WireFrame]);
    EXPECT_FALSE(DisplaySwitches[_StreetMap]);
    EXPECT_TRUE(DisplaySwitches[_Road]);
    EXPECT_DOUBLE_EQ(p.sky->fogStart, 1800);
    EXPECT_EQ(p.sky->fogMode, 2);
    EXPECT_FALSE(p.weather->snow);
    EXPECT_EQ(p.weather->flakeSize, 4);
    EXPECT_EQ(p.weather->GetFlakeCount(), flakes);
    // The test never sets the wind, nor the minute and backward flags below, at the start; these
    // checks rely on them being off in a fresh form.
    EXPECT_FALSE(p.weather->windOn);
    EXPECT_DOUBLE_EQ(p.dateTime, 40000.25);
    EXPECT_FALSE(p.positionSunAndMoon);
    EXPECT_FALSE(p.changeOverTime);
    EXPECT_FALSE(form->TimerSunAndMoon()->isActive());
    EXPECT_FALSE(form->TimeInMinutes);
    EXPECT_FALSE(form->TimeBackward);
    EXPECT_DOUBLE_EQ(Camera().ViewAngle, 30);
    EXPECT_DOUBLE_EQ(p.terrain->viewDistance, viewDistance);
    EXPECT_DOUBLE_EQ(Camera().MaxViewDistance, viewDistance - 50);
    EXPECT_DOUBLE_EQ(p.terrain->alphaValue, alpha);
    EXPECT_EQ(form->windowTitle().toStdString(), caption);
}

// Bool supplies false and true, so the test body runs once for each way of finishing.
INSTANTIATE_TEST_SUITE_P(EndedOrStopped, ScriptRestore, ::testing::Bool());

TEST_F(ScriptRun, ARunHidesTheVisibleToolBarsAndBringsBackExactlyThose) {
    // One bar is hidden beforehand to show that the run remembers which bars were visible, and
    // does not simply show them all at its end.
    form->ToolBarOptions()->hide();
    ASSERT_TRUE(form->ToolBarOpenGLControls()->isVisible());
    ASSERT_TRUE(form->ToolBarStart()->isVisible());
    // setChecked does not emit clicked, so the handler is called by hand to bring the movement
    // flag in line with the button.
    form->ButtonTrafficMovement()->setChecked(true);
    form->ButtonTrafficMovementClick();
    // Menus may already be disabled before the run, so their states are recorded one by one and
    // compared as a whole afterwards.
    std::vector<bool> menusBefore;
    for (QMenu* menu : form->MainMenus())
        menusBefore.push_back(menu->menuAction()->isEnabled());
    ScriptClass* s = Script({{0.1, _saNone}});
    form->StartScriptRun(s, false, kRate);
    // No frame has been drawn yet: the bars, buttons and menus change inside StartScriptRun
    // itself.
    EXPECT_FALSE(form->ToolBarOpenGLControls()->isVisible());
    EXPECT_FALSE(form->ToolBarStart()->isVisible());
    EXPECT_TRUE(form->ToolBarScript()->isVisible());
    EXPECT_TRUE(form->ButtonScriptPlay()->isChecked());
    // Movement is released without its handler.
    EXPECT_FALSE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_FALSE(form->TrafficMovement);
    for (QMenu* menu : form->MainMenus())
        EXPECT_FALSE(menu->menuAction()->isEnabled()) << menu->title().toStdString();
    // Five frames are enough for the action at 0.1 to run, for the run to end and for the engine
    // to be freed.
    Frames(5);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_TRUE(form->ToolBarOpenGLControls()->isVisible());
    EXPECT_TRUE(form->ToolBarStart()->isVisible());
    EXPECT_FALSE(form->ToolBarOptions()->isVisible());
    EXPECT_FALSE(form->ToolBarScript()->isVisible());
    // The run started with movement released, and that is what it gives back.
    EXPECT_FALSE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_FALSE(form->TrafficMovement);
    std::vector<bool> menusAfter;
    for (QMenu* menu : form->MainMenus())
        menusAfter.push_back(menu->menuAction()->isEnabled());
    EXPECT_EQ(menusAfter, menusBefore);
}

TEST_F(ScriptRun, ScriptsPressTheFormsButtons) {
    ScriptClass* s = Script({{0, _saTrafficMovement, 0, 0, true}, {0, _saEnvironmentMovement, 0, 0, true},
                             {0.1, _saPause}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    // The action has to change both the button and the flag behind it; a button that only looked
    // pressed would fail the next check.
    EXPECT_TRUE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_TRUE(form->TrafficMovement);
    EXPECT_TRUE(form->EnvironmentMovement);
    // This makes three frames, 0.12 seconds, so the pause at 0.1 has been carried out by the
    // script itself.
    Frames(2);
    EXPECT_TRUE(Engine()->IsPaused());
    EXPECT_TRUE(form->ButtonScriptPause()->isChecked());
    // A paused run freezes the camera set-up: the script does not advance, nor does a step of its own.
    const double at = Engine()->Elapsed();
    Frames(5);
    EXPECT_DOUBLE_EQ(Engine()->Elapsed(), at);
    // Stepping the engine directly leaves out the form's frame handling, so this shows that the
    // engine itself stands still while paused.
    Engine()->Step(kRate);
    EXPECT_DOUBLE_EQ(Engine()->Elapsed(), at);
    form->ButtonScriptStopClick();
    Frames(1);
    // Both movements were off when the run started, so that is the state given back, although the
    // script had switched them on and was paused when stopped.
    EXPECT_FALSE(form->TrafficMovement);
    EXPECT_FALSE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_FALSE(form->EnvironmentMovement);
}

TEST_F(ScriptRun, PlayAfterPauseGivesBackTheScriptCamera) {
    LookAlongX();
    ScriptClass* s = Script({{9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    Frames(2);
    ASSERT_NE(form->View()->IdleHook, nullptr);
    const ZvTimerClass& idle = *form->View()->IdleHook;
    EXPECT_TRUE(idle.ContinuousAnimation);
    // Real mouse clicks are used so that the buttons' own signal connections are tested along with
    // the handlers.
    QTest::mouseClick(form->ButtonScriptPause(), Qt::LeftButton);
    ASSERT_TRUE(Engine()->IsPaused());
    // A paused run stops drawing frame after frame, and playing draws them again.
    EXPECT_FALSE(idle.ContinuousAnimation);
    // This is the camera at the moment of the pause. The values written next stand for a view
    // moved during the pause, which playing on must discard.
    const GLPointClass eye = Camera().Eye, viewPoint = Camera().ViewPoint;
    Camera().Eye = GLPointClass(1, 2, 3, 1);
    Camera().ViewPoint = GLPointClass(4, 5, 6, 1);
    QTest::mouseClick(form->ButtonScriptPlay(), Qt::LeftButton);
    EXPECT_FALSE(Engine()->IsPaused());
    EXPECT_TRUE(idle.ContinuousAnimation);
    EXPECT_POINT_NEAR(input_test::Of(Camera().Eye), input_test::Of(eye));
    EXPECT_POINT_NEAR(input_test::Of(Camera().ViewPoint), input_test::Of(viewPoint));
    Frames(1);
    // Two frames before the pause and one after it make three steps of 0.04; neither the pause nor
    // the clicks add time.
    EXPECT_NEAR(Engine()->Elapsed(), 0.12, 1e-12);
    // Stop while paused also gives the camera back.
    QTest::mouseClick(form->ButtonScriptPause(), Qt::LeftButton);
    Camera().Eye = GLPointClass(1, 2, 3, 1);
    QTest::mouseClick(form->ButtonScriptStop(), Qt::LeftButton);
    EXPECT_POINT_NEAR(input_test::Of(Camera().Eye), input_test::Of(eye));
    EXPECT_FALSE(Engine()->IsRunning());
}

TEST_F(ScriptRun, InRealTimeAPauseIsLeftOutOfTheScriptsTime) {
    ScriptClass* s = Script({{9, _saNone}});
    // A rate of 0 makes the run follow the clock instead of a fixed step per frame.
    form->StartScriptRun(s, false, 0);
    Frames(1);
    const double before = Engine()->Elapsed();
    QTest::mouseClick(form->ButtonScriptPause(), Qt::LeftButton);
    QTest::qWait(1000);
    QTest::mouseClick(form->ButtonScriptPlay(), Qt::LeftButton);
    Frames(1);
    // Only the moments around the pause count, never the second it lasted.
    EXPECT_GE(Engine()->Elapsed(), before);
    // A counted pause would add at least its full second. The limit of 0.9 lies below that, yet
    // leaves a slow machine time for the clicks and the frame.
    EXPECT_LT(Engine()->Elapsed(), before + 0.9);
}

// Wire frame, transparent ground and shadows exclude each other; a change of the wire frame rebuilds the
// display lists when it happens and again when the run puts it back.
TEST_F(ScriptRun, WireFrameTransparentGroundAndShadowsExcludeEachOther) {
    // The action's code and flag and the wire frame switch beforehand come first, then the three
    // switches expected after one frame.
    struct Case {
        uint8_t code;
        bool on;
        bool wireFrameBefore;
        bool wireFrame, transparentGround, shadows;
    };
    // In each row the action clears the two other modes, even when it switches its own mode off.
    // Shadows switched on from wire frame, for example, leave shadows alone.
    const Case cases[] = {
        {_saWireFrame, true, false, true, false, false},      {_saWireFrame, false, false, false, false, false},
        {_saWireFrame, false, true, false, false, false},     {_saTransparentGround, true, true, false, true, false},
        {_saTransparentGround, false, false, false, false, false}, {_saShadows, true, true, false, false, true},
        {_saShadows, false, false, false, false, false},
    };
    ProjectClass& p = *CurrentProject;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.code) << (c.on ? " on" : " off") << " from wire frame "
                                          << c.wireFrameBefore);
        DisplaySwitches[_WireFrame] = c.wireFrameBefore;
        // Transparent ground starts as the opposite of wire frame, with shadows on as well, so
        // each case has other modes to clear.
        DisplaySwitches[_TransparentGround] = !c.wireFrameBefore;
        DisplaySwitches[_Shadows] = true;
        const std::array<bool, DisplayTypeCount> before = DisplaySwitches;
        ScriptClass* s = Script({{0, c.code, 0, 0, c.on}, {0.1, _saNone}});
        // Cleared before the start, so that the flag seen after the first frame comes from this
        // run alone.
        p.roadsRebuildPending = false;
        form->StartScriptRun(s, false, kRate);
        Frames(1);
        EXPECT_EQ(DisplaySwitches[_WireFrame], c.wireFrame);
        EXPECT_EQ(DisplaySwitches[_TransparentGround], c.transparentGround);
        EXPECT_EQ(DisplaySwitches[_Shadows], c.shadows);
        // The rebuild depends on the switch really changing, not on which action ran: switching
        // shadows on from wire frame rebuilds, switching wire frame off when it is already off
        // does not.
        const bool changed = c.wireFrame != c.wireFrameBefore;
        EXPECT_EQ(p.roadsRebuildPending, changed);
        // Cleared again, so that a flag found after the run can only come from what happens after
        // this point.
        p.roadsRebuildPending = false;
        Frames(4);
        ASSERT_EQ(Engine(), nullptr);
        EXPECT_EQ(DisplaySwitches, before);
        EXPECT_EQ(p.roadsRebuildPending, changed);
    }
}

TEST_F(ScriptRun, ARepeatingRunStartsAgainWithANewEngine) {
    DisplaySwitches[_Fog] = false;
    ScriptClass* s = Script({{0, _saFog, 0, 0, true}, {0.1, _saSky, 0, 0, false}});
    form->StartScriptRun(s, true, kRate);
    // Kept just for comparison. It must not be dereferenced after the frames below, as the old
    // engine may be gone by then.
    ScriptEngineClass* first = Engine();
    // The action at 0.1 runs in the third frame, and the fourth ends that run and begins the next.
    Frames(4);
    // The old engine finished inside its step and handed over to a new one.
    ScriptEngineClass* second = Engine();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->IsRunning());
    EXPECT_FALSE(form->ToolBarOpenGLControls()->isVisible());
    EXPECT_TRUE(form->ToolBarScript()->isVisible());
    // The restored state was saved anew: fog off again until the new run sets it.
    EXPECT_FALSE(DisplaySwitches[_Fog]);
    Frames(1);
    EXPECT_TRUE(DisplaySwitches[_Fog]);
    // Nine steps have passed since the hand-over and a run takes four, so the script has started
    // over again by now.
    Frames(8);
    EXPECT_TRUE(Engine()->IsRunning());
    // Stopping must also end the repetition; otherwise the next frame would find another engine
    // instead of none.
    form->ButtonScriptStopClick();
    Frames(1);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_TRUE(form->ToolBarOpenGLControls()->isVisible());
    EXPECT_FALSE(DisplaySwitches[_Fog]);
}

TEST_F(ScriptRun, AMessageShowsAllTenLinesFiftyPixelsFromItsCorner) {
    ScriptMessageType m;
    m.position = 3;
    m.width = 120;
    m.height = 90;
    m.fontName = "DejaVu Sans";
    m.fontSize = 9;
    for (int i = 1; i <= 10; ++i)
        if (i != 5) m.lines[size_t(i)] = "line " + std::to_string(i);
    CurrentProject->AddScriptMessage(m);
    const int32_t n = CurrentProject->GetScriptMessageCount();
    // Script actions number messages from 0, whereas ShowScriptMessage, used further down, counts
    // from 1. The same message is therefore n - 1 here and n there.
    ScriptClass* s = Script({{0, _saShowMessage, n - 1}, {0.1, _saHideMessage, n - 1}, {9, _saNone}});
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    QPlainTextEdit* memo = form->ScriptMemo(3);
    ASSERT_TRUE(memo->isVisible());
    EXPECT_EQ(memo->document()->blockCount(), 10);
    EXPECT_EQ(memo->document()->findBlockByNumber(4).text(), "");
    EXPECT_EQ(memo->document()->findBlockByNumber(9).text(), "line 10");
    const QWidget* area = memo->parentWidget();
    // Position 3 is the bottom right corner, so size and margin are both taken off the parent's
    // size: a parent 800 wide puts the left edge at 630.
    EXPECT_EQ(memo->geometry(), QRect(area->width() - 120 - 50, area->height() - 90 - 50, 120, 90));
    for (int corner : {0, 1, 2})
        EXPECT_FALSE(form->ScriptMemo(corner)->isVisible());
    Frames(2);
    EXPECT_FALSE(memo->isVisible());
    // Numbers beyond the list show nothing; a negative one hides every memo.
    form->ShowScriptMessage(n + 1);
    for (int corner : {0, 1, 2, 3})
        EXPECT_FALSE(form->ScriptMemo(corner)->isVisible());
    form->ShowScriptMessage(n);
    EXPECT_TRUE(memo->isVisible());
    form->ShowScriptMessage(-1);
    EXPECT_FALSE(memo->isVisible());
    // A corner beyond the four shows nothing.
    for (uint8_t position : {4, 7}) {
        m.position = position;
        CurrentProject->AddScriptMessage(m);
        const int32_t k = CurrentProject->GetScriptMessageCount();
        form->ShowScriptMessage(k);
        // Hiding is called too, so that a position beyond the four memos goes through both
        // methods.
        form->HideScriptMessage(k);
        for (int corner : {0, 1, 2, 3})
            EXPECT_FALSE(form->ScriptMemo(corner)->isVisible()) << int(position);
    }
}

// The screen itself shows a corner message and the video panel over the view's window.
TEST_F(ScriptRun, MessagesAndTheVideoPanelAreSeenOverTheView) {
    ScriptMessageType m;
    m.position = 0;
    m.width = 120;
    m.height = 90;
    m.colour = 0xFF00FF; // magenta: red in the lowest byte
    CurrentProject->AddScriptMessage(m);
    // The view is painted first, so the message and the panel have to appear over a window that
    // already has a picture.
    form->PaintView();
    form->ShowScriptMessage(CurrentProject->GetScriptMessageCount());
    QWidget* panel = form->PanelVideo();
    // Filled with one solid colour, the panel can be recognised by counting pixels. The message
    // has no text for the same kind of comparison.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::cyan);
    panel->setPalette(palette);
    panel->setGeometry(200, 40, 80, 60);
    panel->show();
    panel->raise();
    const struct {
        const char* what;
        QWidget* widget;
        QColor colour;
    } shown[] = {{"message", form->ScriptMemo(0), Qt::magenta}, {"video panel", panel, Qt::cyan}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.what);
        // A widget without a native window of its own has no handle, so the wait then goes to the
        // top-level window that contains it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(
            s.widget->windowHandle() ? s.widget->windowHandle() : s.widget->window()->windowHandle()));
        // What the X server shows inside the widget's rectangle, a little in from its edges. The test
        // programs that ctest runs at once share one display with no window manager: a window that another
        // one maps later stands over the form, so after a look that misses the form is raised (its own
        // windows keep their order). A loaded machine may be slow to paint; the wait ends once they show.
        int seen = 0, pixels = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A strip 20 pixels high is sampled, starting 10 pixels in. For the message 120
                // wide that is 100 by 20, or 2000 pixels.
                const QRect r(s.widget->mapToGlobal(QPoint(10, 10)), QSize(s.widget->width() - 20, 20));
                const QImage shot = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                                        .toImage();
                // The lambda is called repeatedly until it succeeds, so both counts start afresh
                // each time. They live outside it so that the failure text can report the last
                // attempt.
                seen = pixels = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x, ++pixels)
                        seen += shot.pixelColor(x, y) == s.colour;
                // More than nine tenths must match: over 1800 of the message's 2000 pixels.
                if (pixels > 0 && seen > pixels * 9 / 10) return true;
                form->window()->raise();
                return false;
            },
            30000))
            << seen << " of " << pixels << " pixels show it";
    }
    panel->hide();
}

TEST_F(ScriptRun, EachCornersMessageStandsFiftyPixelsIn) {
    ScriptMessageType m;
    m.width = 120;
    m.height = 90;
    m.lines[1] = "corner";
    for (uint8_t position : {0, 1, 2, 3}) {
        m.position = position;
        CurrentProject->AddScriptMessage(m);
        // The count after adding is also the number of the newest message, since this method
        // counts from 1.
        form->ShowScriptMessage(CurrentProject->GetScriptMessageCount());
        QPlainTextEdit* memo = form->ScriptMemo(position);
        ASSERT_TRUE(memo->isVisible()) << int(position);
        const QWidget* area = memo->parentWidget();
        // Odd positions are on the right, and 2 and 3 are at the bottom: 0 is top left, 1 top
        // right, 2 bottom left and 3 bottom right.
        const bool right = position % 2 == 1, bottom = position >= 2;
        // The 170 and 140 are the message's width and height plus the margin: 120 + 50 and 90 +
        // 50.
        EXPECT_EQ(memo->geometry(), QRect(right ? area->width() - 170 : 50, bottom ? area->height() - 140 : 50,
                                          120, 90))
            << int(position);
    }
}

TEST_F(ScriptRun, SoundAndVideoNamesMustBeBareFilesOfTheirKind) {
    // The device check is replaced, so the result does not depend on the sound hardware of the
    // machine running the test.
    form->SoundDeviceAvailable = [] { return true; };
    // This file does exist, so bell.txt below has to be refused for its kind and not because it is
    // missing.
    control_test::WriteFile(env.Work() + "Sounds/bell.txt", "x");
    for (const char* name :
         {"../bell.wav", "Sounds\\bell.wav", "/etc/passwd", "bell.txt", "C:bell.wav", "", "bell\n.wav", "bell\x1f.wav"}) {
        SCOPED_TRACE(name);
        form->PlayScriptSound(name);
        form->PlayScriptVideo(name);
        // A refused name is dropped before a player is created and without a message, unlike a
        // well-formed video name whose file is missing.
        EXPECT_EQ(form->MediaPlayer(), nullptr);
        EXPECT_FALSE(HasMessage("Sorry, No Video Avaliable"));
        EXPECT_FALSE(HasMessage("Sorry, No Sound Avaliable"));
    }
    // A good name whose file is missing: the sound is skipped quietly, the video says so.
    form->PlayScriptSound("missing.wav");
    EXPECT_FALSE(HasMessage("Sorry, No Sound Avaliable"));
    EXPECT_FALSE(form->PanelVideo()->isVisible());
    form->PlayScriptVideo("missing.avi");
    EXPECT_TRUE(HasMessage("Sorry, No Video Avaliable"));
    EXPECT_FALSE(form->PanelVideo()->isVisible());
}

TEST_F(ScriptRun, NoSoundDeviceSaysSo) {
    form->SoundDeviceAvailable = [] { return false; };
    // No bell.wav is written here, yet a message is expected. With a device present a missing
    // sound stays quiet, so the message comes from the device check.
    form->PlayScriptSound("bell.wav");
    EXPECT_TRUE(HasMessage("Sorry, No Sound Avaliable"));
}

TEST_F(ScriptRun, AVideoThatCannotBeDecodedSaysSo) {
    // The name and ending are acceptable but the content is plain text, so the failure arises in
    // decoding and not in the name check.
    control_test::WriteFile(env.Work() + "Video/clip.avi", "not a video at all");
    // Both spellings of the name are tried against the one file on disk.
    form->PlayScriptVideo("CLIP.avi");
    form->PlayScriptVideo("clip.avi");
    EXPECT_TRUE(HasMessage("Sorry, No Video Avaliable"));
    EXPECT_FALSE(form->PanelVideo()->isVisible());
}

} // namespace scripts_test

namespace scripts_test {

// A short silent PCM wave file.
std::string SilentWave() {
    // At 8000 samples a second this is one second of sound, 16000 bytes of 16-bit samples.
    const uint32_t samples = 8000, bytes = samples * 2;
    std::string w = "RIFF";
    // Wave files store numbers with the lowest byte first, so the bytes are written one by one
    // whatever the host's order: 8000, or 0x1F40, becomes 40 1F 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        w += char(v & 0xFF);
        w += char(v >> 8);
    };
    // The RIFF size leaves out the eight bytes up to and including itself. The 36 covers the rest
    // of the header: 8 for the two tags, 4 for the format size, 16 of format data and 8 for the
    // data tag and its size.
    u32(36 + bytes);
    w += "WAVEfmt ";
    // The format block is 16 bytes long: PCM, one channel, the sample rate, the bytes per second
    // (8000 * 2), the bytes per sample frame and the bits per sample. These have to agree with
    // each other and with the data size.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    w += "data";
    u32(bytes);
    // Samples of 16 bits are signed, so zero bytes are silence.
    w += std::string(bytes, '\0');
    return w;
}

TEST_F(ScriptRun, ASoundPlaysFromTheWorkFolder) {
    form->SoundDeviceAvailable = [] { return true; };
    control_test::WriteFile(env.Work() + "Sounds/bell.wav", SilentWave());
    // The upper-case name has to find the lower-case file, and the player then reports the name as
    // it is on disk.
    form->PlayScriptSound("BELL.WAV");
    ASSERT_NE(form->MediaPlayer(), nullptr);
    EXPECT_EQ(form->MediaPlayer()->FileName(), env.Work() + "Sounds/bell.wav");
    EXPECT_FALSE(form->PanelVideo()->isVisible());
    EXPECT_FALSE(HasMessage("Sorry, No Sound Avaliable"));
    // Spaces are part of a bare name.
    control_test::WriteFile(env.Work() + "Sounds/door bell.wav", SilentWave());
    form->PlayScriptSound("door bell.wav");
    EXPECT_EQ(form->MediaPlayer()->FileName(), env.Work() + "Sounds/door bell.wav");
    // The end of a run stops what still plays.
    ScriptClass* s = Script({{9, _saNone}});
    // The sound was started before this run and not by its script, so stopping has to silence the
    // player whoever started it.
    form->StartScriptRun(s, false, kRate);
    form->ButtonScriptStopClick();
    EXPECT_NE(form->MediaPlayer()->Mode(), TMediaPlayer::mpPlaying);
}

} // namespace scripts_test
