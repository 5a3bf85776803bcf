// Intersections that lie on one road: set up at a distance along it, set up again after the road is built
// anew (also from what a file left incomplete), drawn in plan and read from a file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "intersections/OneRoadIntersection.h"
#include "platform/Stream.h"
#include "tests/intersections/IntersectionTestSupport.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace isect_test {
namespace {

class OneRoadTest : public IntersectionTest {
protected:
    // A straight road east from the meeting point, 300 m, built.
    RoadClass& StraightRoad() {
        Generate(road_test::SceneSpec{{road_test::DualCarriageway(1)}, {RoadAlong({0, 0, 300}, "road 1")}});
        return Road(1);
    }
    std::unique_ptr<OneRoadIntersectionClass> At(RoadClass& road, double distance, int32_t extent = 20) {
        auto x = std::make_unique<OneRoadIntersectionClass>(&road);
        x->intersectionExtent = extent;
        x->InitAt(nullptr, &road, distance);
        return x;
    }
};

TEST_F(OneRoadTest, SetUpAtADistanceAlongItsRoad) {
    RoadClass& road = StraightRoad();
    auto x = At(road, 120);
    EXPECT_FLOAT_EQ(x->DistanceAlong, 120);
    ASSERT_EQ(x->RoadCount(), 1);
    EXPECT_EQ(x->Road(), &road);
    EXPECT_FLOAT_EQ(x->intersectionRoads->Item(1)->BoundaryDistance(0), 100);
    EXPECT_FLOAT_EQ(x->intersectionRoads->Item(1)->BoundaryDistance(1), 140);
    EXPECT_NEAR(x->Centre.x, kEast + 120, 0.01);
    EXPECT_NEAR(x->Centre.z, kNorth, 0.01);
    EXPECT_NEAR(x->Centre.y, 10, 0.01);
    EXPECT_TRUE(x->RoadHeightsMatch());
    EXPECT_EQ(x->PlanClickKind(), 45);
    EXPECT_EQ(x->PlanClickOwner(), &road);
    // Placing it asks for its road to be built again.
    EXPECT_FALSE(road.built);
    EXPECT_TRUE(x->NeedsMake);
    // Its road is the one its part names, not the one that happens to own it.
    OneRoadIntersectionClass unowned(nullptr);
    unowned.InitAt(nullptr, &road, 60);
    EXPECT_EQ(unowned.Road(), &road);
}

TEST_F(OneRoadTest, SetUpAgainWhereTheOldOneStoodEvenWhenTheFileLeftItIncomplete) {
    RoadClass& road = StraightRoad();
    enum class Old { Complete, NoRoadPart, EmptySlot, EmptyFirstSlot, PartWithoutRoad };
    for (const Old kind :
         {Old::Complete, Old::NoRoadPart, Old::EmptySlot, Old::EmptyFirstSlot, Old::PartWithoutRoad}) {
        SCOPED_TRACE(int(kind));
        auto old = At(road, 150, 30);
        old->MakeLog->SetIgnored(true);
        if (kind == Old::NoRoadPart) old->SetRoadCount(0);
        if (kind == Old::EmptySlot) {
            old->SetRoadCount(3);
            delete old->intersectionRoads->Extract(2);
            old->intersectionRoads->SetItem(3, nullptr);
            delete old->intersectionRoads->Extract(1);
        }
        if (kind == Old::EmptyFirstSlot) {
            old->SetRoadCount(2);
            std::unique_ptr<DBObjectClass> gone(old->intersectionRoads->GetItem(1));
            old->intersectionRoads->SetItem(1, nullptr);
        }
        if (kind == Old::PartWithoutRoad) old->intersectionRoads->Item(1)->Road = nullptr;
        OneRoadIntersectionClass fresh(&road);
        fresh.RecreateFrom(*old);
        ASSERT_EQ(fresh.RoadCount(), 1);
        EXPECT_EQ(fresh.Road(), &road);
        EXPECT_FLOAT_EQ(fresh.DistanceAlong, 150);
        // The old one is the template.
        EXPECT_EQ(fresh.intersectionExtent, 30);
        EXPECT_TRUE(fresh.IsIgnored());
        EXPECT_FLOAT_EQ(fresh.intersectionRoads->Item(1)->BoundaryDistance(0), 120);
        // Nothing empty is left to follow.
        for (int32_t i = 1; i <= old->RoadCount(); ++i)
            EXPECT_NE(old->intersectionRoads->GetItem(i), nullptr);
    }
}

TEST_F(OneRoadTest, ThePlanShowsTheReachAlongTheRoad) {
    RoadClass& road = StraightRoad();
    auto x = At(road, 150, 50);
    struct PlanBox {
        PlanBox() {
            box.SetSize(200, 200);
            const TPoint2D c = FlipToPlan(TPoint2D{kEast + 150, kNorth});
            box.SetWorldWindow(WorldWindowType{c.y + 200, c.x - 200, c.y - 200, c.x + 200});
        }
        TZvPaintBox box;
    };
    // Built: the carriageway between the two ends of the reach, clickable, owned by the road.
    {
        PlanBox plan;
        x->DrawPlanExtent(plan.box, 3);
        ASSERT_EQ(plan.box.ClickList(45)->Count(), 1);
        const ClickClass& click = *plan.box.ClickList(45)->GetClick(1);
        EXPECT_TRUE(ZvAs<ClickPolyClass>(&click));
        EXPECT_EQ(click.Owner, &road);
        EXPECT_EQ(click.SubTag, 3);
        const TPoint in = plan.box.PointToPixel(FlipToPlan(TPoint2D{kEast + 150, kNorth}));
        const TPoint out = plan.box.PointToPixel(FlipToPlan(TPoint2D{kEast + 230, kNorth}));
        EXPECT_TRUE(click.Hit(in.x, in.y));
        EXPECT_FALSE(click.Hit(out.x, out.y));
    }
    // Without a model: a line twice the extent long.
    road.ClearModel();
    {
        PlanBox plan;
        x->DrawPlanExtent(plan.box, 3);
        ASSERT_EQ(plan.box.ClickList(45)->Count(), 1);
        const auto* line = ZvAs<ClickLineClass>(plan.box.ClickList(45)->GetClick(1));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->Owner, &road);
        EXPECT_EQ(line->Tolerance, 7);
        EXPECT_NEAR(std::hypot(line->X2 - line->X1, line->Y2 - line->Y1), plan.box.WorldToPixelLength(100),
                    1);
    }
    // The marker stands at the distance along.
    {
        PlanBox plan;
        x->DrawPlanMarkers(plan.box, 1);
        const TPoint at = plan.box.PointToPixel(FlipToPlan(TPoint2D{kEast + 150, kNorth}));
        EXPECT_TRUE(plan.box.ClickList(45)->GetClick(1)->Hit(at.x, at.y));
    }
}

TEST_F(OneRoadTest, ReadFromAFileAndCopied) {
    RoadClass& road = StraightRoad();
    EnsureSceneClassesRegistered();
    TMemoryStream stream(
        "product = \"KavroRoad\"\nversion = \"1.02.00\"\nproject = OneRoadIntersectionClass\n"
        "  DistanceAlong = 87.25\n  intersectionExtent = 12\nend OneRoadIntersectionClass\n");
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* x = ZvAs<OneRoadIntersectionClass>(top.get());
    ASSERT_TRUE(x);
    EXPECT_FLOAT_EQ(x->DistanceAlong, 87.25f);
    EXPECT_TRUE(x->Loaded);
    auto copy = x->Clone(&road, false, nullptr);
    auto* c = ZvAs<OneRoadIntersectionClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->DistanceAlong, 87.25f);
    // Without a road part it stands on the road that owns it.
    EXPECT_EQ(c->Road(), &road);
}

} // namespace
} // namespace isect_test
