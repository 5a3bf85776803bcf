#include <gtest/gtest.h>

#include "DriverTestSupport.h"
#include "intersections/DrivingCurveDetails.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionRoadLaneCurve.h"

using namespace drivertest;
using PriorityT = IntersectionDrivePathPriorityType;
using DirectionT = IntersectionDrivePathDirectionType;

namespace {
// A drive path whose priority, signal, stop line and relations a test sets.
class FakePath : public IntersectionRoadLaneCurveClass {
public:
    explicit FakePath(float z = 0, TObject* intersection = nullptr)
        : IntersectionRoadLaneCurveClass(intersection) {
        Straight(*this, 200, z);
    }
    PriorityT priority = PriorityT::_ippGiveway;
    int32_t signal = 0;
    float stopLine = 50;
    DirectionT direction = DirectionT::_straightThru;
    std::vector<FakePath*> giveWays;
    std::vector<ZvDrivableIntersectionCurveMergeConflictType> relations, merges, conflicts;

    // A crossing (kind 0) or merge (kind 1) zone with another path; this one gives way to it.
    void Relate(FakePath& other, uint8_t kind, float thisStart, float thisEnd, float otherStart,
                float otherEnd) {
        Meet(other, kind, thisStart, thisEnd, otherStart, otherEnd);
        giveWays.push_back(&other);
    }
    // The same zone without giving way.
    void Meet(FakePath& other, uint8_t kind, float thisStart, float thisEnd, float otherStart,
              float otherEnd) {
        ZvDrivableIntersectionCurveMergeConflictType r{kind,   thisStart,  thisEnd,
                                                       &other, otherStart, otherEnd};
        relations.push_back(r);
        (kind == 1 ? merges : conflicts).push_back(r);
    }

    PriorityT Priority() override { return priority; }
    int32_t SignalState() override { return signal; }
    float StoppingPoint() override { return stopLine; }
    DirectionT Direction() override { return direction; }
    int32_t GiveWayCount() override { return int32_t(giveWays.size()); }
    void GiveWay(int32_t i, IZvDrivableIntersectionCurve*& curve) override {
        curve = giveWays.at(size_t(i - 1));
    }
    bool RelationWith(IZvDrivableIntersectionCurve* curve,
                      ZvDrivableIntersectionCurveMergeConflictType& r) override {
        for (const auto& each : relations)
            if (each.OtherCurve == curve) {
                r = each;
                return true;
            }
        return false;
    }
    int32_t MergeCount() override { return int32_t(merges.size()); }
    void Merge(int32_t i, ZvDrivableIntersectionCurveMergeConflictType& r) override {
        r = merges.at(size_t(i - 1));
    }
    int32_t ConflictCount() override { return int32_t(conflicts.size()); }
    void Conflict(int32_t i, ZvDrivableIntersectionCurveMergeConflictType& r) override {
        r = conflicts.at(size_t(i - 1));
    }
};

// A car driving on a drive path, in the intersection state.
struct OnPath {
    TestCar car;
    explicit OnPath(FakePath& path, float at, float speed, float accel = 0, float front = 2)
        : car(36, front) {
        CarDriverClass& d = car.Drive(static_cast<IZvDrivableIntersectionCurve&>(path));
        d.DriverState = CarDriverClass::_inIntersection;
        PlaceAt(d, at);
        d.p_speed = speed;
        d.p_accel = accel;
    }
    CarDriverClass& d() { return car.D(); }
};
} // namespace

TEST(CarDriverIntersections, RedStopsTheCarBeforeTheStopLineUntilGreen) {
    FakePath path;
    path.priority = PriorityT::_ippSignalled;
    path.signal = 2;
    OnPath a(path, 0, 10);
    a.d().p_targetSpeed = 14;
    for (int step = 0; step < 300; ++step) {
        a.d().Move(50);
        ASSERT_LE(a.d().distanceAlongPath + 2, path.stopLine) << "ran the red at step " << step;
    }
    EXPECT_LT(a.d().p_speed, 0.01f);
    EXPECT_GT(a.d().distanceAlongPath + 2, path.stopLine - 1);
    EXPECT_TRUE(a.d().givingWay);
    path.signal = 1; // amber is not green either
    for (int step = 0; step < 20; ++step)
        a.d().Move(50);
    EXPECT_LE(a.d().distanceAlongPath + 2, path.stopLine);
    path.signal = 0;
    for (int step = 0; step < 100; ++step)
        a.d().Move(50);
    EXPECT_GT(a.d().distanceAlongPath, path.stopLine);
    EXPECT_FALSE(a.d().givingWay);
}

TEST(CarDriverIntersections, ACarThatCannotStopOrHasPassedIgnoresRed) {
    struct Case {
        const char* what;
        float at, speed;
    } cases[] = {
        {"past the stop line", 50.5f, 5},
        {"front already at the line", 47.95f, 5},
        {"would need -20 m/s^2 or harder", 37, 20}, // 400 / (2 * 10.9) = 18.3: still can
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePath path;
        path.priority = PriorityT::_ippSignalled;
        path.signal = 2;
        OnPath a(path, c.at, c.speed, 1);
        a.d().CheckIntersection();
        const float needed = CarDriverClass::DecelerationToStop(c.speed, 0, path.stopLine - c.at - 2 - 0.1f);
        const bool canStop = c.at <= path.stopLine && needed > -20;
        EXPECT_EQ(bool(a.d().givingWay), canStop);
        EXPECT_FLOAT_EQ(a.d().p_accel, canStop ? needed : 1);
    }
    FakePath path;
    path.priority = PriorityT::_ippSignalled;
    path.signal = 2;
    OnPath a(path, 39, 20, 1); // 400 / (2 * 8.9) = 22.5
    a.d().CheckIntersection();
    EXPECT_FALSE(a.d().givingWay);
    EXPECT_FLOAT_EQ(a.d().p_accel, 1);
    EXPECT_FALSE(a.d().indicatorCancelArmed);
    a.d().distanceAlongPath = 51;
    a.d().CheckIntersection();
    EXPECT_TRUE(a.d().indicatorCancelArmed);
}

TEST(CarDriverIntersections, ACarAtRestWithItsNoseOverTheLineWaitsForGreen) {
    FakePath path;
    path.priority = PriorityT::_ippSignalled;
    path.signal = 2;
    // Front 0.4 m beyond the stopping point, standing: no deceleration brings it back, yet it can stay.
    OnPath a(path, path.stopLine - 2 + 0.4f, 0, 1);
    a.d().CheckIntersection();
    EXPECT_TRUE(a.d().givingWay);
    EXPECT_LE(a.d().p_accel, 0);
    path.signal = 0;
    a.d().p_accel = 1;
    a.d().CheckIntersection();
    EXPECT_FALSE(a.d().givingWay);
    EXPECT_FLOAT_EQ(a.d().p_accel, 1);
}

TEST(CarDriverIntersections, StopSignNeedsAFullStopCloseToTheLine) {
    struct Case {
        const char* what;
        float frontGap, speed, accel;
        bool giving;
        float expectedAccel;
    } cases[] = {
        {"moving toward the line", 10, 3, 0, true, CarDriverClass::DecelerationToStop(3, 0, 9.9f)},
        {"standing far back creeps on", 5, 0, 2, true, 0.8f},
        {"standing 0.45 m back: may go", 0.45f, 0, 2, false, 2},
        {"rolling within 0.5 m: not yet", 0.45f, 0.5f, 2, true,
         CarDriverClass::DecelerationToStop(0.5f, 0, 0.35f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePath path;
        path.priority = PriorityT::_ippStop;
        OnPath a(path, path.stopLine - 2 - c.frontGap, c.speed, c.accel);
        a.d().CheckIntersection();
        EXPECT_EQ(bool(a.d().givingWay), c.giving);
        EXPECT_NEAR(a.d().p_accel, c.expectedAccel, 1e-4);
    }
}

TEST(CarDriverIntersections, MergingCarsCloserThanTwoSecondsApartLetOneGo) {
    // a reaches the merge in 3.8 s; b, at 10 m/s, in 1.9 s from 29 m, 1.8 s from 30 m, 2 s from 28 m,
    // or 1.53 s from there when its 4 m/s^2 of acceleration count.
    struct Case {
        float otherAt, otherAccel;
        bool oneGivesWay;
    } cases[] = {{29, 0, true}, {30, 0, false}, {28, 0, true}, {28, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.otherAt << " " << c.otherAccel);
        FakePath p1, p2(4);
        p1.stopLine = p2.stopLine = 45;
        p1.Relate(p2, 1, 50, 60, 50, 60);
        p2.Relate(p1, 1, 50, 60, 50, 60);
        OnPath a(p1, 10, 10), b(p2, c.otherAt, 10, c.otherAccel);
        a.d().CheckIntersection();
        b.d().CheckIntersection();
        EXPECT_EQ(bool(a.d().givingWay), c.oneGivesWay);
        EXPECT_FALSE(b.d().givingWay);
    }
}

TEST(CarDriverIntersections, ACrossingCarGivesWayUnlessOneClearsASecondBeforeTheOtherArrives) {
    // Own car: reaches the zone in 2.8 s, clears it in 4.25 s. The other reaches it 1.1 s or 0.9 s after.
    for (auto [otherAt, gives] : {std::pair{4.5f, false}, std::pair{6.5f, true}}) {
        SCOPED_TRACE(otherAt);
        FakePath mine, theirs(30);
        mine.stopLine = 100;
        mine.Relate(theirs, 0, 30, 40, 60, 70);
        OnPath a(mine, 0, 10), b(theirs, otherAt, 10);
        a.d().CheckIntersection();
        EXPECT_EQ(bool(a.d().givingWay), gives);
    }
}

TEST(CarDriverIntersections, TurnAcrossTheMedianOnGreenWaitsAtTheConflictWithAnotherGreenPath) {
    for (int32_t oncomingSignal : {0, 2}) {
        SCOPED_TRACE(oncomingSignal);
        FakePath turn, oncoming(30);
        turn.priority = oncoming.priority = PriorityT::_ippSignalled;
        turn.direction = DirectionT::_acrossMedian;
        turn.stopLine = 10;
        oncoming.signal = oncomingSignal;
        turn.Relate(oncoming, 0, 30, 36, 40, 46);
        OnPath a(turn, 0, 10), b(oncoming, 28, 10);
        a.d().CheckIntersection();
        // With the oncoming path on red its car counts as giving way: nothing to wait for.
        if (oncomingSignal == 2) b.d().givingWay = 1;
        a.d().CheckIntersection();
        const float toStop = oncomingSignal == 0 ? 30 : 10;
        if (oncomingSignal == 0) {
            EXPECT_TRUE(a.d().givingWay);
            EXPECT_NEAR(a.d().p_accel, CarDriverClass::DecelerationToStop(10, 0, toStop - 2 - 0.1f), 1e-4);
        } else {
            EXPECT_FALSE(a.d().givingWay);
        }
    }
}

TEST(CarDriverIntersections, OnlySignalledTurnsAcrossTheMedianWaitAtTheConflict) {
    // Without signals the turn waits at its stop line even though both paths show no red.
    FakePath turn, oncoming(30);
    turn.priority = PriorityT::_ippGiveway;
    oncoming.priority = PriorityT::_ippSignalled;
    turn.direction = DirectionT::_acrossMedian;
    turn.stopLine = 10;
    turn.Relate(oncoming, 0, 30, 36, 40, 46);
    OnPath a(turn, 0, 10), b(oncoming, 28, 10);
    a.d().CheckIntersection();
    EXPECT_TRUE(a.d().givingWay);
    EXPECT_NEAR(a.d().p_accel, CarDriverClass::DecelerationToStop(10, 0, 10 - 2 - 0.1f), 1e-4);
}

TEST(CarDriverIntersections, AQueueInsideOneIntersectionGivesWayTogether) {
    IntersectionClass x(nullptr);
    struct Case {
        const char* what;
        bool ownedByIntersection, frontGivesWay, expected;
    } cases[] = {
        {"behind a car giving way in the same intersection", true, true, true},
        {"behind a car that goes", true, false, false},
        {"on paths of no intersection", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePath path(0, c.ownedByIntersection ? &x : nullptr);
        OnPath front(path, 20, 0), behind(path, 0, 10);
        front.d().givingWay = c.frontGivesWay;
        behind.d().CheckIntersection();
        EXPECT_EQ(bool(behind.d().givingWay), c.expected);
    }
}

TEST(CarDriverIntersections, ACarThatWouldArriveWhileTheZoneIsOccupiedSlowsDown) {
    FakePath mine, theirs(30);
    mine.stopLine = 0; // already past: cannot give way, so it brakes to stop before the zone
    mine.Relate(theirs, 0, 30, 40, 20, 30);
    OnPath a(mine, 1, 10, 1), b(theirs, 5, 10);
    // a reaches the zone (27 m) in 2.7 s; b is in it from 1.3 s to 2.75 s
    a.d().CheckIntersection();
    EXPECT_FALSE(a.d().givingWay);
    EXPECT_NEAR(a.d().p_accel, -100.0f / (2 * 27), 1e-3);
}

TEST(CarDriverIntersections, MergingFollowsTheCarAheadOnTheOtherPath) {
    FakePath p1, p2(2);
    p1.stopLine = p2.stopLine = 0;
    p1.Relate(p2, 1, 0, 20, 0, 20);
    p1.giveWays.clear();
    OnPath a(p1, 5, 10, 2), b(p2, 8, 10);
    a.d().CheckIntersection();
    // b is 3 m ahead along its path: a gap of 3 - 2.5 - 2, much too close.
    EXPECT_FLOAT_EQ(a.d().p_accel, -20);
}

TEST(CarDriverIntersections, AMergeInsideThePathFollowsOnlyTheCarsNearerItsEnd) {
    // The merge ends 30 m ahead of a; a car on the other path as far or farther from the end is behind.
    struct Case {
        float otherAt;
        bool follows;
    } cases[] = {{25, false}, {30, false}, {35, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherAt);
        FakePath p1, p2(2), p3(50);
        p1.stopLine = p2.stopLine = 0;
        p1.Relate(p2, 1, 40, 60, 40, 60);
        p1.giveWays.clear();
        OnPath a(p1, 30, 10, 2), b(p2, c.otherAt, 10), twin(p3, 0, 10, 2);
        a.d().frontPoint = P(30, 0, 0);
        b.d().frontPoint = P(46, 0, 12);
        a.d().CheckIntersection();
        // Straight-line gap between the front points: 20 - 2.5 - 2.
        twin.d().ApplyFuzzyRules(true, 0, 15.5f);
        EXPECT_FLOAT_EQ(a.d().p_accel, c.follows ? twin.d().p_accel : 2);
    }
}

// Two paths leaving one lane share their start: a car standing behind a car that gives way there is
// queued behind it as on one path, and counts as giving way too; else crossing cars wait for it while
// it waits for them.
TEST(CarDriverIntersections, ACarQueuedInASharedStartBehindOneGivingWayGivesWayToo) {
    IntersectionClass crossing(nullptr), elsewhere(nullptr);
    struct Case {
        bool aheadGivesWay;
        bool sameCrossing;
        bool gives;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aheadGivesWay << c.sameCrossing);
        FakePath turn(0, &crossing), straight(0, c.sameCrossing ? &crossing : &elsewhere);
        turn.priority = straight.priority = PriorityT::_ippSignalled;
        turn.stopLine = straight.stopLine = 10;
        straight.Relate(turn, 1, 0, 30, 0, 30);
        straight.giveWays.clear();
        OnPath ahead(turn, 20, 0), behind(straight, 15.4f, 0);
        ahead.d().givingWay = c.aheadGivesWay;
        behind.d().CheckIntersection();
        EXPECT_EQ(bool(behind.d().givingWay), c.gives);
        // It still keeps its distance: 5 m less 4.5 m of the two cars.
        EXPECT_FLOAT_EQ(behind.d().p_accel, -20);
    }
}

TEST(CarDriverIntersections, EnteringATurnSetsTheIndicatorOfTheTurn) {
    RoadLaneCurveClass lane(nullptr);
    Straight(lane, 100, 0, 10, -100);
    FakePath turn;
    turn.direction = DirectionT::_acrossMedian;
    turn.stopLine = 0;
    RoadLanePathfinderClass pf(nullptr, 0);
    lane.SetEndPathfinder(&pf);
    auto* route = pf.NewRoute();
    route->SetWeight(1);
    route->AppendSegmentWithEnd(&turn, nullptr, 0, 200, 2);
    TestCar car(36);
    CarDriverClass& d = car.Drive(lane);
    PlaceAt(d, 95);
    d.speedCheckTimer = 1e9;
    d.p_speed = 10;
    d.Move(1000);
    EXPECT_EQ(d.DriverState.load(), CarDriverClass::_inIntersection);
    EXPECT_TRUE(d.IsInIntersection());
    // Without a project the traffic keeps left, so crossing the median turns right.
    EXPECT_EQ(car.car.LampMask & (CarInstanceClass::LeftIndicatorBit | CarInstanceClass::RightIndicatorBit),
              CarInstanceClass::RightIndicatorBit);
    EXPECT_FALSE(d.indicatorCancelArmed);
}

// Whoever has priority, a car stays out of a conflict zone that a car of the other path is in; while it
// can still stop it also stays out of one that a car which can no longer stop is bound for; and of two
// cars that can no longer stop, the one that would arrive later gives the zone to the other.
TEST(CarDriverIntersections, ACarKeepsOutOfAConflictZoneThatAnotherCarIsInOrBoundFor) {
    struct Case {
        const char* what;
        float mineStopLine, mineAt, otherAt, otherSpeed;
        bool otherCommitted, otherGivesWay, brakes;
    } cases[] = {
        {"the other car is in the zone", 20, 10, 25, 10, false, false, true},
        {"the other car's rear has left it", 20, 10, 32.5f, 10, false, false, false},
        {"the other car has not reached it", 20, 10, 17, 10, false, false, false},
        {"the other car cannot stop before it", 20, 10, 17, 10, true, false, true},
        {"the other car cannot stop but gives way", 20, 10, 17, 10, true, true, false},
        {"both cannot stop, the other arrives first", 0, 10, 17, 10, true, false, true},
        {"both cannot stop, the other arrives later", 0, 10, 0, 5, true, false, false},
        {"this car is in the zone already", 20, 29, 25, 10, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePath mine, theirs(30);
        // This path gives way to nobody.
        mine.stopLine = c.mineStopLine;
        mine.Meet(theirs, 0, 30, 40, 20, 30);
        OnPath a(mine, c.mineAt, 10, 1), b(theirs, c.otherAt, c.otherSpeed);
        b.d().committed = c.otherCommitted;
        b.d().givingWay = c.otherGivesWay;
        a.d().CheckIntersection();
        // Front extent 2: stop 0.1 m before the zone.
        const float stop =
            std::max(CarDriverClass::DecelerationToStop(10, 0, 30 - 2 - c.mineAt - 0.1f), -20.0f);
        EXPECT_FLOAT_EQ(a.d().p_accel, c.brakes ? stop : 1);
        EXPECT_FALSE(a.d().givingWay);
    }
}

// Cars are committed only in a crossing, once they cannot stop before their stopping point.
TEST(CarDriverIntersections, ACarIsCommittedOncePastWhereItCouldStop) {
    FakePath path;
    path.priority = PriorityT::_ippSignalled;
    OnPath a(path, 10, 10);
    a.d().CheckIntersection();
    EXPECT_FALSE(a.d().committed);
    PlaceAt(a.d(), 49);
    a.d().CheckIntersection();
    EXPECT_TRUE(a.d().committed);
    a.d().DriverState = CarDriverClass::_onRoad;
    a.d().SpeedCheck();
    EXPECT_FALSE(a.d().committed);
}

// A turner waits in the crossing for oncoming cars; the light turns amber. It is over its line: it clears
// the crossing, a car through on amber lets it, and a car that can still stop waits at its line.
TEST(CarDriverIntersections, ATurnerCaughtInTheCrossingByAmberClearsItWhileTheOthersWait) {
    FakePath turn, oncoming(30);
    turn.priority = oncoming.priority = PriorityT::_ippSignalled;
    turn.direction = DirectionT::_acrossMedian;
    turn.stopLine = 10;
    oncoming.stopLine = 35;
    turn.Relate(oncoming, 0, 30, 36, 40, 46);
    oncoming.Meet(turn, 0, 40, 46, 30, 36);
    OnPath turner(turn, 27.8f, 0), through(oncoming, 34, 12), stopping(oncoming, 10, 10);
    for (OnPath* c : {&turner, &through, &stopping})
        c->d().p_targetSpeed = 12;
    turn.signal = oncoming.signal = 1;
    // Body on the path (rear 2.5 m, front 2 m) and the zone.
    const auto inZone = [](CarDriverClass& d, float start, float end) {
        return d.distanceAlongPath + 2 > start && d.distanceAlongPath - 2.5f < end;
    };
    for (int step = 0; step < 300; ++step) {
        if (step == 60) turn.signal = oncoming.signal = 2;
        for (OnPath* c : {&turner, &through, &stopping})
            c->d().Move(50);
        ASSERT_FALSE(inZone(turner.d(), 30, 36) && inZone(through.d(), 40, 46)) << "step " << step;
        ASSERT_LE(stopping.d().distanceAlongPath + 2, oncoming.stopLine) << "step " << step;
    }
    EXPECT_GT(turner.d().distanceAlongPath - 2.5f, 36);
    EXPECT_GT(through.d().distanceAlongPath - 2.5f, 46);
}

// Three cars once held each other in a crossing for good: a turner stood at its line, kept out of its zone
// by an oncoming turner standing in it; that one waited to merge behind a car nearer the common exit; and
// that car stood queued behind the first turner, in the start their two paths share.
TEST(CarDriverIntersections, ThreeCarsWaitingOnEachOtherInOneCrossingAllGetThrough) {
    IntersectionClass crossing(nullptr);
    // turn and right leave one lane; oncoming crosses turn and ends where right ends.
    FakePath turn(0, &crossing), right(0, &crossing), oncoming(5, &crossing);
    for (FakePath* p : {&turn, &right, &oncoming})
        p->priority = PriorityT::_ippUncontrolled;
    turn.stopLine = 37.3f;
    right.stopLine = 36;
    oncoming.stopLine = 37.3f;
    turn.Meet(right, 1, 0, 45, 0, 45);
    right.Meet(turn, 1, 0, 45, 0, 45);
    turn.Meet(oncoming, 0, 45, 55, 45, 55);
    oncoming.Meet(turn, 0, 45, 55, 45, 55);
    right.Meet(oncoming, 1, 50, 80, 60, 100);
    oncoming.Meet(right, 1, 60, 100, 50, 80);
    // The turner just over its line, the oncoming one in the zone, the third behind the turner.
    OnPath first(turn, 38, 0), second(oncoming, 50, 0), third(right, 33.3f, 0);
    first.d().Name = "turner", second.d().Name = "oncoming", third.d().Name = "queued";
    for (int step = 0; step < 300; ++step)
        for (OnPath* c : {&first, &second, &third})
            if (!c->d().Finished) c->d().Move(200);
    for (OnPath* c : {&first, &second, &third}) {
        SCOPED_TRACE(c->d().Name);
        EXPECT_TRUE(c->d().Finished) << "stands at " << c->d().distanceAlongPath;
    }
}

// A long car that moved up on green to wait for its turn stands with its nose in the crossing when the
// light turns: it may not stay there for the red, in the way of the paths it reaches into; a car whose
// nose is a little over the line but short of every zone may.
TEST(CarDriverIntersections, ALongCarStandingWithItsNoseInTheCrossingClearsItOnRed) {
    struct Case {
        const char* what;
        float front, at;
        bool stays;
    } cases[] = {
        {"a car with its nose 0.4 m over the line", 2, 48.4f, true},
        {"a bus with its nose 4 m over the line, in a zone", 6, 48, false},
        {"a bus with its nose short of the zone", 6, 46, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePath turn, cross(30);
        turn.priority = PriorityT::_ippSignalled;
        turn.signal = 2;
        turn.stopLine = 50;
        turn.Meet(cross, 0, 52.5f, 60, 40, 48);
        OnPath a(turn, c.at, 0, 1, c.front);
        a.d().CheckIntersection();
        EXPECT_EQ(bool(a.d().givingWay), c.stays);
        EXPECT_EQ(bool(a.d().committed), !c.stays);
    }
}
