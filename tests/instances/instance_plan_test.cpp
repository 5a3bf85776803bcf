/*
 * Draws instances into a two-dimensional plan and checks what they leave there: the click regions
 * that let a user pick them, and in one test the painted pixels. DrawPlan files each shape in a
 * numbered click list under the instance's SelectNumber. The tests fetch the first click of that
 * list, cast it to the expected shape and compare its corners in pixels, allowing one pixel for
 * rounding.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/helpers/DisplaySwitches.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/TreeInstance.h"
#include "platform/Bitmap.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace {

// A 200 x 200 plan of the world square 0..100: two pixels a metre, y up.
struct Plan {
    // Plan x maps to pixel 2x and plan y to 200 - 2y, so the position (50, 50) used throughout
    // lands on pixel (100, 100). TerrainPlanDepth is a global, which is why the destructor sets it
    // back to 0.
    Plan() {
        box.SetSize(200, 200);
        box.SetWorldWindow({100, 0, 0, 100});
        TerrainPlanDepth = 100;
    }
    ~Plan() { TerrainPlanDepth = 0; }
    TZvPaintBox box;
};

} // namespace

// Also checks that DrawPlan leaves the canvas's pen and brush as they were, honours a given click
// list and does nothing without a model.
TEST(InstancePlan, FootprintIsTheTurnedModelBoxAndAClickPolygon) {
    Plan plan;
    ThreeDeeStudioClass model(nullptr);
    model.Minimum = {-1, 0, -2, 0};
    model.Maximum = {1, 3, 2, 0};
    ModelInstanceClass m(nullptr);
    m.Model = &model;
    m.Scale = 2;
    m.Position = {50, 0, 50, 0};
    m.SelectNumber = 17;
    // The box is 2 by 4 metres, doubled by the scale to 4 by 8, which is 8 by 16 pixels: 96..104
    // by 92..108 around pixel 100. Turned by 90 degrees, the two ranges change places.
    struct Case {
        double angle;
        int32_t minX, maxX, minY, maxY;
    } cases[] = {{0, 96, 104, 92, 108}, {90, 92, 108, 96, 104}};
    for (const auto& c : cases) {
        // Without this, the second case would find the first case's polygon as click 1.
        plan.box.ClearClickRegions();
        m.SetAngle(c.angle);
        m.DrawPlan(&plan.box, false, 0);
        ASSERT_GE(plan.box.ClickListCount(), ModelInstanceClass::DefaultClickList) << c.angle;
        auto* list = plan.box.ClickList(ModelInstanceClass::DefaultClickList);
        ASSERT_TRUE(list);
        auto* poly = ZvAs<ClickPolyClass>(list->GetClick(1));
        ASSERT_TRUE(poly) << c.angle;
        EXPECT_EQ(poly->Tag, 17);
        ASSERT_EQ(poly->PointCount(), 4);
        // Which corner is leftmost or topmost changes with the angle, so the extremes are taken
        // over all four.
        auto xs = std::minmax({poly->Points[0].x, poly->Points[1].x, poly->Points[2].x, poly->Points[3].x});
        auto ys = std::minmax({poly->Points[0].y, poly->Points[1].y, poly->Points[2].y, poly->Points[3].y});
        EXPECT_NEAR(xs.first, c.minX, 1) << c.angle;
        EXPECT_NEAR(xs.second, c.maxX, 1) << c.angle;
        EXPECT_NEAR(ys.first, c.minY, 1) << c.angle;
        EXPECT_NEAR(ys.second, c.maxY, 1) << c.angle;
    }
    TCanvas& canvas = plan.box.GetCanvas();
    // Inside, the diagonal-cross hatch leaves some pixels in the canvas's own colour.
    Plan fresh;
    // Painted on a plan of its own, because the first one already holds both footprints from the
    // loop.
    m.SetAngle(0);
    m.DrawPlan(&fresh.box, false, 0);
    const TBitmap& surface = fresh.box.ControlSurface();
    int blue = 0, other = 0;
    // The sampled pixels, 98..102 by 94..105, stay two or more inside the footprint of 96..104 by
    // 92..108. The blue counted is therefore hatching and not the outline.
    for (int y = 94; y < 106; ++y)
        for (int x = 98; x < 103; ++x)
            ((surface.Pixel(x, y) & 0xFFFFFFu) == 0x0000FFu ? blue : other)++;
    EXPECT_GT(blue, 0);
    EXPECT_GT(other, 0);
    EXPECT_EQ(canvas.Pen.Color, clBlack);
    EXPECT_EQ(canvas.Brush.Color, clWhite);
    EXPECT_EQ(canvas.Brush.Style, TBrushStyle::bsSolid);
    // A given click list is used as given; without a model nothing is drawn.
    m.DrawPlan(&plan.box, true, 3);
    EXPECT_TRUE(plan.box.ClickList(3));
    m.Model = nullptr;
    plan.box.ClearClickRegions();
    m.DrawPlan(&plan.box, false, 0);
    // Clearing also brings the number of lists back to 0, so any list here would have to come from
    // the call without a model.
    EXPECT_EQ(plan.box.ClickListCount(), 0);
}

// Height 10 at scale 2 gives a side of 20 metres or 40 pixels, centred on the position: 80 to 120
// both ways.
TEST(InstancePlan, TreeIsASquareOfItsScaledHeight) {
    Plan plan;
    TreeInstanceClass t(nullptr);
    t.Height = 10;
    t.Scale = 2;
    t.Position = {50, 0, 50, 0};
    t.SelectNumber = 4;
    t.DrawPlan(&plan.box, true, 0);
    auto* list = plan.box.ClickList(TreeInstanceClass::DefaultClickList);
    ASSERT_TRUE(list);
    auto* rect = ZvAs<ClickRectClass>(list->GetClick(1));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->Tag, 4);
    EXPECT_NEAR(rect->Left, 80, 1);
    EXPECT_NEAR(rect->Right, 120, 1);
    EXPECT_NEAR(rect->Top, 80, 1);
    EXPECT_NEAR(rect->Bottom, 120, 1);
    EXPECT_EQ(plan.box.GetCanvas().Pen.Color, clBlack);
}

TEST(InstancePlan, FootprintTurnsTheFarCornerWithTheAngle) {
    // Box (0, 0, 0)..(2, 1, 1): the far corner (x 2, z 1) lies 2 m east and 1 m south in plan; turned by
    // 90 degrees it is 1 m east and 2 m north of the position.
    const struct {
        double angle;
        TPoint2D far;
    } cases[] = {{0, {52, 49}}, {90, {51, 52}}};
    for (const auto& c : cases) {
        // A new plan for each case keeps click 1 unambiguous without clearing.
        Plan plan;
        ThreeDeeStudioClass model(nullptr);
        // One corner lies on the position itself and the sides differ, so the direction of the
        // turn shows: 90 degrees the wrong way would put the far corner at (49, 48) instead of
        // (51, 52).
        model.Minimum = {0, 0, 0, 0};
        model.Maximum = {2, 1, 1, 0};
        ModelInstanceClass m(nullptr);
        m.Model = &model;
        m.Position = {50, 0, 50, 0};
        m.SetAngle(c.angle);
        m.DrawPlan(&plan.box, false, 0);
        auto* poly =
            ZvAs<ClickPolyClass>(plan.box.ClickList(ModelInstanceClass::DefaultClickList)->GetClick(1));
        ASSERT_TRUE(poly);
        const TPoint near = plan.box.PointToPixel({50, 50}), far = plan.box.PointToPixel(c.far);
        EXPECT_NEAR(poly->Points[0].x, near.x, 1) << c.angle;
        EXPECT_NEAR(poly->Points[0].y, near.y, 1) << c.angle;
        // The corners are stored in order round the box, so Points[2] is the one opposite
        // Points[0]. It is expected at pixel (104, 102) unturned and at (102, 96) after the turn.
        EXPECT_NEAR(poly->Points[2].x, far.x, 1) << c.angle;
        EXPECT_NEAR(poly->Points[2].y, far.y, 1) << c.angle;
    }
}
