/*
 * Checks which points count as hits on the click regions of a plan. Rectangles, lines and polygons
 * each have their own rule for edges and ends, and a list asks its regions in the order they were
 * added.
 */
#include <gtest/gtest.h>

#include "platform/ZvAssert.h"
#include "view/plan/Click.h"

namespace {

struct HitCase {
    int x, y;
    bool hit;
};

void ExpectHits(const ClickClass& c, std::initializer_list<HitCase> cases) {
    for (const HitCase& h : cases)
        EXPECT_EQ(c.Hit(h.x, h.y), h.hit) << "(" << h.x << ", " << h.y << ")";
}

} // namespace

TEST(ClickRegions, RectangleRightAndBottomAreOutside) {
    ClickRectClass r({10, 10, 20, 20}, 7, 8);
    EXPECT_EQ(r.Tag, 7);
    EXPECT_EQ(r.SubTag, 8);
    EXPECT_EQ(r.Owner, nullptr);
    ExpectHits(r, {{10, 10, true}, {19, 19, true}, {20, 15, false}, {15, 20, false}, {9, 15, false}});
}

TEST(ClickRegions, LineWithinToleranceAndBetweenItsEnds) {
    ClickLineClass l(0, 0, 10, 0, 2, 1, 2);
    EXPECT_FALSE(l.Degenerate);
    EXPECT_DOUBLE_EQ(l.Length, 10);
    ExpectHits(l,
               {{5, 2, true}, {0, -2, true}, {10, 0, true}, {5, 3, false}, {11, 0, false}, {-1, 0, false}});
    ClickLineClass slanted(0, 0, 30, 40, 1, 0, 0); // length 50, normal (-0.8, 0.6)
    // (4, 3) is 1.4 from the line, more than the tolerance of 1. (33, 44) lies on its extension,
    // but 55 along a length of 50.
    ExpectHits(slanted, {{3, 4, true}, {30, 40, true}, {4, 3, false}, {33, 44, false}});
    ClickLineClass point(4, 5, 4, 5, 3, 0, 0);
    EXPECT_TRUE(point.Degenerate);
    // A line without length has no direction to measure from, so only the exact point hits,
    // despite the tolerance of 3.
    ExpectHits(point, {{4, 5, true}, {5, 5, false}, {4, 6, false}});
}

TEST(ClickRegions, PolygonInsideOrOnItsEdges) {
    ClickPolyClass tri({{0, 0}, {10, 0}, {0, 10}}, 3, 4);
    EXPECT_EQ(tri.PointCount(), 3);
    // (5, 5) is on the slanted edge, where x + y = 10, and still counts; (6, 6) is past it.
    ExpectHits(tri, {{2, 2, true}, {0, 0, true}, {5, 0, true}, {5, 5, true}, {6, 6, false}, {-1, 5, false}});
    EXPECT_FALSE(ClickPolyClass(std::vector<TPoint>{{1, 1}, {5, 5}}).Hit(3, 3)) << "fewer than three points";
    // Having no points at all is refused on construction, before any hit test.
    try {
        ClickPolyClass empty(std::vector<TPoint>{});
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "polygon with no points???  clicked() will explode");
    }
}

TEST(ClickRegions, ListFindsTheFirstHitSkippingEmptyPlaces) {
    ClickListClass list;
    list.Add(new ClickRectClass({0, 0, 5, 5}, 1, 0));
    list.Add(nullptr);
    list.Add(new ClickRectClass({3, 3, 9, 9}, 3, 0));
    // (4, 4) is in both rectangles and the earlier one wins. The result is what GetClick takes; 0
    // means no hit.
    EXPECT_EQ(list.Find(4, 4), 1);
    EXPECT_EQ(list.Find(7, 7), 3);
    EXPECT_EQ(list.Find(20, 20), 0);
    EXPECT_EQ(list.GetClick(3)->Tag, 3);
    ClickListClass notARegion;
    // The compiler accepts this argument, so the type is checked at run time.
    EXPECT_THROW(list.Add(&notARegion), EListError) << "only click regions";
}
