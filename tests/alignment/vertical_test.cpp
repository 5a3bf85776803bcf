/*
 * Checks heights along a vertical alignment made of points joined by straights and parabolas.
 * Profile builds a curve directly from a table, and the results are compared with worked heights
 * and the closed form of the parabola. Further tests read a curve from scene text, clone it, and
 * provoke the errors for too few points and for a wrong class. The last test holds a reader to the
 * curve's own results with exact equality.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AlignmentFixtures.h"
#include "foundation/objectmodel/Errors.h"

using namespace alignment_test;

namespace {

// End points need just a position. Slopes and lengths are copied as given and not derived, so they
// have to agree with the neighbouring points, as 0.02 does with a rise of 10 over 500.
struct Vip {
    double x, y, leftSlope = 0, rightSlope = 0, leftL = 0, rightL = 0;
};

std::unique_ptr<VerticalCurveClass> Profile(const std::vector<Vip>& vips) {
    auto curve = std::make_unique<VerticalCurveClass>(nullptr);
    int32_t i = 0;
    for (const Vip& v : vips) {
        auto p = std::make_unique<VCTurningPointClass>(curve.get());
        p->point = {v.x, v.y};
        // Indexes count from 1 and each point also knows the total, the same numbering
        // InitTwoPoints leaves behind.
        p->index = ++i;
        p->totalNumber = int32_t(vips.size());
        p->leftSlope = v.leftSlope, p->rightSlope = v.rightSlope, p->leftL = v.leftL, p->rightL = v.rightL;
        // After release() the point belongs to the curve's list.
        curve->VIPs.Add(p.release());
    }
    return curve;
}

} // namespace

TEST(VerticalCurve, CrestCurveOfThePartsExample) {
    auto vc = Profile({{0, 100}, {500, 110, 0.02, -0.02, 100, 100}, {1000, 100}});
    // The curve runs from 400 to 600 and its grade falls by 0.04 over 200 m. At 500 the entry
    // grade would reach 110, and the parabola takes off 0.04 / 400 * 100 * 100 = 1, giving 109.
    // Distances outside the profile extend the end grades: 1050 gives 99 and -100 gives 98.
    const std::pair<double, double> cases[] = {{400, 108},  {600, 108}, {500, 109}, {200, 104},
                                               {1000, 100}, {1050, 99}, {-100, 98}, {0, 100}};
    for (auto [d, h] : cases)
        EXPECT_NEAR(vc->ElevationAt(d), h, 1e-9) << "d = " << d;
    double h = 0;
    vc->GetElevation(h, 500);
    EXPECT_NEAR(h, 109, 1e-9);
}

TEST(VerticalCurve, ParabolasMatchTheirClosedFormFarAlongTheStationing) {
    // Sag and crest curves tens of kilometres along a road.
    const std::vector<Vip> vips = {
        {0, 350}, {12000, 470, 0.01, -0.025, 300, 300}, {25000, 145, -0.025, 0.03, 350, 350}, {40000, 595}};
    auto vc = Profile(vips);
    for (size_t i = 1; i + 1 < vips.size(); ++i) {
        const Vip& v = vips[i];
        // Start, starting height and length of the parabola. The first curve starts at 12000 - 300
        // = 11700 with height 470 - 300 * 0.01 = 467 and is 600 long.
        double s = v.x - v.leftL, ys = v.y - v.leftL * v.leftSlope, L = v.leftL + v.rightL;
        for (double t : {0.01, 0.25, 0.5, 0.77, 0.99}) {
            double d = s + t * L;
            // Entry grade times distance, plus a term whose slope grows evenly until the grade at
            // d = s + L is the right slope.
            double closed =
                ys + v.leftSlope * (d - s) + (v.rightSlope - v.leftSlope) / (2 * L) * (d - s) * (d - s);
            EXPECT_NEAR(vc->ElevationAt(d), closed, 1e-6) << "d = " << d;
        }
        // The parabola leaves the VIP's tangent points with their grades.
        VCTurningPointClass* p = vc->Points(int32_t(i + 1));
        const double e = 1e-3;
        // Both differences stay inside the parabola, forward from its start and backward from its
        // end, so the neighbouring straights do not enter.
        EXPECT_NEAR((p->HeightAt(s + e) - p->HeightAt(s)) / e, v.leftSlope, 1e-5);
        EXPECT_NEAR((p->HeightAt(s + L) - p->HeightAt(s + L - e)) / e, v.rightSlope, 1e-5);
        EXPECT_NEAR(p->HeightAt(s + L), p->CurveEnd().y, 1e-6);
    }
    // Straights between the curves.
    EXPECT_NEAR(vc->ElevationAt(18000), 470 - 0.025 * 6000, 1e-6);
}

TEST(VerticalCurve, TwoPointsAreOneGradeExtendedBothWays) {
    VerticalCurveClass vc(nullptr);
    // The grade is (90 - 50) / 2000 = 0.02, and it also holds outside the points: -500 gives 40.
    vc.InitTwoPoints(2000, 50, 90);
    ASSERT_EQ(vc.PointCount(), 2);
    EXPECT_EQ(vc.Points(2)->index, 2);
    EXPECT_EQ(vc.Points(2)->totalNumber, 2);
    EXPECT_DOUBLE_EQ(vc.Points(1)->R, 0.6);
    for (double d : {-500.0, 0.0, 700.0, 2000.0, 3500.0})
        EXPECT_NEAR(vc.ElevationAt(d), 50 + 0.02 * d, 1e-9);
}

TEST(VerticalCurve, InnerVipWithoutCurveIsACorner) {
    // With both lengths zero there is no parabola to divide by, and the two grades meet at height
    // 10. One metre to either side gives 9.9.
    auto vc = Profile({{0, 0}, {100, 10, 0.1, -0.1, 0, 0}, {200, 0}});
    EXPECT_NEAR(vc->ElevationAt(99), 9.9, 1e-9);
    EXPECT_NEAR(vc->ElevationAt(100), 10, 1e-9);
    EXPECT_NEAR(vc->ElevationAt(101), 9.9, 1e-9);
}

// A height needs two points to lie between. With fewer, the access to the list throws, even for a
// distance before the single point.
TEST(VerticalCurve, TooFewVipsIsAListRangeError) {
    VerticalCurveClass empty(nullptr);
    EXPECT_THROW(empty.ElevationAt(10), EListError);
    auto one = Profile({{0, 5}});
    EXPECT_THROW(one->ElevationAt(-1), EListError);
}

TEST(VerticalCurve, SceneFieldsNameAndPoints) {
    // The text puts a point before the name and gives locked a value of 257, which comes back as
    // 1. The name is cut to its first 20 characters.
    auto top = ReadSceneText(
        "project = VerticalCurveClass\n"
        " point = VCTurningPointClass\n  point.x = 1\n end VCTurningPointClass\n"
        " name = \"A profile name longer than twenty\"\n"
        " point = VCTurningPointClass\n  point.x = 0\n  point.y = 12.5\n  R = 0.6\n  index = 1\n"
        "  totalNumber = 2\n  leftSlope = 0.1\n  rightSlope = 0.2\n  leftL = 3\n  rightL = 4\n  locked = "
        "257\n"
        " end VCTurningPointClass\n"
        " point = VCTurningPointClass\n  point.x = 300\n  point.y = 18.5\n  index = 2\n  totalNumber = 2\n"
        " end VCTurningPointClass\n"
        "end VerticalCurveClass\n");
    auto* vc = ZvAs<VerticalCurveClass>(top.get());
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->name, "A profile name longe");
    ASSERT_EQ(vc->PointCount(), 2) << "the name line discards the VIPs read before it";
    VCTurningPointClass* p = vc->Points(1);
    EXPECT_EQ(p->point.y, 12.5);
    EXPECT_EQ(p->rightL, 4);
    EXPECT_EQ(p->locked, 1);
    // Halfway between 12.5 and 18.5. The slopes and lengths stored with the first point do not
    // affect this straight.
    EXPECT_NEAR(vc->ElevationAt(150), 15.5, 1e-9);
    auto copy = vc->Clone(nullptr, false, nullptr);
    auto* vc2 = ZvAs<VerticalCurveClass>(copy.get());
    ASSERT_EQ(vc2->PointCount(), 2);
    EXPECT_EQ(vc2->Points(1)->leftSlope, 0.1);
    EXPECT_EQ(vc2->name, vc->name);
}

TEST(VerticalCurve, PointOfAnotherClassIsAnInvalidCast) {
    // The inner class name is a known one, but its object cannot serve as a point, so the error is
    // a failed cast.
    EXPECT_THROW(
        ReadSceneText("project = VerticalCurveClass\n point = VerticalCurveClass\n end VerticalCurveClass\n"
                      "end VerticalCurveClass\n"),
        EInvalidCast);
}

// A model walk reads a curve's heights through a reader: every height is the curve's own, bit for
// bit, at the curves' ends and where two curves overlap too, and beyond what the reader holds.
TEST(VerticalCurve, ReaderGivesTheCurvesOwnHeights) {
    // Counting from 0 up to and including Capacity makes one point more than the reader holds.
    std::vector<Vip> many;
    for (int i = 0; i <= VerticalCurveReader::Capacity; ++i)
        many.push_back(i == 0 || i == VerticalCurveReader::Capacity
                           ? Vip{i * 100.0, 0}
                           : Vip{i * 100.0, (i % 2) * 8.0, 0.08, -0.08, 30, 30});
    // In the overlapping case the first curve covers 20 to 180 and the second 120 to 280, so
    // between 120 and 180 the reader must choose the same one as the curve does.
    const struct {
        const char* what;
        std::vector<Vip> vips;
    } cases[] = {
        {"two points", {{0, 100}, {2000, 140}}},
        {"crest", {{0, 100}, {500, 110, 0.02, -0.02, 100, 100}, {1000, 100}}},
        {"sag then crest",
         {{0, 350}, {1200, 470, 0.1, -0.25, 300, 300}, {2500, 145, -0.25, 0.3, 350, 350}, {4000, 595}}},
        {"overlapping curves",
         {{0, 0}, {100, 10, 0.1, -0.1, 80, 80}, {200, 0, -0.1, 0.1, 80, 80}, {300, 10}}},
        {"more points than the reader holds", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto curve = Profile(c.vips);
        const VerticalCurveReader reader(*curve);
        std::vector<double> at = {-50, 0, c.vips.back().x, c.vips.back().x + 75};
        for (int32_t i = 1; i <= curve->PointCount(); ++i) {
            // Each boundary is tried together with the nearest doubles below and above it, where a
            // < in place of a <= would pick a different part.
            const VCTurningPointClass* v = curve->Points(i);
            for (double d : {v->point.x, v->CurveStart().x, v->CurveEnd().x})
                at.insert(at.end(), {d, std::nextafter(d, -1e9), std::nextafter(d, 1e9)});
        }
        for (double d = -10; d < c.vips.back().x + 10; d += 0.1)
            at.push_back(d);
        // Exact equality is intended. The assertion stops at the first difference, as thousands of
        // distances are tried.
        for (double d : at)
            ASSERT_EQ(reader.ElevationAt(d), curve->ElevationAt(d)) << "d = " << d;
    }
    // Too few points: the curve's own answer, here its error.
    auto one = Profile({{0, 5}});
    EXPECT_THROW(VerticalCurveReader(*one).ElevationAt(-1), EListError);
}
