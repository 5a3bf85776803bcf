/*
 * Steps two cars along one straight lane, checking gap, speed and braking limits after each 50 ms
 * step and comparing each tenth step with the next row of the included table.
 */
#include <gtest/gtest.h>

#include "DriverTestSupport.h"

using namespace drivertest;

namespace {
struct ModelRow {
    double t, leaderSpeed, followerSpeed, followerAccel, gap;
};
const ModelRow kModel[] = {
#include "FollowingModelTable.inc"
};
} // namespace

// Time series against following_model.py, an independent model of the same rules: the leader brakes
// from 60 km/h to a stop, the follower closes up and never touches it.
TEST(CarFollowing, LeaderBrakingToAStopMatchesTheIndependentModel) {
    RoadLaneCurveClass lane(nullptr);
    Straight(lane, 1000);
    TestCar leader(60), follower(60);
    leader.Drive(lane);
    PlaceAt(leader.D(), 60);
    follower.Drive(lane);
    PlaceAt(follower.D(), 20);
    leader.D().SetSpeedLimit(0);
    size_t row = 0;
    for (int step = 1; step <= 600; ++step) {
        // The leader moves first, so the follower sees its position after this same step; swapping
        // them would shift the follower's series.
        leader.D().Move(50);
        follower.D().Move(50);
        // Takes off the leader's rear and the follower's front, TestCar's defaults: the cars start
        // 60 - 20 - 4.5 = 35.5 m apart.
        const float gap = leader.D().distanceAlongPath - follower.D().distanceAlongPath - 2.5f - 2.0f;
        ASSERT_GT(gap, 0) << "collision at step " << step;
        ASSERT_GE(follower.D().p_accel, -20.0f);
        ASSERT_GE(follower.D().p_speed, 0.0f);
        ASSERT_LE(follower.D().p_speed, 60 / 3.6f + 1e-4f);
        if (step % 10) continue;
        ASSERT_LT(row, std::size(kModel));
        const ModelRow& m = kModel[row++];
        SCOPED_TRACE(m.t);
        EXPECT_NEAR(leader.D().p_speed, m.leaderSpeed, 1e-3);
        EXPECT_NEAR(follower.D().p_speed, m.followerSpeed, 1e-3);
        EXPECT_NEAR(follower.D().p_accel, m.followerAccel, 1e-2);
        EXPECT_NEAR(gap, m.gap, 5e-3);
    }
    // 600 steps make 60 comparisons: a longer table fails here, a shorter one at the row check in
    // the loop.
    EXPECT_EQ(row, std::size(kModel));
}
