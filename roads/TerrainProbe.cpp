#include "roads/TerrainProbe.h"

#include <exception>

#include "foundation/helpers/DisplaySwitches.h"
// Roads meet the current project's ground.
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainHeight.h"

bool ProbeTerrainAround(const ZvPointType& q, const ZvPointType& below, const ZvPointType& above,
                        PolygonClass*& polygon, ZvPointType& hit) {
    polygon = nullptr;
    const TerrainClass* terrain = CurrentProject ? CurrentProject->terrain.get() : nullptr;
    if (!terrain || GridSizeX < 2 || GridSizeZ < 2) return false;
    int32_t c, r;
    try {
        TerrainCellIndex(q.x, q.z, c, r);
    } catch (const std::exception&) {
        // Far beyond any grid: no cell to search.
        return false;
    }
    for (int32_t k = 1; k <= CellSpiralOffsetCount && size_t(k) < CellSpiralOffsets.size(); ++k) {
        const int64_t i = int64_t(c) + CellSpiralOffsets[size_t(k)].first;
        const int64_t j = int64_t(r) + CellSpiralOffsets[size_t(k)].second;
        if (!(1 < i && i < GridSizeX - 1 && 1 < j && j < GridSizeZ - 1)) continue;
        const TerrainGridClass* cell = terrain->Cell(int32_t(i), int32_t(j));
        if (cell && cell->IntersectSegment(q, below, polygon, hit, above)) return true;
    }
    polygon = nullptr;
    return false;
}

void TraceTerrainBetween(const ZvPointType& a, const ZvPointType& b, std::vector<ZvPointType>& points) {
    constexpr int Steps = 500;
    const PolygonClass* previous = TerrainPolygonAtPoint(TPoint2D{a.x, a.z});
    const double dx = (double(b.x) - a.x) / Steps, dy = (double(b.y) - a.y) / Steps,
                 dz = (double(b.z) - a.z) / Steps;
    for (int k = 1; k < Steps; ++k) {
        const ZvPointType q{float(a.x + k * dx), float(a.y + k * dy), float(a.z + k * dz), 1};
        ZvPointType below = q, above = q;
        below.y -= 10000;
        above.y += 10000;
        PolygonClass* polygon = nullptr;
        ZvPointType hit;
        if (ProbeTerrainAround(q, below, above, polygon, hit) && polygon != previous) {
            points.push_back(hit);
            previous = polygon;
        }
    }
}
