/*
 * Draws generated trees and palms into a headless side view and judges the picture by counting
 * brown and green pixels, while other tests read the sway angles straight from the tree. A test
 * sets a type's sizes first and then generates it from a fixed seed, since trunk, branches and
 * leaves exist only after that. Draw refills the shared pixels, so Count and MeanX speak of the
 * latest draw alone. ApplyWind gives each branch its rate and limits, and a later draw with a time
 * step moves the angles by them. The last test checks those rates without drawing.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "scenery/PalmTree3D.h"
#include "tests/treedrawing/TreeTestSupport.h"

namespace tree_test {

TEST_F(TreeDrawing, AGrownTreeShowsItsTrunkBelowAndItsCrownAbove) {
    Tree3DClass& type = Type();
    type.radius = 0.3;
    type.SetSeedAndGenerate(7, type.DesignedAge);
    const double length = type.trunk->length;
    // The bands below are fractions of this length, so a stunted tree would make them too thin to
    // judge.
    ASSERT_GT(length, 4);
    // After the view come: whether branches sway, the time step, whether leaves sway, and whether
    // leaves and blossoms are shown. A step of 0 holds the angles still.
    Draw([&] { type.Draw(*view, false, 0, false, true, false); });
    EXPECT_GT(Count(IsBark, 0.1, 0.4, -0.4, 0.4), 0) << "no bark at the foot";
    EXPECT_EQ(Count(IsLeaf, 0, 0.1 * length), 0) << "leaves at the foot";
    EXPECT_GT(Count(IsLeaf, 0.5 * length, 1.5 * length), 100) << "no crown";
    EXPECT_EQ(Count(IsLeaf, 1.6 * length, 100) + Count(IsBark, 1.6 * length, 100), 0) << "above the tree";

    // Without leaves the crown is bare wood.
    Draw([&] { type.Draw(*view, false, 0, false, false, false); });
    EXPECT_EQ(Count(IsLeaf, -100, 100), 0);
    EXPECT_GT(Count(IsBark, 0.5 * length, 1.5 * length), 0);
}

TEST_F(TreeDrawing, APalmShowsItsTrunkBelowAndItsFrondsAtTheTop) {
    auto& palm = Type<PalmTree3DClass>();
    palm.SetSeedAndGenerate(3, palm.DesignedAge);
    const double length = palm.trunk->length;
    Draw([&] { palm.Draw(*view, false, 0, false, true, false); });
    EXPECT_GT(Count(IsBark, 0.1, 0.4, -0.4, 0.4), 0) << "no trunk at the foot";
    EXPECT_EQ(Count(IsLeaf, 0, 0.5 * length), 0) << "fronds low on the trunk";
    EXPECT_GT(Count(IsLeaf, 0.7 * length, length + palm.leafLength), 100) << "no fronds at the top";

    Draw([&] { palm.Draw(*view, false, 0, false, false, false); });
    EXPECT_EQ(Count(IsLeaf, -100, 100), 0) << "fronds without leaves shown";
    EXPECT_GT(Count(IsBark, 0.1, length), 0);
}

TEST_F(TreeDrawing, AMissingTextureIsPlaceOneOfItsCategoryOrNone) {
    Tree3DClass& type = Type();
    type.radius = 0.3;
    type.SetSeedAndGenerate(7, type.DesignedAge);
    type.barkTexture = type.leafTexture = type.blossomTexture = nullptr;
    // The draw itself fills in the textures the type lacks and stores them in the type, as the
    // pointers show afterwards.
    Draw([&] { type.Draw(*view, false, 0, false, true, true); });
    EXPECT_EQ(type.barkTexture, bark);
    EXPECT_EQ(type.leafTexture, leaves);
    EXPECT_EQ(type.blossomTexture, blossoms);
    EXPECT_GT(Count(IsBark, 0.1, 0.4, -0.4, 0.4), 0);

    // Empty categories leave the tree untextured rather than failing.
    for (int k : {ProjectClass::TreeBarkTextureCategory, ProjectClass::TreeLeavesTextureCategory,
                  ProjectClass::TreeBlossomTextureCategory})
        project->TextureCategories[size_t(k)].Textures.resize(1);
    type.barkTexture = type.leafTexture = type.blossomTexture = nullptr;
    Draw([&] { type.Draw(*view, false, 0, false, true, true); });
    EXPECT_FALSE(type.barkTexture);
    EXPECT_EQ(Count(IsBark, -100, 100), 0);
    // Cutting the lists to place 0 took these three from the project that owned them, so the test
    // has to free them. The type's own pointers were cleared before.
    for (TextureClass* t : {bark, leaves, blossoms})
        delete t;
    bark = leaves = blossoms = nullptr;
}

TEST_F(TreeDrawing, TheReflectionPassDrawsLeavesWithACopyMadeOnce) {
    Tree3DClass& type = Type();
    type.SetSeedAndGenerate(7, type.DesignedAge);
    view->ReflectionPass = true;
    Draw([&] { type.Draw(*view, false, 0, false, true, false); });
    ASSERT_TRUE(type.reflectionLeafCopy);
    // The address is kept to show that the second draw uses this copy again instead of making
    // another.
    const TextureClass* copy = type.reflectionLeafCopy.get();
    EXPECT_EQ(type.drawnLeafTexture, copy);
    EXPECT_TRUE(copy->IsUploadedTo(*view));
    EXPECT_GT(Count(IsLeaf, -100, 100), 0);
    Draw([&] { type.Draw(*view, false, 0, false, true, false); });
    EXPECT_EQ(type.reflectionLeafCopy.get(), copy);
    view->ReflectionPass = false;
    Draw([&] { type.Draw(*view, false, 0, false, true, false); });
    EXPECT_EQ(type.drawnLeafTexture, leaves);
}

TEST_F(TreeDrawing, WireFrameDrawsOutlines) {
    Tree3DClass& type = Type();
    // At 0.05 metres a pixel a radius of 1 gives a foot up to 40 pixels wide, so a filled band and
    // one with mere edges differ by far more than the factor of three asked for below.
    type.radius = 1;
    type.SetSeedAndGenerate(7, type.DesignedAge);
    // A band across the foot of the trunk, below its first ring: solid bark, or only the upright edges.
    Draw([&] { type.Draw(*view, false, 0, false, true, true); });
    const int solidBark = Count(IsBark, 0.2, 0.3, -2, 2), solidLeaves = Count(IsLeaf, -100, 100);
    DisplaySwitches[_WireFrame] = true;
    Draw([&] { type.Draw(*view, false, 0, false, true, true); });
    // Leaves go untextured: their colour is the leaf's own shade.
    EXPECT_LT(Count(IsBark, 0.2, 0.3, -2, 2), solidBark / 3);
    EXPECT_EQ(Count(IsLeaf, -100, 100), 0);
    EXPECT_GT(solidLeaves, 0);
    // The state is read after the draw: culling has to be on again and texturing off for whatever
    // is drawn next.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// The branches of a tree moved along x or z by the trunk's sway: with the wind from the north the trunk
// turns about x, which a view along -z barely sees; from the east it turns about z, sideways.
TEST_F(TreeDrawing, WindDirectionChoosesTheAxisOfTheSwayEvenWithoutWind) {
    Tree3DClass& type = Type();
    type.radius = 0.3;
    type.wiggly = 0;
    type.SetSeedAndGenerate(7, type.DesignedAge);
    type.ApplyWind(1000);
    const double length = type.trunk->length;
    // The limit comes from ApplyWind, which therefore runs first: at 1000 the trunk's rate is 500
    // to 550 and its limit a twentieth of it, 25 to 27.5. With the branches' own angles at 0 and a
    // time step of 0, the trunk's sway is all that can shift the crown.
    type.trunk->swayAngle = type.trunk->swayLimit;
    for (auto& branch : type.trunk->branches)
        if (branch) branch->swayAngle = 0;
    auto meanX = [&](bool moveBranches) {
        Draw([&] { type.Draw(*view, moveBranches, 0, false, false, false); });
        return MeanX(IsBark, 0.6 * length, length);
    };
    const double still = meanX(false);
    // North, north-east, south and south-west turn the branches about x; the others about z.
    for (int32_t direction = 0; direction < 8; ++direction) {
        // A speed of 0 changes nothing here, as the angle is already set and ApplyWind isn't
        // called again; the draw reads only the direction.
        SetWind(direction, 0);
        const bool aboutX = direction == 0 || direction == 1 || direction == 4 || direction == 5;
        // The mean has to move by more than 0.3 metres, six pixels, for an east wind (2) and must
        // stay within that for a north wind (0).
        EXPECT_EQ(std::abs(meanX(true) - still) > 0.3, !aboutX) << direction;
    }
}

TEST_F(TreeDrawing, BlossomsShowWithoutLeavesAndNotWithoutSize) {
    Tree3DClass& type = Type();
    type.SetSeedAndGenerate(7, type.DesignedAge);
    const double length = type.trunk->length;
    ASSERT_GT(type.CountBlossoms(), 0);
    Draw([&] { type.Draw(*view, false, 0, false, false, true); });
    // Leaves and blossoms have the same green texture in this fixture, so IsLeaf finds blossoms
    // too, and only the switches tell which of them a count means.
    const int blossoms = Count(IsLeaf, 0.5 * length, 1.5 * length);
    EXPECT_GT(blossoms, 20);
    // Fewer than the leaves would show: blossoms are fewer.
    Draw([&] { type.Draw(*view, false, 0, false, true, false); });
    EXPECT_GT(Count(IsLeaf, 0.5 * length, 1.5 * length), blossoms);
    type.blossomSize = 0;
    Draw([&] { type.Draw(*view, false, 0, false, false, true); });
    EXPECT_EQ(Count(IsLeaf, -100, 100), 0);
    // Even a draw that skips its blossoms must leave lighting on and the alpha test off.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

// Sizes come from scene files: a square of no size or of a negative one, which would show mirrored, is
// not drawn, while the bark still is.
TEST_F(TreeDrawing, LeavesAndBlossomsWithoutSizeDrawNothing) {
    Tree3DClass& type = Type();
    type.SetSeedAndGenerate(7, type.DesignedAge);
    ASSERT_GT(type.CountLeaves(), 0);
    ASSERT_GT(type.CountBlossoms(), 0);
    // NaN is in the list because every ordered comparison with it is false: a test for size <= 0
    // would let it through, one for !(size > 0) stops it.
    for (double size : {0.0, -0.3, std::nan("")}) {
        SCOPED_TRACE(size);
        type.leafSize = size;
        type.blossomSize = size;
        Draw([&] { type.Draw(*view, true, 0.1, true, true, true); });
        EXPECT_EQ(Count(IsLeaf, -100, 100), 0);
        EXPECT_GT(Count(IsBark, -100, 100), 0);
    }
}

TEST_F(TreeDrawing, BranchesSwayWithWindAndNotWithout) {
    // Sway needs both wind and time: no wind gives a rate of 0, and a time step of 0 gives no
    // movement at any rate. Each case grows a new tree from the same seed, so no angles carry
    // over.
    struct Case {
        double wind, dT;
        bool moves;
    } cases[] = {{100, 0.05, true}, {0, 0.05, false}, {100, 0, false}};
    for (const Case& c : cases) {
        Tree3DClass& type = Type();
        type.SetSeedAndGenerate(11, type.DesignedAge);
        ASSERT_GT(type.trunk->branchCount, 0);
        type.ApplyWind(c.wind);
        const std::vector<double> before = SwayAngles(type), leavesBefore = LeafAngles(type);
        Draw([&] {
            for (int frame = 0; frame < 5; ++frame)
                type.Draw(*view, true, c.dT, true, true, false);
        });
        EXPECT_EQ(SwayAngles(type) != before, c.moves) << c.wind << " " << c.dT;
        EXPECT_EQ(LeafAngles(type) != leavesBefore, c.moves) << c.wind << " " << c.dT;
    }
}

TEST_F(TreeDrawing, SwayShowsInThePicture) {
    Tree3DClass& type = Type();
    type.radius = 0.3;
    type.SetSeedAndGenerate(11, type.DesignedAge);
    SetWind(2, 30);
    type.ApplyWind(300);
    // Returns a copy of the pixels, since the next Draw overwrites the shared ones.
    auto frame = [&](double dT) {
        Draw([&] { type.Draw(*view, true, dT, true, true, false); });
        return pixels;
    };
    const auto first = frame(0.1);
    EXPECT_NE(frame(0.1), first) << "a windy frame looks like the one before";
    type.ApplyWind(0);
    // A new reference is needed, because the windy draws have moved the tree since the first
    // frame.
    const auto calm = frame(0.1);
    EXPECT_EQ(frame(0.1), calm) << "a calm tree moved";
}

TEST_F(TreeDrawing, ABranchReversesAtItsLimitAndALeafMayPassItByAStep) {
    Tree3DClass& type = Type();
    type.SetSeedAndGenerate(11, type.DesignedAge);
    type.ApplyWind(200);
    BranchClass& branch = *type.trunk->branches[1];
    ASSERT_GT(branch.leafCount, 0);
    double leafMax = 0;
    bool reversed = false;
    Draw([&] {
        // Leaves need this many frames: at wind 200 the branch's rate is 200 to 220, its leaf
        // limit 30 to 33, and a leaf moves a little under 1 a draw, so a swing from one limit to
        // the other takes about 70 draws.
        for (int frame = 0; frame < 200; ++frame) {
            const bool wasUp = branch.swayUp;
            type.Draw(*view, true, 0.05, true, true, false);
            reversed = reversed || wasUp != branch.swayUp;
            // The cast gives both pointers one type, which the braced list needs. A failed ASSERT
            // leaves only the lambda, so the checks after Draw still run.
            for (const auto* b : {&branch, static_cast<BranchClass*>(type.trunk.get())})
                ASSERT_LE(std::abs(b->swayAngle), b->swayLimit + 1e-9) << frame;
            for (int32_t k = 1; k <= branch.leafCount; ++k)
                leafMax = std::max(leafMax, std::abs(branch.leaves[size_t(k)].swayAngle));
        }
    });
    EXPECT_TRUE(reversed);
    // One draw's movement of a leaf. At a rate of 200 it is sin(0.05 * 200 * 10 degrees) = sin(100
    // degrees), about 0.985, so a leaf limited to 30 may reach 30.985 before it turns back.
    const double step = std::abs(std::sin(0.05 * branch.swayRate * 10 * M_PI / 180));
    EXPECT_GT(leafMax, branch.leafSwayLimit);
    EXPECT_LE(leafMax, branch.leafSwayLimit + step + 1e-3);
}

TEST_F(TreeDrawing, EachLeafSwaysOneStepADrawWhicheverRingItHangsFrom) {
    Tree3DClass& type = Type();
    type.SetSeedAndGenerate(11, type.DesignedAge);
    type.ApplyWind(200);
    BranchClass& branch = *type.trunk->branches[1];
    ASSERT_GT(branch.leafCount, 0);
    std::vector<double> before;
    for (int32_t k = 1; k <= branch.leafCount; ++k)
        before.push_back(branch.leaves[size_t(k)].swayAngle);
    // One draw with only the leaves moving. A leaf advanced once for every ring of its branch
    // would move by several steps; the absolute difference allows for leaves swaying either way.
    Draw([&] { type.Draw(*view, false, 0.05, true, true, false); });
    const double step = std::abs(std::sin(0.05 * branch.swayRate * 10 * M_PI / 180));
    for (int32_t k = 1; k <= branch.leafCount; ++k)
        EXPECT_NEAR(std::abs(branch.leaves[size_t(k)].swayAngle - before[size_t(k - 1)]), step, 1e-3)
            << "leaf " << k << " on ring " << branch.leaves[size_t(k)].ring;
}

// The standard generator's next real draws from a seed, computed here on their own.
std::vector<double> NextDraws(uint32_t seed, int n) {
    std::vector<double> draws;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 2^32, which is the generator's modulus, and dividing by
        // 2^32 gives a value from 0 up to but not including 1. From seed 777 the next state is
        // 1641591598, a draw of about 0.3822.
        seed = seed * 134775813u + 1u;
        draws.push_back(seed / 4294967296.0);
    }
    return draws;
}

TEST_F(TreeProject, ApplyWindSetsRatesAndLimitsFromTheWind) {
    Tree3DClass& type = Type();
    type.SetSeedAndGenerate(5, type.DesignedAge);
    const int32_t branches = type.trunk->branchCount;
    ASSERT_GT(branches, 1);
    const double w = 80;
    // Seeded after the tree is generated and just before ApplyWind, so that nothing else draws in
    // between. NextDraws works on its own copy of the seed and leaves the shared generator alone.
    zvrandom::SetRandSeed(777);
    const std::vector<double> r = NextDraws(777, branches + 1);
    type.ApplyWind(w);
    struct Expected {
        const BranchClass* branch;
        double rate;
    };
    // The order of draws matters: the trunk takes the first, then branch 1, 2 and so on take one
    // each. With w = 80 and a draw of 0.3822 the trunk's rate is (80 + 3.06) / 2 = 41.53, giving
    // limits of 0.83 for fronds, 6.23 for leaves and 2.08 for the branch itself.
    std::vector<Expected> expected{{type.trunk.get(), (w + r[0] / 10 * w) / 2}};
    for (int32_t i = 1; i <= branches; ++i)
        expected.push_back({type.trunk->branches[size_t(i)].get(), w + w * r[size_t(i)] / 10});
    for (const Expected& e : expected) {
        EXPECT_NEAR(e.branch->swayRate, e.rate, 1e-9);
        EXPECT_NEAR(e.branch->frondSwayLimit, e.rate / 50, 1e-9);
        EXPECT_NEAR(e.branch->leafSwayLimit, 0.15 * e.rate, 1e-9);
        EXPECT_NEAR(e.branch->swayLimit, e.rate / 20, 1e-9);
    }
}

} // namespace tree_test
