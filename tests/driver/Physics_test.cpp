#include <cmath>

#include <gtest/gtest.h>

#include "DriverTestSupport.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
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

namespace {
// A car of a model group with a wheel base, its speed held (no speed decisions).
struct Vehicle {
    TestCar car{36};
    Vehicle(RoadLaneCurveClass& lane, ModelGroupType group, float wheelBase, float speed) {
        car.model.ModelGroup = group;
        car.car.WheelBase = wheelBase;
        car.Drive(lane);
        d().speedCheckTimer = 1e9;
        d().p_speed = speed;
        d().p_accel = 0;
    }
    CarDriverClass& d() { return car.D(); }
};

float PlanHeading(const ZvPointType& from, const ZvPointType& to) {
    return std::atan2(to.z - from.z, to.x - from.x);
}
} // namespace

TEST(CarDriverKinds, ARailwayCarAimsAtTheRailPointOneWheelBaseAwayOthersAtTheirOwnRule) {
    // On a 50 m circle the rail point 10 m away in a straight line lies 100 asin(0.1) m along the rail.
    constexpr float R = 50, W = 10;
    RoadLaneCurveClass lane(nullptr);
    Arc(lane, R, 120, 0.5f);
    Vehicle rail(lane, ModelGroupType::_RailroadModel, W, 10);
    rail.d().DoPhysics(2000);
    const ZvPointType front = rail.d().GetFrontPoint();
    const ZvPointType aim = rail.d().GetAimPoint();
    EXPECT_NEAR(VectorDistance(front, aim), W, 0.01);
    ZvPointType onRail;
    lane.PositionAt(onRail, rail.d().distanceAlongPath + 2 * R * std::asin(W / (2 * R)));
    EXPECT_NEAR(VectorDistance(aim, onRail), 0, 0.03);

    struct Case {
        const char* what;
        ModelGroupType group;
        float wheelBase;
        float aimAlong; // metres along the lane, or -1 for the bicycle model's body line
    } cases[] = {
        {"railway without a wheel base: 3 m along", ModelGroupType::_RailroadModel, 0, 3},
        {"general model: 3 m along even with a wheel base", ModelGroupType::_GeneralModel, 4, 3},
        {"vehicle without a wheel base or a model: 3 m along", ModelGroupType::_VehicleModel, 0, 3},
        {"vehicle: along its body by the wheel base", ModelGroupType::_VehicleModel, 4, -1},
        {"cab: along its body by the wheel base", ModelGroupType::_CabModel, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadLaneCurveClass arc(nullptr);
        Arc(arc, R, 120, 0.5f);
        Vehicle v(arc, c.group, c.wheelBase, 10);
        if (c.group == ModelGroupType::_VehicleModel && c.wheelBase == 0) v.car.car.Model = nullptr;
        v.d().DoPhysics(2000);
        const ZvPointType f = v.d().GetFrontPoint(), a = v.d().GetAimPoint();
        if (c.aimAlong >= 0) {
            ZvPointType expected;
            arc.PositionAt(expected, v.d().distanceAlongPath + c.aimAlong);
            EXPECT_NEAR(VectorDistance(a, expected), 0, 1e-3);
        } else {
            EXPECT_NEAR(VectorDistance(f, a), c.wheelBase, 1e-3);
            const ZvPointType body = v.d().bodyDirection;
            EXPECT_NEAR(PlanHeading(f, a), std::atan2(body.z, body.x), 1e-4);
        }
    }
}

// A vehicle without a wheel base rides on the two points of its path 0.9 of its length apart about its
// middle: on a crossing's tight bend a 10.5 m bus keeps its ends within 0.3 m of the path's line and its
// middle cuts in under a metre, where aimed along its path 3 m ahead of its middle its rear swung 1.7 m
// out, across the line between two lanes. Its place along the path stays where it drives.
TEST(CarDriverKinds, AVehicleWithoutAWheelBaseKeepsItsBodyWithinItsPathOnABend) {
    constexpr float R = 12;
    struct Case {
        const char* what;
        float front, rear;
    } cases[] = {
        {"a bus with its reference point in the middle", 5.25f, 5.25f},
        {"a van with its reference point at the rear axle", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadLaneCurveClass arc(nullptr);
        Arc(arc, R, 40, 0.25f);
        Vehicle v(arc, ModelGroupType::_VehicleModel, 0, 5);
        v.car.model.Maximum.z = c.front;
        v.car.model.Minimum.z = -c.rear;
        for (int step = 0; step < 4; ++step)
            v.d().DoPhysics(1000);
        ASSERT_NEAR(v.d().distanceAlongPath, 20, 1e-3);
        ZvPointType onPath;
        arc.PositionAt(onPath, 20);
        EXPECT_NEAR(VectorDistance(v.d().frontPoint, onPath), 0, 1e-3);
        const ZvPointType body = v.d().GetFrontPoint(), aim = v.d().GetAimPoint();
        const ZvPointType unit = VectorNormalise(VectorSubtract(aim, body));
        // Out from the circle's centre (0, R) in plan: above 0 outside the path's line.
        const auto out = [&](float along) {
            const ZvPointType p = VectorAdd(body, VectorScale(unit, along));
            return std::hypot(p.x, p.z - R) - R;
        };
        // The chord between the points 0.45 of the length along the bend either side of the middle.
        const float length = c.front + c.rear, chord = R * std::cos(0.45f * length / R);
        const float ends = std::hypot(chord, length / 2) - R, middle = chord - R;
        EXPECT_NEAR(out(c.front), ends, 0.02f);
        EXPECT_NEAR(out(-c.rear), ends, 0.02f);
        EXPECT_NEAR(out((c.front - c.rear) / 2), middle, 0.02f);
        if (c.front == c.rear) {
            EXPECT_LT(ends, 0.3f);
            EXPECT_GT(middle, -1);
        }
    }
}

TEST(CarDriverKinds, ARailwayCarsAimReachesOnAcrossThePathfinderAhead) {
    // The chord ahead is measured along the route the car will take, chosen as the probes reach it.
    RoadLaneCurveClass a(nullptr), b(nullptr), other(nullptr);
    Straight(a, 100);
    Straight(b, 200, 0, 10, 100);
    Straight(other, 200, 4, 10, 100);
    RoadLanePathfinderClass pf(nullptr, 0);
    a.SetEndPathfinder(&pf);
    pf.AddRoute(&b, 1, 0, 0);
    pf.AddRoute(&other, 0, 0, 0);
    Vehicle rail(a, ModelGroupType::_RailroadModel, 12, 20);
    for (int step = 0; step < 60; ++step) {
        rail.d().DoPhysics(200);
        ASSERT_FALSE(rail.d().Finished);
        EXPECT_NEAR(rail.d().GetFrontPoint().z, 0, 1e-4) << step;
        EXPECT_NEAR(rail.d().GetAimPoint().z, 0, 1e-3) << step;
    }
    EXPECT_EQ(rail.d().currentEntry->Curve, static_cast<IZvDrivableCurve*>(&b));
}

TEST(CarDriverKinds, AMotorcycleLeansIntoTheBendAtAtMostFiveRadiansASecond) {
    constexpr float R = 50;
    struct Case {
        const char* what;
        bool motorcycle;
        float speed;
        double dT;
        float expected; // -1: the full lean
    } cases[] = {
        {"not a motorcycle: the lane's bank", false, 15, 100, 0},
        {"50 ms: limited to 0.25 rad", true, 15, 50, 0.25f},
        {"100 ms: the full lean", true, 15, 100, -1},
        {"lean within half a radian a second of the bank: unchanged", true, 1, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadLaneCurveClass lane(nullptr);
        Arc(lane, R, 200, 0.5f);
        Vehicle bike(lane, ModelGroupType::_VehicleModel, 1.4f, c.speed);
        bike.car.car.Motorcycle = c.motorcycle;
        PlaceAt(bike.d(), 20);
        bike.d().DoPhysics(c.dT);
        const float curvature = lane.CurvatureAt(bike.d().distanceAlongPath);
        const float lean = std::atan(c.speed * c.speed * curvature / 9.81f);
        ASSERT_GT(std::fabs(lean), 0.4f * (c.speed > 10)); // the bend is sharp enough to show the limit
        const float expected = c.expected < 0 ? lean : std::copysign(c.expected, lean);
        EXPECT_NEAR(bike.d().BankAngle.load(), expected, 1e-4);
        EXPECT_NEAR(bike.car.car.GetRollAngle(), expected, 1e-4);
    }
}

TEST(CarDriverKinds, ATrailerStraightensBehindItsCabAndPitchesOverACrest) {
    constexpr float pivot = 4, trailerBase = 8;
    RoadLaneCurveClass lane(nullptr);
    // Flat for 100 m, then rising 1 in 10.
    for (float d = 0; d <= 300; d += 2)
        lane.AddPoint(P(d, d > 100 ? (d - 100) * 0.1f : 0, 0), 1, 0, 0);
    ThreeDeeStudioClass trailer(nullptr);
    Vehicle cab(lane, ModelGroupType::_CabModel, 3, 10);
    cab.car.car.TrailerModel = &trailer;
    cab.car.car.TrailerPivot = pivot;
    cab.car.car.TrailerWheelBase = trailerBase;
    PlaceAt(cab.d(), 40);
    // The trailer swung out by 0.3 rad follows the cab back in line: each metre takes off sin(yaw) / 8.
    double yaw = 0.3;
    cab.car.car.TrailerYaw = yaw;
    for (int step = 0; step < 5; ++step) {
        cab.d().DoPhysics(100); // 1 m a step, the cab already in line with the lane
        yaw -= 1 * std::sin(yaw) / trailerBase;
        EXPECT_NEAR(cab.car.car.TrailerYaw, yaw, 1e-5) << step;
        EXPECT_NEAR(cab.car.car.TrailerPitch, 0, 1e-6) << step;
    }
    // Cab on the grade, hitch and trailer wheels still on the flat: the cab pitches up, the trailer not.
    const float cases[] = {102, 106, 112, 130};
    for (float at : cases) {
        PlaceAt(cab.d(), at - 1);
        cab.d().DoPhysics(100);
        const float d = cab.d().distanceAlongPath;
        ZvPointType f, h, t;
        lane.PositionAt(f, d);
        lane.PositionAt(h, d - pivot);
        lane.PositionAt(t, d - pivot - trailerBase);
        const double expected =
            std::asin((f.y - h.y) / VectorDistance(f, h)) - std::asin((h.y - t.y) / VectorDistance(h, t));
        EXPECT_NEAR(cab.car.car.TrailerPitch, expected, 1e-4) << at;
    }
    EXPECT_NEAR(cab.car.car.TrailerPitch, 0, 1e-4); // all on the grade again
    // A trailer without a wheel base cannot be steered: it keeps its angle.
    cab.car.car.TrailerWheelBase = 0;
    cab.car.car.TrailerYaw = 0.2;
    cab.d().DoPhysics(100);
    EXPECT_DOUBLE_EQ(cab.car.car.TrailerYaw, 0.2);
    cab.car.car.TrailerWheelBase = trailerBase;
    // Without its trailer model the cab pulls nothing.
    cab.car.car.TrailerModel = nullptr;
    cab.car.car.TrailerYaw = 0.2;
    cab.d().DoPhysics(100);
    EXPECT_DOUBLE_EQ(cab.car.car.TrailerYaw, 0.2);
}
