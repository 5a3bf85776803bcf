/*
 * Checks placed trees: each takes its switches and age from a type, grows a copy of that type from
 * its own seed, and is then drawn, measured, cloned, described or shown on the plan. Growth and
 * wind rates follow RebuildTree, so a changed seed, age or wind shows only after that call, and
 * the bounds follow UpdateBounds in the same way. Place puts a tree into the project's list,
 * through which the project's frame reaches it. The last test reads trees from scene text instead
 * of building them in code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "platform/DebugLog.h"
#include "scenery/PalmTree3D.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DDrawing.h"
#include "scenery/Tree3DInstance.h"
#include "tests/project/SceneText.h"
#include "tests/treedrawing/TreeTestSupport.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace tree_test {

// The trunk's ring vertices, which differ when anything of the shape differs.
std::vector<float> Shape(const Tree3DClass& tree) {
    // Shapes are compared exactly, without a tolerance: equal seeds repeat the same arithmetic and
    // so give the same floats.
    std::vector<float> points{float(tree.trunk->length), float(tree.trunk->branchCount)};
    for (const auto& ring : tree.trunk->rings)
        for (const ZvPointType& v : ring.vertices)
            points.insert(points.end(), {v.x, v.y, v.z});
    return points;
}

class TreeInstance : public TreeDrawing {
protected:
    // A placed tree of the type, made as the project places one.
    Tree3DInstanceclass& Place(Tree3DClass& type, float x, float y, float z) {
        // The constructor already grows the tree, so the type has to be set up before Place is
        // called. The list holds a plain pointer, and deleting the tree takes it out again.
        auto* tree = new Tree3DInstanceclass(&type);
        tree->Position = {x, y, z, 1};
        // Has to follow the position, as the centre is computed from it.
        tree->UpdateBounds();
        project->Tree3DInstances.push_back(tree);
        return *tree;
    }
};

TEST_F(TreeInstance, APlacedTreeTakesItsTypesSwitchesAndAgeAndGrowsItsOwnCopy) {
    Tree3DClass& type = Type();
    type.defaultShowLeaves = false;
    type.defaultShowBlossoms = true;
    type.defaultMoveLeaves = true;
    type.defaultMoveBranches = true;
    type.DesignedAge = 7;
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    EXPECT_EQ(tree.species, &type);
    EXPECT_FALSE(tree.showLeaves);
    EXPECT_TRUE(tree.showBlossoms);
    EXPECT_TRUE(tree.moveLeaves);
    EXPECT_TRUE(tree.moveBranches);
    EXPECT_EQ(tree.displayAge, 7);
    // The seed is drawn at random from 0 to 999, so only its range can be checked.
    EXPECT_GE(tree.seed, 0);
    EXPECT_LT(tree.seed, 1000);
    ASSERT_TRUE(tree.tree);
    EXPECT_NE(tree.tree.get(), &type);
    EXPECT_EQ(tree.tree->seed, tree.seed);
    EXPECT_GT(tree.TrunkLength(), 0);
    EXPECT_EQ(tree.GetLeafCount(), tree.tree->CountLeaves());
}

std::vector<std::string>& LoggedLines() {
    // Static, so that the log sink's lambda, which captures nothing, can reach it. The lines
    // outlive a test, hence the clear before each use.
    static std::vector<std::string> lines;
    return lines;
}

// The batch a tree's leaves are drawn through grows to all of them and is kept: the tree pays for it,
// so that a scene of huge trees is refused by its budget rather than drawn.
TEST_F(TreeInstance, ATreePaysForTheBatchItsLeavesAreDrawnThrough) {
    Tree3DClass& type = Type();
    type.defaultShowBlossoms = true;
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    ASSERT_TRUE(tree.tree);
    const int64_t leaves = tree.tree->CountLeaves(), blossoms = tree.tree->CountBlossoms();
    ASSERT_GT(leaves, 0);
    const int64_t data = (leaves + blossoms) * int64_t(sizeof(TreeLeafType)) +
                         tree.tree->GetBranchCount() * Tree3DInstanceclass::BranchBytes;
    // One batch serves leaves and blossoms in turn, so it is as large as the larger of them, not
    // their sum. A tree with 300 leaves and 40 blossoms pays for 340 leaf records but only 300
    // squares.
    const int64_t batch = std::max(leaves, blossoms) * FoliageBytesPerSquare;
    EXPECT_EQ(tree.treeMemory.Bytes(), data + batch);

    // Room for the grown tree's own data but not for the batch: the tree is left out, and says why.
    SceneMemoryBudget tight(0, {data + batch - 1, 0});
    {
        SceneMemoryBudget::ReadScope scope(tight);
        LoggedLines().clear();
        platform::SetDebugSink([](const std::string& line) { LoggedLines().push_back(line); });
        tree.RebuildTree(tree.displayAge);
        platform::SetDebugSink(nullptr);
    }
    EXPECT_FALSE(tree.tree);
    // A refused tree must leave nothing charged to the budget.
    EXPECT_EQ(tight.Used(), 0);
    bool told = false;
    for (const std::string& line : LoggedLines())
        told = told || line.find("needs more memory than its budget") != std::string::npos;
    EXPECT_TRUE(told) << "the budget's message is logged";
}

TEST_F(TreeInstance, TheSameSeedGivesTheSameTreeAndAnotherSeedAnother) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& a = Place(type, 0, 0, 0);
    Tree3DInstanceclass& b = Place(type, 10, 0, 0);
    a.seed = 17, b.seed = 17;
    // Setting the seed alone changes nothing; the rebuild grows the tree from it.
    a.RebuildTree(a.displayAge), b.RebuildTree(b.displayAge);
    EXPECT_EQ(Shape(*a.tree), Shape(*b.tree));
    b.seed = 18;
    b.RebuildTree(b.displayAge);
    EXPECT_NE(Shape(*a.tree), Shape(*b.tree));
    EXPECT_EQ(b.tree->description, type.description);
}

TEST_F(TreeInstance, AFreedTreeTakesItsPlaceOutOfTheProjectsList) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& a = Place(type, 0, 0, 0);
    Tree3DInstanceclass& b = Place(type, 1, 0, 0);
    Place(type, 2, 0, 0);
    // Four entries for three trees: the list counts from 1 and place 0 is a filler.
    ASSERT_EQ(project->Tree3DInstances.size(), 4u);
    delete &b;
    ASSERT_EQ(project->Tree3DInstances.size(), 3u);
    EXPECT_EQ(project->Tree3DInstances[1], &a);
    // The third tree has moved down from place 3, so no gap is left where the deleted one stood.
    EXPECT_EQ(ZvAs<Tree3DInstanceclass>(project->Tree3DInstances[2])->Position.x, 2);
    // One that was never listed leaves the list alone.
    delete new Tree3DInstanceclass(&type);
    EXPECT_EQ(project->Tree3DInstances.size(), 3u);
}

TEST_F(TreeInstance, BoundsAndOcclusionBoxFollowTheGrownTrunk) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 3, 2, -4);
    tree.Dy = 0.5;
    // Place computed the bounds with the old Dy, so they are computed again.
    tree.UpdateBounds();
    const double length = tree.tree->trunk->length;
    EXPECT_NEAR(tree.Centre.x, 3, 1e-6);
    // The centre sits half a trunk above the foot, which Dy raises, and the radius is a quarter
    // more than that half. A trunk 5 metres long gives a centre height of 2 + 0.5 + 2.5 = 5 and a
    // radius of 3.125.
    EXPECT_NEAR(tree.Centre.y, 2 + 0.5 + length / 2, 1e-5);
    EXPECT_NEAR(tree.Centre.z, -4, 1e-6);
    EXPECT_NEAR(tree.Radius, 1.25 * length / 2, 1e-5);
}

TEST_F(TreeInstance, ADegenerateTreeHasNoSizeAndDrawsNothing) {
    for (int32_t age : {0, -2}) {
        Tree3DClass& type = Type();
        Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
        tree.displayAge = age;
        // An age of zero or less still leaves a trunk to ask for its length, which is then 0, and
        // the bounds shrink to nothing with it.
        tree.RebuildTree(age);
        tree.UpdateBounds();
        EXPECT_EQ(tree.TrunkLength(), 0);
        EXPECT_EQ(tree.Radius, 0);
        Draw([&] { tree.Draw(view.get(), true); });
        EXPECT_EQ(Count(IsLeaf, -100, 100) + Count(IsBark, -100, 100), 0) << age;
    }
    // Without a type: no tree at all.
    Tree3DInstanceclass bare(project.get());
    bare.RebuildTree(5);
    EXPECT_FALSE(bare.tree);
    Draw([&] { bare.Draw(view.get(), false); });
    EXPECT_EQ(Count(IsLeaf, -100, 100) + Count(IsBark, -100, 100), 0);
}

TEST_F(TreeInstance, DescribedByItsOwnTextElseByTypeAndPlanPosition) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 12.5, 0, 4);
    TerrainPlanDepth = 100;
    // The plan's y runs against the world's z: 100 - 4 = 96. A text of blanks alone counts as no
    // description.
    EXPECT_EQ(tree.GetDescription(), "Tree At (12.50, 96.00)");
    tree.Description = "   ";
    EXPECT_EQ(tree.GetDescription(), "Tree At (12.50, 96.00)");
    tree.Description = "Old oak";
    EXPECT_EQ(tree.GetDescription(), "Old oak");
}

TEST_F(TreeInstance, TheCloneKeepsTheSwitchesAndGrowsTheSameTree) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 1, 0, 1);
    tree.seed = 321;
    tree.displayAge = 4;
    tree.showLeaves = false;
    tree.moveBranches = true;
    // The index is only carried over, not looked up again: the clone's species is still the
    // original's type, though no type stands at place 3.
    tree.treeIndex = 3;
    tree.RebuildTree(4);
    auto copy = tree.Clone(nullptr, false, nullptr);
    auto* clone = ZvAs<Tree3DInstanceclass>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->seed, 321);
    EXPECT_EQ(clone->displayAge, 4);
    EXPECT_EQ(clone->treeIndex, 3);
    EXPECT_FALSE(clone->showLeaves);
    EXPECT_TRUE(clone->moveBranches);
    EXPECT_EQ(clone->species, &type);
    ASSERT_TRUE(clone->tree);
    // The clone grows a tree of its own, equal in shape, so either can be changed or freed without
    // the other.
    EXPECT_NE(clone->tree.get(), tree.tree.get());
    EXPECT_EQ(Shape(*clone->tree), Shape(*tree.tree));
}

TEST_F(TreeInstance, AFarTreeKeepsItsLeavesStillButSwaysItsBranches) {
    SetWind(0, 20);
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    tree.moveLeaves = tree.moveBranches = true;
    // The rebuild brings the wind set above into the rates; without it the tree would keep those
    // it was placed with.
    tree.RebuildTree(tree.displayAge);
    tree.SetAnimationStep(0.05);
    struct Case {
        double ratio;
        // Leaves stop at a ratio of exactly 8, so 7.9 is the last case in which they move.
        bool leavesMove;
    } cases[] = {{7.9, true}, {8, false}, {30, false}};
    for (const Case& c : cases) {
        tree.eyeDistanceRatio = c.ratio;
        // Taken anew for each case, because the angles carry on from one draw to the next.
        const auto leaves = LeafAngles(*tree.tree), branches = SwayAngles(*tree.tree);
        Draw([&] { tree.Draw(view.get(), false); });
        EXPECT_EQ(LeafAngles(*tree.tree) != leaves, c.leavesMove) << c.ratio;
        EXPECT_NE(SwayAngles(*tree.tree), branches) << c.ratio;
    }
}

TEST_F(TreeInstance, WithoutWindARebuiltTreeDoesNotSway) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    tree.moveLeaves = tree.moveBranches = true;
    tree.eyeDistanceRatio = 1;
    tree.SetAnimationStep(0.05);
    for (int32_t speed : {0, 15}) {
        // The wind has to be set before the rebuild, which turns it into sway rates. With a speed
        // of 0 the rates are 0, and the time step then moves nothing.
        SetWind(3, speed);
        tree.RebuildTree(tree.displayAge);
        const auto branches = SwayAngles(*tree.tree), leaves = LeafAngles(*tree.tree);
        Draw([&] { tree.Draw(view.get(), false); });
        EXPECT_EQ(SwayAngles(*tree.tree) != branches, speed != 0) << speed;
        EXPECT_EQ(LeafAngles(*tree.tree) != leaves, speed != 0) << speed;
    }
}

TEST_F(TreeInstance, TheSelectionOutlineIsLeftOutOfTheShadowPass) {
    auto isYellow = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b < 60; };
    auto isRed = [](Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; };
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    tree.showLeaves = false;
    tree.SetSelectNumber(5);
    project->SelectionMark = 9;
    struct Case {
        uint8_t pass;
        bool highlighted;
        int32_t mark;
        int yellow, red;
    } cases[] = {{0, true, 9, 1, 0}, {0, false, 5, 0, 1}, {0, true, 5, 0, 1},
                 {1, true, 9, 0, 0}, {1, false, 5, 0, 0}, {0, false, 9, 0, 0}};
    for (const Case& c : cases) {
        CurrentRenderPass = c.pass;
        project->SelectionMark = c.mark;
        Draw([&] { tree.Draw(view.get(), c.highlighted); });
        EXPECT_EQ(Count(isYellow, -100, 100) > 0, c.yellow == 1) << int(c.pass) << c.highlighted << c.mark;
        EXPECT_EQ(Count(isRed, -100, 100) > 0, c.red == 1) << int(c.pass) << c.highlighted << c.mark;
    }
    // The outline is the trunk's box: half as wide as it is high.
    CurrentRenderPass = 0;
    project->SelectionMark = 9;
    const double h = tree.TrunkLength() / 2;
    // Each upright side lies h from the trunk's axis. The picture ends 4 metres to either side, so
    // a larger h would put the sides, and the empty strips checked beyond them, out of view.
    ASSERT_LT(h, 3.5);
    Draw([&] { tree.Draw(view.get(), true); });
    for (double side : {-1.0, 1.0})
        EXPECT_GT(Count(isYellow, 0.5, 2 * h - 0.5, side * h - 0.1, side * h + 0.1), 0) << side;
    EXPECT_EQ(Count(isYellow, -100, 100, h + 0.2, 100), 0);
    EXPECT_EQ(Count(isYellow, -100, 100, -100, -h - 0.2), 0);
}

TEST_F(TreeInstance, NothingIsDrawnWithTreesSwitchedOffOrOutsideTheVariant) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    Draw([&] { tree.Draw(view.get(), false); });
    // Shows that the tree is visible to begin with; otherwise the zeros below would prove nothing.
    ASSERT_GT(Count(IsBark, -100, 100), 0);
    DisplaySwitches[_Trees] = false;
    Draw([&] { tree.Draw(view.get(), false); });
    EXPECT_EQ(Count(IsBark, -100, 100), 0);
    DisplaySwitches[_Trees] = true;
    // SetUp leaves CurrentViewSet at 0, the place cleared here. The trees are switched on again
    // first, so that this alone can hide the tree.
    tree.DisplayedIn[0] = false;
    Draw([&] { tree.Draw(view.get(), false); });
    EXPECT_EQ(Count(IsBark, -100, 100), 0);
}

TEST_F(TreeInstance, TheFrameHandsTheTimeOnlyWhileTheEnvironmentMoves) {
    Tree3DClass& type = Type();
    Tree3DInstanceclass& tree = Place(type, 0, 0, 0);
    project->UpdateFrame(false, true, *view, 0.04);
    EXPECT_DOUBLE_EQ(tree.animationStep, 0.04);
    // The step must go back to 0 and not keep the 0.04 of the frame before, or the tree would go
    // on swaying.
    project->UpdateFrame(false, false, *view, 0.04);
    EXPECT_EQ(tree.animationStep, 0);
}

TEST_F(TreeProject, OnThePlanATreeIsACircleOfItsTypesScaledHeight) {
    // A 200 x 200 plan of the world square 0..100: two pixels a metre, y up.
    TZvPaintBox box;
    box.SetSize(200, 200);
    box.SetWorldWindow({100, 0, 0, 100});
    TerrainPlanDepth = 100;
    Tree3DClass& type = Type();
    type.height = 10;
    Tree3DInstanceclass tree(&type);
    // The circle's diameter is height times scale: 10 * 2 = 20 metres, or 40 pixels. Around the
    // middle at (100, 100) that gives the click square from 80 to 120.
    tree.Scale = 2;
    tree.Position = {50, 0, 50, 0};
    tree.SelectNumber = 4;
    struct Case {
        int32_t clickList, expectedList;
        bool selected;
        uint32_t fill;
    } cases[] = {{0, Tree3DInstanceclass::DefaultClickList, false, 0x008000}, {3, 3, true, 0xFF0000}};
    for (const Case& c : cases) {
        // Drops the region of the case before, so that click 1 is the one this draw adds.
        box.ClearClickRegions();
        tree.DrawPlan(&box, c.selected, c.clickList);
        auto* list = box.ClickList(c.expectedList);
        ASSERT_TRUE(list) << c.clickList;
        auto* rect = ZvAs<ClickRectClass>(list->GetClick(1));
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->Tag, 4);
        EXPECT_NEAR(rect->Left, 80, 1);
        EXPECT_NEAR(rect->Right, 120, 1);
        EXPECT_NEAR(rect->Top, 80, 1);
        EXPECT_NEAR(rect->Bottom, 120, 1);
        // Filled inside the circle, not in the square's corner.
        EXPECT_EQ(box.ControlSurface().Pixel(100, 100) & 0xFFFFFFu, c.fill) << c.clickList;
        // This point is 18 pixels from the middle both ways, about 25 in a straight line, and so
        // outside the radius of 20 though inside the square.
        EXPECT_NE(box.ControlSurface().Pixel(82, 82) & 0xFFFFFFu, c.fill);
        // The canvas is shared with whatever is drawn next, so pen and brush have to be back at
        // black and white.
        EXPECT_EQ(box.GetCanvas().Pen.Color, clBlack);
        EXPECT_EQ(box.GetCanvas().Brush.Color, clWhite);
    }
    // A global that the fixture doesn't reset, so the test puts it back itself.
    TerrainPlanDepth = 0;
}

TEST(TreeScene, PlacedTreesFindTheirTypeAndGrowAfterLoading) {
    const std::string textures = TreeCategoriesText();
    const std::string types =
        textures + "  tree3DList.size = 2\n"
                   "  tree3DList[1] = Tree3DClass\n    description = \"Oak\"\n  end Tree3DClass\n"
                   "  tree3DList[2] = PalmTree3DClass\n    DesignedAge = 6\n  end PalmTree3DClass\n";
    auto tree = [](int index) {
        return "  tree3D[1] = Tree3DInstanceclass\n    treeIndex = " + std::to_string(index) +
               "\n    seed = 44\n    displayAge = 3\n    showLeaves = 0\n    moveBranches = 1\n"
               "    position[1] = 5\n  end Tree3DInstanceclass\n";
    };
    auto p = project_test::ReadProject(types + "  tree3D.size = 1\n" + tree(2));
    ASSERT_TRUE(p);
    auto* placed = ZvAs<Tree3DInstanceclass>(p->Tree3DInstances[1]);
    ASSERT_TRUE(placed);
    // The file holds only the index 2; the pointer to the palm type is found from it on loading.
    // The tree then grows with the seed and age read from the file, as a palm like its type.
    EXPECT_EQ(placed->species, p->tree3DList[2]);
    EXPECT_EQ(placed->seed, 44);
    EXPECT_EQ(placed->displayAge, 3);
    EXPECT_FALSE(placed->showLeaves);
    EXPECT_TRUE(placed->moveBranches);
    ASSERT_TRUE(placed->tree);
    EXPECT_TRUE(ZvAs<PalmTree3DClass>(placed->tree.get()));
    EXPECT_EQ(placed->tree->seed, 44);
    // Grown at three of its type's six years.
    const double length = placed->tree->trunk->length;
    // Three of six years give half of a full length of 5, that is 2.5, and a tenth either way is
    // allowed: 2.25 to 2.75.
    EXPECT_NEAR(length, 0.5 * 5, 0.5 * 5 * 0.1 + 1e-9);
    EXPECT_NEAR(placed->Radius, 1.25 * length / 2, 1e-5);
    EXPECT_NEAR(placed->Centre.x, 5, 1e-6);
    // Cleared before the project is freed, so that the global never points at a dead project.
    CurrentProject = nullptr;
    p.reset();

    // Only two types are listed, so index 3 finds none and the whole scene is refused.
    EXPECT_THROW(project_test::ReadProject(types + "  tree3D.size = 1\n" + tree(3)), std::exception);
}

} // namespace tree_test
