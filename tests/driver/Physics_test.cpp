#include <cmath>

#include <gtest/gtest.h>

#include "DriverTestSupport.h"
#include "foundation/helpers/ZvRandom.h"
#include "platform/ZvAssert.h"

using namespace drivertest;

namespace {
// A straight lane whose curve speed drops to a limit from a distance on.
class LimitedLane : public RoadLaneCurveClass {
public:
    LimitedLane() : RoadLaneCurveClass(nullptr) {}
    float limitFrom = 1e9f, limit = LaneCurveNoSpeedLimit;
    float CurveSpeedAt(float distance) override {
        return distance >= limitFrom ? limit : LaneCurveNoSpeedLimit;
    }
};

struct Solo {
    RoadLaneCurveClass lane{nullptr};
    TestCar car{60};
    Solo() {
        Straight(lane, 1000);
        car.Drive(lane);
    }
    CarDriverClass& d() { return car.D(); }
};
} // namespace

TEST(CarDriverRules, GapTime) {
    struct Case {
        float speed, accel;
        bool useAccel;
        float gap, expected;
    } cases[] = {
        {10, 2, true, 0, 0},          // no gap left
        {10, 2, true, -3, 0},         //
        {0.005f, 0, true, 10, 1000},  // standing, no acceleration
        {0.005f, 3, false, 10, 1000}, // standing, acceleration not used
        {0.005f, 3, true, 6, (std::sqrt(0.005f * 0.005f + 36) - 0.005f) / 3}, // standing but pulling away
        {0.01f, 0, true, 1, 100},  // 0.01 m/s already counts as moving
        {10, 0.005f, true, 20, 2}, // acceleration too small to count
        {10, 4, false, 20, 2},     //
        {10, 2, true, 24, 2},      // (sqrt(100 + 96) - 10) / 2
        {10, -5, true, 20, 2},     // stops before the gap: gap / speed
    };
    Solo s;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.accel << " " << c.useAccel << " " << c.gap);
        s.d().p_speed = c.speed;
        s.d().p_accel = c.accel;
        EXPECT_NEAR(s.d().GapTime(c.useAccel, c.gap), c.expected, 1e-4);
    }
}

TEST(CarDriverRules, DecelerationToStop) {
    EXPECT_FLOAT_EQ(CarDriverClass::DecelerationToStop(10, 0, 25), -2);
    EXPECT_FLOAT_EQ(CarDriverClass::DecelerationToStop(10, 20, 30), 5);
    EXPECT_FLOAT_EQ(CarDriverClass::DecelerationToStop(10, 0, 0), -1e10f);
    EXPECT_FLOAT_EQ(CarDriverClass::DecelerationToStop(10, 12, -1), 1e10f);
    EXPECT_FLOAT_EQ(CarDriverClass::DecelerationToStop(10, 10, 0), -1e10f);
}

// The grades and rules through their effect on the acceleration; the speed is 10 m/s so that the gap
// gives the gap time directly.
TEST(CarDriverRules, FuzzyFollowingRules) {
    struct Case {
        const char* what;
        float accel, deltaSpeed, gap, expected;
    } cases[] = {
        {"big gap: no rule", 2, 3, 45, 2},
        {"1 m or less is much too close even when slower", 2, -5, 1, -20},
        {"gap time 1 s: much too close", -1, 0, 10, -20},
        {"gap time 1.5 s, same speed: too close only", 2, 0, 15, -5},
        {"gap time 1.5 s, faster: brakes hard", 2, 2, 15, -20},
        {"gap time 2 s, same speed: just right, acceleration dropped", 2, 0, 20, 0},
        {"gap time 2 s, closing at 2 m/s: brake, nothing reduced", 2, 2, 20, 2 - 5},
        {"gap time 3 s, closing at 1 m/s: half just right", 2, 1, 30, 2 * (1 - 0.5f) - 5 * 0.5f},
        {"gap time 3 s, slower by 3 m/s: nothing", 2, -3, 30, 2},
        {"deltaSpeed 0 is the same speed", 4, 0, 30, 4 * 0.5f},
        {"braking weaker than a harder acceleration already set", -8, 2, 30, -8},
        {"gap time 1.25 s, same speed", 3, 0, 12.5f, 3 * 0 - 5 * 0.5f - 20 * 0.5f},
    };
    Solo s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.d().p_speed = 10;
        s.d().p_accel = c.accel;
        s.d().ApplyFuzzyRules(false, c.deltaSpeed, c.gap);
        EXPECT_NEAR(s.d().p_accel, c.expected, 1e-4);
    }
}

TEST(CarDriverRules, StandingCarBehindAnotherIsNotBrakedByTheFollowingRule) {
    Solo s;
    s.d().p_speed = 0;
    s.d().p_accel = 1;
    s.d().ApplyFuzzyRules(false, 0, 3);
    EXPECT_FLOAT_EQ(s.d().p_accel, 1);
    // With its acceleration used, the gap counts: 2.45 s is partly just right.
    s.d().ApplyFuzzyRules(true, 0, 3);
    EXPECT_NEAR(s.d().p_accel, 1 - (4 - std::sqrt(6.0f)) / 2, 1e-5);
}

TEST(CarDriverRules, SpeedCheckTowardTheTarget) {
    struct Case {
        float speed, target, accel, expected;
    } cases[] = {
        {14, 20, 0, 6},   {19.8f, 20, 0, 0.5f},  {5, 20, 0, 10},   {25, 20, 3, -2.5f},
        {25, 20, -4, -4}, {20.1f, 20, 1, -0.2f}, {90, 20, 0, -20}, {20, 20, 1.7f, 1.7f}, // equal: kept
    };
    Solo s;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " -> " << c.target);
        s.d().p_speed = c.speed;
        s.d().p_targetSpeed = c.target;
        s.d().p_accel = c.accel;
        s.d().SpeedCheck();
        EXPECT_NEAR(s.d().p_accel, c.expected, 1e-5);
    }
}

TEST(CarDriverRules, SpeedCheckSlowsForCurveSpeedsAhead) {
    LimitedLane lane;
    Straight(lane, 1000);
    TestCar car(50);
    CarDriverClass& d = car.Drive(lane);
    d.p_speed = d.p_targetSpeed = 14;
    d.p_accel = 0;
    lane.limitFrom = 7;
    lane.limit = 10;
    d.SpeedCheck();
    EXPECT_NEAR(d.p_accel, -8, 1e-4);
    // The same limit three probes (21 m) ahead asks for (10 - 14) / 1.5.
    d.p_accel = 0;
    lane.limitFrom = 20;
    d.SpeedCheck();
    EXPECT_NEAR(d.p_accel, -4 / 1.5f, 1e-4);
    // Beyond the sixth probe (42 m) it does not count yet.
    d.p_accel = 0;
    lane.limitFrom = 43;
    d.SpeedCheck();
    EXPECT_FLOAT_EQ(d.p_accel, 0);
}

TEST(CarDriverRules, BrakeLampsFollowTheAcceleration) {
    Solo s;
    // At the target speed the acceleration is kept as it is.
    for (auto [accel, lit] : {std::pair{-0.11f, true}, std::pair{-0.1f, false}, std::pair{-0.5f, true}}) {
        s.d().p_speed = s.d().p_targetSpeed = 20;
        s.d().p_accel = accel;
        s.d().SpeedCheck();
        EXPECT_EQ((s.car.car.LampMask & CarInstanceClass::BrakeLightBit) != 0, lit) << accel;
    }
}

TEST(CarDriverRules, SpeedCheckRunsEvery200MsFromTheFirstMove) {
    Solo s;
    s.d().p_speed = 10;
    s.d().p_targetSpeed = 20;
    s.d().Move(50);
    EXPECT_FLOAT_EQ(s.d().p_accel, 10);
    s.d().p_targetSpeed = 0;
    for (int i = 0; i < 3; ++i) {
        s.d().Move(50);
        EXPECT_FLOAT_EQ(s.d().p_accel, 10) << i;
    }
    s.d().Move(50);
    EXPECT_LT(s.d().p_accel, 0);
}

TEST(CarDriverRules, PhysicsIntegratesWithTheNewSpeedAndNeverReverses) {
    Solo s;
    s.d().speedCheckTimer = 1e9;
    s.d().p_speed = 10;
    s.d().p_accel = 2;
    s.d().DoPhysics(500);
    EXPECT_FLOAT_EQ(s.d().p_speed, 11);
    EXPECT_FLOAT_EQ(s.d().distanceAlongPath, 5.5f);
    EXPECT_NEAR(s.d().GetFrontPoint().x, 5.5f, 1e-4);
    s.d().p_accel = -20;
    s.d().DoPhysics(1000);
    EXPECT_FLOAT_EQ(s.d().p_speed, 0);
    EXPECT_FLOAT_EQ(s.d().distanceAlongPath, 5.5f);
}

TEST(CarDriverRules, SpeedLimitCommandSetsTheTarget) {
    Solo s;
    s.d().SetSpeedLimit(73);
    EXPECT_NEAR(s.d().p_targetSpeed, 20.2778f, 1e-3);
    EXPECT_FLOAT_EQ(s.d().StartSpeed, s.d().p_targetSpeed);
    s.d().p_speed = 20.28f;
    EXPECT_EQ(s.d().GetSpeedKmh(), 73);
}

TEST(CarDriverRules, CreationChecksItsArguments) {
    RoadLaneCurveClass lane(nullptr);
    Straight(lane, 100);
    TestCar car(36);
    ThreeDeeStudioClass notACar(nullptr);
    EXPECT_THROW(CarDriverClass(&notACar, 0, &lane), EAssertionFailed);
    EXPECT_THROW(CarDriverClass(&car.car, 5, &lane), EAssertionFailed);
    CarDriverClass& d = car.Drive(lane);
    EXPECT_FLOAT_EQ(d.p_speed, 10);
    EXPECT_FLOAT_EQ(d.p_targetSpeed, 10);
    EXPECT_EQ(d.DriverState.load(), CarDriverClass::_onRoad);
    EXPECT_EQ(lane.FirstDriver(), &d);
}
