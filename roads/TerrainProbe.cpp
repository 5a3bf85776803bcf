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
