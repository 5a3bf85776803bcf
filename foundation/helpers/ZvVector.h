#pragma once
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
float VectorDot(const ZvPointType& a, const ZvPointType& b);
double VectorDot2D(const TPoint2D& a, const TPoint2D& b);
ZvPointType VectorCross(const ZvPointType& a, const ZvPointType& b);
float VectorCross2D(const TPoint2D& a, const TPoint2D& b);
float VectorLength(const ZvPointType& p);
double VectorLength2D(const TPoint2D& p);
float VectorDistance(const ZvPointType& a, const ZvPointType& b);
float VectorDistanceSquared(const ZvPointType& a, const ZvPointType& b);
double VectorDistance2D(const TPoint2D& a, const TPoint2D& b);
double VectorDistanceSquared2D(const TPoint2D& a, const TPoint2D& b);
ZvPointType VectorNormalise(const ZvPointType& p);
TPoint2D VectorNormalise2D(const TPoint2D& p);
TPoint2D VectorUnit2D(const TPoint2D& p); // p must not be zero
void CopyVector(const ZvPointType& from, ZvPointType& to);
void ExtendBounds(ZvPointType& min, ZvPointType& max, const ZvPointType& p);
ZvPointType TriangleNormal(const ZvPointType& p1, const ZvPointType& p2, const ZvPointType& p3);
float VectorAngle2D(const TPoint2D& a, const TPoint2D& b);
float PlanAngle(const ZvPointType& a, const ZvPointType& b);
bool SegmentTriangleIntersection(const ZvPointType& p, const ZvPointType& q, const ZvPointType& t1,
                                 const ZvPointType& t2, const ZvPointType& t3, ZvPointType& point);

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
