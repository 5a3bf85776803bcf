#pragma once
#include <array>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

// One triangle of an intersection's surface in world coordinates.
struct TSurfaceTriangle {
    std::array<ZvPointType, 3> Points{};
};
// 1-based: place 0 stays empty.
using TTrianglesArray = std::vector<TSurfaceTriangle>;
