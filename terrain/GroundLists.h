#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/Visible.h"

class TerrainClass;
class TerrainGridClass;
class TZvOpenGL;

// Display lists of the ground's base triangles, one per block of 10 x 10 cells, so that a frame hands
// the driver a few hundred calls instead of every triangle again. A list is kept while the digest of
// everything it drew (corners, normals, faces, textures and their names, switches) stays the same.
// The digest is taken again only when the terrain's change count, the texture names or the switches
// moved since the block was last checked, so a frame without edits hashes nothing.
class GroundListCache {
public:
    static constexpr int32_t BlockCells = 10;
    // Blocks handed to the driver at once (up to 30,000 triangles). A software renderer rasterises only
    // what it has been handed, so its threads draw each part while the next is still being sent.
    static constexpr int32_t BlocksPerPart = 150;

    GroundListCache() = default;
    // A copy draws its own lists.
    GroundListCache(const GroundListCache&) {}
    GroundListCache& operator=(const GroundListCache&) { return *this; }
    ~GroundListCache();
    // Forgets the visible blocks of the last walk.
    void ClearVisible();
    // The cell's block is drawn this frame.
    void MarkVisible(const TerrainClass& terrain, const TerrainGridClass& cell);
    // Marks the blocks whose sphere, round the culling spheres of their cells, the planes do not cull.
    void MarkBlocksInView(const TerrainClass& terrain, const FrustumType& planes);
    // Draws the visible blocks through their lists (texturing on, material set). False, having drawn
    // nothing, where lists cannot draw what the triangles show (street maps, highlights, picking
    // names, another context): the caller then draws triangle by triangle.
    bool Draw(TZvOpenGL& view, TerrainClass& terrain);
    // The lists go with the context of the main view.
    void Release();
    // Blocks the last walk or cull marked for drawing.
    int32_t VisibleBlockCount() const { return static_cast<int32_t>(visible_.size()); }
    // Blocks whose digest the last Draw took again.
    int32_t BlocksCheckedLastFrame() const { return checkedLastFrame_; }
    // The parts the last Draw handed its lists over in.
    int32_t PartsLastFrame() const { return partsLastFrame_; }

private:
    struct Block {
        uint64_t digest = 0;
        bool compiled = false;
        // The generation whose state the digest was last taken in.
        uint64_t checked = 0;
    };
    // What a digest depends on beyond the terrain's own fields.
    struct State {
        uint64_t groundChanges = 0, textureNames = 0;
        bool roads = false, streetMap = false;
        double deltaX = 0, deltaZ = 0;
        bool operator==(const State&) const = default;
    };
    int32_t BlockIndex(const TerrainClass& terrain, int32_t column, int32_t row) const;
    // Sizes the blocks to the grid; a new grid's count must fit.
    void FitGrid();
    void UpdateBlockSpheres(const TerrainClass& terrain);
    // False when a triangle of the block needs more than a list holds.
    bool Digest(TZvOpenGL& view, TerrainClass& terrain, int32_t block, uint64_t& digest) const;
    void Compile(TZvOpenGL& view, TerrainClass& terrain, int32_t block) const;
    template <class Visit> void ForEachCell(TerrainClass& terrain, int32_t block, Visit visit) const;

    std::vector<Block> blocks_;
    std::vector<uint32_t> visibleStamp_;
    std::vector<int32_t> visible_;
    // The visible blocks' digests of this frame, kept so that a frame allocates nothing.
    std::vector<uint64_t> digests_;
    uint32_t stamp_ = 1;
    State state_;
    uint64_t generation_ = 1;
    int32_t checkedLastFrame_ = 0;
    int32_t partsLastFrame_ = 0;
    uint32_t firstList_ = 0;
    uint64_t context_ = 0;
    int32_t blocksX_ = 0, blocksZ_ = 0;
    // Each block's sphere (a negative radius: no cell of the culling hierarchy), and the ground and
    // hierarchy it was taken from.
    struct Sphere {
        ZvPointType centre;
        double radius = -1;
    };
    std::vector<Sphere> spheres_;
    uint64_t spheresGround_ = 0, spheresCulling_ = 0;
};
