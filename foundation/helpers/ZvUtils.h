/*
 * Declares the plain point, window and angle records together with the free functions that work on
 * them. Most vector functions return through their last reference parameter, while lengths, dot
 * products and tests return by value. The exception types separate geometric failures, so a caller
 * can catch a fillet that does not fit apart from an undefined angle or a line without direction.
 */
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

// Double-precision point helpers shared by the plan canvas, lane curves, the 3DS writer and scenery.

struct TPoint3D {
    double x = 0, y = 0, z = 0;
};
using TPoint3DListType = std::vector<TPoint3D>;
using IntegerArray = std::vector<int32_t>;
struct TIntPoint {
    int32_t x = 0, y = 0;
};
struct WorldWindowType {
    double Top = 0, Left = 0, Bottom = 0, Right = 0;
};
struct TDMSRecord {
    int32_t degrees = 0; // carries the sign
    int32_t minutes = 0;
    double seconds = 0;
};

// Thrown by MakeFilletArc only when checkFit is set; the message holds the radius and can be shown
// as it is.
class RadiusTooBigException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Thrown by SafeArcTan2 when both arguments lie within the tolerance, where no direction is
// defined.
class EAtan2OfZero : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Thrown by SideOfLine when the two ends are closer together than the tolerance.
class InvalidLineException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void SubtractPoint3D(const TPoint3D& a, const TPoint3D& b, TPoint3D& result);
void AddPoints3D(const TPoint3D& a, const TPoint3D& b, TPoint3D& result);
void AddPoints2D(const TPoint2D& a, const TPoint2D& b, TPoint2D& result);
void ScalePoint3D(const TPoint3D& a, double f, TPoint3D& result);
void ScalePoint2D(const TPoint2D& a, double f, TPoint2D& result);
double PointLength3D(const TPoint3D& a);
double PointLength2D(const TPoint2D& a);
double DotProduct3D(const TPoint3D& a, const TPoint3D& b);
double DotProduct2D(const TPoint2D& a, const TPoint2D& b);
void CrossProduct3D(const TPoint3D& a, const TPoint3D& b, TPoint3D& result);
// tolerance is a length in the units of a, not a relative factor; the 2D version uses a fixed
// 1e-8.
void NormalisePoint3D(const TPoint3D& a, double tolerance, TPoint3D& result);
void NormalisePoint2D(const TPoint2D& a, TPoint2D& result);
TPoint2D Point2D(double x, double y);
TPoint3D Point3D(double x, double y, double z);
void ColourToRGBBytes(uint32_t colour, uint8_t& red, uint8_t& green, uint8_t& blue);
bool WorldWindowsEqual(const WorldWindowType& a, const WorldWindowType& b);

// Do not repeat the first point at the end; the closing edge is implied.
void PolygonAreaCentroid(const std::vector<TPoint3D>& points, double& area, TPoint3D& centroid);
// stepDegrees must exceed 1e-7, and the real step is adjusted to divide the turn evenly. Without
// checkFit the arc may begin or end beyond the legs.
TPoint3DListType MakeFilletArc(const TPoint3D& previous, const TPoint3D& corner, const TPoint3D& next,
                               double stepDegrees, double radius, bool checkFit, TPoint3D& centre);
double SafeArcTan2(double y, double x, double tolerance);
// 1 right of the line (s < -tolerance), 0 left, 2 on it; line = {start, end}.
int32_t SideOfLine(const TPoint3D& point, const TPoint3D (&line)[2], double tolerance);
// points[0..lastIndex]
bool PointInPolygon(const TIntPoint& point, const std::vector<TIntPoint>& points, int32_t lastIndex);
namespace zvutils {
// The integer conversion of the whole text: leading blanks, an optional sign, digits; anything
// else raises EConvertError.
int32_t StrToInt(const std::string& item);
} // namespace zvutils
// Replaces the contents of list, and raises ERangeError beyond one million values.
void ParseIntegerList(const std::string& text, const std::string& separator, IntegerArray& list);
// values[0..lastIndex]
void FormatIntegerList(const IntegerArray& values, int32_t lastIndex, bool sort, std::string& text,
                       const std::string& separator);
void RotateIntPoint(const TIntPoint& point, TIntPoint& result, double angleDegrees);
// Minutes and seconds are stored as non-negative values, and an angle of 2147483648 or more in
// size raises ERangeError.
void DegreesToDMS(double angle, TDMSRecord& dms);
double DMSToDegrees(const TDMSRecord& dms);
