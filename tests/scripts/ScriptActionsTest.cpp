// Script actions on placed instances, the user's car, 3D flight paths and the form's buttons, each played
// in a run to its end with its effect checked at the times it is due.
#include <gtest/gtest.h>

#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "control/Form2D.h"
#include "models/instances/ModelInstance.h"
#include "project/FrameClock.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "tests/scripts/ScriptTestSupport.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "traffic/PilotClass.h"

namespace scripts_test {

// Placed models of the ground scene that scripts find by their identifiers.
class ScriptInstances : public ScriptRun {
protected:
    // Makes an instance with the given commands and adds it to the project's list for its type;
    // road models have a list of their own, chosen at compile time. Several instances may share an
    // identifier. The reference returned is to the object the project's list points to.
    template <class T> T& Place(int32_t id, bool scriptable, std::vector<std::string> commands) {
        auto* instance = new T(CurrentProject);
        instance->ID = id;
        instance->Scriptable = scriptable;
        instance->Position = {130, float(ground + 20), 60, 1};
        CommandArrayType& list = instance->Animation.Commands;
        list.clear();
        // Commands count from 1: entry 0 stays at its defaults, and commands[0] goes to list[1].
        list.resize(commands.size() + 1);
        for (size_t i = 1; i < list.size(); ++i) {
            list[i].ID = int32_t(i);
            list[i].Name = commands[i - 1];
        }
        instance->UpdateBounds();
        (std::is_same_v<T, RoadModelInstanceClass> ? CurrentProject->RoadModelInstances
                                                   : CurrentProject->ModelInstances)
            .push_back(instance);
        return *instance;
    }
    // What the script list editor does before a run: instances found by identifier.
    void Prepare() {
        // The instance list comes first, because preparing the actions looks their identifiers up
        // among the instances. Call this after placing the instances and making the script, and
        // before the run starts.
        CurrentProject->BuildInstanceList();
        CurrentProject->PrepareScriptActions();
    }
    // Also false when the instance has no command of that name.
    static bool Running(ObjectInstanceClass& instance, const std::string& command) {
        for (const CommandType& c : instance.Animation.Commands)
            if (c.Name == command && c.Running) return true;
        return false;
    }
    // Degrees round the vertical of the eye about a point, as the heading is measured.
    double AzimuthAbout(const ZvPointType& centre) {
        // The result jumps from 180 to -180 degrees, so differences between two azimuths are
        // wrapped with std::remainder before they are compared.
        return std::atan2(double(Camera().Eye.z) - centre.z, double(Camera().Eye.x) - centre.x) * 180 / M_PI;
    }
};

TEST_F(ScriptInstances, AnOrbitCirclesTheInstanceLookingAtItAndTheNextCameraActionLooksAheadAgain) {
    ModelInstanceClass& tower = Place<ModelInstanceClass>(7, true, {});
    LookAlongX();
    const ZvPointType centre = tower.Position;
    const double start = AzimuthAbout(centre);
    // The times follow from 45 degrees a second: 90 degrees are done after 2 seconds, the camera
    // action comes at 3 and the run ends at 4. Frame counts in these tests work out at 25 a
    // second, so 25 frames are 1 second and half the turn.
    ScriptClass* s = Script({{0, _saOrbitInstance, 7, 90}, {3, _saCameraPosition, 0, 0, false, "nowhere"},
                             {4, _saNone}});
    Prepare();
    // Actions count from 1, so this is the orbit.
    ASSERT_NE(s->Action(1).instance, nullptr);
    form->StartScriptRun(s, false, kRate);
    Frames(25);
    // 45 degrees a second round the instance, at the same distance and height, looking at it.
    EXPECT_NEAR(std::remainder(AzimuthAbout(centre) - start, 360), 45, 1e-3);
    EXPECT_NEAR(std::hypot(Camera().Eye.x - centre.x, Camera().Eye.z - centre.z), 30, 1e-3);
    EXPECT_NEAR(Camera().Eye.y, centre.y, 1e-3);
    EXPECT_POINT_NEAR(input_test::Of(Camera().ViewPoint), (input_test::Point{centre.x, centre.y, centre.z}));
    EXPECT_TRUE(Engine()->Orbiting);
    EXPECT_FALSE(s->Action(1).done);
    // 55 frames are 2.2 seconds, past the end of the turn, so the angle has to stop at exactly 90.
    Frames(30);
    EXPECT_NEAR(std::remainder(AzimuthAbout(centre) - start, 360), 90, 1e-3);
    EXPECT_TRUE(s->Action(1).done);
    // -1 means that no action drives the orbit motion any more.
    EXPECT_EQ(Engine()->Motion(ScriptEngineClass::mkOrbit).active, -1);
    // Kept to show that the end of the orbit moves the view point only and leaves the eye in
    // place.
    const GLPointClass eye = Camera().Eye;
    // The camera position names none: only the run settings are reset, and the orbit ends with the view
    // point 2 m from the eye toward the instance.
    Frames(21);
    EXPECT_FALSE(Engine()->Orbiting);
    EXPECT_POINT_NEAR(input_test::Of(Camera().Eye), input_test::Of(eye));
    const input_test::Point toward =
        Towards(input_test::Of(eye), {centre.x, centre.y, centre.z}, 2);
    EXPECT_POINT_NEAR(input_test::Of(Camera().ViewPoint), toward);
    // 103 frames, 4.12 seconds: the run is over, and there is no engine once a run has ended.
    Frames(27);
    EXPECT_EQ(Engine(), nullptr);
}

TEST_F(ScriptInstances, AnOrbitOfAnInstanceThatIsNotThereLeavesTheCameraWhereItIs) {
    Place<ModelInstanceClass>(7, true, {});
    Place<ModelInstanceClass>(8, false, {});
    LookAlongX();
    // Copies, since the camera itself is what the run might move.
    const GLPointClass eye = Camera().Eye, viewPoint = Camera().ViewPoint;
    // 9 names nothing, 8 is not scriptable.
    ScriptClass* s = Script({{0, _saOrbitInstance, 9, 90}, {0, _saOrbitInstance, 8, 90}, {1, _saNone}});
    Prepare();
    EXPECT_EQ(s->Action(1).instance, nullptr);
    EXPECT_EQ(s->Action(2).instance, nullptr);
    form->StartScriptRun(s, false, kRate);
    // In these 0.4 seconds a working orbit would already have turned the eye by 18 degrees.
    Frames(10);
    EXPECT_POINT_NEAR(input_test::Of(Camera().Eye), input_test::Of(eye));
    EXPECT_POINT_NEAR(input_test::Of(Camera().ViewPoint), input_test::Of(viewPoint));
    Frames(20);
    EXPECT_EQ(Engine(), nullptr);
}

TEST_F(ScriptInstances, PointingAtAnInstanceLastsUntilTheNextPointingOrTheEnd) {
    ModelInstanceClass& tower = Place<ModelInstanceClass>(7, true, {});
    // The checks come just after each action: frame 1, frame 13 (0.52 s), frame 21 (0.84 s) and
    // frame 28 (1.12 s). The third action points at the tower again, so that the end of the run
    // has something to clear.
    ScriptClass* s = Script({{0, _saPointToInstance, 7}, {0.5, _saPointToInstance, 9}, {0.8, _saPointToInstance, 7},
                             {1, _saNone}});
    Prepare();
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    EXPECT_EQ(form->PointedInstance, &tower);
    Frames(12);
    EXPECT_EQ(form->PointedInstance, nullptr) << "an identifier that names no instance points at none";
    Frames(8);
    EXPECT_EQ(form->PointedInstance, &tower);
    Frames(7);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_EQ(form->PointedInstance, nullptr);
}

TEST_F(ScriptInstances, InstanceCommandsReachTheScriptableOnesOfTheirIdentifierAndAllCommandsEveryOne) {
    struct Case {
        const char* what;
        ModelInstanceClass* instance;
        bool opens;  // by the command to identifier 7
        bool shuts;  // by the command to all
    };
    // Three instances share identifier 7, to show that one command reaches both kinds of model but
    // passes over the one that is not scriptable. The fourth has another identifier.
    ModelInstanceClass& model = Place<ModelInstanceClass>(7, true, {"OPEN", "SHUT"});
    RoadModelInstanceClass& roadModel = Place<RoadModelInstanceClass>(7, true, {"OPEN", "SHUT"});
    ModelInstanceClass& notScriptable = Place<ModelInstanceClass>(7, false, {"OPEN", "SHUT"});
    ModelInstanceClass& other = Place<ModelInstanceClass>(8, true, {"OPEN", "SHUT"});
    const Case cases[] = {{"placed model 7", &model, true, true},
                          {"road model 7", &roadModel, true, true},
                          {"not scriptable 7", &notScriptable, false, true},
                          {"placed model 8", &other, false, true}};
    // The first command is addressed by identifier; the second goes to all and needs none.
    ScriptClass* s = Script({{0, _saInstanceCommand, 7, 0, false, "OPEN"},
                             {0.5, _saAllInstancesCommand, 0, 0, false, "SHUT"},
                             {1, _saNone}});
    Prepare();
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Running(*c.instance, "OPEN"), c.opens);
        EXPECT_FALSE(Running(*c.instance, "SHUT"));
    }
    // Frame 13 is 0.52 seconds, just after the command to all. SHUT now runs on the instance that
    // is not scriptable as well, and OPEN goes on running where it was started.
    Frames(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Running(*c.instance, "OPEN"), c.opens);
        EXPECT_EQ(Running(*c.instance, "SHUT"), c.shuts);
    }
    // The end of the run resets every instance.
    Frames(15);
    EXPECT_EQ(Engine(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Running(*c.instance, "OPEN"));
        EXPECT_FALSE(Running(*c.instance, "SHUT"));
    }
}

TEST_F(ScriptRun, ThePlanViewActionPressesTheTwoDButtonAndTheRunGivesBackItsState) {
    QToolButton* button = form->Button2D();
    ASSERT_NE(button, nullptr);
    // The run gives back the state it found, so the button has to start released for the last
    // check to mean anything.
    ASSERT_FALSE(button->isChecked());
    ScriptClass* s = Script({{0, _saPlanView, 0, 0, true}, {0.5, _saPlanView, 0, 0, false},
                             {0.8, _saPlanView, 0, 0, true}, {1, _saNone}});
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    EXPECT_TRUE(button->isChecked());
    // Stops the test here if there is no window, because the lines below use the pointer.
    ASSERT_NE(form->Form2DWindow, nullptr);
    EXPECT_TRUE(form->Form2DWindow->isVisible());
    Frames(12);
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(form->Form2DWindow->isVisible());
    Frames(8);
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(form->Form2DWindow->isVisible());
    // The last action left the button pressed, so only the end of the run can have released it.
    Frames(7);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_FALSE(button->isChecked());
}

TEST_F(ScriptRun, AZoomThatIsDoneLetsALaterViewAngleStand) {
    struct Case {
        double from;
        int32_t to;
    };
    // One zoom widens and the other narrows the angle, each by 10 degrees.
    for (const Case& c : {Case{30, 40}, Case{60, 50}}) {
        SCOPED_TRACE(c.from);
        // Set before the run starts, since this is the angle the run has to give back.
        Camera().ViewAngle = c.from;
        ScriptClass* s = Script({{0, _saZoom, c.to}, {1, _saViewAngle, 55}, {2, _saNone}});
        form->StartScriptRun(s, false, kRate);
        // 20 degrees a second: 10 degrees take half a second.
        Frames(10);
        // 10 frames are 0.4 seconds, which at 20 degrees a second is 8 degrees: 30 becomes 38 and
        // 60 becomes 52.
        EXPECT_NEAR(Camera().ViewAngle, c.from + (c.to > c.from ? 8 : -8), 1e-9);
        EXPECT_FALSE(s->Action(1).done);
        Frames(5);
        // 15 frames would be 12 degrees, so the zoom has to stop exactly at its target.
        EXPECT_DOUBLE_EQ(Camera().ViewAngle, c.to);
        EXPECT_TRUE(s->Action(1).done);
        Frames(20);
        // A zoom that was still active would pull the angle back from 55 to its own target.
        EXPECT_DOUBLE_EQ(Camera().ViewAngle, 55);
        // The script would run for 2 seconds; it is stopped at 1.4, so giving back the angle does
        // not depend on reaching the end.
        form->ButtonScriptStopClick();
        Frames(1);
        EXPECT_DOUBLE_EQ(Camera().ViewAngle, c.from);
    }
}

TEST_F(ScriptRun, AFlightAlongA3DPathStartsWhereTheActionSaysAndTheRunGivesBackThePilotsSequence) {
    struct Case {
        double start;
        int32_t speed;  // km/h
        double from;    // where the flight begins
        float spacing;  // of the path's draw points, 20 m before
    };
    const double length = 240;
    // A tenth of the speed, when that is closer; a speed of 0 leaves the path alone.
    const Case cases[] = {{20, 72, 20, 7.2f}, {length + 1, 72, 0, 7.2f}, {500, 250, 0, 20}, {20, 0, 20, 20}};
    PilotClass& pilot = *CurrentProject->pilot;
    form->Clock().FixedFrameRate = kRate;
    const float y = float(ground + 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.speed);
        // Curve kind 3 is a 3D flight path, which the cast relies on. Each case adds one more, so
        // the count of that kind is the number of the newest path.
        auto* path = static_cast<FlightPath3DClass*>(CurrentProject->AddCurve(3));
        for (float x : {20.0f, 140.0f, 260.0f})
            path->AppendVertex({x, y, 60, 1}, false);
        path->SetUpdatesSuspended(false);
        path->SetDrawpointSpacing(20);
        // The vertices lie on a straight line from x = 20 to x = 260.
        ASSERT_NEAR(FlightCurveLength(path), length, 1);
        // Entry 0 is not counted, so this is an empty sequence, and the run has to bring it back
        // to that.
        pilot.FlightSequence.assign(1, FlightSequenceEntryType{});
        // Speed, height and roll are set ahead of the flight action although all are due at time
        // 0, because the flight's entry takes over the values in force when it is made.
        ScriptClass* s = Script({{0, _saFlightSpeed, c.speed},
                                 {0, _saFlightHeight, 0, 5},
                                 {0, _saFlightNoRoll, 0, 0, true},
                                 {0, _saFly3DFlightPath, CurrentProject->GetCurveCount(3), c.start},
                                 {1.5, _saCameraPosition, 0, 0, false, "nowhere"},
                                 {2, _saNone}});
        // Turns the curve number of the flight action into a pointer to the path.
        s->AfterLoad();
        ASSERT_EQ(s->Action(4).object, path);
        form->StartScriptRun(s, false, kRate);
        // A flight resets the drive settings and keeps its own.
        Engine()->DriveSpeed = 80;
        Frames(1);
        EXPECT_EQ(Engine()->DriveSpeed, 50);
        EXPECT_EQ(Engine()->FlightSpeed, c.speed);
        EXPECT_DOUBLE_EQ(Engine()->FlightHeight, 5);
        EXPECT_TRUE(Engine()->FlightStarted);
        EXPECT_TRUE(form->IsDown(TActiveFormX::ButtonFlightPath));
        EXPECT_TRUE(form->FlyingPath);
        // Guards the access to entry 1 on the next line.
        ASSERT_EQ(pilot.EntryCount(), 1);
        const FlightSequenceEntryType& entry = pilot.FlightSequence[1];
        EXPECT_EQ(entry.kindOfCurve, 3);
        EXPECT_EQ(entry.curve, path);
        EXPECT_NEAR(entry.start, c.from, 1e-9);
        EXPECT_NEAR(entry.finish, FlightCurveLength(path), 1e-9);
        EXPECT_TRUE(entry.flyToEnd);
        EXPECT_EQ(entry.speed, c.speed);
        EXPECT_DOUBLE_EQ(entry.height, 5);
        EXPECT_TRUE(entry.noRoll);
        EXPECT_EQ(pilot.CurrentEntry, 1);
        EXPECT_EQ(pilot.Speed, c.speed);
        EXPECT_DOUBLE_EQ(pilot.Height, 5);
        EXPECT_TRUE(pilot.NoRoll);
        EXPECT_FLOAT_EQ(path->spacing, c.spacing);
        // Walks from knot to knot; the last one has no piece after it, so three vertices give two
        // pieces. Each piece has a spacing of its own that must follow the path's.
        int pieces = 0;
        for (PiecewiseHermiteCurveKnotClass* k = path->firstKnot; k && k->downstream; k = k->Next(), ++pieces)
            EXPECT_FLOAT_EQ(k->downstream->spacing, c.spacing) << "piece " << pieces + 1;
        EXPECT_EQ(pieces, 2);
        // The eye flies along the path at the speed, 5 m above it; the pilot's first step only places it.
        Frames(25);
        // At 72 km/h, or 20 m/s, 24 steps of 1/25 second make 19.2 m, so the first case is at 39.2
        // m. With speed 0 the pilot stays where the flight began.
        EXPECT_NEAR(pilot.Distance, c.from + c.speed / 3.6 * 24 / kRate, 0.01);
        EXPECT_NEAR(Camera().Eye.x, 20 + pilot.Distance, 1.0);
        EXPECT_NEAR(Camera().Eye.z, 60, 0.5);
        EXPECT_NEAR(Camera().Eye.y, y + 5, 0.5);
        // A camera position ends the flight.
        Frames(12);
        EXPECT_FALSE(Engine()->FlightStarted);
        EXPECT_FALSE(form->IsDown(TActiveFormX::ButtonFlightPath));
        EXPECT_FALSE(form->FlyingPath);
        // The flight speed is back at its default, whatever the script had set.
        EXPECT_EQ(Engine()->FlightSpeed, 250);
        Frames(15);
        EXPECT_EQ(Engine(), nullptr);
        EXPECT_EQ(pilot.EntryCount(), 0) << "the sequence before the run";
    }
}

// The user's car on a road of two lanes each way.
class ScriptLanes : public ScriptRun {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        // A skip or fatal failure in the base set-up does not stop this function, and the form may
        // not be usable then.
        if (IsSkipped() || HasFatalFailure()) return;
        // The scene is opened from a copy in the test's own folder. Opening it changes
        // CurrentProject, so road and car are looked up afterwards.
        const std::string scene = env.Root() + "/drive.rd";
        std::filesystem::copy_file(std::string(KAVRO_TEST_DATA) + "/scripts/drive.rd", scene);
        form->OpenScene(scene);
        ASSERT_NE(CurrentProject, nullptr);
        ASSERT_EQ(CurrentProject->GetRoadCount(), 1);
        form->Clock().FixedFrameRate = kRate;
    }
    // A reference to the car's live position, so each call sees the state after the latest frame.
    RoadPositionType& Position() { return form->Driver()->OwnCar()->RoadPosition; }
};

TEST_F(ScriptLanes, TheCarChangesLanesAndTurnsAboutWhenTheScriptSays) {
    RoadClass* road = CurrentProject->GetRoad(1);
    // The script needs a second lane to change into and another carriageway to turn about onto.
    ASSERT_EQ(road->GetLaneCount(true, 100), 2);
    ASSERT_GT(road->GetCarriagewayCount(), 1);
    // Lane 1 is the kerb lane: toward the centre is left where traffic keeps right.
    const bool right = CurrentProject->DrivesOnRight();
    // The argument of a lane change is 0 for left and 1 for right, so which one leads to the
    // centre depends on the side of the road traffic drives on.
    const int32_t towardCentre = right ? 0 : 1, towardKerb = right ? 1 : 0;
    ScriptClass* s = Script({{0, _saDriveRoad, 1, 100},
                             {0.5, _saChangeLane, towardCentre},
                             {3, _saChangeLane, towardKerb},
                             {5, _saDriveReverse, 0, 0, true},
                             {6, _saDriveReverse, 0, 0, false},
                             {7, _saNone}});
    s->AfterLoad();
    form->StartScriptRun(s, false, kRate);
    Frames(1);
    ASSERT_EQ(form->Driver()->GetRoad(), road);
    EXPECT_TRUE(Position().direction);
    EXPECT_EQ(Position().targetLane, 1);
    Frames(12);
    EXPECT_EQ(Position().targetLane, 2);
    EXPECT_NE(Position().laneChangeState, 0);
    // 75 frames are 3 seconds: the first change has been completed and the second has not yet
    // taken effect.
    Frames(62);
    EXPECT_FLOAT_EQ(Position().lanePosition, 2);
    EXPECT_EQ(Position().laneChangeState, 0);
    Frames(2);
    EXPECT_EQ(Position().targetLane, 1);
    Frames(48);
    EXPECT_FLOAT_EQ(Position().lanePosition, 1);
    double before = form->Driver()->GetDistance();
    // Frame 126, just after 5 seconds, turns the car about.
    Frames(1);
    EXPECT_FALSE(Position().direction);
    Frames(10);
    // Distance is measured along the road and not as length travelled, so it falls while the car
    // drives in the other direction.
    EXPECT_LT(form->Driver()->GetDistance(), before);
    // Frame 151 is 6.04 seconds, just after the car is told to turn back.
    Frames(15);
    EXPECT_TRUE(Position().direction);
    before = form->Driver()->GetDistance();
    Frames(10);
    EXPECT_GT(form->Driver()->GetDistance(), before);
    Frames(17);
    EXPECT_EQ(Engine(), nullptr);
    EXPECT_FALSE(form->IsDown(TActiveFormX::ButtonDrive));
}

} // namespace scripts_test
