/*
 * Draws the ground's base triangles through OpenGL display lists, one for each block of cells, so
 * that an unchanged block costs a single call. For each frame ClearVisible comes first, then
 * MarkBlocksInView or MarkVisible collects blocks, then Draw shows them. Draw compares a digest of
 * a block's content with the one kept from its last compilation and compiles again only when they
 * differ. When Draw returns false, it has called no list.
 */
#include "terrain/GroundLists.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/helpers/DisplaySwitches.h"
#include "platform/GLSurface.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainDrawing.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPolygon.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

// Mixes values in one after another, so their order counts as well. Floating-point numbers go in
// by their bits, which makes 0.0 and -0.0 differ, and pointers go in by address, not by what they
// point to.
struct Hash {
    uint64_t value = 1469598103934665603ull;
    void Add(uint64_t v) {
        value ^= v;
        value *= 1099511628211ull;
        value ^= value >> 29;
    }
    void Add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Add(uint64_t(bits));
    }
    void Add(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        Add(bits);
    }
    void Add(const void* p) { Add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    void Add(const ZvPointType& p) {
        Add(p.x);
        Add(p.y);
        Add(p.z);
    }
};

// Base triangles that the walk draws from a cell: none for a patch cell (its own list) or a hidden base.
PolygonClass* BaseTriangles(const TerrainGridClass& cell) {
    return cell.patchTriangles || cell.hideBase ? nullptr : cell.baseTriangles;
}

} // namespace

GroundListCache::~GroundListCache() {
    Release();
}

void GroundListCache::Release() {
    // The size of blocks_ is the number of lists to delete, so it must be read before the clearing
    // below.
    DeleteMainViewLists(firstList_, int32_t(blocks_.size()), context_);
    firstList_ = 0;
    context_ = 0;
    blocks_.clear();
}

void GroundListCache::ClearVisible() {
    visible_.clear();
    // A new stamp unmarks all blocks without touching them. When it wraps to 0, the old marks are
    // wiped, since a reused number could match one of them; 0 stays reserved for unmarked blocks.
    if (++stamp_ == 0) {
        std::fill(visibleStamp_.begin(), visibleStamp_.end(), 0);
        stamp_ = 1;
    }
}

// Columns and rows count from 1, blocks from 0, and blocks along z lie next to each other. With 4
// blocks along z, bx 2 and bz 1 give 2 * 4 + 1 = 9. Blocks beyond the grid give -1.
int32_t GroundListCache::BlockIndex(const TerrainClass&, int32_t column, int32_t row) const {
    const int32_t bx = (column - 1) / BlockCells, bz = (row - 1) / BlockCells;
    if (bx < 0 || bz < 0 || bx >= blocksX_ || bz >= blocksZ_) return -1;
    return bx * blocksZ_ + bz;
}

void GroundListCache::FitGrid() {
    // Rounds up, so that leftover cells get a block too: at 8 cells to a block, 17 cells would
    // need (17 + 7) / 8 = 3.
    const int32_t bx = (GridSizeX + BlockCells - 1) / BlockCells,
                  bz = (GridSizeZ + BlockCells - 1) / BlockCells;
    if (bx != blocksX_ || bz != blocksZ_) {
        // A new grid: lists of the old one are digested again before use, but the count must fit.
        Release();
        blocksX_ = bx;
        blocksZ_ = bz;
        visibleStamp_.assign(size_t(bx) * size_t(bz), 0);
        // Emptied to force a rebuild. The size test in UpdateBlockSpheres would miss a change from
        // 2 by 3 blocks to 3 by 2, as both make 6.
        spheres_.clear();
    }
}

// Gives each block a sphere around the spheres of its cells, in two passes: boxes first, for the
// centres, then the radii. Nothing is done while the ground and culling counters and the number of
// blocks stay the same.
void GroundListCache::UpdateBlockSpheres(const TerrainClass& terrain) {
    if (spheres_.size() == visibleStamp_.size() && spheresGround_ == terrain.GroundChanges() &&
        spheresCulling_ == terrain.CullingChanges())
        return;
    spheresGround_ = terrain.GroundChanges();
    spheresCulling_ = terrain.CullingChanges();
    // Only the cells the hierarchy holds: the walk never finds any other.
    std::vector<std::pair<int32_t, const TerrainGridClass*>> cells;
    auto walk = [&](auto& self, const VisibleClass* node) -> void {
        if (node->HasChildren()) {
            for (size_t i = 1; i < node->Children.size(); ++i)
                if (node->Children[i]) self(self, node->Children[i]);
            return;
        }
        const auto* cell = dynamic_cast<const TerrainGridClass*>(node);
        // A cell without triangles has a negative radius: every plane culls it.
        if (!cell || !(cell->Radius >= 0)) return;
        const int32_t b = BlockIndex(terrain, cell->column, cell->row);
        if (b >= 0) cells.emplace_back(b, cell);
    };
    for (size_t i = 1; i < terrain.cullingBlocks.size(); ++i)
        if (terrain.cullingBlocks[i]) walk(walk, terrain.cullingBlocks[i]);
    struct Box {
        // The limits start inside out, so the first cell of a block replaces them all.
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    };
    std::vector<Box> boxes(visibleStamp_.size());
    for (const auto& [b, cell] : cells) {
        Box& box = boxes[size_t(b)];
        const double c[3] = {cell->Centre.x, cell->Centre.y, cell->Centre.z};
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], c[k] - cell->Radius);
            box.hi[k] = std::max(box.hi[k], c[k] + cell->Radius);
        }
    }
    spheres_.assign(visibleStamp_.size(), Sphere{});
    std::vector<double> centres(3 * boxes.size());
    for (size_t b = 0; b < boxes.size(); ++b)
        for (int k = 0; k < 3; ++k)
            centres[3 * b + size_t(k)] = boxes[b].lo[k] + (boxes[b].hi[k] - boxes[b].lo[k]) / 2;
    // The radius reaches the far side of each cell's sphere. Two cells on one axis, at 0 with
    // radius 1 and at 10 with radius 3, give a box from -1 to 13, so the centre is 6 and the
    // radius is max(6 + 1, 4 + 3) = 7.
    for (const auto& [b, cell] : cells) {
        const double* c = &centres[3 * size_t(b)];
        const double dx = cell->Centre.x - c[0], dy = cell->Centre.y - c[1], dz = cell->Centre.z - c[2];
        Sphere& s = spheres_[size_t(b)];
        s.radius = std::max(s.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + cell->Radius);
    }
    for (size_t b = 0; b < spheres_.size(); ++b) {
        Sphere& s = spheres_[b];
        // A negative radius means that no cell fell into the block; MarkBlocksInView passes over
        // it.
        if (s.radius < 0) continue;
        const double* c = &centres[3 * b];
        // The float centre moves by rounding: the radius takes that in, and a hair more, so that no
        // cell's sphere reaches outside its block's.
        const ZvPointType centre{float(c[0]), float(c[1]), float(c[2]), 1};
        const double moved =
            std::sqrt((centre.x - c[0]) * (centre.x - c[0]) + (centre.y - c[1]) * (centre.y - c[1]) +
                      (centre.z - c[2]) * (centre.z - c[2]));
        s.centre = centre;
        s.radius = (s.radius + moved) * (1 + 1e-9) + 1e-6;
    }
}

// Tests whole blocks, so a marked block may also hold cells out of view. The stamp keeps a block
// from entering visible_ twice, even if MarkVisible has already marked it since the last
// ClearVisible.
void GroundListCache::MarkBlocksInView(const TerrainClass& terrain, const FrustumType& planes) {
    FitGrid();
    UpdateBlockSpheres(terrain);
    for (size_t b = 0; b < spheres_.size(); ++b)
        if (spheres_[b].radius >= 0 && FrustumSide(planes, spheres_[b].centre, spheres_[b].radius) >= 0 &&
            visibleStamp_[b] != stamp_) {
            visibleStamp_[b] = stamp_;
            visible_.push_back(int32_t(b));
        }
}

void GroundListCache::MarkVisible(const TerrainClass& terrain, const TerrainGridClass& cell) {
    FitGrid();
    const int32_t b = BlockIndex(terrain, cell.column, cell.row);
    if (b < 0 || visibleStamp_[size_t(b)] == stamp_) return;
    visibleStamp_[size_t(b)] = stamp_;
    visible_.push_back(b);
}

template <class Visit>
void GroundListCache::ForEachCell(TerrainClass& terrain, int32_t block, Visit visit) const {
    // Undoes BlockIndex: with 4 blocks along z, block 9 gives 9 / 4 = 2 and 9 % 4 = 1. The last
    // blocks may reach past the grid, and places without a cell are skipped.
    const int32_t bx = block / blocksZ_, bz = block % blocksZ_;
    for (int32_t i = bx * BlockCells + 1; i <= bx * BlockCells + BlockCells; ++i)
        for (int32_t j = bz * BlockCells + 1; j <= bz * BlockCells + BlockCells; ++j)
            if (TerrainGridClass* cell = terrain.Cell(i, j)) visit(*cell);
}

// Whatever the compiled list depends on has to go in here, because a change left out would keep
// the old list in use. On false the digest covers only part of the block and must not be used.
bool GroundListCache::Digest(TZvOpenGL& view, TerrainClass& terrain, int32_t block, uint64_t& digest) const {
    Hash h;
    const bool roads = DisplaySwitches[_Road];
    h.Add(uint64_t(roads));
    h.Add(gridDeltaX);
    h.Add(gridDeltaZ);
    bool listable = true;
    const TextureClass* lastTexture = nullptr;
    uint32_t lastName = 0;
    ForEachCell(terrain, block, [&](TerrainGridClass& cell) {
        for (const PolygonClass* t = BaseTriangles(cell); t && listable; t = t->next) {
            // One triangle in such a state rules out the list for the whole block, and Draw then
            // gives up the frame.
            if (t->pickId != 0 || t->highlighted || (DisplaySwitches[_StreetMap] && t->overlayTexture)) {
                listable = false;
                return;
            }
            h.Add(t);
            if (t->texture != lastTexture || !lastTexture) {
                lastTexture = t->texture;
                // Up before the list names it.
                EnsureTextureUploaded(view, t->texture, umPlain);
                // The list records the GL name, not the texture object, so a texture that gets a
                // new name must change the digest.
                lastName = t->texture ? t->texture->GetGLName(view) : 0;
            }
            h.Add(t->texture);
            h.Add(uint64_t(lastName));
            for (const VertexType* c : t->corners) {
                h.Add(c);
                if (!c) continue;
                h.Add(c->position);
                h.Add(c->normal);
            }
            // Faces matter only while roads are shown and some face of the triangle is covered. A
            // covered face adds its address alone, so covering or uncovering it alters what goes
            // into the digest.
            if (!roads || !t->hasCoveredFaces) continue;
            h.Add(t->plane);
            for (size_t k = 1; k < t->faces.size(); ++k) {
                const FaceClass* f = t->faces[k].get();
                h.Add(f);
                if (!f || f->covered) continue;
                for (size_t c = 0; c < 3; ++c) {
                    h.Add(f->corners[c]);
                    if (f->corners[c]) {
                        h.Add(f->corners[c]->x);
                        h.Add(f->corners[c]->y);
                    }
                    h.Add(f->heights[c]);
                }
            }
        }
    });
    digest = h.value;
    return listable;
}

// Needs firstList_ to be set and the textures uploaded, which Digest has done by the time Draw
// gets here.
void GroundListCache::Compile(TZvOpenGL& view, TerrainClass& terrain, int32_t block) const {
    // Grouped by texture, each group in the walk's order.
    std::vector<const TextureClass*> textures;
    ForEachCell(terrain, block, [&](TerrainGridClass& cell) {
        for (const PolygonClass* t = BaseTriangles(cell); t; t = t->next)
            if (std::find(textures.begin(), textures.end(), t->texture) == textures.end())
                textures.push_back(t->texture);
    });
    // GL_COMPILE records without drawing, so Draw still has to call the list. An older list under
    // the same number is replaced.
    glNewList(firstList_ + GLuint(block), GL_COMPILE);
    for (const TextureClass* texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture ? texture->GetGLName(view) : 0);
        // OpenGL forbids glBindTexture between glBegin and glEnd, hence one group for each texture
        // and a fresh walk over the cells for each group.
        glBegin(GL_TRIANGLES);
        ForEachCell(terrain, block, [&](TerrainGridClass& cell) {
            for (PolygonClass* t = BaseTriangles(cell); t; t = t->next)
                if (t->texture == texture) t->Draw(view, false);
        });
        glEnd();
    }
    glEndList();
}

bool GroundListCache::Draw(TZvOpenGL& view, TerrainClass& terrain) {
    checkedLastFrame_ = 0;
    partsLastFrame_ = 0;
    if (visible_.empty()) return true;
    if (!ListsServeView(context_, view, [this] { Release(); })) return false;
    const State state{terrain.GroundChanges(),
                      TextureClass::NameChanges(),
                      DisplaySwitches[_Road],
                      DisplaySwitches[_StreetMap],
                      gridDeltaX,
                      gridDeltaZ};
    // A new generation makes each block due for a digest the next time it is visible. The texture
    // count is refreshed after the digests, so that their own uploads do not start another round
    // in the next frame.
    if (!(state == state_)) {
        state_ = state;
        ++generation_;
    }
    digests_.resize(visible_.size());
    for (size_t k = 0; k < visible_.size(); ++k) {
        const size_t b = size_t(visible_[k]);
        // A compiled block already checked in this generation keeps its digest without a walk over
        // its triangles. Before the first lists are made blocks_ is empty, hence the size test.
        if (b < blocks_.size() && blocks_[b].compiled && blocks_[b].checked == generation_) {
            digests_[k] = blocks_[b].digest;
            continue;
        }
        ++checkedLastFrame_;
        // The digests are all made before the first glCallList, so giving up here leaves no ground
        // half drawn.
        if (!Digest(view, terrain, visible_[k], digests_[k])) return false;
    }
    // Uploads by the digests above changed only names that those digests already took in.
    state_.textureNames = TextureClass::NameChanges();
    if (firstList_ == 0) {
        // Sized first, because its size is the number of lists asked for. On failure it is emptied
        // again, so that Release does not count lists that were never made.
        blocks_.assign(size_t(blocksX_) * size_t(blocksZ_), Block{});
        firstList_ = MakeContextLists(int32_t(blocks_.size()), context_, view);
        if (firstList_ == 0) {
            blocks_.clear();
            return false;
        }
    }
    partsLastFrame_ = 1;
    for (size_t k = 0; k < visible_.size(); ++k) {
        // Flushes between groups of blocks, not before the first: with 4 to a part, 10 blocks
        // would flush at k 4 and 8 and make 3 parts.
        if (k > 0 && k % size_t(BlocksPerPart) == 0) {
            glFlush();
            ++partsLastFrame_;
        }
        Block& b = blocks_[size_t(visible_[k])];
        // A new generation alone does not cause a compilation; the block's content must differ
        // from what its list holds.
        if (!b.compiled || b.digest != digests_[k]) {
            Compile(view, terrain, visible_[k]);
            b.compiled = true;
            b.digest = digests_[k];
        }
        b.checked = generation_;
        glCallList(firstList_ + GLuint(visible_[k]));
    }
    return true;
}
