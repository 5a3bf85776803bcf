/*
 * Compares SegmentTriangleIntersection and PointInTriangle2D with slow reference versions that add
 * up the angles which the corners make as seen from the point. Triangles feeds both tests ordinary
 * and degenerate shapes, building its points through a callback so that one generator serves 3D
 * and 2D. Each test derives targets from a triangle's corners, edges and surroundings, asks both
 * implementations, and stops at the first disagreement. The random engines have fixed seeds, so
 * the same build repeats the same cases. Counts of true and false answers close each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"

// The inside tests skip the angle sum where it cannot succeed; these compare them with the plain
// angle sum, kept here as the reference, where a wrong skip would show: on edges, at corners, just
// outside, around the tolerance's lens beside an edge, far away, and on degenerate triangles.
namespace {

ZvPointType Pt(double x, double y, double z, double w) {
    return ZvPointType{float(x), float(y), float(z), float(w)};
}

// Cuts the line through p and q with the triangle's plane, then judges the crossing by its angle
// sum. The caller compares point even when the answer is false, so when point is written is part
// of the contract.
bool ReferenceSegmentTriangle(const ZvPointType& p, const ZvPointType& q, const ZvPointType& t1,
                              const ZvPointType& t2, const ZvPointType& t3, ZvPointType& point) {
    ZvPointType n = VectorNormalise(VectorCross(VectorSubtract(t2, t1), VectorSubtract(t3, t1)));
    double d = -VectorDot(n, t1);
    ZvPointType pq = VectorSubtract(q, p);
    double j = VectorDot(n, pq);
    // j is how far the segment travels along the normal. Less than 0.001 counts as parallel, and
    // point then stays as the caller left it. A NaN j fails this comparison and goes on.
    if (std::fabs(j) < 0.001) return false;
    // Solves n . (p + s * pq) + d = 0. With p 5 above the plane and q 5 below, j is -10 and n . p
    // + d is 5, so s is 0.5.
    double s = -(VectorDot(n, p) + d) / j;
    // Stored before the range check, so a segment that ends before the plane still reports where
    // its line would meet it.
    point = Pt(p.x + pq.x * s, p.y + pq.y * s, p.z + pq.z * s, 1);
    if (s < 0 || s > 1) return false;
    const ZvPointType* corners[3] = {&t1, &t2, &t3};
    ZvPointType u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = VectorNormalise(VectorSubtract(*corners[i], point));
    double sum = 0;
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    for (int i = 0; i < 3; ++i)
        sum += std::acos(std::clamp(double(VectorDot(u[i], u[(i + 1) % 3])), -1.0, 1.0));
    sum = sum * 180.0 / M_PI;
    // From inside, the three angles make a full turn, and on an edge 180 degrees for that edge
    // plus 180 for the other two. Outside in the plane they add up to less; one degree of
    // shortfall is accepted.
    if (std::fabs(sum - 360.0) <= 1.0) return true;
    // Close to a corner one direction has almost no length, so the sum tells little. Points nearer
    // than 0.01 to a corner (0.01 squared is 0.0001) therefore count as inside.
    for (const ZvPointType* c : corners)
        if (VectorDistanceSquared(point, *c) < 0.0001f) return true;
    return false;
}

// Here the tolerance is 0.0000001 degrees and no corner snap follows, so edges count as inside up
// to rounding while corners do not.
bool ReferencePointInTriangle2D(const TPoint2D& p, const TPoint2D& c1, const TPoint2D& c2, const TPoint2D& c3) {
    double minX = std::min({c1.x, c2.x, c3.x}), maxX = std::max({c1.x, c2.x, c3.x});
    double minY = std::min({c1.y, c2.y, c3.y}), maxY = std::max({c1.y, c2.y, c3.y});
    if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) return false;
    TPoint2D u[3];
    const TPoint2D* c[3] = {&c1, &c2, &c3};
    for (int i = 0; i < 3; ++i) {
        TPoint2D d{c[i]->x - p.x, c[i]->y - p.y};
        double len = std::sqrt(d.x * d.x + d.y * d.y);
        // At a corner the direction becomes the zero vector, whose two angles are acos(0) = 90
        // degrees each. At a right-angled corner the sum is 90 + 90 + 90 = 270, so the answer is
        // false.
        u[i] = len == 0 ? TPoint2D{} : TPoint2D{d.x / len, d.y / len};
    }
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const TPoint2D& a = u[i];
        const TPoint2D& b = u[(i + 1) % 3];
        sum += std::acos(std::clamp(a.x * b.x + a.y * b.y, -1.0, 1.0));
    }
    return std::fabs(sum * 180.0 / M_PI - 360.0) <= 0.0000001;
}

// Triangles of many sizes and shapes, degenerate ones included.
template <class Point, class Make>
std::vector<std::array<Point, 3>> Triangles(std::mt19937_64& random, Make make) {
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<std::array<Point, 3>> triangles;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    triangles.push_back(std::array<Point, 3>{make(0, 0, 0), make(10, 0, 0), make(0, 0, 10)});
    triangles.push_back(std::array<Point, 3>{make(0, 0, 0), make(10, 0, 0), make(20, 0, 0)});          // collinear
    triangles.push_back(std::array<Point, 3>{make(0, 0, 0), make(20, 0, 0), make(10, 0, 0)});          // collinear, middle last
    triangles.push_back(std::array<Point, 3>{make(5, 1, 5), make(5, 1, 5), make(9, 1, 2)});            // two corners meet
    triangles.push_back(std::array<Point, 3>{make(3, 3, 3), make(3, 3, 3), make(3, 3, 3)});            // a point
    triangles.push_back(std::array<Point, 3>{make(0, 0, 0), make(1000, 0, 0), make(500, 0, 0.0001)}); // a sliver
    // Ordered comparisons with NaN are false, so a skip written as "less than" and one written as
    // "not greater or equal" part ways on this triangle.
    triangles.push_back(std::array<Point, 3>{make(nan, 0, 0), make(1, 0, 0), make(0, 0, 1)});
    for (int i = 0; i < 400; ++i) {
        // The exponent runs from 3 * 0 - 2 = -2 to 3 * 2 - 2 = 4, which spreads the sizes evenly
        // over the powers of ten.
        const double scale = std::pow(10.0, 3 * (unit(random) + 1) - 2);  // 1 cm to 10 km
        const double ox = unit(random) * 5000, oy = unit(random) * 50, oz = unit(random) * 5000;
        // Every third triangle lies level; the others rise with x + z.
        const double tilt = i % 3 == 0 ? 0 : unit(random);
        double x[3], z[3];
        for (int k = 0; k < 3; ++k)
            x[k] = unit(random) * scale, z[k] = unit(random) * scale;
        if (i % 7 == 0) {  // slivers: the third corner next to the first edge's middle
            x[2] = (x[0] + x[1]) / 2 + scale * 1e-5 * unit(random);
            z[2] = (z[0] + z[1]) / 2;
        }
        std::array<Point, 3> t;
        for (int k = 0; k < 3; ++k)
            t[k] = make(ox + x[k], oy + tilt * (x[k] + z[k]) * 0.3, oz + z[k]);
        triangles.push_back(t);
    }
    return triangles;
}

}  // namespace

// Sends three segments through each target and requires the same answer and the same crossing
// point from both versions.
TEST(TriangleInside, AgreesWithAngleSumIn3D) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1), fraction(0, 1);
    auto make = [](double x, double y, double z) { return Pt(float(x), float(y), float(z), 1); };
    const auto triangles = Triangles<ZvPointType>(random, make);
    long agreements = 0, trues = 0;
    for (const auto& t : triangles) {
        const ZvPointType n = VectorNormalise(VectorCross(VectorSubtract(t[1], t[0]), VectorSubtract(t[2], t[0])));
        double longest = 0;
        for (int i = 0; i < 3; ++i)
            longest = std::max(longest, double(VectorDistance(t[i], t[(i + 1) % 3])));
        std::vector<ZvPointType> targets;
        for (int i = 0; i < 3; ++i) {
            const ZvPointType& a = t[i];
            const ZvPointType& b = t[(i + 1) % 3];
            targets.push_back(a);
            // Outward in the plane: away from the opposite corner.
            ZvPointType out = VectorNormalise(VectorCross(VectorSubtract(b, a), n));
            // Which side the cross product points to depends on the order of the corners, so it is
            // turned round when it faces the opposite corner.
            if (VectorDot(out, VectorSubtract(t[(i + 2) % 3], a)) > 0) out = VectorScale(out, -1);
            for (double along : {0.0, 0.001, 0.25, 0.5, 0.5 + 1e-7, 0.999, 1.0}) {
                const ZvPointType onEdge = Pt(float(a.x + (b.x - a.x) * along), float(a.y + (b.y - a.y) * along),
                                              float(a.z + (b.z - a.z) * along), 1);
                // Lens of a degree beside the edge, the corner snap, and the skip's margin, each side.
                const double lens = longest / 2 * std::tan(0.25 * M_PI / 180);
                // 0.0099 and 0.0101 straddle the 0.01 corner snap, lens and 1.01 * lens the rim of
                // the lens, and the negative distance steps inwards.
                for (double away : {0.0, 1e-6, 1e-3, 0.0099, 0.0101, 0.02, 0.5 * lens, lens, 1.01 * lens, 2 * lens,
                                    4 * lens, 4 * lens + 0.02, 4.2 * lens + 0.021, 0.1 * longest, longest, -1e-4})
                    targets.push_back(VectorAdd(onEdge, VectorScale(out, float(away))));
            }
        }
        for (int k = 0; k < 60; ++k) {
            // Both weights run from -0.3 to 1.3. The target is inside when neither is negative and
            // their sum is at most 1, so both outcomes come up.
            double w0 = fraction(random) * 1.6 - 0.3, w1 = fraction(random) * 1.6 - 0.3;
            const ZvPointType v = Pt(float(t[0].x + (t[1].x - t[0].x) * w0 + (t[2].x - t[0].x) * w1),
                                     float(t[0].y + (t[1].y - t[0].y) * w0 + (t[2].y - t[0].y) * w1),
                                     float(t[0].z + (t[1].z - t[0].z) * w0 + (t[2].z - t[0].z) * w1), 1);
            targets.push_back(v);
        }
        for (const ZvPointType& target : targets) {
            // Segments through the target, steep and slanting, some stopping short of the plane.
            for (int k = 0; k < 3; ++k) {
                // With k = 0 the random part vanishes and the segment follows the normal; larger k
                // allows more slant.
                ZvPointType dir = VectorAdd(n, Pt(float(unit(random) * k), float(unit(random) * k),
                                                  float(unit(random) * k), 0));
                // A reach of 5 puts the crossing at the segment's middle, s = 0.5. A reach of 0.4
                // moves it near p, to s = 0.4 / 5.4, about 0.07.
                const float reach = k == 2 ? 0.4f : 5.0f;
                const ZvPointType p = VectorAdd(target, VectorScale(dir, reach));
                const ZvPointType q = VectorSubtract(target, VectorScale(dir, 5.0f));
                // Both points start with the same filler, so the comparison below also notices
                // when only one version writes its point.
                ZvPointType got{9, 9, 9, 9}, expected{9, 9, 9, 9};
                const bool hit = SegmentTriangleIntersection(p, q, t[0], t[1], t[2], got);
                const bool reference = ReferenceSegmentTriangle(p, q, t[0], t[1], t[2], expected);
                ASSERT_EQ(hit, reference) << t[0].x << "," << t[0].y << "," << t[0].z << " / " << t[1].x << ","
                                          << t[1].y << "," << t[1].z << " / " << t[2].x << "," << t[2].y << ","
                                          << t[2].z << " at " << target.x << "," << target.y << "," << target.z;
                // Bit for bit, but a NaN's sign depends on how the compiler ordered the arithmetic.
                const float gotXyzw[4] = {got.x, got.y, got.z, got.w};
                const float expectedXyzw[4] = {expected.x, expected.y, expected.z, expected.w};
                for (int a = 0; a < 4; ++a)
                    ASSERT_TRUE(std::memcmp(&gotXyzw[a], &expectedXyzw[a], sizeof(float)) == 0 ||
                                (std::isnan(gotXyzw[a]) && std::isnan(expectedXyzw[a])))
                        << gotXyzw[a] << " vs " << expectedXyzw[a];
                ++agreements;
                trues += hit;
            }
        }
    }
    // Both answers must occur, or the comparison shows nothing.
    EXPECT_GT(trues, 1000);
    EXPECT_GT(agreements - trues, 1000);
}

// Follows the 3D test in double precision, where the tolerance is ten million times tighter and
// corners are not snapped.
TEST(TriangleInside, AgreesWithAngleSumIn2D) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1, 1), fraction(0, 1);
    // Drops the height and uses z as the second coordinate, so tilted triangles become their plan
    // view.
    auto make = [](double x, double, double z) { return TPoint2D{x, z}; };
    const auto triangles = Triangles<TPoint2D>(random, make);
    long agreements = 0, trues = 0;
    for (const auto& t : triangles) {
        double longest = 0;
        for (int i = 0; i < 3; ++i)
            longest = std::max(longest, std::hypot(t[(i + 1) % 3].x - t[i].x, t[(i + 1) % 3].y - t[i].y));
        std::vector<TPoint2D> targets;
        for (int i = 0; i < 3; ++i) {
            const TPoint2D& a = t[i];
            const TPoint2D& b = t[(i + 1) % 3];
            const TPoint2D& c = t[(i + 2) % 3];
            targets.push_back(a);
            const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
            // The edge direction turned by a quarter. An edge of no length, or one with a NaN end,
            // has no such direction and takes (1, 0) rather than a division by zero.
            TPoint2D out = length > 0 ? TPoint2D{ey / length, -ex / length} : TPoint2D{1, 0};
            if (out.x * (c.x - a.x) + out.y * (c.y - a.y) > 0) out = TPoint2D{-out.x, -out.y};
            // The same formula as in 3D with a quarter of 0.0000001 degrees: about 2.2e-9 for a
            // longest side of 10.
            const double lens = longest / 2 * std::tan(0.25e-7 * M_PI / 180);
            const double margin = 1e-6 * (longest + 1);
            for (double along : {0.0, 0.001, 0.25, 0.5, 0.999, 1.0}) {
                const TPoint2D onEdge{a.x + ex * along, a.y + ey * along};
                // Far from the origin the smallest steps vanish in rounding: near 5000
                // neighbouring doubles are about 9e-13 apart, so 1e-15 lands on the edge point
                // itself.
                for (double away : {0.0, 1e-15, 1e-12, 1e-10, 0.5 * lens, lens, 2 * lens, 100 * lens, 1e-3 * margin,
                                    0.5 * margin, 0.99 * margin, 1.01 * margin, 2 * margin, 0.1 * longest, -1e-9})
                    for (double side : {1.0, -1.0})
                        targets.push_back(TPoint2D{onEdge.x + out.x * away * side, onEdge.y + out.y * away * side});
            }
        }
        for (int k = 0; k < 200; ++k) {
            double w0 = fraction(random) * 1.6 - 0.3, w1 = fraction(random) * 1.6 - 0.3;
            targets.push_back(TPoint2D{t[0].x + (t[1].x - t[0].x) * w0 + (t[2].x - t[0].x) * w1,
                                       t[0].y + (t[1].y - t[0].y) * w0 + (t[2].y - t[0].y) * w1});
        }
        for (const TPoint2D& p : targets) {
            const bool inside = PointInTriangle2D(p, t[0], t[1], t[2]);
            ASSERT_EQ(inside, ReferencePointInTriangle2D(p, t[0], t[1], t[2]))
                << t[0].x << "," << t[0].y << " / " << t[1].x << "," << t[1].y << " / " << t[2].x << "," << t[2].y
                << " at " << p.x << "," << p.y;
            ++agreements;
            trues += inside;
        }
    }
    // As in 3D, a run in which one answer hardly occurs must fail.
    EXPECT_GT(trues, 1000);
    EXPECT_GT(agreements - trues, 1000);
}
