#include "terrain/TerrainHeight.h"

double TerrainHeightAt(double, double) {
    // No terrain triangle contains any point until the project holds a terrain grid.
    return 0;
}

double TerrainHeightAtPoint(const TPoint2D& point) {
    return TerrainHeightAt(point.x, point.y);
}
