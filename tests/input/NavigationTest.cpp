// The navigation modes and keys through real clicks and key presses on the shown form.
#include "tests/input/InputTestSupport.h"

#include <QAction>
#include <QMenu>

#include "models/instances/ModelInstance.h"
#include "platform/MessagePump.h"
#include "scenery/SceneryObjects.h"
#include "tests/frames/FrameTestSupport.h"

using namespace input_test;
using B = TActiveFormX::ModeButtonType;

namespace {

// Each case places the camera afresh, clicks one button and checks mode, eye, view point and
// buttons. E and V are 10 m apart along x, so the 2 m rule shows as 110 - 2 = 108 for the eye when
// leaving Look, and as 100 + 2 = 102 for the view point when leaving Spin. The satellite case goes
// through the same step first, which is why its eye ends over x 108 and not over x 100.
TEST_F(InputTest, EachModeButtonSetsTheCameraAsItsModeSays) {
    const double g = ground;
    const Point E{100, g + 10, 60}, V{110, g + 10, 60};
    const Point sE{100, g + 50, 60}, sV{100, g + 30, 60};
    // Straight down the view has no horizontal direction. The view point therefore ends 2 m under
    // the eye, at g + 50 - 2, and 0.001 m off in z.
    const Point lookFromSatelliteV{100, g + 48, 59.999};
    struct Case {
        const char* name;
        B from;
        MoveModeType fromMode;
        Point eye, viewPoint;
        B click;
        // The one button expected to be down afterwards. It differs from the clicked one only in
        // the last case, where the click is refused.
        B down;
        MoveModeType mode;
        Point wantEye, wantViewPoint;
    } cases[] = {
        // Leaving a free mode other than spinning moves the eye to 2 m from the view point.
        {"look", B::ButtonLook, mLook, E, V, B::ButtonLook, B::ButtonLook, mLook, {108, g + 10, 60}, V},
        {"in and out",
         B::ButtonLook,
         mLook,
         E,
         V,
         B::ButtonInOut,
         B::ButtonInOut,
         mInOut,
         {108, g + 10, 60},
         V},
        {"panning",
         B::ButtonLook,
         mLook,
         E,
         V,
         B::ButtonUpDown,
         B::ButtonUpDown,
         mMove,
         {108, g + 10, 60},
         V},
        {"fly", B::ButtonLook, mLook, E, V, B::ButtonFly, B::ButtonFly, mFlyAt, {108, g + 10, 60}, V},
        // Satellite: straight down from 200 m over the ground under the eye.
        {"satellite",
         B::ButtonLook,
         mLook,
         E,
         V,
         B::ButtonSatellite,
         B::ButtonSatellite,
         mSatellite,
         {108, g + 200, 60},
         {108, g + 180, 60}},
        // Leaving the spin keeps the eye and moves the view point.
        {"look from spin",
         B::ButtonSpin,
         mSpin,
         E,
         V,
         B::ButtonLook,
         B::ButtonLook,
         mLook,
         E,
         {102, g + 10, 60}},
        // Leaving the satellite first tips the view from straight down.
        {"look from satellite", B::ButtonSatellite, mSatellite, sE, sV, B::ButtonLook, B::ButtonLook, mLook,
         Towards(lookFromSatelliteV, sE, 2), lookFromSatelliteV},
        // Spinning needs a selected object: its button does nothing without one.
        {"spin without selection", B::ButtonLook, mLook, E, V, B::ButtonSpin, B::ButtonLook, mLook, E, V},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.from, c.fromMode, c.eye, c.viewPoint);
        Click(c.click);
        EXPECT_EQ(Camera().MoveMode(), c.mode);
        EXPECT_POINT_NEAR(Of(Camera().Eye), c.wantEye);
        EXPECT_POINT_NEAR(Of(Camera().ViewPoint), c.wantViewPoint);
        // Going through all the buttons also catches an old mode's button that stayed down beside
        // the new one.
        for (int b = 0; b < TActiveFormX::ModeButtonCount; ++b)
            EXPECT_EQ(form->IsDown(B(b)), b == c.down) << "button " << b;
    }
}

// Each case starts in panning, which is no fallback of any of them, so the mode and button found
// afterwards must come from the click. Drive and flight path end in Fly, pedestrian ends in Look.
TEST_F(InputTest, ModesThatNeedRoadsOrFlightPathsFallBackWithTheirMessage) {
    struct Case {
        B click;
        const char* message;
        B down;
        MoveModeType mode;
    } cases[] = {
        {B::ButtonDrive, "Error: No Roads Defined", B::ButtonFly, mFlyAt},
        {B::ButtonFlightPath, "Error: No Flightpaths Defined", B::ButtonFly, mFlyAt},
        {B::ButtonPedestrian, "Error: No Roads Defined", B::ButtonLook, mLook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Two of the cases expect the same text, so it is removed first. Otherwise the message of
        // the drive case could satisfy the pedestrian case.
        form->Messages().RemoveMessage(c.message);
        Place(B::ButtonUpDown, mMove, {100, ground + 10, 60}, {110, ground + 10, 60});
        // The control states keep these modes disabled without roads or flight paths; the handler
        // still falls back should one be reached anyway.
        EXPECT_FALSE(form->ModeButton(c.click)->isEnabled());
        // A disabled Qt widget ignores mouse clicks, so without this the handler would not run at
        // all.
        form->ModeButton(c.click)->setEnabled(true);
        Click(c.click);
        EXPECT_TRUE(HasMessage(c.message));
        EXPECT_TRUE(form->TimerMessages()->isActive());
        EXPECT_EQ(Camera().MoveMode(), c.mode);
        EXPECT_TRUE(form->IsDown(c.down));
        EXPECT_FALSE(form->IsDown(c.click));
        EXPECT_FALSE(form->Driving);
        EXPECT_FALSE(form->FlyingPath);
    }
}

// The expected values are exactly one step from the start, so a key handled twice on its way
// through window and form would show. One press in Spin takes the eye from x 100 to 101, not 102,
// and one in Fly takes the speed from 100 to 150, not 200. The satellite keys move eye and view
// point together by 10 m, which keeps them 20 m apart.
TEST_F(InputTest, ModeKeysOnTheViewWindowActOnceEach) {
    const double g = ground;
    const Point E{100, g + 10, 60}, V{110, g + 10, 60};
    const Point highE{100, g + 100, 60}, highV{100, g + 80, 60};
    struct Case {
        const char* name;
        B button;
        MoveModeType mode;
        Point eye, viewPoint;
        double speed;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Sends the key to the form widget instead of the view's window; the result must be the
        // same by either way.
        bool toForm;
        Point wantEye, wantViewPoint;
        double wantSpeed;
        // The text that must be on display, or null when no message at all may be there. The speed
        // is reported even where it can't change, at 1000 and at 0.
        const char* message;
    } cases[] = {
        {"spin closer",
         B::ButtonSpin,
         mSpin,
         E,
         V,
         100,
         Qt::Key_Up,
         {},
         false,
         {101, g + 10, 60},
         V,
         100,
         nullptr},
        {"spin away",
         B::ButtonSpin,
         mSpin,
         E,
         V,
         100,
         Qt::Key_Down,
         {},
         false,
         {99, g + 10, 60},
         V,
         100,
         nullptr},
        {"satellite up",
         B::ButtonSatellite,
         mSatellite,
         highE,
         highV,
         100,
         Qt::Key_Up,
         {},
         false,
         {100, g + 110, 60},
         {100, g + 90, 60},
         100,
         nullptr},
        {"satellite down",
         B::ButtonSatellite,
         mSatellite,
         highE,
         highV,
         100,
         Qt::Key_Down,
         {},
         false,
         {100, g + 90, 60},
         {100, g + 70, 60},
         100,
         nullptr},
        {"satellite with shift", B::ButtonSatellite, mSatellite, highE, highV, 100, Qt::Key_Up,
         Qt::ShiftModifier, false, highE, highV, 100, nullptr},
        {"fly faster", B::ButtonFly, mFlyAt, E, V, 100, Qt::Key_Up, {}, false, E, V, 150, "Speed: 150 km/h"},
        {"fly faster through the form",
         B::ButtonFly,
         mFlyAt,
         E,
         V,
         100,
         Qt::Key_Up,
         {},
         true,
         E,
         V,
         150,
         "Speed: 150 km/h"},
        {"fly at the top speed",
         B::ButtonFly,
         mFlyAt,
         E,
         V,
         1000,
         Qt::Key_Up,
         {},
         false,
         E,
         V,
         1000,
         "Speed: 1000 km/h"},
        {"fly slower at rest",
         B::ButtonFly,
         mFlyAt,
         E,
         V,
         0,
         Qt::Key_Down,
         {},
         false,
         E,
         V,
         0,
         "Speed: 0 km/h"},
        {"look", B::ButtonLook, mLook, E, V, 100, Qt::Key_Up, {}, false, E, V, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null cases count all messages, so a speed text left by an earlier case would make
        // them fail.
        form->Messages().RemoveMessagesStartingWith("Speed:");
        Place(c.button, c.mode, c.eye, c.viewPoint);
        Camera().FlyingSpeed = c.speed;
        if (c.toForm)
            QTest::keyClick(form.get(), c.key, c.modifiers);
        else
            Key(c.key, c.modifiers);
        EXPECT_POINT_NEAR(Of(Camera().Eye), c.wantEye);
        EXPECT_POINT_NEAR(Of(Camera().ViewPoint), c.wantViewPoint);
        EXPECT_DOUBLE_EQ(Camera().FlyingSpeed, c.wantSpeed);
        if (c.message)
            EXPECT_TRUE(HasMessage(c.message));
        else
            EXPECT_EQ(form->Messages().Count(), 0);
    }
}

// Turn and tilt are in degrees. The turn follows the key's place on the pad, 45 for each step
// clockwise from 8, so 6 gives 90 and 2 gives 180. The tilt is 90 with 5 alone, 45 with 5 and 8
// together, and 0 with a direction key alone.
TEST_F(InputTest, KeypadLooksAboutAndReleasingTurnsAheadButKeepsTheTilt) {
    TZvOpenGL& view = *form->View();
    // Press and release are sent apart, because the view depends on which keys are held at the
    // moment. The keypad modifier is what tells these keys from the main digits.
    auto press = [&](Qt::Key key) { QTest::keyPress(window, key, Qt::KeypadModifier); };
    auto release = [&](Qt::Key key) { QTest::keyRelease(window, key, Qt::KeypadModifier); };
    press(Qt::Key_5);
    EXPECT_EQ(view.HeadTilt, 90);
    EXPECT_EQ(view.HeadTurn, 0);
    press(Qt::Key_8);
    EXPECT_EQ(view.HeadTilt, 45);
    EXPECT_EQ(view.HeadTurn, 0);
    // The 8 goes up first, so 5 is the last key held and its tilt of 90 is the one that must
    // remain.
    release(Qt::Key_8);
    release(Qt::Key_5);
    EXPECT_EQ(view.HeadTurn, 0);
    EXPECT_EQ(view.HeadTilt, 90);
    EXPECT_FALSE(form->LookFlag);

    // The first held of 8, 9, 6, 3, 2, 1, 4, 7 turns the head.
    const std::pair<Qt::Key, int> turns[] = {{Qt::Key_9, 45},  {Qt::Key_6, 90},  {Qt::Key_3, 135},
                                             {Qt::Key_2, 180}, {Qt::Key_1, 225}, {Qt::Key_4, 270},
                                             {Qt::Key_7, 315}};
    for (auto [key, turn] : turns) {
        press(key);
        EXPECT_EQ(view.HeadTurn, turn) << "key " << key;
        EXPECT_EQ(view.HeadTilt, 0);
        release(key);
        EXPECT_EQ(view.HeadTurn, 0);
    }
    // The 8 wins although 6 was pressed earlier: the fixed order of the keys decides, not the
    // order of pressing. Once 8 is up, the 6 still held turns the head to 90 again.
    press(Qt::Key_6);
    press(Qt::Key_8);
    EXPECT_EQ(view.HeadTurn, 0);
    release(Qt::Key_8);
    EXPECT_EQ(view.HeadTurn, 90);
    release(Qt::Key_6);
    // The digits of the main keyboard are no keypad keys.
    Key(Qt::Key_8);
    EXPECT_EQ(view.HeadTurn, 0);
    EXPECT_EQ(view.HeadTilt, 0);
}

// Position number i has its eye at x 10 * i and its view point 5 m further, so the x of the eye
// tells which position was reached: 30 is the third and 100 the tenth. The eye starts at z 60 and
// the positions lie at z 30, so a key that does nothing also shows.
TEST_F(InputTest, DigitKeysGoToStoredCameraPositions) {
    const double g = ground;
    std::vector<CameraPositionType>& positions = CurrentProject->cameraPositions;
    for (int i = 1; i <= 10; ++i)
        positions.push_back({"P" + std::to_string(i),
                             {float(10 * i), float(g + 5), 30, 1},
                             {float(10 * i + 5), float(g + 5), 30, 1}});
    Place(B::ButtonLook, mLook, {100, g + 10, 60}, {110, g + 10, 60});
    Key(Qt::Key_3);
    EXPECT_POINT_NEAR(Of(Camera().Eye), (Point{30, g + 5, 30}));
    EXPECT_POINT_NEAR(Of(Camera().ViewPoint), (Point{35, g + 5, 30}));
    // The digits count from 1, and 0 stands for the tenth position.
    Key(Qt::Key_0);
    EXPECT_POINT_NEAR(Of(Camera().Eye), (Point{100, g + 5, 30}));
    // With Shift held the digits go nowhere; with nine positions '0' has none to go to.
    Key(Qt::Key_4, Qt::ShiftModifier);
    EXPECT_POINT_NEAR(Of(Camera().Eye), (Point{100, g + 5, 30}));
    // Ten entries go with nine positions, as the nine menu items expected below show: one entry of
    // the list is not offered as a position. A change to the list's layout must keep the keys and
    // both menus in step.
    positions.resize(10);
    Key(Qt::Key_0);
    EXPECT_POINT_NEAR(Of(Camera().Eye), (Point{100, g + 5, 30}));

    // The Camera menu lists the positions by name and goes to the one chosen.
    form->MenuMainCameraClick();
    // The actions are read only after the click handler has run, so that the menu shows the list
    // as it was just cut. Item 1 is P2, since menu items count from 0.
    const QList<QAction*> items = form->MenuMoveCameraTo()->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[1]->text().toStdString(), "P2");
    EXPECT_TRUE(form->MenuMoveCameraTo()->menuAction()->isEnabled());
    items[1]->trigger();
    EXPECT_POINT_NEAR(Of(Camera().Eye), (Point{20, g + 5, 30}));
    // So does the view's pop-up menu; its editing items stay hidden.
    form->PopupMenu3DPopup();
    EXPECT_EQ(form->PopupMoveCameraTo()->actions().size(), 9);
    EXPECT_TRUE(form->PopupMoveCameraTo()->menuAction()->isVisible());
    for (QAction* action : form->PopupMenu3D()->actions()) {
        // The texts are matched with their "&" mnemonic and dots, so a renamed menu item must be
        // renamed here too.
        if (action->text() == "&Save Camera Position" || action->text() == "Create Forest...") {
            EXPECT_FALSE(action->isVisible());
        }
    }
}

// The last two flags of a position mark it as a satellite view and as one in a tunnel. The three
// entries are reached with the keys 1, 2 and 3, in the order in which they are added.
TEST_F(InputTest, CameraPositionsLeaveDrivingEndSatellitePositionsInTheFreeModeAndKeepTunnelsUnderground) {
    const double g = ground;
    std::vector<CameraPositionType>& positions = CurrentProject->cameraPositions;
    positions.push_back({"satellite", {50, float(g + 5), 60, 1}, {55, float(g + 5), 60, 1}, true, false});
    positions.push_back({"tunnel", {60, float(g - 5), 60, 1}, {65, float(g - 5), 60, 1}, false, true});
    positions.push_back({"below", {70, float(g - 5), 60, 1}, {75, float(g - 5), 60, 1}, false, false});

    // From Look: satellite high over the position, then back in Look, still looking down.
    Place(B::ButtonLook, mLook, {100, g + 10, 60}, {110, g + 10, 60});
    // The steps add up. The eye first goes to 2 m from the view point, 55 - 2 = 53, then up to g +
    // 200. Back in Look, the view point is drawn in to 2 m under the eye and tipped by 0.001 m in
    // z.
    Key(Qt::Key_1);
    EXPECT_EQ(Camera().MoveMode(), mLook);
    EXPECT_TRUE(form->IsDown(B::ButtonLook));
    EXPECT_POINT_NEAR(Of(Camera().Eye), (Point{53, g + 200, 60}));
    EXPECT_POINT_NEAR(Of(Camera().ViewPoint), (Point{53, g + 198, 59.999}));

    // A position under the ground that is no tunnel is lifted by the next frame; one in a tunnel stays.
    Key(Qt::Key_3);
    EXPECT_FALSE(form->CameraFree);
    EXPECT_NEAR(Camera().Eye.y, g + 2, 1e-3);
    EXPECT_NEAR(Camera().ViewPoint.y, g + 2, 1e-3);
    Key(Qt::Key_2);
    EXPECT_TRUE(form->CameraFree);
    EXPECT_NEAR(Camera().Eye.y, g - 5, 1e-3);
    EXPECT_NEAR(Camera().ViewPoint.y, g - 5, 1e-3);

    // Called directly, because the scene has no roads and the Drive button falls back to Fly
    // there.
    form->StartDriving();
    ASSERT_TRUE(form->Driving);
    Key(Qt::Key_3);
    EXPECT_FALSE(form->Driving);
    EXPECT_FALSE(form->IsDown(B::ButtonDrive));
    EXPECT_TRUE(form->IsDown(B::ButtonLook));
}

// Driving stays true through the pause; only DrivePaused tells the two states apart. Code that
// asks whether the drive is moving has to look at both.
TEST_F(InputTest, PauseStopsDrivingAndContinueResumesItTwoMetresAhead) {
    Place(B::ButtonLook, mLook, {100, ground + 10, 60}, {110, ground + 10, 60});
    form->StartDriving();
    form->ButtonPause()->setEnabled(true);
    // A turned head is set up so that the pause has something to put back to 0.
    form->View()->HeadTurn = 90;
    QTest::mouseClick(form->ButtonPause(), Qt::LeftButton);
    EXPECT_TRUE(form->DrivePaused);
    EXPECT_TRUE(form->Driving);
    EXPECT_EQ(form->View()->HeadTurn, 0);
    // Set wrong on purpose, so that the upright camera after the second click must be the work of
    // the resume.
    Camera().UpsideDown = true;
    QTest::mouseClick(form->ButtonPause(), Qt::LeftButton);
    EXPECT_FALSE(Camera().UpsideDown);
    EXPECT_FALSE(form->DrivePaused);
    EXPECT_TRUE(form->Driving);
    EXPECT_FALSE(form->FlyingPath);
    EXPECT_TRUE(form->IsDown(B::ButtonDrive));
    EXPECT_EQ(Camera().MoveMode(), mNone);
    // Place left 10 m between eye and view point, so a distance of 2 shows that it was set anew.
    EXPECT_NEAR(Camera().GetEyeDistance(), 2, 1e-4);
    // Leaving for a free mode ends the drive.
    Click(B::ButtonFly);
    // The mode button alone must end the drive, without a second click on pause.
    EXPECT_FALSE(form->Driving);
    EXPECT_FALSE(form->IsDown(B::ButtonDrive));
}

// For each case the camera flags start at the value the click has to clear. A flag that is false
// afterwards was therefore written by the click and was not just false all along.
TEST_F(InputTest, EveryFreeModeStartsUprightAndWhileTrafficMovesWithTheViewTimer) {
    TMessagePump& pump = TMessagePump::Current();
    const struct {
        B button;
        bool traffic;
    } cases[] = {{B::ButtonInOut, false}, {B::ButtonUpDown, true}, {B::ButtonFly, true}, {B::ButtonLook, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(form->ModeButton(c.button)->text().toStdString()) + (c.traffic ? ", traffic" : ""));
        Place(B::ButtonLook, mLook, {100, ground + 10, 60}, {110, ground + 10, 60});
        form->SetTrafficMovement(c.traffic);
        // Any timer left running is stopped after the traffic switch and before the click, so a
        // timer found later can only have been started by the click.
        pump.KillTimer(form->View(), 1);
        Camera().UpsideDown = true;
        Camera().FullSpeedTimer = true;
        Click(c.button);
        EXPECT_FALSE(Camera().UpsideDown);
        // KillTimer reports whether there was a timer to stop. It serves as the check here and
        // also leaves no timer for the next case.
        EXPECT_EQ(pump.KillTimer(form->View(), 1), c.traffic);
        if (c.traffic) {
            EXPECT_FALSE(Camera().FullSpeedTimer);
        }
        // Traffic is switched off again, so that it doesn't run on into the next case or the end
        // of the test.
        form->SetTrafficMovement(false);
    }
}

TEST_F(InputTest, ThePositionMapCoversTwiceTheGridOverTwoHundredPixelsFromTenPixelsIn) {
    // The ground's 8 x 4 points 40 m apart: 3.2 by 1.6 pixels.
    DisplaySwitches[_PositionMap] = true;
    // Window y runs downwards while the map is measured from the bottom edge, so each case is
    // turned round with h - fromBottom.
    const int h = form->View()->Height();
    const struct {
        int x, fromBottom;
        bool on;
    } cases[] = {{10, 11, false}, {11, 11, true},  {13, 11, true},
                 {14, 11, false}, {12, 10, false}, {12, 12, false}};
    // The map reaches from 10 to 13.2 in x and from 10 to 11.6 in height. Hence 11 and 13 are on
    // it and 14 is off, while 11 up is on and 12 up is off. The edge at 10 itself does not count.
    for (const auto& c : cases)
        EXPECT_EQ(form->OnPositionMap(c.x, h - c.fromBottom), c.on) << c.x << ", " << c.fromBottom;
    // A hidden map takes no clicks, even at a point that was on it a moment before.
    DisplaySwitches[_PositionMap] = false;
    EXPECT_FALSE(form->OnPositionMap(12, h - 11));
}

// Placed objects that record the commands they are given.
template <class Base> class Recording : public Base {
public:
    using Base::Base;
    // Names in the order of the calls, repeats included, so the size also shows a command given
    // twice.
    std::vector<std::string> commands;
    // The call is noted and then passed on, so the object still behaves as its base class does.
    // The argument is not kept.
    void ExecuteCommand(const std::string& name, double argument) override {
        commands.push_back(name);
        Base::ExecuteCommand(name, argument);
    }
};

TEST_F(InputTest, EscResetsEveryPlacedAndRoadModelAndOtherKeysResetNothing) {
    auto* model = new Recording<ModelInstanceClass>(CurrentProject);
    auto* roadModel = new Recording<RoadModelInstanceClass>(CurrentProject);
    CurrentProject->ModelInstances.push_back(model);
    CurrentProject->RoadModelInstances.push_back(roadModel);
    // One press must give each object exactly one command. The whole lists are compared, so a
    // second reset or any other command fails the test.
    Key(Qt::Key_Escape);
    EXPECT_EQ(model->commands, std::vector<std::string>{"* RESET *"});
    EXPECT_EQ(roadModel->commands, std::vector<std::string>{"* RESET *"});
    Key(Qt::Key_A);
    EXPECT_EQ(model->commands.size(), 1u);
    EXPECT_EQ(roadModel->commands.size(), 1u);
}

// A large box straight ahead of the eye: any pick of the view's middle hits it.
class PickTest : public InputTest {
protected:
    // Call it once per test: the fixture keeps a single model, and a second call would destroy the
    // one that the first instance still points to. The box is 2 m deep and stands at x 130, so its
    // front face is 29 m from the eye. Its centre is level with the eye.
    ModelInstanceClass& PlaceBox(float half) {
        Place(B::ButtonLook, mLook, {100, ground + 10, 60}, {110, ground + 10, 60});
        model = frame_test::BoxModel(-1, -half, -half, 1, half, half, 0x0000FF);
        auto* instance = new ModelInstanceClass(CurrentProject);
        // The instance has only a plain pointer. The model belongs to the fixture, which outlives
        // the form that TearDown destroys.
        instance->Model = model.get();
        instance->Position = {130, float(ground + 10), 60, 1};
        // The bounds are brought up to date once model and position are set; the spin test reads
        // the box's Centre.
        instance->UpdateBounds();
        CurrentProject->ModelInstances.push_back(instance);
        return *instance;
    }
    void ClickView(QPoint at) {
        // Moves the test clock on by a second, so that Qt doesn't take two clicks in a row for a
        // double click.
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    QPoint Middle() const { return {form->View()->Width() / 2, form->View()->Height() / 2}; }
    std::unique_ptr<ThreeDeeStudioClass> model;
};

// The selection decides whether Spin can be used, so each step checks the selected object and,
// where it matters, the button. Spin must aim at the middle of the box, which is where the view
// point is expected.
TEST_F(PickTest, ClickingAPlacedModelSelectsItAndSpinTurnsAboutIt) {
    ModelInstanceClass& box = PlaceBox(3);
    ClickView(Middle());
    EXPECT_EQ(form->SelectedObject, &box);
    EXPECT_GT(form->LastPickName, 0);
    EXPECT_TRUE(form->ModeButton(B::ButtonSpin)->isEnabled());
    Click(B::ButtonSpin);
    EXPECT_EQ(Camera().MoveMode(), mSpin);
    EXPECT_POINT_NEAR(Of(Camera().ViewPoint), (Point{box.Centre.x, box.Centre.y, box.Centre.z}));

    // A click on nothing selects nothing and takes the spin away.
    Click(B::ButtonLook);
    // Spinning and leaving it have moved the camera, so it is placed again. From here the corner
    // at 5, 5 misses the box and the middle hits it.
    Place(B::ButtonLook, mLook, {100, ground + 10, 60}, {110, ground + 10, 60});
    ClickView({5, 5});
    EXPECT_EQ(form->SelectedObject, nullptr);
    EXPECT_FALSE(form->ModeButton(B::ButtonSpin)->isEnabled());

    // Without the models' switch a model cannot be picked.
    DisplaySwitches[_Models] = false;
    // The same click is made with the switch off and then on, so only the switch can account for
    // the difference.
    ClickView(Middle());
    EXPECT_EQ(form->SelectedObject, nullptr);
    DisplaySwitches[_Models] = true;
    ClickView(Middle());
    EXPECT_EQ(form->SelectedObject, &box);
    // Space clears the selection.
    const int32_t mark = CurrentProject->SelectionMark;
    Key(Qt::Key_Space);
    EXPECT_EQ(form->SelectedObject, nullptr);
    EXPECT_EQ(form->LastPickName, 0);
    EXPECT_EQ(CurrentProject->SelectionMark, mark + 1);
}

// Moves add to the position: 130 + 2 = 132 in x and 60 - 3 = 57 in z. The 5 m upwards has no
// effect at first, as the height is taken from the ground at the new place.
TEST_F(PickTest, TheBoxIsDraggedAndTurnedUnlessLocked) {
    ModelInstanceClass& box = PlaceBox(3);
    ClickView(Middle());
    ASSERT_EQ(form->SelectedObject, &box);
    form->OpenGLMove(2, 5, -3);
    EXPECT_NEAR(box.Position.x, 132, 1e-4);
    EXPECT_NEAR(box.Position.z, 57, 1e-4);
    // An object that is not kept level stands on the ground.
    EXPECT_NEAR(box.Position.y, TerrainHeightAtSearchingNeighbours(132, 57), 1e-4);
    form->OpenGLRotate(30);
    EXPECT_DOUBLE_EQ(box.Angle, 30);
    // With KeepLevel set the vertical part counts. The box stood on the ground before, so it ends
    // 4 m above it.
    box.KeepLevel = true;
    form->OpenGLMove(0, 4, 0);
    EXPECT_NEAR(box.Position.y, TerrainHeightAtSearchingNeighbours(132, 57) + 4, 1e-4);
    // A locked box refuses both commands, so x stays at 132 instead of 133 and the angle at 30
    // instead of 60.
    box.Locked = true;
    form->OpenGLMove(1, 1, 1);
    form->OpenGLRotate(30);
    EXPECT_NEAR(box.Position.x, 132, 1e-4);
    EXPECT_DOUBLE_EQ(box.Angle, 30);
}

TEST_F(PickTest, TheVisiblePositionMapTakesClicksAndItsDoubleClickMovesTheEye) {
    // So large that the box also lies behind the map. A click there would select it if the map did
    // not take the click first.
    ModelInstanceClass& box = PlaceBox(400);
    DisplaySwitches[_PositionMap] = true;
    DisplaySwitches[_RotatePositionMap] = false;
    const int h = form->View()->Height();
    const QPoint onMap(12, h - 11);
    ASSERT_TRUE(form->OnPositionMap(onMap.x(), onMap.y()));
    ClickView(onMap);
    EXPECT_EQ(form->SelectedObject, nullptr);
    ClickView(Middle());
    EXPECT_EQ(form->SelectedObject, &box);

    // Copied before the double click, because the expected view point is worked out from where
    // both points were.
    const Point eye = Of(Camera().Eye), viewPoint = Of(Camera().ViewPoint);
    QTest::lastMouseTimestamp += 1000;
    QTest::mouseDClick(window, Qt::LeftButton, {}, onMap);
    // Half the map's size in pixels. With 8 by 4 points 40 m apart this is 8 / 200 * 40 = 1.6 and
    // 4 / 200 * 40 = 0.8.
    const double w = GridSizeX / 200.0 * gridDeltaX, d = GridSizeZ / 200.0 * gridDeltaZ;
    // The click is 2 pixels in from the map's left edge and 1 up from its bottom. That is 2 / 3.2
    // = 0.625 of the width, and 1 / 1.6 = 0.625 of the depth counted back from the far end. The
    // height of the eye is kept.
    const Point want{2 / (2 * w) * TerrainPlanWidth, eye.y,
                     TerrainPlanDepth - TerrainPlanDepth * 1 / (2 * d)};
    EXPECT_POINT_NEAR(Of(Camera().Eye), want);
    // The view point moves by the same amount as the eye, so the direction of view does not
    // change.
    EXPECT_POINT_NEAR(Of(Camera().ViewPoint),
                      (Point{viewPoint.x - eye.x + want.x, viewPoint.y, viewPoint.z - eye.z + want.z}));
    // A rotating map is not clickable.
    DisplaySwitches[_RotatePositionMap] = true;
    EXPECT_FALSE(form->OnPositionMap(onMap.x(), onMap.y()));
    // The switches are not part of the form, so the test puts them back itself.
    DisplaySwitches[_PositionMap] = false;
    DisplaySwitches[_RotatePositionMap] = false;
}

} // namespace
