/*
 * Builds small lane curves by hand and checks how RoadLanePathfinderClass lays out routes over
 * them and answers coverage queries. Curves get their points first, then routes are added, each a
 * chain of segments that refer to a curve and a start distance. Routes, segments and a curve's
 * original points are numbered from 1. A coverage query is settled by a route or, if the
 * pathfinder was given an obstruction, by that obstruction's span. Stepping back moves both the
 * pathfinder's place on its curve and the starts of its routes.
 */
#include <gtest/gtest.h>

#include "LaneFixtures.h"
#include "platform/ZvAssert.h"

using namespace lanetest;

namespace {
// Points lie 10 apart in a straight line, so point n is at distance 10 * (n - 1): six points give
// a length of 50, four give 30.
void Straight(RoadLaneCurveClass& curve, float z, int count = 6) {
    for (int i = 0; i < count; ++i)
        curve.AddPoint(P(float(10 * i), 0, z), 1, 0, 0);
}
} // namespace

TEST(LanePathfinder, SegmentsEndWhereTheNextBeginsOrAtTheirCurvesEnd) {
    RoadLaneCurveClass c1(nullptr), c2(nullptr);
    Straight(c1, 0);
    Straight(c2, 4, 4);
    RoadLanePathfinderClass pf(nullptr, 0);
    auto* same = pf.NewRoute();
    same->AppendSegment(&c1, 3, 10);
    // A second segment on the same curve closes the first one at its own start, 40.
    same->AppendSegment(&c1, 0, 40);
    EXPECT_FLOAT_EQ(same->SegmentData(1).endDistance, 40);
    auto* across = pf.NewRoute();
    across->AppendSegment(&c1, 0, 10);
    // Here the curve changes, so segment 1 runs to the end of c1, at 50. Segment 2 has no
    // successor and its end stays 0.
    across->AppendSegment(&c2, 0, 5);
    EXPECT_FLOAT_EQ(across->SegmentData(1).endDistance, 50);
    EXPECT_FLOAT_EQ(across->SegmentData(2).endDistance, 0);
    PathDefinitionType seg;
    same->GetSegment(1, seg);
    EXPECT_EQ(seg.Curve, static_cast<IZvDrivableCurve*>(&c1));
    EXPECT_EQ(seg.Flag, 3);
    EXPECT_EQ(seg.NextPathfinder, nullptr);
    EXPECT_THROW(same->GetSegment(3, seg), EAssertionFailed);
}

TEST(LanePathfinder, RoutesWeightsAndInterfaces) {
    RoadLaneCurveClass c1(nullptr);
    Straight(c1, 0);
    RoadLanePathfinderClass pf(nullptr, 2), next(nullptr, 0);
    EXPECT_EQ(pf.TotalWeight(), 0);
    EXPECT_FALSE(pf.CoversDistance(&c1, 0));
    // The weight is the second argument here but the fifth in the next call, so the total is 3 +
    // 0.
    pf.AddRoute(&c1, 3, 0, 0);
    pf.AddRouteToPathfinder(&c1, &next, 10, 30, 0, 1);
    EXPECT_EQ(pf.RouteCount(), 2);
    EXPECT_EQ(pf.TotalWeight(), 3);
    auto* asPathfinder =
        ZvQuery<IZvPathfinder>(static_cast<IZvObject*>(static_cast<InterfacedObjectClass*>(&pf)));
    ASSERT_NE(asPathfinder, nullptr);
    auto* asLane = ZvQuery<IZvRoadLanePathfinder>(asPathfinder);
    ASSERT_NE(asLane, nullptr);
    EXPECT_EQ(asLane->Kind(), 2);
    IZvPathProbability* route;
    asPathfinder->GetRoute(2, route);
    EXPECT_EQ(route->Weight(), 0);
    PathDefinitionType seg;
    route->GetSegment(1, seg);
    EXPECT_EQ(seg.NextPathfinder, static_cast<IZvPathfinder*>(&next));
    EXPECT_FLOAT_EQ(seg.EndDistance, 30);
    // The first route's only segment has no end set: it decides, and covers only distance 0.
    EXPECT_TRUE(pf.CoversDistance(&c1, 0));
    EXPECT_FALSE(pf.CoversDistance(&c1, 5));
    // Cutting the route to one curve also clears the end it was given: 30 becomes 0.
    route->SetOnlyOneCurve();
    EXPECT_EQ(route->SegmentCount(), 1);
    EXPECT_EQ(pf.Routes(2)->SegmentData(1).endDistance, 0);
    auto* empty = pf.NewRoute();
    EXPECT_THROW(empty->SetOnlyOneCurve(), EAssertionFailed);
}

// The first route whose first segment lies on the curve decides, bounds included; routes on other curves
// and later routes on the same curve do not count.
TEST(LanePathfinder, TheFirstRouteOnTheCurveDecidesItsCoverage) {
    RoadLaneCurveClass c1(nullptr), c2(nullptr), c3(nullptr);
    Straight(c1, 0);
    Straight(c2, 4);
    Straight(c3, 8);
    RoadLanePathfinderClass pf(nullptr, 0), next(nullptr, 0);
    // The c2 route comes first, so a query on c1 must pass over it. The 10 to 30 route then
    // refuses 9.9, although the route after it spans 0 to 50.
    pf.AddRouteToPathfinder(&c2, &next, 0, 50, 1, 0);
    pf.AddRouteToPathfinder(&c1, &next, 10, 30, 1, 0);
    pf.AddRouteToPathfinder(&c1, &next, 0, 50, 1, 0);
    struct Case {
        RoadLaneCurveClass* curve;
        float distance;
        bool covered;
    } cases[] = {
        {&c1, 20, true},    {&c1, 10, true},  {&c1, 30, true},
        {&c1, 9.9f, false}, {&c1, 40, false}, // only the second route on c1 reaches 40
        {&c2, 40, true},    {&c3, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf.CoversDistance(c.curve, c.distance), c.covered) << (c.curve == &c1   ? "c1 "
                                                                         : c.curve == &c2 ? "c2 "
                                                                                          : "c3 ")
                                                                     << c.distance;
}

TEST(LanePathfinder, TheGenericConstructorIsRefused) {
    try {
        RoadLanePathfinderClass::Class.Create(nullptr);
        // FAIL returns from the test instead of throwing an assertion exception, so the catch
        // below cannot hide a Create that succeeds.
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "should not be here!!!!!");
    }
}

TEST(LanePathfinder, ObstructionSpanDecidesCoverage) {
    FakeRoad road;
    road.SetStations(100, 10);
    auto curve = RoadLaneCurveClass::CreateOnRoad(&road, 1);
    for (int i = 0; i <= 10; ++i)
        curve->AddPoint(P(float(10 * i), 0, 0), 1, 0, i + 1);
    FakeObstruction obstruction;
    obstruction.StartObstruction = 40;
    obstruction.EndObstruction = 60;
    obstruction.LeadIn = 10;
    obstruction.LeadOut = 5;
    // No route is added, so the obstruction alone answers: from 40 - 10 = 30 to 60 + 5 = 65, both
    // included.
    RoadLanePathfinderClass pf(&obstruction, 4);
    EXPECT_TRUE(pf.CoversDistance(curve.get(), 30));
    EXPECT_TRUE(pf.CoversDistance(curve.get(), 65));
    EXPECT_FALSE(pf.CoversDistance(curve.get(), 29));
    EXPECT_FALSE(pf.CoversDistance(curve.get(), 66));
}

TEST(LanePathfinder, StepBackMovesItAndItsRouteStarts) {
    RoadLaneCurveClass own(nullptr), branch(nullptr);
    Straight(own, 0);
    Straight(branch, 6, 3);
    RoadLanePathfinderClass pf(nullptr, 1);
    pf.AddRoute(&own, 1, 30, 0);
    pf.AddRoute(&branch, 1, 0, 0);
    // Point 4 lies at distance 30, exactly where the first route starts.
    own.SetPathfinderAt(4, &pf, true);
    // On own the route start drops from 30 to 20, the distance of point 3. The branch route
    // already starts at its curve's first point, so the curve gains a point 0 at a negative
    // distance and the route starts there.
    pf.StepBackOnePoint();
    EXPECT_EQ(pf.LocationIndex(), 3);
    EXPECT_EQ(own.GetPointData(3).Pathfinder, static_cast<IZvPathfinder*>(&pf));
    EXPECT_EQ(own.GetPointData(4).Pathfinder, nullptr);
    EXPECT_FLOAT_EQ(pf.Routes(1)->SegmentData(1).startDistance, 20);
    EXPECT_EQ(branch.FirstPointIndex(), 0);
    EXPECT_FLOAT_EQ(pf.Routes(2)->SegmentData(1).startDistance, branch.PointDistance(0));
    EXPECT_LT(branch.PointDistance(0), 0);

    RoadLanePathfinderClass atStart(nullptr, 1);
    // At point 1 there is nothing to step back to, so the pathfinder stays put and own is not
    // extended.
    own.SetPathfinderAt(1, &atStart, true);
    atStart.StepBackOnePoint();
    EXPECT_EQ(atStart.LocationIndex(), 1);
    EXPECT_EQ(own.StartPathfinder(), static_cast<IZvPathfinder*>(&atStart));
}
