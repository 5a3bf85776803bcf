/*
 * Does vector, polygon and angle arithmetic for plan geometry, and converts integer lists to text
 * and back. The small 3D functions write their result through a reference and are the building
 * blocks of MakeFilletArc and SideOfLine. ParseIntegerList splits a text and lets AddItem expand
 * each piece through StrToInt, while FormatIntegerList folds consecutive values back into the same
 * ".." notation. Nothing is kept between calls.
 */
#include "foundation/helpers/ZvUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"

namespace zvutils {
// A list text is outside data; a range like 1..2000000000 must not exhaust memory.
constexpr size_t MaxParsedIntegers = 1000000;

// The unsigned cast matters where char is signed: bytes from 0x80 up would otherwise compare as
// negative and be trimmed like blanks.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) <= ' ')
        ++b;
    while (e > b && uint8_t(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

int32_t StrToInt(const std::string& item) {
    size_t i = 0;
    while (i < item.size() && item[i] == ' ')
        ++i;
    std::string t = item.substr(i);
    size_t digits = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // strtoll stops quietly at the first foreign character, so every character is checked
    // beforehand; an empty text, a lone sign or a trailing blank fails here.
    bool ok = t.size() > digits;
    for (size_t k = digits; ok && k < t.size(); ++k)
        ok = t[k] >= '0' && t[k] <= '9';
    long long v = 0;
    if (ok) {
        // strtoll reports overflow through errno but does not clear it, so a value left by an
        // earlier call must go first.
        errno = 0;
        v = std::strtoll(t.c_str(), nullptr, 10);
        ok = errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
    }
    if (!ok) throw EConvertError("'" + item + "' is not a valid integer value");
    return int32_t(v);
}

// An item is one number or an inclusive range: "3..6" appends 3, 4, 5 and 6, while a descending
// "6..3" appends nothing.
void AddItem(const std::string& item, IntegerArray& list) {
    size_t dots = item.find("..");
    if (dots == std::string::npos) {
        if (list.size() >= MaxParsedIntegers) throw ERangeError("Integer list too long");
        list.push_back(StrToInt(item));
        return;
    }
    int64_t from = StrToInt(item.substr(0, dots)), to = StrToInt(item.substr(dots + 2));
    if (to < from) return;
    // ParseIntegerList starts from an empty list and both branches refuse to pass the limit, so
    // this subtraction cannot wrap. Checking the whole span first means a refused range appends
    // none of its values.
    if (uint64_t(to - from) + 1 > MaxParsedIntegers - list.size()) throw ERangeError("Integer list too long");
    // The 64-bit counter lets a range that ends at 2147483647 step past its end and stop.
    for (int64_t v = from; v <= to; ++v)
        list.push_back(int32_t(v));
}

int32_t RoundToInt32(double v) {
    double r = std::nearbyint(v);
    // Written as a negated "in range" so that NaN, which fails both comparisons, is refused before
    // the cast.
    if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) throw ERangeError();
    return int32_t(r);
}
} // namespace zvutils

// The right-hand side is complete before r is assigned, so r may be the same object as an input;
// MakeFilletArc relies on this in the add and normalise steps too.
void SubtractPoint3D(const TPoint3D& a, const TPoint3D& b, TPoint3D& r) {
    r = {a.x - b.x, a.y - b.y, a.z - b.z};
}
void AddPoints3D(const TPoint3D& a, const TPoint3D& b, TPoint3D& r) {
    r = {a.x + b.x, a.y + b.y, a.z + b.z};
}
void AddPoints2D(const TPoint2D& a, const TPoint2D& b, TPoint2D& r) {
    r = {a.x + b.x, a.y + b.y};
}
void ScalePoint3D(const TPoint3D& a, double f, TPoint3D& r) {
    r = {a.x * f, a.y * f, a.z * f};
}
void ScalePoint2D(const TPoint2D& a, double f, TPoint2D& r) {
    r = {a.x * f, a.y * f};
}
double PointLength3D(const TPoint3D& a) {
    return std::sqrt(DotProduct3D(a, a));
}
double PointLength2D(const TPoint2D& a) {
    return std::sqrt(DotProduct2D(a, a));
}
double DotProduct3D(const TPoint3D& a, const TPoint3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double DotProduct2D(const TPoint2D& a, const TPoint2D& b) {
    return a.x * b.x + a.y * b.y;
}

void CrossProduct3D(const TPoint3D& a, const TPoint3D& b, TPoint3D& r) {
    r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A length at or below the tolerance yields the zero vector instead of a division by a tiny
// number. With tolerance 0 only a zero or NaN length takes that path.
void NormalisePoint3D(const TPoint3D& a, double tolerance, TPoint3D& r) {
    double len = PointLength3D(a);
    if (len > tolerance)
        ScalePoint3D(a, 1.0 / len, r);
    else
        r = TPoint3D{};
}

void NormalisePoint2D(const TPoint2D& a, TPoint2D& r) {
    double len = PointLength2D(a);
    if (len > 1e-8)
        ScalePoint2D(a, 1.0 / len, r);
    else
        r = TPoint2D{};
}

TPoint2D Point2D(double x, double y) {
    return TPoint2D{x, y};
}
TPoint3D Point3D(double x, double y, double z) {
    return TPoint3D{x, y, z};
}

// Red sits in the lowest byte and the top byte is ignored: 0x00FF8040 gives red 0x40, green 0x80,
// blue 0xFF.
void ColourToRGBBytes(uint32_t colour, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = uint8_t(colour & 0xFF);
    green = uint8_t((colour >> 8) & 0xFF);
    blue = uint8_t((colour >> 16) & 0xFF);
}

bool WorldWindowsEqual(const WorldWindowType& a, const WorldWindowType& b) {
    return std::fabs(a.Top - b.Top) < 1e-6 && std::fabs(a.Left - b.Left) < 1e-6 &&
           std::fabs(a.Bottom - b.Bottom) < 1e-6 && std::fabs(a.Right - b.Right) < 1e-6;
}

// Sums boundary integrals edge by edge, the last point joining back to the first; z is ignored.
// The area is signed, positive for counter-clockwise points with y up, and the moments carry the
// same sign, so the centroid is right for either direction. The unit square from (0,0) gives a =
// 2, area 1 and centroid (0.5, 0.5).
void PolygonAreaCentroid(const std::vector<TPoint3D>& points, double& area, TPoint3D& centroid) {
    double a = 0, cx = 0, cy = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TPoint3D& p = points[i];
        const TPoint3D& q = points[(i + 1) % points.size()];
        double x = p.x, y = p.y, dx = q.x - p.x, dy = q.y - p.y;
        a += x * dy - y * dx;
        cx += -dx * (x * y + (x * dy + y * dx) / 2 + dx * dy / 3);
        cy += -dx * (y * y + y * dy + dy * dy / 3) / 2;
    }
    area = a / 2;
    // Also covers an empty list and collinear points, where dividing by the area would give no
    // usable centroid.
    if (std::fabs(area) < 1e-10) {
        area = 0;
        centroid = TPoint3D{};
    } else {
        centroid = TPoint3D{cx / area, cy / area, 0};
    }
}

// Replaces a corner by points on an arc tangent to both legs, from the leg of previous to the leg
// of next. A leg of no length, or legs that run straight on or double back, have no such arc and
// return a single point that is also the centre.
TPoint3DListType MakeFilletArc(const TPoint3D& previous, const TPoint3D& corner, const TPoint3D& next,
                               double stepDegrees, double radius, bool checkFit, TPoint3D& centre) {
    ZV_ASSERT(stepDegrees > 1e-7, "MakeFilletArc: step too small");
    TPoint3D u, v, n;
    SubtractPoint3D(corner, previous, u);
    SubtractPoint3D(next, corner, v);
    double l1 = PointLength3D(u), l2 = PointLength3D(v);
    if (l1 < 1e-10 || l2 < 1e-10) {
        centre = l1 < 1e-10 ? previous : corner;
        return {centre};
    }
    CrossProduct3D(u, v, n);
    if (PointLength3D(n) < 1e-10) {
        centre = corner;
        return {corner};
    }
    NormalisePoint3D(n, 0, n);
    // The minus sign makes c the cosine of the interior angle, so d is the turn between the legs.
    // Rounding can push c just past 1 or -1, where acos would give NaN.
    double c = -DotProduct3D(u, v) / (l1 * l2);
    double d = M_PI - (c > 1 ? 0.0 : c < -1 ? M_PI : std::acos(c));
    // Distance from the corner to each tangent point: a 90 degree turn with radius 10 uses 10 of
    // each leg.
    double t = radius * std::tan(d / 2);
    if (checkFit && (t > l1 || t > l2)) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "The radius %6.3f does not fit", radius);
        throw RadiusTooBigException(msg);
    }
    TPoint3D a, e1, e2, off;
    ScalePoint3D(u, -t / l1, a);
    AddPoints3D(corner, a, a);
    // n x u points from the first leg towards the side of the turn, so the centre lies one radius
    // that way from the tangent point a. With e1 along u, a positive rotation in the (e1, e2)
    // plane follows the path.
    CrossProduct3D(n, u, e2);
    NormalisePoint3D(e2, 1e-20, e2);
    ScalePoint3D(e2, radius, centre);
    AddPoints3D(a, centre, centre);
    CrossProduct3D(e2, n, e1);
    // At least two steps, and a whole number of them, so the arc ends on the second tangent point:
    // 90 degrees at 10 per step gives 9 steps and 10 points.
    int m = std::max(2, int(std::nearbyint(d / (stepDegrees * M_PI / 180.0))));
    double cs = std::cos(d / m), sn = std::sin(d / m);
    SubtractPoint3D(a, centre, off);
    double x = DotProduct3D(e1, off), y = DotProduct3D(e2, off);
    TPoint3DListType result{a};
    for (int i = 0; i < m; ++i) {
        double nx = cs * x - sn * y, ny = sn * x + cs * y;
        x = nx, y = ny;
        result.push_back(
            {centre.x + x * e1.x + y * e2.x, centre.y + x * e1.y + y * e2.y, centre.z + x * e1.z + y * e2.z});
    }
    return result;
}

// Values close to an axis snap to the exact axis angle. For x = -1 and y = -1e-9 with tolerance
// 1e-6 the result is pi, where atan2 would give about -pi.
double SafeArcTan2(double y, double x, double tolerance) {
    if (std::fabs(x) <= tolerance && std::fabs(y) <= tolerance)
        throw EAtan2OfZero("Cannot find ArcTan2 of 0,0");
    if (std::fabs(x) < tolerance) return y > 0 ? M_PI / 2 : -M_PI / 2;
    if (std::fabs(y) < tolerance) return x > 0 ? 0.0 : M_PI;
    return std::atan2(y, x);
}

int32_t SideOfLine(const TPoint3D& point, const TPoint3D (&line)[2], double tolerance) {
    TPoint3D d, u, w;
    SubtractPoint3D(line[1], line[0], d);
    double len = PointLength3D(d);
    if (len < tolerance) throw InvalidLineException("Line is a point.");
    ScalePoint3D(d, 1.0 / len, u);
    TPoint3D normal{-u.y, u.x, u.z};
    SubtractPoint3D(point, line[0], w);
    // For a line from (0,0) to (10,0) the normal is (0,1), so the point (3,2) gives s = 2 and the
    // result 0.
    double s = DotProduct3D(normal, w);
    if (s < -tolerance) return 1;
    if (s > tolerance) return 0;
    return 2;
}

// Counts the edges crossed by a ray running from the point towards greater x; an odd count means
// inside. A point found on an edge returns true at once.
bool PointInPolygon(const TIntPoint& point, const std::vector<TIntPoint>& points, int32_t lastIndex) {
    // Widened before adding 1, so the largest lastIndex does not overflow, and capped at the
    // points that exist.
    int64_t count = std::min<int64_t>(int64_t(lastIndex) + 1, int64_t(points.size()));
    if (count < 3) return false;
    const int64_t x = point.x, y = point.y;
    int crossings = 0;
    for (int64_t i = 0; i < count; ++i) {
        const TIntPoint& prev = points[size_t((i + count - 1) % count)];
        const TIntPoint& cur = points[size_t(i)];
        if (x > prev.x && x > cur.x) continue;
        if (y < std::min(prev.y, cur.y) || y > std::max(prev.y, cur.y)) continue;
        int64_t dx = int64_t(cur.x) - prev.x, dy = int64_t(cur.y) - prev.y;
        bool candidate = false;
        if (dy == 0 && dx != 0) {
            if (x >= std::min(prev.x, cur.x) && x <= std::max(prev.x, cur.x)) return true;
        } else if (dx == 0) {
            if (x == cur.x) return true;
            candidate = x < cur.x;
        } else {
            // The crossing is rounded to a whole coordinate, so a point that close to a slanting
            // edge counts as on it.
            double xi = double(prev.x) + std::nearbyint(double(y - prev.y) / (double(dy) / double(dx)));
            if (double(x) == xi) return true;
            candidate = double(x) < xi;
        }
        if (!candidate) continue;
        // A ray through a vertex meets two edges. Only the edge that ends there may count it; the
        // one that starts there is skipped.
        if (y != cur.y) {
            if (y != prev.y) ++crossings;
            continue;
        }
        // Looks past vertices level with the ray to the next one off it. The boundary crosses only
        // if it leaves on the other side; a peak that merely touches the ray adds nothing.
        for (int64_t k = 1; k < count; ++k) {
            const TIntPoint& after = points[size_t((i + k) % count)];
            if (after.y == cur.y) continue;
            if ((prev.y < y && after.y > y) || (prev.y > y && after.y < y)) ++crossings;
            break;
        }
    }
    return crossings % 2 == 1;
}

// "1, 3..5 9" with separator ", " gives 1, 3, 4, 5, 9. An empty item, and so an empty text, raises
// EConvertError; items already appended then stay in the list.
void ParseIntegerList(const std::string& text, const std::string& separator, IntegerArray& list) {
    list.clear();
    std::string rest = zvutils::Trim(text);
    // The separator is looked for anew before every item; where the rest has
    // none, a blank separates. The whole separator goes, so that a longer one
    // (", ") leaves no blank behind to split on.
    for (;;) {
        size_t at = separator.empty() ? std::string::npos : rest.find(separator);
        size_t width = separator.size();
        if (at == std::string::npos) {
            at = rest.find(' ');
            width = 1;
        }
        if (at == std::string::npos) break;
        zvutils::AddItem(rest.substr(0, at), list);
        rest.erase(0, at + width);
    }
    zvutils::AddItem(rest, list);
}

// Two consecutive values stay separate and three or more become a range: 1, 2, 4, 5, 6 with ", "
// gives "1, 2, 4..6". Sorting works on a copy, so the caller's order is kept.
void FormatIntegerList(const IntegerArray& values, int32_t lastIndex, bool sort, std::string& text,
                       const std::string& separator) {
    size_t count = size_t(std::clamp<int64_t>(int64_t(lastIndex) + 1, 0, int64_t(values.size())));
    IntegerArray copy(values.begin(), values.begin() + count);
    if (sort) std::sort(copy.begin(), copy.end());
    text.clear();
    if (copy.empty()) return;
    text = std::to_string(copy[0]);
    // Held in 64 bits so that prev + 1 cannot overflow after 2147483647.
    int64_t prev = copy[0];
    int run = 0;
    // run counts the values since the last one written, so 1 means a single pending neighbour and
    // more means a range to close. A duplicate is not prev + 1 and is written again.
    auto closeRun = [&] {
        if (run == 1) text += separator + std::to_string(prev);
        if (run > 1) text += ".." + std::to_string(prev);
        run = 0;
    };
    for (size_t i = 1; i < count; ++i) {
        if (copy[i] == prev + 1) {
            ++run;
        } else {
            closeRun();
            text += separator + std::to_string(copy[i]);
        }
        prev = copy[i];
    }
    closeRun();
}

// Turns counter-clockwise with y up: (10,0) by 90 degrees becomes (0,10). x is stored before y is
// computed from point.x, so result must be a separate object.
void RotateIntPoint(const TIntPoint& point, TIntPoint& result, double angleDegrees) {
    double a = angleDegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    result.x = zvutils::RoundToInt32(c * point.x - s * point.y);
    result.y = zvutils::RoundToInt32(s * point.x + c * point.y);
}

void DegreesToDMS(double angle, TDMSRecord& dms) {
    double t = std::fabs(angle);
    // Bounds the whole part so that it fits int32_t; the negated test also refuses NaN.
    if (!(t < 2147483648.0)) throw ERangeError();
    double whole = std::trunc(t), frac = t - whole;
    double minutes = frac * 60;
    dms.degrees = int32_t(whole);
    dms.minutes = int32_t(std::trunc(minutes));
    dms.seconds = (minutes - std::trunc(minutes)) * 60;
    if (angle < 0) dms.degrees = -dms.degrees;
}

// Minutes and seconds add to the magnitude before the sign goes on: -12 degrees 30 minutes is
// -12.5, not -11.5.
double DMSToDegrees(const TDMSRecord& dms) {
    double v = std::abs(double(dms.degrees)) + dms.minutes / 60.0 + dms.seconds / 3600.0;
    return dms.degrees < 0 ? -v : v;
}
