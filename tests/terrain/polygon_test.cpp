// Terrain triangles: plane, heights, containment and the plan subdivision into faces.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvHelpers.h"
#include "terrain/TerrainPolygon.h"

namespace {

// A triangle over its own three vertex records.
struct Triangle {
    std::array<VertexType, 3> v;
    PolygonClass t{0};
    Triangle(ZvPointType a, ZvPointType b, ZvPointType c) {
        v[0].position = a;
        v[1].position = b;
        v[2].position = c;
        t.corners = {&v[0], &v[1], &v[2]};
        t.ComputePlane();
    }
};

class PolygonTest : public ::testing::Test {
protected:
    void SetUp() override { ReplaceGlobalVertexTree(); }
};

double Area(const FaceClass& f) {
    const TPoint2D &a = *f.corners[0], &b = *f.corners[1], &c = *f.corners[2];
    return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

bool HasCorner(const PolygonClass& t, TPoint2D p) {
    for (size_t k = 1; k < t.faces.size(); ++k)
        if (t.faces[k]->HasVertexAt(p)) return true;
    return false;
}

TEST_F(PolygonTest, HeightFollowsThePlaneInsideAndBeyondTheTriangle) {
    Triangle tri({0, 1, 0, 1}, {10, 3, 0, 1}, {0, 5, 10, 1});
    EXPECT_NEAR(tri.t.HeightAt(0, 0), 1, 1e-5);
    EXPECT_NEAR(tri.t.HeightAt(10, 0), 3, 1e-5);
    EXPECT_NEAR(tri.t.HeightAt(0, 10), 5, 1e-5);
    EXPECT_NEAR(tri.t.HeightAt(10.0 / 3, 10.0 / 3), 3, 1e-5);
    // Outside: the extended plane, 1 + 0.2 x + 0.4 z.
    EXPECT_NEAR(tri.t.HeightAt(20, 20), 1 + 4 + 8, 1e-4);
    EXPECT_NEAR(tri.t.MaxHeight(), 5, 0);
    const ZvPointType c = tri.t.Centre();
    EXPECT_NEAR(c.x, 10.0 / 3, 1e-6);
    EXPECT_NEAR(c.y, 3, 1e-6);
    EXPECT_NEAR(c.z, 10.0 / 3, 1e-6);
}

TEST_F(PolygonTest, FarFromTheOriginHeightsKeepTheirPrecision) {
    Triangle tri({4000, 500, 4000, 1}, {4010, 503, 4010, 1}, {4010, 501, 4000, 1});
    EXPECT_NEAR(tri.t.HeightAt(4000, 4000), 500, 1e-4);
    EXPECT_NEAR(tri.t.HeightAt(4010, 4010), 503, 1e-4);
    EXPECT_NEAR(tri.t.HeightAt(4010, 4000), 501, 1e-4);
}

TEST_F(PolygonTest, PlaneOfADegenerateTriangleIsUp) {
    Triangle tri({1, 2, 3, 1}, {1, 2, 3, 1}, {4, 5, 6, 1});
    EXPECT_EQ(tri.t.plane.x, 0);
    EXPECT_EQ(tri.t.plane.y, 1);
    EXPECT_EQ(tri.t.plane.z, 0);
}

TEST_F(PolygonTest, NormalsAccumulateOnTheSharedVertexRecords) {
    Triangle tri({0, 0, 0, 1}, {1, 0, 1, 1}, {1, 0, 0, 1});
    tri.t.AccumulateNormals();
    tri.t.AccumulateNormals();
    for (const VertexType& v : tri.v) {
        EXPECT_EQ(v.normalCount, 2);
        EXPECT_FLOAT_EQ(v.normal.y, 2);
    }
}

// The containment test answers what the angle-sum rule answers, also right at and near the edges.
TEST_F(PolygonTest, ContainmentAgreesWithTheAngleSumRule) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<std::pair<double, double>> cells = {{10, 10}, {12.5, 7}, {1, 300}, {250, 0.5}};
    int disagreements = 0, nearEdge = 0, inside = 0;
    for (auto [dx, dz] : cells)
        for (int corner = 0; corner < 2; ++corner) {
            const double ox = 4000 * corner, oz = 1000 * corner;
            VertexType a, b, c;
            a.position = {float(ox), 0, float(oz), 1};
            b.position = {float(ox + dx), 0, float(oz + dz), 1};
            c.position = {float(ox + dx), 0, float(oz), 1};
            PolygonClass t(0);
            t.corners = {&a, &b, &c};
            const TPoint2D pa{a.position.x, a.position.z}, pb{b.position.x, b.position.z},
                pc{c.position.x, c.position.z};
            for (int n = 0; n < 4000; ++n) {
                TPoint2D p{ox - 0.1 * dx + 1.2 * dx * unit(rng), oz - 0.1 * dz + 1.2 * dz * unit(rng)};
                if (n % 2) {
                    // Onto an edge, then off it by a tiny amount either way.
                    const TPoint2D &e0 = n % 3 == 0 ? pa : pb, &e1 = n % 3 == 0 ? pb : n % 3 == 1 ? pc : pa;
                    const double s = unit(rng),
                                 off = std::pow(10.0, -2 - 10 * unit(rng)) * (n % 4 == 1 ? 1 : -1);
                    p = {e0.x + s * (e1.x - e0.x) + off * dz, e0.y + s * (e1.y - e0.y) - off * dx};
                    if (n % 8 == 1) p = n % 16 == 1 ? pa : pc;
                    ++nearEdge;
                }
                const bool expected = PointInTriangle2D(p, pa, pb, pc);
                inside += expected;
                if (t.ContainsPlanPoint(p) != expected) ++disagreements;
            }
        }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(nearEdge, 1000);
    EXPECT_GT(inside, 1000);
}

TEST_F(PolygonTest, ATriangleWithCoincidingCornersGetsNoFace) {
    Triangle flat({0, 0, 0, 1}, {0.005f, 0.005f, 0.005f, 1}, {10, 0, 0, 1});
    flat.t.InitFaces();
    EXPECT_EQ(flat.t.FaceCount(), 0);
    Triangle tri({0, 0, 0, 1}, {10, 0, 0, 1}, {0, 0, 10, 1});
    tri.t.InitFaces();
    ASSERT_EQ(tri.t.FaceCount(), 1);
    EXPECT_EQ(tri.t.faces[1]->owner, &tri.t);
}

TEST_F(PolygonTest, AddFaceRefusesDegenerateFaces) {
    Triangle tri({0, 0, 0, 1}, {10, 0, 0, 1}, {0, 0, 10, 1});
    tri.t.AddFace({0, 0}, {0.005, 0.009}, {5, 5}); // two points within 0.01
    tri.t.AddFace({0, 0}, {5, 0}, {10, 0.0005});   // collinear
    EXPECT_EQ(tri.t.FaceCount(), 0);
    tri.t.AddFace({0, 0}, {5, 0}, {0, 5});
    EXPECT_EQ(tri.t.FaceCount(), 1);
}

// Triangle (0, 0), (10, 0), (0, 10) in the plan, cut by one segment.
struct CutCase {
    const char* name;
    TPoint2D a, b;
    int faces;
};

TEST_F(PolygonTest, CutsSplitFacesOnlyWhereTheyShould) {
    const CutCase cases[] = {
        {"through a corner", {-5, 5}, {5, -5}, 1},
        {"ends inside near a corner", {1, 1}, {0.2, 0.2}, 1},
        {"ends inside within 0.25 in x only", {1, 1}, {0.24, 4}, 3},
        {"ends inside away from the corners", {1, 1}, {3, 3}, 3},
        {"misses the triangle", {20, 20}, {30, 20}, 1},
    };
    for (const CutCase& c : cases) {
        ReplaceGlobalVertexTree();
        Triangle tri({0, 0, 0, 1}, {10, 0, 0, 1}, {0, 0, 10, 1});
        tri.t.CutByLine(c.a, c.b);
        EXPECT_EQ(tri.t.FaceCount(), c.faces) << c.name;
        double area = 0;
        for (size_t k = 1; k < tri.t.faces.size(); ++k)
            area += Area(*tri.t.faces[k]);
        EXPECT_NEAR(area, 50, 1e-6) << c.name << ": faces keep the winding and cover the triangle";
    }
}

TEST_F(PolygonTest, SplittingAtAPointOnAnEdgeGivesTwoFaces) {
    // On edge 1 the face splits in two; on edges 2 and 3 the third face is degenerate and refused.
    for (TPoint2D p : {TPoint2D{5, 0}, TPoint2D{5, 5}, TPoint2D{0, 5}, TPoint2D{2, 3}}) {
        ReplaceGlobalVertexTree();
        Triangle tri({0, 0, 0, 1}, {10, 0, 0, 1}, {0, 0, 10, 1});
        tri.t.InitFaces();
        tri.t.faces[1]->SplitAtPoint(p);
        const bool inside = p.x == 2;
        EXPECT_EQ(tri.t.FaceCount(), inside ? 3 : 2) << p.x << ", " << p.y;
        EXPECT_TRUE(HasCorner(tri.t, p));
    }
}

TEST_F(PolygonTest, SplittingAnEdgeNextToItsEndsDoesNothing) {
    Triangle tri({0, 0, 0, 1}, {10, 0, 0, 1}, {0, 0, 10, 1});
    tri.t.InitFaces();
    tri.t.faces[1]->SplitEdgeAt({0.0005, 0}, 1);
    tri.t.faces[1]->SplitEdgeAt({9.9995, 0}, 1);
    EXPECT_EQ(tri.t.FaceCount(), 1);
    tri.t.faces[1]->SplitEdgeAt({4, 0}, 1);
    ASSERT_EQ(tri.t.FaceCount(), 2);
    EXPECT_DOUBLE_EQ(tri.t.faces[1]->corners[1]->x, 4);
    EXPECT_DOUBLE_EQ(tri.t.faces[2]->corners[0]->x, 4);
}

TEST_F(PolygonTest, ACutAcrossTheTriangleLeavesFacesOnBothSides) {
    Triangle tri({0, 2, 0, 1}, {10, 4, 0, 1}, {0, 7, 10, 1});
    tri.t.CutByLine({-1, 2}, {11, 2});
    ASSERT_GE(tri.t.FaceCount(), 3);
    EXPECT_TRUE(HasCorner(tri.t, {0, 2}));
    EXPECT_TRUE(HasCorner(tri.t, {8, 2}));
    double below = 0, above = 0;
    for (size_t k = 1; k < tri.t.faces.size(); ++k) {
        const FaceClass& f = *tri.t.faces[k];
        bool under = true, over = true;
        for (int c = 0; c < 3; ++c) {
            under = under && f.corners[size_t(c)]->y <= 2 + 1e-9;
            over = over && f.corners[size_t(c)]->y >= 2 - 1e-9;
            // Faces lie in their owner's plane.
            EXPECT_NEAR(f.heights[size_t(c)], tri.t.HeightAt(*f.corners[size_t(c)]), 1e-9);
        }
        EXPECT_TRUE(under || over) << "face " << k << " straddles the cut";
        (under ? below : above) += Area(f);
    }
    EXPECT_NEAR(below, (10 + 8) / 2.0 * 2, 1e-6);
    EXPECT_NEAR(above, 8 * 8 / 2.0, 1e-6);
}

TEST_F(PolygonTest, ConsecutiveSegmentsInsertEachInnerPointOnce) {
    Triangle tri({0, 0, 0, 1}, {20, 0, 0, 1}, {0, 0, 20, 1});
    tri.t.CutByLine({2, 2}, {5, 3});
    tri.t.CutByLine({5, 3}, {8, 4});
    EXPECT_TRUE(HasCorner(tri.t, {5, 3}));
    EXPECT_TRUE(HasCorner(tri.t, {8, 4}));
    EXPECT_FALSE(HasCorner(tri.t, {2, 2}));
    tri.t.hasCoveredFaces = true;
    tri.t.FreeFaces();
    EXPECT_EQ(tri.t.FaceCount(), 0);
    EXPECT_FALSE(tri.t.hasCoveredFaces);
}

TEST_F(PolygonTest, NeighbouringFacesShareTheirCornerRecords) {
    Triangle left({0, 0, 0, 1}, {10, 0, 10, 1}, {10, 0, 0, 1});
    Triangle right({0, 0, 0, 1}, {0, 0, 10, 1}, {10, 0, 10, 1});
    left.t.CutByLine({-1, 5}, {11, 5});
    right.t.CutByLine({-1, 5}, {11, 5});
    std::set<const TPoint2D*> shared;
    for (const PolygonClass* t : {&left.t, &right.t})
        for (size_t k = 1; k < t->faces.size(); ++k)
            for (const TPoint2D* c : t->faces[k]->corners)
                if (std::fabs(c->x - 5) < 1e-9 && std::fabs(c->y - 5) < 1e-9) shared.insert(c);
    EXPECT_EQ(shared.size(), 1u);
}

} // namespace
