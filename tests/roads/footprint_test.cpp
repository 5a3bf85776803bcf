// The road footprint: triangles between stations, the stretches left out, and the point-on-road test.
#include <gtest/gtest.h>

#include <cmath>

#include "RoadTestSupport.h"

using namespace road_test;

namespace {

class RoadFootprint : public RoadTest {};

TEST_F(RoadFootprint, TwoStationsMakeTwoTriangles) {
    // Shorter than the spacing: only the stations at 0 and at the length.
    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 5, kNorth)}});
    const RoadClass& road = Road();
    ASSERT_EQ(road.ModelCount(), 2);
    ASSERT_EQ(road.footprint.size(), 2u);
    const RoadModelType &p = road.models[1], &c = road.models[2];
    auto same = [](const TPoint2D* v, const ZvPointType& q) { return v->x == q.x && v->y == q.z; };
    // (P0, CL, C0) and (P0, PL, CL): the diagonal runs from the first left to the second right outer point.
    EXPECT_TRUE(same(road.footprint[0].corners[0], p.points.front()));
    EXPECT_TRUE(same(road.footprint[0].corners[1], c.points.back()));
    EXPECT_TRUE(same(road.footprint[0].corners[2], c.points.front()));
    EXPECT_TRUE(same(road.footprint[1].corners[0], p.points.front()));
    EXPECT_TRUE(same(road.footprint[1].corners[1], p.points.back()));
    EXPECT_TRUE(same(road.footprint[1].corners[2], c.points.back()));
}

TEST_F(RoadFootprint, StripGeometryAtItsEdges) {
    // A road 10 m wide along x and one along z, far from the origin; points 2 cm inside or outside.
    Generate(SceneSpec{{DualCarriageway()},
                       {Straight(kEast, kNorth, kEast + 1000, kNorth, "east"),
                        Straight(kEast + 2000, kNorth, kEast + 2000, kNorth + 800, "north")}});
    struct Case {
        double x, z;
        bool onEast, onNorth;
    };
    const double e = 0.02;
    const Case cases[] = {
        {kEast + 500, kNorth + 5 - e, true, false},
        {kEast + 500, kNorth + 5 + e, false, false},
        {kEast + 500, kNorth - 5 + e, true, false},
        {kEast + 500, kNorth - 5 - e, false, false},
        {kEast + e, kNorth, true, false},
        {kEast - e, kNorth, false, false},
        {kEast + 1000 - e, kNorth + 4.9, true, false},
        {kEast + 1000 + e, kNorth, false, false},
        {kEast + 333.3, kNorth, true, false},
        {kEast + 2000 + 5 - e, kNorth + 400, false, true},
        {kEast + 2000 - 5 - e, kNorth + 400, false, false},
        {kEast + 2000, kNorth + 800 + e, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Road(1).IsPointOnRoad(TPoint2D{c.x, c.z}), c.onEast) << c.x - kEast << " " << c.z - kNorth;
        EXPECT_EQ(Road(2).IsPointOnRoad(TPoint2D{c.x, c.z}), c.onNorth) << c.x - kEast << " " << c.z - kNorth;
    }
}

TEST_F(RoadFootprint, ArcStripFollowsTheCurve) {
    RoadSpec spec;
    spec.points = {
        {kEast, kNorth}, {kEast + 1000, kNorth, 300, 0, "TurningPointCClass"}, {kEast + 1000, kNorth + 1000}};
    Generate(SceneSpec{{DualCarriageway()}, {spec}});
    RoadClass& road = Road();
    TurningPointClass* arc = road.TurningPoints(2);
    const double middle = (arc->StartDistance() + arc->EndDistance()) / 2;
    const TPoint2D c = road.PlanPointAtDistance(middle);
    const ZvPointType d = road.GetDirectionAt(middle);
    const TPoint2D normal{-d.z, d.x};
    for (double lateral : {-4.9, -2.0, 0.0, 3.0, 4.9})
        EXPECT_TRUE(road.IsPointOnRoad(TPoint2D{c.x + normal.x * lateral, c.y + normal.y * lateral}))
            << lateral;
    for (double lateral : {-5.1, 5.1, 8.0})
        EXPECT_FALSE(road.IsPointOnRoad(TPoint2D{c.x + normal.x * lateral, c.y + normal.y * lateral}))
            << lateral;
}

TEST_F(RoadFootprint, BridgesLeaveNoFootprint) {
    RoadSpec all = Straight(kEast, kNorth, kEast + 200, kNorth);
    all.things.push_back(ThingSpec{0, 0, 300, 0, ""});
    Generate(SceneSpec{{DualCarriageway()}, {all}});
    EXPECT_GE(Road().ModelCount(), 2);
    EXPECT_TRUE(Road().footprint.empty());
    EXPECT_FALSE(Road().IsPointOnRoad(TPoint2D{kEast + 100, kNorth}));

    // The pair that leads onto the bridge is left out, the one leading off it kept.
    RoadSpec part = Straight(kEast, kNorth, kEast + 200, kNorth);
    part.things.push_back(ThingSpec{0, 100, 50, 0, ""});
    Generate(SceneSpec{{DualCarriageway()}, {part}});
    EXPECT_TRUE(Road().IsPointOnRoad(TPoint2D{kEast + 95, kNorth + 1}));
    EXPECT_FALSE(Road().IsPointOnRoad(TPoint2D{kEast + 125, kNorth + 1}));
    EXPECT_TRUE(Road().IsPointOnRoad(TPoint2D{kEast + 155, kNorth + 1}));
}

TEST_F(RoadFootprint, IntersectionStretchesAreLeftOut) {
    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 40, kNorth)}});
    RoadClass& road = Road();
    ASSERT_EQ(road.ModelCount(), 5); // 0, 10, 20, 30, 40
    road.models[3].flags |= _rmIntersection;
    road.BuildFootprint();
    EXPECT_EQ(road.footprint.size(), 6u); // the pair (2, 3) is gone
    EXPECT_FALSE(road.IsPointOnRoad(TPoint2D{kEast + 15, kNorth + 1}));
    road.models[3].flags = 0;
    road.models[4].flags |= _rmIntersection;
    road.BuildFootprint();
    // The last pair goes too when the station before the last lies in an intersection stretch.
    EXPECT_EQ(road.footprint.size(), 4u);
    EXPECT_FALSE(road.IsPointOnRoad(TPoint2D{kEast + 35, kNorth + 1}));
    EXPECT_TRUE(road.IsPointOnRoad(TPoint2D{kEast + 15, kNorth + 1}));
}

TEST_F(RoadFootprint, CoincidingCornersShareVertices) {
    // Two roads end to end: the end of the first and the start of the second share their corners.
    Generate(SceneSpec{{DualCarriageway()},
                       {Straight(kEast, kNorth, kEast + 100, kNorth, "a"),
                        Straight(kEast + 100.004, kNorth, kEast + 200, kNorth, "b")}});
    const std::vector<PathFootprintTriangle>& a = Road(1).footprint;
    const std::vector<PathFootprintTriangle>& b = Road(2).footprint;
    // (P0, CL, C0), (P0, PL, CL) per pair: a's last right and left corners are b's first ones.
    EXPECT_EQ(a.back().corners[2], b[1].corners[1]);
    EXPECT_EQ(a[a.size() - 2].corners[2], b[0].corners[0]);
    EXPECT_NE(a.back().corners[2], a[a.size() - 2].corners[2]);
}

TEST_F(RoadFootprint, RebuildingGivesTheSameTriangles) {
    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 300, kNorth)}});
    RoadClass& road = Road();
    const std::vector<PathFootprintTriangle> before = road.footprint;
    road.BuildFootprint();
    ASSERT_EQ(road.footprint.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(road.footprint[i].corners[k], before[i].corners[k]);
    road.models.resize(2);
    EXPECT_THROW(road.BuildFootprint(), EAssertionFailed);
}

} // namespace
