// Drive mode on the demo scene through the form: the dialog, the car carrying the eye along its road at
// a fixed frame rate, the keys, the status texts, following a traffic car and leaving the mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "control/ActiveFormX.h"
#include "control/FormDisplayEditor.h"
#include "control/FormAutoPilot.h"
#include "control/FormDriverInstructions.h"
#include "control/FormPedestrian.h"
#include "control/HostArguments.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/QtGLSurface.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/MessageClass.h"
#include "scenery/PedestrianClass.h"
#include "scenery/SceneryCurves.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/DemoFormSupport.h"
#include "tests/roads/RoadTestSupport.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "traffic/PilotClass.h"
#include "view/controls/ZvRealSpinEdit.h"
#include "view/opengl/ZvOpenGL.h"

using namespace control_test;
using DB = TActiveFormX::ModeButtonType;

namespace {

class DriveModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order counts: the program must be up before the display is asked for, and the skip
        // comes before any window is opened.
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        saved = DisplaySwitches;
        demo.Open();
        // An ASSERT_ failing inside Open returns from Open alone. Without this check SetUp would
        // go on and use a form that may not exist.
        if (HasFatalFailure()) return;
        // `form` and `window` are plain pointers to what `demo` holds; they must not be used after
        // demo.Close().
        form = demo.form.get();
        window = demo.window;
        // Every frame covers 40 ms, whatever the machine does.
        form->Clock().FixedFrameRate = 25;
    }
    void TearDown() override {
        demo.Close();
        DisplaySwitches = saved;
    }
    // Clicks "Drive On Road" and lets `fill` work on the dialog once it shows.
    void ClickDrive(const std::function<void(TFormDriverInstructions&)>& fill) {
        bool shown = false;
        QTimer::singleShot(0, form, [&] {
            TFormDriverInstructions* dialog = form->FormDriverInstructions();
            // An ASSERT_ in here leaves the lambda alone and not the test. `shown` then stays
            // false and the check after the click reports it.
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
            shown = true;
            fill(*dialog);
        });
        QTest::mouseClick(form->ModeButton(DB::ButtonDrive), Qt::LeftButton);
        EXPECT_TRUE(shown);
    }
    // Drives on the road (the first listed when none), lane 1, at the speed given, from 50 m.
    void StartDriving(int32_t speed, RoadClass* on = nullptr) {
        ClickDrive([&](TFormDriverInstructions& d) {
            d.ListBoxRoads->setCurrentRow(0);
            for (size_t i = 1; i < d.Roads.size(); ++i)
                if (d.Roads[i].second == on) d.ListBoxRoads->setCurrentRow(int(i - 1));
            d.SpinEditSpeed->SetValue(float(speed));
            d.SpinEditLane->SetValue(1);
            d.SpinEditHeight->SetValue(1.5f);
            d.SpinEditPosition->SetValue(50);
            d.RadioButtonSF->click();
            QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
        });
        ASSERT_TRUE(form->IsDown(DB::ButtonDrive));
        road = form->Driver()->GetRoad();
        ASSERT_NE(road, nullptr);
        if (on) {
            ASSERT_EQ(road, on);
        }
    }
    DriverClass& Driver() { return *form->Driver(); }
    RoadPositionType& Position() { return Driver().OwnCar()->RoadPosition; }
    GLCameraClass& Camera() { return *form->View()->Camera(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
    }

    std::array<bool, DisplayTypeCount> saved{};
    // Members are destroyed in reverse order, so `demo` with its form goes before the pump and the
    // environment declared ahead of it.
    ControlEnvironment env;
    // Frames run only when a test paints: each covers exactly 40 ms.
    test_support::ManualPump pump;
    DemoForm demo;
    TActiveFormX* form = nullptr;
    QWindow* window = nullptr;
    RoadClass* road = nullptr;
};

// Follows one drive from the dialog to the status bar: the mode and its buttons, the place on the
// road, ten frames of movement and the two texts.
TEST_F(DriveModeTest, TheEyeMovesAlongTheRoadAtTheSetSpeedAndTheStatusBarShowsTheDrive) {
    ASSERT_NE(form->Driver(), nullptr) << "made when the scene opened";
    StartDriving(72);
    EXPECT_TRUE(form->Driving);
    EXPECT_EQ(Camera().MoveMode(), mNone);
    EXPECT_TRUE(form->ButtonPause()->isEnabled());
    EXPECT_FLOAT_EQ(Position().distance, 50) << "the first frame after placing moves nothing";
    const ZvPointType at50 = road->PointAtDistance(50);
    // The eye rides in a lane beside the centre line, so the distance to the road's point is
    // bounded by 8 m and not expected to be zero.
    EXPECT_NEAR(std::hypot(Camera().Eye.x - at50.x, Camera().Eye.z - at50.z), 0, 8.0) << "on the road";
    // 72 km/h at 25 frames a second: 0.8 m a frame.
    for (int i = 0; i < 10; ++i)
        form->PaintView();
    EXPECT_NEAR(Position().distance, 58, 1e-3);
    const ZvPointType at58 = road->PointAtDistance(58);
    EXPECT_LT(std::hypot(Camera().Eye.x - at58.x, Camera().Eye.z - at58.z),
              std::hypot(Camera().Eye.x - at50.x, Camera().Eye.z - at50.z));
    char travelled[64];
    // 58 m is 0.058 km, shown as 0.06 with two decimals.
    std::snprintf(travelled, sizeof travelled, "Travelled 0.06 of %0.2f km", road->Length / 1000);
    EXPECT_EQ(form->StatusPanel(3)->text().toStdString(), travelled);
    const std::string text2 = form->StatusPanel(4)->text().toStdString();
    EXPECT_EQ(text2, "Road \"" + road->FriendlyName + "\"+ Lane 1 Speed 72 km/h Height 1.50 m");
}

TEST_F(DriveModeTest, SpeedAndEyeHeightKeysAreClamped) {
    StartDriving(10);
    Key(Qt::Key_Up);
    // An arrow key changes the speed by 5 km/h.
    EXPECT_EQ(Driver().GetSpeed(), 15);
    EXPECT_TRUE(form->Messages().HasMessage("Speed: 15 km/h"));
    // Five presses from 15 would lead to -10, so the last ones meet the lower limit.
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(Driver().GetSpeed(), 0) << "never below 0";
    EXPECT_TRUE(form->Messages().HasMessage("Speed: 0 km/h"));
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_NEAR(Driver().GetEyeHeight(), 1.6f, 1e-5);
    EXPECT_EQ(Driver().GetSpeed(), 0) << "Ctrl changes the eye height only";
    // At 0.1 m a press, 20 presses would take off 2 m from 1.6 m. The height stops at its lower
    // limit of 0.2 m.
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(Driver().GetEyeHeight(), 0.2f);
    // 998 plus 5 would be 1003, so the key meets the upper limit of 1000.
    Driver().SetSpeed(998);
    Key(Qt::Key_Up);
    EXPECT_EQ(Driver().GetSpeed(), 1000);
    // The status texts are written by a frame and not by the key, so one is painted before they
    // are read.
    form->PaintView();
    EXPECT_NE(form->StatusPanel(4)->text().toStdString().find("Speed 1000 km/h Height 0.20 m"),
              std::string::npos);
}

// The demo's roads have one lane a side: this scene's road has two.
TEST_F(DriveModeTest, LaneKeysMoveTheEyeAcross) {
    using namespace road_test;
    RoadSpec spec = Straight(100, 500, 900, 500, "wide");
    spec.startHeight = 0;
    const std::string scene = env.Root() + "/wide.rd";
    WriteFile(scene, SceneText(SceneSpec{{DualCarriageway(2, 3.5)},
                                         {spec},
                                         TerrainText(11, 11, 100, 100, [](double, double) { return 0.0; })}));
    // Opening a scene replaces the current project, so the lane count is checked on the new one
    // before driving. It is asked for at 50 m, where StartDriving places the car.
    form->OpenScene(scene);
    ASSERT_NE(CurrentProject, nullptr);
    ASSERT_EQ(CurrentProject->GetRoadCount(), 1);
    ASSERT_EQ(CurrentProject->GetRoad(1)->GetLaneCount(true, 50), 2);
    StartDriving(36);
    form->PaintView();
    const ZvPointType before = Position().referencePoint;
    const bool right = CurrentProject->DrivesOnRight();
    // The kerb lies on the side the country drives on. Taking the keys from the project keeps the
    // test valid for either side.
    const Qt::Key kerb = right ? Qt::Key_Right : Qt::Key_Left, centre = right ? Qt::Key_Left : Qt::Key_Right;
    // Away from the kerb, toward the centre line; the other arrow starts its own change instead.
    Key(centre);
    EXPECT_EQ(Position().laneChangeState, 2);
    // No key cancels a change here: the opposite arrow turns state 2 into 1 at once, and the first
    // arrow turns it back.
    Key(kerb);
    EXPECT_EQ(Position().laneChangeState, 1);
    Key(centre);
    EXPECT_EQ(Position().laneChangeState, 2);
    // 80 frames of 40 ms at 36 km/h cover 32 m, well inside the road of 800 m, and leave enough
    // time to finish the change.
    for (int i = 0; i < 80; ++i)
        form->PaintView();
    EXPECT_FLOAT_EQ(Position().lanePosition, 2);
    EXPECT_EQ(Position().laneChangeState, 0);
    const ZvPointType after = Position().referencePoint;
    // The road runs along x, so a change by one lane shows in z as the lane width of 3.5 m given
    // to the section.
    EXPECT_NEAR(std::fabs(double(after.z) - before.z), 3.5, 0.01) << "one lane across";
    EXPECT_NEAR(std::fabs(double(Camera().Eye.z) - before.z), 3.5, 0.01);
    EXPECT_NE(form->StatusPanel(4)->text().toStdString().find(" Lane 2 "), std::string::npos);
}

TEST_F(DriveModeTest, AnotherModeEndsDrivingAndCancelReturnsToTheModeBefore) {
    StartDriving(72);
    QTest::mouseClick(form->ModeButton(DB::ButtonLook), Qt::LeftButton);
    EXPECT_FALSE(form->IsDown(DB::ButtonDrive));
    EXPECT_FALSE(form->Driving);
    // Five frames at 72 km/h would add 4 m if the car still drove in look mode.
    const float distance = Position().distance;
    for (int i = 0; i < 5; ++i)
        form->PaintView();
    EXPECT_FLOAT_EQ(Position().distance, distance) << "the car stands outside drive mode";
    EXPECT_EQ(form->StatusPanel(3)->text().toStdString(), "");

    // Starts from fly mode rather than the look mode set above, so that Cancel is seen to restore
    // the mode before and not a fixed one.
    QTest::mouseClick(form->ModeButton(DB::ButtonFly), Qt::LeftButton);
    ClickDrive([](TFormDriverInstructions& d) { QTest::mouseClick(d.ButtonCancel, Qt::LeftButton); });
    EXPECT_FALSE(form->IsDown(DB::ButtonDrive));
    EXPECT_TRUE(form->IsDown(DB::ButtonFly));
    EXPECT_EQ(Camera().MoveMode(), mFlyAt);
    EXPECT_FALSE(form->ButtonPause()->isEnabled());
    EXPECT_FALSE(form->Driving);
}

TEST_F(DriveModeTest, TheDialogIsMadeOnceAndShowsTheDriversChoices) {
    ClickDrive([](TFormDriverInstructions& d) {
        EXPECT_EQ(d.windowTitle(), "Driver Instructions");
        // No instructions have been given yet, so the dialog shows the driver's own starting
        // values.
        EXPECT_FLOAT_EQ(d.SpinEditSpeed->Value(), 50) << "the car starts at 50 km/h";
        EXPECT_FLOAT_EQ(d.SpinEditHeight->Value(), 1);
        d.SpinEditSpeed->SetValue(90);
        QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
    });
    TFormDriverInstructions* first = form->FormDriverInstructions();
    QTest::mouseClick(form->ModeButton(DB::ButtonLook), Qt::LeftButton);
    ClickDrive([](TFormDriverInstructions& d) {
        // Look mode came in between, and the 90 km/h confirmed before is still there: the choice
        // outlasts the drive.
        EXPECT_FLOAT_EQ(d.SpinEditSpeed->Value(), 90);
        QTest::mouseClick(d.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_EQ(form->FormDriverInstructions(), first);
}

// A traffic car picked with Ctrl+Alt carries the eye; when the traffic finishes it, drive mode ends
// before the car is freed.
TEST_F(DriveModeTest, FollowingATrafficCarEndsBeforeTheCarIsFreed) {
    RoadClass& first = *CurrentProject->GetRoad(1);
    RoadLaneCurveClass* lane = first.models[1].carriageways[1].lanes[1].laneCurve;
    // The first carriageway may have no lane curve here, so the second one is tried before the
    // test gives up.
    if (!lane) lane = first.models[1].carriageways[2].lanes[1].laneCurve;
    ASSERT_NE(lane, nullptr);
    auto* car = new CarInstanceClass(CurrentProject);
    car->Driver = std::make_unique<CarDriverClass>(car, 0.0f, lane);
    car->SelectNumber = 4242;
    // From here on the car belongs to the project's chain of moving objects, and the test does not
    // delete it.
    CurrentProject->AddMovingObject(car);
    form->OpenGLSelect(ssCtrl, 4242);
    EXPECT_FALSE(Driver().IsFollowingOtherCar()) << "Ctrl alone picks no car";
    form->OpenGLSelect(ssCtrl | ssAlt, 4242);
    EXPECT_TRUE(Driver().IsDrivenCar(car));
    EXPECT_TRUE(form->IsDown(DB::ButtonDrive));
    EXPECT_TRUE(form->Driving);
    // Pause is off during a ride in a traffic car, while driving the own car enables it.
    EXPECT_FALSE(form->ButtonPause()->isEnabled());
    form->PaintView();
    EXPECT_EQ(CurrentProject->drivenCar, car) << "the frame never draws the car the camera sits in";
    const ZvPointType front = car->Driver->GetFrontPoint();
    EXPECT_NEAR(Camera().Eye.y, front.y + 1, 1e-3);
    EXPECT_NEAR(Camera().Eye.x, front.x, 1e-3);

    // With D held the pick marks the car finished instead.
    car->SelectNumber = 4242;
    form->KeysHeld['D'] = true;
    form->OpenGLSelect(ssCtrl | ssAlt, 4242);
    form->KeysHeld['D'] = false;
    EXPECT_EQ(car->Driver->Finished.load(), 1);
    // Removing takes the car out of the traffic; the next frame has to end the ride before the car
    // is freed. `car` must not be used after that frame.
    CurrentProject->RemoveMovingObject(car);
    form->PaintView();
    EXPECT_FALSE(form->IsDown(DB::ButtonDrive));
    EXPECT_FALSE(form->Driving);
    EXPECT_FALSE(Driver().IsFollowingOtherCar());
    EXPECT_TRUE(form->IsDown(DB::ButtonLook));
}

TEST_F(DriveModeTest, AFreeCameraAboveTheGroundLeavesTheTunnelLighting) {
    DisplaySwitches[_SunLight] = true;
    DisplaySwitches[_EyeLight] = false;
    TFormDisplayEditor* options = form->DisplayEditor();
    options->show();
    // Lets the window handle its pending events before its items are read.
    QApplication::processEvents();
    // The rows of the list are numbered like the display switches, so a switch's constant also
    // finds its item.
    auto lightItemEnabled = [&](int item) {
        return options->CheckListDisplay->item(item)->flags().testFlag(Qt::ItemIsEnabled);
    };
    ASSERT_TRUE(lightItemEnabled(_SunLight));
    // Entering the tunnel locks the options window's light items.
    Driver().EnterTunnel(form->View());
    // EnterTunnel changes the lighting and SetInTunnel sets the state that InTunnel reports. Both
    // are called by hand because no tunnel is driven through here.
    Driver().SetInTunnel(true);
    ASSERT_FALSE(DisplaySwitches[_SunLight]);
    for (int item : {int(_SunLight), int(_EyeLight), int(_SpotLight)})
        EXPECT_FALSE(lightItemEnabled(item)) << item;
    form->CameraFree = true;
    QTest::mouseClick(form->ModeButton(DB::ButtonLook), Qt::LeftButton);
    // Eye and view point are raised by the same 500 m, which keeps the viewing direction and puts
    // the camera far above the ground.
    Camera().Eye.y += 500;
    Camera().ViewPoint.y += 500;
    // The painted frame does the work: it notices the height, takes back `CameraFree` and restores
    // the lighting and the window's items.
    form->PaintView();
    EXPECT_FALSE(form->CameraFree);
    EXPECT_FALSE(Driver().InTunnel());
    EXPECT_TRUE(DisplaySwitches[_SunLight]);
    EXPECT_FALSE(DisplaySwitches[_EyeLight]);
    EXPECT_TRUE(form->View()->Lights()->Light(1)->IsOn);
    for (int item : {int(_SunLight), int(_EyeLight), int(_SpotLight)})
        EXPECT_TRUE(lightItemEnabled(item)) << item;
    options->hide();
}

TEST_F(DriveModeTest, AScriptRunCanPutItsOwnDriverInAndGiveTheFormsBack) {
    // Kept for comparison alone. The pointer stays valid during the exchange because the driver
    // itself lives on in the local `saved`.
    DriverClass* own = form->Driver();
    std::unique_ptr<DriverClass> saved = form->TakeDriver();
    EXPECT_EQ(form->Driver(), nullptr);
    form->SetDriver(std::make_unique<DriverClass>(CurrentProject));
    EXPECT_NE(form->Driver(), own);
    // Gives the ownership back and replaces the driver that stood in. The same object must return,
    // not a copy.
    form->SetDriver(std::move(saved));
    EXPECT_EQ(form->Driver(), own);
}

// The cars of the traffic chain that drive.
int DrivingCars() {
    int n = 0;
    // The traffic worker may change the chain while it is counted, so the lock is held for the
    // whole walk.
    std::lock_guard<std::recursive_mutex> guard(CurrentProject->movingObjectLock);
    // The chain can hold other moving objects too; the cast gives null for them and they are
    // passed over.
    for (MovingObjectInstanceClass* o = CurrentProject->movingObjectHead; o; o = o->Next)
        if (auto* car = ZvAs<CarInstanceClass>(o); car && car->Driver && !car->Driver->Finished) ++n;
    return n;
}

// Goes through the menu entry like a user. FAIL returns from the function, so this has to be a
// void function.
void ReloadTextures(TActiveFormX& form) {
    for (QAction* action : form.MenuOptions()->actions())
        if (action->text() == "&Reload Textures") return action->trigger();
    FAIL() << "no Reload Textures in the Options menu";
}

// "Reload Textures" makes the roads' lanes and the crossing again while the traffic moves: its cars leave
// them (the generators start new ones), a ride in one of them ends before the car is freed, and the user's
// own car, the walker and the pilot, which keep only roads and paths, go on.
TEST_F(DriveModeTest, ReloadTexturesWithTrafficEndsARideInATrafficCarAndKeepsEveryOtherMode) {
    auto* path = new FlightPath3DClass(CurrentProject);
    // The path runs level along x from 100 to 400, so the x of the eye grows as the flight goes on
    // and can serve as its progress.
    path->AppendVertex(ZvPointType{100, 60, 60, 1}, false);
    path->AppendVertex(ZvPointType{400, 60, 60, 1}, false);
    path->SetUpdatesSuspended(false);
    CurrentProject->flightPaths3D->Add(path);
    // The path was added directly to the project, so the form is told to bring its controls up to
    // date.
    form->UpdateControlStates();
    struct Case {
        const char* what;
        std::function<void()> start;
        // What the mode has done so far (metres along its way), read before and after the reload.
        std::function<double()> progress;
        bool ridesInTrafficCar;
    };
    CarInstanceClass* ridden = nullptr;
    const Case cases[] = {
        {"riding in a traffic car",
         [&] {
             {
                 // Traffic is already moving when a case starts, so the head of the chain is read
                 // under the lock. The inner block frees the lock before the pick.
                 std::lock_guard<std::recursive_mutex> guard(CurrentProject->movingObjectLock);
                 ridden = static_cast<CarInstanceClass*>(CurrentProject->movingObjectHead);
             }
             ridden->SelectNumber = 4242;
             form->OpenGLSelect(ssCtrl | ssAlt, 4242);
         },
         [&] { return 0.0; }, true},
        {"driving the own car", [&] { StartDriving(50); }, [&] { return double(Position().distance); },
         false},
        {"walking",
         [&] {
             // Queued before the click for the same reason as in ClickDrive: the click waits until
             // the dialog is closed.
             QTimer::singleShot(0, form, [&] {
                 ASSERT_TRUE(QTest::qWaitFor([&] { return form->FormPedestrian()->isVisible(); }, 5000));
                 QTest::mouseClick(form->FormPedestrian()->ButtonOK, Qt::LeftButton);
             });
             QTest::mouseClick(form->ModeButton(DB::ButtonPedestrian), Qt::LeftButton);
         },
         [&] {
             // This read has a side effect: it presses Up first, so the walker is urged on each
             // time the progress is asked for.
             Key(Qt::Key_Up);
             return form->Pedestrian().distance;
         },
         false},
        {"flying a flight path",
         [&] {
             QTimer::singleShot(0, [&] {
                 TFormAutoPilot* dialog = form->FormAutoPilot();
                 dialog->ListBoxAll->setCurrentRow(0);
                 dialog->ListBoxAllDblClick();
                 dialog->ButtonOKClick();
             });
             QTest::mouseClick(form->ModeButton(DB::ButtonFlightPath), Qt::LeftButton);
         },
         [&] { return double(Camera().Eye.x); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(form->ModeButton(DB::ButtonLook), Qt::LeftButton);
        // Movement is off while the roads fill, so the steps below are the test's own.
        form->SetTrafficMovement(false);
        CurrentProject->ResetTraffic();
        // At most 300 steps of 200 ms, which is one minute of traffic, for five cars to appear.
        for (int i = 0; i < 300 && DrivingCars() < 5; ++i) {
            CurrentProject->StepSimulation(200);
            // No frame is painted in this loop, so removed objects are freed by hand.
            CurrentProject->FreeRemovedObjects();
        }
        ASSERT_GE(DrivingCars(), 5);
        form->SetTrafficMovement(true);
        c.start();
        for (int i = 0; i < 5; ++i)
            form->PaintView();
        const double before = c.progress();
        // The mode is read from the buttons before the reload, so the same checks can serve for
        // all three modes that go on.
        const bool driving = form->IsDown(DB::ButtonDrive), walking = form->IsDown(DB::ButtonPedestrian),
                   flying = form->IsDown(DB::ButtonFlightPath);
        ASSERT_TRUE(driving || walking || flying);
        EXPECT_EQ(Driver().IsDrivenCar(ridden), c.ridesInTrafficCar);

        ReloadTextures(*form);
        // Checked before any further frame, so the cars must have gone by the time the reload
        // returns.
        EXPECT_EQ(DrivingCars(), 0) << "the cars left the lanes made again";
        if (c.ridesInTrafficCar) {
            EXPECT_FALSE(form->IsDown(DB::ButtonDrive)) << "the ride ended before its car was freed";
            EXPECT_FALSE(Driver().IsFollowingOtherCar());
            EXPECT_TRUE(form->IsDown(DB::ButtonLook));
        } else {
            EXPECT_EQ(form->IsDown(DB::ButtonDrive), driving);
            EXPECT_EQ(form->IsDown(DB::ButtonPedestrian), walking);
            EXPECT_EQ(form->IsDown(DB::ButtonFlightPath), flying);
        }
        // 25 frames are one second, about 13.9 m for the own car at 50 km/h.
        for (int i = 0; i < 25; ++i)
            form->PaintView();
        if (!c.ridesInTrafficCar) EXPECT_GT(c.progress(), before) << "the mode goes on";
        // The generators start cars again on the lanes made anew.
        for (int i = 0; i < 1500 && DrivingCars() == 0; ++i)
            form->PaintView();
        EXPECT_GT(DrivingCars(), 0);
    }
    QTest::mouseClick(form->ModeButton(DB::ButtonLook), Qt::LeftButton);
    // Stops and empties the traffic, so that no car is on the roads when TearDown closes the form.
    form->SetTrafficMovement(false);
    CurrentProject->ResetTraffic();
}

} // namespace
