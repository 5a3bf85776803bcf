#include "terrain/TerrainHeight.h"

#include <cmath>
#include <exception>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "models/store/ThreeDeeStudio.h"
// The plain queries ask the current project for its terrain.
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"

namespace terrain_height {

[[gnu::always_inline]] inline int32_t CellIndexOf(double v, double delta) {
    // trunc(q) + 1 must fit 32 bits: -2147483649 <= trunc(q) <= 2147483646. The conversion truncates
    // as trunc does, without its library call.
    const double q = v / delta;
    if (!(q > -2147483650.0 && q < 2147483647.0)) [[unlikely]]
        throw ERangeError();
    return static_cast<int32_t>(static_cast<int64_t>(q) + 1);
}

// A grid without cells answers nothing, before any division by spacings that may be unset.
[[gnu::always_inline]] inline bool HasCells() {
    return GridSizeX >= 2 && GridSizeZ >= 2;
}

// The height beyond the grid's cells, 0, unless the index does not fit: that raises, as everywhere.
[[gnu::noinline]] double BeyondTheCells(double x, double z) {
    CellIndexOf(x, gridDeltaX);
    CellIndexOf(z, gridDeltaZ);
    return 0;
}

bool InsideInnerCells(int64_t i, int64_t j) {
    return 1 < i && i < GridSizeX - 1 && 1 < j && j < GridSizeZ - 1;
}

// The caller holds the grid lock.
PolygonClass* PolygonAt(const TerrainClass& terrain, double x, double z) {
    if (!HasCells()) return nullptr;
    int32_t i, j;
    TerrainCellIndex(x, z, i, j);
    if (i < 1 || i >= GridSizeX || j < 1 || j >= GridSizeZ) return nullptr;
    return terrain.BasePolygonAt(i, j, x, z);
}

// The first triangle met by the vertical probe at (x, z) in the inner cells around the point's
// own, ring by ring. The caller holds the grid lock and has checked HasCells.
PolygonClass* Probe(const TerrainClass& terrain, double x, double z, int32_t ci, int32_t cj,
                    ZvPointType& hit) {
    const float px = static_cast<float>(x), pz = static_cast<float>(z);
    const ZvPointType p0{px, 0, pz, 1}, p1{px, 100000, pz, 1}, p2{px, -100000, pz, 1};
    for (int32_t k = 1; k <= CellSpiralOffsetCount && size_t(k) < CellSpiralOffsets.size(); ++k) {
        const int64_t i = int64_t(ci) + CellSpiralOffsets[size_t(k)].first;
        const int64_t j = int64_t(cj) + CellSpiralOffsets[size_t(k)].second;
        if (!InsideInnerCells(i, j)) continue;
        TerrainGridClass* cell = terrain.Cell(int32_t(i), int32_t(j));
        PolygonClass* t = nullptr;
        if (cell && cell->IntersectSegment(p0, p1, t, hit, p2)) return t;
    }
    return nullptr;
}

inline const TerrainClass* CurrentTerrain() {
    return CurrentProject ? CurrentProject->terrain.get() : nullptr;
}

// Models that stay on the ground ask through this hook.
const bool modelsStandOnTerrain = (ModelTerrainHeightAt = &TerrainHeightAt, true);

} // namespace terrain_height

void TerrainCellIndex(double x, double z, int32_t& i, int32_t& j) {
    i = terrain_height::CellIndexOf(x, gridDeltaX);
    j = terrain_height::CellIndexOf(z, gridDeltaZ);
}

void TerrainCellOfPoint(const TPoint2D& point, int32_t& i, int32_t& j) {
    try {
        i = terrain_height::CellIndexOf(point.x, gridDeltaX);
        j = terrain_height::CellIndexOf(point.y, gridDeltaZ);
    } catch (const std::exception&) {
    }
}

PolygonClass* TerrainPolygonAt(const TerrainClass& terrain, double x, double z) {
    return terrain_height::PolygonAt(terrain, x, z);
}

double TerrainHeightAt(const TerrainClass& terrain, double x, double z) {
    if (!terrain_height::HasCells()) return 0;
    // Queries over many points cost what their steps cost: every one here is inline, and the grid's
    // cells are one test per axis, -1 < q < size - 1 being 1 <= trunc(q) + 1 < size.
    const double qx = x / gridDeltaX, qz = z / gridDeltaZ;
    if (qx > -1 && qx < GridSizeX - 1 && qz > -1 && qz < GridSizeZ - 1) [[likely]]
        return terrain.BaseHeightAt(int32_t(qx) + 1, int32_t(qz) + 1, x, z);
    return terrain_height::BeyondTheCells(x, z);
}

PolygonClass* TerrainPolygonAtSearchingNeighbours(const TerrainClass& terrain, double x, double z) {
    if (!terrain_height::HasCells()) return nullptr;
    int32_t ci, cj;
    TerrainCellIndex(x, z, ci, cj);
    ZvPointType hit;
    if (PolygonClass* t = terrain_height::Probe(terrain, x, z, ci, cj, hit)) return t;
    return terrain_height::PolygonAt(terrain, x, z);
}

double TerrainHeightAtSearchingNeighbours(const TerrainClass& terrain, double x, double z) {
    if (!terrain_height::HasCells()) return 0;
    int32_t ci, cj;
    TerrainCellIndex(x, z, ci, cj);
    ZvPointType hit;
    if (terrain_height::Probe(terrain, x, z, ci, cj, hit)) return hit.y;
    if (!terrain_height::InsideInnerCells(ci, cj)) return 0;
    const TerrainGridClass* cell = terrain.Cell(ci, cj);
    const PolygonClass* t = cell ? cell->BaseTriangleByPosition(x, z) : nullptr;
    return t ? t->HeightAt(x, z) : 0;
}

PolygonClass* TerrainPolygonAt(double x, double z) {
    const TerrainClass* terrain = terrain_height::CurrentTerrain();
    return terrain ? TerrainPolygonAt(*terrain, x, z) : nullptr;
}

PolygonClass* TerrainPolygonAtPoint(const TPoint2D& point) {
    return TerrainPolygonAt(point.x, point.y);
}

PolygonClass* TerrainPolygonAtGLPoint(const ZvPointType& point) {
    return TerrainPolygonAt(point.x, point.z);
}

PolygonClass* TerrainPolygonAtSearchingNeighbours(double x, double z) {
    const TerrainClass* terrain = terrain_height::CurrentTerrain();
    return terrain ? TerrainPolygonAtSearchingNeighbours(*terrain, x, z) : nullptr;
}

double TerrainHeightAt(double x, double z) {
    const TerrainClass* terrain = terrain_height::CurrentTerrain();
    return terrain ? TerrainHeightAt(*terrain, x, z) : 0;
}

double TerrainHeightAtPoint(const TPoint2D& point) {
    return TerrainHeightAt(point.x, point.y);
}

double TerrainHeightAtSearchingNeighbours(double x, double z) {
    const TerrainClass* terrain = terrain_height::CurrentTerrain();
    return terrain ? TerrainHeightAtSearchingNeighbours(*terrain, x, z) : 0;
}
