/*
 * Checks how a chain of road vertices becomes a sampled plan line with one-metre chords, a
 * stationing, curvature and draw points. Each test builds a path from offsets, then queries it by
 * distance or casts a turning point to look at its samples. The samples held by a vertex cover the
 * segment that ends at it, so the first vertex has no distance to answer for. Later tests move or
 * replace a point and check that the change reaches its neighbour.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AlignmentFixtures.h"
#include "platform/ZvAssert.h"

using namespace alignment_test;

TEST(RoadVertex, CollinearVerticesMakeStraightSegments) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(10, 0), Far(20, 0)}));
    auto* middle = static_cast<RoadVertexClass*>(path->TurningPoints(2));
    // The tangent is half the vector between the two neighbours: (20 - 0) / 2 = 10 along x.
    TPoint2D t = middle->GetTangent();
    EXPECT_DOUBLE_EQ(t.x, 10);
    EXPECT_DOUBLE_EQ(t.y, 0);
    // Each chord is a metre to within the search's 1 cm; the stationing counts it as one.
    EXPECT_NEAR(path->Length, 20, 0.1);
    // Ten metres in one-metre steps plus the starting sample make 11. The loop below leaves out
    // the last sample, whose chord takes whatever remains.
    ASSERT_EQ(middle->samples.size(), 11u);
    for (size_t k = 1; k + 1 < middle->samples.size(); ++k) {
        EXPECT_NEAR(middle->samples[k].point.x - middle->samples[k - 1].point.x, 1, 0.01) << k;
        EXPECT_NEAR(middle->samples[k].point.y, kNorth, 1e-9);
    }
    for (double d : {0.5, 5.0, 13.3, 19.9}) {
        EXPECT_NEAR(path->CurvatureAt(d), 0, 1e-6);
        EXPECT_NEAR(path->PlanPointAtDistance(d).x - kEast, d, 0.1);
        EXPECT_NEAR(path->PlanPointAtDistance(d).y, kNorth, 1e-9);
    }
}

TEST(RoadVertex, ShortSegmentEndsWithItsRemainder) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(3.5, 0)}));
    auto* v = static_cast<RoadVertexClass*>(path->TurningPoints(2));
    // 3.5 m gives samples at 0, 1, 2 and 3 and one at the segment's end, where t is 1.
    ASSERT_EQ(v->samples.size(), 5u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(v->samples[size_t(k)].distance, k);
    EXPECT_NEAR(v->samples[4].distance, 3.5, 0.05);
    EXPECT_EQ(v->samples[4].t, 1);
    // At the exact distance of a sample: the sample's own point.
    double x = 0, z = 0;
    v->GetPositionAt(x, z, 2);
    EXPECT_DOUBLE_EQ(x, v->samples[2].point.x);
    EXPECT_DOUBLE_EQ(z, v->samples[2].point.y);
}

TEST(RoadVertex, FirstVertexHoldsNoDistance) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(30, 5), Far(60, 0)}));
    TurningPointClass* first = path->TurningPoints(1);
    for (double d : {-5.0, 0.0, 10.0})
        EXPECT_FALSE(first->ContainsDistance(d));
    // Vertex 2 ends near 30 m, yet it accepts a million: the check has no upper bound, so a true
    // answer alone does not place a distance in this segment.
    EXPECT_TRUE(path->TurningPoints(2)->ContainsDistance(1e6));
    double x = 0, z = 0;
    EXPECT_THROW(first->GetPositionAt(x, z, 1), EAssertionFailed);
}

TEST(RoadVertex, InnerVerticesAppearTwiceWithEqualDistances) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(30, 5), Far(60, 0), Far(90, 20)}));
    const auto& dp = path->drawpoints;
    int repeats = 0;
    // Place 0 of the draw points is empty, so the first pair to compare is 1 and 2.
    for (size_t i = 2; i < dp.size(); ++i)
        if (Dist(dp[i].position, dp[i - 1].position) < 1e-9) {
            ++repeats;
            EXPECT_EQ(dp[i].distance, dp[i - 1].distance);
        }
    // An inner vertex ends one segment and starts the next. Four points have two inner vertices,
    // hence two repeats.
    EXPECT_EQ(repeats, 2);
    for (size_t i = 1; i < dp.size(); ++i)
        EXPECT_EQ(dp[i].kind, 5);
    EXPECT_DOUBLE_EQ(dp.back().distance, path->Length);
}

TEST(RoadVertex, VerticesOnACircleFollowItsCurvature) {
    const double R = 200;
    std::vector<TPoint2D> pts;
    for (int i = 0; i <= 8; ++i) {
        double a = i * 0.15;
        // The circle has its centre at (0, R) and leaves the origin along +x. Steps of 0.15 rad
        // put the vertices 30 m of arc apart.
        pts.push_back(Far(R * std::sin(a), R - R * std::cos(a)));
    }
    auto path = MakePath<RoadVertexClass>(Points(pts));
    // Segments at the ends of the path are left out, because an end vertex has a neighbour on one
    // side only.
    for (int32_t i = 3; i <= 7; ++i) {
        auto* v = path->TurningPoints(i);
        double mid = (v->startDistance + v->endDistance) / 2;
        EXPECT_NEAR(std::fabs(path->CurvatureAt(mid)), 1 / R, 0.05 / R);
        TPoint2D p = path->PlanPointAtDistance(mid);
        EXPECT_NEAR(Dist(p, Far(0, R)), R, 0.05);
    }
    // Chords of the samples are one metre.
    auto* v = static_cast<RoadVertexClass*>(path->TurningPoints(5));
    for (size_t k = 1; k + 1 < v->samples.size(); ++k)
        EXPECT_NEAR(Dist(v->samples[k].point, v->samples[k - 1].point), 1, 0.011);
    float rate = 1;
    v->GetCurvatureRate(rate, v->startDistance + 3);
    EXPECT_TRUE(std::isfinite(rate));
}

// Two coincident points give a segment that makes no progress. Sampling has to stop with just a
// start and an end, and the curvature query has to overwrite both non-zero starting values.
TEST(RoadVertex, SegmentThatStandsStillEnds) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(0, 0)}));
    auto* v = static_cast<RoadVertexClass*>(path->TurningPoints(2));
    EXPECT_FALSE(v->failed);
    EXPECT_EQ(v->samples.size(), 2u);
    EXPECT_EQ(path->Length, 0);
    float k = 1;
    int8_t side = 1;
    v->GetCurvature(k, side, 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(side, 0);
}

TEST(RoadVertex, MovingMarksForRecompute) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(10, 0), Far(20, 0)}));
    auto* v = static_cast<RoadVertexClass*>(path->TurningPoints(2));
    // The tangent of vertex 2 depends on vertex 3, so the move marks vertex 2. GetTangent then
    // recomputes, (10 - 0) / 2 = 5 along y, and clears the mark.
    path->TurningPoints(3)->MoveTo(Far(20, 10));
    EXPECT_TRUE(v->recomputeMark);
    EXPECT_DOUBLE_EQ(v->GetTangent().y, 5);
    EXPECT_FALSE(v->recomputeMark);
}

TEST(RoadVertex, PreviousMustBeARoadVertex) {
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(10, 0), Far(20, 0)}));
    auto clothoid = std::make_unique<TurningPointCClass>(path.get());
    clothoid->position = Far(0, 0);
    clothoid->p_number = 1;
    path->turningPoints[1] = std::move(clothoid);
    // After the swap the links between points 1 and 2 are set by hand in both directions, before
    // the recalculation uses them.
    path->TurningPoints(2)->SetPrevious(path->TurningPoints(1));
    path->TurningPoints(1)->SetNext(path->TurningPoints(2));
    path->RecalculateAlignment();
    EXPECT_TRUE(path->TurningPoints(2)->failed);
}
