// Scripts that drive the user's car along the demo scene's roads.
#include <gtest/gtest.h>

#include <QTest>

#include <array>
#include <memory>
#include <string>

#include "control/ActiveFormX.h"
#include "control/ScriptEngineClass.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "roads/RoadClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/DemoFormSupport.h"
#include "traffic/DriverClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace scripts_test {

// Plays scripts on the demo form and checks how a run treats the driver, buttons, engine and view.
// SetUp opens the form and copies the global display switches, and TearDown closes the form before
// writing the copy back. Tests build records with Act, put them in a ScriptClass on the project's
// list, call AfterLoad and then StartScriptRun. A rate of 25 moves the script 0.04 seconds a
// frame, so action times translate into frame counts.
class ScriptDrive : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        saved = DisplaySwitches;
        // The switches are copied before this, so changes from opening the form onwards are undone
        // as well.
        demo.Open();
        form = demo.form.get();
    }
    void TearDown() override {
        demo.Close();
        DisplaySwitches = saved;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            form->OpenGLSetupCamera();
    }
    // Fields without a parameter here keep the record's defaults; a name such as strArg has to be
    // set on the result.
    static ScriptRecord Act(double time, uint8_t code, int32_t intArg = 0, double floatArg = 0) {
        ScriptRecord r;
        r.time = time;
        r.action = code;
        r.intArg = intArg;
        r.floatArg = floatArg;
        return r;
    }

    control_test::ControlEnvironment env;
    control_test::DemoForm demo;
    // Borrowed from demo, which owns the form, so it is good only between Open and Close.
    TActiveFormX* form = nullptr;
    std::array<bool, DisplayTypeCount> saved{};
};

TEST_F(ScriptDrive, TheRunDrivesACarOfItsOwnAndGivesTheFormsBack) {
    DriverClass* formDriver = form->Driver();
    auto* s = new ScriptClass(CurrentProject);
    CurrentProject->scriptList.push_back(s);
    s->AddAction(Act(0, _saDriveSpeed, 30));
    s->AddAction(Act(0, _saEyeHeight, 0, 1.5));
    s->AddAction(Act(0, _saDriveRoad, 1, 10));
    s->AddAction(Act(0.5, _saCameraPosition));
    // The last action ends the run, so this one keeps it alive past the camera position at 0.5.
    s->AddAction(Act(1, _saNone));
    s->AfterLoad();
    // Actions count from 1: number 3 is the road action, whose road AfterLoad has to have found.
    ASSERT_NE(s->Action(3).object, nullptr);
    form->StartScriptRun(s, false, 25);
    ASSERT_NE(form->Driver(), nullptr);
    EXPECT_NE(form->Driver(), formDriver);
    Frames(1);
    DriverClass* runDriver = form->Driver();
    EXPECT_TRUE(form->IsDown(TActiveFormX::ButtonDrive));
    EXPECT_TRUE(form->ScriptEngine()->DrivingStarted);
    EXPECT_EQ(runDriver->GetRoad(), CurrentProject->GetRoad(1));
    EXPECT_EQ(runDriver->GetSpeed(), 30);
    EXPECT_FLOAT_EQ(runDriver->GetEyeHeight(), 1.5f);
    const double start = runDriver->GetDistance();
    EXPECT_NEAR(start, 10, 1.0);
    Frames(5);
    EXPECT_GT(runDriver->GetDistance(), start);
    // A camera position ends the drive and puts the settings back to their defaults.
    Frames(10);
    // After 1 + 5 + 10 frames the script stands at 0.64, past the camera position's 0.5.
    EXPECT_FALSE(form->IsDown(TActiveFormX::ButtonDrive));
    EXPECT_FALSE(form->ScriptEngine()->DrivingStarted);
    EXPECT_EQ(form->ScriptEngine()->DriveSpeed, 50);
    EXPECT_DOUBLE_EQ(form->ScriptEngine()->EyeHeight, 1.0);
    form->ButtonScriptStopClick();
    EXPECT_EQ(form->Driver(), formDriver);
    // Stopping returns the driver at once, but the engine is freed by the following frame.
    Frames(1);
    EXPECT_EQ(form->ScriptEngine(), nullptr);
}

// Mode changes inside a frame (a drive ended by a camera position, a satellite view entered and left)
// repaint from within the frame: those paints become later frames, and every frame draws in the view's
// own context to its end.
TEST_F(ScriptDrive, ModeChangesWithinTheRunsFramesPaintAfterThem) {
    CameraPositionType above;
    above.name = "above";
    // The view point is 1 off in z, so the line of sight is not quite vertical.
    above.eye = {300, 400, 300, 1};
    above.viewPoint = {300, 0, 301, 1};
    above.bSatelliteCamera = true;
    CameraPositionType level = above;
    level.name = "level";
    level.eye = {300, 120, 300, 1};
    level.viewPoint = {400, 120, 300, 1};
    level.bSatelliteCamera = false;
    CurrentProject->cameraPositions.push_back(above);
    CurrentProject->cameraPositions.push_back(level);
    auto* s = new ScriptClass(CurrentProject);
    CurrentProject->scriptList.push_back(s);
    s->AddAction(Act(0, _saDriveRoad, 1, 10));
    s->AddAction(Act(0, _saDriveSpeed, 60));
    ScriptRecord camera = Act(0.4, _saCameraPosition);
    camera.strArg = "above";
    s->AddAction(camera);
    camera.time = 0.8;
    camera.strArg = "level";
    s->AddAction(camera);
    s->AddAction(Act(1.2, _saTurnHeading, 0, 90));
    s->AddAction(Act(2, _saNone));
    s->AfterLoad();
    form->StartScriptRun(s, false, 25);
    TZvOpenGL& view = *form->View();
    const int failures = view.PaintFailures;
    int frames = 0, withoutContext = 0;
    const TZvOpenGL::TPaintEvent paint = view.OnPaint;
    // The lambda captures locals by reference, so the saved handler must go back before the test
    // returns.
    view.OnPaint = [&](int32_t mode) {
        ++frames;
        withoutContext += !view.Surface()->IsCurrent();
        paint(mode);
    };
    // Sixty frames make 2.4 seconds, past the last action at 2.
    for (int frame = 0; frame < 60; ++frame)
        form->PaintView();
    view.OnPaint = paint;
    // Repaints requested inside a frame add frames of their own, hence at least 60.
    EXPECT_GE(frames, 60);
    EXPECT_EQ(withoutContext, 0) << "frames drawn without the view's context";
    EXPECT_EQ(view.PaintFailures, failures) << view.LastPaintError;
    // The run went through both positions to its end.
    EXPECT_FLOAT_EQ(view.Camera()->Eye.x, 300);
    EXPECT_FLOAT_EQ(view.Camera()->Eye.y, 120);
    EXPECT_FALSE(form->IsDown(TActiveFormX::ButtonDrive));
    EXPECT_FALSE(view.Painting());
    EXPECT_FALSE(view.Surface()->IsCurrent());
}

} // namespace scripts_test
