// Signs and road trees placed on their roads by the generation: beside the edge of their side, across the
// carriageway for overhead signs, and turned to the road's direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "tests/roads/RoadTestSupport.h"
#include "view/controls/ZvProgressState.h"

using namespace road_test;

namespace {

class PlacementTest : public RoadTest {
protected:
    // One road from (350, 500) in the direction given, 300 m long, on no ground; its edges lie the fall
    // below its middle.
    void ReadRoad(double dx, double dz, double fall = 0) {
        SectionSpec section = DualCarriageway(1);
        section.points.front().y = section.points.back().y = -fall;
        Read(SceneSpec{{section}, {Straight(350, 500, 350 + 300 * dx, 500 + 300 * dz)}});
    }
    void Generate() {
        TZvProgressRecorder progress;
        project->Generate(_gfModels | _gfGround | _gfDisplay, &progress);
    }
    template <class T> T& Add(DBObjectArray& list, double distance) {
        auto object = std::make_unique<T>(project.get());
        object->SetRoad(&Road());
        object->Distance = distance;
        object->Position = ZvPointType{-1, -1, -1, 1};
        list.push_back(object.get());
        objects.push_back(std::move(object));
        return static_cast<T&>(*objects.back());
    }
    void TearDown() override {
        objects.clear();
        RoadTest::TearDown();
    }
    // Freed before the project, which forgets them as they go.
    std::vector<std::unique_ptr<ObjectInstanceClass>> objects;
};

TEST_F(PlacementTest, RoadTreesStandOffTheEdgeOfTheirSide) {
    ReadRoad(1, 0);
    struct Case {
        int32_t side;
        double offset;
    };
    const Case cases[] = {{0, 1}, {1, 1.5}, {2, 4}};
    std::vector<RoadTreeInstanceClass*> trees;
    for (const Case& c : cases) {
        RoadTreeInstanceClass& tree = Add<RoadTreeInstanceClass>(project->RoadTreeInstances, 100);
        tree.Placement = c.side;
        tree.Offset = c.offset;
        trees.push_back(&tree);
    }
    Generate();
    const double left = Road().GetEdgeOffset(true, 100), right = Road().GetEdgeOffset(false, 100);
    ASSERT_GT(left, right);
    for (size_t k = 0; k < trees.size(); ++k) {
        SCOPED_TRACE(cases[k].side);
        const RoadTreeInstanceClass& tree = *trees[k];
        if (cases[k].side > 1) {
            EXPECT_EQ(tree.Position.x, -1.0f);
            EXPECT_EQ(tree.Position.z, -1.0f);
            continue;
        }
        const double lateral = cases[k].side == 0 ? left - cases[k].offset : right + cases[k].offset;
        const ZvPointType expected = Road().GetPointAtOffset(100, lateral);
        EXPECT_NEAR(tree.Position.x, 450, 1e-3);
        EXPECT_NEAR(tree.Position.x, expected.x, 1e-3);
        EXPECT_NEAR(tree.Position.z, expected.z, 1e-3);
        EXPECT_NEAR(tree.Position.y, expected.y, 1e-3);
        EXPECT_NEAR(std::fabs(tree.Position.z - 500), std::fabs(lateral), 1e-3);
    }
    // The two sides lie on opposite sides of the road.
    EXPECT_LT((trees[0]->Position.z - 500) * (trees[1]->Position.z - 500), 0);
}

TEST_F(PlacementTest, SignsTakeTheirPlaceAndBoardExtentFromTheirPlacement) {
    // A crowned road: the height at the edge and beside it differ.
    ReadRoad(1, 0, 0.25);
    const uint8_t placements[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    std::vector<SignInstanceClass*> signs;
    for (uint8_t placement : placements) {
        SignInstanceClass& sign = Add<SignInstanceClass>(project->SignInstances, 120);
        sign.Placement = placement;
        sign.Offset = 1.5;
        sign.BoardWidth = 3;
        signs.push_back(&sign);
    }
    Generate();
    const double l = Road().GetEdgeOffset(true, 120), r = Road().GetEdgeOffset(false, 120);
    double e[4], lanesL, lanesR;
    Road().GetCarriagewayEdgesAt(false, 120, e[0], e[1], e[2], e[3], lanesL, lanesR);
    struct Expected {
        double lateral, heightAt, leftX, rightX;
    };
    const Expected expected[] = {
        {l, l - 1.5, -1.5, 1.5}, {0, e[0], e[0], e[1]}, {l, l, 0, l},
        {r, r + 1.5, -1.5, 1.5}, {0, e[3], e[2], e[3]}, {r, r, r, 0},
        {l, l, 0, l - r},        {r, r, r - l, 0},      {r, r + 1.5, -1.5, 1.5},
    };
    for (size_t k = 0; k < signs.size(); ++k) {
        SCOPED_TRACE(int(placements[k]));
        const SignInstanceClass& sign = *signs[k];
        const Expected& x = expected[k];
        const ZvPointType at = Road().GetPointAtOffset(120, x.lateral);
        const ZvPointType heightFrom = Road().GetPointAtOffset(120, x.heightAt);
        EXPECT_NEAR(sign.Position.x, at.x, 1e-3);
        EXPECT_NEAR(sign.Position.z, at.z, 1e-3);
        EXPECT_NEAR(sign.Position.y, heightFrom.y, 1e-3);
        EXPECT_NEAR(sign.LeftX, x.leftX, 1e-9);
        EXPECT_NEAR(sign.RightX, x.rightX, 1e-9);
    }
}

TEST_F(PlacementTest, HeadingFollowsTheRoadAndIsNegatedTowardsPositiveZ) {
    struct Case {
        double dx, dz, angle;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {{1, 0, 0}, {-1, 0, pi}, {0, 1, -pi / 2}, {0, -1, pi / 2}, {1, 1, -pi / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dz);
        objects.clear();
        ReadRoad(c.dx, c.dz);
        RoadTreeInstanceClass& tree = Add<RoadTreeInstanceClass>(project->RoadTreeInstances, 50);
        SignInstanceClass& sign = Add<SignInstanceClass>(project->SignInstances, 50);
        Generate();
        EXPECT_NEAR(tree.Angle, c.angle, 2e-3);
        EXPECT_NEAR(sign.Angle, c.angle, 2e-3);
    }
}

TEST_F(PlacementTest, ObjectsOfRoadsOutsideTheProjectStayWhereTheyAre) {
    ReadRoad(1, 0);
    RoadTreeInstanceClass& tree = Add<RoadTreeInstanceClass>(project->RoadTreeInstances, 100);
    tree.Placement = 0;
    RoadClass stray(nullptr);
    tree.SetRoad(&stray);
    Generate();
    EXPECT_EQ(tree.Position.x, -1.0f);
    EXPECT_EQ(tree.Angle, 0.0);
}

} // namespace
