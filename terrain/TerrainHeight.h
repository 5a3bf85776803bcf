#pragma once
#include <cstdint>

#include "foundation/objectmodel/ZvPoint.h"

class PolygonClass;
class TerrainClass;

// Plan-position queries on the current project's terrain; plan positions are (x, z) in metres,
// and a TPoint2D holds z in y. The traffic worker asks within its step, which holds the terrain's
// LockForStep. A position whose cell index does not fit 32 bits (or is not a number) raises
// ERangeError, which the worker's step catches; positions outside the grid otherwise answer nil or 0.

// i = trunc(x / gridDeltaX) + 1, j = trunc(z / gridDeltaZ) + 1, not tested against the grid.
void TerrainCellIndex(double x, double z, int32_t& i, int32_t& j);
// The same for a plan point; a failure is swallowed and leaves what was not yet computed.
void TerrainCellOfPoint(const TPoint2D& point, int32_t& i, int32_t& j);

// The base triangle under (x, z), or nullptr; patches play no part.
PolygonClass* TerrainPolygonAt(double x, double z);
PolygonClass* TerrainPolygonAtPoint(const TPoint2D& point);
PolygonClass* TerrainPolygonAtGLPoint(const ZvPointType& point);
// The first triangle a vertical probe at (x, z) meets in the cells around, in ring order (patch
// triangles registered in a neighbouring cell included); else TerrainPolygonAt.
PolygonClass* TerrainPolygonAtSearchingNeighbours(double x, double z);

// Height of the base surface at (x, z); 0 where no triangle lies (or no terrain exists).
double TerrainHeightAt(double x, double z);
double TerrainHeightAtPoint(const TPoint2D& point);
// Height where a vertical probe meets the active triangles around (x, z); else the base surface
// of the point's cell when it is not in the outer ring of cells; else 0.
double TerrainHeightAtSearchingNeighbours(double x, double z);

// The same queries on a given terrain, for callers that hold one.
PolygonClass* TerrainPolygonAt(const TerrainClass& terrain, double x, double z);
double TerrainHeightAt(const TerrainClass& terrain, double x, double z);
double TerrainHeightAtSearchingNeighbours(const TerrainClass& terrain, double x, double z);
PolygonClass* TerrainPolygonAtSearchingNeighbours(const TerrainClass& terrain, double x, double z);
