// The ground and roadway of an intersection: its outline tessellated, the points it covers, the cut
// into the terrain, the roadway's triangles, the raised kerbs and the pairing of band points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "foundation/helpers/VertexTree.h"
#include "intersections/IntersectionContours.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace {

using namespace isect_test;

double TriangleArea(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

double GroundArea(const IntersectionBaseClass& x) {
    double area = 0;
    for (size_t i = 1; i < x.GroundTriangles.size(); ++i) {
        const auto& t = x.GroundTriangles[i].Points;
        area += TriangleArea(*t[0], *t[1], *t[2]);
    }
    return area;
}

double SurfaceArea(const TTrianglesArray& triangles) {
    double area = 0;
    for (size_t i = 1; i < triangles.size(); ++i) {
        const auto& p = triangles[i].Points;
        area += TriangleArea({p[0].x, p[0].z}, {p[1].x, p[1].z}, {p[2].x, p[2].z});
    }
    return area;
}

bool InSurface(const TTrianglesArray& triangles, const TPoint2D& q) {
    for (size_t i = 1; i < triangles.size(); ++i) {
        const auto& p = triangles[i].Points;
        if (PointInTriangle2D(q, {p[0].x, p[0].z}, {p[1].x, p[1].z}, {p[2].x, p[2].z})) return true;
    }
    return false;
}

class IntersectionGround : public IntersectionTest {
protected:
    IntersectionClass& Crossing() {
        IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
        EXPECT_TRUE(x.MakeSucceeded()) << LogText(x);
        return x;
    }
};

TEST_F(IntersectionGround, TessellatedGroundFillsItsOutlineAndCoversWhatLiesInside) {
    IntersectionClass& x = Crossing();
    EXPECT_FALSE(x.CoversPoint({kEast, kNorth})) << "nothing is covered before the tessellation";
    x.TessellateGround();
    ASSERT_GT(x.GroundTriangles.size(), 2u);
    const Polygon outline = ContourPolygon(*x.GroundContours);
    EXPECT_NEAR(GroundArea(x), std::fabs(SignedArea(outline)), 1e-3 * std::fabs(SignedArea(outline)));
    EXPECT_TRUE(x.CoversPoint({kEast + 0.37, kNorth + 0.21}));
    EXPECT_TRUE(x.CoversPoint({kEast + 1.3, kNorth - 0.7}));
    // Beyond the corner between two arms, and far away.
    EXPECT_FALSE(x.CoversPoint({kEast + 20, kNorth + 20}));
    EXPECT_FALSE(x.CoversPoint({kEast + 500, kNorth}));
    // Triangles share the points of the vertex tree.
    const TPoint2D* corner = x.GroundTriangles[1].Points[0];
    EXPECT_EQ(GlobalVertexTree().AddVertex(*corner), corner);
    // A new tessellation replaces the old triangles.
    const size_t count = x.GroundTriangles.size();
    x.TessellateGround();
    EXPECT_EQ(x.GroundTriangles.size(), count);
}

TEST_F(IntersectionGround, APointOnAnEdgeBetweenTwoTrianglesIsCovered) {
    IntersectionClass& x = Crossing();
    x.TessellateGround();
    ASSERT_GT(x.GroundTriangles.size(), 3u);
    // An edge that two triangles share, found by its corners.
    for (size_t i = 1; i < x.GroundTriangles.size(); ++i)
        for (size_t j = i + 1; j < x.GroundTriangles.size(); ++j) {
            const auto& a = x.GroundTriangles[i].Points;
            const auto& b = x.GroundTriangles[j].Points;
            for (size_t k = 0; k < 3; ++k) {
                const TPoint2D *p = a[k], *q = a[(k + 1) % 3];
                const bool shared =
                    (b[0] == p || b[1] == p || b[2] == p) && (b[0] == q || b[1] == q || b[2] == q);
                if (!shared) continue;
                EXPECT_TRUE(x.CoversPoint({(p->x + q->x) / 2, (p->y + q->y) / 2}));
                return;
            }
        }
    FAIL() << "no shared edge";
}

// Every triangle tried (corners and edges hold), as covering was decided before the ground box passed most
// points over.
bool CoveredByAnyTriangle(const IntersectionBaseClass& x, const TPoint2D& q) {
    for (size_t i = 1; i < x.GroundTriangles.size(); ++i) {
        const auto& t = x.GroundTriangles[i].Points;
        if (PointInOrOnTriangle2D(q, *t[0], *t[1], *t[2])) return true;
    }
    return false;
}

TEST_F(IntersectionGround, CoveringAgreesWithEveryTriangleTriedInsideOnAndAroundTheGroundBox) {
    IntersectionClass& x = Crossing();
    x.TessellateGround();
    ASSERT_GT(x.GroundTriangles.size(), 2u);
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (size_t i = 1; i < x.GroundTriangles.size(); ++i)
        for (const TPoint2D* p : x.GroundTriangles[i].Points) {
            x0 = std::min(x0, p->x), x1 = std::max(x1, p->x);
            y0 = std::min(y0, p->y), y1 = std::max(y1, p->y);
        }
    // The corners themselves, where the box is tight, then a lattice reaching past the box on each side.
    std::vector<TPoint2D> points;
    for (size_t i = 1; i < x.GroundTriangles.size(); ++i)
        for (const TPoint2D* p : x.GroundTriangles[i].Points)
            points.push_back(*p);
    const int steps = 60;
    for (int i = -2; i <= steps + 2; ++i)
        for (int j = -2; j <= steps + 2; ++j)
            points.push_back({x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * j / steps});
    std::unique_ptr<DBObjectClass> copy = x.Clone(nullptr, true, nullptr);
    auto* clone = dynamic_cast<IntersectionBaseClass*>(copy.get());
    ASSERT_NE(clone, nullptr);
    int covered = 0;
    for (const TPoint2D& q : points) {
        const bool expected = CoveredByAnyTriangle(x, q);
        covered += expected;
        EXPECT_EQ(x.CoversPoint(q), expected) << q.x << ", " << q.y;
        EXPECT_EQ(clone->CoversPoint(q), expected) << "clone at " << q.x << ", " << q.y;
    }
    EXPECT_GT(covered, int(x.GroundTriangles.size())) << "the lattice must reach the ground";
    EXPECT_LT(covered, int(points.size()));
    // A triangle added to the list by hand, far outside the box, still counts.
    IntersectionGroundTriangleType far;
    VertexTreeClass& tree = GlobalVertexTree();
    far.Points = {tree.AddVertex({x1 + 100, y0}), tree.AddVertex({x1 + 110, y0}),
                  tree.AddVertex({x1 + 100, y0 + 10})};
    x.GroundTriangles.push_back(far);
    EXPECT_TRUE(x.CoversPoint({x1 + 101, y0 + 1}));
}

TEST_F(IntersectionGround, CutCounterAdvancesByTheOutlinePointsAndOneMore) {
    IntersectionClass& x = Crossing();
    const int32_t n = x.GroundDrawPointCount();
    ASSERT_GT(n, 4);
    EXPECT_EQ(int32_t(x.GroundOutline().size()), n);
    // Without a terrain nothing is cut and the count stays.
    EXPECT_EQ(x.CutIntoTerrain(nullptr, 100, 7), 7);
    GridSizeX = GridSizeZ = 3;
    gridDeltaX = gridDeltaZ = 10;
    project->terrain = std::make_unique<TerrainClass>(project.get());
    project->terrain->BuildGrid();
    TZvProgressRecorder progress;
    EXPECT_EQ(x.CutIntoTerrain(&progress, 2 * (n + 1), 7), 7 + n + 1);
    EXPECT_EQ(progress.Calls.size(), size_t(n + 1));
    EXPECT_EQ(progress.Calls.front(), "SetPercent " + std::to_string(700 / (2 * (n + 1))));
    // An intersection whose ground was never traced cuts nothing.
    IntersectionClass empty(project->intersections.get());
    EXPECT_EQ(empty.CutIntoTerrain(&progress, 10, 3), 3);
}

TEST_F(IntersectionGround, SurfaceTrianglesLieOnTheRoadwayWhateverTheTextureRotation) {
    IntersectionClass& x = Crossing();
    TTrianglesArray flat;
    x.TextureRotateInfo.Rotation = 0;
    x.GetSurfaceTriangles(flat);
    ASSERT_GT(flat.size(), 2u);
    const Polygon roadway = ContourPolygon(*x.CarriagewayContours);
    EXPECT_NEAR(SurfaceArea(flat), std::fabs(SignedArea(roadway)), 0.01 * std::fabs(SignedArea(roadway)));
    for (size_t i = 1; i < flat.size(); ++i)
        for (const ZvPointType& p : flat[i].Points)
            EXPECT_NEAR(p.y, 10, 0.05);
    EXPECT_TRUE(InSurface(flat, {kEast + 0.3, kNorth + 0.2}));
    EXPECT_FALSE(InSurface(flat, {kEast + 20, kNorth + 20}));
    // The texture turns, the geometry stays.
    TTrianglesArray turned;
    x.TextureRotateInfo.Rotation = 0.6f;
    x.GetSurfaceTriangles(turned);
    EXPECT_NEAR(SurfaceArea(turned), SurfaceArea(flat), 1e-3 * SurfaceArea(flat));
    for (const TPoint2D& q : {TPoint2D{kEast + 0.3, kNorth + 0.2}, TPoint2D{kEast + 3, kNorth - 40},
                              TPoint2D{kEast + 40, kNorth + 1.5}, TPoint2D{kEast + 20, kNorth + 20}})
        EXPECT_EQ(InSurface(turned, q), InSurface(flat, q)) << q.x - kEast << " " << q.y - kNorth;
    EXPECT_EQ(x.ExportKind, 0);
}

// Three roads that do not meet in one point leave a small triangle between their centre lines inside the
// roadway: the surface covers it too, at the roads' heights around it.
TEST_F(IntersectionGround, SurfaceTrianglesCoverTheMiddleBetweenTheCentreLines) {
    IntersectionClass& x = Build({{0, 150, 150}, {60, 150, 150, 0, 10.2}, {120, 150, 150, 4, 10.4}},
                                 road_test::DualCarriageway(1));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    TTrianglesArray surface;
    x.GetSurfaceTriangles(surface);
    const Polygon roadway = ContourPolygon(*x.CarriagewayContours);
    const double area = std::fabs(SignedArea(roadway));
    EXPECT_NEAR(SurfaceArea(surface), area, 0.002 * area);
    // The middle of the triangle between the centre lines: z = 0, z = tan 60 x, and z = -tan 60 x moved
    // 4 m aside, which meets the first at x = -4 / cos 30.
    const double side = 4 / std::cos(std::numbers::pi / 6);
    const TPoint2D middle{kEast - side / 2, kNorth - side * std::tan(std::numbers::pi / 3) / 6};
    EXPECT_TRUE(InSurface(surface, middle));
    for (size_t i = 1; i < surface.size(); ++i)
        for (const ZvPointType& p : surface[i].Points) {
            EXPECT_GT(p.y, 9.99);
            EXPECT_LT(p.y, 10.41);
        }
}

TEST(IntersectionSyncPoints, EachPointOfAPairsWithItsNearestPointOfB) {
    auto line = [](std::vector<double> xs, double z) {
        GLPointArray a{ZvPointType{}};
        for (double x : xs)
            a.push_back(ZvPointType{float(x), 0, float(z), 1});
        return a;
    };
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        GLPointArray A, B;
        Pairs pairs;
    };
    const std::vector<Case> cases = {
        {"three points against one", line({0, 1, 2}, 0), line({1}, 1), {{1, 1}, {2, 1}, {3, 1}}},
        {"one point against three", line({1}, 0), line({0, 1, 2}, 1), {{1, 1}, {1, 2}, {1, 3}}},
        {"equal spacing pairs one to one", line({0, 1, 2}, 0), line({0, 1, 2}, 1), {{1, 1}, {2, 2}, {3, 3}}},
        {"the first of equal distances", line({0, 1}, 0), line({-1, 1}, 0), {{1, 1}, {2, 2}}},
        {"B's last point closes the list", line({0, 1}, 0), line({0, 1, 5, 9}, 1), {{1, 1}, {2, 2}, {2, 4}}},
        {"no point of B", line({0, 1}, 0), line({}, 1), {{1, 1}}},
        {"no point of A", line({}, 0), line({0, 1}, 1), {{1, 1}}},
        // Squares 2.25000048 and 2.25000024 share the single-precision root 1.50000012: no nearer point.
        {"the first of two distances with one root",
         line({0}, 0),
         {ZvPointType{}, ZvPointType{1.5f, 0, 0.0006f, 1}, ZvPointType{1.5f, 0, 0.0004f, 1},
          ZvPointType{9, 0, 0, 1}},
         {{1, 1}, {1, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectionBaseClass::SyncPoints(c.A, c.B), c.pairs) << c.what;
}

// Long contours are searched by runs of neighbouring points within reach: the same pairs as trying
// every point of B, the first of equal distances included, against curves side by side, points on a
// coarse grid (many equal distances), repeated points, a curve that comes back to where it started, two
// distances with one root (the earlier point's run, tried after the later point, lying just beyond the
// later one's distance), coordinates far from the origin, and a point that is not a number.
TEST(IntersectionSyncPoints, LongContoursPairAsTryingEveryPoint) {
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    auto everyPoint = [](const GLPointArray& A, const GLPointArray& B) {
        Pairs pairs{{1, 1}};
        const int32_t highA = int32_t(A.size()) - 1, highB = int32_t(B.size()) - 1;
        for (int32_t a = 1; a <= highA; ++a) {
            int32_t best = 1;
            float bestRoot = std::sqrt(VectorDistanceSquared(A[size_t(a)], B[1]));
            for (int32_t b = 2; b <= highB; ++b) {
                const float r = std::sqrt(VectorDistanceSquared(A[size_t(a)], B[size_t(b)]));
                if (r < bestRoot) {
                    bestRoot = r;
                    best = b;
                }
            }
            if (a != 1 || best != 1) pairs.emplace_back(a, best);
        }
        if (pairs.back() != std::pair{highA, highB}) pairs.emplace_back(highA, highB);
        return pairs;
    };
    auto arc = [](int n, double radius, double turn, double height) {
        GLPointArray points{ZvPointType{}};
        for (int k = 0; k < n; ++k) {
            const double t = n > 1 ? turn * k / (n - 1) : 0;
            points.push_back(
                ZvPointType{float(radius * std::cos(t)), float(height), float(radius * std::sin(t)), 1});
        }
        return points;
    };
    auto grid = [](int n, int seed, float step) {
        GLPointArray points{ZvPointType{}};
        for (int k = 0; k < n; ++k)
            points.push_back(
                ZvPointType{step * float((k * 7 + seed) % 11), 0, step * float((k * 5 + seed) % 13), 1});
        return points;
    };
    struct Case {
        const char* what;
        GLPointArray A, B;
    };
    GLPointArray repeated = arc(40, 10, 2, 0);
    repeated.insert(repeated.end(), repeated.begin() + 1, repeated.end());
    GLPointArray notANumber = arc(30, 12, 1.5, 0);
    notANumber[7].z = std::nanf("");
    // The earlier of two points at one distance lies straight along x, the later one across it.
    GLPointArray alongX{ZvPointType{}, ZvPointType{50, 0, 50, 1}, ZvPointType{2, 0, 0, 1},
                        ZvPointType{0, 0, 2, 1}};
    for (int k = 0; k < 14; ++k)
        alongX.push_back(ZvPointType{float(100 + k), 0, 100, 1});
    // Squares 2.25000048 and 2.25000024 share the single-precision root 1.50000012. A's first point
    // pairs with the later point, so A's second tries it first; the earlier one's run has its nearest
    // corner at a square of 2.25000036, beyond that root's own square.
    GLPointArray oneRoot{ZvPointType{}};
    for (int k = 1; k <= 30; ++k)
        oneRoot.push_back(ZvPointType{float(100 + k), 0, 1, 1});
    oneRoot[2] = ZvPointType{1.5f, 0, 0.0006f, 1};
    oneRoot[25] = ZvPointType{1.5f, 0, 0.0004f, 1};
    GLPointArray farAway = arc(70, 20, 1.6, 0);
    for (size_t i = 1; i < farAway.size(); ++i)
        farAway[i].x += 3e6f, farAway[i].z -= 2e6f;
    GLPointArray nearFar = arc(30, 19.5, 1.6, 0);
    for (size_t i = 1; i < nearFar.size(); ++i)
        nearFar[i].x += 3e6f, nearFar[i].z -= 2e6f;
    const std::vector<Case> cases = {
        {"two distances with one root", GLPointArray{ZvPointType{}, oneRoot[25], ZvPointType{0, 0, 0, 1}},
         oneRoot},
        {"a curve that comes back", arc(40, 5, 6, 0.3), arc(120, 9, 6.2, 0)},
        {"far from the origin", nearFar, farAway},
        {"the first of equal distances, straight along x",
         GLPointArray{ZvPointType{}, ZvPointType{0, 0, 0, 1}}, alongX},
        {"a quarter turn beside a wider one", arc(60, 8, 1.6, 0.2), arc(90, 15, 1.6, 0)},
        {"opposite directions", arc(50, 15, 1.6, 0), arc(70, 8, -1.6, 0.1)},
        {"one point against many", arc(1, 3, 0, 0), arc(40, 9, 3, 0)},
        {"points on a grid", grid(50, 1, 0.5f), grid(70, 4, 0.5f)},
        {"the same grid", grid(30, 2, 1), grid(30, 2, 1)},
        {"repeated points", arc(25, 12, 2, 0), repeated},
        {"a point that is not a number", arc(20, 6, 1.5, 0), notANumber},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.B.size(), 17u) << c.what;
        EXPECT_EQ(IntersectionBaseClass::SyncPoints(c.A, c.B), everyPoint(c.A, c.B)) << c.what;
    }
    // The nearest point at each place of B in turn, the others far away but for the last, which is the
    // partner of A's first point and so the first tried for its second.
    for (int32_t j = 1; j <= 30; ++j) {
        GLPointArray B = arc(31, 100, 6, 0);
        B[size_t(j)] = ZvPointType{0, 0, 1, 1};
        B[31] = ZvPointType{0, 0, 2, 1};
        const GLPointArray A{ZvPointType{}, B[31], ZvPointType{0, 0, 0, 1}};
        EXPECT_EQ(IntersectionBaseClass::SyncPoints(A, B), everyPoint(A, B)) << "nearest at " << j;
    }
}

// Contours of straight pieces from vertex to vertex.
std::unique_ptr<IntersectionContoursClass> Contours(const std::vector<std::vector<ZvPointType>>& lines,
                                                    float start, float end) {
    auto list = std::make_unique<IntersectionContoursClass>(nullptr);
    list->SetCount(int32_t(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* c = ZvAs<IntersectionContourClass>(list->GetItem(int32_t(i + 1)));
        EXPECT_NE(c, nullptr);
        const std::vector<ZvPointType>& v = lines[i];
        c->SetFirstVertex(v.front(), v.front(), v.front());
        for (size_t k = 1; k + 1 < v.size(); ++k)
            c->AppendVertex(v[k], v[k], v[k], false);
        if (v.size() > 1) c->SetFinalVertex(v.back(), v.back(), v.back(), false);
        c->SetStartHeight(start);
        c->SetEndHeight(end);
    }
    return list;
}

TEST(IntersectionKerbs, KerbTopsRiseByTheContourHeightsSpreadByIndex) {
    const ZvPointType a{0, 1, 0, 1}, b{10, 1, 0, 1}, s{0, 2, 3, 1}, t{10, 2, 3, 1};
    struct Case {
        const char* what;
        float start, end;
        std::vector<ZvPointType> carriageway, sidewalk;
    };
    const std::vector<Case> cases = {
        {"equal heights of 0.15 raise the whole kerb", 0.15f, 0.15f, {a, b}, {s, t}},
        {"heights 0 to 0.3 spread over the draw points", 0, 0.3f, {a, b}, {s, t}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto carriageways = Contours({c.carriageway}, c.start, c.end);
        auto sidewalks = Contours({c.sidewalk}, 0.5f, 0.5f);
        std::vector<GLPointArray> kerbs, tops;
        IntersectionBaseClass::RaiseKerbs(*carriageways, *sidewalks, kerbs, tops);
        ASSERT_EQ(kerbs.size(), 2u);
        const GLPointArray& K = kerbs[1];
        const GLPointArray& T = tops[1];
        const size_t n = K.size() - 1, m = T.size() - 1;
        ASSERT_GE(n, 1u);
        ASSERT_GE(m, 1u);
        for (size_t j = 1; j <= n; ++j) {
            const double rise = n > 1 ? c.start + (j - 1) * (c.end - c.start) / (n - 1) : c.start;
            EXPECT_NEAR(K[j].y, 1 + rise, 1e-5) << j;
            EXPECT_TRUE(std::isfinite(K[j].y));
        }
        // The sidewalk top starts at the kerb top's height; it ends at the carriageway's end raised by
        // the start height and the sidewalk's own change (none here).
        EXPECT_NEAR(T[1].y, K[1].y, 1e-5);
        EXPECT_NEAR(T[m].y, 1 + c.start, 1e-5);
    }
    // A contour without draw points raises nothing.
    {
        auto carriageways = Contours({{a}}, 0.2f, 0.4f);
        auto sidewalks = Contours({{s}}, 0.2f, 0.4f);
        std::vector<GLPointArray> kerbs, tops;
        IntersectionBaseClass::RaiseKerbs(*carriageways, *sidewalks, kerbs, tops);
        ASSERT_EQ(kerbs.size(), 2u);
        EXPECT_EQ(kerbs[1].size(), 1u);
        EXPECT_EQ(tops[1].size(), 1u);
    }
    auto two = Contours({{a, b}, {a, b}}, 0, 0);
    auto one = Contours({{s, t}}, 0, 0);
    std::vector<GLPointArray> kerbs, tops;
    EXPECT_THROW(IntersectionBaseClass::RaiseKerbs(*two, *one, kerbs, tops), EAssertionFailed);
}

} // namespace
