#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "DriverTestSupport.h"
#include "intersections/DrivingCurveDetails.h"

using namespace drivertest;

// The step hands the car from entry to entry while the user-interface thread asks where it is: the
// queries read the chain under the driver's lock and the published points under theirs.
TEST(CarDriverThreads, QueriesDuringStepsSeeAConsistentChain) {
    RoadLaneCurveClass loop(nullptr);
    Straight(loop, 50);
    RoadLanePathfinderClass pf(nullptr, 0);
    loop.SetEndPathfinder(&pf);
    pf.AddRoute(&loop, 1, 0, 0); // round and round the same lane
    TestCar car(72);
    CarDriverClass& d = car.Drive(loop);
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};
    std::thread ui([&] {
        while (!done.load()) {
            EXPECT_EQ(d.GetLane(), 1);
            EXPECT_FALSE(d.IsForward()); // a lane curve made without a road runs backward
            EXPECT_FALSE(d.IsInTunnel());
            EXPECT_EQ(d.GetRoadName(), "");
            EXPECT_FLOAT_EQ(d.GetRoadLength(), 0);
            const ZvPointType front = d.GetFrontPoint();
            EXPECT_GE(front.x, 0);
            EXPECT_LE(front.x, 50.001f);
            EXPECT_GE(d.GetSpeedKmh(), 0);
            reads.fetch_add(1);
        }
    });
    // Each stretch of steps waits for a read, so the two threads overlap however they are scheduled.
    for (int step = 0; step < 2000; ++step) {
        if (step % 100 == 0) {
            const int64_t seen = reads.load();
            while (reads.load() == seen)
                std::this_thread::yield();
        }
        d.Move(200);
    }
    done = true;
    ui.join();
    EXPECT_FALSE(d.Finished);
    EXPECT_GT(reads.load(), 0);
    // Every lap left the previous entry behind: the chain holds the current one and what follows.
    int32_t length = 0;
    for (DrivingCurveDetailsClass* e = d.currentEntry; e; e = e->Next)
        ++length;
    EXPECT_LE(length, 3);
}
