/*
 * Computes cubic easing curves with chosen end slopes and mixes two values with them. SetBlend
 * stores the curve at one t as a plain part and an offset caused by the slopes; BlendValues
 * combines these with x and y, or uses weight alone. SetBlend leaves weight as it is, so the owner
 * has to set it.
 */
#include "foundation/helpers/BlenderUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"

// The coefficients add up to 1, so the curve ends at 1 for any slopes. With both slopes 0, t =
// 0.25 gives 0.15625.
double BlendCurve(double t, double s0, double s1) {
    return s0 * t + (3 - 2 * s0 - s1) * t * t + (s0 + s1 - 2) * t * t * t;
}

double BlendCubic(double endSlope, double startSlope, double t) {
    return BlendCurve(t, startSlope, endSlope);
}

double InverseBlend(double endSlope, double startSlope, double value) {
    ZV_ASSERT(endSlope >= 0 && startSlope >= 0, "InverseBlend: slopes must not be negative");
    ZV_ASSERT(BlendCurve(1, startSlope, endSlope) >= BlendCurve(0, startSlope, endSlope),
              "InverseBlend: the curve must rise");
    // Halves the interval until the curve differs by less than 0.001 across it; choosing a half
    // relies on a rising curve.
    double lo = 0, hi = 1;
    for (int halvings = 0;
         std::fabs(BlendCurve(hi, startSlope, endSlope) - BlendCurve(lo, startSlope, endSlope)) >= 0.001;
         ++halvings) {
        if (halvings >= 20) {
            // Steep end slopes can need more; report it and answer the midpoint all the same.
            DebugLog("Assertion failed: InverseBlend: more than 20 halvings (BlenderUtils)");
            break;
        }
        double mid = (lo + hi) / 2;
        if (BlendCurve(mid, startSlope, endSlope) > value)
            hi = mid;
        else
            lo = mid;
    }
    return (lo + hi) / 2;
}

void SetBlend(BlendType& blend, double t, double slopeA, double slopeB, double limit) {
    double s = BlendCurve(t, 0, 0);
    blend.limit = float(limit);
    blend.smoothA = float(s);
    blend.offsetA = float(BlendCurve(t, slopeA, slopeB) - s);
    blend.smoothB = float(BlendCurve(1 - t, 0, 0));
    blend.offsetB = float(BlendCurve(t, slopeB, slopeA) - s);
}

void SetPlainBlend(BlendType& blend, double t) {
    SetBlend(blend, t, 0, 0, 0);
}

void ReverseBlend(const BlendType& source, BlendType& destination) {
    // Works on a copy, so source and destination may be the same object.
    BlendType r = source;
    r.weight = 1 - source.weight;
    std::swap(r.smoothA, r.smoothB);
    std::swap(r.offsetA, r.offsetB);
    destination = r;
}

double BlendValues(const BlendType& blend, bool clamp, double x, double y) {
    if (!clamp) return x + (y - x) * blend.weight;
    double e = blend.smoothA * y + blend.smoothB * x + blend.offsetA;
    // With a limit of 2.5, e = 2 falls short, so x = 1 and y = 3 give 1.
    if (blend.limit > 0) return e >= blend.limit ? e : std::min(x, y);
    if (blend.limit < 0) return e <= blend.limit ? e : std::max(x, y);
    return e;
}
