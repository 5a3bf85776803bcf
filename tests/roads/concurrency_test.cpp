// Cars on the traffic worker ask a built road for its stations and lanes while the view asks it too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "RoadTestSupport.h"

using namespace road_test;

namespace {

class RoadConcurrency : public RoadTest {};

TEST_F(RoadConcurrency, QueriesFromSeveralThreads) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 600, kNorth);
    road.things = {ThingSpec{}, ThingSpec{2, 200, 0, 0, ""}, ThingSpec{2, 300, 0, 2, ""}};
    Generate(SceneSpec{{DualCarriageway(2, 3.0), DualCarriageway(3, 3.0, "wider")}, {road}});
    RoadClass& r = Road();
    ASSERT_GE(r.ModelCount(), 2);
    const float expected = r.GetLaneOffset(1, 1.5, 450);
    std::atomic<int> failures{0};
    auto worker = [&](int seed) {
        for (int k = 0; k < 3000; ++k) {
            const double d = (k * 13 + seed) % 599 + 0.5;
            const RoadmodelNeighboursType n = r.FindNeighbourModels(d);
            const float offset = r.GetLaneOffset(1, 1.5, d);
            const bool on = r.IsPointOnRoad(TPoint2D{kEast + d, kNorth + 0.3});
            if (n.index < 2 || offset <= 0 || !on || (d > 400 && offset != expected)) ++failures;
        }
    };
    std::thread t1(worker, 1), t2(worker, 2);
    worker(3);
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

// Cars ask heights, cross slopes and lane points on the worker while the user's car asks on the UI thread;
// the edge query writes the road's cross falls as it goes.
TEST_F(RoadConcurrency, SurfaceSlopeAndLaneQueriesFromSeveralThreads) {
    SectionSpec crowned{"crowned", {{-7, -0.14, 2}, {0, 0, 2}, {7, -0.14}}, 2, 2, 3.5, ""};
    Generate(SceneSpec{{crowned}, {Straight(kEast, kNorth, kEast + 600, kNorth)}});
    RoadClass& r = Road();
    ASSERT_GE(r.ModelCount(), 2);
    std::atomic<int> failures{0};
    auto worker = [&](int seed) {
        for (int k = 0; k < 3000; ++k) {
            const double d = (k * 17 + seed) % 599 + 0.5;
            ZvPointType p;
            r.GetLanePointAt(1 + k % 2, k % 2, float(d), p);
            if (std::fabs(r.GetSurfaceHeight(float(d), 3.5) + 0.07) > 1e-9 ||
                std::fabs(r.GetCrossSlopeAngle(k % 2 == 0, d) - std::atan(-0.02)) > 1e-12 ||
                std::fabs(p.x - (kEast + d)) > 0.01)
                ++failures;
        }
    };
    std::thread t1(worker, 1), t2(worker, 2);
    worker(3);
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
