/*
 * Compares world windows, tests a point against a polygon and rotates a pixel point. The functions
 * share no state and can be called in any order. The polygon test counts the edges crossed by a
 * ray running right from the point, an odd count meaning inside, and returns early when the point
 * lies on an edge.
 */
#pragma once
// STOPGAP: private copies of the shared geometry helpers that the plan canvas
// needs, kept in their own namespace until the shared helper unit lands; then
// this file goes and its users take the shared ones.
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/Errors.h"

namespace plan_stopgap {

struct TIntPoint {
    int32_t x = 0, y = 0;
};
struct WorldWindowType {
    double Top = 0, Left = 0, Bottom = 0, Right = 0;
};

inline bool WorldWindowsEqual(const WorldWindowType& a, const WorldWindowType& b) {
    return std::fabs(a.Top - b.Top) < 1e-6 && std::fabs(a.Left - b.Left) < 1e-6 &&
           std::fabs(a.Bottom - b.Bottom) < 1e-6 && std::fabs(a.Right - b.Right) < 1e-6;
}

// points[0..lastIndex], closed; on an edge or vertex counts as inside.
inline bool PointInPolygon(const TIntPoint& pt, const std::vector<TIntPoint>& points, int32_t lastIndex) {
    int64_t n = int64_t(lastIndex) + 1;
    if (n < 3 || n > int64_t(points.size())) return false;
    int crossings = 0;
    for (int64_t i = 0; i < n; ++i) {
        // Pairs the first point with the last, which closes the polygon.
        const TIntPoint& prev = points[(i + n - 1) % n];
        const TIntPoint& cur = points[i];
        // Both ends lie left of the point, so the ray cannot meet this edge.
        if (pt.x > prev.x && pt.x > cur.x) continue;
        if (pt.y < std::min(prev.y, cur.y) || pt.y > std::max(prev.y, cur.y)) continue;
        int64_t dx = int64_t(cur.x) - prev.x, dy = int64_t(cur.y) - prev.y;
        bool candidate = false;
        if (dy == 0 && dx != 0) {
            if (pt.x >= std::min(prev.x, cur.x) && pt.x <= std::max(prev.x, cur.x)) return true;
        } else if (dx == 0) {
            if (pt.x == cur.x) return true;
            candidate = pt.x < cur.x;
        } else {
            // The crossing is rounded to a whole pixel, so a point on the drawn slant can match it
            // exactly.
            double xi = prev.x + std::nearbyint((double(pt.y) - prev.y) / (double(dy) / double(dx)));
            if (pt.x == xi) return true;
            candidate = pt.x < xi;
        }
        if (!candidate) continue;
        if (pt.y != cur.y) {
            if (pt.y != prev.y) ++crossings;
            continue;
        }
        // A corner level with the point belongs to two edges and is judged only where it is cur.
        // Level edges are passed over; it counts if the outline goes on to the other side, and not
        // at a peak.
        for (int64_t k = 1; k < n; ++k) {
            const TIntPoint& next = points[(i + k) % n];
            if (next.y == cur.y) continue;
            if ((prev.y < pt.y && next.y > pt.y) || (prev.y > pt.y && next.y < pt.y)) ++crossings;
            break;
        }
    }
    return crossings % 2 == 1;
}

inline void RotateIntPoint(const TIntPoint& point, TIntPoint& result, double angleDegrees) {
    double a = angleDegrees * M_PI / 180.0;
    double x = std::nearbyint(std::cos(a) * point.x - std::sin(a) * point.y);
    double y = std::nearbyint(std::sin(a) * point.x + std::cos(a) * point.y);
    // Written as a negated range test so that NaN throws as well. The result is assigned last and
    // stays untouched on a throw.
    if (!(x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)) throw ERangeError();
    result = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

} // namespace plan_stopgap
