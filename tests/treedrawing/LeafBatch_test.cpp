// The leaves and blossoms of a tree go to the card in one draw, and the bark in a draw a branch; these
// tests hold that to the picture the tree gave when every leaf was its own square under its own
// camera-facing matrix and every bark quad its own primitive.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <functional>

#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/GLDrawing.h"
#include "platform/Bitmap.h"
#include "scenery/PalmTree3D.h"
#include "scenery/Tree3DBranch.h"
#include "tests/treedrawing/TreeTestSupport.h"

namespace tree_test {
namespace {

void SquareOneByOne(const ZvPointType& at, double s, bool sways, double angle) {
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    FaceCamera();
    if (sways) {
        glTranslated(0, s, 0);
        glRotated(angle, 0, 0, 1);
        glTranslated(0, -s, 0);
    }
    const bool wire = DisplaySwitches[_WireFrame];
    if (wire) glDisable(GL_TEXTURE_2D);
    glBegin(wire ? GL_LINE_LOOP : GL_QUADS);
    glTexCoord2d(0, 1), glVertex3d(-s, s, 0);
    glTexCoord2d(0, 0), glVertex3d(-s, -s, 0);
    glTexCoord2d(1, 0), glVertex3d(s, -s, 0);
    glTexCoord2d(1, 1), glVertex3d(s, s, 0);
    glEnd();
    if (wire) glEnable(GL_TEXTURE_2D);
    glPopMatrix();
}

// One branch's leaves (or blossoms) on rings from..to, each drawn and swayed on its own.
void FoliageOneByOne(BranchClass& b, bool blossomsToo, bool moveLeaves, double dT, int32_t from, int32_t to) {
    if (blossomsToo) {
        for (int32_t k = 1; k <= b.blossomCount; ++k) {
            const TreeLeafType& blossom = b.blossoms[size_t(k)];
            if (blossom.ring >= from && blossom.ring <= to)
                SquareOneByOne(blossom.position, b.tree->blossomSize, false, 0);
        }
        return;
    }
    const double delta = FastSinDeg(dT * b.swayRate * 10);
    for (int32_t k = 1; k <= b.leafCount; ++k) {
        TreeLeafType& leaf = b.leaves[size_t(k)];
        if (leaf.ring < from || leaf.ring > to) continue;
        if (moveLeaves) {
            leaf.swayAngle += leaf.swayUp ? delta : -delta;
            if (leaf.swayAngle > b.leafSwayLimit)
                leaf.swayUp = false;
            else if (leaf.swayAngle < -b.leafSwayLimit)
                leaf.swayUp = true;
        }
        glColor3f(leaf.colour[0], leaf.colour[1], leaf.colour[2]);
        SquareOneByOne(leaf.position, b.tree->leafSize, moveLeaves, leaf.swayAngle);
    }
}

// A branch's foliage and that of the branches it carries, swung about ring 2 as the bark is.
void BranchOneByOne(BranchClass& b, TrunkClass* carrier, bool blossoms, bool moveBranches, bool moveLeaves,
                    double dT, bool alongX) {
    auto children = [&](int32_t from, int32_t to) {
        if (!carrier) return;
        for (int32_t i = 1; i <= carrier->branchCount; ++i) {
            BranchClass& child = *carrier->branches[size_t(i)];
            if (child.attachRing >= from && child.attachRing <= to)
                BranchOneByOne(child, nullptr, blossoms, moveBranches, moveLeaves, dT, alongX);
        }
    };
    children(0, 1);
    FoliageOneByOne(b, blossoms, moveLeaves, dT, 0, 1);
    const bool swings = moveBranches && b.ringCount >= 2;
    if (swings) {
        const ZvPointType& c = b.rings[2].centre;
        glPushMatrix();
        glTranslated(c.x, c.y, c.z);
        glRotated(b.swayAngle, alongX ? 1 : 0, 0, alongX ? 0 : 1);
        glTranslated(-c.x, -c.y, -c.z);
    }
    children(2, b.ringCount);
    FoliageOneByOne(b, blossoms, moveLeaves, dT, 2, b.ringCount);
    if (swings) glPopMatrix();
}

// The tree's bark through its own drawing, then its leaves and blossoms one by one in the same state.
void TreeOneByOne(Tree3DClass& tree, TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves,
                  bool showBlossoms, bool alongX) {
    tree.Draw(view, moveBranches, dT, moveLeaves, false, false);
    static constexpr float kWhite[4] = {1, 1, 1, 1};
    glEnable(GL_TEXTURE_2D);
    SetMaterialColour(kWhite);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, tree.leafTexture->GetGLName(view));
    glColor3d(1, 1, 1);
    BranchOneByOne(*tree.trunk, tree.trunk.get(), false, moveBranches, moveLeaves, dT, alongX);
    if (showBlossoms) {
        glBindTexture(GL_TEXTURE_2D, tree.blossomTexture->GetGLName(view));
        glColor3d(1, 1, 1);
        BranchOneByOne(*tree.trunk, tree.trunk.get(), true, moveBranches, moveLeaves, dT, alongX);
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
}

// A picture in quarters, the last one black: clear once uploaded as a leaf or a blossom. Large enough
// that the smallest level a leaf's texture is drawn from still keeps the quarters apart.
std::unique_ptr<TextureClass> Quarters(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft) {
    TBitmap b;
    b.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            b.SetPixel(x, y, x < 32 ? (y < 32 ? topLeft : bottomLeft) : (y < 32 ? topRight : 0xFF000000));
    return TextureClass::CreateFromBitmap(nullptr, b);
}

class LeafBatch : public TreeDrawing {
protected:
    static constexpr int kTrees = 6;
    void SetUp() override {
        TreeDrawing::SetUp();
        // So that a corner's texture coordinate out of place shows.
        leafPattern = Quarters(0xFF20C020, 0xFF108010, 0xFF40E060);
        blossomPattern = Quarters(0xFF30B050, 0xFF20A080, 0xFF60F040);
    }
    void TearDown() override {
        types.clear();
        leafPattern.reset();
        blossomPattern.reset();
        TreeDrawing::TearDown();
    }
    // Trees of different seeds, ages and blossoms, grown and given the same wind for the same seed.
    std::array<Tree3DClass*, kTrees> Forest(uint32_t seed) {
        zvrandom::SetRandSeed(seed);
        std::array<Tree3DClass*, kTrees> forest{};
        for (int i = 0; i < kTrees; ++i) {
            Tree3DClass& type = Type();
            type.leafTexture = leafPattern.get();
            type.blossomTexture = blossomPattern.get();
            type.radius = 0.2 + 0.1 * (i % 3);
            type.blossomSize = i % 2 ? 0.15 : 0;
            type.SetSeedAndGenerate(30 + i, type.DesignedAge * (0.6 + 0.1 * i));
            type.ApplyWind(250);
            forest[size_t(i)] = &type;
        }
        return forest;
    }
    // Seen in perspective from above one corner, so that no leaf faces the camera along an axis.
    void DrawForest(const std::array<Tree3DClass*, kTrees>& forest,
                    const std::function<void(Tree3DClass&)>& drawTree) {
        ASSERT_TRUE(view->MakeCurrent(true));
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(50, double(W) / H, 1, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(-9, 11, 16, 5, 3, -4, 0, 1, 0);
        view->ApplyLights();
        for (int i = 0; i < kTrees; ++i) {
            glPushMatrix();
            glTranslated(5.0 * (i % 3), 0, -6.0 * (i / 3));
            glRotated(37.0 * i, 0, 1, 0);
            drawTree(*forest[size_t(i)]);
            glPopMatrix();
        }
        glFinish();
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    std::unique_ptr<TextureClass> leafPattern, blossomPattern;
};

TEST_F(LeafBatch, ASwayingForestLooksAsWhenEachLeafWasDrawnOnItsOwn) {
    struct Case {
        const char* what;
        int32_t windDirection;
        bool moveBranches, moveLeaves, wire;
    };
    for (const Case& c :
         {Case{"sideways wind", 2, true, true, false}, Case{"wind along x", 0, true, true, false},
          Case{"still leaves on swaying branches", 2, true, false, false},
          Case{"a calm forest", 2, false, false, false}, Case{"wire frame", 2, true, true, true}}) {
        SCOPED_TRACE(c.what);
        types.clear();
        SetWind(c.windDirection, 30);
        DisplaySwitches[_WireFrame] = c.wire;
        // Two forests grown alike: one drawn as the program draws, one leaf by leaf.
        const auto batched = Forest(5), oneByOne = Forest(5);
        int leaves = 0;
        for (int frame = 0; frame < 4; ++frame) {
            DrawForest(batched, [&](Tree3DClass& tree) {
                tree.Draw(*view, c.moveBranches, 0.1, c.moveLeaves, true, true);
            });
            const auto batchedPixels = pixels;
            DrawForest(oneByOne, [&](Tree3DClass& tree) {
                TreeOneByOne(tree, *view, c.moveBranches, 0.1, c.moveLeaves, true, c.windDirection == 0);
            });
            leaves = Count(IsLeaf, -100, 100);
            EXPECT_EQ(pixels, batchedPixels) << "frame " << frame;
            for (int i = 0; i < kTrees; ++i)
                EXPECT_EQ(LeafAngles(*batched[size_t(i)]), LeafAngles(*oneByOne[size_t(i)])) << "tree " << i;
        }
        if (!c.wire) {
            EXPECT_GT(leaves, 1000) << "too few leaves in sight to judge";
        }
    }
}

// The bark of rows from..to, each quad its own primitive.
void BarkRowsOneByOne(const BranchClass& b, int32_t from, int32_t to) {
    const double repeat = b.tree->barkTextureRepeat;
    const bool wire = DisplaySwitches[_WireFrame];
    auto corner = [](const TreeRingType& ring, int32_t i, double s, double t) {
        const ZvPointType& n = ring.normals[size_t(i)];
        const ZvPointType& v = ring.vertices[size_t(i)];
        glNormal3f(n.x, n.y, n.z);
        glTexCoord2d(s, t);
        glVertex3f(v.x, v.y, v.z);
    };
    for (int32_t r = from; r <= to && r < b.ringCount; ++r) {
        const double c = repeat * r / b.ringCount, e = repeat * (r + 1) / b.ringCount;
        const TreeRingType& lower = b.rings[size_t(r)];
        const TreeRingType& upper = b.rings[size_t(r) + 1];
        for (int32_t i = 0; i < b.sideCount; ++i) {
            glBegin(wire ? GL_LINE_LOOP : GL_QUADS);
            corner(upper, i, 0, e);
            corner(upper, i + 1, 1, e);
            corner(lower, i + 1, 1, c);
            corner(lower, i, 0, c);
            glEnd();
        }
    }
}

// A branch's bark and that of the branches it carries, its rows from ring 2 swung as the program swings
// them; the sway advances as drawing the bark advances it.
void BarkOneByOne(BranchClass& b, TrunkClass* carrier, bool moveBranches, double dT, bool alongX) {
    auto children = [&](int32_t from, int32_t to) {
        if (!carrier) return;
        for (int32_t i = 1; i <= carrier->branchCount; ++i) {
            BranchClass& child = *carrier->branches[size_t(i)];
            if (child.attachRing >= from && child.attachRing <= to)
                BarkOneByOne(child, nullptr, moveBranches, dT, alongX);
        }
    };
    children(0, 1);
    if (moveBranches) {
        const double delta = FastSinDeg(dT * b.swayRate);
        if (delta != 0) {
            b.swayAngle += b.swayUp ? delta : -delta;
            if (b.swayAngle > b.swayLimit) {
                b.swayAngle = b.swayLimit;
                b.swayUp = false;
            } else if (b.swayAngle < -b.swayLimit) {
                b.swayAngle = -b.swayLimit;
                b.swayUp = true;
            }
        }
    }
    BarkRowsOneByOne(b, 0, 1);
    const bool swings = moveBranches && b.ringCount >= 2;
    if (swings) {
        const ZvPointType& c = b.rings[2].centre;
        glPushMatrix();
        glTranslated(c.x, c.y, c.z);
        glRotated(b.swayAngle, alongX ? 1 : 0, 0, alongX ? 0 : 1);
        glTranslated(-c.x, -c.y, -c.z);
    }
    children(2, b.ringCount);
    BarkRowsOneByOne(b, 2, b.ringCount - 1);
    if (swings) glPopMatrix();
}

// A lit square with neither normal nor texture coordinates of its own: it shows the current ones that
// drawing the tree left behind.
void SquareInTheLeftState() {
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glVertex3d(-1, 0.5, 1);
    glVertex3d(1, 0.5, 1);
    glVertex3d(1, 2.5, 1);
    glVertex3d(-1, 2.5, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

class BarkBatch : public LeafBatch {
protected:
    void SetUp() override {
        LeafBatch::SetUp();
        if (!view) return;
        // Lit from one side, so that a normal out of place shows.
        GLOneLightClass& light = *view->Lights()->GetByIndex(GL_LIGHT1);
        light.Ambient = GLColourClass(0.5, 0.5, 0.5, 1);
        light.Diffuse = GLColourClass(0.7, 0.7, 0.7, 1);
        // Four browns in quarters, so that a texture coordinate out of place shows.
        TBitmap b;
        b.SetSize(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                b.SetPixel(x, y,
                           x < 4 ? (y < 4 ? 0xFF804020 : 0xFFA05030) : (y < 4 ? 0xFF603018 : 0xFFC06838));
        patterned = TextureClass::CreateFromBitmap(nullptr, b);
    }
    void TearDown() override {
        types.clear();
        patterned.reset();
        LeafBatch::TearDown();
    }
    // Broad-leaved trees and a palm of different seeds and ages, bark only, given the same wind.
    std::array<Tree3DClass*, kTrees> BarkForest(uint32_t seed) {
        zvrandom::SetRandSeed(seed);
        std::array<Tree3DClass*, kTrees> forest{};
        for (int i = 0; i < kTrees; ++i) {
            Tree3DClass& type = i == 4 ? Type<PalmTree3DClass>() : Type();
            type.barkTexture = patterned.get();
            type.radius = 0.2 + 0.1 * (i % 3);
            type.barkTextureRepeat = 1 + i % 3;
            type.SetSeedAndGenerate(40 + i, type.DesignedAge * (0.6 + 0.1 * i));
            type.ApplyWind(250);
            forest[size_t(i)] = &type;
        }
        return forest;
    }
    std::unique_ptr<TextureClass> patterned;
};

TEST_F(BarkBatch, ASwayingForestLooksAsWhenEachBarkQuadWasDrawnOnItsOwn) {
    struct Case {
        const char* what;
        int32_t windDirection;
        bool moveBranches, wire;
    };
    for (const Case& c : {Case{"sideways wind", 2, true, false}, Case{"wind along x", 0, true, false},
                          Case{"a calm forest", 2, false, false}, Case{"wire frame", 2, true, true}}) {
        SCOPED_TRACE(c.what);
        types.clear();
        SetWind(c.windDirection, 30);
        DisplaySwitches[_WireFrame] = c.wire;
        const auto batched = BarkForest(7), oneByOne = BarkForest(7);
        static constexpr float kWhite[4] = {1, 1, 1, 1};
        for (int frame = 0; frame < 3; ++frame) {
            DrawForest(batched, [&](Tree3DClass& tree) {
                tree.Draw(*view, c.moveBranches, 0.1, false, false, false);
                SquareInTheLeftState();
            });
            const auto batchedPixels = pixels;
            DrawForest(oneByOne, [&](Tree3DClass& tree) {
                glEnable(GL_TEXTURE_2D);
                SetMaterialColour(kWhite);
                glBindTexture(GL_TEXTURE_2D, patterned->GetGLName(*view));
                BarkOneByOne(*tree.trunk, tree.trunk.get(), c.moveBranches, 0.1, c.windDirection == 0);
                glDisable(GL_TEXTURE_2D);
                SquareInTheLeftState();
            });
            EXPECT_EQ(pixels, batchedPixels) << "frame " << frame;
            for (int i = 0; i < kTrees; ++i)
                EXPECT_EQ(SwayAngles(*batched[size_t(i)]), SwayAngles(*oneByOne[size_t(i)])) << "tree " << i;
        }
        if (!c.wire) {
            EXPECT_GT(Count(IsBark, -100, 100), 800) << "too little bark in sight to judge";
        }
    }
}

} // namespace
} // namespace tree_test
