/*
 * Holds the ground as a grid of vertices with two triangles to a square, answers height queries on
 * it, and reads and writes it as scene fields. Import fills the sizes, spacings and vertices;
 * BuildGrid then makes cells, planes, averaged normals, textures and the culling tree, in that
 * order. For speed, the planes are mirrored into compact height records, and blocks of cells get
 * bounding boxes. A changed vertex marks its records and boxes unusable with a not-a-number, and
 * queries fall back to the triangles until RecalculateNormals or BuildGrid renews them.
 */
#include "terrain/TerrainClass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainTexture.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(TerrainClass, DBObjectClass)

int32_t GridSizeX = 0;
// The sizes count vertices, not cells: a side of 5 vertices has 4 cells. Sizes and spacings are
// globals, so TerrainClass objects share them.
int32_t GridSizeZ = 0;
double gridDeltaX = 0;
double gridDeltaZ = 0;
double TerrainPlanWidth = 0;

namespace terrain_class {

// The index of a key, which must lie within lo..hi.
int32_t KeyIndex(const ImportIndexList& indices, int32_t lo, int32_t hi) {
    if (indices.empty() || indices[0] < lo || indices[0] > hi) throw ERangeError();
    return indices[0];
}

// Vertex positions are singles: a spacing whose grid would not fit them is refused with the
// spacings that are zero, negative or not numbers.
double CheckedSpacing(ImportVariantClass& value) {
    const double d = value.AsDouble();
    if (!(d > 0)) throw ERangeError();
    return ImportBounded(value, 0, ImportMaxGridSpacing);
}

int32_t CheckedGridSize(ImportVariantClass& value) {
    const int32_t n = value.AsInteger();
    // The upper limit is the one that GridVertex enforces, so an accepted size can be indexed in
    // full. Zero is allowed and means a ground without cells.
    if (n < 0 || n > TerrainGridCapacity) throw ERangeError();
    return n;
}

float CheckedHeight(double metres) {
    return static_cast<float>(ImportWithin(metres, -ImportMaxHeight, ImportMaxHeight));
}

int32_t RoundedTextureNumber(double v) {
    // The test is negated so that a value that is not a number, which fails both comparisons, is
    // refused too.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw ERangeError();
    return RoundHalfEven(v);
}

} // namespace terrain_class

// Queries walk from a cell to its triangles to their corners; keeping the three objects of a
// cell together, at an address computed from its indices, saves most of the cache misses.
struct TerrainCellBlock {
    // The square is cut along the diagonal from vertex (i, j) to (i + 1, j + 1). Triangle b has
    // the corner (i, j + 1), triangle a the corner (i + 1, j).
    TerrainGridClass cell;
    PolygonClass b{0};
    PolygonClass a{0};
    TerrainCellBlock(TerrainClass* terrain, int32_t i, int32_t j) : cell(terrain, i, j) {}
};

// Owns the cells of one built grid, their height records and the boxes. The blocks are raw storage
// first; built counts those constructed so far, and only they may be used or destroyed.
struct TerrainClass::CellArena {
    int32_t columns, rows;
    std::unique_ptr<HeightRecord[], FreeDeleter> heights;
    TerrainCellBlock* blocks;
    size_t built = 0;
    // A square's box; not a number in lo.y while it is unusable.
    struct Box {
        ZvPointType lo, hi;
    };
    // Must stay declared before boxes, whose size is computed from it. Both counts are rounded up,
    // so that cells left over at the far edge get a box as well.
    int32_t boxRows;
    std::vector<Box> boxes;

    CellArena(int32_t columns, int32_t rows)
        : columns(columns), rows(rows), heights(NewHeightRecords(size_t(columns) * size_t(rows))),
          blocks(static_cast<TerrainCellBlock*>(
              ::operator new(sizeof(TerrainCellBlock) * size_t(columns) * size_t(rows)))),
          boxRows((rows + CornerBoxCells - 1) / CornerBoxCells),
          boxes(size_t((columns + CornerBoxCells - 1) / CornerBoxCells) * size_t(boxRows), Unusable()) {}
    // CornerBox tests lo.y alone, so this one value is enough to mark the whole box.
    static Box Unusable() {
        Box b{};
        b.lo.y = std::numeric_limits<float>::quiet_NaN();
        return b;
    }
    // Every record stays unusable until its cell's planes are copied.
    static HeightRecord* NewHeightRecords(size_t count) {
        // aligned_alloc wants a size that is a multiple of the alignment; count *
        // sizeof(HeightRecord) is one, since a type's size is a multiple of its own alignment.
        auto* records = static_cast<HeightRecord*>(
            std::aligned_alloc(alignof(HeightRecord), count * sizeof(HeightRecord)));
        if (!records) throw std::bad_alloc();
        HeightRecord none{};
        none.x1 = std::numeric_limits<float>::quiet_NaN();
        std::uninitialized_fill_n(records, count, none);
        return records;
    }
    ~CellArena() {
        while (built > 0) {
            // Blocks go in the reverse order of their building. After a build that stopped
            // halfway, the places beyond built hold no objects and are passed over.
            TerrainCellBlock& k = blocks[--built];
            // The cell frees what else was linked into its base list; its own pair goes with the block.
            for (PolygonClass** link = &k.cell.baseTriangles; *link;)
                if (*link == &k.b || *link == &k.a)
                    *link = (*link)->next;
                else
                    link = &(*link)->next;
            // The storage came from a plain operator new, so the destructor is called by hand and
            // the memory is given back in one piece afterwards.
            k.~TerrainCellBlock();
        }
        ::operator delete(blocks);
    }
    // Indices are 1-based and j runs fastest: with 4 rows, cell (2, 3) is block 1 * 4 + 2 = 6.
    // BuildGrid constructs in this same order, so the built blocks are the first ones without
    // gaps.
    TerrainCellBlock& At(int32_t i, int32_t j) const {
        return blocks[size_t(i - 1) * size_t(rows) + size_t(j - 1)];
    }
    HeightRecord& HeightsAt(int32_t i, int32_t j) const {
        return heights[size_t(i - 1) * size_t(rows) + size_t(j - 1)];
    }
    // Cells of the same group of CornerBoxCells by CornerBoxCells share one box, so marking it
    // unusable for one cell does so for its whole group.
    Box& BoxOf(int32_t i, int32_t j) {
        return boxes[size_t((i - 1) / CornerBoxCells) * size_t(boxRows) + size_t((j - 1) / CornerBoxCells)];
    }
};

// Defined below CellArena because delete needs the complete type.
void TerrainClass::ArenaDeleter::operator()(CellArena* arena) const {
    delete arena;
}

TerrainClass::TerrainClass(TObject* owner)
    : DBObjectClass(owner), textureRules(std::make_unique<TerrainTextureClass>(this)) {}

TerrainClass::~TerrainClass() {
    FreeCellsAndBlocks();
    groundLists.Release();
    textureRules.reset();
    // The GL texture can be released only through a main view, so this is skipped when there is
    // none.
    if (positionMapTexture && TextureMainView) positionMapTexture->ReleaseGLTexture(*TextureMainView);
    positionMapTexture.reset();
    batchCounts.clear();
    batchTextures.clear();
    batchPolygons.clear();
    listBatch.clear();
}

// Hands out a writable vertex, so it counts as a change even if the caller only reads. Write
// through the reference at once: a write made after the records have been renewed goes unnoticed.
// Code that only reads should use the const overload, as Export does.
VertexType& TerrainClass::Vertex(int32_t i, int32_t j) {
    VertexType& v = GridVertex(i, j);
    // The caller may write the vertex.
    NoteGroundChanged();
    DropHeightRecords(i, j);
    return v;
}

VertexType& TerrainClass::GridVertex(int32_t i, int32_t j) {
    if (i < 1 || i > TerrainGridCapacity || j < 1 || j > TerrainGridCapacity) throw ERangeError();
    // The first access allocates the full capacity, zeroed. BuildGrid relies on the zeros to
    // recognise vertices that were not set, and the triangles keep pointers into this array, so it
    // must not move while cells exist.
    if (!vertices_) {
        void* p = std::calloc(size_t(TerrainGridCapacity) * TerrainGridCapacity, sizeof(VertexType));
        if (!p) throw std::bad_alloc();
        vertices_.reset(static_cast<VertexType*>(p));
    }
    return vertices_[CellPlace(i, j)];
}

const VertexType& TerrainClass::Vertex(int32_t i, int32_t j) const {
    // Reading before the array exists gives a shared zero vertex instead of allocating the whole
    // grid.
    static const VertexType none{};
    if (i < 1 || i > TerrainGridCapacity || j < 1 || j > TerrainGridCapacity) throw ERangeError();
    return vertices_ ? vertices_[CellPlace(i, j)] : none;
}

// Gives null outside the built grid, which callers use as the test for the edge.
TerrainGridClass* TerrainClass::Cell(int32_t i, int32_t j) const {
    if (!cells_ || i < 1 || j < 1 || i > cells_->columns || j > cells_->rows) return nullptr;
    return &cells_->At(i, j).cell;
}

// Finds the base triangle under a point of cell (i, j). While basePristine_ holds, the cell is
// known to have just its own pair and only the side of the diagonal is decided. Otherwise the pair
// is checked first, and a cell whose list or corners have changed searches its own triangles.
PolygonClass* TerrainClass::BasePolygonAt(int32_t i, int32_t j, double x, double z) const {
    if (!cells_ || i < 1 || j < 1 || i > cells_->columns || j > cells_->rows) return nullptr;
    TerrainCellBlock& k = cells_->At(i, j);
    // The height needs one triangle's plane: ask for both while the corners' positions load, which
    // follow from the indices too.
    __builtin_prefetch(&k.b.plane);
    __builtin_prefetch(&k.a.plane);
    VertexType* v00 = &vertices_[CellPlace(i, j)];
    // Neighbours in j lie side by side in the array; neighbours in i lie TerrainGridCapacity
    // places apart.
    VertexType* v01 = v00 + 1;
    VertexType* v10 = v00 + TerrainGridCapacity;
    VertexType* v11 = v10 + 1;
    if (!basePristine_) {
        // The list must be b, then a, then the end, the order in which BuildGrid links them.
        const bool built = k.cell.baseTriangles == &k.b && k.b.next == &k.a && !k.a.next &&
                           k.b.corners == std::array<VertexType*, 3>{v00, v01, v11} &&
                           k.a.corners == std::array<VertexType*, 3>{v00, v11, v10};
        if (!built) return k.cell.PolygonAt(x, z);
    }
    return InFirstBaseTriangle(v00, x, z) ? &k.b : &k.a;
}

// Chooses b (true) or a (false) from the cheap side tests where they are clear. Near an edge the
// containment tests decide, b first, so a point that both triangles contain goes to b. A point in
// neither still gets an answer from the last rule.
bool TerrainClass::InFirstBaseTriangle(const VertexType* v00, double x, double z) {
    const VertexType* v01 = v00 + 1;
    const VertexType* v10 = v00 + TerrainGridCapacity;
    const VertexType* v11 = v10 + 1;
    const TPoint2D p{x, z};
    const int32_t inB = PolygonClass::PlanSide(v00->position, v01->position, v11->position, p);
    const int32_t inA = PolygonClass::PlanSide(v00->position, v11->position, v10->position, p);
    if (inB > 0) return true;
    if (inA > 0 && inB < 0) return false;
    if (inB == 0 && PolygonClass::PlanContains(v00->position, v01->position, v11->position, p)) return true;
    if (PolygonClass::PlanContains(v00->position, v11->position, v10->position, p)) return false;
    return TerrainGridClass::LeansToFirstBaseTriangle(x, z);
}

double TerrainClass::BaseHeightAtByRule(int32_t i, int32_t j, double x, double z) const {
    if (!cells_ || i < 1 || j < 1 || i > cells_->columns || j > cells_->rows) return 0;
    const HeightRecord& cell = cells_->HeightsAt(i, j);
    // Without a usable record the height comes from the triangle's own plane, which is slower but
    // needs no square cell.
    if (!basePristine_ || std::isnan(cell.x1)) {
        const PolygonClass* t = BasePolygonAt(i, j, x, z);
        return t ? t->HeightAt(x, z) : 0;
    }
    // As the inline test, with the box and the margins apart: points near an edge or beyond it.
    const double X0 = cell.x0, Z0 = cell.z0, X1 = cell.x1, Z1 = cell.z1;
    // All of these are areas, so they compare with one margin. For a square of 10 by 10 at the
    // origin and the point (3, 7): left = 30, top = 30, right = 70, bottom = 70. Then leastB =
    // min(30, 30, 70 - 30) = 30, above the margin of 0.01, so the point is in b.
    const double W = X1 - X0, D = Z1 - Z0;
    const double dx0 = x - X0, dx1 = X1 - x, dz0 = z - Z0, dz1 = Z1 - z;
    // The conditions are combined as 0 and 1 with bit operations, without branches.
    const int32_t inBox = int32_t(std::min(std::min(dx0, dx1), std::min(dz0, dz1)) >= 0);
    const double margin = 1e-4 * (D * W);
    const double left = D * dx0, top = W * dz1, right = D * dx1, bottom = W * dz0;
    const double leastB = std::min(std::min(left, top), right - top);
    const double leastA = std::min(std::min(left - bottom, right), bottom);
    const int32_t inB = inBox & int32_t(leastB > margin);
    const int32_t outB = (1 - inBox) | int32_t(leastB < -margin);
    const int32_t inA = inBox & int32_t(leastA > margin);
    // Clear means inside b, or outside b and inside a, by more than the margin. Points near the
    // diagonal or an edge, and points beyond the box, go to InFirstBaseTriangle, so both ways
    // agree on the triangle.
    const int32_t clear = inB | (outB & inA);
    const bool b = clear ? inB : InFirstBaseTriangle(&vertices_[CellPlace(i, j)], x, z);
    // Plane 0 of the record is b and plane 1 is a, as MirrorBasePlanes stores them.
    return cell.HeightAt(size_t(!b), x, z);
}

// Copies the two planes of a cell into its record, with their offsets taken from the corner (i,
// j). Call it after the planes are computed, or the record will serve the old ones.
void TerrainClass::MirrorBasePlanes(int32_t i, int32_t j) {
    const TerrainCellBlock& k = cells_->At(i, j);
    const ZvPointType& a = GridVertex(i, j).position;
    const ZvPointType& b = GridVertex(i, j + 1).position;
    const ZvPointType& c = GridVertex(i + 1, j).position;
    const ZvPointType& d = GridVertex(i + 1, j + 1).position;
    // The fast test assumes a box with sides along the axes and a width and depth above zero.
    const bool square = b.x == a.x && d.x == c.x && c.z == a.z && d.z == b.z && c.x > a.x && b.z > a.z;
    // Not a number fails every comparison of the fast test, which then leaves the point to the whole rule.
    const float x1 = square ? c.x : std::numeric_limits<float>::quiet_NaN();
    const auto plane = [](const PolygonClass& t) {
        return std::array<float, 3>{t.plane.x, t.plane.y, t.plane.z};
    };
    cells_->HeightsAt(i, j) = {
        {plane(k.b), plane(k.a)},
        {PolygonClass::PlaneOffset(k.b.plane, a), PolygonClass::PlaneOffset(k.a.plane, a)},
        a.x,
        a.z,
        x1,
        b.z};
}

void TerrainClass::DropHeightRecords(int32_t i, int32_t j) {
    if (!cells_) return;
    // A vertex is a corner of up to four cells, from (i - 1, j - 1) to (i, j). At the border the
    // range is cut: vertex (1, 1) touches cell (1, 1) alone.
    for (int32_t ci = std::max(i - 1, 1); ci <= std::min(i, cells_->columns); ++ci)
        for (int32_t cj = std::max(j - 1, 1); cj <= std::min(j, cells_->rows); ++cj) {
            cells_->HeightsAt(ci, cj).x1 = std::numeric_limits<float>::quiet_NaN();
            cells_->BoxOf(ci, cj) = CellArena::Unusable();
        }
}

void TerrainClass::MakeCornerBoxes() {
    if (!cells_) return;
    for (int32_t i0 = 1; i0 <= cells_->columns; i0 += CornerBoxCells)
        for (int32_t j0 = 1; j0 <= cells_->rows; j0 += CornerBoxCells) {
            // The far border is included, since the last cells of a group need its vertices.
            // Neighbouring boxes therefore share the vertices between them.
            const int32_t i1 = std::min(i0 + CornerBoxCells, cells_->columns + 1);
            const int32_t j1 = std::min(j0 + CornerBoxCells, cells_->rows + 1);
            ZvPointType lo = GridVertex(i0, j0).position, hi = lo;
            for (int32_t i = i0; i <= i1; ++i)
                for (int32_t j = j0; j <= j1; ++j)
                    ExtendBounds(lo, hi, GridVertex(i, j).position);
            // One sum tests all six values: it is finite only when each of them is.
            const bool numbers = std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
            cells_->BoxOf(i0, j0) = numbers ? CellArena::Box{lo, hi} : CellArena::Unusable();
        }
}

// The box covers the whole group that holds the cell, not the cell alone. On false, lo and hi are
// left untouched.
bool TerrainClass::CornerBox(int32_t i, int32_t j, ZvPointType& lo, ZvPointType& hi) const {
    if (!cells_ || i < 1 || j < 1 || i > cells_->columns || j > cells_->rows) return false;
    const CellArena::Box& b = cells_->BoxOf(i, j);
    if (std::isnan(b.lo.y)) return false;
    lo = b.lo;
    hi = b.hi;
    return true;
}

std::unique_lock<std::shared_mutex> TerrainClass::LockAlone() const {
    // While editDepth_ is above zero the guard is empty and locks nothing. std::shared_mutex must
    // not be locked twice by one thread, so the methods that take this guard must not call each
    // other outside such an edit.
    return editDepth_ > 0 ? std::unique_lock<std::shared_mutex>() : std::unique_lock(gridLock_);
}

// Deletes the blocks and their sub-blocks; the cells below them belong to the arena and are left
// alone. Place 0 stays null so that blocks count from 1.
void TerrainClass::FreeCullingBlocks() {
    for (size_t b = 1; b < cullingBlocks.size(); ++b) {
        for (size_t k = 1; k < cullingBlocks[b]->Children.size(); ++k)
            delete cullingBlocks[b]->Children[k];
        delete cullingBlocks[b];
    }
    cullingBlocks.assign(1, nullptr);
    ++cullingChanges_;
}

void TerrainClass::ClearBatches() {
    batchCounts.assign(1, 0);
    batchTextures.assign(1, nullptr);
    // The places keep their storage for the next walk; only the first batchCounts[b] are read.
    if (batchPolygons.empty()) batchPolygons.emplace_back();
    listBatch.assign(1, 0);
    visibleCells.clear();
    batchesFilled = false;
    cellsWalked_ = true;
    groundLists.ClearVisible();
}

void TerrainClass::FreeCellsAndBlocks() {
    basePristine_ = false;
    NoteGroundChanged();
    // heights_ only borrows the arena's array, so it is cleared before the arena goes.
    heights_ = nullptr;
    heightColumns_ = heightRows_ = 0;
    // The batches point at the cells' triangles.
    ClearBatches();
    FreeCullingBlocks();
    // The arena goes last, because the culling blocks and the batches point at its cells and
    // triangles.
    cells_.reset();
}

void TerrainClass::BuildGrid() {
    auto guard = LockAlone();
    ZV_ASSERT(GridSizeX >= 0 && GridSizeX <= TerrainGridCapacity && GridSizeZ >= 0 &&
                  GridSizeZ <= TerrainGridCapacity,
              "Assertion failure");
    FreeCellsAndBlocks();
    const int32_t nx = GridSizeX, nz = GridSizeZ;
    // Fills vertices that were never set, leaving the first row and column as they are. From index
    // 2 on, a placed vertex has z above zero, so y and z both zero mark an unset one. With
    // spacings of 50, vertex (3, 2) gets x = 100, z = 50 and the height of (2, 1). That neighbour
    // was visited earlier, so one height can carry on across a gap.
    for (int32_t i = 2; i <= nx; ++i)
        for (int32_t j = 2; j <= nz; ++j) {
            VertexType& v = GridVertex(i, j);
            if (v.position.z == 0 && v.position.y == 0) {
                v.position.x = static_cast<float>((i - 1) * gridDeltaX);
                v.position.y = GridVertex(i - 1, j - 1).position.y;
                v.position.z = static_cast<float>((j - 1) * gridDeltaZ);
            }
        }
    // The sums start from zero also when the grid is built again.
    ZeroVertexNormals();
    auto triangle = [](PolygonClass& t, VertexType& a, VertexType& b, VertexType& c) {
        t.corners = {&a, &b, &c};
        t.ComputePlane();
        t.AccumulateNormals();
        return &t;
    };
    if (nx >= 2 && nz >= 2) {
        cells_.reset(new CellArena(nx - 1, nz - 1));
        heights_ = cells_->heights.get();
        heightColumns_ = cells_->columns;
        heightRows_ = cells_->rows;
        for (int32_t i = 1; i <= nx - 1; ++i)
            for (int32_t j = 1; j <= nz - 1; ++j) {
                // Constructed in place and counted at once, so that the arena's destructor knows
                // this block even if a later step throws.
                auto* k = new (&cells_->At(i, j)) TerrainCellBlock(this, i, j);
                ++cells_->built;
                // Linked before b, because AddPolygon puts the newest triangle at the head.
                // BasePolygonAt and Export depend on b coming first.
                k->cell.AddPolygon(
                    0, triangle(k->a, GridVertex(i, j), GridVertex(i + 1, j + 1), GridVertex(i + 1, j)));
                k->cell.AddPolygon(
                    0, triangle(k->b, GridVertex(i, j), GridVertex(i, j + 1), GridVertex(i + 1, j + 1)));
                MirrorBasePlanes(i, j);
            }
        MakeCornerBoxes();
        // Set only when the cells are complete: from here on BasePolygonAt trusts the pairs
        // without checking them.
        basePristine_ = true;
    }
    // Waits until the last triangle has added to its corners, as a vertex collects from several
    // cells.
    AverageVertexNormals();
    AssignPolygonTextures(TextureMainView, 0);
    BuildCullingTree();
}

// Needed before each new summing: AverageVertexNormals leaves the averages in place, and they
// would otherwise be added to the new sums.
void TerrainClass::ZeroVertexNormals() {
    for (int32_t i = 1; i <= GridSizeX; ++i)
        for (int32_t j = 1; j <= GridSizeZ; ++j) {
            VertexType& v = GridVertex(i, j);
            v.normal.x = v.normal.y = v.normal.z = 0;
            v.normalCount = 0;
        }
}

// A vertex that no triangle uses keeps its zero sum rather than dividing by nothing.
void TerrainClass::AverageVertexNormals() {
    for (int32_t i = 1; i <= GridSizeX; ++i)
        for (int32_t j = 1; j <= GridSizeZ; ++j) {
            VertexType& v = GridVertex(i, j);
            if (v.normalCount == 0) continue;
            v.normal.x /= static_cast<float>(v.normalCount);
            v.normal.y /= static_cast<float>(v.normalCount);
            v.normal.z /= static_cast<float>(v.normalCount);
            // With the count back at zero, a second call leaves the averages as they are.
            v.normalCount = 0;
        }
}

// Renews planes and normals after the vertices have moved, without building the cells again. The
// walk through a cell's triangles keeps its position in the cell, one more reason to hold the lock
// alone. Culling bounds are left to UpdateCullingBounds.
void TerrainClass::RecalculateNormals() {
    auto guard = LockAlone();
    NoteGroundChanged();
    ZeroVertexNormals();
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j)
            if (TerrainGridClass* cell = Cell(i, j)) {
                for (PolygonClass* t = cell->FirstPolygon(); t; t = cell->NextPolygon())
                    t->ComputePlaneAndNormals();
                // The records become usable again only now, after the cell's planes are renewed.
                MirrorBasePlanes(i, j);
            }
    MakeCornerBoxes();
    AverageVertexNormals();
}

void TerrainClass::BuildCullingTree() {
    FreeCullingBlocks();
    // Every cell is in a block, so that every cell is drawn: the last blocks of a side hold what is left
    // of it (a ground under 25 cells a side is one such block), and hold no sub-block without a cell.
    const int32_t cellsX = std::max(GridSizeX - 1, 0), cellsZ = std::max(GridSizeZ - 1, 0);
    // Rounded up to blocks of 25 cells: 60 cells give (60 + 24) / 25 = 3 blocks, the third with
    // the last 10.
    const int32_t bx = (cellsX + 24) / 25, bz = (cellsZ + 24) / 25;
    for (int32_t a = 0; a < bx; ++a)
        for (int32_t b = 0; b < bz; ++b) {
            auto* block = new VisibleClass(this);
            cullingBlocks.push_back(block);
            for (int32_t l = 1; l <= 5; ++l)
                for (int32_t g = 1; g <= 5; ++g) {
                    // The first cell of the sub-block, counted from 0. With 60 cells and a = 2, l
                    // = 1 and 2 give columns 50 and 55, while l = 3 gives 60 and is skipped. A
                    // sub-block that sticks out over the edge gets null from Cell for the places
                    // beyond it.
                    const int32_t column = (5 * a + l - 1) * 5, row = (5 * b + g - 1) * 5;
                    if (column >= cellsX || row >= cellsZ) continue;
                    auto* sub = new VisibleClass(this);
                    block->AddChild(sub);
                    for (int32_t t = 1; t <= 5; ++t)
                        for (int32_t u = 1; u <= 5; ++u)
                            sub->AddChild(Cell(column + t, row + u));
                }
        }
    UpdateCullingBounds();
}

void TerrainClass::UpdateCullingBounds() {
    for (size_t b = 1; b < cullingBlocks.size(); ++b)
        cullingBlocks[b]->UpdateBounds();
    ++cullingChanges_;
}

void TerrainClass::ResetAllCells() {
    auto guard = LockAlone();
    NoteGroundChanged();
    for (size_t k = 0; cells_ && k < cells_->built; ++k) {
        TerrainGridClass& cell = cells_->blocks[k].cell;
        cell.dirty = true;
        cell.hideBase = false;
        // The patch triangles are only unlinked here, not deleted.
        cell.patchTriangles = nullptr;
    }
    // No patch is left, so none reaches beyond its cell.
    patchReach_ = 0;
}

void TerrainClass::InvalidateAllCells() {
    NoteGroundChanged();
    for (size_t k = 0; cells_ && k < cells_->built; ++k)
        cells_->blocks[k].cell.dirty = true;
}

// Links a triangle into the one cell that holds its centre, even if its corners lie in other
// cells. patchReach_ records the furthest that a corner sticks out.
void TerrainClass::AddPatchPolygon(int32_t kind, PolygonClass* polygon) {
    auto guard = LockAlone();
    // A triangle beyond the ground on any side lies on the edge cells there (the patch says so).
    auto index = [](double mean, double delta, int32_t size) {
        // With a spacing of 50 and 5 vertices, a mean of 130 gives q = 2 and cell 3; 260 gives q =
        // 5 and is held at cell 4; -70 gives q = -1 and cell 1. The limits are tested on the
        // double, so a huge quotient is never cast.
        const double q = std::trunc(mean / delta);
        ZV_ASSERT(!std::isnan(q), "Assertion failure");
        return q + 1 > size - 1 ? size - 1 : q < 0 ? 1 : static_cast<int32_t>(q) + 1;
    };
    const ZvPointType c = polygon->Centre();
    const int32_t i = index(c.x, gridDeltaX, GridSizeX);
    const int32_t j = index(c.z, gridDeltaZ, GridSizeZ);
    TerrainGridClass* cell = Cell(i, j);
    // A ground of fewer than two vertices a side has no cell: said at its size.
    if (!cell)
        ImportCheckAt(GridSizeX < 2 ? gridSizeXPlace : gridSizeZPlace, *this, GridSizeX < 2 ? "GridSizeX" : "GridSizeZ",
                      {}, [] { ZV_ASSERT(false, "Assertion failure"); });
    NoteGroundChanged();
    for (const VertexType* v : polygon->corners) {
        const double x = v->position.x, z = v->position.z;
        // Zero while the corner is within the cell. With a spacing of 50, cell 3 spans 100 to 150,
        // so a corner at 162 sticks out by 12.
        const double beyondX = std::max({(i - 1) * gridDeltaX - x, x - i * gridDeltaX, 0.0});
        const double beyondZ = std::max({(j - 1) * gridDeltaZ - z, z - j * gridDeltaZ, 0.0});
        // NaN reaches everywhere.
        const double beyond = std::max(beyondX, beyondZ);
        patchReach_ = beyond <= patchReach_ ? patchReach_ : beyond;
    }
    cell->AddPolygon(kind, polygon);
}

// Reading

void TerrainClass::ReadVertexBlock(const ImportIndexList& indices, ImportVariantClass& value, bool metres) {
    const int32_t i = terrain_class::KeyIndex(indices, 1, TerrainGridCapacity);
    const ImportBlockType& block = value.AsBlock();
    // The older metre form leaves its last value unused.
    const size_t count = metres ? block.size() - 2 : block.size() - 1;
    // For a block of fewer than two places the metre form's count would wrap round, but the size
    // test comes first and refuses it.
    if (block.size() < 2 || count > size_t(TerrainGridCapacity)) throw ERangeError();
    // Height queries read the corners' plan positions as the grid's build left them.
    if (cells_) basePristine_ = false;
    for (size_t j = 1; j <= count; ++j) {
        VertexType& v = Vertex(i, int32_t(j));
        // The plan position follows from the indices and spacings, so the spacings must be read
        // before the vertex rows.
        v.position.x = static_cast<float>((i - 1) * gridDeltaX);
        // The form that is not in metres holds tenths: 1234 becomes 123.4.
        v.position.y = terrain_class::CheckedHeight(metres ? block[j] : block[j] / 10);
        v.position.z = static_cast<float>((double(j) - 1) * gridDeltaZ);
        v.position.w = 1;
    }
}

void TerrainClass::ReadTextureRow(ImportVariantClass& value) {
    const ImportBlockType& block = value.AsBlock();
    // GridSizeZ must already be read. Export writes two numbers a cell and a closing 0: for 5
    // vertices that is 9 values, which fit in the 11 places. A shorter row is filled up with
    // zeros.
    const size_t places = 2 * size_t(GridSizeZ) + 1;
    if (block.size() > places || textureRows.size() > size_t(TerrainGridCapacity)) throw ERangeError();
    std::vector<int32_t> row(places, 0);
    for (size_t k = 1; k < block.size(); ++k)
        row[k] = terrain_class::RoundedTextureNumber(block[k]);
    // Rows are taken in the order they are read; the index in the key plays no part.
    textureRows.push_back(std::move(row));
}

void TerrainClass::ReadStoredFaces(ImportVariantClass& value) {
    const ImportBytes bytes = value.AsBinary();
    // The count has its own key, which must come before the data.
    ZV_ASSERT(int64_t(bytes.Size) == 4 * int64_t(storedFaceCount), "Assertion failure");
    storedFaces.assign(size_t(storedFaceCount) + 1, 0.0f);
    for (int32_t k = 0; k < storedFaceCount; ++k) {
        const uint8_t* p = bytes.Data + 4 * size_t(k);
        // Put together from the lowest byte up, so the result does not depend on the machine's
        // byte order. The bytes 00 00 80 3F give the bits of 1.0.
        const uint32_t bits =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        std::memcpy(&storedFaces[size_t(k) + 1], &bits, 4);
    }
}

void TerrainClass::FinishReading() {
    if (VersionToInt(ImportFileVersion) < 10300) JGD = false;
    planOrigin = origin;
    // A grid with cells divides by its spacings; a file may have left them unset.
    if (GridSizeX >= 2 && GridSizeZ >= 2 && !(gridDeltaX > 0 && gridDeltaZ > 0)) throw ERangeError();
    TerrainPlanDepth = GridSizeZ * gridDeltaZ;
    TerrainPlanWidth = GridSizeX * gridDeltaX;
    // A stored zero does not survive reading: it becomes 0.75.
    if (alphaValue == 0) alphaValue = 0.75;
}

bool TerrainClass::MayStandWithin(const DBObjectClass* owner) const {
    // The project is above the ground: its class name is enough here.
    return owner == nullptr || owner->ClassName() == "ProjectClass";
}

// Handles one key of the scene file; names not known here go to the base class. The keys
// useVertexArray and grid.colour are accepted and their values dropped.
bool TerrainClass::ImportField(const std::string& name, const ImportIndexList& indices,
                               ImportVariantClass& value) {
    using namespace terrain_class;
    struct CornerKey {
        const char* key;
        std::array<double, 2> TerrainClass::*corner;
    };
    // File indices 1 and 2 go to places 0 and 1 of the member named in the table.
    static const CornerKey corners[] = {{"origin", &TerrainClass::origin},
                                        {"topLeft", &TerrainClass::topLeft},
                                        {"topRight", &TerrainClass::topRight},
                                        {"bottomRight", &TerrainClass::bottomRight}};
    for (const auto& c : corners)
        if (name == c.key) {
            (this->*c.corner)[size_t(KeyIndex(indices, 1, 2) - 1)] = ImportDistance(value);
            return true;
        }
    if (name == "vertexGrid.point" || name == "grid.point") {
        ReadVertexBlock(indices, value, name == "grid.point");
    } else if (name == "polygonGrid.texture") {
        ReadTextureRow(value);
    } else if (name == "JGD") {
        JGD = value.AsBoolean();
    } else if (name == "coordinateSystem") {
        coordinateSystem = value.AsInteger();
    } else if (name == "moreThanOnePlot") {
        moreThanOnePlot = value.AsBoolean();
    } else if (name == "loadedTerrainFile") {
        loadedTerrainFile = value.AsString();
    } else if (name == "viewDistance") {
        viewDistance = ImportDistance(value);
    } else if (name == "alphaValue") {
        alphaValue = ImportDistance(value);
    } else if (name == "useVertexArray" || name == "grid.colour") {
    } else if (name == "east.degrees" || name == "north.degrees") {
        (name[0] == 'e' ? east : north).degrees = value.AsInteger();
    } else if (name == "east.minutes" || name == "north.minutes") {
        (name[0] == 'e' ? east : north).minutes = value.AsInteger();
    } else if (name == "east.seconds" || name == "north.seconds") {
        (name[0] == 'e' ? east : north).seconds = ImportDistance(value);
    } else if (name == "gridDeltaX") {
        gridDeltaX = CheckedSpacing(value);
    } else if (name == "gridDeltaZ") {
        gridDeltaZ = CheckedSpacing(value);
    } else if (name == "GridSizeX") {
        GridSizeX = CheckedGridSize(value);
        // Remembered so that AddPatchPolygon can report a ground without cells at the place where
        // its size was read.
        gridSizeXPlace = ImportPlace::Here();
    } else if (name == "GridSizeZ") {
        GridSizeZ = CheckedGridSize(value);
        gridSizeZPlace = ImportPlace::Here();
    } else if (name == "terrainTextures") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // Checked while the pointer still owns the object, so that one of the wrong class is freed
        // by the throw.
        if (!ZvAs<TerrainTextureClass>(object.get())) throw EInvalidCast();
        textureRules.reset(static_cast<TerrainTextureClass*>(object.release()));
    } else if (name == "polygonGrid.size") {
        const int32_t n = value.AsInteger();
        // Bounded here because ReadStoredFaces allocates by this count.
        if (n < 0 || n > MaxStoredFaceCount) throw ERangeError();
        storedFaceCount = n;
    } else if (name == "polygonGrid.data") {
        ReadStoredFaces(value);
    } else {
        // The closing key completes the terrain first and is then passed on to the base class as
        // well.
        if (name == "end") FinishReading();
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

// Writing

void TerrainClass::Export(ExportClass& writer) {
    writer.WriteNumber("JGD", JGD ? 1 : 0);
    writer.WriteNumber("coordinateSystem", coordinateSystem);
    writer.WriteNumber("moreThanOnePlot", moreThanOnePlot ? 1 : 0);
    writer.WriteString("loadedTerrainFile", loadedTerrainFile);
    writer.WriteNumber("viewDistance", viewDistance);
    writer.WriteNumber("alphaValue", alphaValue);
    writer.WriteNumber("east.degrees", east.degrees);
    writer.WriteNumber("east.minutes", east.minutes);
    writer.WriteNumber("east.seconds", east.seconds);
    writer.WriteNumber("north.degrees", north.degrees);
    writer.WriteNumber("north.minutes", north.minutes);
    writer.WriteNumber("north.seconds", north.seconds);
    for (size_t k = 0; k < 2; ++k) {
        const std::string index = "[" + std::to_string(k + 1) + "]";
        writer.WriteNumber("origin" + index, origin[k]);
        writer.WriteNumber("topLeft" + index, topLeft[k]);
        writer.WriteNumber("topRight" + index, topRight[k]);
        writer.WriteNumber("bottomRight" + index, bottomRight[k]);
    }
    // Must come before the vertex and texture rows, which need the spacings and sizes when they
    // are read.
    writer.WriteNumber("gridDeltaX", gridDeltaX);
    writer.WriteNumber("gridDeltaZ", gridDeltaZ);
    writer.WriteNumber("GridSizeX", GridSizeX);
    writer.WriteNumber("GridSizeZ", GridSizeZ);
    writer.WriteObject("terrainTextures", *textureRules);
    // Without rows in z the closing bracket, which is added with the last value, would never be
    // written, so the loop is left out.
    for (int32_t i = 1; i <= GridSizeX && GridSizeZ >= 1; ++i) {
        std::string text = "<";
        for (int32_t j = 1; j <= GridSizeZ; ++j) {
            // Heights are stored in tenths, so 12.34 is written as 123 and read back as 12.3. The
            // const overload is used because the other would drop the height records.
            text += std::to_string(RoundHalfEven(double(std::as_const(*this).Vertex(i, j).position.y) * 10));
            text += j < GridSizeZ ? ", " : ">";
        }
        writer.WriteRawValue("vertexGrid.point[" + std::to_string(i) + "]", text);
    }
    for (int32_t i = 1; i <= GridSizeX - 1; ++i) {
        std::string text = "<";
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
            TerrainGridClass* cell = Cell(i, j);
            // Only the built pair, b then a, can be written in this form, so the grid must be
            // built and its base lists unchanged.
            ZV_ASSERT(cell && cell->baseTriangles, "Assertion failure");
            PolygonClass* b = cell->baseTriangles;
            ZV_ASSERT(b->next, "Assertion failure");
            PolygonClass* a = b->next;
            ZV_ASSERT(!a->next, "Assertion failure");
            for (PolygonClass* t : {b, a})
                text += std::to_string(t->texture ? t->texture->indexOf : 0) + ", ";
        }
        // For two cells with textures 1, 1, 2 and none, the row is "<1, 1, 2, 0, 0>": a missing
        // texture is written as 0, and the last 0 closes the row.
        writer.WriteRawValue("polygonGrid.texture[" + std::to_string(i) + "]", text + "0>");
    }
    ExportStoredFaces(writer);
}
