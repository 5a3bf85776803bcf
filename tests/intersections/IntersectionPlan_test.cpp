// Plan drawing of an intersection: its reach, its centre markers and its carriageway as click regions.
#include <gtest/gtest.h>

#include "foundation/helpers/ZvHelpers.h"
#include "platform/ZvAssert.h"
#include "tests/intersections/IntersectionTestSupport.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace isect_test {
namespace {

// A 200 x 200 pixel plan of the 400 m square around the meeting point: 2 m a pixel.
struct PlanView {
    // The window reaches 200 m from the meeting point on each side, and 400 m over 200 pixels
    // gives the 2 m a pixel on which the expected widths rest. The centre is flipped to plan
    // coordinates first, as the tests do for their probe points.
    PlanView() {
        box.SetSize(200, 200);
        const TPoint2D c = FlipToPlan(TPoint2D{kEast, kNorth});
        box.SetWorldWindow(WorldWindowType{c.y + 200, c.x - 200, c.y - 200, c.x + 200});
    }
    // The cast is unchecked, so the caller must know that item i, counted from 1, is a rectangle.
    const ClickRectClass& Rect(int32_t list, int32_t i) const {
        return *static_cast<const ClickRectClass*>(box.ClickList(list)->GetClick(i));
    }
    TZvPaintBox box;
};

TEST(IntersectionPlan, TheReachIsACircleUntilTheCornersPartMeasurably) {
    struct Case {
        double apart;
        int width; // pixels
    };
    // An extent of 50 gives a circle 100 m across, or 50 pixels. Corners 0.0005 apart still count
    // as one point, while 60 m apart they set the size themselves: 30 pixels.
    for (const Case c : {Case{0, 50}, Case{0.0005, 50}, Case{60, 30}}) {
        PlanView view;
        IntersectionClass x(nullptr);
        x.intersectionExtent = 50;
        x.MinCorner = ZvPointType{float(kEast), 0, float(kNorth), 1};
        x.MaxCorner = ZvPointType{float(kEast + c.apart), 0, float(kNorth + c.apart), 1};
        x.UpdateBounds();
        x.DrawPlanExtent(view.box, 7);
        const ClickRectClass& r = view.Rect(43, 1);
        EXPECT_NEAR(r.Right - r.Left, c.width, 1) << c.apart;
        EXPECT_NEAR(r.Bottom - r.Top, c.width, 1) << c.apart;
        EXPECT_EQ(r.SubTag, 7);
        EXPECT_EQ(r.Owner, nullptr);
    }
}

TEST_F(IntersectionTest, MarkersAndCarriagewayAreClickable) {
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    PlanView view;
    // Markers stand in for ignored intersections only.
    x.SetIgnored(true);
    x.DrawPlanMarkers(view.box, 1);
    x.DrawPlanCarriageway(view.box, 2);
    ASSERT_EQ(view.box.ClickList(43)->Count(), 2);
    const ClickRectClass& marker = view.Rect(43, 1);
    EXPECT_NEAR(marker.Right - marker.Left, 10, 1); // 20 m across
    const TPoint centre = view.box.PointToPixel(FlipToPlan(TPoint2D{kEast, kNorth}));
    EXPECT_TRUE(view.box.ClickList(43)->GetClick(2)->Hit(centre.x, centre.y));
    // 20 pixels is 40 m both ways, within the 50 m reach of the roads but between them, so the
    // region must follow the carriageway's shape and not its bounding box.
    EXPECT_FALSE(view.box.ClickList(43)->GetClick(2)->Hit(centre.x + 20, centre.y + 20));
}

TEST(IntersectionPlan, MergedCrossingsOfAnIgnoredIntersectionAreJoined) {
    PlanView view;
    IntersectionClass x(nullptr);
    // Index 0 is a placeholder, leaving three centres: two joining lines and three markers make
    // the five clicks expected below.
    x.centerOfIntersection = {{0, 0}, {kEast, kNorth}, {kEast + 40, kNorth}, {kEast + 40, kNorth + 40}};
    EXPECT_THROW(x.DrawPlanMarkers(view.box, 1), EAssertionFailed);
    x.SetIgnored(true);
    // A new view, so the count does not depend on what the refused call did to the first.
    PlanView drawn;
    x.DrawPlanMarkers(drawn.box, 5);
    ClickListClass& clicks = *drawn.box.ClickList(43);
    ASSERT_EQ(clicks.Count(), 5);
    // Two joining lines, then one marker per centre.
    const TPoint middle = drawn.box.PointToPixel(FlipToPlan(TPoint2D{kEast + 20, kNorth}));
    EXPECT_TRUE(ZvAs<ClickLineClass>(clicks.GetClick(1)));
    EXPECT_TRUE(clicks.GetClick(1)->Hit(middle.x, middle.y));
    EXPECT_EQ(static_cast<ClickLineClass*>(clicks.GetClick(1))->Tolerance, 8);
    EXPECT_TRUE(ZvAs<ClickLineClass>(clicks.GetClick(2)));
    EXPECT_TRUE(ZvAs<ClickRectClass>(clicks.GetClick(3)));
    EXPECT_EQ(drawn.box.GetCanvas().Pen.Width, 1);
}

} // namespace
} // namespace isect_test
