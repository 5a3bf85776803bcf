#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "foundation/objectmodel/ZvPoint.h"

// Vector arithmetic on view points and plan points. Pure functions: any thread may call them.

using TMatrix4 = float[4][4];

// Conversions
TPoint2D ArrayToPoint2D(std::span<const double> values);
TPoint2D GLPointToPlan(const ZvPointType& p);
TPoint2D CartesianToPolar(const TPoint2D& p); // (angle, radius)
TPoint2D PolarToCartesian(double angle, double radius);
ZvPointType CartesianToSpherical(const ZvPointType& p); // (azimuth, elevation, radius, 1)
ZvPointType SphericalToCartesian(const ZvPointType& s);
ZvPointType ColourToGLPoint(uint32_t colour);

// 3D and 2D vectors
ZvPointType VectorAdd(const ZvPointType& a, const ZvPointType& b);
ZvPointType VectorSubtract(const ZvPointType& a, const ZvPointType& b);
TPoint2D VectorAdd2D(const TPoint2D& a, const TPoint2D& b);
TPoint2D VectorSubtract2D(const TPoint2D& a, const TPoint2D& b);
ZvPointType VectorScale(const ZvPointType& p, float f);
TPoint2D VectorScale2D(const TPoint2D& p, double f);
// Inline, as the next three: draping and the surface index ask them for every point and triangle.
inline float VectorDot(const ZvPointType& a, const ZvPointType& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double VectorDot2D(const TPoint2D& a, const TPoint2D& b);
inline ZvPointType VectorCross(const ZvPointType& a, const ZvPointType& b) {
    return ZvPointType{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1};
}
float VectorCross2D(const TPoint2D& a, const TPoint2D& b);
inline float VectorLength(const ZvPointType& p) {
    return std::sqrt(VectorDot(p, p));
}
double VectorLength2D(const TPoint2D& p);
float VectorDistance(const ZvPointType& a, const ZvPointType& b);
// Inline: the nearest-point searches ask it for every pair they try.
inline float VectorDistanceSquared(const ZvPointType& a, const ZvPointType& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
double VectorDistance2D(const TPoint2D& a, const TPoint2D& b);
double VectorDistanceSquared2D(const TPoint2D& a, const TPoint2D& b);
inline ZvPointType VectorNormalise(const ZvPointType& p) {
    float len = VectorLength(p);
    if (len == 0) len = 1;
    return ZvPointType{p.x / len, p.y / len, p.z / len, 1};
}
TPoint2D VectorNormalise2D(const TPoint2D& p);
TPoint2D VectorUnit2D(const TPoint2D& p); // p must not be zero
void CopyVector(const ZvPointType& from, ZvPointType& to);
void ExtendBounds(ZvPointType& min, ZvPointType& max, const ZvPointType& p);
ZvPointType TriangleNormal(const ZvPointType& p1, const ZvPointType& p2, const ZvPointType& p3);
float VectorAngle2D(const TPoint2D& a, const TPoint2D& b);
float PlanAngle(const ZvPointType& a, const ZvPointType& b);
bool SegmentTriangleIntersection(const ZvPointType& p, const ZvPointType& q, const ZvPointType& t1,
                                 const ZvPointType& t2, const ZvPointType& t3, ZvPointType& point);
inline float Axis(const ZvPointType& p, int k) {
    return k == 0 ? p.x : k == 1 ? p.y : p.z;
}

// False only where SegmentTriangleIntersection is sure to miss every triangle whose corners lie in
// the box from lo to hi: the segment passes outside the box grown by what that test's tolerances
// accept. Far cheaper than the test itself.
inline bool SegmentMayMeetBox(const ZvPointType& p, const ZvPointType& q, const ZvPointType& lo,
                              const ZvPointType& hi) {
    double extent = 0;
    float scale = 0;
    for (int k = 0; k < 3; ++k) {
        extent += double(Axis(hi, k)) - Axis(lo, k);
        const float box = std::max(std::fabs(Axis(lo, k)), std::fabs(Axis(hi, k)));
        const float ends = std::max(std::fabs(Axis(p, k)), std::fabs(Axis(q, k)));
        scale = std::max(scale, std::max(box, ends));
    }
    // The angle test accepts a point outside the triangle only where an edge subtends 179.5 degrees or
    // more at it, so within 0.0022 of that edge's length; the corner test accepts points 0.01 from a
    // corner; the hit is worked out and rounded in float. Each allowance here exceeds its bound.
    const double grow = 0.003 * extent + 0.012 + 1e-6 * double(scale);
    for (int k = 0; k < 3; ++k)
        if (std::max(Axis(p, k), Axis(q, k)) < Axis(lo, k) - grow ||
            std::min(Axis(p, k), Axis(q, k)) > Axis(hi, k) + grow)
            return false;
    // Both ends' boxes met it: a slanting segment's part inside one slab may still miss another.
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        const double from = Axis(p, k), run = double(Axis(q, k)) - from;
        if (run == 0) continue;
        double u = (Axis(lo, k) - grow - from) / run, v = (Axis(hi, k) + grow - from) / run;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

inline bool SegmentMayMeetTriangle(const ZvPointType& p, const ZvPointType& q, const ZvPointType& t1,
                                   const ZvPointType& t2, const ZvPointType& t3) {
    const ZvPointType lo{std::min({t1.x, t2.x, t3.x}), std::min({t1.y, t2.y, t3.y}),
                         std::min({t1.z, t2.z, t3.z}), 1};
    const ZvPointType hi{std::max({t1.x, t2.x, t3.x}), std::max({t1.y, t2.y, t3.y}),
                         std::max({t1.z, t2.z, t3.z}), 1};
    return SegmentMayMeetBox(p, q, lo, hi);
}

// Rotations
TPoint2D RotateVector2D(const TPoint2D& v, double sin, double cos);
TPoint2D RotatePoint2DSinCos(const TPoint2D& p, const TPoint2D& centre, double sin, double cos);
TPoint2D RotatePoint2D(const TPoint2D& p, const TPoint2D& centre, double angle);
ZvPointType RotateVectorAboutAxisSinCos(const ZvPointType& v, const ZvPointType& axis, double sin,
                                        double cos);
ZvPointType RotatePointAboutAxisSinCos(const ZvPointType& p, const ZvPointType& centre,
                                       const ZvPointType& axis, double sin, double cos);
ZvPointType RotateAboutAxis(const ZvPointType& p, const ZvPointType& centre, const ZvPointType& axis,
                            double angle);

// 4 x 4 matrices of singles, [row][column]
void ZeroMatrix(TMatrix4& m);
void IdentityMatrix(TMatrix4& m);
void RotationMatrixX(TMatrix4& m, double angle);
void RotationMatrixY(TMatrix4& m, double angle);
void RotationMatrixZ(TMatrix4& m, double angle);
void MultiplyMatrix(TMatrix4& a, const TMatrix4& b); // a := a x b

// Numbers and time
uint32_t FloorPowerOfTwo(uint32_t n);
double TimeMs();
