// Drawing and sway of a generated procedural tree, in the tree's own coordinates.
#include "scenery/Tree3DDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvRandom.h"
#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace tree3ddrawing {

constexpr float TreeWhite[4] = {1, 1, 1, 1};

// Set by the trunk for every tree it draws and read by all the branches of that tree.
bool WindAlongX = true;

// Place 1 of a project category, or none when the category has no place 1.
TextureClass* DefaultTexture(int category) {
    if (!CurrentProject) return nullptr;
    const TextureArrayType& textures = CurrentProject->TextureCategories[size_t(category)].Textures;
    return textures.size() > 1 ? textures[1] : nullptr;
}

void Prepare(TextureClass* texture, TZvOpenGL& view, void (TextureClass::*upload)(TZvTextureUploader&)) {
    if (!texture) return;
    texture->MarkUsed(view);
    if (!texture->IsUploadedTo(view)) (texture->*upload)(view);
}

void Bind(const TextureClass* texture, const TZvOpenGL& view) {
    glBindTexture(GL_TEXTURE_2D, texture ? texture->GetGLName(view) : 0);
}

// Floats gathered for one draw: the storage stays between frames, and what Extend hands out is
// written, not cleared, first.
class FloatBuffer {
public:
    float* Extend(size_t n) {
        if (size_ + n > capacity_) {
            const size_t capacity = std::max(size_ + n, 2 * capacity_);
            auto grown = std::make_unique_for_overwrite<float[]>(capacity);
            if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(float));
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        float* p = data_.get() + size_;
        size_ += n;
        return p;
    }
    void Clear() { size_ = 0; }
    float* Data() { return data_.get(); }
    const float* Data() const { return data_.get(); }
    size_t Size() const { return size_; }

private:
    std::unique_ptr<float[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// Leaves and blossoms: alpha-tested, two-sided, unlit squares.
void BeginFoliage() {
    SetMaterialColour(TreeWhite);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

// A tree's leaves or blossoms, gathered in eye coordinates and drawn at once. A square faces the camera,
// so only its centre goes through the branch's matrix; the rest is an offset in the eye's axes.
struct FoliageBatch {
    FloatBuffer texCoords, colours, vertices; // 2, 3 and 4 floats a corner
    bool coloured = false;
    float last[3] = {1, 1, 1};

    void Begin(bool perCornerColour) {
        coloured = perCornerColour;
        texCoords.Clear();
        colours.Clear();
        vertices.Clear();
    }
    // The square of half edge s centred at p under the modelview m, turned by angle degrees about the
    // middle of its top edge when it sways.
    void Add(const float (&m)[16], const ZvPointType& p, double s, bool sways, double angle,
             const float* colour) {
        double t[4];
        for (int i = 0; i < 4; ++i)
            t[i] = double(m[i]) * p.x + double(m[4 + i]) * p.y + double(m[8 + i]) * p.z + double(m[12 + i]);
        double c = 1, sn = 0;
        if (sways) {
            const double a = double(float(angle)) * M_PI / 180;
            c = std::cos(a);
            sn = std::sin(a);
        }
        static constexpr float kCorner[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
        static_assert((16 + 8 + 12) * int64_t(sizeof(float)) == FoliageBytesPerSquare, "charged per leaf");
        float* v = vertices.Extend(16);
        float* st = texCoords.Extend(8);
        float* rgb = coloured ? colours.Extend(12) : nullptr;
        for (const auto& k : kCorner) {
            const double x = k[0] * s, y = k[1] * s - s;
            const double ex = c * x - sn * y, ey = sn * x + c * y + s;
            *v++ = float(t[0] + ex);
            *v++ = float(t[1] + ey);
            *v++ = float(t[2]);
            *v++ = float(t[3] + double(m[3]) * ex + double(m[7]) * ey);
            *st++ = k[0] > 0 ? 1.0f : 0.0f;
            *st++ = k[1] > 0 ? 1.0f : 0.0f;
            if (rgb) rgb = std::copy(colour, colour + 3, rgb);
        }
        if (coloured) std::copy(colour, colour + 3, last);
    }
    void Flush() {
        const auto n = GLsizei(vertices.Size() / 4);
        if (n == 0) return;
        const bool wire = DisplaySwitches[_WireFrame];
        glPushMatrix();
        glLoadIdentity();
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, vertices.Data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.Data());
        if (coloured) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(3, GL_FLOAT, 0, colours.Data());
        }
        if (wire) {
            glDisable(GL_TEXTURE_2D);
            for (GLsizei i = 0; i < n; i += 4)
                glDrawArrays(GL_LINE_LOOP, i, 4);
            glEnable(GL_TEXTURE_2D);
        } else {
            glDrawArrays(GL_QUADS, 0, n);
        }
        glPopClientAttrib();
        glPopMatrix();
        // The current colour as the last leaf left it.
        if (coloured) glColor3fv(last);
    }
};

// Kept between trees so that a frame grows its arrays once.
FoliageBatch Foliage;

// A tree's bark. Each ring's corners are gathered once for each side of the texture seam they take
// (s = 0 and s = 1), interleaved as texture coordinates, normal and position, and the quads name them
// by index with the corners in the order a quad of their own would give them. Quads under one matrix go
// out in one draw: a swinging branch's swung rows when its matrix is popped, the rows under the trunk's
// or the tree's matrix when that one is.
struct BarkBatch {
    FloatBuffer corners; // s, t, normal, position: 8 floats a corner
    // Two triangles a quad, split from its first corner as the renderer splits a quad of its own.
    std::vector<GLuint> quads;
    // Where the quads of each matrix still open begin; the tree's own is the first.
    std::vector<size_t> groups;
    const float* pointed = nullptr;
    float lastNormal[3] = {0, 0, 1};
    float lastTexCoord[2] = {0, 0};
    bool drawn = false;

    static float* Put(float* out, const TreeRingType& ring, int32_t i, float s, float t) {
        const ZvPointType& n = ring.normals[size_t(i)];
        const ZvPointType& v = ring.vertices[size_t(i)];
        *out++ = s;
        *out++ = t;
        *out++ = n.x;
        *out++ = n.y;
        *out++ = n.z;
        *out++ = v.x;
        *out++ = v.y;
        *out++ = v.z;
        return out;
    }
    void Begin() {
        corners.Clear();
        quads.clear();
        groups.assign(1, 0);
        pointed = nullptr;
        drawn = false;
    }
    void Open() { groups.push_back(quads.size()); }
    // Draws the quads gathered since the matching Open, under the current matrix.
    void Close() {
        const size_t from = groups.back();
        groups.pop_back();
        const size_t n = quads.size() - from;
        if (n == 0) return;
        if (pointed != corners.Data()) {
            pointed = corners.Data();
            glInterleavedArrays(GL_T2F_N3F_V3F, 0, pointed);
        }
        const GLuint* first = quads.data() + from;
        if (DisplaySwitches[_WireFrame]) {
            for (size_t q = 0; q < n; q += 6) {
                const GLuint loop[4] = {first[q], first[q + 1], first[q + 2], first[q + 5]};
                glDrawElements(GL_LINE_LOOP, 4, GL_UNSIGNED_INT, loop);
            }
        } else {
            glDrawElements(GL_TRIANGLES, GLsizei(n), GL_UNSIGNED_INT, first);
        }
        quads.resize(from);
        drawn = true;
    }
};

BarkBatch Bark;

// A branch swings between its limits and turns at them. No time or no wind moves nothing, not even
// a branch that starts beyond its limits.
void AdvanceSway(BranchClass& b, double dT) {
    const double delta = FastSinDeg(dT * b.swayRate);
    if (delta == 0) return;
    b.swayAngle += b.swayUp ? delta : -delta;
    if (b.swayAngle > b.swayLimit) {
        b.swayAngle = b.swayLimit;
        b.swayUp = false;
    } else if (b.swayAngle < -b.swayLimit) {
        b.swayAngle = -b.swayLimit;
        b.swayUp = true;
    }
}

} // namespace tree3ddrawing

bool HasDrawableTrunk(const Tree3DClass& tree) {
    const TrunkClass* trunk = tree.trunk.get();
    return trunk && std::isfinite(trunk->length) && trunk->length > 0 && trunk->ringCount >= 2 &&
           trunk->rings.size() > size_t(trunk->ringCount);
}

void Tree3DClass::Draw(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
                       bool showBlossoms) {
    using namespace tree3ddrawing;
    if (!HasDrawableTrunk(*this)) return;
    if (!blossomTexture) blossomTexture = DefaultTexture(ProjectClass::TreeBlossomTextureCategory);
    if (!leafTexture) leafTexture = DefaultTexture(ProjectClass::TreeLeavesTextureCategory);
    if (!barkTexture) barkTexture = DefaultTexture(ProjectClass::TreeBarkTextureCategory);
    Prepare(blossomTexture, view, &TextureClass::UploadAutoTransparentClamped);
    Prepare(leafTexture, view, &TextureClass::UploadTransparentMaxLevel4);
    Prepare(barkTexture, view, &TextureClass::UploadCompressed);
    drawnLeafTexture = leafTexture;
    if (view.ReflectionPass && leafTexture) {
        if (!reflectionLeafCopy) {
            auto copy = leafTexture->Clone(nullptr, false, nullptr);
            reflectionLeafCopy.reset(ZvAs<TextureClass>(copy.get()));
            if (reflectionLeafCopy) copy.release();
        }
        Prepare(reflectionLeafCopy.get(), view, &TextureClass::UploadTransparentLinear);
        drawnLeafTexture = reflectionLeafCopy.get();
    }
    glEnable(GL_TEXTURE_2D);
    trunk->DrawTree(view, moveBranches, dT, moveLeaves, showLeaves, showBlossoms);
    glDisable(GL_TEXTURE_2D);
}

void Tree3DClass::ApplyWind(double w) {
    if (!trunk) return;
    auto limits = [](BranchClass& b) {
        b.frondSwayLimit = b.swayRate / 50;
        b.leafSwayLimit = 0.15 * b.swayRate;
        b.swayLimit = b.swayRate / 20;
    };
    trunk->swayRate = (w + Random() / 10 * w) / 2;
    limits(*trunk);
    for (int32_t i = 1; i <= trunk->branchCount; ++i) {
        BranchClass& branch = *trunk->branches[size_t(i)];
        branch.swayRate = w + w * Random() / 10;
        limits(branch);
    }
}

void TrunkClass::DrawTree(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
                          bool showBlossoms) {
    using namespace tree3ddrawing;
    const ParticleSystemClass* weather = CurrentProject ? CurrentProject->weather.get() : nullptr;
    const int32_t direction = weather ? weather->windDirection : 0;
    WindAlongX = direction == 0 || direction == 1 || direction == 4 || direction == 5;
    SetMaterialColour(TreeWhite);
    Bind(tree->barkTexture, view);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    Bark.Begin();
    Draw(view, tdkBark, dT, moveBranches, moveLeaves);
    Bark.Close();
    glPopClientAttrib();
    if (Bark.drawn) {
        // The current normal and texture coordinates as the last corner left them.
        glNormal3fv(Bark.lastNormal);
        glTexCoord2fv(Bark.lastTexCoord);
    }
    if (showLeaves) {
        BeginFoliage();
        Bind(tree->drawnLeafTexture, view);
        glColor3d(1, 1, 1);
        Foliage.Begin(true);
        Draw(view, tdkLeaves, dT, moveBranches, moveLeaves);
        Foliage.Flush();
    }
    if (showBlossoms) {
        SetMaterialColour(TreeWhite);
        if (!showLeaves) BeginFoliage();
        Bind(tree->blossomTexture, view);
        glColor3d(1, 1, 1);
        Foliage.Begin(false);
        Draw(view, tdkBlossoms, dT, moveBranches, moveLeaves);
        Foliage.Flush();
    }
    if (showLeaves || showBlossoms) {
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glDisable(GL_ALPHA_TEST);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    }
}

void TrunkClass::DrawChildren(TZvOpenGL& view, int32_t kind, double dT, bool moveBranches, bool moveLeaves,
                              int32_t from, int32_t to) {
    for (int32_t i = 1; i <= branchCount; ++i) {
        BranchClass& branch = *branches[size_t(i)];
        if (branch.attachRing >= from && branch.attachRing <= to)
            branch.Draw(view, kind, dT, moveBranches, moveLeaves);
    }
}

void BranchClass::DrawChildren(TZvOpenGL&, int32_t, double, bool, bool, int32_t, int32_t) {}

void BranchClass::Draw(TZvOpenGL& view, int32_t kind, double dT, bool moveBranches, bool moveLeaves) {
    // Rings 0 and 1 stay put; the rest swings about ring 2.
    DrawChildren(view, kind, dT, moveBranches, moveLeaves, 0, 1);
    if (kind == tdkBark) {
        if (moveBranches) tree3ddrawing::AdvanceSway(*this, dT);
        DrawBarkRows(0, std::min(1, ringCount - 1));
    } else if (kind == tdkLeaves) {
        DrawLeaves(view, moveLeaves, dT, 0, 1);
    } else if (kind == tdkBlossoms) {
        DrawBlossoms(view, 0, 1);
    }
    const bool swings = moveBranches && ringCount >= 2;
    if (swings) {
        const ZvPointType& c = rings[2].centre;
        glPushMatrix();
        glTranslated(c.x, c.y, c.z);
        if (tree3ddrawing::WindAlongX)
            glRotated(swayAngle, 1, 0, 0);
        else
            glRotated(swayAngle, 0, 0, 1);
        glTranslated(-c.x, -c.y, -c.z);
        if (kind == tdkBark) tree3ddrawing::Bark.Open();
    }
    DrawChildren(view, kind, dT, moveBranches, moveLeaves, 2, ringCount);
    if (kind == tdkBark) {
        DrawBarkRows(2, ringCount - 1);
    } else if (kind == tdkLeaves) {
        DrawLeaves(view, moveLeaves, dT, 2, ringCount);
    } else if (kind == tdkBlossoms) {
        DrawBlossoms(view, 2, ringCount);
    }
    if (swings) {
        if (kind == tdkBark) tree3ddrawing::Bark.Close();
        glPopMatrix();
    }
}

void BranchClass::DrawBarkRows(int32_t from, int32_t to) {
    if (from > to || sideCount <= 0) return;
    tree3ddrawing::BarkBatch& bark = tree3ddrawing::Bark;
    // Outlines of neighbouring parts lie on each other, where the order they go out in decides: in wire
    // frame each part goes out as it comes.
    const bool wire = DisplaySwitches[_WireFrame];
    if (wire) bark.Open();
    const double repeat = tree->barkTextureRepeat;
    // Ring k of the rows takes corners first + k * perRing on: sides 0.. at s = 0, then sides 1.. at s = 1.
    const auto perRing = GLuint(2 * sideCount), first = GLuint(bark.corners.Size() / 8);
    const auto ringsUsed = size_t(to - from + 2);
    float* out = bark.corners.Extend(ringsUsed * perRing * 8);
    for (int32_t r = from; r <= to + 1; ++r) {
        const auto t = float(repeat * r / ringCount);
        const TreeRingType& ring = rings[size_t(r)];
        for (int32_t i = 0; i < sideCount; ++i)
            out = bark.Put(out, ring, i, 0, t);
        for (int32_t i = 1; i <= sideCount; ++i)
            out = bark.Put(out, ring, i, 1, t);
    }
    const size_t at = bark.quads.size();
    bark.quads.resize(at + size_t(to - from + 1) * size_t(sideCount) * 6);
    GLuint* q = bark.quads.data() + at;
    for (int32_t r = 0; r <= to - from; ++r) {
        const GLuint lower = first + GLuint(r) * perRing, upper = lower + perRing, s1 = GLuint(sideCount) - 1;
        for (GLuint i = 0; i < GLuint(sideCount); ++i) {
            const GLuint a = upper + i, b = upper + s1 + i + 1, c = lower + s1 + i + 1, d = lower + i;
            const GLuint triangles[6] = {a, b, c, a, c, d};
            q = std::copy(triangles, triangles + 6, q);
        }
    }
    // The current normal and texture coordinates are left as the last corner drawn would leave them.
    const float* last =
        bark.corners.Data() + (size_t(first) + (ringsUsed - 2) * perRing + size_t(sideCount) - 1) * 8;
    std::copy(last, last + 2, bark.lastTexCoord);
    std::copy(last + 2, last + 5, bark.lastNormal);
    if (wire) bark.Close();
}

void BranchClass::DrawLeaves(TZvOpenGL& view, bool moveLeaves, double dT, int32_t from, int32_t to) {
    if (view.ReflectionPass) glDisable(GL_LIGHTING);
    const double s = tree->leafSize;
    if (!(s > 0) || leafCount <= 0) return;
    const double delta = FastSinDeg(dT * swayRate * 10);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int32_t k = 1; k <= leafCount; ++k) {
        TreeLeafType& leaf = leaves[size_t(k)];
        if (leaf.ring < from || leaf.ring > to) continue;
        if (moveLeaves) {
            // Leaves reverse past their limit rather than at it: unclamped, they may overshoot by a step.
            leaf.swayAngle += leaf.swayUp ? delta : -delta;
            if (leaf.swayAngle > leafSwayLimit)
                leaf.swayUp = false;
            else if (leaf.swayAngle < -leafSwayLimit)
                leaf.swayUp = true;
        }
        tree3ddrawing::Foliage.Add(m, leaf.position, s, moveLeaves, leaf.swayAngle, leaf.colour.data());
    }
}

void BranchClass::DrawBlossoms(TZvOpenGL&, int32_t from, int32_t to) {
    const double s = tree->blossomSize;
    if (!(s > 0) || blossomCount <= 0) return;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int32_t k = 1; k <= blossomCount; ++k) {
        const TreeLeafType& blossom = blossoms[size_t(k)];
        if (blossom.ring < from || blossom.ring > to) continue;
        tree3ddrawing::Foliage.Add(m, blossom.position, s, false, 0, nullptr);
    }
}
