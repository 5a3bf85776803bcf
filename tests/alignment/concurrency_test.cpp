/*
 * Lets two threads walk one path at the same time and expects identical positions and directions
 * from both, first on clothoid points, then on road vertices. Both paths get their vertical curve
 * before a worker starts.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AlignmentFixtures.h"

using namespace alignment_test;

// A plane flying a path on the traffic thread while the view draws the same path.
TEST(PathConcurrency, QueriesFromTwoThreadsAgree) {
    auto clothoids = MakePath(Points({Far(0, 0), Far(800, 0), Far(800, 800), Far(1600, 900)}));
    auto vertices = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(30, 5), Far(60, -4), Far(90, 10)}));
    clothoids->EnsureVerticalCurve();
    vertices->EnsureVerticalCurve();
    auto sweep = [](PathClass* path, std::vector<ZvPointType>& out) {
        for (int round = 0; round < 20; ++round)
            for (double d = 0; d < path->Length; d += path->Length / 200) {
                out.push_back(path->PointAtDistance(d));
                out.push_back(path->GetDirectionAt(d));
            }
    };
    for (PathClass* path :
         {static_cast<PathClass*>(clothoids.get()), static_cast<PathClass*>(vertices.get())}) {
        std::vector<ZvPointType> a, b;
        std::thread worker(sweep, path, std::ref(a));
        sweep(path, b);
        // The worker writes a until it ends, so comparing before the join would race with it.
        worker.join();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // Exact equality, because both sweeps ask the same distances in the same order.
            EXPECT_EQ(a[i].x, b[i].x);
            EXPECT_EQ(a[i].z, b[i].z);
        }
    }
}
