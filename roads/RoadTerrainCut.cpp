// The road's outlines on the ground cut into the terrain.
#include <algorithm>
#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "view/controls/ZvProgressState.h"

int32_t RoadClass::GetTerrainCrossingPointCount() const {
    int32_t count = 0;
    const size_t n = std::min(terrainCrossings.left.size(), terrainCrossings.right.size());
    for (size_t i = 1; i < n; ++i)
        count += int32_t(terrainCrossings.left[i].size() - 1) + int32_t(terrainCrossings.right[i].size() - 1);
    return count;
}

int32_t RoadClass::TerrainCutRadius() const {
    const double spacing = std::max(gridDeltaX, gridDeltaZ);
    if (!(spacing > 0)) return 1;
    // A radius past the grid's own size reaches no further cell; bounding it keeps the sum in range for
    // a road as wide as a hostile profile can make it.
    const double cells = MaxWidth / spacing;
    constexpr double widest = 1 << 20;
    return RoundHalfEven(cells < widest ? cells : widest) + 1;
}

int32_t RoadClass::CutIntoTerrain(IZvProgress* progress, int32_t total, int32_t count) {
    TerrainClass* terrain = CurrentProject ? CurrentProject->terrain.get() : nullptr;
    if (!terrain) return count;
    const int32_t radius = TerrainCutRadius();
    auto cutTo = [&](TPoint2D& previous, const TPoint2D& p) {
        terrain->CutLine(previous, p, radius);
        if (progress && total != 0) progress->SetPercent(std::trunc(double(count) / total * 100));
        ++count;
    };
    const size_t n = std::min(terrainCrossings.left.size(), terrainCrossings.right.size());
    for (size_t i = 1; i < n; ++i) {
        const PlanOutlineType& left = terrainCrossings.left[i];
        const PlanOutlineType& right = terrainCrossings.right[i];
        if (left.size() < 3) continue;
        // A right outline without points closes on the left one's first point.
        TPoint2D previous = right.size() > 1 ? right[1] : left[1];
        for (size_t k = 1; k < left.size(); ++k)
            cutTo(previous, left[k]);
        for (size_t k = right.size() - 1; k >= 1; --k)
            cutTo(previous, right[k]);
        cutTo(previous, left[1]);
    }
    return count;
}
