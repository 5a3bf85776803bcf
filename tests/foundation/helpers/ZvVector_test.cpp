/*
 * Checks the vector, matrix, fast trigonometry, random number and polygon drawing helpers against
 * values worked out by hand or by the standard library. The larger tests compare two routines with
 * each other, or one run with its repeat. Two helpers keep state outside the tests: the random
 * seed, which each random test sets before it draws, and the store of combined vertices, which is
 * emptied before it is counted. The polygon tests need no graphics context, because a recorder
 * stands in for the drawing calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <thread>

#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"

// w tells a point (1) from a direction (0) and is not computed like x, y and z: a plain difference
// of two points would give 0, yet 1 is expected. It stays 0 here where both operands are
// directions. A cross product gives 1 even though v is a direction.
TEST(ZvVector, WOfSumsAndDifferences) {
    ZvPointType p{1, 2, 3, 1}, q{4, 5, 6, 1}, v{1, 1, 1, 0};
    EXPECT_EQ(VectorSubtract(p, q).w, 1);
    EXPECT_EQ(VectorSubtract(p, v).w, 1);
    EXPECT_EQ(VectorSubtract(v, v).w, 0);
    EXPECT_EQ(VectorAdd(v, v).w, 0);
    EXPECT_EQ(VectorScale(v, 3).w, 0);
    EXPECT_EQ(VectorScale(v, 3).y, 3);
    EXPECT_EQ(VectorCross(v, p).w, 1);
}

// A vector of length zero has no direction, and dividing by its length would give NaN, so the zero
// vector is expected back. A triangle whose corners coincide has no normal either and gets y = 1,
// straight up.
TEST(ZvVector, NormaliseAndNormals) {
    ZvPointType z = VectorNormalise({0, 0, 0, 1});
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
    EXPECT_EQ(z.z, 0);
    EXPECT_EQ(z.w, 1);
    TPoint2D z2 = VectorNormalise2D({0, 0});
    EXPECT_EQ(z2.x, 0);
    ZvPointType same{1, 2, 3, 1};
    ZvPointType n = TriangleNormal(same, same, same);
    EXPECT_EQ(n.y, 1);
    EXPECT_EQ(n.w, 1);
    // Edges (p1 - p2) x (p2 - p3): for this order the normal points down.
    ZvPointType d = TriangleNormal({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1});
    // p1 - p2 is (-1, 0, 0) and p2 - p3 is (1, 0, -1), so the y of their cross product is 0 * 1 -
    // (-1) * (-1) = -1.
    EXPECT_FLOAT_EQ(d.y, -1);
}

// Angles are signed and run from the first vector to the second, so swapping the two flips the
// sign. Opposite vectors give +pi, not -pi. PlanAngle drops y and measures in x and z: the two
// vectors here count as (1, 0) and (0, 1), a quarter turn.
TEST(ZvVector, Angles) {
    EXPECT_FLOAT_EQ(VectorAngle2D({1, 0}, {0, 1}), float(M_PI / 2));
    EXPECT_FLOAT_EQ(VectorAngle2D({0, 1}, {1, 0}), -float(M_PI / 2));
    EXPECT_FLOAT_EQ(VectorAngle2D({1, 0}, {-2, 0}), float(M_PI));
    EXPECT_FLOAT_EQ(PlanAngle({1, 5, 0, 0}, {0, -3, 1, 0}), float(M_PI / 2));
}

TEST(ZvVector, Conversions) {
    ZvPointType s = CartesianToSpherical({0, 1, 1, 1});
    EXPECT_FLOAT_EQ(s.x, float(M_PI / 2));
    EXPECT_FLOAT_EQ(s.y, float(M_PI / 4));
    EXPECT_FLOAT_EQ(s.z, std::sqrt(2.0f));
    ZvPointType back = SphericalToCartesian(s);
    EXPECT_NEAR(back.x, 0, 1e-6);
    EXPECT_NEAR(back.y, 1, 1e-6);
    EXPECT_NEAR(back.z, 1, 1e-6);
    // Polar results hold the angle in x and the radius in y.
    TPoint2D polar = CartesianToPolar({0, -2});
    EXPECT_DOUBLE_EQ(polar.x, -M_PI / 2);
    EXPECT_DOUBLE_EQ(polar.y, 2);
    // The lowest byte goes to x: 0x0080FF splits from the bottom up into FF, 80 and 00, hence 1,
    // 128 / 255 and 0.
    ZvPointType c = ColourToGLPoint(0x0080FF);
    EXPECT_FLOAT_EQ(c.x, 1);
    EXPECT_FLOAT_EQ(c.y, 128 / 255.0f);
    EXPECT_FLOAT_EQ(c.z, 0);
    EXPECT_EQ(c.w, 1);
    double values[3] = {9, 1, 2};
    // Element 0 is passed over and x comes from index 1, so the 9 must not show up.
    EXPECT_EQ(ArrayToPoint2D(values).x, 1);
    // A w of 0.5 is neither a point nor a direction and trips the assertion, while 0 is accepted.
    // The plan's y is the z of the point, hence 3.
    EXPECT_THROW(GLPointToPlan({1, 2, 3, 0.5f}), EAssertionFailed);
    EXPECT_EQ(GLPointToPlan({1, 2, 3, 0}).y, 3);
}

TEST(ZvVector, BoundsAndRotations) {
    ZvPointType mn{0, 0, 0, 1}, mx{0, 0, 0, 1};
    ExtendBounds(mn, mx, {-1, 2, 0.5f, 1});
    EXPECT_EQ(mn.x, -1);
    EXPECT_EQ(mx.y, 2);
    EXPECT_EQ(mx.z, 0.5f);
    // The axis has length 5 but must count as a direction only: the offset (1, 0, 0) from the
    // centre turns a quarter about z into (0, 1, 0), which gives (1, 1, 0).
    ZvPointType r = RotateAboutAxis({2, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 5, 0}, M_PI / 2);
    EXPECT_NEAR(r.x, 1, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    TPoint2D p = RotatePoint2D({2, 1}, {1, 1}, M_PI);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    TPoint2D v = RotateVector2D({1, 0}, 1, 0); // sin first, then cos
    EXPECT_EQ(v.y, 1);
}

// The rotations are laid out for row vectors: the sine stands at [0][1] and its negative at
// [1][0], the transpose of the form for column vectors. Code that mixes the two turns the wrong
// way.
TEST(ZvVector, Matrices) {
    TMatrix4 a, b;
    RotationMatrixZ(a, M_PI / 2);
    EXPECT_FLOAT_EQ(a[0][1], 1);
    EXPECT_FLOAT_EQ(a[1][0], -1);
    RotationMatrixZ(b, -M_PI / 2);
    // The product replaces the first argument. Opposite turns give the identity in either order,
    // so this step cannot tell a * b from b * a. The pair m and k below can: the reverse order
    // would give 1 at [0][0], not 7.
    MultiplyMatrix(a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a[i][j], i == j ? 1 : 0, 1e-6);
    RotationMatrixX(a, 0.3);
    EXPECT_FLOAT_EQ(a[1][2], std::sin(0.3f));
    RotationMatrixY(a, 0.3);
    EXPECT_FLOAT_EQ(a[0][2], -std::sin(0.3f));
    TMatrix4 m = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TMatrix4 k = {{1, 0, 0, 0}, {3, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    MultiplyMatrix(m, k);
    EXPECT_EQ(m[0][0], 7); // 1*1 + 2*3
    EXPECT_EQ(m[0][1], 2);
}

// The triangle covers x >= 0, z >= 0 and x + z <= 4 in the plane y = 0, so (1, 1) lies inside and
// (5, 5) outside. The crossing must also fall within the segment, its end included.
TEST(ZvVector, SegmentTriangle) {
    ZvPointType t1{0, 0, 0, 1}, t2{4, 0, 0, 1}, t3{0, 0, 4, 1}, hit;
    EXPECT_TRUE(SegmentTriangleIntersection({1, 5, 1, 1}, {1, -5, 1, 1}, t1, t2, t3, hit));
    EXPECT_NEAR(hit.y, 0, 1e-6);
    // Ending exactly on the plane inside the triangle: s = 1.
    EXPECT_TRUE(SegmentTriangleIntersection({1, 5, 1, 1}, {1, 0, 1, 1}, t1, t2, t3, hit));
    EXPECT_FALSE(SegmentTriangleIntersection({1, 5, 1, 1}, {1, 1, 1, 1}, t1, t2, t3, hit));  // stops short
    EXPECT_FALSE(SegmentTriangleIntersection({5, 5, 5, 1}, {5, -5, 5, 1}, t1, t2, t3, hit)); // outside
    EXPECT_FALSE(SegmentTriangleIntersection({0, 1, 0, 1}, {5, 1, 5, 1}, t1, t2, t3, hit));  // parallel
    EXPECT_TRUE(
        SegmentTriangleIntersection({0.005f, 1, 0, 1}, {0.005f, -1, 0, 1}, t1, t2, t3, hit)); // at a corner
}

// The cheap box test may pass segments that miss, never one that the exact test accepts: segments
// through points near and just outside triangles of every shape, near and far from the origin.
TEST(ZvVector, BoxTestNeverRejectsAHit) {
    struct Shape {
        ZvPointType a, b, c;
    };
    const Shape shapes[] = {
        {{0, 100, 0, 1}, {10, 100, 0, 1}, {10, 100, 10, 1}},                   // a flat cell's half
        {{0, 0, 0, 1}, {10, 3, 0, 1}, {0, -2, 10, 1}},                         // sloped
        {{0, 0, 0, 1}, {10, 0, 0, 1}, {5, 400, 0.5f, 1}},                      // a tall sliver
        {{0, 0, 0, 1}, {300, 1, 0, 1}, {150, 0.5f, 0.2f, 1}},                  // a long thin one, nearly flat
        {{0, 0, 0, 1}, {0.02f, 0, 0, 1}, {0, 0.01f, 0.02f, 1}},                // tiny
        {{90000, 50, 90000, 1}, {90030, 52, 90000, 1}, {90000, 49, 90030, 1}}, // far out
    };
    // A fixed seed, so a failure comes back on the next run. The standard fixes the engine's
    // numbers but not those of the distributions, so another standard library may draw other
    // segments.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1), signedUnit(-1, 1);
    int hits = 0, hitsOutside = 0;
    for (const Shape& s : shapes) {
        const double size = VectorDistance(s.a, s.b) + VectorDistance(s.b, s.c);
        for (int n = 0; n < 20000; ++n) {
            // A point of the triangle's plane area, pushed off by up to a few thousandths of its size.
            double u = unit(random), v = unit(random);
            // Folds the unit square onto the triangle but leaves a rim: u = 0.9, v = 0.8 becomes
            // 0.12 and 0.22, while a sum between 1 and 1.02 stays and puts the point just past the
            // edge from b to c.
            if (u + v > 1.02) u = 1.02 - u, v = 1.02 - v;
            const double w = 1 - u - v, off = 0.004 * size * unit(random);
            const ZvPointType point{float(s.a.x * w + s.b.x * u + s.c.x * v + off * signedUnit(random)),
                                    float(s.a.y * w + s.b.y * u + s.c.y * v + off * signedUnit(random)),
                                    float(s.a.z * w + s.b.z * u + s.c.z * v + off * signedUnit(random)), 1};
            const ZvPointType direction{float(signedUnit(random)), float(signedUnit(random)),
                                        float(signedUnit(random)), 0};
            // length runs from 0.1 to 1000, spread evenly over the powers of ten, and before is
            // the share of it ahead of the point. The point thus lies between p and q, up to float
            // rounding.
            const double length = std::pow(10.0, 4 * unit(random)) / 10, before = length * unit(random);
            const ZvPointType p{float(point.x - direction.x * before), float(point.y - direction.y * before),
                                float(point.z - direction.z * before), 1};
            const ZvPointType q{float(p.x + direction.x * length), float(p.y + direction.y * length),
                                float(p.z + direction.z * length), 1};
            ZvPointType hit;
            // Only a segment that the exact test accepts is bound by the rule. On a miss the box
            // test may answer either way.
            if (!SegmentTriangleIntersection(p, q, s.a, s.b, s.c, hit)) continue;
            ++hits;
            if (u + v > 1 || off > 0.001 * size) ++hitsOutside;
            ASSERT_TRUE(SegmentMayMeetTriangle(p, q, s.a, s.b, s.c))
                << "shape " << (&s - shapes) << " segment " << p.x << ' ' << p.y << ' ' << p.z << " to "
                << q.x << ' ' << q.y << ' ' << q.z;
        }
    }
    // Keeps the loop from passing on easy hits alone: enough of them must come from points past
    // the rim or with a larger push, where a box with too small an allowance would fail.
    EXPECT_GT(hitsOutside, 100) << "of " << hits;

    // And it does pass by what is plainly away.
    const ZvPointType t1{0, 100, 0, 1}, t2{10, 100, 0, 1}, t3{10, 100, 10, 1};
    // The slanting case needs real clipping, since its own bounding box overlaps the triangle's.
    // It reaches x >= 0 only in the last fifth of its length but has z <= 10 only in the first
    // fifth, so it is never above the triangle.
    const struct {
        ZvPointType p, q;
        bool may;
    } cases[] = {
        {{5, 100.2f, -50, 1}, {5, 100.2f, 950, 1}, false},  // level, 20 cm above
        {{5, 100.05f, -50, 1}, {5, 100.05f, 950, 1}, true}, // level, within the allowance
        {{12, 0, 5, 1}, {12, 200, 5, 1}, false},            // vertical, 2 m beside
        {{-1, 110, -1, 1}, {11, 90, 11, 1}, true},          // through
        {{-20, 90, 5, 1}, {5, 110, 30, 1}, false},          // slanting past one corner of the box
        {{5, 110, 5, 1}, {5, 101, 5, 1}, false},            // stops short above
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentMayMeetTriangle(c.p, c.q, t1, t2, t3), c.may)
            << c.p.x << ' ' << c.p.y << ' ' << c.p.z;
}

// Gives the largest power of two that is not above the argument: 1000 gives 512 and 64 stays 64.
// Zero has no such power and gives 0.
TEST(ZvVector, FloorPowerOfTwo) {
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {5, 4}, {64, 64}, {1000, 512}, {4097, 4096}};
    for (auto& c : cases)
        EXPECT_EQ(FloorPowerOfTwo(c[0]), c[1]) << c[0];
    double t0 = TimeMs();
    EXPECT_GE(TimeMs(), t0);
}

TEST(FastTrig, TablesAndIndices) {
    FastTrigStartUp();
    EXPECT_DOUBLE_EQ(FastCosDeg(-90), FastCosDeg(270));
    EXPECT_DOUBLE_EQ(FastSinDeg(-90), std::sin(270 * M_PI / 180));
    EXPECT_DOUBLE_EQ(FastCosDeg(359.96), 1.0); // index 3600 wraps to 0
    EXPECT_DOUBLE_EQ(FastSinDeg(30), std::sin(M_PI / 6));
    EXPECT_DOUBLE_EQ(FastCosDeg(720.04), 1.0);
    // Arguments beyond -1..1 are clamped, where std::acos would give NaN.
    EXPECT_DOUBLE_EQ(FastArcCos(2), 0);
    EXPECT_DOUBLE_EQ(FastArcCos(-5), M_PI);
    EXPECT_DOUBLE_EQ(FastArcCos(0.0004), M_PI / 2);
    EXPECT_NEAR(FastArcCos(0.5), M_PI / 3, 1e-12);
    // Values outside the table must not index outside it.
    EXPECT_TRUE(std::isfinite(FastCosDeg(1e300)));
    EXPECT_TRUE(std::isfinite(FastSinDeg(-NAN)));
    EXPECT_TRUE(std::isfinite(FastArcCos(NAN)));
}

TEST(FastTrig, ReadersOnManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each angle is a multiple of 0.1 degrees and so falls on a table entry, which is why
            // the tolerance can be as small as 1e-12.
            for (int i = 0; i < 2000; ++i)
                if (std::fabs(FastCosDeg(i * 0.1) - std::cos(i * 0.1 * M_PI / 180)) > 1e-12) ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ZvRandom, BitExactSequence) {
    zvrandom::SetRandSeed(0);
    // RandSeed * 134775813 + 1: 1, 134775814, ...
    EXPECT_EQ(Random(100), 0); // seed 1: (1 * 100) >> 32
    EXPECT_EQ(zvrandom::RandSeed(), 1u);
    Random(100);
    EXPECT_EQ(zvrandom::RandSeed(), 134775814u);
    zvrandom::SetRandSeed(12345);
    uint32_t seed = 12345;
    for (int i = 0; i < 1000; ++i) {
        // The expected sequence is worked out separately here; unsigned arithmetic wraps at 32
        // bits just as the seed does.
        seed = seed * 134775813u + 1u;
        ASSERT_EQ(Random(1000), int32_t((uint64_t(seed) * 1000u) >> 32));
    }
    // The largest seed steps to 4160191484, which divided by 2^32 is about 0.9686. As the divisor
    // is above every 32-bit seed, the result stays below 1.
    zvrandom::SetRandSeed(0xFFFFFFFFu);
    double r = Random();
    EXPECT_EQ(r, double(0xFFFFFFFFu * 134775813u + 1u) / 4294967296.0);
    EXPECT_LT(r, 1.0);
}

TEST(ZvRandom, SameSequenceUnderContention) {
    // Two threads drawing at once must each see distinct consecutive seeds: no draw is lost.
    zvrandom::SetRandSeed(7);
    std::vector<uint32_t> a, b;
    auto draw = [](std::vector<uint32_t>& out) {
        for (int i = 0; i < 5000; ++i)
            out.push_back(uint32_t(Random(int32_t(0x7FFFFFFF))));
    };
    std::thread t1(draw, std::ref(a)), t2(draw, std::ref(b));
    t1.join();
    t2.join();
    // The seed after 10,000 draws is the same however the threads take turns, so one lost update
    // would leave it behind this value.
    uint32_t seed = 7;
    for (int i = 0; i < 10000; ++i)
        seed = seed * 134775813u + 1u;
    EXPECT_EQ(zvrandom::RandSeed(), seed);
}

TEST(GLDrawing, CubeFacesPointOutward) {
    auto faces = CubeFaces(2);
    const float normals[6][3] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
        const TCubeFace& face = faces[size_t(f)];
        EXPECT_EQ(face.normal.x, normals[f][0]);
        EXPECT_EQ(face.normal.y, normals[f][1]);
        EXPECT_EQ(face.normal.z, normals[f][2]);
        // The cross product of two successive edges points to the side from which the corners run
        // counter-clockwise. A positive dot product with the normal means that this side is the
        // outside.
        ZvPointType winding = VectorCross(VectorSubtract(face.corners[1], face.corners[0]),
                                          VectorSubtract(face.corners[2], face.corners[1]));
        EXPECT_GT(VectorDot(winding, face.normal), 0) << "face " << f;
        for (const ZvPointType& c : face.corners) {
            EXPECT_EQ(std::fabs(c.x), 2);
            EXPECT_FLOAT_EQ(VectorDot(c, face.normal), 2); // on the face's plane
        }
    }
}

TEST(GLDrawing, FaceCameraMatrices) {
    float m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
    // The angle has to be taken first: FaceCameraMatrix overwrites the rotation part it is read
    // from and leaves the position alone.
    EXPECT_NEAR(FaceCameraVerticalAngle(m), -90, 1e-9);
    FaceCameraMatrix(m);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(m[c * 4 + r], c == r ? 1 : 0);
    EXPECT_EQ(m[12], 5);
    float colour[4] = {1, 0.5f, 0, 0.25f};
    // Colour is scaled by 0.8 and alpha is kept: 0.5 becomes 0.4, while 0.25 stays.
    auto ambient = MaterialAmbient(colour);
    EXPECT_FLOAT_EQ(ambient[0], 0.8f);
    EXPECT_FLOAT_EQ(ambient[1], 0.4f);
    EXPECT_FLOAT_EQ(ambient[3], 0.25f);
}

namespace zvvectortest {
// Collects what the tessellator emits. The callbacks hold this object's address, so it must
// outlive its sink and must not be moved meanwhile. open rises at each begin and falls at each
// end, so 0 means they balance.
struct Recorder {
    std::vector<uint32_t> primitives;
    std::vector<std::array<double, 3>> vertices;
    int open = 0;
    TTessellationSink Sink() {
        return {[this](uint32_t p) {
                    primitives.push_back(p);
                    ++open;
                },
                [this](const double* v) {
                    vertices.push_back({v[0], v[1], v[2]});
                },
                [this] { --open; }};
    }
};
} // namespace zvvectortest

TEST(GLDrawing, TessellatesWithoutAContext) {
    zvvectortest::Recorder rec;
    TessellatePolygonTo({{0, 0, 0, 1}, {1, 0, 0, 1}}, rec.Sink());
    EXPECT_TRUE(rec.primitives.empty());
    // A concave L shape: needs more than one fan.
    std::vector<ZvPointType> l{{0, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 1, 1},
                               {1, 0, 1, 1}, {1, 0, 2, 1}, {0, 0, 2, 1}};
    TessellatePolygonTo(l, rec.Sink());
    EXPECT_FALSE(rec.primitives.empty());
    EXPECT_EQ(rec.open, 0);
    // The set merges corners that several triangles share. Six are left, so each corner of the L
    // was used and none was invented.
    std::set<std::array<double, 3>> corners(rec.vertices.begin(), rec.vertices.end());
    EXPECT_EQ(corners.size(), 6u);
}

TEST(GLDrawing, SelfIntersectingPolygonCombinesVertices) {
    // The store outlasts a single tessellation, so it is emptied first to make the count of 1
    // below belong to this polygon.
    FreeCombinedVertices();
    zvvectortest::Recorder rec;
    // A bow tie: its edges cross at (1, 0, 1).
    std::vector<ZvPointType> bow{{0, 0, 0, 1}, {2, 0, 2, 1}, {2, 0, 0, 1}, {0, 0, 2, 1}};
    TessellatePolygonTo(bow, rec.Sink());
    EXPECT_EQ(CombinedVertexCount(), 1u);
    bool sawCrossing = false;
    for (auto& v : rec.vertices)
        sawCrossing = sawCrossing || (v[0] == 1 && v[2] == 1);
    EXPECT_TRUE(sawCrossing);
    FreeCombinedVertices();
    EXPECT_EQ(CombinedVertexCount(), 0u);
}

TEST(GLDrawing, APolygonTessellatedInsideAnothersCallbacksLeavesBothWhole) {
    FreeCombinedVertices();
    const std::vector<ZvPointType> l{{0, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 1, 1},
                                     {1, 0, 1, 1}, {1, 0, 2, 1}, {0, 0, 2, 1}};
    const std::vector<ZvPointType> bow{{0, 0, 0, 1}, {2, 0, 2, 1}, {2, 0, 0, 1}, {0, 0, 2, 1}};
    zvvectortest::Recorder lAlone, bowAlone;
    TessellatePolygonTo(l, lAlone.Sink());
    TessellatePolygonTo(bow, bowAlone.Sink());
    // The bow tie again from inside the L's first vertex, then both once more one after the other.
    zvvectortest::Recorder outer, inner, lAgain, bowAgain;
    TTessellationSink sink = outer.Sink();
    // Copied before sink.vertex is replaced; calling sink.vertex from the new callback would
    // recurse into itself.
    const auto record = sink.vertex;
    sink.vertex = [&](const double* v) {
        // True only at the first vertex, since record fills the list afterwards. The bow tie is
        // therefore tessellated once, while the L is still under way.
        if (outer.vertices.empty()) TessellatePolygonTo(bow, inner.Sink());
        record(v);
    };
    TessellatePolygonTo(l, sink);
    TessellatePolygonTo(l, lAgain.Sink());
    TessellatePolygonTo(bow, bowAgain.Sink());
    for (const zvvectortest::Recorder* r : {&outer, &lAgain}) {
        EXPECT_EQ(r->primitives, lAlone.primitives);
        EXPECT_EQ(r->vertices, lAlone.vertices);
        EXPECT_EQ(r->open, 0);
    }
    for (const zvvectortest::Recorder* r : {&inner, &bowAgain}) {
        EXPECT_EQ(r->primitives, bowAlone.primitives);
        EXPECT_EQ(r->vertices, bowAlone.vertices);
    }
    FreeCombinedVertices();
}

// A code without a text of its own is given as its number.
TEST(GLDrawing, ErrorTexts) {
    EXPECT_EQ(TessellationErrorText(100151), "Error: MISSING_BEGIN_POLYGON");
    EXPECT_EQ(TessellationErrorText(100156), "Error: NEED_COMBINE_CALLBACK");
    EXPECT_EQ(TessellationErrorText(100150), "Error: 100150");
}
