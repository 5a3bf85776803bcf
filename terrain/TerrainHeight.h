#pragma once
#include "foundation/objectmodel/ZvPoint.h"

// Height of the current project's terrain surface at the plan position (x, z):
// the height on the plane of the terrain triangle that contains it; 0 when no
// triangle contains it (or no terrain exists).
double TerrainHeightAt(double x, double z);
// The same for a plan point holding x and z.
double TerrainHeightAtPoint(const TPoint2D& point);
