// The make pipeline's own rules: trimming of roads that end inside, progress, the final test, the
// faults that stop it, and the simplification of the combined median contour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <limits>
#include <optional>
#include <vector>

#include "alignment/curves/BezierControlpoint.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "intersections/IntersectionContours.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

// Keeps each value given to SetPercent in call order and ignores the other progress calls, so a
// test can compare the whole sequence.
class ProgressRecorder : public IZvProgress {
public:
    std::vector<double> percents;
    void Start(const std::string&, int32_t) override {}
    void NextSection(const std::string&) override {}
    void AddSection(const std::string&) override {}
    void SetPercent(double percent) override { percents.push_back(percent); }
    void Finish() override {}
    bool Showing() const override { return true; }
};

// Both roads run 150 before and 150 after the meeting point, so boundaries at 100 and 200 leave 50
// on either side of it. Neither road ends inside, hence AtRoadEnd is false at both boundaries.
TEST_F(IntersectionTest, CrossingInTheMiddlesTrimsNothingAndReportsItsShareOfProgress) {
    ProgressRecorder recorder;
    // Set before Build, because the percents are checked straight after it without another call to
    // Make.
    progress = &recorder;
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    const std::vector<double> steps{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    EXPECT_EQ(recorder.percents, steps);
    for (int32_t k = 1; k <= 2; ++k) {
        IntersectionRoadClass& part = *x.intersectionRoads->Item(k);
        EXPECT_FALSE(part.AtRoadEnd(0));
        EXPECT_FALSE(part.AtRoadEnd(1));
        EXPECT_FLOAT_EQ(part.BoundaryDistance(0), 100);
        EXPECT_FLOAT_EQ(part.BoundaryDistance(1), 200);
        EXPECT_GT(part.ModelIndexAt(1), part.ModelIndexAt(0));
        // The road's stations meet the intersection's boundaries.
        EXPECT_NEAR(part.Road->models[size_t(part.ModelIndexAt(0))].distance, 100, 0.11);
        // A station need not fall exactly on the boundary; up to 0.11 of difference is accepted.
        EXPECT_NEAR(part.Road->models[size_t(part.ModelIndexAt(1))].distance, 200, 0.11);
        for (uint8_t side = 0; side <= 1; ++side)
            for (int line = 0; line <= 1; ++line) {
                ZvPointType edge, median;
                // TrimLine fills both points. The assertion leaves the test if it fails, so the
                // uninitialised locals are never measured.
                ASSERT_TRUE(part.TrimLine(side, line, &edge, &median)) << k << side << line;
                EXPECT_NEAR(VectorDistance(edge, median), 2.5, 0.5);
            }
    }
    // Every median contour passes through the one crossing point, exactly.
    ASSERT_EQ(x.MedianContours->GetCount(), 4);
    // Vertex 2 is the middle one of each contour. The contours are compared with one another
    // through SameGLPoint, while the true meeting point below is only matched to 0.01.
    const ZvPointType shared = x.MedianContours->Item(1)->GetVertex(2);
    for (int32_t i = 2; i <= 4; ++i)
        EXPECT_TRUE(SameGLPoint(x.MedianContours->Item(i)->GetVertex(2), shared)) << i;
    EXPECT_NEAR(shared.x, kEast, 0.01);
    EXPECT_NEAR(shared.z, kNorth, 0.01);
    // Four contours through one point combine into nothing.
    auto combined = IntersectionMedianContourClass::CreateCombined(nullptr, 0, *x.MedianContours);
    EXPECT_EQ(combined->ControlpointCount(), 0);

    // Up to date: a second make changes nothing, not even the progress.
    x.MakeLog->AddFault(rcRoadHeightsMismatch, nullptr, "kept");
    // The fault planted above acts as a marker: a make that really ran and reset the log would
    // lose it. Clearing the recorder keeps the first make's percents from hiding a new report.
    recorder.percents.clear();
    x.Make(&recorder, 1, 1);
    EXPECT_TRUE(recorder.percents.empty());
    EXPECT_EQ(x.MakeLog->Lines().Count(), 1);
}

// Make's last two arguments are this intersection's number and the total. A step p becomes (100 *
// (number - 1) + p) / total without its fraction, so number 2 of 3 runs from 33 to (100 + 100) / 3
// = 66. With 1 of 1 the steps come through unchanged.
TEST_F(IntersectionTest, ProgressIsTheIntersectionsShareOfTheWhole) {
    ProgressRecorder recorder;
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    // Build has already made the intersection, and Make on an up-to-date one reports nothing, so
    // the flag is needed to get any percents here.
    x.NeedsMake = true;
    x.Make(&recorder, 2, 3);
    // Must hold before front(), back() and index 1 are read, since those are undefined on a vector
    // that is too short.
    ASSERT_EQ(recorder.percents.size(), 11u);
    EXPECT_EQ(recorder.percents.front(), 33); // (100 + 0) / 3
    EXPECT_EQ(recorder.percents[1], 36);      // (100 + 10) / 3, truncated
    EXPECT_EQ(recorder.percents.back(), 66);
}

// The stem has length 0 before the meeting point and 150 after it, so its start boundary has no
// road to reach. The through road has 150 on both sides and is not cut.
TEST_F(IntersectionTest, AStemThatStartsAtTheThroughRoadIsTrimmedAndMarked) {
    IntersectionClass& x = Build({{90, 0, 150}, {0, 150, 150}}, road_test::DualCarriageway(1));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    IntersectionRoadClass& stem = *x.intersectionRoads->Item(1);
    EXPECT_TRUE(stem.AtRoadEnd(0));
    EXPECT_FALSE(stem.AtRoadEnd(1));
    // Tracing starts on the through road: the stem's start lies inside.
    EXPECT_EQ(x.CarriagewayContours->GetCount(), 3);
    const IntersectionContourClass& first = *x.MedianContours->Item(1);
    const ZvPointType start = const_cast<IntersectionContourClass&>(first).GetVertex(1);
    // Vertex 1 lies 50 west of the meeting point on the through road's axis. Had tracing begun on
    // the stem, the first vertex would not be there.
    EXPECT_NEAR(start.z, kNorth, 0.01);
    EXPECT_NEAR(start.x, kEast - 50, 0.01);
    // The through road's median contour takes a sharp vertex at the stem and goes on along the road.
    IntersectionContourClass& along = *x.MedianContours->Item(1);
    // The three vertices are the start at -50, the sharp one at the stem, and the end at +50 along
    // the same road.
    EXPECT_EQ(along.VertexCount(), 3);
    EXPECT_NEAR(along.GetVertex(3).x, kEast + 50, 0.01);
    // No corner reaches into the through road's carriageway.
    for (int32_t i = 1; i <= x.CarriagewayContours->GetCount(); ++i) {
        IntersectionContourClass& c = *x.CarriagewayContours->Item(i);
        // Vertices count from 1. Distance is taken across the through road, so 2.5 holds for
        // corners on either side of its axis, with 0.01 for rounding.
        for (int32_t v = 1; v <= c.VertexCount(); ++v)
            EXPECT_GE(std::fabs(c.GetVertex(v).z - kNorth), 2.5 - 0.01) << i << "/" << v;
    }
}

// The switch lies between 48.9 and 49.1 of road before the meeting point, about a metre short of
// the 50 at which an untrimmed boundary sits. A road that misses the boundary by less than that is
// not marked as ending inside.
TEST_F(IntersectionTest, ARoadStartingJustInsideTheExtentIsTrimmed) {
    struct Case {
        double before;
        bool inside;
    };
    for (const Case c : {Case{48.9, true}, Case{49.1, false}}) {
        IntersectionClass& x = Build({{0, 150, 150}, {90, c.before, 150}}, road_test::DualCarriageway(1));
        EXPECT_EQ(x.intersectionRoads->Item(2)->AtRoadEnd(0), c.inside) << c.before;
        // Gives the second case a fresh fixture. SetUp has to follow, because the framework calls
        // TearDown once more when the test ends; x must not be used after this point.
        TearDown();
        SetUp();
    }
}

// The roads differ only in their last value, 10 against 14. The mismatch fails the make but still
// leaves four carriageway contours, and the intersection counts as up to date: that state says a
// make has been done, not that it succeeded.
TEST_F(IntersectionTest, RoadsAtDifferentHeightsKeepTheirContoursButFail) {
    IntersectionClass& x =
        Build({{0, 150, 150, 0, 10}, {90, 150, 150, 0, 14}}, road_test::DualCarriageway(1));
    EXPECT_FALSE(x.MakeSucceeded());
    ASSERT_EQ(x.MakeLog->Lines().Count(), 1);
    EXPECT_EQ(x.MakeLog->Lines().Strings[0], "Road heights mismatch ");
    EXPECT_EQ(x.CarriagewayContours->GetCount(), 4);
    EXPECT_TRUE(x.IsUpToDate());
}

// Both records match except in the fifth value, 2 against 0. A different number of records and a
// different content give different messages, and each failing case must log exactly one line.
TEST(IntersectionTestInfo, DisagreeingLevelsAreFaults) {
    const IntersectionTestInfoType a{1, 0, true, 2, 2, false}, b{1, 0, true, 2, 0, false};
    struct Case {
        // Each of the four arrays begins with a blank entry, so real records start at index 1. The
        // second case gives one array two records where the others have one.
        std::array<IntersectionTestInfoArray, 4> infos;
        bool ok;
        const char* line;
    };
    const Case cases[] = {
        {{{{{}, a}, {{}, a}, {{}, a}, {{}, a}}}, true, ""},
        {{{{{}, a}, {{}, a, a}, {{}, a}, {{}, a}}},
         false,
         "Invalid Intersection Inconsistent numbers of each contour type within the intersection."},
        {{{{{}, a}, {{}, a}, {{}, a}, {{}, b}}},
         false,
         "Invalid Intersection Contour details are inconsistent with one another."},
    };
    for (const Case& c : cases) {
        IntersectionMakeLogClass log;
        log.Reset();
        EXPECT_EQ(IntersectionBaseClass::TestIntersection(c.infos, &log), c.ok);
        if (c.ok)
            EXPECT_EQ(log.Lines().Count(), 0);
        else
            EXPECT_EQ(log.Lines().Strings, std::vector<std::string>{c.line});
    }
}

// The end record itself is moved, and no point is added: the start goes from x 100 to 100 - 200 =
// -100 and its distance from 0 to -200. The end goes from 106 to 116 and from 6 to 16. Index 0 is
// a placeholder, so the points are 1 to 4.
TEST(IntersectionExtension, TheEndRecordMovesOutwardOnce) {
    TIntersectionPointsForOneCurve list(1);
    for (double d : {0.0, 0.5, 2.0, 6.0}) {
        IntersectionPointType p;
        p.Point = ZvPointType{float(100 + d), 3, 50, 1};
        p.Distance = d;
        list.push_back(p);
    }
    IntersectionBaseClass::ExtendStart(list, 200);
    EXPECT_FLOAT_EQ(list[1].Point.x, -100);
    EXPECT_FLOAT_EQ(list[1].Point.y, 3);
    EXPECT_DOUBLE_EQ(list[1].Distance, -200);
    EXPECT_TRUE(list[1].Extended);
    // A repeated call must leave x at -100 instead of taking it to -300; the Extended mark set by
    // the first call tells the two states apart.
    IntersectionBaseClass::ExtendStart(list, 200);
    EXPECT_FLOAT_EQ(list[1].Point.x, -100);
    IntersectionBaseClass::ExtendEnd(list, 10);
    EXPECT_FLOAT_EQ(list[4].Point.x, 116);
    EXPECT_DOUBLE_EQ(list[4].Distance, 16);
    // Points all within a metre of the end give no direction.
    TIntersectionPointsForOneCurve tight(1);
    for (double d : {0.0, 0.5})
        tight.push_back(IntersectionPointType{false, ZvPointType{float(d), 0, 0, 1}, 0, 0, d, 0});
    // With the only other point 0.5 away no direction can be found, so the point stays where it is
    // and is not marked as extended.
    IntersectionBaseClass::ExtendEnd(tight, 200);
    EXPECT_FLOAT_EQ(tight[2].Point.x, 0.5f);
    EXPECT_FALSE(tight[2].Extended);
}

// Control points as vertex groups (in-handle, vertex, out-handle), all at plan points (x, z).
void AppendGroups(BezierControlpointsClass& points, const std::vector<TPoint2D>& vertices) {
    // Both handles sit on their vertex. Three vertices give nine control points, with the vertices
    // at items 2, 5 and 8, and the plan y is stored as z. The list takes ownership of each point.
    for (const TPoint2D& v : vertices)
        for (int k = 0; k < 3; ++k) {
            auto cp = std::make_unique<BezierControlpointClass>(nullptr);
            cp->position = ZvPointType{float(v.x), 0, float(v.y), 1};
            points.Append(std::move(cp));
        }
}

// Undoes AppendGroups: steps through the middle item of each group of three, counting from 1, and
// turns z back into the plan y.
std::vector<TPoint2D> Vertices(const BezierControlpointsClass& points) {
    std::vector<TPoint2D> v;
    for (int32_t c = 2; c <= points.GetCount(); c += 3)
        v.push_back(TPoint2D{points.Item(c)->position.x, points.Item(c)->position.z});
    return v;
}

// Order counts as well as content, since the result is compared index by index. The simplification
// works in place on a closed ring, so a result may start at another vertex and still be the same
// contour.
TEST(MedianSimplification, Table) {
    struct Case {
        const char* name;
        std::vector<TPoint2D> in;
        std::vector<TPoint2D> out;
    };
    // Turning by two makes a list A, B, C start at C, as in the first case. In the second, five
    // vertices shrink to three starting at (10, 0), and the final pass then brings (0, 0) to the
    // front.
    const Case cases[] = {
        {"nothing to remove starts two groups later",
         {{0, 0}, {10, 0}, {10, 10}},
         {{10, 10}, {0, 0}, {10, 0}}},
        // The pass that removes also restarts the list there; the last, unchanged pass turns it by two.
        {"an out-and-back arm goes",
         {{0, 0}, {10, 0}, {20, 5}, {10, 0}, {10, 10}},
         {{0, 0}, {10, 0}, {10, 10}}},
        {"a repeated vertex goes", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
    };
    for (const Case& c : cases) {
        BezierControlpointsClass points(nullptr);
        AppendGroups(points, c.in);
        SimplifyControlpoints(points);
        const std::vector<TPoint2D> got = Vertices(points);
        // Stops the test on a size mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.out.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, c.out[i].x) << c.name << " " << i;
            EXPECT_FLOAT_EQ(got[i].y, c.out[i].y) << c.name << " " << i;
        }
        EXPECT_FALSE(points.wrapAround) << c.name;
    }
}

} // namespace
} // namespace isect_test

namespace isect_test {
namespace {

TEST(IntersectionCrossings, DistancesRunFromEachSegmentsStartAtItsOwnHeight) {
    // Each entry is x, height, z and distance along the line. The list is created with one
    // placeholder, so points count from 1 and the first segment is the one that ends at point 2.
    auto points = [](std::initializer_list<std::array<double, 4>> list) {
        TIntersectionPointsForOneCurve out(1);
        for (const auto& p : list)
            out.push_back(IntersectionPointType{false, ZvPointType{float(p[0]), float(p[1]), float(p[2]), 1},
                                                0, 0, p[3], 0});
        return out;
    };
    const TIntersectionPointsForOneCurve A = points({{0, 4, 0, 0}, {10, 0, 0, 10}, {20, 3, 0, 20}});
    const TIntersectionPointsForOneCurve B = points({{15, 7, -5, 100}, {15, 7, 5, 110}});
    // The index names the point at which a segment ends. Segment 2 of A covers x 0 to 10 and
    // misses B at x 15; segment 3 covers 10 to 20 and meets it halfway.
    EXPECT_FALSE(SegmentCrossing(A, 2, B, 2));
    const auto c = SegmentCrossing(A, 3, B, 2);
    ASSERT_TRUE(c);
    // Half of each segment is added to its start distance: 10 + 5 along A and 100 + 5 along B. The
    // crossing's height is B's 7, not the 1.5 that A has there.
    EXPECT_NEAR(c->Distance, 15, 1e-4);
    EXPECT_NEAR(c->OtherDistance, 105, 1e-4);
    EXPECT_FLOAT_EQ(c->Point.x, 15);
    EXPECT_FLOAT_EQ(c->Point.y, 7);
    EXPECT_NEAR(*FirstCrossing(A, B), 15, 1e-4);
    // A list with a single point has no segment, so the result is empty.
    EXPECT_FALSE(FirstCrossing(A, points({{15, 0, 1, 0}})));
}

// Segments whose plan boxes only touch still cross where one ends on the other; a hair apart they do not.
TEST(IntersectionCrossings, SegmentsEndingOnAnotherCrossIt) {
    // Builds a list of one segment whose distances run from 0 to 10 whatever its plan length,
    // usable as index 2.
    auto segment = [](float x0, float z0, float x1, float z1) {
        TIntersectionPointsForOneCurve out(1);
        out.push_back(IntersectionPointType{false, ZvPointType{x0, 0, z0, 1}, 0, 0, 0, 0});
        out.push_back(IntersectionPointType{false, ZvPointType{x1, 0, z1, 1}, 0, 0, 10, 0});
        return out;
    };
    struct Case {
        const char* what;
        TIntersectionPointsForOneCurve a, b;
        bool cross;
    };
    const Case cases[] = {
        {"ends on it across x", segment(0, 0, 10, 0), segment(10, -5, 10, 5), true},
        {"starts on it across x", segment(10, 0, 20, 0), segment(10, -5, 10, 5), true},
        {"ends on it across z", segment(0, 0, 0, 10), segment(-5, 10, 5, 10), true},
        {"starts on it across z", segment(0, 10, 0, 20), segment(-5, 10, 5, 10), true},
        {"a hair short across x", segment(0, 0, 9.999f, 0), segment(10, -5, 10, 5), false},
        {"a hair short across z", segment(0, 0, 0, 9.999f), segment(-5, 10, 5, 10), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bool(SegmentCrossing(c.a, 2, c.b, 2)), c.cross) << c.what;
        // Swapping the lists must not change the answer, so touching ends are checked on both the
        // first and the second argument.
        EXPECT_EQ(bool(SegmentCrossing(c.b, 2, c.a, 2)), c.cross) << c.what;
    }
}

// The first crossing is the first pair of all, in list order, that SegmentCrossing finds: with segments
// far from the other list, ending on the edge of its box, meeting it at a corner, and points that are no
// number on either side.
TEST(IntersectionCrossings, TheFirstCrossingIsTheFirstOfAllPairs) {
    // Distances grow by 10 per point whatever the spacing, so a result shows which segment was
    // hit: 45 means halfway along the fifth one.
    auto list = [](std::initializer_list<std::array<float, 2>> plan) {
        TIntersectionPointsForOneCurve out(1);
        double d = 0;
        for (const auto& p : plan) {
            out.push_back(IntersectionPointType{false, ZvPointType{p[0], 0, p[1], 1}, 0, 0, d, 0});
            d += 10;
        }
        return out;
    };
    // The plain reference answer: A's segments in the outer loop, B's in the inner, stopping at
    // the first hit. It can therefore return a crossing that is not the nearest one within a
    // segment of A.
    const auto allPairs = [](const TIntersectionPointsForOneCurve& A,
                             const TIntersectionPointsForOneCurve& B) -> std::optional<double> {
        for (size_t a = 2; a < A.size(); ++a)
            for (size_t b = 2; b < B.size(); ++b)
                if (auto c = SegmentCrossing(A, a, B, b)) return c->Distance;
        return std::nullopt;
    };
    // Comparisons with this value are false, so a box test can keep or drop a segment depending on
    // how it is written. The result must still agree with trying each pair.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto zigzag = list({{0, 0}, {10, 3}, {20, 0}, {30, 3}, {40, 0}, {50, 3}, {60, 0}});
    // The first list meets the zigzag between (40, 0) and (50, 3), at distance 45. The one at x
    // 100 misses it altogether. The last one crosses all six segments, and the first hit, at
    // distance 5, must win.
    const std::vector<TIntersectionPointsForOneCurve> others = {
        list({{45, -5}, {45, 10}}),
        list({{100, -5}, {100, 10}}),
        list({{60, 0}, {70, 10}}),
        list({{60, -5}, {60, 5}, {80, 5}}),
        list({{-10, 3}, {0, 3}, {0, 0}}),
        list({{25, -5}, {nan, 2}, {25, 10}}),
        list({{25, -5}, {25, 10}, {nan, 20}, {35, -5}}),
        list({{-20, 1.5f}, {70, 1.5f}}),
    };
    for (size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(i);
        for (const auto& [A, B] : {std::pair{&zigzag, &others[i]}, std::pair{&others[i], &zigzag}}) {
            const auto got = FirstCrossing(*A, *B), expected = allPairs(*A, *B);
            ASSERT_EQ(bool(got), bool(expected));
            if (got) {
                // Compared without tolerance: a shortcut may skip pairs, but it must return the
                // very value SegmentCrossing gives.
                EXPECT_EQ(*got, *expected);
            }
        }
    }
    // Works on a copy. Point 4, at x 30, belongs to both segment 4 and segment 5, so one bad value
    // spoils two neighbours while the rest can still cross.
    TIntersectionPointsForOneCurve broken = zigzag;
    broken[4].Point.x = nan;
    for (const auto& B : others)
        EXPECT_EQ(FirstCrossing(broken, B).has_value(), allPairs(broken, B).has_value());
}

} // namespace
} // namespace isect_test
