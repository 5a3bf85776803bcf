/*
 * A set of mostly independent functions for file names and folders, number texts, plane and space
 * geometry, checksums, spin locks and thumbnail captions. The geometry rests on a few shared
 * cores: the point-to-segment distances end in SegmentDistance, the crossings in segment_crossing,
 * and the XZ variants reach the plane versions through InPlan. Tolerances are absolute and differ
 * from function to function, so one test can't simply stand in for another.
 */
#include "foundation/helpers/ZvHelpers.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/SegmentCrossing.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/PictureFormats.h"
#include "platform/SoundDevice.h"
#include "platform/Stream.h"
#include "platform/Folders.h"
#include "platform/ZvAssert.h"

namespace zvhelpers {
// Projects p - a onto b - a: g / uu is the fraction of the way from a to b, and outside 0..1 the
// nearer end is used. For a = (0, 0), b = (4, 0), p = (1, 3), g is 4 and uu 16, so the foot is (1,
// 0) and the distance 3. A segment of no length has g = 0 and takes the first branch, so nothing
// is divided by zero.
template <class P>
double SegmentDistance(double px, double py, double pz, const P& a, const P& b, double ay, double by) {
    double ux = b.x - a.x, uy = by - ay, uz = 0, vx = px - a.x, vy = py - ay, vz = pz;
    if constexpr (requires { a.z; }) {
        uz = b.z - a.z;
        vz = pz - a.z;
    }
    double g = ux * vx + uy * vy + uz * vz;
    double uu = ux * ux + uy * uy + uz * uz;
    double nx, ny, nz;
    if (g <= 0) {
        nx = 0, ny = 0, nz = 0;
    } else if (g < uu) {
        nx = ux * g / uu, ny = uy * g / uu, nz = uz * g / uu;
    } else {
        nx = ux, ny = uy, nz = uz;
    }
    return std::sqrt((vx - nx) * (vx - nx) + (vy - ny) * (vy - ny) + (vz - nz) * (vz - nz));
}

// A 2D test on the plan (x, z) of view points; the crossing takes a1's height and w = 1.
using TPlanTest = bool (*)(const TPoint2D&, const TPoint2D&, const TPoint2D&, const TPoint2D&, TPoint2D&);
// crossing is written even when the test fails, so only the result tells whether it means
// anything.
bool InPlan(TPlanTest test, const ZvPointType& a1, const ZvPointType& a2, const ZvPointType& b1,
            const ZvPointType& b2, ZvPointType& crossing) {
    TPoint2D c;
    bool ok = test({a1.x, a1.z}, {a2.x, a2.z}, {b1.x, b1.z}, {b2.x, b2.z}, c);
    crossing = ZvPointType{float(c.x), a1.y, float(c.y), 1};
    return ok;
}

// One entry per byte value, each carried through eight shift steps of the reflected CRC-32
// polynomial. The static is filled on the first call, and the language makes that initialization
// thread-safe.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Starts from 0 and leaves the result uninverted, unlike the common CRC-32, so its values can't be
// compared with those of other tools. Empty input gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
    const auto& table = CrcTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
} // namespace zvhelpers

bool FileExistsQuiet(const std::string& path) {
    // No critical-error boxes exist here; the plain test is already quiet.
    std::error_code ec;
    // With an error code passed, a missing or unreachable path gives false instead of an
    // exception.
    return std::filesystem::is_regular_file(path, ec);
}

std::string ExtractFileName(const std::string& path) {
    // Both separators count, so Windows paths work on any platform; a path that ends in one gives
    // an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileNameWithoutExtension(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts at the first dot, not the last: "a.tar.gz" gives "a", and a name that starts with a dot
    // gives an empty text.
    return name.substr(0, name.find('.'));
}

TStringList FindPictureFiles(const std::string& folder, const std::string& prefix) {
    TStringList result;
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    // Directory order is arbitrary on Linux; sort so that results repeat.
    std::sort(names.begin(), names.end());
    // Results are grouped by extension in the order of that list, and by name within each. prefix
    // becomes part of the pattern, so wildcard characters in it act as wildcards; case is ignored.
    for (const std::string& ext : platform::PictureFileExtensions()) {
        std::string pattern = prefix + ext;
        for (const std::string& name : names)
            if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) result.Add(name);
    }
    return result;
}

// An empty line and the end of the stream both leave line empty, so a caller has to detect the end
// by other means.
void ReadStreamLine(TStream* stream, std::string& line) {
    line.clear();
    if (!stream) return;
    char c;
    while (stream->Read(&c, 1) == 1) {
        if (c == '\n') return;
        if (c == '\r') {
            // Only an LF belongs to the line break; a CR-only file keeps its next character.
            if (stream->Read(&c, 1) == 1 && c != '\n') stream->Seek(-1, TSeekOrigin::soCurrent);
            return;
        }
        line += c;
    }
}

// Accepts only the form d.dd.dd: "1.23.45" gives 12345. The fixed width makes the numbers compare
// in version order. Any other text gives 0, the same as "0.00.00".
int32_t VersionToInt(const std::string& text) {
    if (text.size() != 7 || text[1] != '.' || text[4] != '.') return 0;
    std::string digits{text[0], text[2], text[3], text[5], text[6]};
    int32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string FormatThousands(int64_t n) {
    // Negating in unsigned arithmetic also covers the smallest int64_t, whose positive counterpart
    // does not fit the signed type.
    uint64_t v = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    std::string digits = std::to_string(v);
    std::string out;
    // The first group takes the digits left over from groups of three: 1234567 has 7 digits, so
    // lead is 1 and the result 1,234,567.
    size_t lead = digits.size() % 3;
    if (lead == 0) lead = 3;
    out = digits.substr(0, lead);
    for (size_t i = lead; i < digits.size(); i += 3)
        out += "," + digits.substr(i, 3);
    return n < 0 ? "-" + out : out;
}

std::string FormatByteSize(int64_t n) {
    char buf[64];
    // The unit changes before the number reaches four digits: 899999 shows as 878.91 K, 900000 as
    // 0.86 MB. Negative sizes stay in K.
    if (n < 900000)
        std::snprintf(buf, sizeof buf, "    [%0.2f K]", double(n) / 1024.0);
    else if (n < 900000000)
        std::snprintf(buf, sizeof buf, "    [%0.2f MB]", double(n) / 1048576.0);
    else
        std::snprintf(buf, sizeof buf, "    [%0.2f GB]", double(n) / 1073741824.0);
    return FormatThousands(n) + buf;
}

// Shows nothing and gives the preset answer whatever the arguments are.
int32_t QuietMessageDlg(const std::string&, int32_t, uint32_t, int32_t) {
    return QuietDialogAnswer;
}

bool GetWorkFolder(std::string& path) {
    std::string temp;
    try {
        temp = platform::UserTempFolder();
    } catch (const EFolderError&) {
        return false; // a temporary folder that belongs to someone else is never used
    }
    path = temp + "KavroWork";
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories also returns false for a folder that already exists, so this test decides
    // instead of its result.
    return std::filesystem::is_directory(path, ec);
}

float GLPointDot(const ZvPointType& a, const ZvPointType& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float GLPointLength(const ZvPointType& p) {
    return std::sqrt(GLPointDot(p, p));
}

float GLPointDistance(const ZvPointType& a, const ZvPointType& b) {
    ZvPointType d{a.x - b.x, a.y - b.y, a.z - b.z, 0};
    return GLPointLength(d);
}

double DistanceToSegment(const ZvPointType& p, const ZvPointType& a, const ZvPointType& b) {
    return zvhelpers::SegmentDistance(p.x, p.y, p.z, a, b, a.y, b.y);
}

double DistanceToSegment2D(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
    // Taken as (x, 0, y): the plan distance.
    return zvhelpers::SegmentDistance(p.x, p.y, 0.0, a, b, a.y, b.y);
}

namespace {

// True only where the angle test below surely fails: the point lies beyond one edge's line by far
// more than the lens around that edge in which the corner angles can sum to within the tolerance of a
// full turn, and than the rounding of acos near its ends. Anything doubtful (zero-length edges, NaN)
// falls through to the angle test, so results stay exactly as before.
bool SurelyOutsideTriangle2D(const TPoint2D& p, const TPoint2D* const c[3]) {
    const auto lengthSquared = [](const TPoint2D& a, const TPoint2D& b) {
        return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    };
    const double longest = std::sqrt(std::max(
        {lengthSquared(*c[0], *c[1]), lengthSquared(*c[1], *c[2]), lengthSquared(*c[2], *c[0])}));
    // Grows with the longest side, so the test keeps its caution for large triangles as well as
    // small ones.
    const double margin = 0.000001 * (longest + 1);
    for (int i = 0; i < 3; ++i) {
        const TPoint2D& a = *c[i];
        const TPoint2D& b = *c[(i + 1) % 3];
        const TPoint2D& opposite = *c[(i + 2) % 3];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double inner = ex * (opposite.y - a.y) - ey * (opposite.x - a.x);
        // Each cross product is the distance from the edge's line times the edge's length, which
        // is why the margin is multiplied by that length as well. inner tells on which side the
        // triangle lies, so either winding works.
        const double beyond = ex * (p.y - a.y) - ey * (p.x - a.x);
        const double scaledMargin = margin * std::sqrt(ex * ex + ey * ey);
        // Collinear corners still bound the point's view of them from the far side.
        if ((inner >= 0 && -beyond > scaledMargin) || (inner <= 0 && beyond > scaledMargin)) return true;
    }
    return false;
}

}  // namespace

// Two cheap rejections come first; then the angles under which p sees the three edges are added
// up. From inside they make a full 360 degrees, from outside less. A point on an edge lies at the
// limit of this test; PointInOrOnTriangle2D is the one that counts edges, with a tolerance.
bool PointInTriangle2D(const TPoint2D& p, const TPoint2D& c1, const TPoint2D& c2, const TPoint2D& c3) {
    double minX = std::min({c1.x, c2.x, c3.x}), maxX = std::max({c1.x, c2.x, c3.x});
    double minY = std::min({c1.y, c2.y, c3.y}), maxY = std::max({c1.y, c2.y, c3.y});
    if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) return false;
    TPoint2D u[3];
    const TPoint2D* c[3] = {&c1, &c2, &c3};
    if (SurelyOutsideTriangle2D(p, c)) return false;
    for (int i = 0; i < 3; ++i) {
        TPoint2D d{c[i]->x - p.x, c[i]->y - p.y};
        double len = std::sqrt(d.x * d.x + d.y * d.y);
        // Avoids dividing by zero when p lies on a corner.
        u[i] = len == 0 ? TPoint2D{} : TPoint2D{d.x / len, d.y / len};
    }
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const TPoint2D& a = u[i];
        const TPoint2D& b = u[(i + 1) % 3];
        // Rounding can push the product of two unit vectors slightly past 1, where acos would give
        // NaN.
        sum += std::acos(std::clamp(a.x * b.x + a.y * b.y, -1.0, 1.0));
    }
    return std::fabs(sum * 180.0 / M_PI - 360.0) <= 0.0000001;
}

bool PointInOrOnTriangle2D(const TPoint2D& p, const TPoint2D& c1, const TPoint2D& c2, const TPoint2D& c3) {
    // A point on a shared edge must count for one of the triangles: the centroid of a face cut along a
    // road's outline can lie exactly on a diagonal of the road's outline quads. A micrometre is far
    // above the rounding of scene coordinates and far below anything drawn.
    constexpr double tolerance = TriangleEdgeTolerance;
    const TPoint2D* c[3] = {&c1, &c2, &c3};
    if (p.x < std::min({c1.x, c2.x, c3.x}) - tolerance || p.x > std::max({c1.x, c2.x, c3.x}) + tolerance ||
        p.y < std::min({c1.y, c2.y, c3.y}) - tolerance || p.y > std::max({c1.y, c2.y, c3.y}) + tolerance)
        return false;
    // Twice the signed area; its sign is the winding and decides below which side of each edge is
    // inside.
    const double area = (c2.x - c1.x) * (c3.y - c1.y) - (c2.y - c1.y) * (c3.x - c1.x);
    // The corners lie on one line, so there is no inside and only nearness to one of the edges
    // counts.
    if (area == 0) {
        for (int i = 0; i < 3; ++i)
            if (DistanceToSegment2D(p, *c[i], *c[(i + 1) % 3]) <= tolerance) return true;
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const TPoint2D& a = *c[i];
        const TPoint2D& b = *c[(i + 1) % 3];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0) continue;
        // Signed distance from the edge's line, positive on the triangle's side.
        const double side = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
        // One edge with p beyond it by more than the tolerance is enough to reject; the sign flip
        // makes clockwise and counterclockwise triangles behave alike.
        if ((area > 0 ? side : -side) < -tolerance) return false;
    }
    return true;
}

bool LineIntersectionParam(const TPoint2D& p, const TPoint2D& d, const TPoint2D& q, const TPoint2D& e,
                           TPoint2D& crossing) {
    return segment_crossing::OfLines(p, d, q, e, crossing);
}

bool LineIntersection2D(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1, const TPoint2D& b2,
                        TPoint2D& crossing) {
    // The end points only fix the direction: the lines run on without limit, so the crossing may
    // lie outside both segments.
    return LineIntersectionParam(a1, TPoint2D{a2.x - a1.x, a2.y - a1.y}, b1,
                                 TPoint2D{b2.x - b1.x, b2.y - b1.y}, crossing);
}

bool LineIntersectionXZ(const ZvPointType& a1, const ZvPointType& a2, const ZvPointType& b1,
                        const ZvPointType& b2, ZvPointType& crossing) {
    return zvhelpers::InPlan(LineIntersection2D, a1, a2, b1, b2, crossing);
}

bool SegmentIntersection2D(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1, const TPoint2D& b2,
                           TPoint2D& crossing) {
    // Boxes that don't meet rule out a crossing without a division. The comparisons are strict, so
    // segments that merely touch go on to the full test. After a rejection here crossing is left
    // as it was, while parallel segments set it to the origin and also give false, even if they
    // overlap.
    if (std::max(a1.x, a2.x) < std::min(b1.x, b2.x) || std::max(b1.x, b2.x) < std::min(a1.x, a2.x))
        return false;
    if (std::max(a1.y, a2.y) < std::min(b1.y, b2.y) || std::max(b1.y, b2.y) < std::min(a1.y, a2.y))
        return false;
    return segment_crossing::OfSegmentsWhoseBoxesMeet(a1, a2, b1, b2, crossing);
}

bool SegmentIntersectionPoints2D(const TPoint2D& a1, const TPoint2D& a2, const TPoint2D& b1,
                                 const TPoint2D& b2, TPoint2D& crossing) {
    return SegmentIntersection2D(a1, a2, b1, b2, crossing);
}

bool SegmentIntersectionXZ(const ZvPointType& a1, const ZvPointType& a2, const ZvPointType& b1,
                           const ZvPointType& b2, ZvPointType& crossing) {
    return zvhelpers::InPlan(SegmentIntersection2D, a1, a2, b1, b2, crossing);
}

void Rotate2D(TPoint2D& p, double angle) {
    p = Rotate2DValue(p, angle);
}

TPoint2D Rotate2DValue(const TPoint2D& p, double angle) {
    return Rotate2DValue(p, std::cos(angle), std::sin(angle));
}

void RotateGLPointXZ(ZvPointType& p, double angle) {
    TPoint2D r = Rotate2DValue(TPoint2D{p.x, p.z}, angle);
    p.x = float(r.x);
    p.z = float(r.y);
}

// A quarter turn without sine or cosine, hence exact: (1, 0, 0) becomes (0, 0, -1) and (0, 0, 1)
// becomes (1, 0, 0).
ZvPointType RotateQuarterY(const ZvPointType& p) {
    ZV_ASSERT(p.w == 1, "RotateQuarterY: w must be 1");
    return ZvPointType{p.z, p.y, -p.x, 1};
}

ZvPointType OffsetPointY(const ZvPointType& p, float dy) {
    ZV_ASSERT(p.w == 1, "OffsetPointY: w must be 1");
    return ZvPointType{p.x, p.y + dy, p.z, 1};
}

double GuardedArcTan2(double y, double x) {
    if (std::fabs(x) * 1000000.0 > std::fabs(y)) return std::atan2(y, x);
    // y is 0 here only if x is 0 as well, since any other x passes the test above; the origin gets
    // angle 0.
    if (y == 0) return 0;
    double r = y > 0 ? M_PI / 2 : -M_PI / 2;
    return x < 0 ? -r : r;
}

double Interpolate(double from, double to, double part, double total) {
    return zvhelpers::InterpolateValue(from, to, part, total);
}

TPoint2D InterpolatePoint2D(const TPoint2D& from, const TPoint2D& to, double part, double total) {
    return TPoint2D{Interpolate(from.x, to.x, part, total), Interpolate(from.y, to.y, part, total)};
}

TPoint2D InterpolateSinglePair(const float (&from)[2], const float (&to)[2], double part, double total) {
    return TPoint2D{Interpolate(from[0], to[0], part, total), Interpolate(from[1], to[1], part, total)};
}

TPoint2D InterpolateClampedPoint2D(const TPoint2D& from, const TPoint2D& to, double part, double total) {
    return TPoint2D{InterpolateClamped(from.x, to.x, part, total),
                    InterpolateClamped(from.y, to.y, part, total)};
}

TPoint2D SumPoints2D(const std::vector<TPoint2D>& points) {
    TPoint2D sum;
    for (const TPoint2D& p : points)
        sum.x += p.x, sum.y += p.y;
    return sum;
}

// Mirrors y within the terrain's depth. The mapping is its own inverse, so the same call converts
// in both directions.
TPoint2D FlipToPlan(const TPoint2D& p) {
    return TPoint2D{p.x, TerrainPlanDepth - p.y};
}

void SwapDoubles(double& a, double& b) {
    std::swap(a, b);
}

// Gives 1 for 0, 1 and negative n. A double holds results far beyond the integer types, though no
// longer exactly, and becomes infinite from n = 171.
double Factorial(int32_t n) {
    double r = 1;
    for (int32_t i = 2; i <= n; ++i)
        r *= i;
    return r;
}

// The tolerance is absolute, so it suits coordinates and not very small quantities; NaN equals
// nothing, itself included.
bool SameDouble(double a, double b) {
    return std::fabs(a - b) < 0.0001;
}
bool SamePoint2D(const TPoint2D& a, const TPoint2D& b) {
    return SameDouble(a.x, b.x) && SameDouble(a.y, b.y);
}

// w takes no part in the comparison.
bool SameGLPoint(const ZvPointType& a, const ZvPointType& b) {
    return SameDouble(a.x, b.x) && SameDouble(a.y, b.y) && SameDouble(a.z, b.z);
}

void AcquireSpinLock(std::atomic<int32_t>& lock) {
    for (;;) {
        // Must be set anew each round, because a failed exchange stores the lock's current value
        // in it. The weak form may also fail on a free lock, which the loop absorbs. The lock is
        // not recursive: a thread that takes it twice waits forever.
        int32_t expected = 0;
        if (lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
        // On a single processor the holder can't run while this thread spins, so the time slice is
        // given up.
        if (ProcessorCount <= 1) std::this_thread::yield();
    }
}

void ReleaseSpinLock(std::atomic<int32_t>& lock) {
    // Pairs with the acquire order above, so the next holder sees everything written under the
    // lock. Nothing checks ownership: only the holder may call this.
    lock.store(0, std::memory_order_release);
}

uint32_t StreamCrc32(const TMemoryStream& stream) {
    return zvhelpers::Crc32(stream.Memory(), size_t(const_cast<TMemoryStream&>(stream).Size()));
}

uint32_t BitmapCrc32(const TBitmap& bitmap) {
    // The sum covers the encoded BMP bytes, header included, so a difference in size or pixel
    // format changes it too.
    std::string bytes = bitmap.SaveToBmpBytes();
    return zvhelpers::Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool SoundDeviceAvailable() {
    return platform::SoundDevice::OutputDeviceListed();
}

bool CheckSoundResult(const std::string&, int32_t) {
    return true;
}

int32_t BuildSpiralOffsets(int32_t n, TableType& table) {
    // The square from -n to n in both directions: n = 1 gives 9 entries, the centre and its eight
    // neighbours. They fill places 1 to count, ring by ring outwards; place 0 is only a filler.
    int32_t count = (2 * n + 1) * (2 * n + 1);
    table.assign(size_t(count) + 1, TTablePair{});
    size_t at = 1;
    table[at++] = TTablePair{0, 0};
    for (int32_t k = 1; k <= n; ++k) {
        for (int32_t f = k; f >= -k; --f)
            table[at++] = TTablePair{f, k};
        // The side columns leave out their ends, since the rows before and after already contain
        // the corners.
        for (int32_t s = k - 1; s >= -(k - 1); --s) {
            table[at++] = TTablePair{k, s};
            table[at++] = TTablePair{-k, s};
        }
        for (int32_t f = k; f >= -k; --f)
            table[at++] = TTablePair{f, -k};
    }
    ZV_ASSERT(int32_t(at - 1) == count, "BuildSpiralOffsets: wrong entry count");
    return count;
}

// Numbers and their texts

long double RoundHalfEvenWhole(long double v) {
    // The bounds keep the cast within int64_t, where it is defined. NaN fails both comparisons and
    // goes on to nearbyintl, which in the default rounding mode takes 2.5 to 2 and 3.5 to 4.
    if (v > -4e18L && v < 4e18L) {
        auto i = static_cast<int64_t>(v);
        if (static_cast<long double>(i) == v) return v; // already whole: the common case
    }
    return std::nearbyintl(v);
}

int32_t RoundHalfEven(double value) {
    // Inside the range the double rounds to the same whole number as its long double would, without the
    // slow extended-precision rounding: every traffic car rounds its speed each step.
    if (value >= -2147483648.0 && value <= 2147483647.0) return static_cast<int32_t>(std::nearbyint(value));
    // Only values outside the range and NaN get here. 2147483647.4 still rounds to a number that
    // fits; anything further out is held at the nearest limit.
    long double r = RoundHalfEvenWhole(value);
    // Written as a negation so that NaN, which fails every comparison, also gives the minimum.
    if (!(r >= -2147483648.0L)) return std::numeric_limits<int32_t>::min();
    if (r > 2147483647.0L) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Rounds the decimal digits half away from zero, as the original's number
// formatting did ("%.0f" of 2.5 is 3, not the C library's 2).
std::string FormatFixed(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 18);
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    bool negative = value < 0;
    double a = std::fabs(value);
    char buf[64];
    // Yields 18 significant digits in the form d.ddde+xx, from which the rounding below works on
    // text alone.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 17);
    std::string sci(buf, r.ptr);
    size_t ePos = sci.find('e');
    std::string digits;
    for (size_t k = 0; k < ePos; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exponent = std::stoi(sci.substr(ePos + 1));
    // The number of leading digits that survive. 123.456 with 1 decimal has exponent 2, so 4
    // digits are kept: "1234", and the next digit, 5, rounds them up to "1235", printed as 123.5.
    int keep = exponent + 1 + decimals;
    // The result's digits without separator, the last decimals of them after it.
    std::string kept;
    // The value is too small to reach even the rounding digit: 0.004 with 1 decimal gives keep =
    // -1 and prints as 0.0. With keep = 0 the first digit still decides, so 0.07 becomes 0.1.
    if (keep < 0) {
        kept = "";
    } else {
        kept = digits.substr(0, std::min<size_t>(keep, digits.size()));
        while (static_cast<int>(kept.size()) < keep)
            kept += '0';
        bool roundUp = keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
        if (roundUp) {
            // Carries through trailing nines. 9.96 with 1 decimal keeps "99", which turns to "00"
            // and gains a leading 1: "100", printed as 10.0.
            int k = static_cast<int>(kept.size()) - 1;
            while (k >= 0 && kept[k] == '9')
                kept[k--] = '0';
            if (k >= 0)
                ++kept[k];
            else
                kept.insert(kept.begin(), '1');
        }
    }
    // Pad to at least one integer digit.
    int curInt = static_cast<int>(kept.size()) - decimals;
    std::string out;
    if (curInt <= 0) {
        out = "0";
        // Restores the zeros between the separator and the first kept digit: 0.05 with 2 decimals
        // keeps "5", and one zero before it makes 0.05.
        std::string frac(-curInt, '0');
        frac += kept;
        if (decimals > 0) out += ZvDecimalSeparator + frac.substr(frac.size() - decimals);
    } else {
        out = kept.substr(0, curInt);
        if (decimals > 0) out += ZvDecimalSeparator + kept.substr(curInt);
    }
    // Stops a negative value that rounds to nothing from printing as -0.00.
    bool allZero = std::all_of(out.begin(), out.end(), [](char ch) { return ch == '0' || ch == '.'; });
    if (negative && !allZero) out.insert(out.begin(), '-');
    return out;
}

double StrToFloatDef(const std::string& text, double def) {
    // The text is checked by hand before from_chars sees it, so words such as "inf" and trailing
    // characters give def, as do an empty text and a lone separator. Only blanks are trimmed, not
    // tabs.
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    std::string s = text.substr(b, e - b);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t mantissaStart = i;
    int digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == ZvDecimalSeparator) {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0) return def;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        int expDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++expDigits;
        // An exponent mark needs digits after it: "1e" and "1e+" give def.
        if (expDigits == 0) return def;
    }
    if (i != s.size()) return def;
    double v = 0;
    // Begins after the sign, because from_chars accepts no plus; the sign is applied at the end.
    std::string body = s.substr(mantissaStart);
    auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // from_chars leaves v untouched when the value is out of range, so the sign of the exponent
    // picks the result: 1e999 becomes infinity, 1e-999 becomes 0.
    if (r.ec == std::errc::result_out_of_range)
        v = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc() || r.ptr != body.data() + body.size())
        return def;
    return negative ? -v : v;
}

// Thumbnails

std::string FitThumbnailCaption(const TCanvas& canvas, const std::string& caption, int32_t maxWidth) {
    if (canvas.TextWidth(caption) <= maxWidth) return caption;
    // Each round erases the character just before the three dots: "Street..." becomes "Stree...".
    // It stops at four characters, so a very narrow cell can still get a text wider than maxWidth.
    std::string text = caption + "...";
    // One character at a time: captions are short and widths of pieces do not add up exactly.
    while (text.size() > 4 && canvas.TextWidth(text) > maxWidth)
        text.erase(text.size() - 4, 1);
    return text;
}

// A null graphic leaves just the caption, which is placed up from the bottom edge of the cell.
// Without fit a long caption may run past the cell's right edge.
void DrawThumbnailCaption(const TBitmap* graphic, const std::string& caption, TCanvas& canvas, bool fit,
                          const TRect& cell) {
    if (graphic) canvas.Draw(cell.Left + 1, cell.Top + 1, *graphic);
    std::string text = fit ? FitThumbnailCaption(canvas, caption, cell.Width() - 3) : caption;
    canvas.TextOut(cell.Left + 2, cell.Bottom - canvas.TextHeight(text) - 2, text);
}
