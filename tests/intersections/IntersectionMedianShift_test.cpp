// A median that moves sideways within a road part: the sampled median line and the median edge points
// blend the offsets of the part's two boundaries by distance, clamped beyond them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "intersections/IntersectionContours.h"
#include "intersections/IntersectionRoads.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace {

using isect_test::kEast;
using isect_test::kNorth;

class MedianShiftTest : public isect_test::IntersectionTest {
protected:
    // Road 1 runs east through the meeting point and takes, `at` metres along, a section whose
    // carriageways lie 2 m further to the right; road 2 runs north.
    IntersectionClass& Shifted(double at) {
        road_test::SectionSpec shifted{"shifted", {{-0.5, 0, 1}, {2, 0, 1}, {4.5, 0}}, 1, 1, 2.5, ""};
        std::vector<road_test::RoadSpec> roads{isect_test::RoadAlong({0, 150, 150}, "road 1"),
                                               isect_test::RoadAlong({90, 150, 150}, "road 2")};
        roads[0].things = {road_test::ThingSpec{}, road_test::ThingSpec{2, at, 0, 2, ""}};
        Generate(road_test::SceneSpec{{road_test::DualCarriageway(1), shifted}, roads});
        auto* x = new IntersectionClass(project->intersections.get());
        project->intersections->SetIntersection(1, x);
        x->InitFromCrossing(nullptr, TPoint2D{kEast, kNorth}, {{&Road(1), 150, 10}, {&Road(2), 150, 10}});
        x->MarkRoadsForRebuild();
        bool moved = false;
        project->GenerateRoads(nullptr, 7, moved);
        x->Make(nullptr, 1, 1);
        return *x;
    }
};

TEST_F(MedianShiftTest, TheMedianLineBlendsTheBoundariesOffsets) {
    IntersectionClass& x = Shifted(170);
    const IntersectionRoadClass& part = *x.intersectionRoads->Item(1);
    ASSERT_EQ(part.Road, &Road(1));
    const double d0 = part.BoundaryDistance(0), d1 = part.BoundaryDistance(1);
    ASSERT_NEAR(d0, 100, 1);
    ASSERT_NEAR(d1, 200, 1);
    EXPECT_NEAR(part.MedianOffset(0), 0, 1e-4);
    EXPECT_NEAR(part.MedianOffset(1), -2, 1e-4);

    IntersectionPointsListsType lists;
    ZvPointType min{}, max{};
    x.intersectionRoads->SampleCarriagewayEdges(lists, min, max, nullptr);
    const auto& median = lists[1][1];
    ASSERT_GE(median.size(), 4u);
    int between = 0;
    for (size_t t = 1; t < median.size(); ++t) {
        const double w = median[t].Distance;
        // East along x: an offset to the left is -z.
        const double offset = -2 * (w - d0) / (d1 - d0);
        EXPECT_NEAR(median[t].Point.x, kEast - 150 + w, 0.01) << w;
        EXPECT_NEAR(median[t].Point.z, kNorth - offset, 0.01) << w;
        between += w > d0 + 1 && w < d1 - 1;
    }
    EXPECT_GE(between, 1) << "a station inside the part, where the blend shows";

    struct Case {
        double distance, offset;
    };
    for (const Case c :
         {Case{d0, 0}, Case{(d0 + d1) / 2, -1}, Case{d1, -2}, Case{d0 - 30, 0}, Case{d1 + 30, -2}}) {
        const ZvPointType p = EdgePointAt(part, 1, 0, c.distance);
        EXPECT_NEAR(p.z, kNorth - c.offset, 0.01) << c.distance;
        EXPECT_NEAR(p.x, kEast - 150 + c.distance, 0.01) << c.distance;
    }
}

} // namespace
