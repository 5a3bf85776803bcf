// The user's own car: placement from the instructions, the frame step that carries the camera, lane
// changes, head commands, the tunnel lighting and riding in a traffic car that the worker moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/roads/RoadTestSupport.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace user_car_test {
namespace {

using namespace road_test;

// One lane between two verges: a single carriageway.
SectionSpec OneCarriageway() {
    return SectionSpec{"one lane", {{-4, 0}, {0, 0.5, 1}, {4, 0}}, 1, 1, 4.0, ""};
}

// A traffic car with its driver model, started on the first lane of a generated road.
struct TrafficCar {
    // The car is held by the support object, so `test` has to stand before `car`: members are
    // initialised in the order of declaration and the reference binds to an object that already
    // exists.
    drivertest::TestCar test{72};
    CarInstanceClass& car = test.car;
    explicit TrafficCar(RoadClass& road) {
        RoadLaneCurveClass* lane = road.models[1].carriageways[1].lanes[1].laneCurve;
        EXPECT_NE(lane, nullptr);
        // An ASSERT_ macro returns from its function and can't be used in a constructor, so the
        // null lane is reported by the EXPECT_ above and then skipped here.
        if (lane) test.Drive(*lane);
    }
};

// Distance on the ground plan: x and z span the plan and the height y is left out. The first
// operand of each subtraction is widened to double, so the difference is formed in double
// precision.
double PlanDistance(const ZvPointType& a, const ZvPointType& b) {
    return std::hypot(double(a.x) - b.x, double(a.z) - b.z);
}

// Each test starts with three roads, numbered from 1. Road 1, "main", is 500 m along x with two
// lanes a side. Road 2, "single", is 300 m with one carriageway. Road 3, "diagonal", has three
// lanes a side and is about 424 m long (300 times the square root of 2). Expected distances in the
// tests rest on these lengths.
class UserCar : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        // The display switches are global and the tunnel test changes them, so they are copied
        // here and put back in TearDown.
        saved = DisplaySwitches;
        DriverClass::LightItemsHook = nullptr;
        RoadSpec main = Straight(kEast, kNorth, kEast + 500, kNorth, "main");
        RoadSpec single = Straight(kEast, kNorth + 100, kEast + 300, kNorth + 100, "single");
        single.things = {ThingSpec{2, 0, 0, 2, ""}};
        // 300 m across the plan at 45 degrees, three lanes a side.
        RoadSpec diagonal = Straight(kEast, kNorth + 300, kEast + 300, kNorth + 600, "diagonal");
        diagonal.things = {ThingSpec{2, 0, 0, 3, ""}};
        Generate(SceneSpec{{DualCarriageway(2), OneCarriageway(), DualCarriageway(3, 2.5, "triple")},
                           {main, single, diagonal}});
        // The driver takes the project and starts on its first road, so it is made after the roads
        // have been generated.
        driver = std::make_unique<DriverClass>(project.get());
    }
    // Undoes SetUp in reverse. The driver goes first because it was made on the project that the
    // base fixture looks after. The hook is static and may hold a lambda that refers to locals of
    // a finished test, so it must not outlive the test.
    void TearDown() override {
        driver.reset();
        DriverClass::LightItemsHook = nullptr;
        DisplaySwitches = saved;
        RoadTest::TearDown();
    }
    // Placed by the dialog's record: the first frame after it moves nothing.
    void Place(int road, uint32_t speed, uint32_t lane, double position, double height = 1.5,
               bool forward = true, bool loop = false) {
        DriverInstructionsType r;
        r.road = project->GetRoad(road);
        r.speed = speed;
        r.lane = lane;
        // The position counts from where the drive begins. With `forward` false that is the road's
        // far end: 100 on the 500 m road gives a RoadPosition.distance of 400.
        r.position = position;
        r.height = height;
        r.direction = forward;
        r.loop = loop;
        driver->ApplyInstructions(r);
    }
    // One frame of `ms` milliseconds. It moves the car, sets the camera of `view` and fills the
    // two status texts that the tests compare.
    void Frame(double ms) { driver->UpdateDrive(&view, text1, text2, ms); }
    // This is the own car's position even while the camera rides in another car, which lets the
    // following tests prove that the own car stands.
    RoadPositionType& Position() { return driver->OwnCar()->RoadPosition; }
    ZvPointType Eye() {
        const GLPointClass& e = view.Camera()->Eye;
        return ZvPointType{e.x, e.y, e.z, 1};
    }
    ZvPointType ViewPoint() {
        const GLPointClass& v = view.Camera()->ViewPoint;
        return ZvPointType{v.x, v.y, v.z, 1};
    }

    std::array<bool, DisplayTypeCount> saved{};
    std::unique_ptr<DriverClass> driver;
    // The tests read the camera, the lights, the head angles and the texts but no pixels, so a
    // headless surface of 8 by 8 will do.
    TZvOpenGL view{HeadlessSurfaceSource(), 8, 8};
    std::string text1, text2;
};

// The first half fixes the defaults a new driver shows. The second half sends a record through
// ApplyInstructions and expects GetInstructions to give the same values back.
TEST_F(UserCar, StartsOnTheFirstRoadAndReadsBackItsInstructions) {
    DriverInstructionsType r;
    driver->GetInstructions(r);
    EXPECT_EQ(r.road, project->GetRoad(1));
    EXPECT_EQ(r.lane, 1u);
    EXPECT_EQ(r.speed, 50u);
    EXPECT_DOUBLE_EQ(r.position, 0);
    EXPECT_DOUBLE_EQ(r.height, 1);
    EXPECT_TRUE(r.direction);
    EXPECT_FALSE(r.loop);
    EXPECT_FALSE(driver->IsFollowingOtherCar());
    EXPECT_TRUE(driver->IsDrivenCar(driver->OwnCar()));

    Place(1, 60, 2, 120, 1.2, false, true);
    driver->GetInstructions(r);
    EXPECT_EQ(r.lane, 2u);
    EXPECT_EQ(r.speed, 60u);
    EXPECT_DOUBLE_EQ(r.position, 120);
    // 1.2 has no exact float form. A height that passes through a float comes back about 5e-8 off,
    // well inside this tolerance.
    EXPECT_NEAR(r.height, 1.2, 1e-6);
    EXPECT_FALSE(r.direction);
    EXPECT_TRUE(r.loop);
    EXPECT_NEAR(driver->GetEyeHeight(), 1.2f, 1e-6);
}

TEST_F(UserCar, WithoutRoadsTheCarHasNoRoad) {
    Read(SceneSpec{{DualCarriageway(2)}, {}});
    // The fixture's driver was made for the scene with roads, so the scene without roads gets a
    // driver of its own.
    DriverClass empty(project.get());
    DriverInstructionsType r;
    empty.GetInstructions(r);
    EXPECT_EQ(r.road, nullptr);
    EXPECT_EQ(empty.GetRoad(), nullptr);
    // A copy, not a reference, so that the comparison after the frame is with the values from
    // before it.
    const GLPointClass eye = view.Camera()->Eye;
    empty.UpdateDrive(&view, text1, text2, 40);
    EXPECT_EQ(view.Camera()->Eye.x, eye.x) << "nowhere to drive: the camera stays";
    EXPECT_EQ(view.Camera()->Eye.y, eye.y);
    // Placing on no road is refused as a failure, not a crash.
    EXPECT_THROW(empty.ApplyInstructions(r), EAssertionFailed);
    EXPECT_THROW(empty.PlaceOnRoad(nullptr, 50, 1, 0, 1), EAssertionFailed);
}

TEST_F(UserCar, TheFirstFrameAfterAPlacementMovesNothingButSetsEyeAndViewPoint) {
    Place(1, 72, 1, 100);
    // A full second at 72 km/h would carry the car 20 m. It stays at 100 because the frame uses up
    // `justPlaced` instead of moving.
    Frame(1000);
    EXPECT_FLOAT_EQ(Position().distance, 100);
    EXPECT_FALSE(Position().justPlaced);
    const ZvPointType road = project->GetRoad(1)->PointAtDistance(100);
    // The road runs along x, so the eye shares the x of the centre line point and the lane's
    // offset shows in z alone.
    EXPECT_NEAR(Eye().x, road.x, 0.01);
    EXPECT_GT(PlanDistance(Eye(), road), 0.5) << "the eye rides in a lane, not on the centre line";
    EXPECT_NEAR(Eye().y, road.y + 1.5, 0.01) << "eye height above the road surface";
    EXPECT_NEAR(PlanDistance(ViewPoint(), Eye()), 3, 0.01) << "looks 3 m ahead";
    EXPECT_NEAR(ViewPoint().y, Eye().y, 0.01);
    EXPECT_GT(ViewPoint().x, Eye().x);
    // The text is in kilometres with two decimals: 100 m reads 0.10 and the road's 500 m reads
    // 0.50.
    EXPECT_EQ(text1, "Travelled 0.10 of 0.50 km");
    EXPECT_EQ(text2, "Road \"main\"+ Lane 1 Speed 72 km/h Height 1.50 m");

    // 72 km/h is 20 m a second.
    Frame(1000);
    EXPECT_NEAR(Position().distance, 120, 1e-3);
    EXPECT_NEAR(Eye().x, road.x + 20, 0.01);
    EXPECT_EQ(text1, "Travelled 0.12 of 0.50 km");
}

TEST_F(UserCar, DrivingFromTheEndRunsBackwardOnTheOtherCarriageway) {
    Place(1, 36, 1, 100, 1.5, false);
    // A frame of no length uses up the placement, so the next frame moves the full distance.
    Frame(0);
    const ZvPointType start = Eye();
    Frame(1000);
    // `distance` keeps counting from the road's start whichever way the car drives. Position 100
    // from the end is 400, and one second at 36 km/h takes off 10 m, leaving 390.
    EXPECT_NEAR(Position().distance, 500 - 100 - 10, 1e-3);
    EXPECT_NEAR(start.x - Eye().x, 10, 0.01);
    EXPECT_LT(ViewPoint().x, Eye().x);
    EXPECT_EQ(text2.substr(0, 8), "Road \"ma");
    // The sign after the road's name shows the direction: "+" from start to end, "-" from end to
    // start.
    EXPECT_NE(text2.find("\"- Lane 1 Speed 36 km/h"), std::string::npos) << text2;
}

TEST_F(UserCar, OnOneCarriagewayDirectionAndLoopGiveWay) {
    // Asks for the reverse direction and a loop on a road that has neither. The placement is not
    // refused; both wishes are dropped and read back as start to end without a loop.
    Place(2, 50, 1, 10, 1.5, false, true);
    DriverInstructionsType r;
    driver->GetInstructions(r);
    EXPECT_TRUE(r.direction);
    EXPECT_FALSE(r.loop);
    driver->SetDirection(false);
    EXPECT_TRUE(Position().direction) << "one carriageway keeps start to end";

    Place(1, 50, 1, 10, 1.5, false, true);
    driver->GetInstructions(r);
    EXPECT_FALSE(r.direction);
    EXPECT_TRUE(r.loop);
    driver->SetDirection(true);
    EXPECT_TRUE(Position().direction);
    // A change of direction has to reach the stored start placement as well as the current
    // position.
    EXPECT_TRUE(driver->OwnCar()->StartPlacement.direction);
}

// The wheel base counts for model group 3 alone, and there only when it is not zero. Group 1 with
// 4.5 still looks 3 m ahead, and group 3 with 0 falls back to 3 m.
TEST_F(UserCar, LookAheadIsThreeMetresOrOneWheelBase) {
    struct Case {
        const char* name;
        int road;
        uint8_t group;
        float wheelBase;
        double expected;
    };
    const Case cases[] = {{"not a car model", 1, 1, 4.5f, 3},
                          {"car model without wheel base", 1, 3, 0, 3},
                          {"car model with wheel base", 1, 3, 4.5f, 4.5},
                          {"long wheel base", 1, 3, 12, 12},
                          {"across the plan", 3, 1, 0, 3},
                          {"wheel base across the plan", 3, 3, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases on road 3 run at 45 degrees, where 3 m ahead is about 2.12 m in x and 2.12 m
        // in z. A look-ahead measured along a single axis would fail there.
        Place(c.road, 36, 1, 100);
        // Group and wheel base are set after the placement and before the frame, since the frame
        // works out the two points compared below.
        driver->OwnCar()->StartPlacement.modelGroup = c.group;
        driver->OwnCar()->StartPlacement.wheelBase = c.wheelBase;
        Frame(0);
        const ZvPointType& ref = Position().referencePoint;
        const ZvPointType& ahead = Position().lookAheadPoint;
        const double straight = std::sqrt(double(ref.x - ahead.x) * (ref.x - ahead.x) +
                                          double(ref.y - ahead.y) * (ref.y - ahead.y) +
                                          double(ref.z - ahead.z) * (ref.z - ahead.z));
        EXPECT_NEAR(straight, c.expected, 0.01);
    }
}

// Near the end the probe runs past it: the look-ahead point goes on straight along the road's end.
TEST_F(UserCar, LookAheadBeyondTheRoadsEndGoesOnStraight) {
    RoadClass& road = *project->GetRoad(3);
    // The car stands 1 m before the end, so the point 3 m ahead lies 2 m beyond the road.
    Place(3, 36, 1, road.Length - 1);
    Frame(0);
    const ZvPointType& ref = Position().referencePoint;
    const ZvPointType& ahead = Position().lookAheadPoint;
    const double dx = double(ahead.x) - ref.x, dz = double(ahead.z) - ref.z;
    EXPECT_NEAR(std::hypot(dx, dz), 3, 0.01);
    EXPECT_NEAR(dx, dz, 0.01) << "along the road's direction at 45 degrees";
    EXPECT_GT(dx, 0);
}

// The lateral offset of a position (scene cars keep one) adds to its lane's offset.
TEST_F(UserCar, APositionsLateralOffsetAddsToItsLanesOffset) {
    // ComputeRoadPoint is static and works on a bare position, so neither a car nor a frame is
    // needed. Its second argument receives the total lateral offset.
    RoadPositionType p;
    p.road = project->GetRoad(1);
    p.distance = 100;
    p.lanePosition = 1;
    float plain = 0, shifted = 0;
    const ZvPointType a = DriverClass::ComputeRoadPoint(p, plain);
    p.lateralOffset = 0.75f;
    const ZvPointType b = DriverClass::ComputeRoadPoint(p, shifted);
    EXPECT_NEAR(shifted - plain, 0.75f, 1e-5);
    // The road runs along x, so the whole shift of 0.75 m appears in z. The absolute value leaves
    // open to which side it goes.
    EXPECT_NEAR(std::fabs(double(b.z) - a.z), 0.75, 1e-3);
}

TEST_F(UserCar, AtSpeedZeroTheCarStandsAndALaneChangeWaits) {
    Place(1, 0, 1, 100);
    Frame(0);
    // The request is accepted at speed 0 and the state becomes 2, but the sideways step depends on
    // the speed, so the change stays pending.
    driver->ChangeLaneRight(true);
    for (int i = 0; i < 20; ++i)
        Frame(50);
    EXPECT_FLOAT_EQ(Position().distance, 100);
    EXPECT_FLOAT_EQ(Position().lanePosition, 1);
    EXPECT_EQ(Position().laneChangeState, 2);

    // 40 km/h moves 0.02 lanes a frame, whatever the frame time.
    driver->SetSpeed(40);
    Frame(50);
    EXPECT_NEAR(Position().lanePosition, 1.02f, 1e-5);
    // At 0.02 lanes a frame the remaining 0.98 lanes take 49 frames. The frames beyond that show
    // that the car stops exactly on lane 2 and the state returns to 0.
    for (int i = 0; i < 60; ++i)
        Frame(50);
    EXPECT_FLOAT_EQ(Position().lanePosition, 2);
    EXPECT_EQ(Position().laneChangeState, 0);
    EXPECT_NE(text2.find("Lane 2 Speed 40"), std::string::npos) << text2;
}

// State 1 is a change toward the kerb, where the lane number falls; state 2 leads away from it.
// Which arrow gives which state depends on the side the country drives on, so the same key maps to
// opposite states in Japan and Korea.
TEST_F(UserCar, LaneChangesFollowTheDrivingSide) {
    struct Case {
        const char* name;
        TrafficControlCountryType country;
        bool left;
        uint8_t state;
    };
    // Lane 1 is the kerb lane: keeping left, the kerb is on the left.
    const Case cases[] = {{"keeping left, to the left", TrafficControlCountryType::_Japan, true, 1},
                          {"keeping left, to the right", TrafficControlCountryType::_Japan, false, 2},
                          {"keeping right, to the left", TrafficControlCountryType::_Korea, true, 2},
                          {"keeping right, to the right", TrafficControlCountryType::_Korea, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->SetTrafficCountry(c.country);
        // Placing the car anew puts it back on lane 2 and clears what the case before left behind.
        Place(1, 72, 2, 100);
        Frame(0);
        const float before = Position().lanePosition;
        // The other side's cancel leaves this change running.
        if (c.left) {
            driver->ChangeLaneLeft(true);
            driver->ChangeLaneRight(false);
        } else {
            driver->ChangeLaneRight(true);
            driver->ChangeLaneLeft(false);
        }
        EXPECT_EQ(Position().laneChangeState, c.state);
        Frame(50);
        if (c.state == 1) {
            EXPECT_LT(Position().lanePosition, before);
        } else {
            // Lane 2 is the last lane of this side: the target is clamped there.
            EXPECT_FLOAT_EQ(Position().lanePosition, before);
            EXPECT_EQ(Position().laneChangeState, 0);
        }
    }
}

TEST_F(UserCar, AChangeTowardTheKerbGoesOneLane) {
    // This needs the road with three lanes a side: from lane 2 a change by one lane and a change
    // all the way to the kerb would both end on lane 1.
    Place(3, 72, 3, 100);
    Frame(0);
    // Keeping left, the kerb lies on the left.
    driver->ChangeLaneLeft(true);
    EXPECT_EQ(Position().targetLane, 2);
    for (int i = 0; i < 40; ++i)
        Frame(50);
    EXPECT_FLOAT_EQ(Position().lanePosition, 2);
    driver->ChangeLaneRight(true);
    EXPECT_EQ(Position().targetLane, 3);
}

TEST_F(UserCar, CancellingALaneChangeKeepsWhereTheCarIs) {
    Place(1, 72, 2, 100);
    Frame(0);
    driver->ChangeLaneLeft(true);
    Frame(50);
    Frame(50);
    // Two frames leave the car between the lanes. The bounds below make sure that the cancel
    // really falls in the middle of a change.
    const float mid = Position().lanePosition;
    EXPECT_LT(mid, 2);
    EXPECT_GT(mid, 1);
    driver->ChangeLaneLeft(false);
    EXPECT_EQ(Position().laneChangeState, 0);
    // One more frame shows that the car neither finishes the change nor drifts back to the lane it
    // came from.
    Frame(50);
    EXPECT_FLOAT_EQ(Position().lanePosition, mid);
}

TEST_F(UserCar, HeadCommandsTurnAtOnceOrSlowly) {
    Place(1, 36, 1, 100);
    // A command stores the wanted angle; the view's head angle takes it over in the next frame,
    // hence a Frame before each check.
    driver->ExecuteCommand("* TURN HEAD *", 90);
    Frame(0);
    EXPECT_EQ(view.HeadTurn, 90);
    // The view keeps whole degrees, so -20.4 arrives as -20.
    driver->ExecuteCommand("* TILT HEAD *", -20.4);
    Frame(50);
    EXPECT_EQ(view.HeadTilt, -20);

    driver->ExecuteCommand("* RESET *", 0);
    Frame(50);
    EXPECT_EQ(view.HeadTurn, 0);
    EXPECT_EQ(view.HeadTilt, 0);
    EXPECT_EQ(driver->GetSpeed(), 36) << "a reset without argument keeps the speed";

    // 45 degrees a second at 50 ms frames: round(2.25) = 2 degrees a frame.
    driver->ExecuteCommand("* SLOWLY TURN HEAD *", 90);
    driver->ExecuteCommand("* SLOWLY TILT HEAD *", -5);
    std::vector<int32_t> turns, tilts;
    for (int i = 0; i < 3; ++i) {
        Frame(50);
        turns.push_back(view.HeadTurn);
        tilts.push_back(view.HeadTilt);
    }
    EXPECT_EQ(turns, (std::vector<int32_t>{2, 4, 6}));
    // The third step would reach -6, so it is cut to the one degree that is left.
    EXPECT_EQ(tilts, (std::vector<int32_t>{-2, -4, -5})) << "never past the target";
    // At 2 degrees a frame the way from 6 to 90 takes 42 frames. The others would show an
    // overshoot.
    for (int i = 0; i < 100; ++i)
        Frame(50);
    EXPECT_EQ(view.HeadTurn, 90);
    // A tiny frame still turns by one degree.
    driver->ExecuteCommand("* SLOWLY TURN HEAD *", 80);
    // 45 degrees a second over 1 ms is 0.045 degrees, which rounds to 0. Without the minimum step
    // of one degree the head would stand still at very high frame rates.
    Frame(1);
    EXPECT_EQ(view.HeadTurn, 89);

    driver->ExecuteCommand("* CHANGE SPEED *", 54.5);
    // A half is not rounded up: 54.5 gives 54.
    EXPECT_EQ(driver->GetSpeed(), 54);
    driver->ExecuteCommand("* RESET *", 30);
    EXPECT_EQ(driver->GetSpeed(), 30);
    // The slow turn toward 80 was still under way. The reset must clear its target too, or the
    // head would go on turning.
    EXPECT_EQ(driver->HeadTurnTarget, 0);
    driver->ExecuteCommand("* UNKNOWN *", 99);
    // The names are matched with their case, so this spelling counts as unknown and leaves the
    // speed at 30.
    driver->ExecuteCommand("* change speed *", 99);
    EXPECT_EQ(driver->GetSpeed(), 30);
}

// Speeds from waypoints and scripts are brought within 0 to 1000 as the keys are; no number leaves the
// speed. The car drives on, and neither such a speed nor a frame time below zero moves it backwards.
TEST_F(UserCar, CommandSpeedsOutsideTheKeysRangeAreClampedAndTheCarNeverBacks) {
    Place(1, 72, 1, 100);
    Frame(0);
    // The rows run in order on the same car and each starts from the speed the row before left.
    // That is why NaN gives 40 after the row with 40, and 0 after the reset to 0.
    struct Case {
        const char* command;
        double argument;
        int32_t speed;
    } cases[] = {
        {"* CHANGE SPEED *", -50, 0},
        {"* CHANGE SPEED *", 40, 40},
        {"* CHANGE SPEED *", std::nan(""), 40},
        {"* CHANGE SPEED *", 1e9, 1000},
        {"* RESET *", -1, 0},
        {"* RESET *", std::nan(""), 0},
        {"* RESET *", 36, 36},
        {"* CHANGE SPEED *", -std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        driver->ExecuteCommand(c.command, c.argument);
        EXPECT_EQ(driver->GetSpeed(), c.speed) << c.command << " " << c.argument;
        const double before = Position().distance;
        EXPECT_NO_THROW(Frame(50)) << c.command << " " << c.argument;
        // Not "greater than", because at speed 0 the car rightly stays where it is.
        EXPECT_GE(Position().distance, before) << c.command << " " << c.argument;
    }
    driver->ExecuteCommand("* CHANGE SPEED *", 72);
    const double before = Position().distance;
    // Taken at face value, -500 ms at 72 km/h would set the car back 10 m. The second that follows
    // moves the full 20 m, so the negative time is not made up for later either.
    EXPECT_NO_THROW(Frame(-500));
    EXPECT_DOUBLE_EQ(Position().distance, before);
    Frame(1000);
    EXPECT_NEAR(Position().distance, before + 20, 0.01);
}

TEST_F(UserCar, TunnelLightingSwitchesOnceOnEntryAndOnceOnExit) {
    RoadClass& road = *project->GetRoad(1);
    // The stretch up to the station at or beyond 200 m and up to 260 m lies in a tunnel.
    for (int32_t i = 1; i <= road.ModelCount(); ++i)
        if (road.models[size_t(i)].distance > 150 && road.models[size_t(i)].distance <= 260)
            road.models[size_t(i)].flags |= _rmTunnel;
    // Makes sure that the flags set above form a tunnel with an end, since the drive below has to
    // pass through it and out again.
    ASSERT_TRUE(road.IsInTunnelAt(200));
    ASSERT_FALSE(road.IsInTunnelAt(300));
    std::vector<bool> hook;
    // Records each call, so the number and order of the calls can be checked and not just the last
    // state.
    DriverClass::LightItemsHook = [&](bool enable) { hook.push_back(enable); };
    DisplaySwitches[_SunLight] = true;
    DisplaySwitches[_EyeLight] = false;
    DisplaySwitches[_SpotLight] = false;

    Place(1, 72, 1, 120);
    Frame(0);
    EXPECT_FALSE(driver->InTunnel());
    std::vector<bool> sun;
    // At 20 m a frame the car goes from 120 to 360 m, through the whole tunnel and out, without
    // reaching the road's end at 500 m.
    for (int i = 0; i < 12; ++i) {
        Frame(1000);
        sun.push_back(view.Lights()->Light(1)->IsOn);
        // These checks run in tunnel frames alone and would pass silently if there were none. The
        // hook record and the search for a dark sun after the loop prove that there were some.
        if (driver->InTunnel()) {
            EXPECT_FALSE(DisplaySwitches[_SunLight]);
            EXPECT_TRUE(DisplaySwitches[_EyeLight]);
            EXPECT_TRUE(DisplaySwitches[_SpotLight]);
            EXPECT_TRUE(view.Lights()->Light(0)->IsOn);
            EXPECT_TRUE(view.Lights()->Light(2)->IsOn);
        }
    }
    EXPECT_EQ(hook, (std::vector<bool>{false, true})) << "items disabled on entry, enabled on exit";
    EXPECT_NE(std::find(sun.begin(), sun.end(), false), sun.end());
    EXPECT_TRUE(sun.back());
    EXPECT_TRUE(DisplaySwitches[_SunLight]);
    EXPECT_FALSE(DisplaySwitches[_EyeLight]);
    EXPECT_FALSE(DisplaySwitches[_SpotLight]);

    // Leaving again without entering changes nothing, even when the user changed the switches.
    DisplaySwitches[_EyeLight] = true;
    driver->LeaveTunnel(&view);
    EXPECT_TRUE(DisplaySwitches[_EyeLight]);
    EXPECT_EQ(hook.size(), 2u);

    // Entered twice, the user's lighting is what comes back.
    DisplaySwitches[_EyeLight] = false;
    driver->EnterTunnel(&view);
    // The second entry must not store the tunnel's own lighting as the user's, or leaving would
    // bring back the eye light in place of the sun.
    driver->EnterTunnel(&view);
    driver->LeaveTunnel(&view);
    EXPECT_TRUE(DisplaySwitches[_SunLight]);
    EXPECT_FALSE(DisplaySwitches[_EyeLight]);
    EXPECT_FALSE(driver->TunnelLighting());
}

TEST_F(UserCar, ScriptPlacementKeepsTheDirectionAndClampsTheLane) {
    Place(1, 36, 1, 100, 1.5, false);
    Frame(0);
    // Leaves a lane change pending, which the placement below has to drop.
    driver->ChangeLaneRight(true);
    driver->PlaceOnRoad(project->GetRoad(1), 80, 7, 250, 2.5f);
    EXPECT_EQ(driver->GetSpeed(), 80);
    EXPECT_FLOAT_EQ(driver->GetEyeHeight(), 2.5f);
    EXPECT_FLOAT_EQ(Position().distance, 250);
    EXPECT_FALSE(Position().direction);
    EXPECT_FLOAT_EQ(Position().lanePosition, 2) << "lane 7 clamped to the two lanes of this side";
    EXPECT_EQ(Position().laneChangeState, 0);
    // The start placement keeps the lane as it was asked for, 7; the clamping to lane 2 applies to
    // the current position.
    EXPECT_EQ(driver->OwnCar()->StartPlacement.lane, 7);
    EXPECT_FALSE(Position().justPlaced);
    Frame(1000);
    EXPECT_NEAR(Position().distance, 250 - 80 / 3.6, 1e-3) << "no fresh placement: it moves at once";

    // Both values lie outside the road: lane 0 is raised to 1, and 300 m is the full length of
    // this road.
    driver->PlaceOnRoad(project->GetRoad(2), 50, 0, 300, 1.0f);
    EXPECT_FLOAT_EQ(Position().distance, 0) << "at the road's length it starts over";
    EXPECT_FLOAT_EQ(Position().lanePosition, 1);
    EXPECT_EQ(driver->GetRoad(), project->GetRoad(2));
}

TEST_F(UserCar, SpeedAndLaneRequestsAreIgnoredWhileFollowing) {
    Place(1, 36, 1, 100);
    TrafficCar traffic(*project->GetRoad(1));
    driver->FollowCar(&traffic.car);
    EXPECT_TRUE(driver->IsFollowingOtherCar());
    EXPECT_TRUE(driver->IsDrivenCar(&traffic.car));
    EXPECT_FALSE(driver->IsDrivenCar(driver->OwnCar()));
    // While following, the eye height is 1 m and not the 1.5 m the own car was placed with.
    EXPECT_FLOAT_EQ(driver->GetEyeHeight(), 1);
    driver->SetSpeed(90);
    driver->SetLane(2);
    driver->ChangeLaneRight(true);
    // Read from the own car itself, to show that the request for 90 was not stored for later.
    EXPECT_EQ(driver->OwnCar()->RoadPosition.speed, 36);
    EXPECT_FLOAT_EQ(Position().lanePosition, 1);
    EXPECT_EQ(Position().laneChangeState, 0);
    Frame(1000);
    // One frame could be taken for the still frame after a placement. With two, a car that still
    // drove at 36 km/h would have gone 10 m.
    Frame(1000);
    EXPECT_FLOAT_EQ(Position().distance, 100) << "the own car stands while the camera rides elsewhere";
    EXPECT_FALSE(traffic.car.Shown);
    // The car around the camera is hidden and has no selection number while the ride lasts.
    EXPECT_EQ(traffic.car.SelectNumber, 0);
    driver->FollowCar(nullptr);
    EXPECT_TRUE(traffic.car.Shown) << "the car is drawn again once the camera leaves it";
    EXPECT_FALSE(driver->IsFollowingOtherCar());
    // With the ride over, the own car takes requests again.
    driver->SetSpeed(90);
    EXPECT_EQ(driver->GetSpeed(), 90);
}

// The worker steps the followed car while the frame reads it: the camera sits 1 m above the front point
// that the driver model publishes, which the car's queries copy under their lock.
TEST_F(UserCar, FollowingATrafficCarThatTheWorkerSteps) {
    Place(1, 36, 1, 100);
    TrafficCar traffic(*project->GetRoad(1));
    // Must stop the test here: a return after the thread has started would destroy a joinable
    // std::thread and end the program.
    ASSERT_TRUE(traffic.car.Driver);
    driver->FollowCar(&traffic.car);
    CarDriverClass& model = traffic.test.D();
    // 300 steps of 20 ms: at most 120 m at 72 km/h, well inside the road.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i)
            model.Move(20);
        done = true;
    });
    int32_t frames = 0, badFrames = 0;
    // The worker may finish before the camera has drawn much, so at least 50 frames are run in any
    // case.
    while (!done.load() || frames < 50) {
        Frame(20);
        ++frames;
        const ZvPointType eye = Eye();
        // The x range is the 120 m the worker can cover plus 1 m to spare. Bad frames are counted,
        // not asserted one by one, so a failure gives one message instead of hundreds.
        if (!(eye.y > 100.5f && eye.y < 101.5f && eye.x >= kEast - 0.01 && eye.x <= kEast + 121 &&
              text2.rfind("Road \"main\"+ Lane 1 Speed ", 0) == 0))
            ++badFrames;
    }
    // Joined before the model is read directly below. From here on the test is the model's sole
    // user, so exact comparisons are possible.
    worker.join();
    EXPECT_EQ(badFrames, 0) << "the eye rides 1 m above the car on its lane; " << text2;
    EXPECT_FLOAT_EQ(Position().distance, 100) << "the own car stands";
    // Once the worker rests the eye is exactly 1 m above the model's front point.
    Frame(20);
    const ZvPointType front = model.GetFrontPoint();
    EXPECT_FLOAT_EQ(Eye().x, front.x);
    EXPECT_FLOAT_EQ(Eye().y, front.y + 1);
    EXPECT_FLOAT_EQ(Eye().z, front.z);
    EXPECT_FLOAT_EQ(ViewPoint().x, model.GetAimPoint().x);
    EXPECT_GT(front.x, kEast + 1) << "the worker moved the car";
    char expected[64];
    std::snprintf(expected, sizeof expected, "Travelled %0.2f of 0.50 km", model.GetRoadDistance() / 1000);
    EXPECT_EQ(text1, expected);
}

} // namespace
} // namespace user_car_test
