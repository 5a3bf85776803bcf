// The incremental Delaunay mesh: its start, its special insertions, and its triangles against qhull's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "terrain/DelaunayMesh.h"
#include "terrain/TerrainPolygon.h"

namespace {

VertexType At(double x, double z) {
    VertexType v;
    v.position = ZvPointType{float(x), 0, float(z), 1};
    return v;
}

// Every triangular face of the mesh as its three sites, sorted.
using Face = std::array<const DelaunayPointClass*, 3>;
std::vector<Face> Faces(DelaunayMeshClass& mesh) {
    std::vector<Face> faces;
    mesh.WalkFaces([&](DelaunayEdgeClass* e, DelaunayEdgeClass* e2, DelaunayEdgeClass* e3) {
        if (Lnext(e3) != e) return; // the outer face
        Face f{Org(e), Org(e2), Org(e3)};
        std::sort(f.begin(), f.end());
        faces.push_back(f);
    });
    return faces;
}

int FacesAround(DelaunayMeshClass& mesh, const DelaunayPointClass* site) {
    int n = 0;
    for (const Face& f : Faces(mesh))
        n += std::count(f.begin(), f.end(), site) ? 1 : 0;
    return n;
}

// A site on an edge is snapped onto it to tell whether it falls on an end: the snap must be the
// foot of the perpendicular, from whichever end it is reckoned.
TEST(DelaunayMesh, SnapToSegmentGivesTheFootOfThePerpendicular) {
    struct Case {
        double ax, ay, bx, by, px, py, fx, fy;
    };
    const Case cases[] = {
        {2, 1, 12, 1, 9, 4, 9, 1},        // nearer b
        {2, 1, 12, 1, 4, -1, 4, 1},       // nearer a
        {1, 1, 4, 5, 1.4, 5.7, 3.4, 4.2}, // slanted, nearer b
        {1, 1, 4, 5, 3.6, 0.3, 1.6, 1.8}, // slanted, nearer a
        {-3, 7, -3, -9, 5, -8, -3, -8},   // vertical, b below a
    };
    for (const Case& c : cases) {
        DelaunayPointClass p(c.px, c.py, false);
        p.SnapToSegment(DelaunayPointClass(c.ax, c.ay, false), DelaunayPointClass(c.bx, c.by, false));
        EXPECT_NEAR(p.x, c.fx, 1e-9) << c.px << "," << c.py;
        EXPECT_NEAR(p.y, c.fy, 1e-9) << c.px << "," << c.py;
    }
}

TEST(DelaunayMesh, NewMeshHasFiveEdgesAndTheDiagonalFromTopRightToBottomLeft) {
    DelaunayMeshClass mesh(10, -1000, -1000, 25000, 25000);
    EXPECT_EQ(mesh.count, 5);
    EXPECT_EQ(Org(mesh.startEdge)->x, 25000);
    EXPECT_EQ(Org(mesh.startEdge)->y, 25000);
    EXPECT_EQ(Dest(mesh.startEdge)->x, -1000);
    EXPECT_EQ(Dest(mesh.startEdge)->y, -1000);
    EXPECT_EQ(Faces(mesh).size(), 2u);
}

// A point lies on an edge when it is one of its ends or lies on the segment between them: the line
// through the edge runs on beyond both ends, where no point is on the edge.
TEST(DelaunayMesh, OnEdgeHoldsBetweenTheEndsOnly) {
    DelaunayMeshClass mesh(10, -1000, -1000, 25000, 25000);
    DelaunayEdgeClass* diagonal = mesh.startEdge; // from (25000, 25000) to (-1000, -1000)
    struct Case {
        double x, y;
        bool on;
    };
    for (const Case& c : {Case{12000, 12000, true}, Case{25000, 25000, true}, Case{-1000, -1000, true},
                          Case{-2000, -2000, false}, Case{26000, 26000, false}, Case{0, 100, false},
                          Case{-1000.5, -1000.5, false}}) {
        DelaunayPointClass p(c.x, c.y, false);
        EXPECT_EQ(mesh.OnEdge(p, diagonal), c.on) << c.x << "," << c.y;
    }
    // Away from the origin, where the ends' coordinates do not cancel.
    DelaunayMeshClass far(10, 1000, 1000, 25000, 25000);
    EXPECT_FALSE(far.OnEdge(DelaunayPointClass(500, 500, false), far.startEdge));
    EXPECT_TRUE(far.OnEdge(DelaunayPointClass(1500, 1500, false), far.startEdge));
}

TEST(DelaunayMesh, DuplicatePointsAndPointsOutsideAreNotInserted) {
    DelaunayMeshClass mesh(4, -1000, -1000, 25000, 25000);
    VertexType a = At(100, 200), again = At(100, 200), nearly = At(100 + 1e-7, 200);
    VertexType outside = At(25001, 0), nan = At(std::nan(""), 0);
    ASSERT_NE(mesh.InsertSite(&a), nullptr);
    const int32_t edges = mesh.count;
    DelaunayEdgeClass* e = mesh.InsertSite(&again);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Org(e)->record, &a);
    EXPECT_NE(mesh.InsertSite(&nearly), nullptr);
    EXPECT_EQ(mesh.count, edges);
    EXPECT_EQ(mesh.InsertSite(&outside), nullptr);
    EXPECT_EQ(mesh.InsertSite(&nan), nullptr);
    EXPECT_EQ(mesh.count, edges);
    EXPECT_EQ(Faces(mesh).size(), 4u);
}

TEST(DelaunayMesh, PointOnAnEdgeBetweenTwoTrianglesSplitsIt) {
    DelaunayMeshClass mesh(1, -1000, -1000, 25000, 25000);
    VertexType onDiagonal = At(12000, 12000);
    DelaunayEdgeClass* e = mesh.InsertSite(&onDiagonal);
    ASSERT_NE(e, nullptr);
    const DelaunayPointClass* site = Org(e)->record == &onDiagonal ? Org(e) : Dest(e);
    ASSERT_EQ(site->record, &onDiagonal);
    EXPECT_EQ(Faces(mesh).size(), 4u);
    EXPECT_EQ(FacesAround(mesh, site), 4);
}

TEST(DelaunayMesh, PointOnTheOuterEdgeSplitsItsOneTriangle) {
    DelaunayMeshClass mesh(2, -1000, -1000, 25000, 25000);
    VertexType onBottom = At(5000, -1000), inside = At(5000, 3000);
    ASSERT_NE(mesh.InsertSite(&onBottom), nullptr);
    EXPECT_EQ(Faces(mesh).size(), 3u);
    ASSERT_NE(mesh.InsertSite(&inside), nullptr);
    EXPECT_EQ(Faces(mesh).size(), 5u);
}

// Locate hands back an outer edge facing either way: each side of the rectangle must split its
// one triangle, whichever side of the edge that triangle lies on.
TEST(DelaunayMesh, PointOnEverySideOfTheRectangleSplitsItsTriangle) {
    const std::pair<double, double> sides[] = {{5000, -1000}, {25000, 7000}, {3000, 25000}, {-1000, 9000}};
    for (auto [x, z] : sides) {
        DelaunayMeshClass mesh(2, -1000, -1000, 25000, 25000);
        VertexType site = At(x, z);
        ASSERT_NE(mesh.InsertSite(&site), nullptr) << x << "," << z;
        EXPECT_EQ(Faces(mesh).size(), 3u) << x << "," << z;
    }
    DelaunayMeshClass mesh(4, -1000, -1000, 25000, 25000);
    std::vector<VertexType> all;
    for (auto [x, z] : sides)
        all.push_back(At(x, z));
    for (VertexType& v : all)
        ASSERT_NE(mesh.InsertSite(&v), nullptr);
    EXPECT_EQ(Faces(mesh).size(), 6u);
}

// Sites on the border, with inner sites close by whose circles reach over it, would swap a
// rectangle edge if the flips did not stop there: faces then leave the rectangle or fold over.
TEST(DelaunayMesh, RectangleEdgesStayWhenSitesLieOnTheBorder) {
    DelaunayMeshClass mesh(80, 0, 0, 100, 100);
    std::vector<VertexType> sites;
    for (int k = 1; k <= 9; ++k) {
        sites.push_back(At(10 * k, 0));
        sites.push_back(At(100, 10 * k));
        sites.push_back(At(10 * k + 5, 1));
        sites.push_back(At(99, 10 * k + 5));
    }
    sites.push_back(At(50, 100));
    sites.push_back(At(0, 50));
    sites.push_back(At(45, 99.5));
    sites.push_back(At(0.5, 55));
    for (VertexType& v : sites)
        mesh.InsertSite(&v);
    double area = 0;
    for (const Face& f : Faces(mesh)) {
        const double a = std::fabs(TriArea(*f[0], *f[1], *f[2]));
        EXPECT_GT(a, 1e-9) << "a face folded flat";
        for (const DelaunayPointClass* p : f) {
            EXPECT_GE(p->x, 0);
            EXPECT_LE(p->x, 100);
            EXPECT_GE(p->y, 0);
            EXPECT_LE(p->y, 100);
        }
        area += a;
    }
    EXPECT_NEAR(area, 2 * 100.0 * 100.0, 1e-6) << "TriArea counts twice the area";
    // Every border segment between neighbouring border sites is still an edge with one face.
    int borderEdges = 0;
    for (const auto& quad : mesh.quadEdges) {
        if (!quad) continue;
        DelaunayEdgeClass* e = &quad->edges[0];
        const DelaunayPointClass &a = *Org(e), &b = *Dest(e);
        const bool bottom = a.y == 0 && b.y == 0, right = a.x == 100 && b.x == 100;
        const bool top = a.y == 100 && b.y == 100, left = a.x == 0 && b.x == 0;
        if (!(bottom || right || top || left)) continue;
        ++borderEdges;
        EXPECT_NE(mesh.HasLeftFace(e), mesh.HasRightFace(e));
    }
    EXPECT_EQ(borderEdges, 10 + 10 + 2 + 2);
}

TEST(DelaunayMesh, CollinearPointsMakeNoTriangleWithoutACorner) {
    DelaunayMeshClass mesh(6, -1000, -1000, 25000, 25000);
    std::vector<VertexType> line;
    for (int i = 0; i < 6; ++i)
        line.push_back(At(100 + 50 * i, 300 + 20 * i));
    for (VertexType& v : line)
        ASSERT_NE(mesh.InsertSite(&v), nullptr);
    for (const Face& f : Faces(mesh))
        EXPECT_TRUE(f[0]->corner || f[1]->corner || f[2]->corner);
    EXPECT_EQ(Faces(mesh).size(), 2u * 6 + 2);
}

std::string RunQdelaunay(const std::string& input) {
    const std::string in = ::testing::TempDir() + "qdelaunay_in.txt";
    const std::string out = ::testing::TempDir() + "qdelaunay_out.txt";
    std::ofstream(in) << input;
    const std::string command = "qdelaunay i Qt < " + in + " > " + out + " 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream f(out);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// qhull (Debian's qhull-bin) must be present: this comparison is the mesh's outside check.
TEST(DelaunayMesh, RandomPointsGiveQhullsTriangles) {
    ASSERT_EQ(std::system("command -v qdelaunay > /dev/null"), 0) << "qdelaunay (qhull-bin) is missing";
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> coordinate(0, 2000);
        const int n = seed == 3 ? 7 : 300;
        std::vector<VertexType> points;
        for (int i = 0; i < n; ++i)
            points.push_back(
                At(std::round(coordinate(random) * 64) / 64, std::round(coordinate(random) * 64) / 64));
        DelaunayMeshClass mesh(n, -1000, -1000, 25000, 25000);
        for (VertexType& v : points)
            ASSERT_NE(mesh.InsertSite(&v), nullptr);
        // Sites by their coordinates: qhull numbers points in input order, corners first.
        std::ostringstream input;
        input.precision(17);
        input << "2\n" << n + 4 << "\n-1000 -1000\n25000 -1000\n25000 25000\n-1000 25000\n";
        for (const VertexType& v : points)
            input << double(v.position.x) << " " << double(v.position.z) << "\n";
        std::istringstream output(RunQdelaunay(input.str()));
        int facets = 0;
        ASSERT_TRUE(output >> facets) << "qdelaunay gave no answer";
        std::set<std::array<int, 3>> expected;
        for (int k = 0; k < facets; ++k) {
            std::array<int, 3> t{};
            output >> t[0] >> t[1] >> t[2];
            std::sort(t.begin(), t.end());
            expected.insert(t);
        }
        auto number = [&](const DelaunayPointClass* s) {
            if (s->corner) {
                const int corner = s->y < 0 ? (s->x < 0 ? 0 : 1) : (s->x < 0 ? 3 : 2);
                return corner;
            }
            return int(s->record - points.data()) + 4;
        };
        std::set<std::array<int, 3>> actual;
        for (const Face& f : Faces(mesh)) {
            std::array<int, 3> t{number(f[0]), number(f[1]), number(f[2])};
            std::sort(t.begin(), t.end());
            actual.insert(t);
        }
        EXPECT_EQ(actual, expected) << "seed " << seed;
    }
}

// The walk is bounded by the number of quad-edges: on a damaged mesh it ends in the exception that
// makes the patch corrupt, never in a hang.
TEST(DelaunayMesh, WalkOnADamagedMeshEndsInTheException) {
    DelaunayMeshClass mesh(10, -1000, -1000, 25000, 25000);
    // The diagonal loses its neighbours: each of its edges turns round onto itself.
    for (DelaunayEdgeClass& e : mesh.startEdge->quadEdge->edges)
        e.onext = &e;
    VertexType v = At(0, 10000);
    try {
        mesh.InsertSite(&v);
        ADD_FAILURE() << "no exception";
    } catch (const DelaunayException& e) {
        EXPECT_STREQ(e.what(), "Locate: Infinite loop -> switching to BruteForceLocate");
    }
}

// A patch may hold far more sites than it said: the quad-edge table grows by at least one place.
TEST(DelaunayMesh, FewExpectedSitesStillGrowTheTable) {
    for (const auto& [expected, growth] : {std::pair{0, 1}, std::pair{3, 1}, std::pair{19, 1}, std::pair{25, 2}}) {
        DelaunayMeshClass mesh(expected, -1000, -1000, 25000, 25000);
        EXPECT_EQ(mesh.growth, growth) << expected;
    }
    DelaunayMeshClass mesh(3, -1000, -1000, 25000, 25000);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(0, 24000);
    std::vector<VertexType> sites;
    for (int i = 0; i < 40; ++i)
        sites.push_back(At(place(random), place(random)));
    for (VertexType& v : sites)
        ASSERT_NE(mesh.InsertSite(&v), nullptr);
    EXPECT_LE(mesh.count, mesh.capacity);
    // 44 sites in general position with the four corners as hull: 2 * 44 - 2 - 4 triangles.
    EXPECT_EQ(Faces(mesh).size(), 82u);
}

} // namespace
