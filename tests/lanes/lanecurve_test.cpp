/*
 * Exercises the lane curve from building to querying: points give chord distances, curvature and a
 * curve speed, and callers then ask for values by distance along the lane. Points are numbered
 * from 1, with 0 reserved for one optional lead-in point at a negative distance. Pathfinders and
 * waypoints are attached to points by pointer, and the tests cover how they are found, moved,
 * fired and copied. The last long test holds the hinted search to the answers of the plain one
 * over many awkward curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "LaneFixtures.h"
#include "platform/ZvAssert.h"

using namespace lanetest;

TEST(LaneCurve, RepeatedPointIsIgnoredAndDistancesAreChords) {
    RoadLaneCurveClass curve(nullptr);
    curve.AddPoint(P(0, 0, 0), 1, 0, 0);
    // Half a millimetre from the point before it, so it is not stored and the last index stays 1.
    curve.AddPoint(P(0.0005f, 0, 0), 1, 0, 0);
    EXPECT_EQ(curve.LastPointIndex(), 1);
    curve.AddPoint(P(3, 4, 0), 1, 0, 0);
    curve.AddPoint(P(3, 4, 12), 2, 0, 0);
    EXPECT_EQ(curve.LastPointIndex(), 3);
    // The chord from (0, 0, 0) to (3, 4, 0) is 5, and the next one adds 12 to give a length of 17.
    EXPECT_FLOAT_EQ(curve.PointDistance(2), 5);
    EXPECT_FLOAT_EQ(curve.Length(), 17);
    EXPECT_EQ(curve.StartLane(), 1);
    EXPECT_EQ(curve.EndLane(), 2);
}

// Enough points to make the storage grow while the curve is being built; distances and positions
// have to survive the growth.
TEST(LaneCurve, LongLaneGrowsPastItsFirstBlock) {
    RoadLaneCurveClass curve(nullptr);
    for (int i = 0; i < 2500; ++i)
        curve.AddPoint(P(float(i), 0, 0), 1, 0, 0);
    EXPECT_EQ(curve.LastPointIndex(), 2500);
    EXPECT_FLOAT_EQ(curve.Length(), 2499);
    ZvPointType p;
    // Point 1235 lies at x = 1234, so this asks for a place a quarter of the way to point 1236.
    curve.PositionAt(p, 1234.25);
    EXPECT_NEAR(p.x, 1234.25, 1e-3);
}

TEST(LaneCurve, ShortAndStraightCurvesHaveNoLimit) {
    RoadLaneCurveClass two(nullptr);
    two.AddPoint(P(0, 0, 0), 1, 0, 0);
    two.AddPoint(P(10, 0, 5), 1, 0, 0);
    // Curvature needs a point with a neighbour on each side. With two points both ends keep 0, and
    // so does everything interpolated between them.
    EXPECT_EQ(two.CurvatureAt(4), 0);
    EXPECT_FLOAT_EQ(two.CurveSpeedAt(4), LaneCurveNoSpeedLimit);

    RoadLaneCurveClass straight(nullptr);
    // The points (0, 0), (10, 5) and (20, 10) lie on one line, so the middle point has both
    // neighbours and still no curvature.
    for (int i = 0; i < 3; ++i)
        straight.AddPoint(P(float(10 * i), 0, float(5 * i)), 1, 0, 0);
    EXPECT_EQ(straight.GetPointData(2).Curvature, 0);
    EXPECT_FLOAT_EQ(straight.GetPointData(2).CurveSpeed, LaneCurveNoSpeedLimit);
}

TEST(LaneCurve, CurvatureFromThreePointsMatchesCircumradius) {
    for (const auto& row : Golden("curvature")) {
        RoadLaneCurveClass curve(nullptr);
        // A row holds three x, z pairs followed by the expected curvature in its seventh field.
        for (int k = 0; k < 3; ++k)
            curve.AddPoint(P(float(row[2 * k]), 0, float(row[2 * k + 1])), 1, 0, 0);
        // The expected value carries no sign, so the turn side is dropped here. The tolerance
        // grows with the value and has a small floor for nearly straight rows.
        EXPECT_NEAR(std::fabs(curve.GetPointData(2).Curvature), row[6], 2e-6 * row[6] + 1e-7);
        // End points keep 0 until they have two neighbours.
        EXPECT_EQ(curve.GetPointData(1).Curvature, 0);
        EXPECT_EQ(curve.GetPointData(3).Curvature, 0);
    }
}

TEST(LaneCurve, CurveGentlerThanTenKilometresKeepsItsCurvatureWithoutALimit) {
    // Radius 20,000.125 m through points exact in single precision.
    for (float side : {1.0f, -1.0f}) {
        RoadLaneCurveClass curve(nullptr);
        curve.AddPoint(P(0, 0, 0), 1, 0, 0);
        // The middle point stands 0.25 m off a 200 m chord, so the radius is (100² + 0.25²) / (2 ×
        // 0.25) = 20,000.125 m.
        curve.AddPoint(P(100, 0, 0.25f * side), 1, 0, 0);
        curve.AddPoint(P(200, 0, 0), 1, 0, 0);
        const auto mid = curve.GetPointData(2);
        // Below the limit's threshold the turn side is not looked for: the value stays unsigned.
        EXPECT_NEAR(mid.Curvature, 4.99996875e-5, 1e-10) << side;
        EXPECT_FLOAT_EQ(mid.CurveSpeed, LaneCurveNoSpeedLimit);
        // Halfway between the first point, with curvature 0, and the middle one, interpolation
        // gives half the middle value.
        EXPECT_NEAR(curve.CurvatureAt(mid.Distance / 2), 4.99996875e-5 / 2, 1e-10);
    }
}

TEST(LaneCurve, CurveSpeedIsTheRootOfItsQuadratic) {
    const auto rows = Golden("speed");
    // Without rows the loop below would check nothing and pass, so an empty result ends the test.
    ASSERT_FALSE(rows.empty());
    // A row holds the radius, the size of the bank angle and the expected speed. Each is tried as
    // a right and a left turn, which must give the same speed.
    for (const auto& row : rows) {
        for (bool left : {false, true}) {
            RoadLaneCurveClass curve(nullptr);
            // A bank that leans into the turn: positive on right turns, negative on left ones.
            BuildArc(curve, row[0], left ? -row[1] : row[1], left);
            // Point 5 is the middle of the nine points that BuildArc adds, well away from the ends
            // where curvature is 0.
            const auto mid = curve.GetPointData(5);
            EXPECT_NEAR(mid.CurveSpeed, row[2], 0.005)
                << "R " << row[0] << " bank " << row[1] << " left " << left;
            EXPECT_NEAR(mid.Curvature, (left ? -1 : 1) / row[0], 1e-5);
        }
    }
    RoadLaneCurveClass r50(nullptr);
    BuildArc(r50, 50, 0, true);
    EXPECT_NEAR(r50.CurveSpeedAt(r50.PointDistance(4)), 9.067, 0.002);
    // The sign carries the turn side: a left turn of radius 50 reads -1/50.
    EXPECT_NEAR(r50.CurvatureAt(r50.PointDistance(4)), -0.02, 1e-5);
}

TEST(LaneCurve, BankAgainstTheTurnGivesZeroSpeed) {
    // Clockwise turn: a negative bank falls away to the outside of the curve.
    RoadLaneCurveClass against(nullptr);
    BuildArc(against, 50, -0.2, false);
    EXPECT_EQ(against.GetPointData(5).CurveSpeed, 0);
    // The same bank on a left turn leans into it and raises the speed.
    RoadLaneCurveClass into(nullptr);
    BuildArc(into, 50, -0.2, true);
    EXPECT_GT(into.GetPointData(5).CurveSpeed, 10);
}

TEST(LaneCurve, DistanceWithinAMillimetreAnswersThePointExactly) {
    RoadLaneCurveClass curve(nullptr);
    curve.AddPoint(P(0, 0, 0), 1, 0.0f, 0);
    curve.AddPoint(P(10, 0, 0), 2, 0.1f, 0);
    // The chord from (10, 0) to (20, 2) is the root of 104, about 10.198, so the curve is slightly
    // longer than 20.
    curve.AddPoint(P(20, 2, 0), 3, 0.3f, 0);
    // 9.9995 is half a millimetre short of point 2, so the answer is that point's own bank, not a
    // value interpolated just below it.
    EXPECT_FLOAT_EQ(curve.BankAngleAt(9.9995f), 0.1f);
    EXPECT_EQ(curve.LaneAt(9.9995f), 2);
    EXPECT_FLOAT_EQ(curve.BankAngleAt(5), 0.05f);
    // The bank angle is interpolated between points, but the lane is taken whole from the point
    // behind.
    EXPECT_EQ(curve.LaneAt(5), 1);
    ZvPointType p;
    curve.PositionAt(p, 9.9995);
    EXPECT_EQ(p.x, 10);
    // The distance works out as 10 plus half of the second chord, so the height is half of the
    // rise of 2.
    curve.PositionAt(p, 15.0 + 0.5 * (curve.Length() - 10 - 10));
    EXPECT_NEAR(p.y, 1.0, 1e-4);
}

TEST(LaneCurve, DistanceOutsideTheCurveFailsButDirectionClamps) {
    RoadLaneCurveClass curve(nullptr);
    curve.AddPoint(P(0, 0, 0), 1, 0, 0);
    curve.AddPoint(P(10, 0, 0), 1, 0, 0);
    curve.AddPoint(P(10, 0, 10), 1, 0, 0);
    // The curve is 20 long, so -1 and 21 both lie off it and trip an assertion.
    EXPECT_THROW(curve.CurveSpeedAt(-1), EAssertionFailed);
    EXPECT_THROW(curve.CurvatureAt(21), EAssertionFailed);
    ZvPointType d;
    // Directions are not normalised: past the end this is the whole last chord, (0, 0, 10), and
    // before the start the whole first one.
    curve.DirectionAt(d, 50);
    EXPECT_FLOAT_EQ(d.z, 10);
    EXPECT_FLOAT_EQ(d.x, 0);
    curve.DirectionAt(d, -5);
    EXPECT_FLOAT_EQ(d.x, 10);
    // At an inner point the direction runs from the point before to the point after, here from (0,
    // 0, 0) to (10, 0, 10).
    curve.DirectionAt(d, 10);
    EXPECT_FLOAT_EQ(d.x, 10);
    EXPECT_FLOAT_EQ(d.z, 10);
    // Two points: at either one the direction is their chord.
    RoadLaneCurveClass two(nullptr);
    two.AddPoint(P(0, 0, 0), 1, 0, 0);
    two.AddPoint(P(0, 0, 4), 1, 0, 0);
    two.DirectionAt(d, 0);
    EXPECT_FLOAT_EQ(d.z, 4);
    two.DirectionAt(d, 4);
    EXPECT_FLOAT_EQ(d.z, 4);
    RoadLaneCurveClass empty(nullptr);
    EXPECT_THROW(empty.CurveSpeedAt(0), EAssertionFailed);
    // An empty curve has no chord to clamp to; the direction comes back as zero instead of an
    // assertion.
    empty.DirectionAt(d, 0);
    EXPECT_EQ(d.x, 0);
}

// Six points 10 m apart in lanes 1 to 6. Pathfinder a sits on point 2 at 10 m and is told its
// place by the true flag; b sits on point 4 at 30 m and is not told.
struct PathfinderFixture : ::testing::Test {
    PathfinderFixture() {
        for (int i = 0; i < 6; ++i)
            curve.AddPoint(P(float(10 * i), 0, 0), i + 1, 0, 0);
        curve.SetPathfinderAt(2, &a, true);
        curve.SetPathfinderAt(4, &b, false);
    }
    RoadLaneCurveClass curve{nullptr};
    RoadLanePathfinderClass a{nullptr, 0}, b{nullptr, 1};
};

TEST_F(PathfinderFixture, SearchesAroundAPathfinderPoint) {
    float d;
    IZvPathfinder* p;
    curve.GetFirstPathfinder(d, p);
    EXPECT_EQ(p, static_cast<IZvPathfinder*>(&a));
    EXPECT_FLOAT_EQ(d, 10);
    // The forward search leaves out a pathfinder exactly at the distance asked, while the backward
    // search below includes it. A caller standing on a therefore gets b ahead and a behind.
    curve.NextPathfinder(d, p, 10);
    EXPECT_EQ(p, static_cast<IZvPathfinder*>(&b));
    EXPECT_FLOAT_EQ(d, 30);
    curve.PreviousPathfinder(d, p, 10);
    EXPECT_EQ(p, static_cast<IZvPathfinder*>(&a));
    // The millimetre tolerance does not apply to this search: half a millimetre before point 2, a
    // is not yet behind. A search without a result gives null and the curve's length, 50.
    curve.PreviousPathfinder(d, p, 9.9995f);
    EXPECT_EQ(p, nullptr);
    EXPECT_FLOAT_EQ(d, 50);
    curve.NextPathfinder(d, p, 30);
    EXPECT_EQ(p, nullptr);
    EXPECT_FLOAT_EQ(d, 50);
    // Only the linked placement told the pathfinder where it is.
    EXPECT_EQ(a.LocationCurve(), &curve);
    EXPECT_EQ(a.LocationIndex(), 2);
    EXPECT_EQ(b.LocationCurve(), nullptr);
}

TEST_F(PathfinderFixture, MovingAndDetaching) {
    // Point 3 holds no pathfinder, since a is on point 2, so the move is refused.
    EXPECT_THROW(curve.MovePathfinder(3, 1, &a), EAssertionFailed);
    // No source point is given: the curve finds a on point 2 by itself. Moved to point 5 it passes
    // b on point 4 and becomes the last pathfinder.
    curve.MovePathfinderTo(5, &a);
    EXPECT_EQ(curve.GetPointData(2).Pathfinder, nullptr);
    EXPECT_EQ(curve.GetPointData(5).Pathfinder, static_cast<IZvPathfinder*>(&a));
    EXPECT_EQ(curve.LastPathfinder(), static_cast<IZvPathfinder*>(&a));
    // Detaching hands the pathfinder back to the caller and empties its point, so b is the last
    // one again.
    EXPECT_EQ(curve.DetachLastPathfinder(), &a);
    EXPECT_EQ(curve.LastPathfinder(), static_cast<IZvPathfinder*>(&b));
    curve.MovePathfinderTo(3, &a); // on none of points 1..3: nothing
    EXPECT_EQ(curve.GetPointData(3).Pathfinder, nullptr);
}

TEST_F(PathfinderFixture, LeadInPointBecomesTheStart) {
    RoadLaneCurveClass other(nullptr);
    // The chord from (-8, 0, 6) to the curve's start at the origin is 10 long. The lead-in point
    // therefore gets distance -10, and the other points keep theirs.
    other.AddPoint(P(-8, 0, 6), 7, 0, 0);
    other.SetPathfinderAt(1, &b, false);
    curve.PrependPointFrom(other, 1);
    EXPECT_EQ(curve.FirstPointIndex(), 0);
    EXPECT_FLOAT_EQ(curve.PointDistance(0), -10);
    EXPECT_EQ(curve.StartLane(), 7);
    // Point 1 of the other curve carries b, but a lead-in point comes without its pathfinder.
    EXPECT_EQ(curve.StartPathfinder(), nullptr);
    // The old first point now has a neighbour on each side, so its curvature is worked out where
    // it was 0 before.
    EXPECT_NE(curve.GetPointData(1).Curvature, 0);
    // There is room for one lead-in point; a second is refused.
    EXPECT_THROW(curve.PrependPointFrom(other, 1), EAssertionFailed);
    EXPECT_EQ(curve.LaneAt(-5), 7);
}

TEST_F(PathfinderFixture, PullBackStopsAtTheDistanceOrACoveredPoint) {
    RoadLanePathfinderClass c(nullptr, 0);
    curve.SetPathfinderAt(6, &c, false);
    // b at point 4 covers nothing (it has no routes): the pull stops at the first point 25 m back.
    EXPECT_EQ(curve.PullPathfinderBack(6, &c, 25), 3);
    EXPECT_EQ(curve.GetPointData(3).Pathfinder, static_cast<IZvPathfinder*>(&c));
    EXPECT_EQ(curve.GetPointData(6).Pathfinder, nullptr);
    // A previous pathfinder that covers points 1..3 stops the pull behind them.
    RoadLaneCurveClass fresh(nullptr);
    for (int i = 0; i < 6; ++i)
        fresh.AddPoint(P(float(10 * i), 0, 0), 1, 0, 0);
    RoadLanePathfinderClass prev(nullptr, 0), moving(nullptr, 0);
    prev.AddRouteToPathfinder(&fresh, nullptr, 0, 20, 1, 0);
    fresh.SetPathfinderAt(1, &prev, false);
    fresh.SetPathfinderAt(6, &moving, false);
    // The route covers 0 to 20 m, which is points 1 to 3. The limit of 100 m is longer than the
    // whole curve, so only the covered points can stop the pull.
    EXPECT_EQ(fresh.PullPathfinderBack(6, &moving, 100), 4);
}

TEST(LaneCurve, WaypointsAreSortedOnceAndFireInsideTheHalfOpenRange) {
    std::vector<Fired> log;
    FakeWaypoint w1("w1", &log), w2("w2", &log), w3("w3", &log);
    auto curve = RoadLaneCurveClass::CreateOnRoad(nullptr, 1);
    for (int i = 0; i < 4; ++i)
        curve->AddPoint(P(float(10 * i), 0, 0), i, 0, 0);
    // A waypoint is kept on the point behind it: 12 and 15 both go to point 2 at 10 m, and 20 goes
    // to point 3. They are added out of order, and w1 twice, to show that the list is sorted and a
    // repeat is dropped.
    curve->AddWaypoint(&w2, 15);
    curve->AddWaypoint(&w1, 12);
    curve->AddWaypoint(&w1, 12);
    curve->AddWaypoint(&w3, 20);
    const auto list = curve->GetPointData(2).Waypoints;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Waypoint, &w1);
    EXPECT_EQ(list[1].Waypoint, &w2);
    // The start of the range is left out and its end is included, so w1 at 12 stays silent and w3
    // at 20 fires. Ranges that follow on from each other therefore fire a waypoint on their common
    // border once.
    curve->TriggerWaypoints(nullptr, 12, 20);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "w2");
    EXPECT_EQ(log[1].name, "w3");
    EXPECT_TRUE(log[1].forward);
    // w3 lies on point 3, which was added with lane 2.
    EXPECT_EQ(log[1].lane, 2);
    EXPECT_FALSE(log[1].lookAt);
}

TEST(LaneCurve, RoadDistancesFollowTheStations) {
    FakeRoad road;
    road.SetStations(100, 10);
    road.FriendlyName = "Main St";
    road.tunnelFrom = 40;
    road.tunnelTo = 60;
    auto fwd = RoadLaneCurveClass::CreateOnRoad(&road, 1);
    // Lane points at stations 1, 3 and 5 (0, 20, 40 m) with an unstationed point between.
    fwd->AddPoint(P(0, 0, 3), 1, 0, 1);
    // Station 0 stands for no station; this point gets its road distance from its stationed
    // neighbours.
    fwd->AddPoint(P(10, 0, 3), 1, 0, 0);
    fwd->AddPoint(P(20, 0, 3), 1, 0, 3);
    fwd->AddPoint(P(40, 0, 3), 1, 0, 5);
    std::string name;
    fwd->RoadName(name);
    EXPECT_EQ(name, "Main St");
    EXPECT_FLOAT_EQ(fwd->RoadLength(), 100);
    // 10 m lies halfway between the points at stations 1 and 3, so the road distance is halfway
    // between 0 and 20.
    EXPECT_FLOAT_EQ(fwd->RoadDistanceAt(10), 10);
    EXPECT_FLOAT_EQ(fwd->RoadDistanceAt(30), 30);
    // The tunnel was set from 40 to 60 with both ends included, so the flag is off at 30 and on at
    // exactly 40.
    EXPECT_FALSE(fwd->RoadFlagAt(30));
    EXPECT_TRUE(fwd->RoadFlagAt(40));
    EXPECT_FLOAT_EQ(fwd->CurveDistanceAtRoadDistance(25), 25);

    // This lane runs against the road: it starts at station 5, so 5 m along the lane is 40 - 5 =
    // 35 m along the road.
    auto back = RoadLaneCurveClass::CreateOnRoad(&road, 0);
    back->AddPoint(P(40, 0, -3), 1, 0, 5);
    back->AddPoint(P(20, 0, -3), 1, 0, 3);
    back->AddPoint(P(0, 0, -3), 1, 0, 1);
    EXPECT_FLOAT_EQ(back->RoadDistanceAt(5), 35);
    EXPECT_FLOAT_EQ(back->CurveDistanceAtRoadDistance(35), 5);

    RoadLaneCurveClass unstationed(&road);
    unstationed.AddPoint(P(0, 0, 0), 1, 0, 0);
    unstationed.AddPoint(P(5, 0, 0), 1, 0, 0);
    // Without one stationed point there is no road distance to work from, and asking for it
    // asserts. The opposite conversion answers 0.
    EXPECT_THROW(unstationed.RoadDistanceAt(2), EAssertionFailed);
    EXPECT_EQ(unstationed.CurveDistanceAtRoadDistance(2), 0);
}

TEST(LaneCurve, CloneCopiesPointsAndReferences) {
    FakeRoad road;
    RoadLanePathfinderClass pf(&road, 0);
    std::vector<Fired> log;
    FakeWaypoint w1("w1", &log), w2("w2", &log);
    auto curve = RoadLaneCurveClass::CreateOnRoad(&road, 1);
    // The z values 0, 1, 4 and 9 bend the lane, so the copied curvature compared below is not just
    // zero.
    for (int i = 0; i < 4; ++i)
        curve->AddPoint(P(float(10 * i), 0, float(i * i)), 1, 0, 0);
    RoadLaneCurveClass before(nullptr);
    before.AddPoint(P(-10, 0, 0), 7, 0, 0);
    curve->PrependPointFrom(before, 1);
    curve->SetEndPathfinder(&pf);
    curve->AddWaypoint(&w1, 15);
    curve->AddWaypoint(&w2, 16);
    int driver = 0;
    // Any address serves as a driver here; the test only compares the pointer.
    curve->SetFirstDriver(&driver);
    auto copy = curve->Clone();
    EXPECT_EQ(copy->Owner(), &road);
    // The lead-in point has index 0, so it does not add to the last index.
    EXPECT_EQ(copy->LastPointIndex(), 4);
    EXPECT_EQ(copy->LastPathfinder(), static_cast<IZvPathfinder*>(&pf));
    EXPECT_EQ(copy->FirstDriver(), &driver);
    EXPECT_TRUE(copy->IsForwards());
    EXPECT_FLOAT_EQ(copy->GetPointData(3).Curvature, curve->GetPointData(3).Curvature);
    // The lead-in point comes along.
    EXPECT_EQ(copy->StartLane(), 7);
    EXPECT_FLOAT_EQ(copy->GetPointData(0).Distance, curve->GetPointData(0).Distance);
    // Each point keeps its waypoints, in a list of its own.
    const auto list = copy->GetPointData(2).Waypoints;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Waypoint, &w1);
    EXPECT_EQ(list[1].WaypointDistance, 16);
    copy->TriggerWaypoints(nullptr, 14, 20);
    EXPECT_EQ(log.size(), 2u);
    FakeWaypoint w3("w3", &log);
    // Waypoint 17 still belongs to point 2, since point 3 lies about 20.5 m along. The copy's list
    // grows to three while the source keeps two, which shows that the lists are separate.
    copy->AddWaypoint(&w3, 17);
    EXPECT_EQ(copy->GetPointData(2).Waypoints.size(), 3u);
    EXPECT_EQ(curve->GetPointData(2).Waypoints.size(), 2u);
    // Clearing the copy must leave the source's points and waypoint lists as they were.
    copy->Clear();
    EXPECT_EQ(copy->LastPointIndex(), 0);
    EXPECT_EQ(curve->LastPointIndex(), 4);
    EXPECT_EQ(curve->GetPointData(2).Waypoints.size(), 2u);
}

TEST(LaneCurve, ForeignPathfindersAreRemoved) {
    FakeRoad road, other;
    // A pathfinder counts as foreign when its road is not the curve's road, so own stays and
    // foreign goes.
    RoadLanePathfinderClass own(&road, 0), foreign(&other, 0);
    auto curve = RoadLaneCurveClass::CreateOnRoad(&road, 1);
    for (int i = 0; i < 3; ++i)
        curve->AddPoint(P(float(10 * i), 0, 0), 1, 0, 0);
    curve->SetPathfinderAt(1, &own, false);
    curve->SetPathfinderAt(3, &foreign, false);
    curve->RemoveForeignPathfinders();
    EXPECT_EQ(curve->StartPathfinder(), static_cast<IZvPathfinder*>(&own));
    EXPECT_EQ(curve->GetPointData(3).Pathfinder, nullptr);
}

TEST(LaneCurve, MergeAndCrossings) {
    RoadLaneCurveClass curve(nullptr);
    for (int i = 0; i < 4; ++i)
        curve.AddPoint(P(float(10 * i), 0, 0), 1, 0, 0);
    // Merging moves the point halfway to the given position, from z = 0 and 4 to z = 2, and
    // replaces its lane.
    curve.MergePoint(2, P(10, 0, 4), 5);
    EXPECT_FLOAT_EQ(curve.GetPointData(2).Position.z, 2);
    EXPECT_EQ(curve.GetPointData(2).Lane, 5);
    // Both chords at the moved point become the root of 10² + 2² = 104. Every later distance
    // shifts with them, while the last chord stays 10.
    EXPECT_NEAR(curve.PointDistance(2), std::sqrt(104.0), 1e-4);
    EXPECT_NEAR(curve.Length(), 2 * std::sqrt(104.0) + 10, 1e-4);

    ZvPointType hit;
    // The line at x = 25 meets the curve between point 3 at x = 20 and point 4 at x = 30.
    EXPECT_TRUE(curve.CrossesLineAfter(P(25, 0, -5), P(25, 0, 5), 1, false, hit));
    EXPECT_NEAR(hit.x, 25, 1e-4);
    // This segment starts at z = 1 and stops short of the curve at z = 0. With the flag set, as in
    // the next check, the line counts beyond its ends and does cross.
    EXPECT_FALSE(curve.CrossesLineAfter(P(25, 0, 1), P(25, 0, 5), 1, false, hit));
    EXPECT_TRUE(curve.CrossesLineAfter(P(25, 0, 1), P(25, 0, 5), 1, true, hit));
    EXPECT_TRUE(curve.CrossesLineBefore(P(5, 0, -5), P(5, 0, 5), 4, false, hit));
    EXPECT_NEAR(hit.x, 5, 1e-4);
    // Only the part before point 3 is searched, which ends at x = 20, so the crossing at 25 is not
    // found.
    EXPECT_FALSE(curve.CrossesLineBefore(P(25, 0, -5), P(25, 0, 5), 3, false, hit));
}

// With a point that is not a number, before the others or among them, no distance is on the curve for
// the search: the direction asked by a point is refused as the one asked at its distance is.
TEST(LaneCurve, DirectionAtAPointOfACurveWithAPointThatIsNoNumber) {
    const float nan = std::nanf("");
    RoadLaneCurveClass leadIn(nullptr), among(nullptr), source(nullptr);
    source.AddPoint(P(nan, 0, 0), 1, 0, 0);
    // One curve gets the bad point as its lead-in, the other as its tenth point, so the search
    // meets it at the edge and in the middle.
    for (int i = 0; i < 20; ++i) {
        leadIn.AddPoint(P(float(i), 0, 0), 1, 0, 0);
        among.AddPoint(P(i == 9 ? nan : float(i), 0, 0), 1, 0, 0);
    }
    leadIn.PrependPointFrom(source, 1);
    // True when the call throws anything derived from std::exception. The kind of exception does
    // not matter here, only that no direction is returned.
    const auto refused = [](auto&& ask) {
        try {
            ZvPointType d;
            ask(d);
        } catch (const std::exception&) {
            return true;
        }
        return false;
    };
    for (RoadLaneCurveClass* curve : {&leadIn, &among})
        for (int32_t k = curve->FirstPointIndex(); k <= curve->LastPointIndex(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(refused([&](ZvPointType& d) { curve->DirectionAtPoint(k, d); }));
            EXPECT_TRUE(refused([&](ZvPointType& d) { curve->DirectionAt(d, curve->PointDistance(k)); }));
        }
}

// What a car reads of the curve follows every merge, at the merged point and past it: the last point,
// as a road's lanes merge, then one inside and the first.
TEST(LaneCurve, CarsReadTheMergedPoints) {
    RoadLaneCurveClass curve(nullptr);
    for (int i = 0; i < 12; ++i)
        curve.AddPoint(P(float(5 * i), 0, 0), 1, 0, 0);
    // Each merge halves the offset given: point 12 ends at z = 3, point 6 at height 1 and z = 2,
    // and point 1 at z = -1.
    curve.MergePoint(12, P(55, 0, 6), 2);
    curve.MergePoint(6, P(25, 2, 4), 2);
    curve.MergePoint(1, P(0, 0, -2), 2);
    for (int32_t k = curve.FirstPointIndex(); k <= curve.LastPointIndex(); ++k) {
        SCOPED_TRACE(k);
        ZvPointType at{};
        // Asked at a point's own distance, the curve must return the stored position exactly.
        // Distances or samples left over from before a merge would show up here.
        curve.PositionAt(at, curve.PointDistance(k));
        const ZvPointType p = curve.GetPointData(k).Position;
        EXPECT_EQ(at.x, p.x);
        EXPECT_EQ(at.y, p.y);
        EXPECT_EQ(at.z, p.z);
    }
    EXPECT_EQ(curve.Length(), curve.PointDistance(curve.LastPointIndex()));
}

TEST(LaneCurve, ListOwnsItsCurvesAndRefusesOtherClasses) {
    RoadLaneCurveListClass list;
    // There is no delete in this test: the list takes ownership of the curve when it is added.
    auto* curve = new RoadLaneCurveClass(nullptr);
    list.Add(curve);
    EXPECT_EQ(list.Item(1), curve);
    RoadLanePathfinderClass notACurve(nullptr, 0);
    // The pathfinder lives on the stack, so a list that owns its items must not take it in.
    EXPECT_ANY_THROW(list.Add(&notACurve));
}

TEST(LaneCurve, PullBackStopsBehindAnIntersectionStation) {
    FakeRoad road;
    road.SetStations(50, 10);
    // Station 3 is at 20 m, and point i + 1 is placed on station i + 1, so the intersection lies
    // at point 3.
    road.models[3].flags = _rmIntersection;
    auto curve = RoadLaneCurveClass::CreateOnRoad(&road, 1);
    for (int i = 0; i < 6; ++i)
        curve->AddPoint(P(float(10 * i), 0, 0), 1, 0, i + 1);
    RoadLanePathfinderClass pf(&road, 0);
    curve->SetPathfinderAt(6, &pf, false);
    // The limit of 100 m exceeds the curve's 50, so only the intersection stops the pull, and the
    // pathfinder rests on the point after it.
    EXPECT_EQ(curve->PullPathfinderBack(6, &pf, 100), 4);
}

// The search from a hint must give the bisection's answer for any hint: asked backwards and forwards,
// from a stale hint past the curve's end, near points closer together than the tolerance (where the
// bisection's path decides), past a lead-in point, after the curve changed, and far along a curve so long
// that the tolerance rounds away in single precision. So must the direction asked by a point.
TEST(LaneCurve, HintedSearchFindsTheBisectionsAnswer) {
    // Each case gets a new, empty curve to build on, and its name is printed with any failure.
    struct Case {
        const char* name;
        std::function<void(RoadLaneCurveClass&)> build;
    };
    const Case cases[] = {
        {"uneven spacing",
         [](RoadLaneCurveClass& c) {
             // The gaps cycle from 0.5 to 6.5 m, so an index cannot be guessed from the distance
             // by proportion.
             float x = 0;
             for (int i = 0; i < 60; ++i, x += 0.5f + float(i % 7))
                 c.AddPoint(P(x, 0, 0), 1, 0, 0);
         }},
        {"points closer than twice the tolerance",
         [](RoadLaneCurveClass& c) {
             // The three points lie 1.2 mm apart, so a distance between two of them can be within
             // a millimetre of both, and the order in which the search tries them decides the
             // answer.
             for (int i = 0; i < 40; ++i) {
                 c.AddPoint(P(float(i), 0, 0), 1, 0, 0);
                 c.AddPoint(P(float(i) + 0.0012f, 0, 0), 1, 0, 0);
                 c.AddPoint(P(float(i) + 0.0024f, 0, 0), 1, 0, 0);
             }
         }},
        {"lead-in point",
         [](RoadLaneCurveClass& c) {
             RoadLaneCurveClass other(nullptr);
             other.AddPoint(P(-7, 0, 5), 1, 0, 0);
             for (int i = 0; i < 20; ++i)
                 c.AddPoint(P(float(3 * i), 0, 0), 1, 0, 0);
             c.PrependPointFrom(other, 1);
         }},
        {"merged point",
         [](RoadLaneCurveClass& c) {
             for (int i = 0; i < 20; ++i)
                 c.AddPoint(P(float(4 * i), 0, 0), 1, 0, 0);
             // Point 7 is at x = 24 and moves to (26, 0, 15), which changes the chords on both
             // sides and all distances after it.
             c.MergePoint(7, P(28, 0, 30), 2);
             c.MergePoint(1, P(0, 0, -9), 2);
         }},
        {"merged closer than the tolerance",
         [](RoadLaneCurveClass& c) {
             // For k = 4, the point at 3 is merged with one at 2 × 2.0006 - 3 = 1.0012, and the
             // mean is 2.0006, just past point 3 at 2.
             for (int i = 0; i < 40; ++i)
                 c.AddPoint(P(float(i), 0, 0), 1, 0, 0);
             // Point k lies at k - 1; merging moves it halfway: to 0.6 mm past the point before it.
             for (int k = 4; k <= 40; k += 4)
                 c.MergePoint(k, P(2 * (float(k - 2) + 0.0006f) - float(k - 1), 0, 0), 1);
         }},
        {"heights set and a bend",
         [](RoadLaneCurveClass& c) {
             BuildArc(c, 40, 0.3, true);
             // Points 1, 4 and 7 are altered after the arc was built, so the later checks compare
             // samples with the changed heights and bank angles.
             for (int32_t i = 1; i <= c.LastPointIndex(); i += 3) {
                 c.SetPointHeight(i, 0.5f * float(i));
                 c.SetPointBankAngle(i, 0.01f * float(i));
             }
         }},
        {"cleared and built shorter",
         [](RoadLaneCurveClass& c) {
             for (int i = 0; i < 50; ++i)
                 c.AddPoint(P(float(i), 0, 0), 1, 0, 0);
             // 50 points are replaced by 5. Nothing of the longer curve may be found behind the
             // new end.
             c.Clear();
             for (int i = 0; i < 5; ++i)
                 c.AddPoint(P(float(2 * i), 0, 0), 1, 0, 0);
         }},
        {"far along a long curve",
         [](RoadLaneCurveClass& c) {
             // Near 40,000 neighbouring floats are about 4 mm apart, so adding or taking away a
             // millimetre in single precision changes nothing.
             c.AddPoint(P(0, 0, 0), 1, 0, 0);
             for (int i = 0; i < 30; ++i)
                 c.AddPoint(P(40000 + 0.75f * float(i), 0, 0), 1, 0, 0);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RoadLaneCurveClass curve(nullptr);
        test.build(curve);
        const int32_t first = curve.FirstPointIndex(), last = curve.LastPointIndex();
        const double from = curve.PointDistance(first), to = curve.PointDistance(last);
        // Every point, a hair either side of it, and points between.
        std::vector<double> distances;
        // The offsets lie on both sides of the one millimetre tolerance, and 0.3 adds places
        // between points. Distances off the curve are left out because the search would assert.
        for (int32_t i = first; i <= last; ++i)
            for (double off : {-0.0011, -0.0009, -0.0004, -0.0002, 0.0, 0.0002, 0.0004, 0.0009, 0.0011, 0.3})
                if (curve.PointDistance(i) + off >= from && curve.PointDistance(i) + off <= to)
                    distances.push_back(curve.PointDistance(i) + off);
        // The hint runs on from answer to answer, forwards then backwards, as a car's would.
        int32_t carried = -1;
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < distances.size(); ++k) {
                const double d = distances[pass == 0 ? k : distances.size() - 1 - k];
                int32_t lower, upper, hintLower, hintUpper;
                // The search without a hint gives the reference answer for this distance.
                curve.FindInterval(d, lower, upper);
                // Each hint is a copy, so the calls do not disturb the carried one. The list
                // includes indices before the first point and far past the last; after the call
                // the hint must be a valid index.
                for (int32_t hint : {carried, -5, first, (first + last) / 2, last, last + 400}) {
                    curve.FindInterval(d, hintLower, hintUpper, &hint);
                    ASSERT_EQ(hintLower, lower) << d << " from " << hint;
                    ASSERT_EQ(hintUpper, upper) << d << " from " << hint;
                    EXPECT_GE(hint, first);
                    EXPECT_LE(hint, last);
                }
                // This call moves the carried hint on to the answer, ready for the next distance.
                curve.FindInterval(d, hintLower, hintUpper, &carried);
                ZvPointType plain, hinted;
                curve.SampleAt(d, &plain, nullptr, nullptr);
                // A copy again, so that sampling does not advance the carried hint.
                int32_t hint = carried;
                curve.SampleAt(d, &hinted, nullptr, nullptr, &hint);
                EXPECT_EQ(plain.x, hinted.x);
                EXPECT_EQ(plain.z, hinted.z);
            }
        // The direction asked by a point is the one at its distance, bit for bit.
        for (int32_t i = first; i <= last; ++i) {
            ZvPointType byPoint, byDistance;
            curve.DirectionAtPoint(i, byPoint);
            curve.DirectionAt(byDistance, curve.PointDistance(i));
            EXPECT_EQ(byPoint.x, byDistance.x) << i;
            EXPECT_EQ(byPoint.y, byDistance.y) << i;
            EXPECT_EQ(byPoint.z, byDistance.z) << i;
        }
        // At each point the samples are the point's own, on the curve and on its copy.
        std::unique_ptr<RoadLaneCurveClass> copy = curve.Clone();
        for (RoadLaneCurveClass* c : {&curve, copy.get()})
            for (int32_t i = first; i <= last; ++i) {
                const float at = curve.PointDistance(i);
                // With a neighbour closer than 2 mm, a query at this point may be answered by that
                // neighbour, so exact comparison would not be meaningful.
                if ((i > first && at - curve.PointDistance(i - 1) < 0.002f) ||
                    (i < last && curve.PointDistance(i + 1) - at < 0.002f))
                    continue;
                // The expected values come from the source curve even when c is the copy, so this
                // also checks that the copy samples alike.
                const RoadLaneCurveDataType point = curve.GetPointData(i);
                ZvPointType position;
                float speed = 0;
                int32_t hint = -1;
                c->SampleAt(at, &position, nullptr, &speed, &hint);
                EXPECT_EQ(position.x, point.Position.x) << i;
                EXPECT_EQ(position.y, point.Position.y) << i;
                EXPECT_EQ(position.z, point.Position.z) << i;
                EXPECT_EQ(speed, point.CurveSpeed) << i;
                EXPECT_EQ(c->CurvatureAt(at), point.Curvature) << i;
                EXPECT_EQ(c->BankAngleAt(at), point.BankAngle) << i;
                if (i < last && (i == first || at - curve.PointDistance(i - 1) >= 0.002f)) {
                    // Halfway to the next point: the mean of the two.
                    const float next = curve.PointDistance(i + 1);
                    // In a gap this small, halfway is too close to the two points to test
                    // interpolation.
                    if (next - at < 0.01f) continue;
                    const RoadLaneCurveDataType after = curve.GetPointData(i + 1);
                    EXPECT_NEAR(c->BankAngleAt(0.5 * (at + next)), 0.5 * (point.BankAngle + after.BankAngle), 1e-5)
                        << i;
                    EXPECT_NEAR(c->CurvatureAt(0.5 * (at + next)), 0.5 * (point.Curvature + after.Curvature), 1e-5)
                        << i;
                }
            }
        int32_t hint = (first + last) / 2, lower, upper;
        // A valid hint does not get round the range check: a metre past either end still asserts.
        EXPECT_THROW(curve.FindInterval(to + 1, lower, upper, &hint), EAssertionFailed);
        EXPECT_THROW(curve.FindInterval(from - 1, lower, upper, &hint), EAssertionFailed);
        // A curve without waypoints still checks the distance it is asked to fire from.
        EXPECT_THROW(curve.TriggerWaypoints(nullptr, float(to + 1), float(to + 2)), EAssertionFailed);
        // The full range is accepted with both ends included, even though the curve has nothing to
        // fire.
        EXPECT_NO_THROW(curve.TriggerWaypoints(nullptr, float(from), float(to)));
    }
}
