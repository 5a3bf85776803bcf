// The outer edges of a road part between its stations: on a climbing road they climb with it, so an
// intersection's outline has no steps where it meets the road between two stations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intersections/IntersectionContours.h"
#include "intersections/IntersectionRoads.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace {

using isect_test::kEast;
using isect_test::kNorth;

class EdgePointsTest : public isect_test::IntersectionTest {};

TEST_F(EdgePointsTest, OuterEdgesClimbWithTheRoadBetweenStations) {
    constexpr double kGrade = 0.04;
    // Road 1 climbs east through the meeting point, 16 m high there; road 2 runs north, level with it.
    road_test::RoadSpec climbing = isect_test::RoadAlong({0, 150, 150, 0, 10}, "road 1");
    climbing.grade = kGrade;
    const road_test::RoadSpec level = isect_test::RoadAlong({90, 150, 150, 0, 16}, "road 2");
    Generate(road_test::SceneSpec{{road_test::DualCarriageway(1)}, {climbing, level}});
    auto* x = new IntersectionClass(project->intersections.get());
    project->intersections->SetIntersection(1, x);
    x->InitFromCrossing(nullptr, TPoint2D{kEast, kNorth}, {{&Road(1), 150, 16}, {&Road(2), 150, 16}});
    x->MarkRoadsForRebuild();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    x->Make(nullptr, 1, 1);

    const IntersectionRoadClass& part = *x->intersectionRoads->Item(1);
    ASSERT_EQ(part.Road, &Road(1));
    const double d0 = part.BoundaryDistance(0), d1 = part.BoundaryDistance(1);
    ASSERT_GT(d1 - d0, 20);
    // Stations lie metres apart: a step of 0.7 m lands between them nearly every time.
    for (const int level : {2, 3})
        for (const uint8_t side : {uint8_t(0), uint8_t(2)}) {
            const double y0 = EdgePointAt(part, side, level, d0).y;
            for (double d = d0; d <= d1; d += 0.7)
                EXPECT_NEAR(EdgePointAt(part, side, level, d).y - y0, kGrade * (d - d0), 0.005)
                    << "level " << level << ", side " << int(side) << ", at " << d;
        }
}

} // namespace
