/*
 * Grows palms from a seed and an age, then checks the numbers generation leaves in the trunk and
 * fronds, the loading, cloning and comparing of a palm, and the pixels and sway that drawing
 * gives. Fronds come from SetSeedAndGenerate, so a test sets the palm's fields before that call
 * and reads the fronds after it. The geometry is worked out again here by formula, so a change to
 * how fronds grow must be made in both places.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scenery/PalmTree3D.h"
#include "tests/project/SceneText.h"
#include "tests/treedrawing/TreeTestSupport.h"

namespace tree_test {

TEST_F(TreeProject, APalmGrowsSixFrondsALevelAndNoBlossoms) {
    auto& palm = Type<PalmTree3DClass>();
    palm.SetSeedAndGenerate(4, palm.DesignedAge);
    EXPECT_EQ(palm.trunk->branchCount, 0);
    EXPECT_EQ(palm.FrondLevelCount(), 12);
    // Twelve levels of six fronds each.
    EXPECT_EQ(palm.CountLeaves(), 72);
    EXPECT_EQ(palm.CountBlossoms(), 0);
}

TEST_F(TreeProject, APalmsTrunkNarrowsToItsCrownAndItsFrondsTaperToAPoint) {
    // No SetSeedAndGenerate here: the profiles must stand as soon as the palm is constructed.
    const PalmTree3DClass palm(nullptr);
    const double trunkY[11] = {60, 40, 24, 23.5, 23, 22.5, 22, 21.5, 21, 20.5, 12};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(palm.trunkProfile[size_t(i)].y, trunkY[i]) << i;
    const double leafTail[5] = {52, 48, 38, 20, 0};
    for (int i = 6; i <= 10; ++i)
        EXPECT_EQ(palm.leafProfile[size_t(i)].y, leafTail[i - 6]) << i;
}

TEST_F(TreeProject, FrondsRiseFromTheTrunkTopAndBendOutward) {
    auto& palm = Type<PalmTree3DClass>();
    // Set before generating, since the checks below need a trunk with no sideways drift.
    palm.wiggly = 0;
    palm.SetSeedAndGenerate(4, palm.DesignedAge);
    const double length = palm.trunk->length, seg = palm.leafLength / 6;
    const int32_t n = palm.FrondLevelCount();
    ASSERT_EQ(n, 12);
    // The levels share the top 5% of the trunk. Twelve levels have eleven gaps, and the 0.0001
    // taken off each leaves the last level 0.0011 below the trunk's end.
    const double step = (1.0 - 0.95) * length / (n - 1) - 0.0001;
    // Levels count from 1; these are the lowest, the middle and the top one.
    for (int32_t k : {1, 6, 12}) {
        const FrondType& frond = palm.fronds[size_t(k)];
        const double pos = 0.95 * length + (k - 1) * step;
        // A straight trunk: the base lies on its axis at the level's height.
        EXPECT_NEAR(frond.base.y, pos, 1e-3) << k;
        EXPECT_NEAR(frond.base.x, 0, 1e-4);
        // The distance in metres stands as the percentage: between the profile's first two points.
        const double z = (60 + pos / 10 * (40 - 60)) / 100 * palm.trunk->radius;
        // At a height of 5 m, for example, the profile gives 50, so the frond starts half the
        // trunk's radius from the axis.
        EXPECT_NEAR(frond.left[0].z, z, 1e-4) << k;
        EXPECT_NEAR(frond.right[0].x - frond.left[0].x, palm.leafSize, 1e-5);
        // The middle level bends most. With a leafBend of 30, level 6 turns 10 degrees a segment,
        // level 1 about 5.8 and level 12 only 5.
        const double bend = palm.leafBend / 3 - std::abs(n / 2.0 - k) / n * palm.leafBend / 3;
        // Degrees from the vertical. Each segment uses the angle before the bend is added, so at
        // 10 degrees a segment the six stand at 5, 15, 25, 35, 45 and 55.
        double a = 5;
        for (size_t j = 1; j <= 6; ++j) {
            const double r = a * M_PI / 180;
            EXPECT_NEAR(frond.left[j].y - frond.left[j - 1].y, seg * std::cos(r), 1e-3) << k << " " << j;
            EXPECT_NEAR(frond.left[j].z - frond.left[j - 1].z, seg * std::sin(r), 1e-3) << k << " " << j;
            EXPECT_NEAR(frond.right[j].z - frond.right[j - 1].z, seg * std::sin(r), 1e-3);
            // The normal is square to its segment: (0, -sin, cos) against (0, cos, sin).
            EXPECT_NEAR(frond.normals[j].y, -std::sin(r), 1e-3);
            EXPECT_NEAR(frond.normals[j].z, std::cos(r), 1e-3);
            a += bend;
        }
    }
}

TEST_F(TreeProject, DegeneratePalmsGrowNoFronds) {
    struct Case {
        int32_t levels;
        double leafLength, leafSize;
        int32_t age;
    } cases[] = {{1, 1.25, 0.3, 5}, {0, 1.25, 0.3, 5}, {-4, 1.25, 0.3, 5}, {12, 0, 0.3, 5},
                 {12, -1, 0.3, 5},  {12, 1.25, 0, 5},  {12, 1.25, 0.3, 0}};
    // One level counts as none: the spacing between levels divides by their number less one.
    for (const Case& c : cases) {
        auto& palm = Type<PalmTree3DClass>();
        palm.leafDensity = c.levels;
        palm.leafLength = c.leafLength;
        palm.leafSize = c.leafSize;
        palm.SetSeedAndGenerate(4, c.age);
        EXPECT_EQ(palm.FrondLevelCount(), 0) << c.levels << " " << c.leafLength << " " << c.age;
    }
    auto& palm = Type<PalmTree3DClass>();
    palm.leafDensity = 1;
    EXPECT_EQ(palm.CountLeaves(), 0);
}

TEST_F(TreeProject, PalmKeysAreWholeNumbersAndTheCloneKeepsThem) {
    // The halves are there to show that they are not rounded up: 30.5 must read as 30 and 2.5 as
    // 2.
    auto p = project_test::ReadProject(TreeCategoriesText() +
                                       "  tree3DList.size = 1\n  tree3DList[1] = PalmTree3DClass\n"
                                       "    leafBend = 30.5\n    leafLength = 2.5\n    leafDensity = 8\n"
                                       "  end PalmTree3DClass\n");
    ASSERT_TRUE(p);
    CurrentProject = p.get();
    auto* palm = ZvAs<PalmTree3DClass>(p->tree3DList[1]);
    ASSERT_TRUE(palm);
    EXPECT_EQ(palm->leafBend, 30);
    EXPECT_EQ(palm->leafLength, 2);
    EXPECT_EQ(palm->leafDensity, 8);

    palm->leafBend = 31;
    palm->leafLength = 3;
    palm->SetSeedAndGenerate(2, palm->DesignedAge);
    auto copy = palm->Clone(nullptr, false, nullptr);
    auto* clone = ZvAs<PalmTree3DClass>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->leafBend, 31);
    EXPECT_EQ(clone->leafLength, 3);
    EXPECT_TRUE(clone->fronds.empty()) << "fronds come from the next generation";
    // The same seed and age as the original, so the two can be compared as grown palms.
    clone->SetSeedAndGenerate(2, palm->DesignedAge);
    EXPECT_TRUE(clone->Equals(*palm));
    clone->leafBend = 30;
    EXPECT_FALSE(clone->Equals(*palm));
    // Put back first, so that only leafLength can make the next comparison fail.
    clone->leafBend = 31;
    clone->leafLength = 2;
    EXPECT_FALSE(clone->Equals(*palm));
    // The project read here ends with the test, so the global must point at the fixture's again.
    CurrentProject = project.get();
}

TEST_F(TreeProject, APlainTreeIsNotEqualToAPalm) {
    auto& palm = Type<PalmTree3DClass>();
    Tree3DClass& plain = Type();
    EXPECT_FALSE(palm.Equals(plain));
}

TEST_F(TreeDrawing, FrondsShareOneSwayPerLevelAndPointTheSameWayEveryFrame) {
    auto& palm = Type<PalmTree3DClass>();
    palm.SetSeedAndGenerate(3, palm.DesignedAge);
    palm.ApplyWind(100);
    const double before = palm.fronds[1].swayAngle;
    // One sway step, the sine of an angle in degrees: a swayRate of 50 gives 0.2 degrees, so about
    // 0.0035. A draw takes six steps, one for each frond sharing the level's angle, even with both
    // move flags off.
    const double delta = std::sin(0.02 * palm.trunk->swayRate * 10 / 50 * M_PI / 180);
    const double limit = palm.trunk->frondSwayLimit;
    ASSERT_LT(std::abs(before) + 6 * delta, limit) << "the test needs room before the limit";
    Draw([&] { palm.Draw(*view, false, 0.02, false, true, false); });
    EXPECT_NEAR(palm.fronds[1].swayAngle, before + 6 * delta, 1e-3);

    // Still fronds: the directions come from the table afresh on every draw.
    Draw([&] { palm.Draw(*view, false, 0, false, true, false); });
    // A copy, because the next Draw replaces pixels.
    const auto first = pixels;
    Draw([&] { palm.Draw(*view, false, 0, false, true, false); });
    EXPECT_EQ(pixels, first);
    // Wherever generation left the leaf cursor.
    palm.leafCursor = 500;
    Draw([&] { palm.Draw(*view, false, 0, false, true, false); });
    EXPECT_EQ(pixels, first);
}

TEST_F(TreeDrawing, DegenerateTreesDrawNothing) {
    struct Case {
        double height, radius;
        int32_t age;
    } cases[] = {{5, 0.08, 0}, {5, 0.08, -3}, {0, 0.08, 5}, {-5, 0.08, 5}};
    for (const Case& c : cases) {
        for (bool palm : {false, true}) {
            Tree3DClass& type = palm ? static_cast<Tree3DClass&>(Type<PalmTree3DClass>()) : Type();
            type.height = c.height;
            type.radius = c.radius;
            type.SetSeedAndGenerate(1, c.age);
            // Everything is switched on, so an empty picture can come only from the tree itself.
            Draw([&] { type.Draw(*view, true, 0.1, true, true, true); });
            EXPECT_EQ(Count(IsLeaf, -100, 100) + Count(IsBark, -100, 100), 0)
                << c.height << " " << c.age << " " << palm;
        }
    }
}

} // namespace tree_test
