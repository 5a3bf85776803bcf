#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

// The texels [x0, x1) x [y0, y1) of a square reflection image that a water surface reads.
struct ReflectionRegion {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool Covers(int32_t size) const { return x0 <= 0 && y0 <= 0 && x1 >= size && y1 >= size; }
};

// The texels of a size x size image that the flat water at `height` inside `outline` (its corners' x and
// z) can read where a view of viewWidth x viewHeight pixels shows it: `clip` is the view's projection
// times model-view, `texture` maps the surface's (x, 0, z) onto the image; both column by column.
// Widened for the image's linear and mipmap filters at the view's scale. Empty when no part of the water
// is in view; the whole image when the reads cannot be bounded.
ReflectionRegion SampledReflectionRegion(const std::vector<ZvPointType>& outline, double height,
                                         const double clip[16], const double texture[16], int32_t viewWidth,
                                         int32_t viewHeight, int32_t size);

// The projection narrowed to the part of the view that the region of a size x size viewport shows, for
// culling only what can land there.
void NarrowedProjection(const double projection[16], const ReflectionRegion& region, int32_t size,
                        double narrowed[16]);
