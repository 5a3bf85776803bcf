#pragma once
// Where two lines or segments of the plane cross, inline: the crossing search of two drive paths tests
// hundreds of thousands of segment pairs, and the arithmetic is the same everywhere it is asked.
#include <algorithm>
#include <cmath>

#include "foundation/objectmodel/ZvPoint.h"

namespace segment_crossing {

// The crossing of the lines p + s d and q + t e; false (and the origin) for lines too near parallel.
inline bool OfLines(const TPoint2D& p, const TPoint2D& d, const TPoint2D& q, const TPoint2D& e,
                    TPoint2D& crossing) {
    const double det = d.x * e.y - d.y * e.x;
    if (std::fabs(det) < 0.00000001) {
        crossing = TPoint2D{0, 0};
        return false;
    }
    const double s = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / det;
    crossing = TPoint2D{p.x + s * d.x, p.y + s * d.y};
    return true;
}

inline bool InRange(double v, double a, double b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// The segment test after its first step: for segments whose boxes are known to meet.
inline bool OfSegmentsWhoseBoxesMeet(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1,
                                     const TPoint2D& b2, TPoint2D& crossing) {
    if (!OfLines(a1, TPoint2D{a2.x - a1.x, a2.y - a1.y}, b1, TPoint2D{b2.x - b1.x, b2.y - b1.y}, crossing))
        return false;
    return InRange(crossing.x, a1.x, a2.x) && InRange(crossing.y, a1.y, a2.y) &&
           InRange(crossing.x, b1.x, b2.x) && InRange(crossing.y, b1.y, b2.y);
}

} // namespace segment_crossing
