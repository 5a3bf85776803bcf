#include "foundation/helpers/ZvVector.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/Clock.h"
#include "platform/ZvAssert.h"

namespace zvvector {
inline float CommonW(const ZvPointType& a, const ZvPointType& b) {
    return a.w == b.w ? a.w : 1.0f;
}
inline ZvPointType Pt(double x, double y, double z, double w) {
    return ZvPointType{float(x), float(y), float(z), float(w)};
}
// Rotation in the plane of axes i and j: [i][i] = [j][j] = cos, [i][j] = sin, [j][i] = -sin.
void PlaneRotation(TMatrix4& m, int i, int j, double angle) {
    IdentityMatrix(m);
    float c = float(std::cos(angle)), s = float(std::sin(angle));
    m[i][i] = m[j][j] = c;
    m[i][j] = s;
    m[j][i] = -s;
}
} // namespace zvvector
using zvvector::Pt;

TPoint2D ArrayToPoint2D(std::span<const double> values) {
    ZV_ASSERT(values.size() >= 2, "ArrayToPoint2D needs two values");
    return TPoint2D{values[values.size() - 2], values[values.size() - 1]};
}

TPoint2D GLPointToPlan(const ZvPointType& p) {
    ZV_ASSERT(p.w == 0 || p.w == 1, "GLPointToPlan: w must be 0 or 1");
    return TPoint2D{p.x, p.z};
}

TPoint2D CartesianToPolar(const TPoint2D& p) {
    return TPoint2D{std::atan2(p.y, p.x), std::hypot(p.x, p.y)};
}

TPoint2D PolarToCartesian(double angle, double radius) {
    return TPoint2D{radius * std::cos(angle), radius * std::sin(angle)};
}

ZvPointType CartesianToSpherical(const ZvPointType& p) {
    double x = p.x, y = p.y, z = p.z;
    return Pt(std::atan2(z, x), std::atan2(y, std::sqrt(x * x + z * z)), std::sqrt(x * x + y * y + z * z), 1);
}

ZvPointType SphericalToCartesian(const ZvPointType& s) {
    double a = s.x, e = s.y, r = s.z;
    return Pt(r * std::cos(e) * std::cos(a), r * std::sin(e), r * std::cos(e) * std::sin(a), 1);
}

ZvPointType ColourToGLPoint(uint32_t colour) {
    return Pt((colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0, 1);
}

ZvPointType VectorAdd(const ZvPointType& a, const ZvPointType& b) {
    return ZvPointType{a.x + b.x, a.y + b.y, a.z + b.z, zvvector::CommonW(a, b)};
}

ZvPointType VectorSubtract(const ZvPointType& a, const ZvPointType& b) {
    return ZvPointType{a.x - b.x, a.y - b.y, a.z - b.z, zvvector::CommonW(a, b)};
}

TPoint2D VectorAdd2D(const TPoint2D& a, const TPoint2D& b) {
    return TPoint2D{a.x + b.x, a.y + b.y};
}
TPoint2D VectorSubtract2D(const TPoint2D& a, const TPoint2D& b) {
    return TPoint2D{a.x - b.x, a.y - b.y};
}
ZvPointType VectorScale(const ZvPointType& p, float f) {
    return ZvPointType{p.x * f, p.y * f, p.z * f, p.w};
}
TPoint2D VectorScale2D(const TPoint2D& p, double f) {
    return TPoint2D{p.x * f, p.y * f};
}
double VectorDot2D(const TPoint2D& a, const TPoint2D& b) {
    return a.x * b.x + a.y * b.y;
}

float VectorCross2D(const TPoint2D& a, const TPoint2D& b) {
    return float(a.x * b.y - a.y * b.x);
}
double VectorLength2D(const TPoint2D& p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}
float VectorDistance(const ZvPointType& a, const ZvPointType& b) {
    return std::sqrt(VectorDistanceSquared(a, b));
}

double VectorDistance2D(const TPoint2D& a, const TPoint2D& b) {
    return std::sqrt(VectorDistanceSquared2D(a, b));
}

double VectorDistanceSquared2D(const TPoint2D& a, const TPoint2D& b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

TPoint2D VectorNormalise2D(const TPoint2D& p) {
    double len = VectorLength2D(p);
    if (len == 0) len = 1;
    return TPoint2D{p.x / len, p.y / len};
}

TPoint2D VectorUnit2D(const TPoint2D& p) {
    return VectorScale2D(p, 1.0 / VectorLength2D(p));
}

void CopyVector(const ZvPointType& from, ZvPointType& to) {
    to = from;
}

void ExtendBounds(ZvPointType& min, ZvPointType& max, const ZvPointType& p) {
    // Written as "not at least" so that a NaN coordinate still lands in min.
    if (!(p.x >= min.x)) min.x = p.x;
    if (!(p.y >= min.y)) min.y = p.y;
    if (!(p.z >= min.z)) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
}

ZvPointType TriangleNormal(const ZvPointType& p1, const ZvPointType& p2, const ZvPointType& p3) {
    ZvPointType n = VectorCross(VectorSubtract(p1, p2), VectorSubtract(p2, p3));
    if (n.x == 0 && n.y == 0 && n.z == 0) return ZvPointType{0, 1, 0, 1};
    return VectorNormalise(n);
}

float VectorAngle2D(const TPoint2D& a, const TPoint2D& b) {
    double c = std::clamp(VectorDot2D(VectorUnit2D(a), VectorUnit2D(b)), -1.0, 1.0);
    float angle = float(std::acos(c));
    return VectorCross2D(a, b) < 0 ? -angle : angle;
}

float PlanAngle(const ZvPointType& a, const ZvPointType& b) {
    return VectorAngle2D(TPoint2D{a.x, a.z}, TPoint2D{b.x, b.z});
}

namespace {

// Settles the angle test below where its answer is sure, and says Unsure elsewhere. Outside: the
// point lies beyond one edge's line by more than the thin lens around that edge in which the corner
// angles can still sum to within a degree of a full turn, and by more than the 1 cm corner snap.
// Inside: the point lies on the inner side of every edge's line, where the angles sum to a full turn.
// Both are measured in the plane of the triangle's normal; the point's and corners' offsets from that
// plane can bend each corner angle by at most atan(offset / distance), which is kept small beside
// the distance, and float rounding moves the sum by a fraction of a degree. Anything doubtful
// (degenerate triangles, NaN) is Unsure, so results stay exactly as the angle test gives them.
enum class TriangleSide { Unsure, Outside, Inside };

TriangleSide SureSideOfTriangle(const ZvPointType& point, const ZvPointType* const corners[3]) {
    double c[3][3];
    for (int i = 0; i < 3; ++i) {
        c[i][0] = double(corners[i]->x) - double(point.x);
        c[i][1] = double(corners[i]->y) - double(point.y);
        c[i][2] = double(corners[i]->z) - double(point.z);
    }
    double e[3][3], lengthSquared[3];
    for (int i = 0; i < 3; ++i) {
        const int k = (i + 1) % 3;
        for (int a = 0; a < 3; ++a)
            e[i][a] = c[k][a] - c[i][a];
        lengthSquared[i] = e[i][0] * e[i][0] + e[i][1] * e[i][1] + e[i][2] * e[i][2];
    }
    double n[3] = {e[0][1] * e[2][2] - e[0][2] * e[2][1], e[0][2] * e[2][0] - e[0][0] * e[2][2],
                   e[0][0] * e[2][1] - e[0][1] * e[2][0]};
    const double nLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(nLength > 0)) return TriangleSide::Unsure;
    for (double& v : n)
        v /= nLength;
    // tan(0.5 degree): twice the lens of a 1 degree tolerance, plus twice the corner snap.
    const double margin =
        std::sqrt(std::max({lengthSquared[0], lengthSquared[1], lengthSquared[2]})) * 0.0087268677907587893 + 0.02;
    double offset = 0;
    for (const double* v : c)
        offset = std::max(offset, std::fabs(n[0] * v[0] + n[1] * v[1] + n[2] * v[2]));
    int insideEdges = 0;
    for (int i = 0; i < 3; ++i) {
        const double* ed = e[i];
        const double w[3] = {ed[1] * n[2] - ed[2] * n[1], ed[2] * n[0] - ed[0] * n[2], ed[0] * n[1] - ed[1] * n[0]};
        const double wLength = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const double* a = c[i];
        const double* opposite = c[(i + 2) % 3];
        // The opposite corner must lie on the inner side of the edge's line.
        const double inner = w[0] * (opposite[0] - a[0]) + w[1] * (opposite[1] - a[1]) + w[2] * (opposite[2] - a[2]);
        if (!(inner != 0)) return TriangleSide::Unsure;
        // Distance of the point beyond the line, away from the opposite corner (the point is the origin).
        const double beyond = (inner < 0 ? -1 : 1) * (w[0] * a[0] + w[1] * a[1] + w[2] * a[2]);
        if (beyond > margin * wLength && offset * 200 * wLength < beyond) return TriangleSide::Outside;
        if (-beyond > 0.001 * wLength && offset * 2000 * wLength < -beyond) ++insideEdges;
    }
    return insideEdges == 3 ? TriangleSide::Inside : TriangleSide::Unsure;
}

}  // namespace

bool SegmentTriangleIntersection(const ZvPointType& p, const ZvPointType& q, const ZvPointType& t1,
                                 const ZvPointType& t2, const ZvPointType& t3, ZvPointType& point) {
    ZvPointType n = VectorNormalise(VectorCross(VectorSubtract(t2, t1), VectorSubtract(t3, t1)));
    double d = -VectorDot(n, t1);
    ZvPointType pq = VectorSubtract(q, p);
    double j = VectorDot(n, pq);
    if (std::fabs(j) < 0.001) return false;
    double s = -(VectorDot(n, p) + d) / j;
    point = Pt(p.x + pq.x * s, p.y + pq.y * s, p.z + pq.z * s, 1);
    if (s < 0 || s > 1) return false;
    const ZvPointType* corners[3] = {&t1, &t2, &t3};
    switch (SureSideOfTriangle(point, corners)) {
    case TriangleSide::Outside: return false;
    case TriangleSide::Inside: return true;
    case TriangleSide::Unsure: break;
    }
    ZvPointType u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = VectorNormalise(VectorSubtract(*corners[i], point));
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += std::acos(std::clamp(double(VectorDot(u[i], u[(i + 1) % 3])), -1.0, 1.0));
    sum = sum * 180.0 / M_PI;
    if (std::fabs(sum - 360.0) <= 1.0) return true;
    for (const ZvPointType* c : corners)
        if (VectorDistanceSquared(point, *c) < 0.0001f) return true;
    return false;
}

TPoint2D RotateVector2D(const TPoint2D& v, double sin, double cos) {
    return TPoint2D{cos * v.x - sin * v.y, sin * v.x + cos * v.y};
}

TPoint2D RotatePoint2DSinCos(const TPoint2D& p, const TPoint2D& centre, double sin, double cos) {
    return VectorAdd2D(centre, RotateVector2D(VectorSubtract2D(p, centre), sin, cos));
}

TPoint2D RotatePoint2D(const TPoint2D& p, const TPoint2D& centre, double angle) {
    return RotatePoint2DSinCos(p, centre, std::sin(angle), std::cos(angle));
}

ZvPointType RotateVectorAboutAxisSinCos(const ZvPointType& v, const ZvPointType& axis, double sin,
                                        double cos) {
    ZvPointType c = VectorCross(axis, v);
    double k = double(VectorDot(axis, v)) * (1 - cos);
    return Pt(v.x * cos + c.x * sin + axis.x * k, v.y * cos + c.y * sin + axis.y * k,
              v.z * cos + c.z * sin + axis.z * k, 1);
}

ZvPointType RotatePointAboutAxisSinCos(const ZvPointType& p, const ZvPointType& centre,
                                       const ZvPointType& axis, double sin, double cos) {
    ZvPointType r = RotateVectorAboutAxisSinCos(VectorSubtract(p, centre), axis, sin, cos);
    return ZvPointType{r.x + centre.x, r.y + centre.y, r.z + centre.z, 1};
}

ZvPointType RotateAboutAxis(const ZvPointType& p, const ZvPointType& centre, const ZvPointType& axis,
                            double angle) {
    return RotatePointAboutAxisSinCos(p, centre, VectorNormalise(axis), std::sin(angle), std::cos(angle));
}

void ZeroMatrix(TMatrix4& m) {
    for (auto& row : m)
        for (float& v : row)
            v = 0;
}

void IdentityMatrix(TMatrix4& m) {
    ZeroMatrix(m);
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
}

void RotationMatrixX(TMatrix4& m, double angle) {
    zvvector::PlaneRotation(m, 1, 2, angle);
}
void RotationMatrixY(TMatrix4& m, double angle) {
    zvvector::PlaneRotation(m, 2, 0, angle);
}
void RotationMatrixZ(TMatrix4& m, double angle) {
    zvvector::PlaneRotation(m, 0, 1, angle);
}

void MultiplyMatrix(TMatrix4& a, const TMatrix4& b) {
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = r[i][j];
}

uint32_t FloorPowerOfTwo(uint32_t n) {
    return n == 0 ? 0 : std::bit_floor(n);
}

double TimeMs() {
    int64_t freq = platform::PerformanceFrequency();
    if (freq > 0) return double(platform::PerformanceCounter()) / double(freq) * 1000.0;
    return platform::TickCount();
}
