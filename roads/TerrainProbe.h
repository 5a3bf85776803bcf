#pragma once
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

class PolygonClass;

// The terrain triangle that the segment from q to below, or failing that from q to above, meets in
// the inner cells around q, searched ring by ring; false where no terrain is met (or none exists).
bool ProbeTerrainAround(const ZvPointType& q, const ZvPointType& below, const ZvPointType& above,
                        PolygonClass*& polygon, ZvPointType& hit);

// Whether there is ground for ProbeTerrainAround to meet at all.
bool TerrainToProbe();

// Appends the points where the straight line from a to b enters another terrain triangle, as seen
// from above, in order from a toward b.
void TraceTerrainBetween(const ZvPointType& a, const ZvPointType& b, std::vector<ZvPointType>& points);
