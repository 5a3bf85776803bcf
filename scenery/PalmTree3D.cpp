/*
 * Grows levels of fronds near the top of a trunk and draws them swaying. Generate lets the base
 * class build the tree first, since GenerateFronds places each level on the trunk's centre line;
 * Draw likewise has the base class draw before the fronds are added. The density passes through
 * LevelCount when it is imported, counted or grown, so one limit holds for all three. Drawing
 * reads the strips that generation built and changes only the sway kept beside them.
 */
#include "scenery/PalmTree3D.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DDrawing.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(PalmTree3DClass, Tree3DClass)

namespace palmtree {

constexpr int32_t FrondsPerLevel = 6;
constexpr int32_t FrondSegments = 6;
// Corners of a level's strip: a left and a right one at each segment end.
constexpr GLsizei StripCorners = 2 * (FrondSegments + 1);

// Levels of fronds a palm with this density grows: spacing them needs at least two. Its fronds
// are its leaves, held to the limit of every 3D tree.
int32_t LevelCount(int32_t density) {
    if (density < 2) return 0;
    // Widened before multiplying, so a huge density fails the limit instead of overflowing. A
    // density of 12 makes 12 * 6 = 72 fronds.
    if (int64_t(density) * FrondsPerLevel > TrunkClass::MaxLeaves) throw ERangeError("Tree too large");
    return density;
}

} // namespace palmtree

PalmTree3DClass::PalmTree3DClass(TObject* owner) : Tree3DClass(owner) {
    description = "Palm Tree";
    trunkProfile[0].y = 60;
    trunkProfile[1].y = 40;
    // The divisor 2.0 keeps the halves: 24 at place 2, 23.5 at place 3, down to 20.5 at place 9.
    for (int i = 2; i <= 9; ++i)
        trunkProfile[size_t(i)].y = 25 - i / 2.0;
    trunkProfile[10].y = 12;
    const double leafTail[5] = {52, 48, 38, 20, 0};
    for (int i = 6; i <= 10; ++i)
        leafProfile[size_t(i)].y = leafTail[i - 6];
    trunk->branchDensity = 0;
    leafSize = 0.3;
    leafStart = 95;
    leafEnd = 100;
    leafDensity = 12;
}

int32_t PalmTree3DClass::CountLeaves() {
    return palmtree::FrondsPerLevel * palmtree::LevelCount(leafDensity);
}

bool PalmTree3DClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                  ImportVariantClass& value) {
    // Whole numbers in the file, however they are written there.
    if (name == "leafDensity") {
        const int32_t density = value.AsInteger();
        // Called for its exception alone: a density over the limit throws before leafDensity
        // changes. One below 2 is accepted and grows no fronds.
        palmtree::LevelCount(density);
        leafDensity = density;
    } else if (name == "leafLength")
        leafLength = std::nearbyint(ImportDistance(value));
    else if (name == "leafBend")
        leafBend = std::nearbyint(ImportDistance(value));
    else
        return Tree3DClass::ImportField(name, indices, value);
    return true;
}

std::unique_ptr<DBObjectClass> PalmTree3DClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                      ClassRef classRef) {
    auto base = Tree3DClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* copy = ZvAs<PalmTree3DClass>(base.get())) {
        copy->leafLength = leafLength;
        copy->leafBend = leafBend;
    }
    return base;
}

bool PalmTree3DClass::Equals(Tree3DClass& other) {
    auto* palm = ZvAs<PalmTree3DClass>(&other);
    // The cast is tested first, so a tree of another kind is unequal before its palm fields are
    // read. The sway is not compared here.
    return palm && Tree3DClass::Equals(other) && SameDouble(leafLength, palm->leafLength) &&
           SameDouble(leafBend, palm->leafBend);
}

void PalmTree3DClass::Generate(double age) {
    Tree3DClass::Generate(age);
    GenerateFronds();
}

void PalmTree3DClass::GenerateFronds() {
    // Cleared before the checks, so a palm that can't grow fronds ends with an empty list and
    // FrondLevelCount gives 0.
    fronds.clear();
    const int32_t n = palmtree::LevelCount(leafDensity);
    const double length = trunk->length;
    // A trunk or frond without size grows no fronds.
    if (n == 0 || !(std::isfinite(length) && length > 0) || !(leafLength > 0) || !(leafSize > 0)) return;
    const double s = leafStart / 100.0 * length, e = leafEnd / 100.0 * length;
    // The small deduction keeps the last level just short of the end: with 12 levels from 9.5 m to
    // 10 m the step is about 0.04535 m and the last level sits near 9.9989 m.
    const double step = (e - s) / (n - 1) - 0.0001;
    const double hw = leafSize / 2, seg = leafLength / palmtree::FrondSegments;
    double pos = s;
    fronds.resize(size_t(n) + 1);
    for (int32_t k = 1; k <= n; ++k) {
        FrondType& frond = fronds[size_t(k)];
        // Degrees added per segment, largest at the middle level. With leafBend 30 and 12 levels,
        // level 6 gets 10 and level 12 gets 10 - 5 = 5.
        const double bend = leafBend / 3 - std::abs(n / 2.0 - k) / n * leafBend / 3;
        trunk->PointOnCentreLine(trunk->rings, pos, frond.base);
        frond.swayAngle = Random(6) - 2;
        frond.swayUp = true;
        // The distance in metres stands where a percentage of the length would.
        const float z = static_cast<float>(ProfileValue(trunkProfile, pos) / 100 * trunk->radius);
        frond.left[0] = {static_cast<float>(-hw), 0, z, 0};
        frond.right[0] = {static_cast<float>(hw), 0, z, 0};
        frond.normals[0] = {0, 0, 1, 0};
        double a = 5;
        const ZvPointType up{0, static_cast<float>(seg), 0, 0};
        // Each corner is the previous one moved a segment up and turned about it by the running
        // angle, so the frond keeps its length however far it bends. With a bend of 10 the
        // segments lean 5, 15, 25, 35, 45 and 55 degrees.
        for (size_t j = 1; j <= size_t(palmtree::FrondSegments); ++j) {
            frond.left[j] = RotatePointAboutX(VectorAdd(frond.left[j - 1], up), frond.left[j - 1], a);
            frond.right[j] = RotatePointAboutX(VectorAdd(frond.right[j - 1], up), frond.right[j - 1], a);
            frond.normals[j] = VectorNormalise(RotatePointAboutX(ZvPointType{0, 0, 1, 0}, ZvPointType{}, a));
            a += bend;
        }
        pos += step;
    }
}

void PalmTree3DClass::Draw(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
                           bool showBlossoms) {
    Tree3DClass::Draw(view, moveBranches, dT, moveLeaves, showLeaves, showBlossoms);
    if (showLeaves) DrawFronds(view, moveBranches, dT, moveLeaves);
}

void PalmTree3DClass::DrawFronds(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves) {
    const int32_t n = FrondLevelCount();
    // Without levels the division by n - 1 below must not be reached; n is never 1, because
    // LevelCount gives 0 or at least 2.
    if (n == 0 || !HasDrawableTrunk(*this)) return;
    // The same directions in every frame and for every seed.
    leafCursor = 1;
    // Tilt per level: leafBend 30 and 12 levels give 0.7 * 170 / 11, about 10.8 degrees. The top
    // level is turned by one such share, the lowest by twelve, about 130 degrees.
    const double spread = 0.7 * (180 - leafBend / 3) / (n - 1);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBindTexture(GL_TEXTURE_2D, drawnLeafTexture ? drawnLeafTexture->GetGLName(view) : 0);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    const double delta = FastSinDeg(dT * trunk->swayRate * 10 / 50);
    const double limit = trunk->frondSwayLimit;
    const bool wire = DisplaySwitches[_WireFrame];
    const ZvPointType& pivot = trunk->rings[2].centre;
    // Every level's strip gathered once as texture coordinates, normal and corner, then each frond
    // drawn from it under its own matrix.
    static std::vector<float> strips;
    // Eight floats a corner: 12 levels take 12 * 14 * 8 = 1344. GL reads this memory while the
    // fronds are drawn, so it must not be resized before the last glDrawArrays.
    strips.resize(size_t(n) * palmtree::StripCorners * 8);
    float* out = strips.data();
    auto put = [&out](float sCoord, float t, const ZvPointType& normal, const ZvPointType& corner) {
        // The order is fixed by GL_T2F_N3F_V3F: texture coordinates, normal, corner.
        const float corner8[8] = {sCoord, t, normal.x, normal.y, normal.z, corner.x, corner.y, corner.z};
        out = std::copy(corner8, corner8 + 8, out);
    };
    for (int32_t i = 1; i <= n; ++i) {
        const FrondType& frond = fronds[size_t(i)];
        for (size_t j = 0; j <= size_t(palmtree::FrondSegments); ++j) {
            const auto t = float(double(j) / palmtree::FrondSegments);
            put(0, t, frond.normals[j], frond.left[j]);
            put(1, t, frond.normals[j], frond.right[j]);
        }
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, strips.data());
    for (int32_t i = 1; i <= n; ++i) {
        FrondType& frond = fronds[size_t(i)];
        glPushMatrix();
        if (moveBranches) {
            // Moving to the pivot and back makes the level swing about the centre of rings[2]
            // instead of the origin.
            glTranslatef(pivot.x, pivot.y, pivot.z);
            glRotated(trunk->swayAngle, 1, 0, 0);
            glTranslatef(-pivot.x, -pivot.y, -pivot.z);
        }
        glTranslatef(frond.base.x, frond.base.y, frond.base.z);
        double az = NextLeafRandom() * 360;
        for (int32_t f = 0; f < palmtree::FrondsPerLevel; ++f) {
            glPushMatrix();
            glRotated(az, 0, 1, 0);
            // The level's six fronds share one sway, so it advances six times a frame.
            frond.swayAngle += frond.swayUp ? delta : -delta;
            // Only the direction flips here, so the angle can pass the limit before it turns back.
            // It advances even without moveLeaves, which only leaves out the rotation.
            if (frond.swayAngle > limit)
                frond.swayUp = false;
            else if (frond.swayAngle < -limit)
                frond.swayUp = true;
            if (moveLeaves) glRotated(frond.swayAngle, 1, 0, 0);
            // GL applies the last rotation first: the strip is tilted, then swayed, then turned to
            // its bearing and moved to its base.
            glRotated((n - i + 1) * spread, 1, 0, 0);
            if (wire) glDisable(GL_TEXTURE_2D);
            // Level 1 starts at corner 0 and each level takes 14, so level 3 starts at corner 28.
            glDrawArrays(wire ? GL_LINE_LOOP : GL_TRIANGLE_STRIP, GLint(i - 1) * palmtree::StripCorners,
                         palmtree::StripCorners);
            if (wire) glEnable(GL_TEXTURE_2D);
            glPopMatrix();
            az += 60 + NextLeafRandom() * 10 - 5;
        }
        glPopMatrix();
    }
    glPopClientAttrib();
    // The current normal and texture coordinates as the last corner left them.
    const float* last = strips.data() + strips.size() - 8;
    // Drawing from arrays leaves these two undefined in GL, so they are set from the last eight
    // floats, the normal starting at the third.
    glTexCoord2fv(last);
    glNormal3fv(last + 2);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}
