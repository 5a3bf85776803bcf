// The walker on the demo scene's straight roads: where it is placed, how the arrow steps move it,
// and that its eye stays at its height above the road surface that the chunks draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/helpers/ZvVector.h"
#include "intersections/TrafficRules.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/PedestrianClass.h"
#include "tests/demo/DemoSuite.h"
#include "view/opengl/GLCamera.h"

namespace {

// Height of the highest drawn road surface of the road under plan point (x, z), from its chunks'
// quads; none when no quad lies over the point.
std::optional<double> DrawnSurfaceUnder(RoadClass& road, double x, double z) {
    // Stays empty until a triangle covers the point, so a missing surface cannot be taken for one
    // at height 0.
    std::optional<double> best;
    // Finds the weights of the three corners in plan and mixes their heights with them. For
    // corners (0,0), (1,0), (0,1) and the point (0.25, 0.25), d is 1 and the weights are 0.5, 0.25
    // and 0.25. A negative weight means the point is outside.
    auto tryTriangle = [&](const ZvPointType& a, const ZvPointType& b, const ZvPointType& c) {
        const double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        // A triangle with almost no area in plan, such as an upright face, has no single height
        // under a point and would divide by nearly zero.
        if (std::fabs(d) < 1e-6) return;
        const double l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
        const double l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
        const double l3 = 1 - l1 - l2;
        // The small negative limit keeps a point on the edge between two triangles from being
        // refused by both through rounding.
        constexpr double e = -1e-6;
        if (l1 < e || l2 < e || l3 < e) return;
        const double h = l1 * a.y + l2 * b.y + l3 * c.y;
        if (!best || h > *best) best = h;
    };
    // Chunks and quads are both numbered from 1, so place 0 is skipped in each.
    for (int32_t i = 1; i <= road.ChunkCount(); ++i) {
        const RoadChunkClass& chunk = *road.chunks[size_t(i)];
        for (size_t q = 1; q < chunk.quads.size(); ++q) {
            const QuadType& quad = chunk.quads[q];
            // Two triangles that share the diagonal from corner1 to corner3 cover the quad, even
            // when its corners are not in one plane.
            tryTriangle(quad.corner1, quad.corner2, quad.corner3);
            tryTriangle(quad.corner1, quad.corner3, quad.corner4);
        }
    }
    return best;
}

// Puts a walker on road 1 of the demo scene, 30 m along it with the eye 1.5 m up. Tests set the
// steps or the line of sight and then call UpdateCamera, which moves the walker and carries the
// camera with it.
class PedestrianWalk : public demo_scene::DemoSuite {
protected:
    void SetUp() override {
        // Must come first, as the project used on the next line is set up by the base class.
        DemoSuite::SetUp();
        road = project->GetRoad(1);
        camera.Eye = GLPointClass(0, 0, 0, 1);
        camera.ViewPoint = GLPointClass(1, 0, 0, 1);
        walker.roadNumber = 1;
        walker.distance = 30;
        walker.eyeHeight = 1.5;
        // Asks for a first placement: the next UpdateCamera puts the walker at the road's edge and
        // clears the flag.
        walker.placed = true;
    }
    // Turns the line of sight to a plan angle from the road's heading, keeping the eye.
    void LookAtRoadAngle(double degrees) {
        // The heading is taken from two plan points 10 m apart at the walker's distance, so that
        // distance must be set before the call. Positive angles turn to the right, and the plan's
        // y is the scene's z. The new view point is level with the eye and 2 m away.
        const TPoint2D a = road->PlanPointAtDistance(walker.distance);
        const TPoint2D b = road->PlanPointAtDistance(walker.distance + 10);
        const double h = std::atan2(b.y - a.y, b.x - a.x) + degrees * M_PI / 180;
        camera.ViewPoint = GLPointClass(float(camera.Eye.x + 2 * std::cos(h)), camera.Eye.y,
                                        float(camera.Eye.z + 2 * std::sin(h)), 1);
    }
    RoadClass* road = nullptr;
    GLCameraClass camera{nullptr};
    PedestrianClass walker;
};

TEST_F(PedestrianWalk, IsPlacedAtTheEdgeOfTheDrivingSideLookingAlongTheRoad) {
    ASSERT_FALSE(project->DrivesOnRight()) << "the demo is a left-hand traffic scene";
    walker.UpdateCamera(camera);
    EXPECT_FALSE(walker.placed);
    EXPECT_DOUBLE_EQ(walker.lateral, road->GetEdgeOffset(true, 30));
    // Offsets to the left of the road are positive and those to the right negative; the step tests
    // below rely on these signs.
    EXPECT_GT(walker.lateral, 0);
    const ZvPointType foot = road->GetPointAtOffset(30, walker.lateral);
    EXPECT_NEAR(camera.Eye.x, foot.x, 0.01);
    EXPECT_NEAR(camera.Eye.z, foot.z, 0.01);
    // The view point lies 2 m in front of the eye, so on a straight road it is at 30 + 2 = 32 m
    // with the same offset.
    const ZvPointType ahead = road->GetPointAtOffset(32, walker.lateral);
    EXPECT_NEAR(camera.ViewPoint.x, ahead.x, 0.01);
    EXPECT_NEAR(camera.ViewPoint.z, ahead.z, 0.01);
    EXPECT_FLOAT_EQ(camera.ViewPoint.y, camera.Eye.y) << "at eye level";
}

TEST_F(PedestrianWalk, InRightHandTrafficIsPlacedAtTheRightEdge) {
    // The left-hand rules are set aside and put back right after the camera update, so the checks
    // below run on the unchanged scene.
    std::unique_ptr<TrafficRulesClass> leftHand = std::move(project->trafficRules);
    project->trafficRules = project->CreateTrafficRules(TrafficControlCountryType::_Korea);
    ASSERT_TRUE(project->DrivesOnRight());
    walker.UpdateCamera(camera);
    project->trafficRules = std::move(leftHand);
    EXPECT_DOUBLE_EQ(walker.lateral, road->GetEdgeOffset(false, 30));
    EXPECT_LT(walker.lateral, 0);
    const ZvPointType foot = road->GetPointAtOffset(30, walker.lateral);
    EXPECT_NEAR(camera.Eye.x, foot.x, 0.01);
    EXPECT_NEAR(camera.Eye.z, foot.z, 0.01);
}

TEST_F(PedestrianWalk, KeepsTheEyeAtItsHeightAboveTheDrawnRoadSurface) {
    walker.UpdateCamera(camera);
    // A metre in from the kerb side and then across the carriageway, then along it for 40 m.
    walker.lateral -= 1;
    int checked = 0;
    // ASSERT_TRUE leaves only this lambda, so the loops would go on after a missing surface. The
    // count at the end makes sure that enough heights were compared.
    auto check = [&](const char* what) {
        const std::optional<double> surface = DrawnSurfaceUnder(*road, camera.Eye.x, camera.Eye.z);
        ASSERT_TRUE(surface) << what << " at " << walker.distance << ", " << walker.lateral;
        EXPECT_NEAR(camera.Eye.y - *surface, 1.5, 0.01)
            << what << " at " << walker.distance << ", " << walker.lateral;
        ++checked;
    };
    // Looking to the right makes forward steps cross the road: 40 steps of 0.1 m give 4 m, checked
    // at every fourth step, 10 times.
    LookAtRoadAngle(90);
    walker.UpdateCamera(camera);
    for (int i = 0; i < 40; ++i) {
        walker.forwardStep = 0.1;
        walker.UpdateCamera(camera);
        if (i % 4 == 0) check("across");
    }
    // Looking along the road again, 400 steps of 0.1 m lead from 30 m to 70 m. With a check at
    // every twentieth step this adds 20, for the 30 required in all.
    LookAtRoadAngle(0);
    for (int i = 0; i < 400; ++i) {
        walker.forwardStep = 0.1;
        walker.UpdateCamera(camera);
        if (i % 20 == 0) check("along");
    }
    EXPECT_NEAR(walker.distance, 70, 1e-6);
    EXPECT_GE(checked, 30);
}

TEST_F(PedestrianWalk, StepsResolveAlongAndAcrossTheRoad) {
    walker.UpdateCamera(camera);
    // Two metres in from the edge leave room for steps to either side without being stopped by the
    // road's border.
    walker.lateral -= 2;
    walker.UpdateCamera(camera);
    struct Case {
        const char* what;
        double lookAngle;
        double forward, sideways;
        double dDistance, dLateral;
    } cases[] = {
        {"ahead along the road", 0, 0.1, 0, 0.1, 0},
        {"backward along the road", 0, -0.1, 0, -0.1, 0},
        {"looking across to the left, up moves left", -90, 0.1, 0, 0, 0.1},
        {"looking across to the right, up moves right", 90, 0.1, 0, 0, -0.1},
        {"looking along, left steps left", 0, 0, 0.1, 0, 0.1},
        {"looking along, right steps right", 0, 0, -0.1, 0, -0.1},
    };
    for (const Case& c : cases) {
        LookAtRoadAngle(c.lookAngle);
        // The cases run on from each other, so each one is measured against the position just
        // before its step.
        const double d0 = walker.distance, l0 = walker.lateral;
        walker.forwardStep = c.forward;
        walker.sidewaysStep = c.sideways;
        walker.UpdateCamera(camera);
        EXPECT_NEAR(walker.distance - d0, c.dDistance, 1e-3) << c.what;
        EXPECT_NEAR(walker.lateral - l0, c.dLateral, 1e-3) << c.what;
        // A step is used up by one update; otherwise the walker would drift on with every further
        // call.
        EXPECT_EQ(walker.forwardStep, 0) << c.what;
        EXPECT_EQ(walker.sidewaysStep, 0) << c.what;
    }
    // The line of sight keeps its direction, 2 m from the eye.
    LookAtRoadAngle(30);
    // Looks downward with a line of length sqrt(4 + 1) = 2.236. After the step it is shortened to
    // 2 m, so the view point should be 2 / 2.236 = 0.894 m below the eye.
    camera.ViewPoint.y = camera.Eye.y - 1;
    const double lx = camera.ViewPoint.x - camera.Eye.x, ly = camera.ViewPoint.y - camera.Eye.y,
                 lz = camera.ViewPoint.z - camera.Eye.z;
    const double l = std::sqrt(lx * lx + ly * ly + lz * lz);
    walker.forwardStep = 0.1;
    walker.UpdateCamera(camera);
    EXPECT_NEAR(camera.ViewPoint.x - camera.Eye.x, 2 * lx / l, 1e-4);
    EXPECT_NEAR(camera.ViewPoint.y - camera.Eye.y, 2 * ly / l, 1e-4);
    EXPECT_NEAR(camera.ViewPoint.z - camera.Eye.z, 2 * lz / l, 1e-4);
}

// Steps that would leave the road end exactly on its border. With 0.1 m from 0.05 m before the end
// the walker stops at the length, not 0.05 m beyond it, and the same holds at the start and at
// both edges.
TEST_F(PedestrianWalk, StaysOnTheRoad) {
    walker.UpdateCamera(camera);
    const double length = road->GetLength();
    struct Case {
        const char* what;
        double lookAngle, at, step;
        double distance;
    } cases[] = {
        {"past the end stops at the road's length", 0, length - 0.05, 0.1, length},
        {"backward past the start stops at 0", 0, 0.05, -0.1, 0},
        {"forward from the end stays there", 0, length, 0.1, length},
    };
    for (const Case& c : cases) {
        // Set before the line of sight, since the road's heading is measured at this distance.
        walker.distance = c.at;
        LookAtRoadAngle(c.lookAngle);
        walker.forwardStep = c.step;
        walker.UpdateCamera(camera);
        EXPECT_DOUBLE_EQ(walker.distance, c.distance) << c.what;
    }
    walker.distance = 30;
    const double left = road->GetEdgeOffset(true, 30), right = road->GetEdgeOffset(false, 30);
    ASSERT_LT(right, 0);
    walker.lateral = left - 0.05;
    walker.sidewaysStep = 0.1;
    LookAtRoadAngle(0);
    walker.UpdateCamera(camera);
    EXPECT_DOUBLE_EQ(walker.lateral, left) << "not beyond the left edge";
    walker.lateral = right + 0.05;
    walker.sidewaysStep = -0.1;
    walker.UpdateCamera(camera);
    EXPECT_DOUBLE_EQ(walker.lateral, right) << "not beyond the right edge";
}

// An unknown road number is replaced by 1 and forces a new placement, even though placed is false
// here. The distance of 30 m is kept, as the expected edge offset shows.
TEST_F(PedestrianWalk, RoadNumbersOutsideTheSceneFallBackToTheFirstRoad) {
    walker.roadNumber = project->GetRoadCount() + 1;
    walker.placed = false;
    walker.lateral = 0;
    walker.UpdateCamera(camera);
    EXPECT_EQ(walker.roadNumber, 1);
    EXPECT_DOUBLE_EQ(walker.lateral, road->GetEdgeOffset(true, 30)) << "placed anew";

    // Without a project the update returns before using the step, so the step is still pending and
    // the eye has not moved.
    CurrentProject = nullptr;
    const GLPointClass eye = camera.Eye;
    walker.forwardStep = 0.1;
    walker.UpdateCamera(camera);
    EXPECT_EQ(camera.Eye.x, eye.x) << "nothing without a project";
    EXPECT_EQ(walker.forwardStep, 0.1);
}

} // namespace
