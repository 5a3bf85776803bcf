// The traffic checker on cars placed by hand: two cars collide when their bodies (and trailers) overlap
// in plan, wherever their middles are, unless they follow each other in a lane.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/driver/DriverTestSupport.h"
#include "tools/kavro-inspect/TrafficChecker.h"

namespace {

using drivertest::P;

// A straight lane along +z at x, from z0 on.
void AlongZ(RoadLaneCurveClass& curve, float x, float z0, float length) {
    for (float d = 0; d <= length + 1e-3f; d += 10)
        curve.AddPoint(P(x, 0, z0 + d), 1, 0, 0);
}

struct Model {
    ThreeDeeStudioClass model{nullptr};
    // Built along +z about its reference point.
    Model(float front, float rear, float width) {
        model.ModelGroup = ModelGroupType::_VehicleModel;
        model.Maximum = P(width / 2, 2, front);
        model.Minimum = P(-width / 2, 0, -rear);
    }
};

class TrafficCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentProject = &project;
        drivertest::Straight(east, 100);
        AlongZ(north, 50, -50, 100);
    }
    void TearDown() override {
        project.ResetTraffic();
        CurrentProject = nullptr;
    }
    // A car of the model whose reference point stands at the distance along the lane.
    CarInstanceClass* Place(ThreeDeeStudioClass& model, RoadLaneCurveClass& lane, float at) {
        auto* car = new CarInstanceClass(&project);
        car->Model = &model;
        car->Driver = std::make_unique<CarDriverClass>(car, 0.0f, &lane);
        car->Driver->Name = "car" + std::to_string(++made);
        project.AddMovingObject(car);
        // Further along than every car placed before on the lane: the queue stays in order.
        drivertest::PlaceAt(*car->Driver, at);
        car->Driver->DoPhysics(0);
        return car;
    }
    TrafficChecker Check() {
        TrafficChecker checker;
        checker.Check(project, 0.2);
        return checker;
    }

    ProjectClass project{nullptr};
    RoadLaneCurveClass east{nullptr}, north{nullptr};
    Model bus{5.25f, 5.25f, 2.5f}, hatchback{2, 2, 1.8f}, cab{2, 2, 2.5f}, trailer{0, 8, 2.5f};
    int made = 0;
};

TEST_F(TrafficCheckerTest, CarsCrossingCollideWhenTheirBodiesOverlapWhereverTheirMiddlesAre) {
    struct Case {
        const char* what;
        float northAt;
        int collisions;
    } cases[] = {
        // The bus's middle at (47, 0), reaching to x = 52.25 and z = 1.25; the hatchback's at (50, z).
        {"its nose 0.75 m into the bus's side, the middles 3.9 m apart", 52.5f, 1},
        {"its nose 0.25 m clear of the bus", 53.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(bus.model, east, 47);
        Place(hatchback.model, north, c.northAt);
        const TrafficChecker checker = Check();
        EXPECT_EQ(checker.collisions, c.collisions);
        EXPECT_EQ(checker.overlaps, 0);
        EXPECT_EQ(checker.lost, 0);
        project.ResetTraffic();
    }
}

TEST_F(TrafficCheckerTest, ATrailerCollidesAsItsCabDoes) {
    CarInstanceClass* truck = Place(cab.model, east, 56);
    truck->TrailerModel = &trailer.model;
    // Hitched a metre behind the cab's nose: the trailer reaches back from x = 55 to x = 47.
    truck->TrailerPivot = 3;
    Place(hatchback.model, north, 52.5f);
    EXPECT_EQ(Check().collisions, 1) << "the trailer's side, not the cab";
    truck->TrailerModel = nullptr;
    EXPECT_EQ(Check().collisions, 0);
}

TEST_F(TrafficCheckerTest, SideBySideBodiesOnTwoLanesCollide) {
    // A lane 2.2 m to the right of the bus's (heading east, its right is +z).
    RoadLaneCurveClass beside{nullptr};
    drivertest::Straight(beside, 100, 2.2f);
    Model lopsided{2.5f, 2.5f, 0};
    lopsided.model.Minimum.x = -0.2f;
    lopsided.model.Maximum.x = 2.3f;
    struct Case {
        const char* what;
        ThreeDeeStudioClass& model;
        int collisions;
    } cases[] = {
        {"a bus as wide as the buses, 2.2 m apart", bus.model, 1},
        {"a hatchback", hatchback.model, 0},
        {"a van reaching 2.3 m to its left, toward the bus", lopsided.model, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(bus.model, east, 30);
        Place(c.model, beside, 33);
        EXPECT_EQ(Check().collisions, c.collisions);
        project.ResetTraffic();
    }
}

TEST_F(TrafficCheckerTest, CarsOfOneLaneOverlapRatherThanCollide) {
    Place(bus.model, east, 30);
    Place(bus.model, east, 31);
    const TrafficChecker checker = Check();
    EXPECT_EQ(checker.collisions, 0);
    EXPECT_EQ(checker.overlaps, 1);
}

} // namespace
