/*
 * Runs three workers over one finished lane curve, each asking for position, direction, next
 * pathfinder, speed and road distance at many distances. All building is done before the threads
 * start, so the workers only query the curve, and the single thing they write in common is an
 * atomic failure count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LaneFixtures.h"

using namespace lanetest;

// The traffic worker and the view query the same built lane network at once.
TEST(LaneConcurrency, QueriesFromSeveralThreads) {
    FakeRoad road;
    road.SetStations(200, 10);
    auto curve = RoadLaneCurveClass::CreateOnRoad(&road, 1);
    for (int i = 0; i <= 20; ++i)
        curve->AddPoint(P(float(10 * i), 0, float(0.02 * i * i)), 1, 0, i + 1);
    RoadLanePathfinderClass pf(&road, 0);
    // The route spans 50 to 120 m and point 8 lies near 70 m, so the pathfinder covers the place
    // where the search finds it.
    pf.AddRouteToPathfinder(curve.get(), nullptr, 50, 120, 1, 0);
    curve->SetPathfinderAt(8, &pf, true);
    std::atomic<int> failures{0};
    auto worker = [&](int seed) {
        for (int k = 0; k < 2000; ++k) {
            // 7 and 2000 share no factor, so 2000 rounds visit each of the 2000 steps once, in
            // jumps, and d stays below the length. The seed shifts each worker's sequence.
            const float d = float((k * 7 + seed) % 2000) * curve->Length() / 2000.0f;
            ZvPointType p;
            curve->PositionAt(p, d);
            curve->DirectionAt(p, d);
            float found;
            IZvPathfinder* next;
            curve->NextPathfinder(found, next, d);
            const float speed = curve->CurveSpeedAt(d);
            const float roadDistance = curve->RoadDistanceAt(d);
            if (speed <= 0 || roadDistance < 0 || (next && !next->CoversDistance(curve.get(), found)))
                ++failures;
        }
    };
    // The workers hold references to this function's locals, so both threads are joined before the
    // count is read and the locals go away.
    std::thread t1(worker, 1), t2(worker, 2);
    worker(3);
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}
