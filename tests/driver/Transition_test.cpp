// Cars crossing from one lane curve to another: a road whose lanes narrow through a transition, an
// obstruction's closure, and queues inside one intersection.
#include <gtest/gtest.h>

#include <vector>

#include "DriverTestSupport.h"
#include "foundation/helpers/ZvRandom.h"
#include "intersections/DrivingCurveDetails.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "platform/ZvAssert.h"
#include "tests/cars/CarTestSupport.h"

using namespace drivertest;

namespace {

IZvDrivableCurve* AsCurve(RoadLaneCurveClass& c) {
    return static_cast<IZvDrivableCurve*>(&c);
}

// A road narrowing from three lanes to two across 100 to 120 m along the way, its lanes laid as the road
// lays them: lane 1 ends in lane 2's curve at 120 m, where lanes 2 and 3 go on as lanes 1 and 2. Each of
// the two merging lanes holds a pathfinder at 100 m whose weighted route crosses the transition on its
// own curve (entry kind 1) and goes on along lane 2's curve, and whose route of weight 0 leads onto the
// other merging lane. Backward, the lanes run against the road from its end (300 m), so the same places
// along the way lie at 300 m less the distance. The road may end sooner, past 120 m.
// Where the lanes widened before (the lane going on began as lane 1, so it ends in the lane it began in),
// the ending lane keeps to its side up to 110 m and only then closes in. The pathfinders are of the kind
// given: a lane that ends (0) or one that splits off (4).
struct LaneDrop {
    explicit LaneDrop(bool forward = true, bool widenedBefore = false, float end = 300, uint8_t kind = 0)
        : road(Stations(forward, end)), ending(RoadLaneCurveClass::CreateOnRoad(road.get(), forward)),
          going(RoadLaneCurveClass::CreateOnRoad(road.get(), forward)), endingPf(road.get(), kind),
          goingPf(road.get(), kind), forward(forward), end(end) {
        // Station m of the way, 1 to 5, is the road's station m forward and 6 - m backward.
        for (int32_t m = 1; m <= 5; ++m) {
            const int32_t station = forward ? m : 6 - m;
            const float x = float(road.Station(station).distance);
            const float at110 = widenedBefore ? 0.5f : 1.75f;
            if (m <= 4) ending->AddPoint(P(x, 0, m <= 2 ? 0 : m == 3 ? at110 : 3.5f), 1, 0, station);
            going->AddPoint(P(x, 0, 3.5f), m == 1 && widenedBefore ? 1 : m <= 3 ? 2 : 1, 0, station);
        }
        ending->SetPathfinderAt(2, &endingPf, true);
        going->SetPathfinderAt(2, &goingPf, true);
        endingPf.AddRoute(ending.get(), 1, 100, CarDriverClass::_inTransition)
            ->AppendSegment(going.get(), CarDriverClass::_onRoad, 120);
        goingPf.AddRoute(going.get(), 1, 100, CarDriverClass::_inTransition)
            ->AppendSegment(going.get(), CarDriverClass::_onRoad, 120);
        endingPf.AddRoute(going.get(), 0, 100, CarDriverClass::_inTransition);
        goingPf.AddRoute(ending.get(), 0, 100, CarDriverClass::_inTransition);
    }
    static std::vector<car_test::StationSpec> Stations(bool forward, double end) {
        if (forward)
            return {
                {0, 3, 2}, {100, 3, 2}, {110, 3, 2, _rmTransition}, {120, 2, 2, _rmTransition}, {end, 2, 2}};
        return {{0, 2, 2},
                {end - 120, 2, 2, _rmTransition},
                {end - 110, 3, 2, _rmTransition},
                {end - 100, 3, 2},
                {end, 3, 2}};
    }
    IZvDrivableCurve* Ending() { return AsCurve(*ending); }
    IZvDrivableCurve* Going() { return AsCurve(*going); }
    // The road distance of a place along the way.
    float Road(float along) const { return forward ? along : end - along; }
    // A car standing on a lane at a place along the way.
    CarDriverClass& Put(TestCar& car, RoadLaneCurveClass& lane, float along) {
        CarDriverClass& d = car.Drive(lane);
        PlaceAt(d, lane.CurveDistanceAtRoadDistance(Road(along)));
        d.p_speed = 0;
        return d;
    }

    car_test::StationRoad road;
    std::unique_ptr<RoadLaneCurveClass> ending, going;
    RoadLanePathfinderClass endingPf, goingPf;
    bool forward;
    float end;
};

// Drives a car at 10 m/s from a distance on its lane for the time given, without speed decisions.
void DriveOn(CarDriverClass& d, float from, double ms) {
    PlaceAt(d, from);
    d.speedCheckTimer = 1e9;
    d.p_accel = 0;
    d.p_speed = 10;
    d.Move(ms);
}

// Drives a car 10 m on from 95 m of its lane, past the pathfinder at 100 m.
void DriveInto(CarDriverClass& d) {
    DriveOn(d, 95, 1000);
}

} // namespace

TEST(LaneTransition, TheLaneGoingOnQueuesItsCarsOnTheEndingLaneToo) {
    for (const uint8_t kind : {0, 4})
        for (bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "forward" : "backward");
            SCOPED_TRACE(kind == 0 ? "a lane ending" : "a lane splitting off");
            LaneDrop drop(forward, false, 300, kind);
            TestCar me(36);
            CarDriverClass& d = me.Drive(*drop.going);
            DriveInto(d);
            ASSERT_EQ(d.DriverState.load(), CarDriverClass::_inTransition);
            EXPECT_FLOAT_EQ(d.distanceAlongPath, 105);
            EXPECT_EQ(d.currentEntry->Curve, drop.Going());
            EXPECT_FLOAT_EQ(d.currentEntry->EndDistance, 120);
            EXPECT_EQ(d.FindTransitionTarget(), drop.Ending());
            EXPECT_EQ(d.secondCurve, drop.Ending());
            EXPECT_EQ(d.LinkedCurve(0), drop.Going());
            EXPECT_EQ(d.LinkedCurve(1), drop.Ending());
            EXPECT_EQ(drop.ending->FirstDriver(), &d);
            EXPECT_NEAR(d.DistanceOnCurve(drop.Ending()),
                        drop.ending->CurveDistanceAtRoadDistance(drop.Road(105)), 1e-4);
            // Past the transition the car leaves the ending lane's queue.
            d.Move(2000);
            EXPECT_EQ(d.DriverState.load(), CarDriverClass::_onRoad);
            EXPECT_EQ(d.secondCurve, nullptr);
            EXPECT_EQ(d.LinkedCurve(1), nullptr);
            EXPECT_EQ(drop.ending->FirstDriver(), nullptr);
            EXPECT_EQ(drop.going->FirstDriver(), &d);
        }
}

TEST(LaneTransition, TheCarInFrontInATransitionIsTheNearestOnEitherLane) {
    // Places along the way: the car itself at 105 on the lane going on. Backward, where the lanes run
    // against the road, the same gaps come out of road distances counting down.
    struct Case {
        const char* what;
        float merging;  // on the ending lane, 0 for none
        float ahead;    // on the lane going on, 0 for none
        int expected;   // 1 the merging car, 2 the one ahead, 0 none
        float distance; // along the route
    } cases[] = {
        {"a car merging ahead is seen by its road distance", 112, 0, 1, 7},
        {"nearer than a car beyond the transition", 112, 150, 1, 7},
        {"a car beyond the transition alone", 0, 150, 2, 45},
        {"a nearer car on the own lane wins", 112, 108, 2, 3},
        {"a merging car nearer than it wins", 106, 108, 1, 1},
        {"a merging car behind is not in front", 90, 0, 0, 0},
    };
    for (bool forward : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(forward ? "forward" : "backward");
            LaneDrop drop(forward);
            TestCar merging(36), ahead(36), me(36);
            CarDriverClass* m = c.merging > 0 ? &drop.Put(merging, *drop.ending, c.merging) : nullptr;
            CarDriverClass* a = c.ahead > 0 ? &drop.Put(ahead, *drop.going, c.ahead) : nullptr;
            CarDriverClass& d = me.Drive(*drop.going);
            DriveInto(d);
            ASSERT_EQ(d.LinkedCurve(1), drop.Ending());
            float distance = -1;
            CarDriverClass* found = d.FindVehicleInFront(distance);
            EXPECT_EQ(found, c.expected == 1 ? m : c.expected == 2 ? a : nullptr);
            if (found) {
                EXPECT_NEAR(distance, c.distance, 1e-3);
            }
        }
}

TEST(LaneTransition, TheEndingLanesCarsCrossOntoTheLaneGoingOn) {
    LaneDrop drop;
    TestCar ahead(36), me(36);
    CarDriverClass& a = drop.Put(ahead, *drop.going, 130);
    CarDriverClass& d = me.Drive(*drop.ending);
    DriveInto(d);
    ASSERT_EQ(d.DriverState.load(), CarDriverClass::_inTransition);
    // Its own curve is the lane its transition ends in: no second queue.
    EXPECT_EQ(d.FindTransitionTarget(), drop.Ending());
    EXPECT_EQ(d.LinkedCurve(1), nullptr);
    const float endingLength = drop.ending->Length();
    EXPECT_FLOAT_EQ(d.currentEntry->EndDistance, endingLength);
    ASSERT_NE(d.currentEntry->Next, nullptr);
    EXPECT_EQ(d.currentEntry->Next->Curve, drop.Going());
    float distance = 0;
    EXPECT_EQ(d.FindVehicleInFront(distance), &a);
    EXPECT_NEAR(distance, endingLength - 105 + 10, 1e-3);
    // Beyond its lane's end the car is on the lane going on, behind the other car.
    d.Move(2000);
    EXPECT_EQ(d.DriverState.load(), CarDriverClass::_onRoad);
    EXPECT_EQ(d.currentEntry->Curve, drop.Going());
    EXPECT_NEAR(d.distanceAlongPath, 120 + 125 - endingLength, 1e-3);
    EXPECT_EQ(drop.ending->FirstDriver(), nullptr);
    EXPECT_EQ(drop.going->FirstDriver(), &d);
    EXPECT_EQ(d.carAhead[0], &a);
}

TEST(LaneTransition, CompletingATransitionAtOnceMovesTheCarOntoItsTarget) {
    {
        // With a second queue the car takes that curve and its place in that queue.
        LaneDrop drop;
        TestCar behind(36), merging(36), other(36), me(36);
        CarDriverClass& b = drop.Put(behind, *drop.ending, 90);
        CarDriverClass& m = drop.Put(merging, *drop.ending, 112);
        CarDriverClass& o = drop.Put(other, *drop.going, 50);
        CarDriverClass& d = me.Drive(*drop.going);
        DriveInto(d);
        d.CompleteLaneTransition();
        EXPECT_EQ(d.DriverState.load(), CarDriverClass::_inTransition);
        EXPECT_EQ(d.currentEntry->Curve, drop.Ending());
        EXPECT_FLOAT_EQ(d.currentEntry->StartDistance, 100);
        EXPECT_NEAR(d.distanceAlongPath, drop.ending->CurveDistanceAtRoadDistance(105), 1e-4);
        EXPECT_EQ(d.secondCurve, nullptr);
        EXPECT_EQ(d.LinkedCurve(0), drop.Ending());
        EXPECT_EQ(d.LinkedCurve(1), nullptr);
        EXPECT_EQ(d.carBehind[0], &b);
        EXPECT_EQ(d.carAhead[0], &m);
        EXPECT_EQ(d.carAhead[1], nullptr);
        EXPECT_EQ(drop.going->FirstDriver(), &o);
        EXPECT_EQ(o.carAhead[0], nullptr);
        CarDriverClass *last = nullptr, *lastUnfinished = nullptr;
        b.CheckDriverOrder(last, lastUnfinished);
        EXPECT_EQ(last, &m);
    }
    {
        // Without one it joins the next entry's curve at its own road distance.
        LaneDrop drop;
        TestCar before(36), after(36), me(36);
        CarDriverClass& b = drop.Put(before, *drop.going, 100);
        CarDriverClass& a = drop.Put(after, *drop.going, 110);
        CarDriverClass& d = me.Drive(*drop.ending);
        DriveInto(d);
        const float road = drop.ending->RoadDistanceAt(d.distanceAlongPath);
        d.CompleteLaneTransition();
        EXPECT_EQ(d.currentEntry->Curve, drop.Going());
        EXPECT_NEAR(d.distanceAlongPath, road, 1e-4);
        EXPECT_NEAR(d.currentEntry->StartDistance, road, 1e-4);
        EXPECT_FLOAT_EQ(d.currentEntry->EndDistance, 120);
        EXPECT_EQ(d.LinkedCurve(0), drop.Going());
        EXPECT_EQ(drop.ending->FirstDriver(), nullptr);
        EXPECT_EQ(b.carAhead[0], &d);
        EXPECT_EQ(d.carAhead[0], &a);
        // On it drives along the lane going on.
        d.Move(1000);
        EXPECT_EQ(d.currentEntry->Curve, drop.Going());
        EXPECT_NEAR(d.distanceAlongPath, road + 10, 1e-3);
    }
    {
        LaneDrop drop;
        TestCar me(36);
        CarDriverClass& d = me.Drive(*drop.going);
        EXPECT_THROW(d.CompleteLaneTransition(), EAssertionFailed);
    }
}

namespace {
// Steps both cars in 200 ms steps, each deciding its speed every step, and returns the smallest plan
// distance between their reference points and the smallest bumper gap once both are on the lane going on.
struct Meeting {
    float plan = 1e9f, gap = 1e9f;
};
Meeting DriveBoth(LaneDrop& drop, CarDriverClass& a, CarDriverClass& b, int32_t steps) {
    Meeting m;
    for (int32_t i = 0; i < steps; ++i) {
        for (CarDriverClass* d : {&a, &b})
            if (!d->Finished) d->Move(200);
        const ZvPointType pa = a.GetFrontPoint(), pb = b.GetFrontPoint();
        m.plan = std::min(m.plan, std::hypot(pa.x - pb.x, pa.z - pb.z));
        if (a.currentEntry->Curve == drop.Going() && b.currentEntry->Curve == drop.Going()) {
            CarDriverClass& ahead = a.distanceAlongPath > b.distanceAlongPath ? a : b;
            CarDriverClass& behind = &ahead == &a ? b : a;
            m.gap = std::min(m.gap, ahead.distanceAlongPath - ahead.Car->GetRearExtent() -
                                        behind.distanceAlongPath - behind.Car->GetFrontExtent());
        }
    }
    return m;
}
} // namespace

// Two cars side by side, one on the lane that ends and one on the lane going on, where the lane going on
// takes itself for the transition's target: neither is queued on the other's lane, yet whichever is
// behind where they meet waits for the other.
TEST(LaneTransition, TwoCarsAbreastThroughALaneDropDoNotMeetWhereItEnds) {
    struct Case {
        const char* what;
        float ending, going; // places along the way at the start
    } cases[] = {
        {"abreast", 90, 90},
        {"the ending lane's car a little ahead", 92, 90},
        {"the ending lane's car a little behind", 89, 91},
        {"the car going on half a length behind", 95, 92},
    };
    for (bool forward : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(forward ? "forward" : "backward");
            LaneDrop drop(forward, true);
            TestCar ending(36), going(36);
            CarDriverClass& e = drop.Put(ending, *drop.ending, c.ending);
            CarDriverClass& g = drop.Put(going, *drop.going, c.going);
            e.p_speed = g.p_speed = 10;
            const Meeting m = DriveBoth(drop, e, g, 40);
            ASSERT_EQ(e.currentEntry->Curve, drop.Going());
            EXPECT_GE(m.plan, 1.5f);
            EXPECT_GE(m.gap, 0);
        }
}

// A car on the lane that ends stops at the line where the lanes close in for a car of the other lane
// that would reach it before it has joined; past that line, or for a car that will not reach it or that
// already keeps behind it, it goes on. (A car level with it or ahead is followed instead.)
TEST(LaneTransition, ACarOnTheEndingLaneGivesWayAtTheLineWhereTheLanesCloseIn) {
    struct Case {
        const char* what;
        float at, speed;       // the car on the ending lane: its place along the way and speed
        float other, itsSpeed; // the car going on, 0 for none
        bool givesWay;
    } cases[] = {
        {"a car beside it, just behind", 105, 10, 104.5f, 10, true},
        {"a car close behind", 107, 5, 101, 10, true},
        {"a car standing behind", 107, 5, 101, 0, false},
        {"a car before the transition, which keeps behind it", 107, 5, 96, 10, false},
        {"no car", 107, 10, 0, 0, false},
        {"past the line", 109, 10, 104, 10, false},
        {"too fast to stop before it", 107, 20, 101, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaneDrop drop(true, true);
        TestCar ending(36), going(36);
        CarDriverClass* g = c.other > 0 ? &drop.Put(going, *drop.going, c.other) : nullptr;
        if (g && c.other > 100) DriveOn(*g, 95, (c.other - 95) * 100);
        if (g) g->p_speed = c.itsSpeed;
        CarDriverClass& e = ending.Drive(*drop.ending);
        DriveOn(e, 95, (c.at - 95) * 100);
        ASSERT_EQ(e.DriverState.load(), CarDriverClass::_inTransition);
        const float line = e.MergeLine();
        EXPECT_NEAR(line, 110, 0.05);
        e.p_speed = c.speed;
        e.p_accel = 1;
        e.GiveWayOnJoinedLane();
        const float toLine = line - e.distanceAlongPath - ending.car.GetFrontExtent();
        if (c.givesWay)
            EXPECT_FLOAT_EQ(e.p_accel, CarDriverClass::DecelerationToStop(c.speed, 0, toLine));
        else
            EXPECT_FLOAT_EQ(e.p_accel, 1);
    }
}

// A car of the lane going on that queues on the ending lane too follows the ending lane's cars there: a car
// of the ending lane does not stop for it, though it would reach it before it has joined and keeps behind
// another car. (Here the two cars of the lane going on are put in the ending lane's queue by hand: in
// this lane drop the lanes close in only from 110 m, and its lane going on does not queue there.)
TEST(LaneTransition, ACarOnTheEndingLaneDoesNotStopForCarsQueuedBehindItOnItsOwnLane) {
    LaneDrop drop(true, true);
    TestCar rear(36, 0.5f, 0.5f), middle(36, 0.5f, 0.5f), ending(36, 0.5f, 0.5f);
    CarDriverClass& g = rear.Drive(*drop.going);
    DriveOn(g, 95, 600);
    CarDriverClass& h = middle.Drive(*drop.going);
    DriveOn(h, 95, 800);
    for (CarDriverClass* d : {&g, &h})
        d->LinkIntoCurve(drop.Ending(), 1, drop.ending->CurveDistanceAtRoadDistance(d->distanceAlongPath));
    CarDriverClass& e = ending.Drive(*drop.ending);
    DriveOn(e, 95, 1000);
    for (CarDriverClass* d : {&g, &h, &e})
        ASSERT_EQ(d->DriverState.load(), CarDriverClass::_inTransition);
    ASSERT_GT(e.MergeLine() - e.distanceAlongPath - ending.car.GetFrontExtent(), 1) << "short of the line";
    float distance = 0;
    ASSERT_EQ(g.FindVehicleInFront(distance), &h);
    e.p_speed = 1;
    e.p_accel = 1;
    e.GiveWayOnJoinedLane();
    EXPECT_FLOAT_EQ(e.p_accel, 1);
    for (CarDriverClass* d : {&g, &h})
        d->UnlinkFromCurve(drop.Ending(), 1);
}

// A car on the lane that ends, past the line where the lanes close in, follows the car of the lane going
// on that is ahead of it short of the join, at the distance between them along that lane; not one behind
// it, nor one level with it that keeps behind it (two cars would wait for each other).
TEST(LaneTransition, ACarOnTheEndingLaneFollowsTheCarAheadOnTheLaneGoingOnUnlessThatOneKeepsBehindIt) {
    struct Case {
        const char* what;
        float ahead; // of the ending lane's car, along the lane going on
        bool followed;
    } cases[] = {
        {"3 m ahead", 3, true},
        {"level with it, keeping behind it", 0, false},
        {"1 m behind", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaneDrop drop(true, true);
        TestCar ending(36), going(36);
        CarDriverClass& e = ending.Drive(*drop.ending);
        DriveOn(e, 95, 1700);
        ASSERT_EQ(e.DriverState.load(), CarDriverClass::_inTransition);
        ASSERT_GT(e.distanceAlongPath + ending.car.GetFrontExtent(), e.MergeLine());
        // Where the ending lane's car stands on the lane going on, as it measures it.
        const float at =
            drop.going->CurveDistanceAtRoadDistance(drop.ending->RoadDistanceAt(e.distanceAlongPath));
        CarDriverClass& g = going.Drive(*drop.going);
        DriveOn(g, 95, 1000);
        ASSERT_EQ(g.DriverState.load(), CarDriverClass::_inTransition);
        PlaceAt(g, at + c.ahead);
        float distance = 0;
        if (c.ahead == 0) {
            ASSERT_EQ(g.FindVehicleInFront(distance), &e) << "the car going on keeps behind the merging one";
        }
        distance = -1;
        CarDriverClass* found = e.FindCarAheadOnJoinedLane(distance);
        EXPECT_EQ(found, c.followed ? &g : nullptr);
        if (c.followed) {
            EXPECT_NEAR(distance, c.ahead, 1e-3);
        }
        // It is the car in front that the ending lane's car keeps its distance to.
        distance = -1;
        found = e.FindVehicleInFront(distance);
        EXPECT_EQ(found, c.followed ? &g : nullptr);
        if (c.followed) {
            EXPECT_NEAR(distance, c.ahead, 1e-3);
        }
    }
}

namespace {
// The lane drop 10 m before its road's end, where the lane going on leads into the lane of a second road
// (200 m, along +x from 130 m), as a road's lane leads into a ramp's.
struct LinkedRoads {
    LinkedRoads() {
        next->AddPoint(P(130, 0, 3.5f), 1, 0, 1);
        next->AddPoint(P(330, 0, 3.5f), 1, 0, 2);
        drop.going->SetEndPathfinder(&link);
        link.AddRoute(next.get(), 1, 0, CarDriverClass::_onRoad);
    }
    LaneDrop drop{true, false, 130};
    car_test::StationRoad second{{{0, 2, 2}, {200, 2, 2}}, "second"};
    std::unique_ptr<RoadLaneCurveClass> next = RoadLaneCurveClass::CreateOnRoad(second.get(), true);
    RoadLanePathfinderClass link{drop.road.get(), 3};
};
} // namespace

// Past the drop, a car whose lane goes on into the next road has no lane to join: the cars on that road
// are ahead of it, never ones to give way to, whatever their distances along their own road.
TEST(LaneTransition, PastTheDropACarGoingOnIntoTheNextRoadGivesWayToNoneOfItsCars) {
    LinkedRoads roads;
    TestCar me(36), other(36);
    CarDriverClass& d = me.Drive(*roads.drop.going);
    DriveOn(d, 95, 2600);
    ASSERT_EQ(d.DriverState.load(), CarDriverClass::_onRoad);
    ASSERT_NEAR(d.distanceAlongPath, 121, 1e-3);
    // Its speed decision looks ahead, into the next road.
    d.SpeedCheck();
    ASSERT_TRUE(d.currentEntry->Next);
    ASSERT_EQ(d.currentEntry->Next->Curve, AsCurve(*roads.next));
    // 115 m along the next road: behind the car's own 121 m, were the two roads' distances one.
    CarDriverClass& o = other.Drive(*roads.next);
    PlaceAt(o, 115);
    o.p_speed = 10;
    d.p_speed = 5;
    d.p_accel = 1;
    d.GiveWayOnJoinedLane();
    EXPECT_FLOAT_EQ(d.p_accel, 1);
    // Deciding its speed as it drives, it goes on into the next road.
    d.speedCheckTimer = 0;
    for (int32_t i = 0; i < 20 && d.currentEntry->Curve != AsCurve(*roads.next); ++i)
        d.Move(200);
    EXPECT_EQ(d.currentEntry->Curve, AsCurve(*roads.next));
}

namespace {
// An obstruction's closure on the road's lane network, seen from lane 2 (T, the lane traffic merged
// into): at 200 m T's closure pathfinder (kind 5) offers T's own curve and the lead-out curve that leads
// back to lane 1 (L, the closed lane), and with a split the weight-0 route on L's curve; its first route
// is an empty one.
struct Closure {
    car_test::StationRoad road{{{0, 2, 2}, {200, 2, 2}, {210, 2, 2}, {400, 2, 2}}};
    std::unique_ptr<RoadLaneCurveClass> closed = RoadLaneCurveClass::CreateOnRoad(road.get(), 1);
    std::unique_ptr<RoadLaneCurveClass> target = RoadLaneCurveClass::CreateOnRoad(road.get(), 1);
    std::unique_ptr<RoadLaneCurveClass> leadOut = RoadLaneCurveClass::CreateOnRoad(road.get(), 1);
    RoadLanePathfinderClass closure{road.get(), 5};

    explicit Closure(bool alongTargetFirst) {
        const float stations[] = {0, 200, 210, 400};
        for (int32_t m = 1; m <= 4; ++m) {
            closed->AddPoint(P(stations[m - 1], 0, 0), 1, 0, m);
            target->AddPoint(P(stations[m - 1], 0, 3.5f), 2, 0, m);
        }
        for (int32_t k = 0; k <= 10; ++k)
            leadOut->AddPoint(P(200 + float(k), 0, 3.5f - 0.35f * float(k)), k < 5 ? 2 : 1, 0,
                              k == 0    ? 2
                              : k == 10 ? 3
                                        : 0);
        target->SetPathfinderAt(2, &closure, true);
        leadOut->SetPathfinderAt(1, &closure, false);
        // A route without segments leads nowhere: every search passes over it.
        closure.NewRoute();
        auto alongTarget = [&] {
            closure.AddRoute(target.get(), 1, 200, CarDriverClass::_inTransition)
                ->AppendSegment(target.get(), CarDriverClass::_onRoad, 210);
        };
        if (alongTargetFirst) alongTarget();
        closure.AddRoute(leadOut.get(), 1, 0, CarDriverClass::_inTransition)
            ->AppendSegment(closed.get(), CarDriverClass::_onRoad, 210);
        if (!alongTargetFirst) alongTarget();
        closure.AddRoute(closed.get(), 0, 200, CarDriverClass::_inTransition);
    }
};

// Seeds the standard generator so that the next draw out of the closure's two weighted routes is the
// one given (1 or 2).
void DrawRoute(int32_t route) {
    for (uint32_t seed = 1;; ++seed) {
        zvrandom::SetRandSeed(seed);
        if (Random(2) + 1 == route) {
            zvrandom::SetRandSeed(seed);
            return;
        }
    }
}
} // namespace

TEST(LaneTransition, LeavingAClosureTheCarQueuesOnTheReopenedLaneFromTheLeadOutsStart) {
    Closure c(false);
    TestCar onClosed(36), onLeadOut(36), me(36);
    // A car already on the lead-out, and one on the closed lane beyond the closure.
    CarDriverClass& ahead = onLeadOut.Drive(*c.leadOut);
    ahead.DriverState = CarDriverClass::_inTransition;
    PlaceAt(ahead, 3);
    CarDriverClass& far = onClosed.Drive(*c.closed);
    PlaceAt(far, 250);
    CarDriverClass& d = me.Drive(*c.target);
    DrawRoute(1);
    DriveOn(d, 195, 700); // 7 m: 2 m onto the lead-out
    ASSERT_EQ(d.currentEntry->Curve, AsCurve(*c.leadOut));
    ASSERT_EQ(d.DriverState.load(), CarDriverClass::_inTransition);
    EXPECT_FLOAT_EQ(d.distanceAlongPath, 2);
    // The reopened lane's weight-0 route is the transition's target; the car queues on the curve it
    // drives on next, where the lead-out began.
    EXPECT_EQ(d.FindTransitionTarget(), AsCurve(*c.closed));
    EXPECT_EQ(d.secondCurve, AsCurve(*c.closed));
    EXPECT_EQ(d.LinkedCurve(1), AsCurve(*c.closed));
    EXPECT_EQ(d.carBehind[1], nullptr);
    EXPECT_EQ(d.carAhead[1], &far);
    EXPECT_EQ(c.closed->FirstDriver(), &d);
    // In front: the car 1 m ahead on the lead-out, nearer than the one on the reopened lane, which
    // counts by road distance.
    float distance = 0;
    EXPECT_EQ(d.FindVehicleInFront(distance), &ahead);
    EXPECT_NEAR(distance, 1, 1e-3);
    ahead.UnlinkFromCurve(c.leadOut.get(), 0);
    EXPECT_EQ(d.FindVehicleInFront(distance), &far);
    EXPECT_NEAR(distance, 250 - c.leadOut->RoadDistanceAt(2), 1e-3);
}

TEST(LaneTransition, GoingOnPastAClosureTheCarSeesTheCarsOnTheLeadOutByItsProgress) {
    Closure c(true);
    TestCar onLeadOut(36), me(36);
    CarDriverClass& d = me.Drive(*c.target);
    DrawRoute(1);
    DriveOn(d, 195, 1000); // to 205 m, in transition along the target lane
    ASSERT_EQ(d.currentEntry->Curve, AsCurve(*c.target));
    ASSERT_EQ(d.DriverState.load(), CarDriverClass::_inTransition);
    // Its own curve is its target: no second queue.
    EXPECT_EQ(d.LinkedCurve(1), nullptr);
    // 5 m past the closure: cars on the lead-out count from 5 m along it.
    struct Case {
        float at;
        bool seen;
    } cases[] = {{7, true}, {5, true}, {4.9f, false}};
    for (const Case& k : cases) {
        CarDriverClass& o = onLeadOut.Drive(*c.leadOut);
        PlaceAt(o, k.at);
        float distance = 0;
        CarDriverClass* found = d.FindVehicleInFront(distance);
        EXPECT_EQ(found, k.seen ? &o : nullptr) << k.at;
        if (found) {
            EXPECT_NEAR(distance, k.at - 5, 1e-3) << k.at;
        }
        onLeadOut.car.Driver.reset();
    }
    // The reopened lane's route does not start in the car's lane: its cars do not count.
    TestCar onClosed(36);
    PlaceAt(onClosed.Drive(*c.closed), 207);
    float distance = 0;
    EXPECT_EQ(d.FindVehicleInFront(distance), nullptr);
}

namespace {
// A drive path of an intersection.
struct Path {
    IntersectionRoadLaneCurveClass curve;
    explicit Path(TObject* intersection, float z) : curve(intersection) { Straight(curve, 40, z); }
};
} // namespace

TEST(LaneTransition, CarsAreInTheSameIntersectionOnlyOnPathsOfOneIntersection) {
    IntersectionClass x(nullptr), y(nullptr);
    Path a(&x, 0), b(&x, 5), c(&y, 0);
    RoadLaneCurveClass road(nullptr);
    Straight(road, 40, 10);
    TestCar onA(36), onB(36), onC(36), onRoad(36);
    CarDriverClass& da = onA.Drive(static_cast<IZvDrivableIntersectionCurve&>(a.curve));
    CarDriverClass& db = onB.Drive(static_cast<IZvDrivableIntersectionCurve&>(b.curve));
    CarDriverClass& dc = onC.Drive(static_cast<IZvDrivableIntersectionCurve&>(c.curve));
    CarDriverClass& dr = onRoad.Drive(road);
    for (CarDriverClass* d : {&da, &db, &dc, &dr})
        d->DriverState = CarDriverClass::_inIntersection;
    EXPECT_TRUE(da.SameIntersection(&db));
    EXPECT_TRUE(db.SameIntersection(&da));
    EXPECT_FALSE(da.SameIntersection(&dc));
    EXPECT_FALSE(da.SameIntersection(&dr));
    EXPECT_FALSE(dr.SameIntersection(&da));
    EXPECT_FALSE(da.SameIntersection(nullptr));
    db.DriverState = CarDriverClass::_onRoad;
    EXPECT_FALSE(da.SameIntersection(&db));
    db.DriverState = CarDriverClass::_inIntersection;
    da.DriverState = CarDriverClass::_inTransition;
    EXPECT_FALSE(da.SameIntersection(&db));
}
