// Cars on the traffic worker ask a built road for its stations and lanes while the view asks it too.
#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
