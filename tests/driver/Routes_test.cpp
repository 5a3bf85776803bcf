#include <gtest/gtest.h>

#include <limits>

#include "DriverTestSupport.h"
#include "foundation/helpers/ZvRandom.h"
#include "intersections/DrivingCurveDetails.h"
#include "platform/ZvAssert.h"
#include "traffic/WaypointClass.h"

using namespace drivertest;

namespace {
// A waypoint that records who passed it.
class RecordingWaypoint : public WaypointClass {
public:
    RecordingWaypoint() : WaypointClass(nullptr) {}
    std::vector<ISupportWaypointCommands*> passed;
    void ExecuteCommands(bool, int32_t, bool, ISupportWaypointCommands* receiver) override {
        passed.push_back(receiver);
    }
};

// Lane a (100 m) ends at a pathfinder whose routes go on to lanes b and c (200 m each).
struct Fork {
    RoadLaneCurveClass a{nullptr}, b{nullptr}, c{nullptr};
    RoadLanePathfinderClass pf{nullptr, 0};
    Fork(int32_t weightB, int32_t weightC) {
        Straight(a, 100);
        Straight(b, 200, 0, 10, 100);
        Straight(c, 200, 5, 10, 100);
        a.SetEndPathfinder(&pf);
        if (weightB >= 0) pf.AddRoute(&b, weightB, 0, 0);
        if (weightC >= 0) pf.AddRoute(&c, weightC, 0, 0);
    }
};

// Seeds the standard generator so that its next Random(range) gives value.
void SeedForDraw(int32_t range, int32_t value) {
    for (uint32_t seed = 1;; ++seed) {
        zvrandom::SetRandSeed(seed);
        if (Random(range) == value) {
            zvrandom::SetRandSeed(seed);
            return;
        }
    }
}

IZvDrivableCurve* ChosenCurve(CarDriverClass& d, IZvPathfinder* pf) {
    DrivingCurveDetailsClass* entry = d.ChooseRoute(pf);
    return entry ? entry->Curve : nullptr;
}
} // namespace

TEST(CarDriverRoutes, WeightedChoiceWalksTheRoutesInOrder) {
    Fork f(3, 1);
    TestCar car(50);
    CarDriverClass& d = car.Drive(f.a);
    for (int32_t draw = 0; draw < 4; ++draw) {
        SeedForDraw(4, draw);
        EXPECT_EQ(ChosenCurve(d, &f.pf), draw < 3 ? &f.b : &f.c) << "draw " << draw + 1;
    }
}

TEST(CarDriverRoutes, NoUsableRouteMeansNone) {
    // The lanes outlive the car, whose driver lets go of its lane when it is freed.
    Fork zero(0, -1), none(-1, -1), zeros(0, 0);
    TestCar car(50);
    CarDriverClass& d = car.Drive(zero.a);
    EXPECT_EQ(d.ChooseRoute(&zero.pf), nullptr);
    EXPECT_EQ(d.ChooseRoute(&none.pf), nullptr);
    EXPECT_EQ(d.ChooseRoute(&zeros.pf), nullptr);
}

// Route weights are summed without overflow: two of the largest 32-bit weights still give a route.
TEST(CarDriverRoutes, TheLargestWeightsStillChooseARoute) {
    const int32_t most = std::numeric_limits<int32_t>::max();
    Fork f(most, most);
    EXPECT_EQ(f.pf.TotalWeight(), most);
    TestCar car(50);
    CarDriverClass& d = car.Drive(f.a);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        zvrandom::SetRandSeed(seed);
        EXPECT_NE(ChosenCurve(d, &f.pf), nullptr) << seed;
    }
}

TEST(CarDriverRoutes, ASingleWeightedRouteTakesNoDraw) {
    Fork f(2, -1);
    TestCar car(50);
    CarDriverClass& d = car.Drive(f.a);
    zvrandom::SetRandSeed(77);
    EXPECT_EQ(ChosenCurve(d, &f.pf), &f.b);
    EXPECT_EQ(zvrandom::RandSeed(), 77u);
}

TEST(CarDriverRoutes, PlugInChoice) {
    struct Case {
        int32_t returned;
        int chosen; // 0 none, 1 b, 2 c, -1 the driver's own choice
    } cases[] = {{1, 1}, {2, 2}, {0, -1}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        Fork f(1, 0);
        TestCar car(50);
        CarDriverClass& d = car.Drive(f.a);
        IZvPathfinder* asked = nullptr;
        d.OnChooseRoute = [&](CarDriverClass* driver, IZvPathfinder* pf, int32_t& route) {
            EXPECT_EQ(driver, &d);
            EXPECT_EQ(route, 0);
            asked = pf;
            route = c.returned;
        };
        IZvDrivableCurve* chosen = ChosenCurve(d, &f.pf);
        EXPECT_EQ(asked, &f.pf);
        IZvDrivableCurve* expected = c.chosen == 2 ? &f.c : c.chosen == 0 ? nullptr : &f.b;
        EXPECT_EQ(chosen, expected) << "returned " << c.returned;
    }
}

TEST(CarDriverRoutes, CrossingOntoTheNextLaneMovesTheQueuesAndFiresWaypoints) {
    Fork f(1, -1);
    RecordingWaypoint onA, onB, beyond;
    f.a.AddWaypoint(&onA, 95);
    f.b.AddWaypoint(&onB, 4);
    f.b.AddWaypoint(&beyond, 8);
    TestCar car(36);
    CarDriverClass& d = car.Drive(f.a);
    PlaceAt(d, 90);
    d.speedCheckTimer = 1e9;
    d.p_speed = 10;
    d.Move(1500); // 15 m: 10 on lane a, 5 on lane b
    EXPECT_EQ(d.LinkedCurve(0), &f.b);
    EXPECT_EQ(f.a.FirstDriver(), nullptr);
    EXPECT_EQ(f.b.FirstDriver(), &d);
    EXPECT_FLOAT_EQ(d.distanceAlongPath, 5);
    EXPECT_EQ(d.currentEntry->Curve, &f.b);
    ASSERT_NE(d.previousEntry, nullptr);
    EXPECT_EQ(d.previousEntry->Curve, &f.a);
    EXPECT_NEAR(d.GetFrontPoint().x, 105, 1e-3);
    ASSERT_EQ(onA.passed.size(), 1u);
    EXPECT_EQ(onA.passed[0], static_cast<ISupportWaypointCommands*>(&car.car));
    EXPECT_EQ(onB.passed.size(), 1u);
    EXPECT_TRUE(beyond.passed.empty());
    // A probe behind reaches back onto the lane left.
    ZvPointType p, dir;
    float speed = 0;
    d.Advance(&p, &dir, false, &speed, -8);
    EXPECT_NEAR(p.x, 97, 1e-3);
    EXPECT_FLOAT_EQ(d.distanceAlongPath, 5);
}

TEST(CarDriverRoutes, TheRouteEndsWhereNoRouteGoesOn) {
    Fork f(0, -1);
    TestCar car(36), behind(36);
    CarDriverClass& d = car.Drive(f.a);
    PlaceAt(d, 95);
    CarDriverClass& other = behind.Drive(f.a);
    d.speedCheckTimer = 1e9;
    d.p_speed = 10;
    d.Move(1000);
    EXPECT_TRUE(d.Finished);
    EXPECT_EQ(d.currentEntry, nullptr);
    EXPECT_EQ(d.LinkedCurve(0), nullptr);
    EXPECT_EQ(f.a.FirstDriver(), &other);
    EXPECT_EQ(other.carAhead[0], nullptr);
    // Past the end it went on straight along the end direction.
    EXPECT_NEAR(d.GetFrontPoint().x, 105, 1e-3);
    d.Move(200);
    EXPECT_TRUE(d.Finished);
    // A probe ahead of a car still on the lane meets the end too, but commits nothing.
    other.p_speed = 10;
    ZvPointType p, dir;
    float speed = 0;
    other.Advance(&p, &dir, false, &speed, 150);
    EXPECT_FALSE(other.Finished);
    EXPECT_FLOAT_EQ(speed, LaneCurveNoSpeedLimit);
    EXPECT_NEAR(p.x, 150, 1e-3);
}

TEST(CarDriverRoutes, QueuesKeepTheOrderAlongTheLane) {
    RoadLaneCurveClass lane(nullptr), other(nullptr);
    Straight(lane, 300);
    Straight(other, 300, 5);
    TestCar c1(36), c2(36), c3(36), c4(36);
    CarDriverClass& d1 = c1.Drive(lane);
    PlaceAt(d1, 100);
    CarDriverClass& d2 = c2.Drive(lane);
    PlaceAt(d2, 20);
    CarDriverClass& d3 = c3.Drive(lane);
    PlaceAt(d3, 60);
    CarDriverClass& d4 = c4.Drive(lane); // at 0, the rearmost
    EXPECT_EQ(lane.FirstDriver(), &d4);
    EXPECT_EQ(d4.carAhead[0], &d2);
    EXPECT_EQ(d2.carAhead[0], &d3);
    EXPECT_EQ(d3.carAhead[0], &d1);
    EXPECT_EQ(d1.carBehind[0], &d3);
    CarDriverClass *last = nullptr, *lastUnfinished = nullptr;
    d4.CheckDriverOrder(last, lastUnfinished);
    EXPECT_EQ(last, &d1);
    EXPECT_EQ(lastUnfinished, &d1);
    EXPECT_THROW(d2.CheckDriverOrder(last, lastUnfinished), EAssertionFailed);
    float distance = 0;
    EXPECT_EQ(d2.FindVehicleInFront(distance), &d3);
    EXPECT_FLOAT_EQ(distance, 40);
    EXPECT_EQ(d1.FindVehicleInFront(distance), nullptr);
    EXPECT_THROW(d1.UnlinkFromCurve(&other, 0), EAssertionFailed);
    // Leaving the middle joins the neighbours.
    d3.UnlinkFromCurve(&lane, 0);
    EXPECT_EQ(d2.carAhead[0], &d1);
    EXPECT_EQ(d1.carBehind[0], &d2);
    d3.LinkIntoCurve(&lane, 0, 60);
    // Out of order is found.
    d2.distanceAlongPath = 80;
    EXPECT_THROW(d4.CheckDriverOrder(last, lastUnfinished), EAssertionFailed);
}

TEST(CarDriverRoutes, TheCarInFrontIsLookedForAlongTheRouteAndOnTheNextRoutes) {
    Fork f(1, 1);
    TestCar me(36), onB(36), onC(36);
    CarDriverClass& d = me.Drive(f.a);
    PlaceAt(d, 50);
    CarDriverClass& b = onB.Drive(f.b);
    PlaceAt(b, 30);
    CarDriverClass& c = onC.Drive(f.c);
    PlaceAt(c, 10);
    float distance = 0;
    // No route chosen yet: both routes at the pathfinder count, the nearer wins.
    EXPECT_EQ(d.FindVehicleInFront(distance), &c);
    EXPECT_FLOAT_EQ(distance, 60);
    // Without it, the car on b, 50 + 30 m ahead.
    c.UnlinkFromCurve(&f.c, 0);
    EXPECT_EQ(d.FindVehicleInFront(distance), &b);
    EXPECT_FLOAT_EQ(distance, 80);
    // Along a chosen route the same; beyond 200 m nothing counts, on the chain or on the routes.
    d.AppendRouteEntry(&f.b, 0, nullptr, false, 200, 0);
    PlaceAt(b, 0); // right at the start of the next entry
    EXPECT_EQ(d.FindVehicleInFront(distance), &b);
    EXPECT_FLOAT_EQ(distance, 50);
    PlaceAt(b, 140);
    EXPECT_EQ(d.FindVehicleInFront(distance), &b);
    EXPECT_FLOAT_EQ(distance, 190);
    PlaceAt(b, 160);
    EXPECT_EQ(d.FindVehicleInFront(distance), nullptr);
    d.TruncateRouteAfter(d.currentEntry);
    EXPECT_EQ(d.FindVehicleInFront(distance), nullptr);
}

TEST(CarDriverRoutes, AFreedDriverLeavesItsQueue) {
    RoadLaneCurveClass lane(nullptr);
    Straight(lane, 300);
    TestCar front(36), back(36);
    PlaceAt(front.Drive(lane), 100);
    CarDriverClass& d = back.Drive(lane);
    front.car.Driver.reset();
    EXPECT_EQ(d.carAhead[0], nullptr);
    back.car.Driver.reset();
    EXPECT_EQ(lane.FirstDriver(), nullptr);
}

// The intersection code moves the pathfinder a car waits at or has just passed.
TEST(CarDriverRoutes, DisplacedPathfindersMoveTheCarBetweenEntries) {
    Fork f(1, -1);
    TestCar car(36);
    CarDriverClass& d = car.Drive(f.a);
    PlaceAt(d, 95);
    ASSERT_NE(d.ChooseRoute(&f.pf), nullptr);
    const float bEnd = d.lastEntry->EndDistance;
    // Pulled back 10 m, the pathfinder is now behind the car: it goes on at once onto lane b.
    d.AccountForPathfinderAheadDisplaced(-10);
    EXPECT_EQ(d.currentEntry->Curve, &f.b);
    EXPECT_FLOAT_EQ(d.currentEntry->EndDistance, bEnd + 10);
    EXPECT_FLOAT_EQ(d.distanceAlongPath, 5);
    EXPECT_EQ(d.LinkedCurve(0), &f.b);
    EXPECT_EQ(f.a.FirstDriver(), nullptr);
    EXPECT_EQ(f.b.FirstDriver(), &d);
    ASSERT_NE(d.previousEntry, nullptr);
    EXPECT_FLOAT_EQ(d.previousEntry->EndDistance, 90);
    // Moved ahead of the car again, even to exactly where it is, the pathfinder puts it back on the
    // entry before.
    d.AccountForPathfinderBehindDisplaced(5);
    EXPECT_EQ(d.currentEntry->Curve, &f.a);
    EXPECT_EQ(d.currentEntry, d.lastEntry);
    EXPECT_EQ(d.previousEntry, nullptr);
    EXPECT_FLOAT_EQ(d.distanceAlongPath, 95);
    EXPECT_EQ(f.a.FirstDriver(), &d);
    EXPECT_EQ(f.b.FirstDriver(), nullptr);
    EXPECT_THROW(d.AccountForPathfinderBehindDisplaced(1), EAssertionFailed);
    // With nothing after the entry, a pathfinder pulled behind the car is a caller's error.
    d.TruncateRouteAfter(d.currentEntry);
    EXPECT_THROW(d.AccountForPathfinderAheadDisplaced(-10), EAssertionFailed);
}
