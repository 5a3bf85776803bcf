/*
 * Fixes the results of the ZvUtils helpers for polygons, vectors, fillets, angles, integer lists
 * and colours, using small shapes that can be checked by hand and one golden polygon from the
 * included values. Results come back through reference parameters that the tests reuse from call
 * to call, so a later check can also show that an old value was overwritten. Degenerate input is
 * split between quiet fallbacks, such as a zero vector or a single point, and exceptions, whose
 * types and, in places, texts are checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"
#include "tests/foundation/golden/golden_values.inc"

TEST(ZvUtils, PolygonAreaCentroid) {
    std::vector<TPoint3D> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    double area;
    TPoint3D c;
    PolygonAreaCentroid(square, area, c);
    EXPECT_DOUBLE_EQ(area, 1);
    EXPECT_DOUBLE_EQ(c.x, 0.5);
    EXPECT_DOUBLE_EQ(c.y, 0.5);
    std::vector<TPoint3D> clockwise(square.rbegin(), square.rend());
    PolygonAreaCentroid(clockwise, area, c);
    // The area carries the winding: counterclockwise is positive, clockwise negative. The centroid
    // must not change sign with it.
    EXPECT_DOUBLE_EQ(area, -1);
    EXPECT_DOUBLE_EQ(c.x, 0.5);
    EXPECT_DOUBLE_EQ(c.y, 0.5);
    std::vector<TPoint3D> poly;
    // The golden polygon is a flat list of x, y pairs, hence the step of 2 and the test on i + 1.
    for (size_t i = 0; i + 1 < std::size(GoldenPolygon); i += 2)
        poly.push_back({GoldenPolygon[i], GoldenPolygon[i + 1], 0});
    PolygonAreaCentroid(poly, area, c);
    EXPECT_NEAR(area, GoldenPolygonArea, 1e-12);
    EXPECT_NEAR(c.x, GoldenPolygonCentroid[0], 1e-12);
    EXPECT_NEAR(c.y, GoldenPolygonCentroid[1], 1e-12);
    PolygonAreaCentroid({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, area, c);
    EXPECT_EQ(area, 0);
    // The centroid formula divides by the area, so points on one line yield 0 rather than their
    // mean, which would be 1.
    EXPECT_EQ(c.x, 0);
}

TEST(ZvUtils, VectorHelpers) {
    TPoint3D r;
    CrossProduct3D({1, 2, 3}, {4, 5, 6}, r); // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4)
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.y, 6);
    EXPECT_EQ(r.z, -3);
    EXPECT_EQ(DotProduct3D({1, 2, 3}, {4, 5, 6}), 32);
    NormalisePoint3D({0, 3, 4}, 1e-9, r);
    EXPECT_DOUBLE_EQ(r.y, 0.6);
    EXPECT_DOUBLE_EQ(r.z, 0.8);
    NormalisePoint3D({0, 3, 4}, 5, r); // a length not above the tolerance gives the zero vector
    EXPECT_EQ(r.y, 0);
}

TEST(ZvUtils, FilletArc) {
    TPoint3D centre;
    // The arc leaves the first leg at radius * tan(turn / 2) before the corner: 2 * tan(45
    // degrees) = 2. It therefore runs from (-2, 0) to (0, 2) about (-2, 2).
    TPoint3DListType arc = MakeFilletArc({-10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 10, 2, true, centre);
    ASSERT_EQ(arc.size(), 10u); // 90 degrees in steps of 10: 9 segments
    EXPECT_NEAR(arc.front().x, -2, 1e-12);
    EXPECT_NEAR(arc.front().y, 0, 1e-12);
    EXPECT_NEAR(centre.x, -2, 1e-12);
    EXPECT_NEAR(centre.y, 2, 1e-12);
    EXPECT_NEAR(arc.back().x, 0, 1e-12);
    EXPECT_NEAR(arc.back().y, 2, 1e-12);
    for (const TPoint3D& p : arc)
        EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), 2, 1e-12);
    try {
        // The first leg is only 1 long but the arc needs 2 of it. The flag set to true turns this
        // into an exception; false below lets the arc start beyond the leg.
        MakeFilletArc({-1, 0, 0}, {0, 0, 0}, {0, 10, 0}, 10, 2, true, centre);
        FAIL();
    } catch (const RadiusTooBigException& e) {
        EXPECT_STREQ(e.what(), "The radius  2.000 does not fit");
    }
    arc = MakeFilletArc({-1, 0, 0}, {0, 0, 0}, {0, 10, 0}, 10, 2, false, centre);
    EXPECT_NEAR(arc.front().x, -2, 1e-12); // overshoots the first leg
    // A leg of no length has no direction, so a single point comes back instead of an arc.
    arc = MakeFilletArc({0, 0, 0}, {0, 0, 0}, {0, 10, 0}, 10, 2, true, centre);
    ASSERT_EQ(arc.size(), 1u);
    arc = MakeFilletArc({-1, 0, 0}, {0, 0, 0}, {3, 0, 0}, 10, 2, true, centre);
    ASSERT_EQ(arc.size(), 1u); // straight legs
    EXPECT_EQ(centre.x, 0);
    // The turn is only about 0.06 degrees, far less than one step of 45.
    arc = MakeFilletArc({-10, 0, 0}, {0, 0, 0}, {10, 0.01, 0}, 45, 2, true, centre);
    EXPECT_EQ(arc.size(), 3u); // at least two segments
    // The turn is divided into steps, so a step of 0 is refused.
    EXPECT_THROW(MakeFilletArc({-10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 0, 2, true, centre), EAssertionFailed);
}

TEST(ZvUtils, SafeArcTan2AndSideOfLine) {
    // Arguments smaller than the tolerance count as 0, which makes the results exact quarter and
    // half turns.
    EXPECT_DOUBLE_EQ(SafeArcTan2(1, 0.0000001, 0.001), M_PI / 2);
    EXPECT_DOUBLE_EQ(SafeArcTan2(-1, 0.0000001, 0.001), -M_PI / 2);
    EXPECT_DOUBLE_EQ(SafeArcTan2(0.0000001, -1, 0.001), M_PI);
    EXPECT_DOUBLE_EQ(SafeArcTan2(1, 1, 0.001), M_PI / 4);
    try {
        SafeArcTan2(0, 0, 0.001);
        FAIL();
    } catch (const EAtan2OfZero& e) {
        EXPECT_STREQ(e.what(), "Cannot find ArcTan2 of 0,0");
    }
    TPoint3D line[2] = {{0, 0, 0}, {10, 0, 0}};
    // Looking from the first point to the second, 0 means left, 1 right and 2 on the line within
    // the tolerance.
    EXPECT_EQ(SideOfLine({5, 1, 0}, line, 1e-6), 0);
    EXPECT_EQ(SideOfLine({5, -1, 0}, line, 1e-6), 1);
    EXPECT_EQ(SideOfLine({5, 0, 0}, line, 1e-6), 2);
    // Two equal points give no direction and so no sides.
    TPoint3D point[2] = {{1, 1, 0}, {1, 1, 0}};
    EXPECT_THROW(SideOfLine({5, 0, 0}, point, 1e-6), InvalidLineException);
}

TEST(ZvUtils, PointInPolygon) {
    std::vector<TIntPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        TIntPoint p;
        bool inside;
    } cases[] = {{{5, 5}, true},  {{15, 5}, false}, {{0, 0}, true},   {{10, 5}, true},
                 {{5, 10}, true}, {{-1, 5}, false}, {{5, -1}, false}, {{5, 11}, false}};
    // The last argument is the index of the last vertex, 3 for these four corners, not their
    // number. Points on the boundary count as inside.
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon(c.p, square, 3), c.inside) << c.p.x << "," << c.p.y;
    // A diamond whose top vertex touches the ray from (-5, 10): the ray only grazes it.
    std::vector<TIntPoint> diamond{{0, 0}, {10, 10}, {20, 0}, {10, -10}};
    EXPECT_FALSE(PointInPolygon({-5, 10}, diamond, 3));
    EXPECT_TRUE(PointInPolygon({10, 0}, diamond, 3));
    EXPECT_FALSE(PointInPolygon({-5, 0}, diamond, 3)); // the ray passes through two vertices
    EXPECT_TRUE(PointInPolygon({5, 3}, diamond, 3));
    EXPECT_TRUE(PointInPolygon({5, 5}, diamond, 3)); // on a slanted edge
    // A vertex where the boundary passes through the ray's height counts once.
    std::vector<TIntPoint> arrow{{0, 0}, {10, -10}, {5, 0}, {10, 10}};
    EXPECT_TRUE(PointInPolygon({3, 0}, arrow, 3));
    // A last index of 1 leaves two vertices, which enclose nothing, although the whole square
    // holds this point.
    EXPECT_FALSE(PointInPolygon({1, 5}, square, 1));
    // A slanted edge's x at the point's height is rounded, halves to even:
    // 1.5 gives 2 (on the edge), 2.5 gives 2 (the point at 3 lies outside).
    EXPECT_TRUE(PointInPolygon({2, 5}, {{0, 0}, {3, 10}, {0, 10}}, 2));
    EXPECT_FALSE(PointInPolygon({3, 5}, {{0, 0}, {5, 10}, {0, 10}}, 2));
}

TEST(ZvUtils, IntegerLists) {
    // The 99 shows that parsing replaces the old content instead of adding to it.
    IntegerArray list{99};
    ParseIntegerList("1..3 7", " ", list);
    EXPECT_EQ(list, (IntegerArray{1, 2, 3, 7}));
    // A range that runs downwards adds nothing, so only the 8 remains.
    ParseIntegerList(" 5..3,8 ", ",", list);
    EXPECT_EQ(list, (IntegerArray{8}));
    ParseIntegerList("4, 5, -6", ", ", list);
    EXPECT_EQ(list, (IntegerArray{4, 5, -6}));
    ParseIntegerList("1 2", ";", list); // no separator in the text: blanks
    EXPECT_EQ(list, (IntegerArray{1, 2}));
    ParseIntegerList("1,2 3..4", ",", list); // the separator is chosen item by item
    EXPECT_EQ(list, (IntegerArray{1, 2, 3, 4}));
    ParseIntegerList("4, 5", ", ", list);
    EXPECT_EQ(list, (IntegerArray{4, 5}));
    EXPECT_THROW(ParseIntegerList("1 2,3", ",", list), EConvertError) << "the separator comes before a blank";
    EXPECT_THROW(ParseIntegerList("1,x", ",", list), EConvertError);
    EXPECT_THROW(ParseIntegerList("99999999999", ",", list), EConvertError);
    // Refused with a range error instead of filling the list with two billion numbers.
    EXPECT_THROW(ParseIntegerList("1..2000000000", ",", list), ERangeError);
    std::string text;
    // The second argument is the last index to write, and the flag asks for sorting first. Three
    // or more consecutive values become a range, while a pair such as 5,6 is written out.
    FormatIntegerList({1, 2, 3, 5, 6}, 4, false, text, ",");
    EXPECT_EQ(text, "1..3,5,6");
    FormatIntegerList({6, 5, 3, 1, 2, 2}, 5, true, text, ", ");
    EXPECT_EQ(text, "1, 2, 2, 3, 5, 6"); // a repeated value is written again
    FormatIntegerList({4, 4}, 1, false, text, ",");
    EXPECT_EQ(text, "4,4");
    FormatIntegerList({1, 2, 3}, 1, false, text, ",");
    EXPECT_EQ(text, "1,2");
    // An empty list has -1 as its last index.
    FormatIntegerList({}, -1, false, text, ",");
    EXPECT_EQ(text, "");
    // The largest value has no successor in 32 bits. If the search for runs added 1 with
    // wrap-around, these two would look consecutive.
    FormatIntegerList({2147483647, -2147483647 - 1}, 1, false, text, ",");
    EXPECT_EQ(text, "2147483647,-2147483648");
    IntegerArray round;
    // The text in between is "1..3 5 6 9", so ranges survive the round trip.
    FormatIntegerList({1, 2, 3, 5, 6, 9}, 5, false, text, " ");
    ParseIntegerList(text, " ", round);
    EXPECT_EQ(round, (IntegerArray{1, 2, 3, 5, 6, 9}));
}

TEST(ZvUtils, AnglesAndColours) {
    TIntPoint r;
    RotateIntPoint({10, 0}, r, 90);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 10);
    // Turned by 45 degrees, the point would have y = 2147483647 * sqrt(2), about 3.04e9, which no
    // 32-bit integer holds.
    EXPECT_THROW(RotateIntPoint({2147483647, 2147483647}, r, 45), ERangeError);
    TDMSRecord dms;
    DegreesToDMS(-0.5, dms);
    EXPECT_EQ(dms.degrees, 0);
    EXPECT_EQ(dms.minutes, 30);
    EXPECT_NEAR(dms.seconds, 0, 1e-9);
    // The sign is carried by the degrees alone, and an integer 0 has none, so -0.5 comes back as
    // 0.5.
    EXPECT_DOUBLE_EQ(DMSToDegrees(dms), 0.5);
    // 0.5125 * 60 = 30.75 gives 30 minutes, and 0.75 * 60 gives 45 seconds.
    DegreesToDMS(-12.5125, dms);
    EXPECT_EQ(dms.degrees, -12);
    EXPECT_EQ(dms.minutes, 30);
    EXPECT_NEAR(dms.seconds, 45, 1e-8);
    EXPECT_NEAR(DMSToDegrees(dms), -12.5125, 1e-12);
    EXPECT_THROW(DegreesToDMS(1e20, dms), ERangeError);
    uint8_t red, green, blue;
    // Red is the lowest byte and blue the third, the reverse of the usual RRGGBB notation.
    ColourToRGBBytes(0x00336699, red, green, blue);
    EXPECT_EQ(red, 0x99);
    EXPECT_EQ(green, 0x66);
    EXPECT_EQ(blue, 0x33);
    // The tolerance lies between 1e-7 and 1e-5.
    EXPECT_TRUE(WorldWindowsEqual({0, 0, 1, 1}, {0, 0, 1, 1 + 1e-7}));
    EXPECT_FALSE(WorldWindowsEqual({0, 0, 1, 1}, {0, 0, 1, 1 + 1e-5}));
    TPoint2D n;
    // A vector this short has no dependable direction, so the zero vector is returned instead of
    // (1, 0).
    NormalisePoint2D({1e-9, 0}, n);
    EXPECT_EQ(n.x, 0);
    TPoint3D n3;
    NormalisePoint3D({0, 3, 4}, 1e-6, n3);
    EXPECT_DOUBLE_EQ(n3.z, 0.8);
}
