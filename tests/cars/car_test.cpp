/*
 * Checks how cars are placed, moved, hidden, commanded and measured, both as scene cars running on
 * a road and as traffic cars running on a lane through a driver. A scene car goes through a fixed
 * sequence: attach the road, set the fields, reset, then an appear check, after which moves change
 * its road position. Tests that need a generated road read one from scene text through a shared
 * fixture, and the others build a road from a few stations. Cars hold speeds in km/h and drivers
 * in m/s, so expected distances rest on a division by 3.6. Commands and animation steps travel
 * along the Follower links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/helpers/ZvRandom.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "tests/cars/CarTestSupport.h"
#include "tests/instances/InstanceTestScenes.h"
#include "tests/project/SceneText.h"
#include "tests/roads/RoadTestSupport.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

namespace car_test {
namespace {

using std::chrono::duration;
using Ms = std::chrono::duration<double, std::milli>;

// A car of the scene on a road, as the traffic button leaves it: reset and told the user's car once.
std::unique_ptr<CarInstanceClass> SceneCar(RoadClass* road, int32_t speed, int32_t lane, double initial = 0,
                                           uint8_t direction = 0) {
    // The fields must be set before the reset, because the reset places the car from them. The
    // user's car is given as no road at distance 0, which is enough for a car without conditions.
    // The caller owns the car, while the road is borrowed and must outlive it.
    auto car = std::make_unique<CarInstanceClass>(nullptr);
    car->SetAttachedCurve(road);
    car->Speed = car->InitialSpeed = speed;
    car->Lane = lane;
    car->InitialPosition = initial;
    car->Direction = direction;
    car->Reset();
    car->CheckAppearCondition(nullptr, 0, 0);
    return car;
}

// One frame of the per-frame update: every car moves, then the followers keep their places.
void Frame(const std::vector<CarInstanceClass*>& cars, double seconds) {
    // Two loops and not one: a follower takes its place from the car ahead, so that car must have
    // finished its move for this frame, wherever the two stand in the list.
    for (CarInstanceClass* car : cars)
        car->MoveInFrame(0, duration<double>(seconds));
    for (CarInstanceClass* car : cars)
        car->MoveInFrame(1, duration<double>(seconds));
}

// A straight generated road of 500 m with two lanes each way.
class CarOnRoad : public road_test::RoadTest {
protected:
    // Builds the scene as text, reads it into the fixture's project and generates the road from
    // it. The returned road lives in that project, so it is not for the caller to delete.
    RoadClass& StraightRoad(const std::string& extra = "") {
        road_test::RoadSpec spec = road_test::Straight(road_test::kEast, road_test::kNorth,
                                                       road_test::kEast + 500, road_test::kNorth, "main");
        std::string text =
            road_test::SceneText(road_test::SceneSpec{{road_test::DualCarriageway(2)}, {spec}});
        // The extra lines go in front of the last closing line, so they are read as keys of the
        // project itself. Text without that line would make insert throw, as rfind then returns
        // npos.
        text.insert(text.rfind("end ProjectClass"), extra);
        ProjectClass& p = Read(text);
        bool moved = false;
        p.GenerateRoads(nullptr, 7, moved);
        return Road();
    }
};

TEST(CarInstance, IndicatorsBlinkAtTheSameRateOnTheTrafficStepAndInFrames) {
    // A fixed seed makes the 200 draws repeatable. With an even spread, a draw misses the top
    // stretch above 0.365 with a chance of 0.115 / 0.125 = 0.92, and 200 misses in a row have a
    // chance of some 6 in 100 million.
    zvrandom::SetRandSeed(7);
    double longest = 0;
    for (int i = 0; i < 200; ++i) {
        CarInstanceClass car(nullptr);
        EXPECT_GE(car.BlinkHalfPeriod, 0.25);
        EXPECT_LT(car.BlinkHalfPeriod, 0.375);
        longest = std::max(longest, car.BlinkHalfPeriod);
    }
    // The whole eighth of a second is used, not a narrower spread.
    EXPECT_GT(longest, 0.365);
    // Neither car has a road or a driver, so blinking must work without them. Both get the same
    // half-period, as their own random ones would make the counts differ.
    CarInstanceClass traffic(nullptr), scene(nullptr);
    traffic.BlinkHalfPeriod = scene.BlinkHalfPeriod = 0.3;
    int trafficToggles = 0, sceneToggles = 0;
    // 50 steps of 0.1 s make 5 s, and 5 / 0.3 = 16.7 gives 16 whole half-periods. A step is
    // shorter than a half-period, so comparing the phase before and after it misses no toggle.
    for (int step = 0; step < 50; ++step) {
        const uint8_t t = traffic.BlinkPhase, s = scene.BlinkPhase;
        traffic.MoveInTrafficStep(0, Ms(100));
        scene.MoveInFrame(0, duration<double>(0.1));
        trafficToggles += traffic.BlinkPhase != t;
        sceneToggles += scene.BlinkPhase != s;
    }
    // 5 s at a half-period of 0.3 s.
    EXPECT_EQ(trafficToggles, 16);
    EXPECT_EQ(sceneToggles, 16);
}

TEST(CarInstance, PlacementClampsTheStartToTheRoadAndItsLanes) {
    // A station is its distance followed by the lanes of the left and of the right carriageway.
    // Forward cars use the left count, here 2, and backward cars the right one, here 3.
    StationRoad road({{0, 2, 3}, {150, 2, 3}, {300, 2, 3}});
    StationRoad noLanes({{0, 0, 0}, {300, 0, 0}});
    struct Case {
        const char* what;
        RoadClass* road;
        // The initial position counts when it is given or when the placement is a reset. With
        // neither, the car starts at the end of the road that lies behind it: 0 going forward, 300
        // going backward.
        bool forward, given, reset;
        float initial;
        int32_t lane;
        float distance;
        float expectedLane;
    } cases[] = {
        {"forward from the start", road.get(), true, false, false, 120, 1, 0, 1},
        {"forward at the initial position", road.get(), true, true, false, 120, 1, 120, 1},
        {"a reset takes the initial position", road.get(), true, false, true, 120, 1, 120, 1},
        {"forward never at the end", road.get(), true, true, false, 500, 1, 299.99f, 1},
        {"forward never before the start", road.get(), true, true, false, -5, 1, 0, 1},
        {"backward from the end", road.get(), false, false, false, 100, 1, 300, 1},
        {"backward measured from the end", road.get(), false, true, false, 100, 1, 200, 1},
        {"backward never at the start", road.get(), false, true, false, 400, 1, 0.01f, 1},
        {"a lane beyond the side's lanes is its last", road.get(), true, true, false, 10, 5, 10, 2},
        {"the other side has three", road.get(), false, true, false, 10, 5, 290, 3},
        {"lane 0 is lane 1", road.get(), true, true, false, 10, 0, 10, 1},
        {"no lanes give lane 1", noLanes.get(), true, true, false, 10, 4, 10, 1},
    };
    // A start stays 0.01 m short of the road end ahead of the car. Forward, 500 on a 300 m road
    // becomes 299.99; backward, 400 measured from the end is 300 - 400 = -100 and is raised to
    // 0.01. The end behind the car may be touched exactly.
    for (const Case& c : cases) {
        StartPlacementType s = PlacementOn(c.road, c.initial, c.lane, 0, c.forward);
        s.positionGiven = c.given;
        RoadPositionType p;
        // A car without a driver serves as receiver because it takes a commanded speed into its
        // own Speed, where the check below can read it.
        CarInstanceClass receiver(nullptr);
        CarInstanceClass::PlaceOnRoad(p, s, c.reset, &receiver);
        EXPECT_NEAR(p.distance, c.distance, 1e-4) << c.what;
        EXPECT_FLOAT_EQ(p.lanePosition, c.expectedLane) << c.what;
        EXPECT_EQ(p.targetLane, int32_t(c.expectedLane)) << c.what;
        EXPECT_EQ(p.direction, c.forward) << c.what;
        EXPECT_TRUE(p.justPlaced) << c.what;
        // "* RESET *" reaches the receiver with the placed speed.
        EXPECT_EQ(receiver.Speed, 36) << c.what;
    }
}

// The road check has to come before anything is written to the position. The position therefore
// starts with a real road and 42 m, so that a partial write would show afterwards.
TEST(CarInstance, APlacementWithoutARoadIsRefusedAndChangesNothing) {
    StationRoad road({{0, 2, 2}, {300, 2, 2}});
    RoadPositionType p = PositionOn(road.get(), 42, 2);
    StartPlacementType s;
    // The exception is caught by hand because its message is checked too, which EXPECT_THROW
    // cannot do.
    try {
        CarInstanceClass::PlaceOnRoad(p, s, true, nullptr);
        FAIL() << "placed without a road";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Invalid Road");
    }
    EXPECT_EQ(p.road, road.get());
    EXPECT_FLOAT_EQ(p.distance, 42);
}

TEST_F(CarOnRoad, SceneCarsMoveByTheTimeOfEachCaller) {
    RoadClass* road = &StraightRoad();
    auto frameCar = SceneCar(road, 72, 1);
    auto stepCar = SceneCar(road, 72, 1);
    // The first move after the appear check: 72 km/h is 20 m/s.
    frameCar->MoveInFrame(0, duration<double>(0.5));
    // This caller counts in milliseconds and the frame in seconds. Both moves last 0.5 s, and 20
    // m/s * 0.5 s = 10 m for either car.
    stepCar->MoveInTrafficStep(0, Ms(500));
    EXPECT_NEAR(frameCar->RoadPosition.distance, 10, 1e-4);
    EXPECT_NEAR(stepCar->RoadPosition.distance, 10, 1e-4);
    EXPECT_EQ(frameCar->Speed, 72);
    EXPECT_FALSE(frameCar->Finished);
    // Without a driver these getters answer from the road position, so exact equality holds.
    EXPECT_EQ(frameCar->GetDistance(), frameCar->RoadPosition.distance);
    EXPECT_EQ(frameCar->GetSpeed(), 72);
    EXPECT_EQ(frameCar->GetLane(), 1);
    EXPECT_TRUE(frameCar->IsForward());
    EXPECT_EQ(frameCar->GetRoadName(), "main");
}

TEST_F(CarOnRoad, ACarHiddenByItsConditionStandsAndAppearsOneCallAfterTheUserComesNear) {
    RoadClass* road = &StraightRoad();
    StationRoad other({{0, 2, 2}, {500, 2, 2}});
    auto car = std::make_unique<CarInstanceClass>(nullptr);
    car->SetAttachedCurve(road);
    car->Speed = car->InitialSpeed = 36;
    car->Lane = 1;
    car->InitialPosition = 100;
    // The initial position applies to later laps as well, so the car returns to 100 m when it is
    // hidden again, and not to the road's start.
    car->InitialPositionAllLaps = true;
    car->Conditions = true;
    // The reach around the car: from 100 m the car can be seen by a user less than 50 m away on
    // the same road.
    car->AppearPosition = 50;
    car->Reset();
    EXPECT_FALSE(car->Shown);
    // The steps build on each other, as the car keeps its state between them. The first has a user
    // at the car's own distance but on another road, which does not count as near. The next two
    // give the same input and get different answers, because a near user first has to be noticed
    // by one check. At 149 m the user is 49 m away and still within reach.
    struct Step {
        RoadClass* userRoad;
        double userDistance;
        bool shown;
    } steps[] = {
        {other.get(), 100, false},
        {road, 130, false}, // near, but hidden at the call before
        {road, 130, true},
        {road, 149, true},
    };
    for (const Step& s : steps) {
        car->CheckAppearCondition(s.userRoad, s.userDistance, 0);
        EXPECT_EQ(car->Shown, s.shown) << s.userDistance;
    }
    // 36 km/h is 10 m/s, so one second brings the car from 100 to 110 m.
    car->MoveInFrame(0, duration<double>(1));
    EXPECT_NEAR(car->RoadPosition.distance, 110, 1e-4);
    // Out of reach it goes back to its start and stands there.
    car->CheckAppearCondition(road, 300, 0);
    // Hiding takes a single check, unlike appearing. The user at 300 m is 190 m from the car at
    // 110 m, far outside its reach.
    EXPECT_FALSE(car->Shown);
    EXPECT_NEAR(car->RoadPosition.distance, 100, 1e-4);
    // A hidden car may still be asked to move; it has to stay at its start, ready to appear there.
    car->MoveInFrame(0, duration<double>(1));
    EXPECT_NEAR(car->RoadPosition.distance, 100, 1e-4);
}

TEST_F(CarOnRoad, ACarHiddenAgainStartsOverWhereItsLapsStart) {
    RoadClass* road = &StraightRoad();
    // An initial position for the first lap only: once hidden again the car waits at the road's start.
    auto car = std::make_unique<CarInstanceClass>(nullptr);
    car->SetAttachedCurve(road);
    car->Speed = car->InitialSpeed = 36;
    car->Lane = 1;
    car->InitialPosition = 100;
    car->InitialPositionAllLaps = false;
    car->Conditions = true;
    car->AppearPosition = 50;
    car->Reset();
    // The reset itself still uses the 100 m, as it begins the first lap.
    EXPECT_NEAR(car->RoadPosition.distance, 100, 1e-4);
    car->CheckAppearCondition(road, 130, 0);
    // The same check twice: the user is 30 m away both times, but the car shows itself at the
    // second one.
    car->CheckAppearCondition(road, 130, 0);
    ASSERT_TRUE(car->Shown);
    // 300 m from the car and so out of reach, which hides it and places it anew.
    car->CheckAppearCondition(road, 400, 0);
    EXPECT_FALSE(car->Shown);
    EXPECT_NEAR(car->RoadPosition.distance, 0, 1e-4);
}

TEST_F(CarOnRoad, AFollowerWaitsBehindTheStartAndThenKeepsItsOffsetBehindTheHead) {
    RoadClass* road = &StraightRoad();
    auto head = SceneCar(road, 36, 1);
    auto follower = std::make_unique<CarInstanceClass>(nullptr);
    follower->SetAttachedCurve(road);
    // No speed is given to the follower; it has to take the 36 km/h of the car it follows.
    follower->Lane = 1;
    follower->Followed = head.get();
    follower->FollowDistance = 5;
    follower->Reset();
    follower->CheckAppearCondition(nullptr, 0, 0);
    // The head stands at 0 m, so 5 m behind it is -5, a distance before the road begins. This is a
    // valid waiting place for a follower.
    EXPECT_FLOAT_EQ(follower->RoadPosition.distance, -5);
    const std::vector<CarInstanceClass*> cars{head.get(), follower.get()};
    // At 10 m/s a frame of 0.1 s is 1 m, so the head passes 5 m at about frame 5 and ends at 30 m.
    // Rounding may put frame 5 on either side of the limit, and both branches then ask for a
    // follower near 0.
    for (int frame = 1; frame <= 30; ++frame) {
        Frame(cars, 0.1);
        const float h = head->RoadPosition.distance, f = follower->RoadPosition.distance;
        if (h < 5) {
            EXPECT_LE(f, 0.0f) << frame;
        } else {
            EXPECT_NEAR(f, h - 5, 1e-3) << frame;
            EXPECT_EQ(follower->RoadPosition.speed, 36);
        }
    }
    EXPECT_NEAR(head->RoadPosition.distance, 30, 1e-3);
}

// A speed command carries km/h and is rounded to a whole number before use. A car with a driver
// passes it on as the driver's target speed; one without takes it into its road position. The cars
// linked as Follower receive it too.
TEST(CarInstance, SpeedCommandsReachTheDriverOrTheCarAndTheCarsBehind) {
    StationRoad road({{0, 2, 2}, {500, 2, 2}});
    RoadLaneCurveClass lane(nullptr);
    lane.AddPoint({0, 0, 0, 1}, 1, 0, 0);
    lane.AddPoint({100, 0, 0, 1}, 1, 0, 0);
    CarInstanceClass traffic(nullptr);
    traffic.InitialSpeed = 50;
    traffic.Driver = std::make_unique<CarDriverClass>(&traffic, 0.0f, &lane);
    traffic.ExecuteCommand("* CHANGE SPEED *", 72.6);
    // 72.6 is rounded to 73 km/h first and then turned into 20.28 m/s; dividing the unrounded
    // value would give 20.17.
    EXPECT_NEAR(traffic.Driver->p_targetSpeed, 73 / 3.6, 1e-5);
    auto scene = SceneCar(road.get(), 40, 1);
    auto behind = SceneCar(road.get(), 40, 1);
    scene->Follower = behind.get();
    struct Case {
        const char* command;
        double argument;
        int32_t speed;
    } cases[] = {
        {"* CHANGE SPEED *", 72.6, 73},
        {"* RESET *", 0, 73},
        {"* RESET *", 50.4, 50},
        // Halves round to even.
        {"* CHANGE SPEED *", 42.5, 42},
    };
    for (const Case& c : cases) {
        scene->ExecuteCommand(c.command, c.argument);
        EXPECT_EQ(scene->RoadPosition.speed, c.speed) << c.command << c.argument;
        EXPECT_EQ(behind->RoadPosition.speed, c.speed) << c.command << c.argument;
    }
    // Cars that follow each other in a ring pass a command round once.
    behind->Follower = scene.get();
    // Without a stop at a car already reached, this command would go round the ring endlessly.
    scene->ExecuteCommand("* CHANGE SPEED *", 20);
    EXPECT_EQ(scene->RoadPosition.speed, 20);
    EXPECT_EQ(behind->RoadPosition.speed, 20);
    behind->Follower = nullptr;
}

// A speed below 0, or no number, would hold the car at the waypoint for good: the command is refused and
// the car keeps its speed, with a driver or without.
TEST(CarInstance, ASpeedBelowZeroIsRefused) {
    StationRoad road({{0, 2, 2}, {500, 2, 2}});
    RoadLaneCurveClass lane(nullptr);
    lane.AddPoint({0, 0, 0, 1}, 1, 0, 0);
    lane.AddPoint({100, 0, 0, 1}, 1, 0, 0);
    CarInstanceClass traffic(nullptr);
    // The driver starts from this speed, so a refused command has to leave its target at 50 / 3.6
    // = 13.89 m/s.
    traffic.InitialSpeed = 50;
    traffic.Driver = std::make_unique<CarDriverClass>(&traffic, 0.0f, &lane);
    auto scene = SceneCar(road.get(), 40, 1);
    // The car now runs at 30 and started at 40, so a refusal that fell back to the initial speed
    // would be noticed.
    scene->ExecuteCommand("* CHANGE SPEED *", 30);
    // The odd values have their reasons. -0.4 would round to 0, which is allowed, so the sign must
    // be judged before rounding. NaN fails every ordered comparison, so a plain test for less than
    // 0 would let it through.
    for (const char* command : {"* CHANGE SPEED *", "* RESET *"})
        for (double speed : {-20.0, -0.4, std::nan("")}) {
            SCOPED_TRACE(testing::Message() << command << " " << speed);
            traffic.ExecuteCommand(command, speed);
            EXPECT_NEAR(traffic.Driver->p_targetSpeed, 50 / 3.6, 1e-5);
            scene->ExecuteCommand(command, speed);
            EXPECT_EQ(scene->RoadPosition.speed, 30);
        }
    // 0 is the lowest speed accepted and simply makes the driver stop.
    traffic.ExecuteCommand("* CHANGE SPEED *", 0);
    EXPECT_EQ(traffic.Driver->p_targetSpeed, 0);
}

TEST(CarInstance, LeadersInARingAreRefused) {
    StationRoad road({{0, 2, 2}, {500, 2, 2}});
    auto a = std::make_unique<CarInstanceClass>(nullptr);
    auto b = std::make_unique<CarInstanceClass>(nullptr);
    for (CarInstanceClass* car : {a.get(), b.get()})
        car->SetAttachedCurve(road.get());
    a->Followed = b.get();
    b->Followed = a.get();
    // Both placements are built after both links are set, so the ring is closed when the reset
    // meets it. The reset must then fail its check instead of following the leaders round and
    // round.
    a->InitStartPlacement();
    b->InitStartPlacement();
    EXPECT_THROW(a->Reset(), EAssertionFailed);
}

TEST(CarInstance, ExtentsAndBoundsFollowTheModelAndTrailer) {
    // The front of a model is at +z: the cab reaches 2.5 m forward and 2 m back from its origin.
    ThreeDeeStudioClass cab(nullptr), trailer(nullptr);
    cab.Minimum = {-1, 0, -2, 1};
    cab.Maximum = {1, 1.5f, 2.5f, 1};
    trailer.Minimum = {-1.2f, 0, -6, 1};
    trailer.Maximum = {1.2f, 2, 1, 1};
    CarInstanceClass car(nullptr);
    car.Model = &cab;
    car.Position = {10, 5, 20, 1};
    EXPECT_FLOAT_EQ(car.GetFrontExtent(), 2.5f);
    EXPECT_FLOAT_EQ(car.GetRearExtent(), 2);
    car.UpdateBounds();
    // The radius takes half the width, half the height and the longer of the two ends: 1, 0.75 and
    // 2.5, about 2.80 m. Half the length, 2.25, would leave the front outside. The centre is
    // raised by half the height, 5 + 0.75.
    EXPECT_NEAR(car.Radius, std::sqrt(1 + 0.75 * 0.75 + 2.5 * 2.5), 1e-5);
    EXPECT_FLOAT_EQ(car.Centre.y, 5.75f);
    car.TrailerModel = &trailer;
    car.TrailerPivot = 1.5f;
    // The pivot is measured back from the cab's front, so it lies at 2.5 - 1.5 = 1 m on the cab's
    // z axis. The trailer reaches 6 m behind it, which ends 5 m behind the cab's origin.
    EXPECT_FLOAT_EQ(car.GetRearExtent(), 1.5f - 2.5f + 6);
    car.UpdateBounds();
    // The trailer's own radius is added in full: sqrt(1.44 + 1 + 36) = 6.2, about 9.0 m together.
    // The sum holds for whatever angle the trailer takes to the cab.
    EXPECT_NEAR(car.Radius, std::sqrt(1 + 0.75 * 0.75 + 2.5 * 2.5) + std::sqrt(1.44 + 1 + 36), 1e-5);
}

TEST(CarInstance, LampCommandsSetTheirBits) {
    CarInstanceClass car(nullptr);
    car.SetLeftIndicator(true);
    EXPECT_EQ(car.LampMask.load(), CarInstanceClass::LeftIndicatorBit);
    // Setting one indicator clears the other, while the brake bit below is independent of both.
    car.SetRightIndicator(true);
    EXPECT_EQ(car.LampMask.load(), CarInstanceClass::RightIndicatorBit);
    car.SetBrakeLights(true);
    EXPECT_EQ(car.LampMask.load(), CarInstanceClass::RightIndicatorBit | CarInstanceClass::BrakeLightBit);
    car.SetRightIndicator(false);
    EXPECT_EQ(car.LampMask.load(), CarInstanceClass::BrakeLightBit);
    car.SetBrakeLights(false);
    EXPECT_EQ(car.LampMask.load(), 0);
}

TEST_F(CarOnRoad, ACarOfTheSceneFileTakesItsKeysAndDrivesItsRoad) {
    RoadClass& road =
        StraightRoad("  movingObject.size = 2\n"
                     "  movingObject[1] = CarInstanceClass\n    ID = 11\n    speed = 40\n"
                     "  end CarInstanceClass\n"
                     "  movingObject[2] = CarInstanceClass\n    ID = 12\n    initialSpeed = 54\n"
                     "    direction = 1\n    initialPosition = 12.5\n    road = 1\n"
                     "    initialPositionAllLaps = 1\n    lane = 2\n    followWho = 11\n"
                     "    followDistance = 7.5\n    conditions = 1\n    appearPosition = 40\n"
                     "  end CarInstanceClass\n");
    // The array counts from 1, as in the scene text. followWho names its car by ID, so 11 has to
    // find the object at index 1.
    auto* leader = ZvAs<CarInstanceClass>(project->movingObjects[1]);
    auto* car = ZvAs<CarInstanceClass>(project->movingObjects[2]);
    ASSERT_TRUE(leader && car);
    const StartPlacementType& s = car->StartPlacement;
    EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(s.road, &road);
    EXPECT_EQ(s.speed, 54);
    // The key direction = 1 means backward, while the placement's flag is true for forward, so the
    // value is turned round on the way.
    EXPECT_FALSE(s.direction);
    EXPECT_FLOAT_EQ(s.initialPosition, 12.5f);
    EXPECT_TRUE(s.positionGiven);
    EXPECT_EQ(s.lane, 2);
    EXPECT_EQ(s.leader, leader);
    EXPECT_FLOAT_EQ(s.followDistance, 7.5f);
    EXPECT_EQ(s.modelGroup, 1);
    EXPECT_EQ(leader->StartPlacement.road, nullptr);
    // The leader has just the speed key and no initialSpeed, so its start speed comes from there.
    EXPECT_EQ(leader->StartPlacement.speed, 40);
    EXPECT_TRUE(car->Conditions);
    EXPECT_DOUBLE_EQ(car->AppearPosition, 40);
    // Without a road the leader stands, and moving it is no error.
    leader->Reset();
    leader->CheckAppearCondition(nullptr, 0, 0);
    EXPECT_NO_THROW(leader->MoveInFrame(0, duration<double>(0.1)));
    EXPECT_EQ(leader->RoadPosition.road, nullptr);
    // Its own start placement without the leader drives backward from 12.5 m before the end.
    car->StartPlacement.leader = nullptr;
    // Both links are cleared, the car's own and the one in its placement, before the placement is
    // built anew. Conditions go too, since the check below names no user near the car.
    car->Followed = nullptr;
    car->Conditions = false;
    car->InitStartPlacement();
    car->Reset();
    car->CheckAppearCondition(nullptr, 0, 0);
    car->MoveInFrame(0, duration<double>(1));
    // 54 km/h is 15 m/s, and a backward car counts down: one second takes 15 m off the start at
    // 12.5 m before the end.
    EXPECT_NEAR(car->RoadPosition.distance, road.Length - 12.5 - 15, 1e-3);
    EXPECT_FALSE(car->RoadPosition.direction);
}

TEST_F(CarOnRoad, TheReferencePointLiesOnItsLaneAndTheCarLooksAlongIt) {
    RoadClass* road = &StraightRoad();
    struct Case {
        uint8_t direction;
        int32_t lane;
        int32_t carriageway;
    } cases[] = {{0, 1, 0}, {0, 2, 0}, {1, 1, 1}, {1, 2, 1}};
    for (const Case& c : cases) {
        auto car = SceneCar(road, 36, c.lane, 100, c.direction);
        car->InitialPositionAllLaps = true;
        car->MoveInFrame(0, duration<double>(1));
        const float d = car->RoadPosition.distance;
        ZvPointType onLane;
        // The lane point is asked for at the distance the car has reached, so this compares its
        // place across the road and not how far it went.
        road->GetLanePointAt(c.lane, c.carriageway, d, onLane);
        const ZvPointType at = car->Position;
        EXPECT_NEAR(at.x, onLane.x, 0.05) << int(c.direction) << c.lane;
        EXPECT_NEAR(at.y, onLane.y, 0.05) << int(c.direction) << c.lane;
        EXPECT_NEAR(at.z, onLane.z, 0.05) << int(c.direction) << c.lane;
        // The road runs along +x: forward cars head 0, backward ones pi.
        const double heading = c.direction == 0 ? 0.0 : M_PI;
        // The cosine of the difference makes angles a full turn apart equal, so pi and -pi both
        // pass for a backward car.
        EXPECT_NEAR(std::cos(car->Angle - heading), 1, 1e-4) << int(c.direction);
        EXPECT_NEAR(car->Pitch, 0, 1e-4);
        const ZvPointType aim = car->GetAimPoint();
        EXPECT_NEAR(std::hypot(aim.x - at.x, aim.z - at.z), 3, 0.01);
    }
}

} // namespace
} // namespace car_test

namespace car_test {
namespace {

TEST(CarInstance, ATrafficCarTakesHeadingAndPitchFromItsAimPoint) {
    // Lanes climbing 1 in 5 along each axis; the aim point lies 3 m further along the lane.
    struct Case {
        const char* what;
        float dx, dz;
        // Equal to -atan2(dz, dx): turning from +x toward +z lowers the angle, so the diagonal
        // gives -pi/4.
        double heading;
    } cases[] = {
        {"along +x", 1, 0, 0},
        {"along +z", 0, 1, -M_PI / 2},
        {"along -z", 0, -1, M_PI / 2},
        {"diagonal", 1, 1, -M_PI / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dividing by the length keeps the points 10 m apart on the ground in each direction.
        // Without it the diagonal lane would have steps of 14.1 m and a gentler climb.
        const float norm = std::hypot(c.dx, c.dz);
        RoadLaneCurveClass lane(nullptr);
        for (int i = 0; i <= 20; ++i) {
            const float d = float(i) * 10;
            lane.AddPoint({d * c.dx / norm, d / 5, d * c.dz / norm, 1}, 1, 0, 0);
        }
        CarInstanceClass car(nullptr);
        car.InitialSpeed = 36;
        car.Driver = std::make_unique<CarDriverClass>(&car, 0.0f, &lane);
        car.MoveInTrafficStep(0, Ms(200));
        EXPECT_NEAR(std::cos(car.Angle - c.heading), 1, 1e-6);
        // 3 m along the lane: 3 / sqrt(1.04) m across, a fifth of that up.
        EXPECT_NEAR(car.Pitch, -std::atan2(0.2, std::sqrt(1.04)), 1e-4);
        EXPECT_EQ(car.Speed, 36);
        // The driver measures along the slope. At 10 m/s, 0.2 s is 2 m of lane, 2 / sqrt(1.04) =
        // 1.96 m on the ground, and a fifth of that, 0.39 m, in height.
        EXPECT_NEAR(car.Position.y, car.Driver->distanceAlongPath / std::sqrt(1.04) / 5, 1e-4);
    }
}

TEST(CarInstance, ACarsCommandAnimationsAlsoRunOnTheCarsBehindIt) {
    // Traffic cars, so that each moves whenever it is asked to.
    RoadLaneCurveClass lane(nullptr);
    lane.AddPoint({0, 0, 0, 1}, 1, 0, 0);
    lane.AddPoint({1000, 0, 0, 1}, 1, 0, 0);
    std::unique_ptr<ThreeDeeStudioClass> model = instancetest::DoorModel();
    std::vector<std::unique_ptr<CarInstanceClass>> cars;
    for (int i = 0; i < 3; ++i) {
        cars.push_back(std::make_unique<CarInstanceClass>(nullptr));
        cars.back()->InitialSpeed = 36;
        // The three cars share one model, but each has its own animation state, which is why their
        // doors can be compared.
        cars.back()->Model = model.get();
        cars.back()->PrepareModelState();
        cars.back()->Driver = std::make_unique<CarDriverClass>(cars.back().get(), 0.0f, &lane);
    }
    cars[0]->Follower = cars[1].get();
    cars[1]->Follower = cars[2].get();
    // The amount is read under the animation's lock, as the state may be touched from elsewhere.
    auto turned = [](CarInstanceClass& car) {
        std::lock_guard<std::recursive_mutex> guard(car.Animation.Lock);
        return car.Animation.Hierarchy[1].Movements[1].CurrentAmount;
    };
    // The cars behind take the command from the first; only the first is moved, for one second.
    cars[0]->ExecuteCommand("Door", 0);
    for (const auto& car : cars)
        ASSERT_TRUE(car->CommandRunning);
    // Equal amounts on the three cars show that one move steps each car in the chain once; a car
    // stepped twice would have turned further.
    cars[0]->MoveInTrafficStep(0, Ms(1000));
    const double once = turned(*cars[0]);
    EXPECT_GT(once, 0);
    EXPECT_DOUBLE_EQ(turned(*cars[1]), once);
    EXPECT_DOUBLE_EQ(turned(*cars[2]), once);
    // A car whose own command is not running steps nothing behind it. The reset reaches the car behind
    // first, so that one is started again on its own.
    cars[1]->ExecuteCommand("* RESET *", 0);
    ASSERT_FALSE(cars[1]->CommandRunning);
    cars[2]->ExecuteCommand("Door", 0);
    ASSERT_TRUE(cars[2]->CommandRunning);
    EXPECT_DOUBLE_EQ(turned(*cars[2]), 0);
    cars[1]->MoveInTrafficStep(0, Ms(1000));
    EXPECT_DOUBLE_EQ(turned(*cars[2]), 0);
    // The links are cut before the cars are destroyed, so none is left pointing at a car that is
    // already gone.
    for (const auto& car : cars)
        car->Follower = nullptr;
    cars.clear();
}

TEST(CarInstance, AnAppearCheckLeavesAVisibleCarWhereItIs) {
    StationRoad road({{0, 2, 2}, {500, 2, 2}});
    auto car = SceneCar(road.get(), 36, 1, 40);
    car->CheckAppearCondition(road.get(), 0, 0); // shown one check after the reset
    ASSERT_TRUE(car->Shown);
    // 120 is neither the car's start at 40 nor the road's start, so being placed again would show.
    car->RoadPosition.distance = 120;
    car->CheckAppearCondition(road.get(), 0, 0);
    EXPECT_FLOAT_EQ(car->RoadPosition.distance, 120);
    EXPECT_TRUE(car->Shown);
}

TEST(CarInstance, ACarWithADriverModelAnswersFromIt) {
    StationRoad road({{0, 2, 2}, {300, 2, 2}});
    RoadLaneCurveClass lane(nullptr);
    lane.AddPoint({0, 0, 0, 1}, 1, 0, 0);
    lane.AddPoint({100, 0, 0, 1}, 1, 0, 0);
    CarInstanceClass car(nullptr);
    // First the car has no driver and answers from its road position. The driver's values below
    // all differ from these, so each getter shows which of the two it asked.
    car.RoadPosition = PositionOn(road.get(), 40, 2);
    car.RoadPosition.speed = 30;
    car.RoadPosition.referencePoint = {1, 2, 3, 1};
    car.RoadPosition.lookAheadPoint = {4, 5, 6, 1};
    EXPECT_EQ(car.GetSpeed(), 30);
    EXPECT_EQ(car.GetPosition().x, 1);
    EXPECT_EQ(car.GetAimPoint().x, 4);
    EXPECT_FALSE(car.IsInIntersection());
    EXPECT_EQ(car.GetDriver(), nullptr);
    car.Driver = std::make_unique<CarDriverClass>(&car, 0.0f, &lane);
    car.Driver->p_speed = 12.5f;
    car.Driver->SetPoints({7, 8, 9, 1}, {10, 11, 12, 1});
    car.Driver->DriverState = CarDriverClass::_inIntersection;
    car.Driver->BankAngle = 0.25f;
    // The driver's 12.5 m/s times 3.6 is 45 km/h; the 30 in the road position is passed over.
    EXPECT_EQ(car.GetSpeed(), 45);
    EXPECT_EQ(car.GetPosition().x, 7);
    EXPECT_EQ(car.GetAimPoint().x, 10);
    EXPECT_TRUE(car.IsInIntersection());
    EXPECT_FLOAT_EQ(float(car.GetRollAngle()), 0.25f);
    EXPECT_EQ(car.GetDriver(), car.Driver.get());
}

} // namespace
} // namespace car_test
