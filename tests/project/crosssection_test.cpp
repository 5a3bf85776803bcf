// Cross-section lines: their geometry along the line, their plan drawing and click regions, clones.
#include <gtest/gtest.h>

#include <memory>

#include "alignment/curves/CurveBasics.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"
#include "project/CrossSectionClass.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace {

// Points count from 1, and a line has room for two, so callers pass at most two. numberOfPoints is
// set apart from the points, which lets a test change it later without touching them.
std::unique_ptr<CrossSectionClass> Line(std::initializer_list<ZvPointType> ps) {
    auto line = std::make_unique<CrossSectionClass>(nullptr);
    line->numberOfPoints = int32_t(ps.size());
    int i = 1;
    for (const ZvPointType& p : ps)
        line->points[size_t(i++)] = p;
    return line;
}

// Compares w as well, because the defaults have w = 1 while a stored point may carry 0.
void ExpectPoint(const ZvPointType& p, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
    EXPECT_FLOAT_EQ(p.w, w);
}

TEST(CrossSection, PointsAlongTheLineAreClampedToItsPlanLength) {
    auto line = Line({{0, 0, 0, 1}, {30, 5, 40, 1}});
    EXPECT_EQ(line->CurveKind(), 5);
    // Distances are measured in plan, without height: the square root of 30² + 40² is 50, and the
    // rise of 5 does not count. Vertex 0 answers with the full length, the same as the last
    // vertex.
    EXPECT_DOUBLE_EQ(line->VertexDistance(0), 50);
    EXPECT_DOUBLE_EQ(line->VertexDistance(2), 50);
    EXPECT_DOUBLE_EQ(line->VertexDistance(1), 0);
    struct Case {
        double d;
        float x, y, z;
    };
    // Halfway, at 25 of 50, each coordinate is halved, height included: 15, 2.5, 20. Distances
    // below 0 or beyond 50 give the end points and are not extrapolated.
    const Case cases[] = {{25, 15, 2.5f, 20}, {-10, 0, 0, 0}, {0, 0, 0, 0}, {50, 30, 5, 40}, {80, 30, 5, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        ExpectPoint(line->GetPointAt(c.d), c.x, c.y, c.z, 1);
    }
    // The direction, unlike the distance, is a unit vector in space: the height enters the
    // divisor, the square root of 2525, about 50.25.
    const double n = std::sqrt(30.0 * 30 + 5 * 5 + 40 * 40);
    ExpectPoint(line->GetDirectionAt(12), float(30 / n), float(5 / n), float(40 / n), 1);
    EXPECT_EQ(line->CurvatureAt(3), 0);
    EXPECT_EQ(line->CurvatureRateAt(3), 0);
    // 10 m beside point 1, across the line.
    EXPECT_DOUBLE_EQ(line->NearestDistance(TPoint2D{-8, 6}), 10);
    EXPECT_FALSE(line->IsClosed());
}

TEST(CrossSection, ShortLinesAnswerTheirDefaults) {
    auto none = Line({});
    // Without points the answers are fixed defaults: zero coordinates with w = 1, and distance 0.
    ExpectPoint(none->GetPointAt(5), 0, 0, 0, 1);
    ExpectPoint(none->GetDirectionAt(5), 0, 0, 0, 1);
    EXPECT_EQ(none->NearestDistance(TPoint2D{3, 4}), 0);
    EXPECT_EQ(none->VertexDistance(0), 0);
    auto one = Line({{3, 4, 5, 0}});
    // With one point, any distance gives that point, its w of 0 included, but there is no
    // direction to give.
    ExpectPoint(one->GetPointAt(7), 3, 4, 5, 0);
    ExpectPoint(one->GetDirectionAt(7), 0, 0, 0, 1);
    EXPECT_EQ(one->VertexDistance(0), 0);
    EXPECT_EQ(one->VertexDistance(2), 0);
    // The plan uses x and z: from (3, 5) to (6, 9) is 3 across and 4 along, so 5. The point's
    // height of 4 plays no part.
    EXPECT_DOUBLE_EQ(one->NearestDistance(TPoint2D{6, 9}), 5);
    ExpectPoint(one->GetVertex(1), 3, 4, 5, 0);
    ExpectPoint(one->GetVertex(2), 0, 0, 0, 1);
    // A count that reading refuses cannot be walked either.
    one->numberOfPoints = 3;
    EXPECT_THROW(one->GetPointAt(1), EAssertionFailed);
}

TEST(CrossSection, DeletingAPointShortensTheLineAndLocksStayInRange) {
    auto line = Line({{0, 0, 0, 1}, {10, 0, 0, 1}});
    line->SetVertexLocked(2, true);
    EXPECT_TRUE(line->GetVertexLocked(2));
    EXPECT_FALSE(line->GetVertexLocked(1));
    // Lock places run from 1 to 2; the places just outside are refused for reading and for writing
    // alike.
    for (int bad : {0, 3}) {
        EXPECT_THROW(line->GetVertexLocked(bad), ERangeError) << bad;
        EXPECT_THROW(line->SetVertexLocked(bad, true), ERangeError) << bad;
    }
    line->DeleteVertex(1);
    EXPECT_EQ(line->VertexCount(), 1);
    // A place past the end raises no error, unlike the locks above, and after both calls the count
    // is 0 and not negative.
    line->DeleteVertex(7);
    line->DeleteVertex(1);
    EXPECT_EQ(line->VertexCount(), 0);
    EXPECT_THROW(line->SetVertex(1, ZvPointType{}), EAbstractError);
}

TEST(CrossSection, AClonesKeepsThePointsButNotTheLocks) {
    auto line = Line({{1, 2, 3, 1}, {4, 5, 6, 1}});
    line->FriendlyName = "Cross Section 1";
    line->SetVertexLocked(1, true);
    line->SetVertexLocked(2, true);
    auto copy = line->Clone(nullptr, false, nullptr);
    // Clone returns a base class pointer, so the cast also checks that the copy is of the same
    // class; a null result would stop the test here.
    auto* c = ZvAs<CrossSectionClass>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->numberOfPoints, 2);
    ExpectPoint(c->points[1], 1, 2, 3, 1);
    ExpectPoint(c->points[2], 4, 5, 6, 1);
    EXPECT_EQ(c->FriendlyName, "Cross Section 1");
    EXPECT_FALSE(c->GetVertexLocked(1));
    EXPECT_FALSE(c->GetVertexLocked(2));
}

// "point" takes the point (1 or 2) and the coordinate (1 x, 2 y, 3 z, 4 w); other indices are range errors.
TEST(CrossSection, SceneKeysFillThePointsAndRefuseOtherIndices) {
    CrossSectionClass line(nullptr);
    ImportVariantClass value;
    value.SetNumber(2);
    // FNumberOfPoints takes no index, hence the empty list. The return value true says that the
    // key was recognised.
    EXPECT_TRUE(line.ImportField("FNumberOfPoints", {}, value));
    EXPECT_EQ(line.numberOfPoints, 2);
    struct Key {
        int32_t point, coordinate;
        float value;
    };
    // Writing 0 to coordinate 4 shows that w is taken from the file and not kept at 1.
    const Key keys[] = {{1, 1, 3}, {1, 2, 4}, {1, 3, 5}, {1, 4, 0}, {2, 1, 6}, {2, 4, 1}};
    for (const Key& k : keys) {
        value.SetNumber(k.value);
        EXPECT_TRUE(line.ImportField("point", {k.point, k.coordinate}, value)) << k.point << k.coordinate;
    }
    ExpectPoint(line.points[1], 3, 4, 5, 0);
    EXPECT_FLOAT_EQ(line.points[2].x, 6);
    // In turn: no index, a missing coordinate, points 0 and 3 on either side of the valid range,
    // then coordinates 0 and 5 on either side of theirs.
    const ImportIndexList refused[] = {{}, {1}, {0, 1}, {3, 1}, {1, 0}, {2, 5}};
    for (const ImportIndexList& indices : refused)
        EXPECT_THROW(line.ImportField("point", indices, value), ERangeError) << indices.size();
}

class CrossSectionPlan : public ::testing::Test {
protected:
    void SetUp() override {
        // TerrainPlanDepth is a global that other drawing code may read, so its old value is kept
        // here and put back in TearDown.
        savedDepth = TerrainPlanDepth;
        TerrainPlanDepth = 100;
        // 1 pixel a metre over a 100 m square.
        box.SetSize(100, 100);
        box.SetWorldWindow(WorldWindowType{100, 0, 0, 100});
        box.Color = clWhite;
        box.ClearDrawing(true);
    }
    void TearDown() override { TerrainPlanDepth = savedDepth; }
    int32_t Clicks(int32_t list) const {
        ClickListClass* l = box.ClickList(list);
        // A plan has no click list for a number under which nothing was registered, so null counts
        // as 0.
        return l ? l->Count() : 0;
    }
    // The pixel of the plan point of (x, z).
    uint32_t At(double x, double z) const {
        // The plan's vertical axis is the depth minus z: with a depth of 100, z = 20 is looked up
        // at 80.
        int32_t px, py;
        box.WorldToPixel(x, TerrainPlanDepth - z, px, py);
        return box.ControlSurface().Pixel(px, py);
    }
    TZvPaintBox box;
    double savedDepth = 0;
};

// The line is blue, its markers blue or red when highlighted, square when locked; clicks go to lists 4
// (the two markers, tags 1 and 2) and 64 (the line).
TEST_F(CrossSectionPlan, TwoPointsDrawTheLineTheirMarkersAndClickRegions) {
    auto line = Line({{20, 0, 50, 1}, {80, 0, 50, 1}});
    line->SetVertexLocked(2, true);
    CurveSelectableClass selection;
    // 5 is the kind that CurveKind answers for these lines, and the last argument names vertex 2,
    // the marker expected in red.
    selection.Select(5, line.get(), 1, 2);
    line->Draw2D(&box, 0, 0, &selection);
    EXPECT_EQ(At(50, 50), ColorToArgb(clBlue));
    EXPECT_EQ(At(20, 50), ColorToArgb(clBlue));
    EXPECT_EQ(At(80, 50), ColorToArgb(clRed));
    // Square corner of the locked marker, not of the round one.
    EXPECT_NE(At(83, 53), ColorToArgb(clWhite));
    // 3 pixels across and 3 down is about 4.24 from the centre: outside a round marker of radius
    // 4, but inside a square reaching 4 pixels each way.
    EXPECT_EQ(At(17, 53), ColorToArgb(clWhite));
    ASSERT_EQ(Clicks(CrossSectionClass::VertexClickList), 2);
    ASSERT_EQ(Clicks(CrossSectionClass::LineClickList), 1);
    ClickClass& first = *box.ClickList(4)->GetClick(1);
    EXPECT_EQ(first.Owner, line.get());
    EXPECT_EQ(first.Tag, 1);
    EXPECT_EQ(box.ClickList(4)->GetClick(2)->Tag, 2);
    EXPECT_TRUE(box.ClickList(4)->GetClick(2)->Hit(83, 53));
    // The click region is wider than the drawn line: 4 pixels off still hits, 7 pixels off does
    // not.
    EXPECT_TRUE(box.ClickList(64)->GetClick(1)->Hit(50, 54));
    EXPECT_FALSE(box.ClickList(64)->GetClick(1)->Hit(50, 57));
    // Drawing has to leave the canvas with the brush and pen it found, or whatever is drawn next
    // would take on the line's colours.
    EXPECT_EQ(box.GetCanvas().Brush.Color, clWhite);
    EXPECT_EQ(box.GetCanvas().Pen.Color, clBlack);
    // Another curve selected: no highlight.
    selection.Select(5, nullptr, 1, 2);
    line->Draw2D(&box, 0, 0, &selection);
    EXPECT_EQ(At(80, 50), ColorToArgb(clBlue));
}

// A slanting line: its pixels, its click line from marker to marker, its markers of 8 pixels.
TEST_F(CrossSectionPlan, ASlantingLineRunsFromItsFirstPointToItsSecond) {
    auto line = Line({{20, 0, 20, 1}, {80, 0, 80, 1}});
    line->Draw2D(&box, 0, 0, nullptr);
    EXPECT_EQ(At(35, 35), ColorToArgb(clBlue));
    EXPECT_EQ(At(65, 65), ColorToArgb(clBlue));
    // The point (35, 65) lies on the opposite diagonal, where the line would run if z were flipped
    // wrongly.
    EXPECT_EQ(At(35, 65), ColorToArgb(clWhite));
    ClickClass& click = *box.ClickList(CrossSectionClass::LineClickList)->GetClick(1);
    for (double along : {25.0, 50.0, 75.0}) {
        int32_t px, py;
        box.WorldToPixel(along, TerrainPlanDepth - along, px, py);
        EXPECT_TRUE(click.Hit(px, py)) << along;
    }
    int32_t px, py;
    box.WorldToPixel(20, TerrainPlanDepth - 20, px, py);
    EXPECT_FALSE(click.Hit(px + 20, py)) << "beside the line";
    const uint32_t white = ColorToArgb(clWhite);
    EXPECT_NE(box.ControlSurface().Pixel(px, py - 3), white);
    EXPECT_EQ(box.ControlSurface().Pixel(px, py - 5), white) << "the marker reaches 4 pixels up";
    EXPECT_EQ(box.ControlSurface().Pixel(px, py + 5), white);
}

TEST_F(CrossSectionPlan, WrongArgumentsAndShortLinesDrawNothing) {
    auto line = Line({{20, 0, 50, 1}, {80, 0, 50, 1}});
    EXPECT_THROW(line->Draw2D(&box, 1, 0, nullptr), EAssertionFailed);
    EXPECT_THROW(line->Draw2D(nullptr, 0, 0, nullptr), EAssertionFailed);
    auto one = Line({{20, 0, 50, 1}});
    one->Draw2D(&box, 0, 0, nullptr);
    // A single point does not even get its marker, and no click is registered for it.
    EXPECT_EQ(At(20, 50), ColorToArgb(clWhite));
    EXPECT_EQ(Clicks(4), 0);
}

TEST_F(CrossSectionPlan, NudgedVertexDrawsThereAndIsPutBack) {
    auto line = Line({{20, 0, 50, 1}, {80, 0, 50, 1}});
    line->QuickDrawWithNudgedVertex(&box, 0, TPoint2D{80, 20}, 2);
    EXPECT_EQ(At(80, 20), ColorToArgb(clRed));
    // The vertex is drawn at the nudged place instead of its own, not in addition to it.
    EXPECT_EQ(At(80, 50), ColorToArgb(clWhite));
    // The nudge is temporary: both points must hold their old values after the call, since only
    // the drawing was meant to change.
    ExpectPoint(line->points[2], 80, 0, 50, 1);
    ExpectPoint(line->points[1], 20, 0, 50, 1);
    struct Case {
        int mode, vertex, points;
    };
    // In turn: another mode, a vertex past the end, vertex 0, and a line cut down to one point.
    // Each must draw nothing, not even the marker of the untouched first point.
    const Case quiet[] = {{1, 2, 2}, {0, 3, 2}, {0, 0, 2}, {0, 1, 1}};
    for (const Case& c : quiet) {
        // Wipes the plan before each case, so that pixels of an earlier drawing cannot be taken
        // for this one's.
        box.ClearDrawing(true);
        auto l = Line({{20, 0, 50, 1}, {80, 0, 50, 1}});
        l->numberOfPoints = c.points;
        l->QuickDrawWithNudgedVertex(&box, c.mode, TPoint2D{50, 20}, c.vertex);
        EXPECT_EQ(At(50, 20), ColorToArgb(clWhite)) << c.mode << " " << c.vertex << " " << c.points;
        EXPECT_EQ(At(20, 50), ColorToArgb(clWhite));
    }
}

TEST(CrossSectionList, ItemsAreCrossSectionsOrAnInvalidCast) {
    CrossSectionListClass list(true);
    list.Add(new CrossSectionClass(nullptr));
    // Items count from 1, so with one entry Items(2) is already past the end and throws.
    EXPECT_NE(list.Items(1), nullptr);
    EXPECT_THROW(list.Items(2), std::exception);
}

} // namespace
