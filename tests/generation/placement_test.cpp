// Signs and road trees placed on their roads by the generation: beside the edge of their side, across the
// carriageway for overhead signs, and turned to the road's direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "scenery/SceneryObjects.h"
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

// The road runs along +x at a height of 100 m, with one 2.5 m lane each way: its left edge lies 2.5 m to the
// left (towards -z), its right edge 2.5 m to the right. A tree stands its offset further out.
TEST_F(PlacementTest, RoadTreesStandOffTheEdgeOfTheirSide) {
    ReadRoad(1, 0);
    struct Case {
        int32_t side;
        double offset;
        float z; // -1: left where it was
    };
    const Case cases[] = {{0, 1, 496.5f}, {1, 1.5, 504.0f}, {2, 4, -1}};
    std::vector<RoadTreeInstanceClass*> trees;
    for (const Case& c : cases) {
        RoadTreeInstanceClass& tree = Add<RoadTreeInstanceClass>(project->RoadTreeInstances, 100);
        tree.Placement = c.side;
        tree.Offset = c.offset;
        trees.push_back(&tree);
    }
    Generate();
    for (size_t k = 0; k < trees.size(); ++k) {
        SCOPED_TRACE(cases[k].side);
        const RoadTreeInstanceClass& tree = *trees[k];
        if (cases[k].z < 0) {
            EXPECT_EQ(tree.Position.x, -1.0f);
            EXPECT_EQ(tree.Position.z, -1.0f);
            continue;
        }
        EXPECT_NEAR(tree.Position.x, 450, 1e-3);
        EXPECT_NEAR(tree.Position.z, cases[k].z, 1e-3);
        EXPECT_NEAR(tree.Position.y, 100, 1e-3);
    }
}

TEST_F(PlacementTest, SignsTakeTheirPlaceAndBoardExtentFromTheirPlacement) {
    // A crowned road: its edges lie 0.25 m below its middle, so a height taken beside the edge differs.
    ReadRoad(1, 0, 0.25);
    struct Case {
        uint8_t placement;
        double lateral, y, leftX, rightX;
    };
    // Boards 3 m wide, 1.5 m off their edge where the placement takes an offset.
    const Case cases[] = {
        {0, 2.5, 99.9, -1.5, 1.5},  {1, 0, 99.75, -2.5, 0},  {2, 2.5, 99.75, 0, 2.5},
        {3, -2.5, 99.9, -1.5, 1.5}, {4, 0, 99.75, 0, 2.5},   {5, -2.5, 99.75, -2.5, 0},
        {6, 2.5, 99.75, 0, 5},      {7, -2.5, 99.75, -5, 0}, {9, -2.5, 99.9, -1.5, 1.5},
    };
    std::vector<SignInstanceClass*> signs;
    for (const Case& c : cases) {
        SignInstanceClass& sign = Add<SignInstanceClass>(project->SignInstances, 120);
        sign.Placement = c.placement;
        sign.Offset = 1.5;
        sign.BoardWidth = 3;
        signs.push_back(&sign);
    }
    Generate();
    for (size_t k = 0; k < signs.size(); ++k) {
        SCOPED_TRACE(int(cases[k].placement));
        const SignInstanceClass& sign = *signs[k];
        EXPECT_NEAR(sign.Position.x, 470, 1e-3);
        EXPECT_NEAR(sign.Position.z, 500 - cases[k].lateral, 1e-3);
        EXPECT_NEAR(sign.Position.y, cases[k].y, 1e-3);
        EXPECT_NEAR(sign.LeftX, cases[k].leftX, 1e-9);
        EXPECT_NEAR(sign.RightX, cases[k].rightX, 1e-9);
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

// Road models by side, offset and distance, on the road along +x at 100 m with its edges 2.5 m either
// side: the offset counts outward from the edge, as for road trees; a negative one moves the model in.
TEST_F(PlacementTest, RoadModelsStandByTheirSideOffsetAndDistance) {
    ReadRoad(1, 0);
    struct Case {
        uint8_t side;
        double offset, distance;
        float x, z; // -1: left where it was
    };
    const Case cases[] = {{0, 1, 100, 450, 496.5f}, {1, 1.5, 200, 550, 504.0f}, {0, -2, 30, 380, 499.5f},
                          {1, 0, 250, 600, 502.5f}, {2, 4, 100, -1, -1},        {255, 1, 100, -1, -1}};
    std::vector<RoadModelInstanceClass*> models;
    for (const Case& c : cases) {
        RoadModelInstanceClass& model = Add<RoadModelInstanceClass>(project->RoadModelInstances, c.distance);
        model.placement = c.side;
        model.offset = c.offset;
        models.push_back(&model);
    }
    Generate();
    for (size_t k = 0; k < models.size(); ++k) {
        SCOPED_TRACE(k);
        const RoadModelInstanceClass& model = *models[k];
        EXPECT_NEAR(model.Angle, 0, 1e-6) << "heading in radians along the road";
        if (cases[k].z < 0) {
            EXPECT_EQ(model.Position.x, -1.0f);
            EXPECT_EQ(model.Position.z, -1.0f);
            continue;
        }
        EXPECT_NEAR(model.Position.x, cases[k].x, 1e-3);
        EXPECT_NEAR(model.Position.z, cases[k].z, 1e-3);
        EXPECT_NEAR(model.Position.y, 100, 1e-3);
    }
    // Along a road heading -z the heading is a quarter turn, in radians.
    objects.clear();
    ReadRoad(0, -1);
    RoadModelInstanceClass& turned = Add<RoadModelInstanceClass>(project->RoadModelInstances, 50);
    turned.placement = 1;
    Generate();
    EXPECT_NEAR(turned.Angle, std::numbers::pi / 2, 2e-3);
    EXPECT_NEAR(turned.Position.x, 352.5, 1e-3) << "the right edge of a road heading -z lies towards +x";
    EXPECT_NEAR(turned.Position.z, 450, 1e-3);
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
