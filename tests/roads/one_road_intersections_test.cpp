// One-road intersections placed on their road: the stretch they cover, their making and recycling, in a
// model build and in a stored model's load.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/OneRoadIntersection.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/roads/StoredModelSupport.h"
#include "tests/support/Deadline.h"

using namespace road_test;

namespace {

const char* const OneAt150 = "    oneRoadIntersection.count = 1\n"
                             "    oneRoadIntersection[1] = OneRoadIntersectionClass\n"
                             "      DistanceAlong = 150\n"
                             "      intersectionExtent = 30\n"
                             "    end OneRoadIntersectionClass\n";

SceneSpec OneRoadScene(const std::string& extra) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth, "with one");
    road.extra = extra;
    return SceneSpec{{DualCarriageway(2, 3.0, "two")}, {road}};
}

class OneRoadPlacementTest : public RoadTest {
protected:
    // A fault that has a test walk a road for hours (a stretch left unclamped before the road's start, a
    // reader that never finishes a block) ends it within a minute instead of at ctest's time-out.
    const test_support::Deadline deadline{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                          std::chrono::seconds(60)};
    // The stations inside the intersection's stretch are flagged, those outside are not; the
    // intersection took the stretch's ends as its road part.
    void ExpectPlaced(RoadClass& road) {
        ASSERT_EQ(road.OneRoadIntersectionCount(), 1);
        OneRoadIntersectionClass& x = *road.oneRoadIntersections[1];
        EXPECT_EQ(x.Owner(), &road);
        EXPECT_EQ(x.Road(), &road);
        int32_t inside = 0;
        for (int32_t s = 1; s <= road.ModelCount(); ++s) {
            const RoadModelType& m = road.models[size_t(s)];
            const bool flagged = (m.flags & _rmIntersection) != 0;
            if (m.distance > 120.05 && m.distance < 179.95) {
                EXPECT_TRUE(flagged) << m.distance;
            }
            if (m.distance < 119.95 || m.distance > 180.05) {
                EXPECT_FALSE(flagged) << m.distance;
            }
            inside += flagged;
        }
        EXPECT_GE(inside, 2);
        ASSERT_EQ(x.RoadCount(), 1);
        EXPECT_NEAR(x.intersectionRoads->Item(1)->BoundaryDistance(0), 120, 0.11);
        EXPECT_NEAR(x.intersectionRoads->Item(1)->BoundaryDistance(1), 180, 0.11);
        EXPECT_FALSE(x.NeedsMake);
    }
};

TEST_F(OneRoadPlacementTest, ModelBuildCoversTheStretchAndRecyclesTheLoadedOne) {
    Read(OneRoadScene(OneAt150));
    RoadClass& road = Road();
    ASSERT_EQ(road.OneRoadIntersectionCount(), 1);
    ASSERT_TRUE(road.oneRoadIntersections[1]->Loaded);
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    ExpectPlaced(road);

    // One that came from the file (or was edited) keeps its place, and with it its drive paths and
    // signals, when the rebuilt one is the same intersection; one asked to be rebuilt does not.
    for (const bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuild requested" : "loaded");
        OneRoadIntersectionClass* kept = road.oneRoadIntersections[1].get();
        kept->Loaded = true;
        kept->RebuildRequested = rebuild;
        road.BuildModel(nullptr, 1, 1);
        ExpectPlaced(road);
        EXPECT_EQ(road.oneRoadIntersections[1].get() == kept, !rebuild);
    }

    // A copy of the road carries copies of its intersections.
    auto copy = road.Clone(project.get(), false, nullptr);
    auto& clone = static_cast<RoadClass&>(*copy);
    ASSERT_EQ(clone.OneRoadIntersectionCount(), 1);
    EXPECT_NE(clone.oneRoadIntersections[1].get(), road.oneRoadIntersections[1].get());
    EXPECT_EQ(clone.oneRoadIntersections[1]->Owner(), &clone);
    EXPECT_FLOAT_EQ(clone.oneRoadIntersections[1]->DistanceAlong, 150);
}

TEST_F(OneRoadPlacementTest, StoredModelPlacesThemAsTheBuildDoes) {
    bool moved = false;
    Read(OneRoadScene(OneAt150)).GenerateRoads(nullptr, 7, moved);
    const StoredForm form = EncodeStoredModel(*project, Road());
    Read(OneRoadScene(OneAt150 + form.Keys()));
    Road().LoadStoredModel(nullptr);
    ExpectPlaced(Road());
}

// A stretch that starts before the road starts with it, as a crossing's parts do, and one that ends before
// it or starts beyond its end covers nothing: the road is walked from its start whatever the file says.
TEST_F(OneRoadPlacementTest, AStretchBeforeTheRoadStartsWithIt) {
    const struct {
        const char* along;
        bool covers;
    } cases[] = {{"-20", true}, {"-1e6", false}, {"1e30", false}, {"-1e30", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.along);
        // Unclamped, the last case would walk for hours (the deadline ends it).
        if (HasFailure()) return;
        Read(OneRoadScene(std::string("    oneRoadIntersection.count = 1\n"
                                      "    oneRoadIntersection[1] = OneRoadIntersectionClass\n"
                                      "      DistanceAlong = ") +
                          c.along +
                          "\n"
                          "      intersectionExtent = 30\n"
                          "    end OneRoadIntersectionClass\n"));
        bool moved = false;
        project->GenerateRoads(nullptr, 7, moved);
        RoadClass& road = Road();
        ASSERT_GE(road.ModelCount(), 2);
        EXPECT_DOUBLE_EQ(road.models[1].distance, 0);
        EXPECT_NEAR(road.models[size_t(road.ModelCount())].distance, road.Length, 0.11);
        int32_t flagged = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            EXPECT_GE(m.distance, 0) << i;
            const bool inside = (m.flags & _rmIntersection) != 0;
            flagged += inside;
            // -20 reaches 10 m onto the road.
            if (m.distance > 0.05 && m.distance < 9.95) {
                EXPECT_EQ(inside, c.covers) << m.distance;
            }
            if (m.distance > 10.05) {
                EXPECT_FALSE(inside) << m.distance;
            }
        }
        EXPECT_EQ(flagged > 0, c.covers);
    }
}

// A stretch that runs past the road's end closes there: the intersection takes the road up to its end
// and is made without a fault.
TEST_F(OneRoadPlacementTest, StretchPastTheEndClosesAtTheRoadsEnd) {
    bool moved = false;
    Read(OneRoadScene("    oneRoadIntersection.count = 1\n"
                      "    oneRoadIntersection[1] = OneRoadIntersectionClass\n"
                      "      DistanceAlong = 290\n"
                      "      intersectionExtent = 30\n"
                      "    end OneRoadIntersectionClass\n"))
        .GenerateRoads(nullptr, 7, moved);
    RoadClass& road = Road();
    ASSERT_EQ(road.OneRoadIntersectionCount(), 1);
    const OneRoadIntersectionClass& x = *road.oneRoadIntersections[1];
    EXPECT_TRUE(road.models[size_t(road.ModelCount())].flags & _rmIntersection);
    ASSERT_EQ(x.RoadCount(), 1);
    EXPECT_NEAR(x.intersectionRoads->Item(1)->BoundaryDistance(0), 260, 0.11);
    EXPECT_NEAR(x.intersectionRoads->Item(1)->BoundaryDistance(1), 300, 0.11);
    EXPECT_EQ(x.intersectionRoads->Item(1)->Boundary(1).ModelIndex, road.ModelCount());
    EXPECT_EQ(x.MakeLog->Lines().Text(), "");
    EXPECT_TRUE(x.MakeSucceeded());
}

TEST_F(OneRoadPlacementTest, BadSlotsAreRangeErrors) {
    const struct {
        const char* name;
        std::string keys;
    } cases[] = {
        {"negative count", "    oneRoadIntersection.count = -1\n"},
        {"element beyond the count", "    oneRoadIntersection.count = 1\n"
                                     "    oneRoadIntersection[2] = OneRoadIntersectionClass\n"
                                     "    end OneRoadIntersectionClass\n"},
        {"element 0", "    oneRoadIntersection.count = 1\n"
                      "    oneRoadIntersection[0] = OneRoadIntersectionClass\n"
                      "    end OneRoadIntersectionClass\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Read(OneRoadScene(c.keys)), ERangeError);
    }
}

} // namespace
