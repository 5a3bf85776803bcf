/*
 * Builds piecewise Bezier curves, queries them and compares the answers with hand-worked values,
 * slower reference searches or recorded arc lengths. Most tests make a FakeDrivepath through
 * MakeCurve or StraightLine. A query such as VertexDistance or DrawpointCount then applies the
 * handle rules and samples the pieces into draw points, on which distances, crossings and drawing
 * rest. Fields such as drawpoints and makeInfo are read directly after such a query, because they
 * are out of date until then. Control points, vertices, pieces and draw points are counted from 1.
 * Later tests load control point arrays from scene text and draw a curve into a paint box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/CurveTestSupport.h"
#include "alignment/curves/PiecewiseBezierCurve.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "view/plan/ZvPaintBox.h"

namespace {

// Stands in for an intersection drive path, which supplies the curve kind.
class FakeDrivepath : public PiecewiseBezierCurveClass {
    ZV_DECLARE_CLASS(FakeDrivepath)
public:
    explicit FakeDrivepath(TObject* owner = nullptr) : PiecewiseBezierCurveClass(owner) {}
};
// The run-time class name is the drive path's, not FakeDrivepath, so code that looks at the name
// sees a drive path.
const ClassInfo FakeDrivepath::Class{"IntersectionDrivepathClass", &PiecewiseBezierCurveClass::Class,
                                     nullptr};

// Coordinates are narrowed to float, so expected values carry the same rounding as the curve's own
// points. x and z span the plan, y is the height.
ZvPointType P(double x, double y, double z) {
    return ZvPointType{float(x), float(y), float(z), 1};
}

using Vertex = std::array<ZvPointType, 3>;

// A finished curve through the vertices, handles as given, free handles.
std::unique_ptr<FakeDrivepath> MakeCurve(const std::vector<Vertex>& v, uint8_t flavour = 1) {
    auto curve = std::make_unique<FakeDrivepath>();
    curve->SetFlavour(flavour);
    // The list must hold at least one vertex, since v[0] is read without a check.
    curve->SetFirstVertex(v[0][0], v[0][1], v[0][2]);
    // First, middle and final vertices have to be set in this order. Writing i + 1 < size instead
    // of i < size - 1 keeps the unsigned arithmetic from wrapping.
    for (size_t i = 1; i + 1 < v.size(); ++i)
        curve->AppendVertex(v[i][0], v[i][1], v[i][2], false);
    // A single vertex leaves the curve unfinished, in build state 1.
    if (v.size() > 1) curve->SetFinalVertex(v.back()[0], v.back()[1], v.back()[2], false);
    return curve;
}

std::unique_ptr<FakeDrivepath> StraightLine(double x0, double z0, double x1, double z1) {
    ZvPointType a = P(x0, 0, z0), b = P(x1, 0, z1);
    return MakeCurve({{a, a, a}, {b, b, b}});
}

} // namespace

TEST(BezierCurve, ControlPointLayoutAndBuildStates) {
    auto curve = std::make_unique<FakeDrivepath>();
    EXPECT_EQ(AssertionRaised([&] { curve->AppendVertex(P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), false); }),
              "first vertex has not been set yet!@PiecewiseBezierCurve");
    // A vertex takes three control points: in-handle, vertex, out-handle. Vertex v is therefore
    // control point 3v - 1, and the final one of three vertices fills places 7, 8 and 9.
    curve->SetFirstVertex(P(0, 0, 0), P(0, 0, 0), P(5, 0, 0));
    EXPECT_EQ(curve->buildState, 1);
    // No piece runs before the first vertex, so its in-handle shapes nothing and is locked. The
    // same holds for the out-handle of the final vertex, place 9 below.
    EXPECT_TRUE(curve->Controlpoint(1)->readOnly);
    EXPECT_TRUE(curve->Controlpoint(2)->readOnly);
    EXPECT_FALSE(curve->Controlpoint(3)->readOnly);
    EXPECT_TRUE(curve->Controlpoint(2)->independent); // in-handle on the vertex
    curve->AppendVertex(P(15, 0, 0), P(20, 0, 0), P(25, 0, 0), true);
    curve->SetFinalVertex(P(35, 0, 0), P(40, 0, 0), P(40, 0, 0), false);
    EXPECT_EQ(curve->buildState, 2);
    EXPECT_EQ(curve->VertexCount(), 3);
    EXPECT_TRUE(curve->Controlpoint(8)->independent);
    EXPECT_TRUE(curve->Controlpoint(9)->readOnly);
    EXPECT_FALSE(curve->Controlpoint(7)->readOnly);
    EXPECT_EQ(AssertionRaised([&] { curve->AppendVertex(P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), false); }),
              "final vertex has already been set!@PiecewiseBezierCurve");
    ExpectNearPoint(curve->GetVertex(2), P(20, 0, 0), 0);
    // Asking past the last of the three vertices yields the origin, not an error.
    ExpectNearPoint(curve->GetVertex(4), P(0, 0, 0), 0);
    // Replacing the final vertex keeps the count.
    curve->SetFinalVertex(P(35, 0, 0), P(50, 0, 0), P(50, 0, 0), false);
    EXPECT_EQ(curve->ControlpointCount(), 9);
    // Index 0 asks for the whole length, any other index here for the distance from the start to
    // that vertex. The control points run forward along x, so the lengths are plain differences:
    // 20 to vertex 2, then 30 more.
    EXPECT_NEAR(curve->VertexDistance(0), 50, 1e-3);
    EXPECT_NEAR(curve->VertexDistance(2), 20, 1e-3);
    curve->DeleteVertex(2);
    EXPECT_EQ(curve->VertexCount(), 2);
}

// Length and draw point count have a sensible zero for a curve without pieces. A point has none,
// so asking for it is an assertion, directly as well as through a walk.
TEST(BezierCurve, OneVertexHasNoPieces) {
    auto curve = std::make_unique<FakeDrivepath>();
    curve->SetFirstVertex(P(0, 0, 0), P(1, 0, 1), P(2, 0, 2));
    EXPECT_EQ(curve->VertexDistance(0), 0);
    EXPECT_EQ(curve->DrawpointCount(), 0);
    EXPECT_EQ(AssertionRaised([&] { curve->GetPointAt(1); }),
              "a piecewise curve with no pieces!?@PiecewiseBezierCurve");
    EXPECT_EQ(AssertionRaised([&] { PiecewiseBezierCurveClass::Walk(*curve).PointAt(1); }),
              "a piecewise curve with no pieces!?@PiecewiseBezierCurve");
}

// A walk's points are GetPointAt's, out and back and beyond the ends, and again after the curve has
// been changed under it.
TEST(BezierCurve, WalkFindsTheCurvesOwnPointsAlsoAfterItChanges) {
    auto curve = MakeCurve({{P(-5, 0, 3), P(0, 0, 0), P(10, 0, 30)},
                            {P(30, 0, -20), P(40, 0, 0), P(50, 0, 10)},
                            {P(40, 3, 10), P(40, 3, 30), P(40, 3, 30)}});
    PiecewiseBezierCurveClass::Walk walk(*curve);
    // The comparison is exact, not within a tolerance: a walk may find its segment differently,
    // but it must end with the same floats.
    const auto same = [&](double d) {
        const ZvPointType w = walk.PointAt(d), g = curve->GetPointAt(d);
        EXPECT_TRUE(w.x == g.x && w.y == g.y && w.z == g.z) << d;
    };
    const double length = curve->VertexDistance(0);
    // Starts before the curve and runs past its end, so the behaviour beyond both ends is compared
    // too.
    for (double d = -1; d <= length + 1; d += 0.5)
        same(d);
    // The way back uses a different step, so it asks at other places and can jump over a segment.
    for (double d = length + 1; d >= -1; d -= 3.7)
        same(d);
    // The walk is asked first: anything else would bring the curve up to date for it.
    curve->SetVertex(2, P(60, 5, 0));
    same(20);
    for (double d = 0; d <= curve->VertexDistance(0); d += 0.5)
        same(d);
    // Removing vertices 3 and 2 leaves one vertex and no piece. The walk has to notice this itself
    // and not answer from the draw points it used before.
    curve->DeleteVertex(3);
    curve->DeleteVertex(2);
    EXPECT_EQ(AssertionRaised([&] { walk.PointAt(1); }),
              "a piecewise curve with no pieces!?@PiecewiseBezierCurve");
}

// The handles given here lie well off the straight lines, so a curve that still used them would
// miss the expected coordinates by far.
TEST(BezierCurve, FlavourZeroRunsStraightBetweenVertices) {
    auto curve = MakeCurve({{P(-5, 0, 3), P(0, 0, 0), P(10, 0, 30)},
                            {P(30, 0, -20), P(40, 0, 0), P(50, 0, 10)},
                            {P(40, 3, 10), P(40, 3, 30), P(40, 3, 30)}},
                           0);
    GLPointArray points;
    curve->GetDrawpointsAsGLPoints(points);
    // Two pieces of 32 segments share the draw point at their joint: 2 * 32 + 1 = 65. In this
    // zero-based array the joint is index 32, which both loops below check.
    ASSERT_EQ(points.size(), 65u);
    for (int i = 0; i <= 32; ++i)
        EXPECT_NEAR(points[size_t(i)].z, 0, 1e-5) << i;
    for (int i = 32; i <= 64; ++i)
        EXPECT_NEAR(points[size_t(i)].x, 40, 1e-4) << i;
    // 40 along x plus 30 along z. The rise of 3 in the second piece is left out, because this is a
    // plan distance.
    EXPECT_NEAR(curve->VertexDistance(0), 70, 1e-3);
    // Straight pieces have no curvature, also not at the ends.
    for (double d : {0.0, 12.5, 39.0, 70.0})
        EXPECT_EQ(curve->CurvatureAt(d), 0) << d;
}

TEST(BezierCurve, PointDirectionAndNearestByPlanDistance) {
    auto curve = StraightLine(100, 200, 100, 300);
    curve->SetVertex(2, P(100, 10, 300)); // height does not count in plan
    // The distance asked for is a plan distance: 25 of 100 is a quarter of the way, so the height
    // is a quarter of 10.
    ExpectNearPoint(curve->GetPointAt(25), P(100, 2.5, 225), 1e-3);
    ZvPointType dir = curve->GetDirectionAt(25);
    // The direction, unlike the distance, is a unit vector in space. The rise of 10 over 100
    // shortens its z part to about 0.995.
    EXPECT_NEAR(dir.z, 100 / std::hypot(100, 10), 1e-5);
    EXPECT_NEAR(curve->NearestDistance(TPoint2D{80, 260}), 60, 1e-3);
    // Positions before the start or past the end are answered with the nearest end, 0 here and 100
    // below.
    EXPECT_NEAR(curve->NearestDistance(TPoint2D{100, 150}), 0, 1e-9);
    EXPECT_NEAR(curve->NearestDistance(TPoint2D{100, 400}), 100, 1e-3);
}

TEST(BezierCurve, CurvatureOfQuarterCircleAndItsSign) {
    // The usual four-point approximation of a quarter circle of radius 50.
    const double r = 50, k = 0.5522847498 * r;
    // Turning the other way mirrors the curve in z, so the size of the curvature stays and its
    // sign changes.
    for (int turn : {1, -1}) {
        auto curve = MakeCurve({{P(0, 0, 0), P(0, 0, 0), P(k, 0, 0)},
                                {P(r, 0, turn * (r - k)), P(r, 0, turn * r), P(r, 0, turn * r)}});
        double length = curve->VertexDistance(0);
        // A quarter of the circumference is 78.54. The tolerance covers both the Bezier
        // approximation and the chords between draw points.
        EXPECT_NEAR(length, M_PI * r / 2, 0.02);
        double c = curve->CurvatureAt(length / 2);
        // The expected size is 1 / 50 = 0.02, to within one percent.
        EXPECT_NEAR(std::fabs(c), 1 / r, 0.01 / r);
        // Turning toward +z from +x is a turn to the right in the plan (z runs south).
        EXPECT_EQ(c > 0, turn == 1);
        EXPECT_EQ(curve->CurvatureRateAt(length / 2), 0);
    }
}

TEST(BezierCurve, CurvatureAtFirstSegmentOfLaterPiece) {
    // The second piece starts straight (its first three points in a line) and bends at its end:
    // just past the joint the curvature is near 0, not that of the piece's end.
    auto curve = MakeCurve({{P(0, 0, 0), P(0, 0, 0), P(50, 0, 0)},
                            {P(90, 0, 0), P(100, 0, 0), P(110, 0, 0)},
                            {P(120, 0, 0), P(130, 0, 40), P(130, 0, 40)}});
    // Vertex 2 is where the second piece begins, at distance 100.
    double joint = curve->VertexDistance(2), end = curve->VertexDistance(0);
    double atEnd = std::fabs(curve->CurvatureAt(end - 0.01));
    // The last three control points give an end curvature of 2/3 * 400 / 1700^1.5, about 0.0038.
    // Checking it first makes sure that a tenth of it, the limit below, is a real bound.
    EXPECT_GT(atEnd, 0.003);
    EXPECT_LT(std::fabs(curve->CurvatureAt(joint + 0.01)), 0.1 * atEnd);
}

// Draw points of pieces of `per` segments each, with the plan distances given (3D twice them).
struct SearchCase {
    const char* name;
    // The number of distances less one must be a multiple of this, or the draw points left over
    // belong to no piece.
    int32_t per;
    std::vector<double> distances; // places 1..
};

// Lays out draw points and piece records as a curve would, but with chosen distances, so that
// repeats and zero-length pieces can be put exactly where a search might go wrong.
void MakeDrawpoints(const SearchCase& c, TDrawpoints& points, TBezierCurveMakeInfo& info, int32_t& n) {
    // Place 0 is filler, here and in info, so that numbering starts at 1.
    points.assign(1, TDrawpoint{});
    for (double d : c.distances) {
        TDrawpoint p;
        p.planDistance = d;
        p.distance3D = 2 * d;
        points.push_back(p);
    }
    // There is one segment fewer than there are draw points.
    n = int32_t(c.distances.size() - 1) / c.per;
    info.assign(size_t(n) + 1, TBezierCurveMakeInfoItem{});
    // Neighbouring pieces share a draw point. With two segments each, piece 1 spans places 1 to 3
    // and piece 2 spans 3 to 5.
    for (int32_t k = 1; k <= n; ++k)
        info[size_t(k)] = TBezierCurveMakeInfoItem{k, 1 + (k - 1) * c.per, 1 + k * c.per};
}

// Scan is the reference. Bisect and FromHint must name the same segment even where several
// segments fit a distance equally well, as at repeated distances.
TEST(BezierCurve, SegmentSearchBisectsAsTheScanFinds) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    const SearchCase cases[] = {
        {"one piece", 4, {0, 1, 2, 3, 4}},
        {"repeated inside pieces", 4, {0, 1, 1, 1, 2, 2, 3, 3, 3}},
        {"repeated across a joint", 2, {0, 1, 2, 2, 2, 2, 3}},
        {"zero-length piece first", 2, {0, 0, 0, 5, 6}},
        {"zero-length piece last", 2, {0, 5, 6, 6, 6}},
        {"all equal", 3, {7, 7, 7, 7, 7, 7, 7}},
        {"single segments", 1, {0, 1, 1, 2, 2, 2, 3}},
    };
    for (const SearchCase& c : cases) {
        TDrawpoints points;
        TBezierCurveMakeInfo info;
        int32_t n = 0;
        MakeDrawpoints(c, points, info, n);
        // Bisecting relies on this order, so a case that broke it would not be a fair comparison.
        ASSERT_TRUE(drawpointsearch::DistancesNeverDecrease(points)) << c.name;
        // Every boundary, just beside it, between, beyond both ends and no number.
        std::vector<double> queries = {-1, -inf, inf, nan, 1e9};
        // The nearest doubles on either side of a boundary show whether the searches agree on
        // which segment owns the boundary itself.
        for (double d : c.distances)
            for (double q : {d, std::nextafter(d, -inf), std::nextafter(d, inf), d + 0.5})
                queries.push_back(q);
        for (bool plan : {true, false})
            for (double q : queries) {
                // The 3D distances are twice the plan ones. Doubling is exact in binary, so a
                // query on or just beside a boundary stays on or on the same side of it.
                const double along = plan ? q : 2 * q;
                int32_t scanPiece = -1, bisectPiece = -1;
                const int32_t scan = drawpointsearch::Scan(points, info, n, along, plan, &scanPiece);
                const int32_t bisect = drawpointsearch::Bisect(points, info, n, along, plan, &bisectPiece);
                EXPECT_EQ(bisect, scan) << c.name << " at " << along << (plan ? " plan" : " 3D");
                EXPECT_EQ(bisectPiece, scanPiece) << c.name << " at " << along << (plan ? " plan" : " 3D");
                // A walk's hint from anywhere, near or not, gives the same segment.
                for (int32_t start = -1; start <= int32_t(points.size()) + 1; ++start) {
                    // The hint is both read and rewritten, so it needs a fresh copy for each
                    // start. The starts include values below the first place and beyond the last.
                    int32_t hint = start;
                    EXPECT_EQ(drawpointsearch::FromHint(points, info, n, along, plan, hint), scan)
                        << c.name << " at " << along << " from " << start << (plan ? " plan" : " 3D");
                    // The segment found is left in the hint, from where the next search of a walk
                    // can begin.
                    EXPECT_EQ(hint, scan);
                }
            }
    }
}

// Checks the predicate that tells ordered distances from others. A NaN compares false with
// everything, so a test for "next less than previous" alone would let it through.
TEST(BezierCurve, SegmentSearchScansDistancesThatDecreaseOrAreNoNumber) {
    const double nan = std::nan("");
    for (const SearchCase& c :
         {SearchCase{"decreasing", 2, {0, 2, 1, 3, 4}}, SearchCase{"no number", 2, {0, 1, nan, 3, 4}}}) {
        TDrawpoints points;
        TBezierCurveMakeInfo info;
        int32_t n = 0;
        MakeDrawpoints(c, points, info, n);
        EXPECT_FALSE(drawpointsearch::DistancesNeverDecrease(points)) << c.name;
    }
    // Only the 3D distance out of order; a NaN in the first place.
    TDrawpoints points(4, TDrawpoint{});
    // The plan distances rise 0, 1, 2 while the 3D ones go 0, 5, 4, so checking the plan distances
    // alone would miss the drop.
    points[1].distance3D = 0, points[2].distance3D = 5, points[3].distance3D = 4;
    points[2].planDistance = 1, points[3].planDistance = 2;
    EXPECT_FALSE(drawpointsearch::DistancesNeverDecrease(points));
    // With this one value repaired both sequences are in order, which shows that the 3D distance
    // was the cause.
    points[3].distance3D = 6;
    EXPECT_TRUE(drawpointsearch::DistancesNeverDecrease(points));
    // The first place has no predecessor, so a NaN here is seen only if the first value is
    // examined too.
    points[1].planDistance = nan;
    EXPECT_FALSE(drawpointsearch::DistancesNeverDecrease(points));
}

TEST(BezierCurve, ArcLengthsMatchNumericIntegration) {
    std::ifstream in(std::string(KAVRO_TEST_DATA) + "/../curves/golden/bezier_golden.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A row holds a name, the vertices, the plan length and the 3D length. Vertices are
        // separated by bars, and each has nine numbers: x, y and z of in-handle, vertex and
        // out-handle.
        std::stringstream row(line);
        std::string name, vertexText, planText, text3D;
        std::getline(row, name, ',');
        std::getline(row, vertexText, ',');
        std::getline(row, planText, ',');
        std::getline(row, text3D, ',');
        std::vector<Vertex> vertices;
        std::stringstream vs(vertexText);
        std::string one;
        while (std::getline(vs, one, '|')) {
            std::stringstream n(one);
            Vertex v;
            for (auto& p : v) {
                n >> p.x >> p.y >> p.z;
                // The file gives three coordinates, so the fourth is filled in here.
                p.w = 1;
            }
            vertices.push_back(v);
        }
        for (int32_t perPiece : {32, 2048}) {
            auto curve = MakeCurve(vertices);
            // Set before the first query, since that query builds the draw points.
            curve->drawpointsPerPiece = perPiece;
            double plan = std::stod(planText), length3D = std::stod(text3D);
            // Chords fall short of the arc by O(n^-2).
            double tol = perPiece == 32 ? 2e-4 : 2e-6;
            // This query has to come before the next line, which reads the last draw point
            // directly.
            EXPECT_NEAR(curve->VertexDistance(0), plan, plan * tol) << name << " " << perPiece;
            EXPECT_NEAR(curve->drawpoints.back().distance3D, length3D, length3D * tol) << name;
            // A chord is never longer than its arc, so the sum may fall short but not exceed the
            // true length. The small allowance is for rounding.
            EXPECT_LE(curve->VertexDistance(0), plan + 1e-3);
        }
        ++rows;
    }
    // Without this a file holding nothing but comments would pass.
    EXPECT_GE(rows, 2);
}

TEST(BezierCurve, AutomaticHandles) {
    struct Case {
        float fraction;
        ZvPointType expected;
    };
    // Fractions are clamped to 0..1: 1.5 places the handle on the next vertex.
    for (const Case& c : {Case{0.25f, P(25, 0, 0)}, Case{1.5f, P(100, 0, 0)}, Case{1.0f, P(100, 0, 0)}}) {
        auto curve = std::make_unique<FakeDrivepath>();
        // The out-handle cannot be placed yet, because the next vertex is unknown. The fraction is
        // kept until then: 0.25 of the way to x = 100 gives 25.
        curve->SetFirstVertexWithHandleFraction(P(0, 0, 0), P(0, 0, 0), c.fraction);
        curve->SetFinalVertex(P(100, 0, 0), P(100, 0, 0), P(100, 0, 0), true);
        ExpectNearPoint(curve->Controlpoint(3)->position, c.expected, 1e-4);
        // The pending mark sits on the vertex's own control point, not on the handle.
        EXPECT_FALSE(curve->Controlpoint(2)->autoHandlePending);
        EXPECT_TRUE(curve->Controlpoint(3)->readOnly);
        EXPECT_TRUE(curve->Controlpoint(4)->readOnly);
    }
    // Appended vertex: in-handle toward the previous vertex; out-handle toward the next, then smoothed.
    auto curve = std::make_unique<FakeDrivepath>();
    curve->SetFirstVertex(P(0, 0, 0), P(0, 0, 0), P(0, 0, 0));
    // The previous vertex is known, so the in-handle is placed at once: 0.2 of the way from 100
    // back to 0 is 80. The out-handle has to wait for the next vertex.
    curve->AppendVertexWithHandleFraction(P(100, 0, 0), 2, 0.2f);
    ExpectNearPoint(curve->Controlpoint(4)->position, P(80, 0, 0), 1e-4);
    curve->SetFinalVertex(P(100, 0, 100), P(100, 0, 100), P(100, 0, 100), false);
    // Called for its effect: bringing the curve up to date also applies the smooth rule to the
    // handles read below.
    curve->VertexDistance(0);
    ExpectNearPoint(curve->Controlpoint(6)->position, P(100, 0, 20), 1e-4);
    // Smooth: the in-handle turned opposite the out-handle, its length kept.
    ExpectNearPoint(curve->Controlpoint(4)->position, P(100, 0, -20), 1e-4);
}

TEST(BezierCurve, SmoothRuleAndFlavourChanges) {
    auto curve = MakeCurve({{P(0, 0, 0), P(0, 0, 0), P(10, 0, 0)},
                            {P(40, 0, 0), P(50, 0, 0), P(60, 0, 10)},
                            {P(100, 0, 0), P(100, 0, 0), P(100, 0, 0)}});
    // An independent vertex keeps its handles apart. Changing to flavour 2 has to take this mark
    // away, or the smooth rule would pass the vertex by.
    curve->Controlpoint(5)->independent = true;
    curve->SetFlavour(2);
    EXPECT_FALSE(curve->Controlpoint(5)->independent);
    // The query applies the rule. The out-handle points along (10, 10) and the in-handle is 10
    // long, so each of its plan offsets becomes 7.07.
    curve->VertexDistance(0);
    // Opposite handle follows the out-handle's direction at its own plan length.
    ExpectNearPoint(curve->Controlpoint(4)->position, P(50 - 10 / std::sqrt(2.0), 0, -10 / std::sqrt(2.0)),
                    1e-4);
    // Moving a vertex carries its handles.
    curve->SetVertex(2, P(50, 0, 20));
    // The vertex moved by 20 in z, which takes the out-handle from z = 10 to z = 30.
    ExpectNearPoint(curve->Controlpoint(6)->position, P(60, 0, 30), 1e-4);
    // Flavours 0, 1 and 2 are used in these tests; 3 is refused.
    EXPECT_THROW(curve->SetFlavour(3), EAssertionFailed);
}

// Each control point's smooth rule applied in turn, as the handle rules of a whole curve are defined.
TEST(BezierCurve, HandleRulesOfAWholeCurveAreEachPointsRuleInTurn) {
    // At this vertex the rule moves the handle again at each of its three points, a last bit each time.
    const std::vector<Vertex> vertices{{P(0, 0, 0), P(0, 0, 0), P(40, 0, -60)},
                                       {P(105.125, 0, -140.375), P(93, 0, -97.75), P(109.375, 0, -98)},
                                       {P(200, 0, 0), P(200, 0, 0), P(200, 0, 0)}};
    // Both handles read-only: each handle follows the other in turn.
    for (const bool bothReadOnly : {false, true}) {
        SCOPED_TRACE(bothReadOnly);
        // Two equal curves, because both ways of applying the rules change the handles in place.
        auto whole = MakeCurve(vertices, 2), inTurn = MakeCurve(vertices, 2);
        for (auto* curve : {whole.get(), inTurn.get()})
            if (bothReadOnly) curve->Controlpoint(4)->readOnly = curve->Controlpoint(6)->readOnly = true;
        // The single call must leave the same floats as the rule applied to points 1, 2, 3 and so
        // on. Skipping a repeat or changing the order can alter the last bits, which the exact
        // comparison below would show.
        whole->ApplyAutomaticHandles();
        for (int32_t c = 1; c <= inTurn->ControlpointCount(); ++c)
            inTurn->ApplySmoothRule(c);
        for (int32_t c = 1; c <= whole->ControlpointCount(); ++c) {
            const ZvPointType &a = whole->Controlpoint(c)->position, &b = inTurn->Controlpoint(c)->position;
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "control point " << c;
        }
    }
}

TEST(BezierCurve, DrawPointsAreThePiecesOwnPoints) {
    // Parameters and control points that no binary fraction holds, so that every rounding shows.
    for (const int32_t per : {32, 7}) {
        SCOPED_TRACE(per);
        auto curve = MakeCurve({{P(0.1, 0.3, 0.7), P(1.3, 2.9, -0.7), P(13.37, 3.1, 9.9)},
                                {P(31.3, 1.7, 40.1), P(47.9, -0.3, 51.7), P(60.6, 2.2, 71.3)},
                                {P(81.7, 5.5, 70.1), P(99.1, 4.4, 88.8), P(99.1, 4.4, 88.8)}});
        curve->drawpointsPerPiece = per;
        // Besides checking the count, this builds the draw points and makeInfo that the loops
        // read. With 7 segments per piece there are 15.
        ASSERT_EQ(curve->DrawpointCount(), 2 * per + 1);
        for (int32_t k = 1; k <= 2; ++k)
            for (int32_t i = curve->makeInfo[k].firstDrawpoint + 1; i <= curve->makeInfo[k].lastDrawpoint; ++i) {
                const TDrawpoint& d = curve->drawpoints[size_t(i)];
                // Each piece is checked from its second draw point on, as a joint is also the end
                // of the piece before. With 7 segments, the second draw point of piece 2 has t =
                // 1/7. Dividing afresh, not adding up steps, keeps rounding errors from piling up.
                EXPECT_EQ(d.t, float(i - curve->makeInfo[k].firstDrawpoint) / float(per));
                const ZvPointType p = curve->PiecePoint(k, d.t);
                EXPECT_TRUE(d.point.x == p.x && d.point.y == p.y && d.point.z == p.z) << "draw point " << i;
            }
    }
}

TEST(BezierCurve, EndTangents) {
    auto curve =
        MakeCurve({{P(-1, 0, 0), P(0, 0, 0), P(0, 0, 0)}, {P(10, 0, 10), P(10, 0, 10), P(10, 0, 10)}});
    ZvPointType sp, sd, ep, ed;
    ASSERT_TRUE(curve->GetEndTangents(&sp, &sd, &ep, &ed));
    // The out-handle lies on the start vertex and gives no direction. The expected one runs from
    // the in-handle at x = -1 to the vertex, not toward the next vertex, which would be (0.71, 0,
    // 0.71).
    ExpectNearPoint(sd, P(1, 0, 0), 1e-6);
    ExpectNearPoint(ep, P(10, 0, 10), 0);
    // The end handles lie on the vertex: from the nearest earlier differing point.
    ExpectNearPoint(ed, P(std::sqrt(0.5), 0, std::sqrt(0.5)), 1e-6);
    auto unfinished = std::make_unique<FakeDrivepath>();
    unfinished->SetFirstVertex(P(0, 0, 0), P(0, 0, 0), P(0, 0, 0));
    // An unfinished curve is reported through the return value, not through an assertion.
    EXPECT_FALSE(unfinished->GetEndTangents(nullptr, nullptr, nullptr, nullptr));
}

TEST(BezierCurve, CrossingsAreListedOnceWithSide) {
    auto a = StraightLine(0, 0, 100, 0);
    auto b = StraightLine(50, -50, 50, 50);
    PiecewiseBezierCurve2DIntersectionArray crossings;
    // Starts at a value that is neither answer, so a side left unset would show.
    int32_t side = -1;
    a->FindIntersections2D(*b, crossings, side);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_NEAR(crossings[0].distanceOnThis, 50, 1e-3);
    EXPECT_NEAR(crossings[0].distanceOnOther, 50, 1e-3);
    ExpectNearPoint(crossings[0].pointOnOther, P(50, 0, 0), 1e-3);
    // The side tells which way the other curve crosses: b runs toward +z over a, which runs toward
    // +x. With the roles exchanged the answer becomes 0.
    EXPECT_EQ(side, 1);
    b->FindIntersections2D(*a, crossings, side);
    EXPECT_EQ(side, 0);
    // A crossing on a draw point is found by two segment pairs; it is listed once.
    auto c = StraightLine(50, 0, 50, 64); // crossing at a's draw point 17 and c's first point
    // The array still holds the previous answer. A count of 1 shows that the search starts the
    // list afresh and does not append to it.
    a->FindIntersections2D(*c, crossings, side);
    EXPECT_EQ(crossings.size(), 1u);
    auto far = StraightLine(0, 10, 100, 10);
    a->FindIntersections2D(*far, crossings, side);
    EXPECT_TRUE(crossings.empty());
}

// Every segment pair in order, no boxes: what the crossing search must answer.
void AllPairsCrossings(PiecewiseBezierCurveClass& a, PiecewiseBezierCurveClass& b,
                       PiecewiseBezierCurve2DIntersectionArray& crossings, int32_t& side) {
    crossings.clear();
    side = 0;
    // Asking for the counts brings both curves up to date before their draw points are read
    // directly.
    const int32_t n = a.DrawpointCount(), m = b.DrawpointCount();
    auto plan = [](const ZvPointType& p, const ZvPointType& q) {
        return std::hypot(double(p.x) - q.x, double(p.z) - q.z);
    };
    // i and j name the end point of a segment, hence the start at 2.
    for (int32_t i = 2; i <= n; ++i)
        for (int32_t j = 2; j <= m; ++j) {
            const TDrawpoint &a1 = a.drawpoints[size_t(i - 1)], &a2 = a.drawpoints[size_t(i)];
            const TDrawpoint &b1 = b.drawpoints[size_t(j - 1)], &b2 = b.drawpoints[size_t(j)];
            ZvPointType x{0, 0, 0, 1};
            if (!SegmentIntersectionXZ(a1.point, a2.point, b1.point, b2.point, x)) continue;
            // The distance along a curve is that of the segment's start plus the plan length from
            // there to the crossing.
            const double dA = a1.planDistance + plan(a1.point, x), dB = b1.planDistance + plan(b1.point, x);
            bool listed = false;
            // Both distances must be close for a crossing to count as listed. A curve that passes
            // one place twice has there two quite different distances. NaN distances match
            // nothing, so such crossings are kept one by one.
            for (const auto& c : crossings)
                listed = listed || (std::fabs(c.distanceOnThis - dA) <= 0.1 &&
                                    std::fabs(c.distanceOnOther - dB) <= 0.1);
            if (listed) continue;
            // The first crossing listed decides the side, so the order of the segment pairs
            // matters. Parallel directions give a product of 0 and count as side 1.
            if (crossings.empty()) {
                const double dx = double(a2.point.x) - a1.point.x, dz = double(a2.point.z) - a1.point.z;
                const double ex = double(b2.point.x) - b1.point.x, ez = double(b2.point.z) - b1.point.z;
                if (dz * ex - dx * ez <= 0) side = 1;
            }
            // The points are taken from the curves at the distances, not from x, so that they can
            // be compared bit for bit with those of the search.
            crossings.push_back({a.GetPointAt(dA), b.GetPointAt(dB), dA, dB});
        }
}

TEST(BezierCurve, CrossingSearchAnswersAsAllPairs) {
    // Waves of ten vertices crossing a line, each other and themselves (a loop).
    auto wave = [](double phase, double amplitude) {
        std::vector<Vertex> v;
        for (int k = 0; k < 10; ++k) {
            const ZvPointType p = P(20 * k, 0, amplitude * std::sin(k + phase));
            // Handles 8 to either side at the vertex's own z make the wave level at each vertex.
            v.push_back({P(20 * k - 8, 0, p.z), p, P(20 * k + 8, 0, p.z)});
        }
        return MakeCurve(v);
    };
    auto loop = MakeCurve({{P(0, 0, 0), P(0, 0, 0), P(60, 0, 0)},
                           {P(60, 0, 40), P(30, 0, 40), P(0, 0, 40)},
                           {P(0, 0, 10), P(40, 0, -20), P(40, 0, -20)}});
    auto waveA = wave(0, 30), waveB = wave(1.5, 25), line = StraightLine(-10, 3, 200, -3);
    auto backwards = StraightLine(200, 1, -10, -1);
    auto stray = wave(0.5, 20);
    // Control point 8 is vertex 3, so the pieces on both sides of it are spoiled while the rest of
    // the wave still crosses normally.
    stray->SetControlpoint(8, P(std::nan(""), 0, 0)); // draw points that are no number
    // Segments are boxed in runs of eight: one segment alone, one run exactly, and a run and one more.
    auto chord = StraightLine(30, -40, 50, 40), eight = StraightLine(90, -40, 70, 40);
    auto nine = StraightLine(150, 40, 130, -40);
    // Set before the first query, so that the draw points are built with these counts.
    chord->drawpointsPerPiece = 1, eight->drawpointsPerPiece = 8, nine->drawpointsPerPiece = 9;
    ASSERT_EQ(chord->DrawpointCount(), 2);
    ASSERT_EQ(nine->DrawpointCount(), 10);
    // Both orders occur, because the two curves play different parts. Some curves meet themselves,
    // where neighbouring segments touch at their shared draw point.
    const std::pair<PiecewiseBezierCurveClass*, PiecewiseBezierCurveClass*> pairs[] = {
        {waveA.get(), waveB.get()},     {waveB.get(), waveA.get()}, {waveA.get(), line.get()},
        {line.get(), waveB.get()},      {waveA.get(), waveA.get()}, {loop.get(), loop.get()},
        {backwards.get(), waveA.get()}, {loop.get(), line.get()},   {stray.get(), waveA.get()},
        {waveB.get(), stray.get()},     {chord.get(), waveA.get()}, {waveB.get(), chord.get()},
        {eight.get(), waveA.get()},     {waveB.get(), eight.get()}, {nine.get(), waveA.get()},
        {waveB.get(), nine.get()},
    };
    size_t found = 0;
    for (size_t pair = 0; pair < std::size(pairs); ++pair) {
        const auto [a, b] = pairs[pair];
        PiecewiseBezierCurve2DIntersectionArray got, want;
        int32_t gotSide = -1, wantSide = -1;
        // The search runs before the reference, so for the first pair it has to bring the curves
        // up to date itself.
        a->FindIntersections2D(*b, got, gotSide);
        AllPairsCrossings(*a, *b, want, wantSide);
        // Stops here on a mismatch, since the loop below indexes both lists by the same number.
        ASSERT_EQ(got.size(), want.size()) << "pair " << pair;
        EXPECT_EQ(gotSide, wantSide) << "pair " << pair;
        for (size_t c = 0; c < got.size(); ++c) {
            // Crossings through the stray curve's points carry no-number distances on both sides.
            auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
            EXPECT_TRUE(same(got[c].distanceOnThis, want[c].distanceOnThis))
                << "pair " << pair << " crossing " << c;
            EXPECT_TRUE(same(got[c].distanceOnOther, want[c].distanceOnOther))
                << "pair " << pair << " crossing " << c;
            // And their points are the curves' own at those distances, bit for bit.
            EXPECT_EQ(std::memcmp(&got[c].pointOnThis, &want[c].pointOnThis, sizeof(ZvPointType)), 0)
                << "pair " << pair << " crossing " << c;
            // Bytes are compared because a NaN coordinate would be unequal even to itself.
            EXPECT_EQ(std::memcmp(&got[c].pointOnOther, &want[c].pointOnOther, sizeof(ZvPointType)), 0)
                << "pair " << pair << " crossing " << c;
        }
        found += got.size();
    }
    EXPECT_GT(found, 20u) << "the curves cross often enough to show the order";
}

TEST(BezierCurve, TransformedAndPlanPointArrays) {
    auto curve = StraightLine(10, 0, 20, 0);
    GLPointArray points(3);
    // Turns the curve by 90 degrees about its start at (10, 0) and appends it backwards. The far
    // end, 10 along x from there, becomes 10 along z and comes first.
    curve->AppendTransformedDrawpoints(TPoint2D{10, 0}, 3, points, true, M_PI / 2);
    // The three points already there are kept, followed by the 33 of one piece.
    ASSERT_EQ(points.size(), 36u);
    ExpectNearPoint(points[3], P(10, 0, 10), 1e-4);
    ExpectNearPoint(points[35], P(10, 0, 0), 1e-4);
    ZvPointArray plan;
    curve->AppendDrawpointsToPointArray(plan, false);
    ASSERT_EQ(plan.size(), 33u);
    // Without reversal the start of the line comes first.
    EXPECT_EQ(plan[0].x, 10);
}

TEST(BezierCurve, CopyShapeAndAppendControlpoints) {
    auto source = StraightLine(0, 0, 10, 0);
    source->style = 3;
    auto copy = std::make_unique<FakeDrivepath>();
    // A width of its own that must not survive the copying.
    copy->planLineWidth = 4;
    copy->CopyShapeFrom(*source);
    EXPECT_EQ(copy->buildState, 2);
    EXPECT_EQ(copy->style, 3);
    EXPECT_EQ(copy->planLineWidth, 1);
    EXPECT_NEAR(copy->VertexDistance(0), 10, 1e-4);
    source->SetVertex(2, P(30, 0, 0));
    EXPECT_NEAR(copy->VertexDistance(0), 10, 1e-4); // a clone, not shared
    BezierControlpointsClass other(nullptr);
    copy->AppendControlpointsTo(other);
    // Two vertices of three control points each.
    EXPECT_EQ(other.GetCount(), 6);
    auto unfinished = std::make_unique<FakeDrivepath>();
    // The source must be finished; this one has no vertices.
    EXPECT_THROW(copy->CopyShapeFrom(*unfinished), EAssertionFailed);
}

TEST(BezierControlpoints, WrapAroundIndex) {
    BezierControlpointsClass points(nullptr);
    points.SetCount(3);
    // Without wrapping, a place past the count is a range error.
    EXPECT_THROW(points.Item(4), ERangeError);
    points.wrapAround = true;
    // Whole rounds of 3 are taken off: 7 becomes 4, then 1.
    EXPECT_EQ(points.Item(7), points.Item(1));
    // Wrapping works upward from the end. Place 0 stays an error.
    EXPECT_THROW(points.Item(0), ERangeError);
}

// A place holding no control point, or an object of another class, is no control point: read in range
// or wrapped to.
TEST(BezierControlpoints, APlaceWithoutAControlPointIsAnError) {
    BezierControlpointsClass points(nullptr);
    points.SetCount(4);
    // SetCount has filled the places with objects, so this one is freed before its pointer is
    // cleared.
    delete points.Elements[2];
    points.Elements[2] = nullptr;
    points.SetItem(2, new DBObjectClass(&points));
    delete points.Elements[3];
    points.Elements[3] = nullptr;
    EXPECT_THROW(points.Item(2), EInvalidCast);
    EXPECT_THROW(points.Item(3), EInvalidCast);
    EXPECT_NE(points.Item(1), nullptr);
    points.wrapAround = true;
    // With four places, 6 wraps to 2, the object of the other class. The class check therefore has
    // to follow the wrapping.
    EXPECT_THROW(points.Item(6), EInvalidCast);
    EXPECT_EQ(points.Item(5), points.Item(1));
}

namespace {

std::unique_ptr<DBObjectClass> ReadScene(const std::string& body) {
    // The body is preceded by the product and version lines of a scene file. The stream is
    // declared before the reader, so it outlives it.
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.00.43\"\n" + body);
    // The classes must be registered before reading, so that the names in the text can be turned
    // into objects.
    EnsureSceneClassesRegistered();
    ImportClass reader(stream);
    // Ownership passes to the caller; the reader itself ends with this function.
    return reader.TakeTopObject();
}

} // namespace

// The first index is the control point, the second the coordinate, from 1 for x to 4 for w. The
// keys height1 and road1 are accepted too, though nothing below looks at their values.
TEST(BezierScene, ControlPointArrayKeys) {
    auto top = ReadScene(R"(curveBackup = BezierControlpointsClass
  point.size = 6
  point.point[1][1] = -1
  point.point[2][3] = 2.5
  point.point[5][1] = 10
  point.point[5][4] = 1
  point.independent[2] = 1
  point.ignore[3] = 1
  height1 = 4
  point.road1[2] = 7
end BezierControlpointsClass
)");
    auto* points = ZvAs<BezierControlpointsClass>(top.get());
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->GetCount(), 6);
    EXPECT_EQ(points->Item(1)->position.x, -1);
    EXPECT_EQ(points->Item(2)->position.z, 2.5f);
    EXPECT_TRUE(points->Item(2)->independent);
    EXPECT_TRUE(points->Item(3)->readOnly);
    EXPECT_EQ(points->Item(4)->position.w, 1); // new points start at (0, 0, 0, 1)

    auto curve = std::make_unique<FakeDrivepath>();
    ImportVariantClass flavour;
    flavour.SetNumber(1);
    curve->ImportField("Flavour", {}, flavour);
    ImportVariantClass value;
    // The array is handed over here, so the plain pointer taken from it above is not used again.
    value.SetObject(std::move(top));
    ASSERT_TRUE(curve->ImportField("BezierPoints", {}, value));
    // Importing a whole array finishes the curve at once, without the vertex calls.
    EXPECT_EQ(curve->buildState, 2);
    EXPECT_EQ(curve->GetVertex(2).x, 10);
    // Vertex 1 is at z = 2.5 and vertex 2 at x = 10. The straight line between them is already
    // 10.3 long.
    EXPECT_GT(curve->VertexDistance(0), 10);
}

// Four points hold one piece without the two outermost handles. These are added as copies of the
// end vertices, which makes 1, 2, 3, 4 into 1, 1, 2, 3, 4, 4.
TEST(BezierScene, OlderArrayGetsEndHandlesOnItsVertices) {
    auto top = ReadScene(R"(curveBackup = BezierControlpointsClass
  point.size = 4
  point.point[1][1] = 1
  point.point[2][1] = 2
  point.point[3][1] = 3
  point.point[4][1] = 4
end BezierControlpointsClass
)");
    auto curve = std::make_unique<FakeDrivepath>();
    ImportVariantClass value;
    value.SetObject(std::move(top));
    // The key matters: four points under this one are widened to six, while the next test gives
    // four under BezierPoints and gets an error.
    curve->ImportField("controlPoint", {}, value);
    ASSERT_EQ(curve->ControlpointCount(), 6);
    const float expected[] = {1, 1, 2, 3, 4, 4};
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(curve->Controlpoint(c)->position.x, expected[c - 1]) << c;
}

TEST(BezierScene, BadFileContentIsAnError) {
    struct Case {
        const char* body;
    };
    // Covers impossible sizes, places 0 and 3 of 2, a fifth coordinate, a key without its indices,
    // a flag beyond the last place and an item of the wrong class.
    const Case cases[] = {
        {"  point.size = -1\n"},
        {"  point.size = 99999999\n"},
        {"  point.size = 2\n  point.point[3][1] = 1\n"},
        {"  point.size = 2\n  point.point[1][5] = 1\n"},
        {"  point.size = 2\n  point.point[0][1] = 1\n"},
        {"  point.size = 2\n  point.point = 1\n"},
        {"  point.size = 2\n  point.ignore[9] = 1\n"},
        {"  arrayCount = 2\n  arrayItem[1] = DBObjectArrayClass\n  end DBObjectArrayClass\n"},
    };
    for (const Case& c : cases) {
        std::string body = std::string("curveBackup = BezierControlpointsClass\n") + c.body +
                           "end BezierControlpointsClass\n";
        // The kind of exception is left open, as the cases fail for different reasons.
        EXPECT_ANY_THROW(ReadScene(body)) << c.body;
    }
    // A count that is no multiple of three is reported by the first query.
    auto top =
        ReadScene("curveBackup = BezierControlpointsClass\n  point.size = 4\nend BezierControlpointsClass\n");
    auto curve = std::make_unique<FakeDrivepath>();
    ImportVariantClass value;
    value.SetObject(std::move(top));
    // The import itself accepts the four points, so the error appears at the query that follows.
    curve->ImportField("BezierPoints", {}, value);
    EXPECT_THROW(curve->VertexDistance(0), EAssertionFailed);
    ImportVariantClass other;
    other.SetObject(std::make_unique<DBObjectArrayClass>(nullptr));
    // A general object array is refused at once, by its class and not by its contents.
    EXPECT_THROW(curve->ImportField("BezierPoints", {}, other), EInvalidCast);
}

namespace {

struct PlanBox {
    PlanBox() {
        box.SetSize(200, 200);
        // World window (top, left, bottom, right) over plan x 0..100 and flipped z.
        TPoint2D a = FlipToPlan(TPoint2D{0, 0});
        // The window spans 200 world units each way over 200 pixels, so one unit is about one
        // pixel. The top is the larger y, as z is flipped.
        box.SetWorldWindow(WorldWindowType{a.y + 50, a.x - 50, a.y - 150, a.x + 150});
        box.ClearDrawing(true);
    }
    // Uses the same flip as the window, so a test can name a place in curve coordinates and look
    // at its pixel.
    TPoint Pixel(const ZvPointType& p) const { return box.PointToPixel(FlipToPlan(TPoint2D{p.x, p.z})); }
    uint32_t At(const TPoint& p) const { return box.ControlSurface().Pixel(p.x, p.y); }
    TZvPaintBox box;
};

} // namespace

TEST(BezierDrawing, PlanCurveVerticesAndClickRegions) {
    PlanBox v;
    auto curve = MakeCurve({{P(0, 0, 0), P(0, 0, 0), P(20, 0, 0)},
                            {P(40, 0, 0), P(50, 0, 0), P(60, 0, 0)},
                            {P(100, 0, 0), P(100, 0, 0), P(100, 0, 0)}});
    curve->Draw2D(&v.box, 2, 0, nullptr);
    // Drive paths: vertices in list 9, segments in list 68.
    ClickListClass* segments = v.box.ClickList(68);
    ASSERT_NE(segments, nullptr);
    // Two pieces of 32 segments, each with its own click region.
    EXPECT_EQ(segments->Count(), 64);
    // x = 75 is halfway along the second piece, well away from the vertex markers.
    TPoint mid = v.Pixel(P(75, 0, 0));
    int32_t hit = segments->Find(mid.x, mid.y);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(segments->GetClick(hit)->Tag, 2); // the piece number
    ClickListClass* vertices = v.box.ClickList(9);
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->Count(), 3);
    TPoint middle = v.Pixel(P(50, 0, 0));
    // A vertex is tagged with its control point number: vertex 2 is control point 5.
    EXPECT_EQ(vertices->GetClick(vertices->Find(middle.x, middle.y))->Tag, 5);
    // The curve runs level through the vertex, so a pixel 3 above it shows the marker and not the
    // line.
    EXPECT_EQ(v.At(TPoint{middle.x, middle.y - 3}), ColorToArgb(clBlue));
    TPoint onCurve = v.Pixel(P(25, 0, 0));
    EXPECT_EQ(v.At(onCurve), ColorToArgb(clBlack));
    // Dimmed curves are silver and register no segments.
    PlanBox dimmed;
    curve->Draw2D(&dimmed.box, 2, 2, nullptr);
    // The second box has the same window, so the pixel worked out for the first one still lies on
    // the curve.
    EXPECT_EQ(dimmed.At(onCurve), ColorToArgb(0xC0C0C0));
    ClickListClass* none = dimmed.box.ClickList(68);
    // A list that was not created and one that is empty both count as no segments.
    EXPECT_TRUE(none == nullptr || none->Count() == 0);
}
