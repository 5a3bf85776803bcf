#pragma once
// What the ground's drawing reads of the street maps and patches laid over it.
#include <cstdint>
#include <functional>

#include "foundation/objectmodel/ZvPoint.h"

// The street maps' extent in plan coordinates (x and the plan's second axis); the project sets it
// when it lays one overlay texture over the whole map.
struct StreetMapExtentType {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};
extern StreetMapExtentType StreetMapExtent;

// The outer box (x, z) of the terrain patch with that id; false when there is none. Set by the
// terrain patches; without it patch overlays map like tile overlays.
using PatchOuterBoxFunction = std::function<bool(int32_t id, TPoint2D& outerMin, TPoint2D& outerMax)>;
extern PatchOuterBoxFunction TerrainPatchOuterBox;

// The selected patch's id and the index of its selected point (0 when none), set by picking.
extern int32_t SelectedPatchId;
extern int32_t SelectedPatchPoint;
