/*
 * Exercises the piecewise Hermite curve from knots to pixels: tangents, closing, edits, sampling,
 * distance queries, scene import and plan drawing. Curves are mostly built by one helper that
 * appends knots while updates are suspended, then resumes them, which samples the pieces. The
 * queries read those samples, so a curve must be resumed before its lengths or points are asked
 * for. Expected values are worked out by hand from simple knots, except for the arc lengths, which
 * come from a golden file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/support/CurveTestSupport.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "view/controls/ButtonHelper.h"
#include "view/plan/ZvPaintBox.h"

namespace {

// The casts are needed because braces refuse to narrow a double to a float; the fourth component
// is always 1.
ZvPointType H(double x, double y, double z) {
    return ZvPointType{float(x), float(y), float(z), 1};
}

// Closing comes after the last append, since appending to a closed curve raises an assertion.
// Updates resume last, so sampling sees the finished chain.
std::unique_ptr<PiecewiseHermiteCurveClass> MakeHermite(const std::vector<ZvPointType>& points,
                                                        bool closed = false) {
    auto curve = std::make_unique<PiecewiseHermiteCurveClass>(nullptr);
    for (const ZvPointType& p : points)
        curve->AppendVertex(p, false);
    curve->SetClosed(closed);
    curve->SetUpdatesSuspended(false);
    return curve;
}


} // namespace

TEST(HermiteCurve, AutomaticTangents) {
    auto curve = MakeHermite({H(0, 0, 0), H(10, 0, 0)});
    // Only a previous knot and none before it.
    ExpectNearPoint(curve->Knots(2)->tangent, H(10, 0, 0), 1e-5);
    curve = MakeHermite({H(0, 0, 0), H(10, 0, 0), H(20, 0, 10)});
    // First knot of three: 2 p(2) - 1.5 p(1) - 0.5 p(3).
    ExpectNearPoint(curve->Knots(1)->tangent, H(10, 0, -5), 1e-5);
    // A knot with two neighbours takes half the span between them: ((20, 0, 10) - (0, 0, 0)) / 2 =
    // (10, 0, 5).
    ExpectNearPoint(curve->Knots(2)->tangent, H(10, 0, 5), 1e-5);
    // Moving the third knot refreshes the first knot's tangent.
    curve->SetVertex(3, H(20, 0, 30));
    // Only the p(3) term changes: z becomes -0.5 * 30 = -15, though the edit was two knots away.
    ExpectNearPoint(curve->Knots(1)->tangent, H(10, 0, -15), 1e-5);
}

TEST(HermiteCurve, ClosedCurveOfThreeKnots) {
    auto curve = MakeHermite({H(0, 0, 0), H(40, 0, 0), H(20, 0, 30)}, true);
    EXPECT_EQ(curve->VertexCount(), 3);
    int pieces = 0;
    // A closed curve has as many pieces as knots, the third running from knot 3 back to knot 1; an
    // open one would have two.
    for (int i = 1; i <= 3; ++i)
        pieces += curve->Knots(i)->downstream != nullptr;
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(curve->Knots(3)->Next(), curve->Knots(1));
    // Both neighbours exist for every knot of a closed curve.
    ExpectNearPoint(curve->Knots(1)->tangent, H(10, 0, -15), 1e-5);
    double total = curve->VertexDistance(0);
    // Distances past the total wrap round, so 30 m into a second lap is the same point as 30 m
    // into the first.
    ExpectNearPoint(curve->GetPointAt(total + 30), curve->GetPointAt(30), 1e-3);
    curve->SetClosed(false);
    EXPECT_EQ(curve->Knots(3)->downstream, nullptr);
    // Once open, the curve no longer wraps: a distance beyond the end gives exactly the last knot.
    ExpectNearPoint(curve->GetPointAt(curve->VertexDistance(0) + 30), H(20, 0, 30), 0);
}

// Edits that would put knots too close together beep and leave the curve unchanged, while calls
// with a bad index, or on a closed curve, raise an assertion.
TEST(HermiteCurve, EditingRefusalsBeep) {
    auto curve = MakeHermite({H(0, 0, 0), H(10, 0, 0), H(20, 0, 0)});
    int beeps = ControlBeepCount();
    curve->SetVertex(2, H(0.9, 0, 0)); // 0.9 m from the first knot
    EXPECT_EQ(ControlBeepCount(), beeps + 1);
    ExpectNearPoint(curve->GetVertex(2), H(10, 0, 0), 0);
    // Half a metre from the last knot at x = 20, so it is refused and the count stays at three.
    curve->AppendVertex(H(20.5, 0, 0), true);
    EXPECT_EQ(curve->VertexCount(), 3);
    // Half a metre from the knot at x = 10. This is the third refusal, hence three beeps in total
    // below.
    curve->InsertVertex(H(10.5, 0, 0), 1);
    EXPECT_EQ(curve->VertexCount(), 3);
    EXPECT_EQ(ControlBeepCount(), beeps + 3);
    // About 7.1 m from both neighbours, so it is accepted; inserting after knot 1 makes it knot 2.
    curve->InsertVertex(H(5, 0, 5), 1);
    EXPECT_EQ(curve->VertexCount(), 4);
    ExpectNearPoint(curve->GetVertex(2), H(5, 0, 5), 0);
    curve->DeleteVertex(2);
    EXPECT_EQ(curve->VertexCount(), 3);
    EXPECT_EQ(AssertionRaised([&] { curve->DeleteVertex(7); }),
              "delete called for non-existent vertex@PiecewiseHermiteCurve");
    EXPECT_EQ(AssertionRaised([&] { curve->Knots(0); }),
              "specify \"1\" to get the 1st knot...@PiecewiseHermiteCurve");
    // An index past the end gives null, unlike index 0, which asserts, so a caller can walk the
    // knots until null.
    EXPECT_EQ(curve->Knots(9), nullptr);
    curve->SetClosed(true);
    EXPECT_EQ(AssertionRaised([&] { curve->AppendVertex(H(50, 0, 0), false); }),
              "how come we're appending a vertex to an already-closed curve?@PiecewiseHermiteCurve");
}

TEST(HermiteCurve, SamplingAtSpacing) {
    // A straight piece of 10.5 m: draw points 1 m apart and a last one at t = 1.
    auto curve = std::make_unique<PiecewiseHermiteCurveClass>(nullptr);
    curve->SetEditableTangents(true);
    // With both tangents equal to the chord, the Hermite form reduces to p(t) = 10.5 t, so equal
    // steps in t are equal steps in distance.
    curve->AppendVertexWithTangent(H(0, 0, 0), H(10.5, 0, 0));
    curve->AppendVertexWithTangent(H(10.5, 0, 0), H(10.5, 0, 0));
    curve->SetUpdatesSuspended(false);
    const TDrawpoints& dps = curve->Knots(1)->downstream->drawpoints;
    // Points at 0, 1, ... 10 m make eleven, and the end at 10.5 m is the twelfth. The loop below
    // leaves out that last gap, which is only half a metre.
    ASSERT_EQ(dps.size(), 12u);
    for (size_t i = 1; i + 1 < dps.size(); ++i)
        EXPECT_NEAR(dps[i].distance3D - dps[i - 1].distance3D, 1.0, 0.011) << i;
    EXPECT_EQ(dps.back().t, 1.0f);
    EXPECT_NEAR(curve->Length3D(), 10.5, 1e-4);
    EXPECT_NEAR(curve->VertexDistance(0), 10.5, 1e-4);
    ExpectNearPoint(curve->PointAtDistance3D(4.25), H(4.25, 0, 0), 0.02);
}

TEST(HermiteCurve, SuspendedPiecesSampleWhenResumed) {
    auto curve = std::make_unique<PiecewiseHermiteCurveClass>(nullptr);
    curve->AppendVertex(H(0, 0, 0), false);
    curve->AppendVertex(H(30, 0, 0), false);
    // The piece already exists while updates are suspended but is only marked; resuming samples it
    // and clears the mark.
    EXPECT_TRUE(curve->Knots(1)->downstream->needsResampling);
    curve->SetUpdatesSuspended(false);
    EXPECT_FALSE(curve->Knots(1)->downstream->needsResampling);
    EXPECT_NEAR(curve->VertexDistance(0), 30, 1e-3);
    EXPECT_NEAR(curve->boundingCentre.x, 15, 1e-3);
    EXPECT_NEAR(curve->boundingRadius, 15, 1e-3);
}

TEST(HermiteCurve, QueriesAndOneKnot) {
    auto one = std::make_unique<PiecewiseHermiteCurveClass>(nullptr);
    one->AppendVertex(H(5, 0, 5), false);
    // One knot has no piece to search, so the answer is the largest 32-bit signed integer instead
    // of a distance.
    EXPECT_EQ(one->NearestDistance(TPoint2D{0, 0}), 2147483647.0);
    auto curve = MakeHermite({H(0, 0, 0), H(50, 5, 0)});
    ZvPointType d = curve->GetDirectionAt(25);
    // The knots differ by 5 m in height, and the direction is the unit vector in space: 50 /
    // 50.25, or about 0.995.
    EXPECT_NEAR(d.x, 50 / std::hypot(50, 5), 1e-4);
    EXPECT_EQ(curve->CurvatureAt(25), 0);
    // Distance runs along the slope, so plan x = 20 lies 20 * 50.25 / 50 = 20.1 m along. The
    // tolerance allows for answers that fall on draw points.
    EXPECT_NEAR(curve->NearestDistance(TPoint2D{20, 3}), 20.1, 0.15); // draw point index times spacing
    // Past the end of an open curve: the last knot and its exit tangent.
    ExpectNearPoint(curve->GetPointAt(80), H(50, 5, 0), 0);
    EXPECT_EQ(curve->CurvatureRateAt(80), 0);
}

// Each data row holds a name, the knots, the plan length and the length in space, separated by
// commas. Knots are parted by '|' and their coordinates by spaces.
TEST(HermiteCurve, CurvatureOfAnArcAndArcLengthsAgainstGolden) {
    std::ifstream in(std::string(KAVRO_TEST_DATA) + "/../curves/golden/hermite_golden.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream row(line);
        std::string name, knotText, planText, text3D;
        std::getline(row, name, ',');
        std::getline(row, knotText, ',');
        std::getline(row, planText, ',');
        std::getline(row, text3D, ',');
        std::vector<ZvPointType> knots;
        std::stringstream ks(knotText);
        std::string one;
        while (std::getline(ks, one, '|')) {
            std::stringstream n(one);
            ZvPointType p{0, 0, 0, 1};
            n >> p.x >> p.y >> p.z;
            knots.push_back(p);
        }
        // A name containing "closed" is what makes the row's curve closed.
        auto curve = MakeHermite(knots, name.find("closed") != std::string::npos);
        // Chords of about a metre fall short of the arc by a small part.
        EXPECT_NEAR(curve->Length3D(), std::stod(text3D), std::stod(text3D) * 2e-4) << name;
        // The tolerances are relative: for a length of 100 m, 0.2 m in plan and 0.02 m in space.
        EXPECT_NEAR(curve->VertexDistance(0), std::stod(planText), std::stod(planText) * 2e-3) << name;
        ++rows;
    }
    // Without this, a file holding only comments would pass with nothing compared.
    EXPECT_GE(rows, 2);
}

// The knots are nested in the text, each inside the one before it, and must come back as a chain
// of three. Coordinates left out, such as the second knot's Position2, are part of the case.
TEST(HermiteScene, KnotChainFromFile) {
    const std::string text = R"(product = "KavroRoad"
version = "2.00.43"
curveBackup = PiecewiseHermiteCurveClass
  FirstVertex = PiecewiseHermiteCurveKnotClass
    Position0 = 0
    Position2 = 0
    Locked = 1
    DownstreamVertex = PiecewiseHermiteCurveKnotClass
      Position0 = 40
      DownstreamVertex = PiecewiseHermiteCurveKnotClass
        Position0 = 40
        Position2 = 40
        Tangent0 = 0
        Tangent2 = 20
      end PiecewiseHermiteCurveKnotClass
    end PiecewiseHermiteCurveKnotClass
  end PiecewiseHermiteCurveKnotClass
  ClosedCurve = 1
end PiecewiseHermiteCurveClass
)";
    TMemoryStream stream(text);
    EnsureSceneClassesRegistered();
    ImportClass reader(stream);
    auto* curve = ZvAs<PiecewiseHermiteCurveClass>(reader.TopObject());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->VertexCount(), 3);
    EXPECT_TRUE(curve->IsClosed());
    EXPECT_TRUE(curve->GetVertexLocked(1));
    // The text gives no tangent for this knot, so it stays automatic.
    EXPECT_TRUE(curve->Knots(1)->autoTangent);
    EXPECT_FALSE(curve->Knots(3)->autoTangent); // the last knot keeps the tangent read
    ExpectNearPoint(curve->Knots(3)->tangent, H(0, 0, 20), 1e-5);
    curve->SetUpdatesSuspended(false);
    // The straight sides alone come to 40 + 40 + 56.6 = 136.6 m. Without the closing piece the
    // chords would give only 80 m.
    EXPECT_GT(curve->VertexDistance(0), 120);
    auto copy = curve->Clone(nullptr, false, nullptr);
    auto* c = ZvAs<PiecewiseHermiteCurveClass>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->VertexCount(), 3);
    EXPECT_TRUE(c->IsClosed());
    // A knot can't be cloned by itself; the chain is copied through its curve, as above.
    EXPECT_THROW(curve->Knots(1)->Clone(nullptr, false, nullptr), EAssertionFailed);
}

TEST(HermiteScene, BadChainsAreErrors) {
    // The first body puts a curve where the first knot belongs, the second a Bezier control point
    // where the next knot belongs.
    const char* bodies[] = {
        "curveBackup = PiecewiseHermiteCurveClass\n  FirstVertex = PiecewiseHermiteCurveClass\n  end "
        "PiecewiseHermiteCurveClass\nend PiecewiseHermiteCurveClass\n",
        "curveBackup = PiecewiseHermiteCurveClass\n  FirstVertex = PiecewiseHermiteCurveKnotClass\n    "
        "DownstreamVertex = BezierControlpointClass\n    end BezierControlpointClass\n  end "
        "PiecewiseHermiteCurveKnotClass\nend PiecewiseHermiteCurveClass\n",
    };
    for (const char* body : bodies) {
        TMemoryStream stream(std::string("product = \"KavroRoad\"\nversion = \"2.00.43\"\n") + body);
        EnsureSceneClassesRegistered();
        // Reading happens in the constructor, so declaring the reader is enough to raise the
        // error.
        EXPECT_ANY_THROW(ImportClass reader(stream)) << body;
    }
}

TEST(HermiteDrawing, PlanKnotsAndNudgedDrawing) {
    TZvPaintBox box;
    box.SetSize(200, 200);
    TPoint2D a = FlipToPlan(TPoint2D{0, 0});
    // The window spans 200 m each way over 200 pixels, so one pixel is one metre and the curve
    // from 0 to 100 lies well inside it.
    box.SetWorldWindow(WorldWindowType{a.y + 50, a.x - 50, a.y - 150, a.x + 150});
    box.ClearDrawing(true);
    auto curve = MakeHermite({H(0, 0, 0), H(50, 0, 0), H(100, 0, 0)});
    curve->SetVertexLocked(2, true);
    curve->Draw2D(&box, 0, 0, nullptr);
    EXPECT_EQ(box.ClickListCount(), 0); // the base class registers no click regions
    // Halfway between the first two knots, clear of their markers, so the pixel shows the line
    // itself. As a TColor, 0xFF is red.
    TPoint mid = box.PointToPixel(FlipToPlan(TPoint2D{25, 0}));
    EXPECT_EQ(box.ControlSurface().Pixel(mid.x, mid.y), ColorToArgb(0xFF));
    // The rectangle is read after Draw2D because drawing sets it, in pixels.
    TRect r = curve->Knots(2)->planRect;
    EXPECT_EQ(r.Width(), 8);
    EXPECT_THROW(curve->Draw2D(&box, 1, 0, nullptr), EAssertionFailed);
    EXPECT_EQ(AssertionRaised([&] { curve->QuickDrawWithNudgedVertex(&box, 1, TPoint2D{}, 1); }),
              "watchout! nudged-vertex drawing currently available for planview only@PiecewiseHermiteCurve");
    // Cleared so that the pixel tested below can't come from the earlier drawing.
    box.ClearDrawing(true);
    curve->QuickDrawWithNudgedVertex(&box, 0, TPoint2D{50, 40}, 2);
    TPoint nudged = box.PointToPixel(FlipToPlan(TPoint2D{50, 40}));
    EXPECT_EQ(box.ControlSurface().Pixel(nudged.x, nudged.y), ColorToArgb(clBlack));
    ExpectNearPoint(curve->GetVertex(2), H(50, 0, 0), 0); // nudging does not move the knot
}
