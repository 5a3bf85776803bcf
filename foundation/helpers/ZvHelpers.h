#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"

class TStream;
class TMemoryStream;
class TBitmap;
class TCanvas;
struct TRect;

// Pairs of integers; place 0 stays empty, entries from place 1.
struct TTablePair {
    int32_t first = 0, second = 0;
};
using TableType = std::vector<TTablePair>;
using ByteArray = std::vector<uint8_t>;
using SingleArray = std::vector<float>;

// Files and text
bool FileExistsQuiet(const std::string& path);
std::string FileNameWithoutExtension(const std::string& path);
// The file-name part of a path; "\" and "/" both end a folder (scene files name Windows paths).
std::string ExtractFileName(const std::string& path);
// Names of the files in folder matching prefix + each picture extension the image
// pack knows (prefix like "*." or "*FT."), names compared without regard to case.
TStringList FindPictureFiles(const std::string& folder, const std::string& prefix);
// One line up to CR, LF or the end; a null stream gives an empty line.
void ReadStreamLine(TStream* stream, std::string& line);
int32_t VersionToInt(const std::string& text);
std::string FormatThousands(int64_t n);
std::string FormatByteSize(int64_t n);
// Shows nothing; the answer is no button result, so callers take their "not confirmed" path.
constexpr int32_t QuietDialogAnswer = -1;
int32_t QuietMessageDlg(const std::string& message, int32_t dialogType, uint32_t buttons,
                        int32_t helpContext);
bool GetWorkFolder(std::string& path);
// A thumbnail cell: the graphic (when given) at its top-left, the caption along
// its bottom; with fit, a caption too wide for the cell ends in "..." after as
// many characters as fit, at least one.
void DrawThumbnailCaption(const TBitmap* graphic, const std::string& caption, TCanvas& canvas, bool fit,
                          const TRect& cell);
// The caption as DrawThumbnailCaption shows it in maxWidth pixels with the canvas font.
std::string FitThumbnailCaption(const TCanvas& canvas, const std::string& caption, int32_t maxWidth);

// Numbers and their texts
// The decimal separator of every numeric text; fixed so that texts do not
// change meaning with the user's locale.
constexpr char ZvDecimalSeparator = '.';
// Pascal's Round: halves to even. The whole value, for callers that check their own range.
long double RoundHalfEvenWhole(long double v);
// The same kept inside the range of an Integer.
int32_t RoundHalfEven(double value);
// "%.*f" without the locale.
std::string FormatFixed(double value, int decimals);
// Lenient number reading: blanks around, optional sign, digits, separator,
// exponent. Anything else gives def.
double StrToFloatDef(const std::string& text, double def);

// Geometry
float GLPointDot(const ZvPointType& a, const ZvPointType& b);
float GLPointLength(const ZvPointType& p);
float GLPointDistance(const ZvPointType& a, const ZvPointType& b);
double DistanceToSegment(const ZvPointType& p, const ZvPointType& a, const ZvPointType& b);
double DistanceToSegment2D(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b);
bool PointInTriangle2D(const TPoint2D& p, const TPoint2D& c1, const TPoint2D& c2, const TPoint2D& c3);
// Inside the triangle or on its edge (corners included), within TriangleEdgeTolerance metres.
inline constexpr double TriangleEdgeTolerance = 1e-6;
bool PointInOrOnTriangle2D(const TPoint2D& p, const TPoint2D& c1, const TPoint2D& c2, const TPoint2D& c3);
// A triangle record names its three corners as plan points of the vertex tree
// (TPoint2D records: x and plan z in y) in a field `corners`.
template <class Triangle> bool PointInTriangleRecord(const TPoint2D& p, const Triangle& triangle) {
    return PointInOrOnTriangle2D(p, *triangle.corners[0], *triangle.corners[1], *triangle.corners[2]);
}
bool LineIntersectionParam(const TPoint2D& p, const TPoint2D& d, const TPoint2D& q, const TPoint2D& e,
                           TPoint2D& crossing);
bool LineIntersection2D(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1, const TPoint2D& b2,
                        TPoint2D& crossing);
bool LineIntersectionXZ(const ZvPointType& a1, const ZvPointType& a2, const ZvPointType& b1,
                        const ZvPointType& b2, ZvPointType& crossing);
bool SegmentIntersection2D(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1, const TPoint2D& b2,
                           TPoint2D& crossing);
bool SegmentIntersectionPoints2D(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1,
                                 const TPoint2D& b2, TPoint2D& crossing);
bool SegmentIntersectionXZ(const ZvPointType& a1, const ZvPointType& a2, const ZvPointType& b1,
                           const ZvPointType& b2, ZvPointType& crossing);
void Rotate2D(TPoint2D& p, double angle);
TPoint2D Rotate2DValue(const TPoint2D& p, double angle);
// The same turn by an angle whose cosine and sine are given: many points turned by one angle.
inline TPoint2D Rotate2DValue(const TPoint2D& p, double c, double s) {
    return TPoint2D{p.x * c - p.y * s, p.x * s + p.y * c};
}
void RotateGLPointXZ(ZvPointType& p, double angle);
ZvPointType RotateQuarterY(const ZvPointType& p);
ZvPointType OffsetPointY(const ZvPointType& p, float dy);
double GuardedArcTan2(double y, double x);
double Interpolate(double from, double to, double part, double total);
TPoint2D InterpolatePoint2D(const TPoint2D& from, const TPoint2D& to, double part, double total);
TPoint2D InterpolateSinglePair(const float (&from)[2], const float (&to)[2], double part, double total);
namespace zvhelpers {
inline double InterpolateValue(double from, double to, double part, double total) {
    if (part == 0 || total == 0) return from;
    return from + part * (to - from) / total;
}
} // namespace zvhelpers
// Inline: a curve's point search reads every point it steps to through here.
inline ZvPointType InterpolateGLPoint(const ZvPointType& from, const ZvPointType& to, double part,
                                      double total) {
    ZV_ASSERT((from.w == 0 || from.w == 1) && (to.w == 0 || to.w == 1),
              "InterpolateGLPoint: w must be 0 or 1");
    using zvhelpers::InterpolateValue;
    return ZvPointType{float(InterpolateValue(from.x, to.x, part, total)),
                       float(InterpolateValue(from.y, to.y, part, total)),
                       float(InterpolateValue(from.z, to.z, part, total)), 1};
}
// Inline: every lane-point query and car step interpolates through here.
inline double InterpolateClamped(double from, double to, double part, double total) {
    double t = total == 0 ? 0 : std::clamp(part / total, 0.0, 1.0);
    return from + t * (to - from);
}
TPoint2D InterpolateClampedPoint2D(const TPoint2D& from, const TPoint2D& to, double part, double total);
inline ZvPointType InterpolateClampedGLPoint(const ZvPointType& from, const ZvPointType& to, double part,
                                             double total) {
    ZV_ASSERT((from.w == 0 || from.w == 1) && (to.w == 0 || to.w == 1),
              "InterpolateClampedGLPoint: w must be 0 or 1");
    return ZvPointType{float(InterpolateClamped(from.x, to.x, part, total)),
                       float(InterpolateClamped(from.y, to.y, part, total)),
                       float(InterpolateClamped(from.z, to.z, part, total)), 1};
}
TPoint2D SumPoints2D(const std::vector<TPoint2D>& points);
TPoint2D FlipToPlan(const TPoint2D& p);
void SwapDoubles(double& a, double& b);
double Factorial(int32_t n);

// Removes the first occurrence by moving the later ones down; the last place becomes
// null and the length stays.
template <class T> bool RemoveFromArray(T* object, std::vector<T*>& array) {
    for (size_t i = 0; i < array.size(); ++i)
        if (array[i] == object) {
            for (size_t j = i; j + 1 < array.size(); ++j)
                array[j] = array[j + 1];
            array.back() = nullptr;
            return true;
        }
    return false;
}
template <class T> bool RemoveAndFreeFromArray(T* object, std::vector<T*>& array) {
    bool found = false;
    for (T* item : array)
        found = found || item == object;
    if (!found) return false;
    delete object;
    return RemoveFromArray(object, array);
}

// Comparisons
inline bool SameByte(uint8_t a, uint8_t b) {
    return a == b;
}
inline bool SameInteger(int32_t a, int32_t b) {
    return a == b;
}
inline bool SameTexture(const void* a, const void* b) {
    return a == b;
}
bool SameDouble(double a, double b);
bool SamePoint2D(const TPoint2D& a, const TPoint2D& b);
bool SameGLPoint(const ZvPointType& a, const ZvPointType& b);

// Shared between the user-interface thread and the traffic thread.
void AcquireSpinLock(std::atomic<int32_t>& lock);
void ReleaseSpinLock(std::atomic<int32_t>& lock);

uint32_t StreamCrc32(const TMemoryStream& stream);
uint32_t BitmapCrc32(const TBitmap& bitmap);
bool SoundDeviceAvailable();
bool CheckSoundResult(const std::string& message, int32_t result);
// Ring-ordered cell offsets around (0, 0) up to radius n; answers (2n + 1)^2.
int32_t BuildSpiralOffsets(int32_t n, TableType& table);
