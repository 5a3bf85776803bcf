// Give-way rules, shared zones, lane-curve answers and the driving chain, on small hand-made paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "intersections/DrivingCurveDetails.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficRules.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "project/ProjectClass.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace {

using D = IntersectionDrivePathDirectionType;
using P = IntersectionDrivePathPriorityType;

ZvPointType Pt(float x, float z, float y = 0) {
    return ZvPointType{x, y, z, 1};
}

// A straight path from a to b (plan points).
void Line(IntersectionDrivepathClass& p, const ZvPointType& a, const ZvPointType& b) {
    const ZvPointType third = VectorScale(VectorSubtract(b, a), 1.0f / 3);
    p.SetFirstVertex(a, a, VectorAdd(a, third));
    p.SetFinalVertex(VectorSubtract(b, third), b, b, false);
}

// A cubic arch from a to b whose handles rise `rise` metres in z.
void Arch(IntersectionDrivepathClass& p, const ZvPointType& a, const ZvPointType& b, float rise) {
    p.SetFirstVertex(a, a, Pt(a.x, a.z + rise));
    p.SetFinalVertex(Pt(b.x, b.z + rise), b, b, false);
}

// The current project, with the rules of one country, for the length of a test.
class RulesTest : public ::testing::Test {
protected:
    std::unique_ptr<ProjectClass> project;
    void UseCountry(TrafficControlCountryType country) {
        project = std::make_unique<ProjectClass>(nullptr);
        project->SetTrafficCountry(country);
        CurrentProject = project.get();
    }
    void TearDown() override { CurrentProject = nullptr; }
};

// ---------------------------------------------------------------------------
// Direction classes

TEST_F(RulesTest, DirectionClassesByHeadingAndSide) {
    const float pi = float(std::numbers::pi);
    struct Case {
        TrafficControlCountryType country;
        float angle, reference;
        D expected;
    };
    const std::vector<Case> cases = {
        {TrafficControlCountryType::_Japan, 0.03f, 0, D::_straightThru},
        {TrafficControlCountryType::_Japan, 0.05f, 0, D::_acrossMedian},
        {TrafficControlCountryType::_Japan, -1.5f, 0, D::_awayFromMedian},
        {TrafficControlCountryType::_Korea, -1.5f, 0, D::_acrossMedian},
        {TrafficControlCountryType::_Korea, 1.5f, 0, D::_awayFromMedian},
        {TrafficControlCountryType::_Japan, pi - 0.03f, 0, D::_acrossMedian},
        {TrafficControlCountryType::_Korea, pi - 0.03f, 0, D::_acrossMedian},
        {TrafficControlCountryType::_Korea, -pi + 0.03f, 0, D::_acrossMedian},
        {TrafficControlCountryType::_Japan, 0.5f, 0.47f, D::_straightThru},
    };
    for (const Case& c : cases) {
        UseCountry(c.country);
        IntersectionDrivepathClass p(nullptr);
        p.AngleKnown = true;
        p.Angle = c.angle;
        p.SetDirection(c.reference);
        EXPECT_EQ(p.direction, c.expected) << int(c.country) << " " << c.angle;
        // Once classed, a path keeps its class.
        p.Angle = c.reference;
        p.SetDirection(c.reference);
        EXPECT_EQ(p.direction, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Give-ways

TEST_F(RulesTest, GiveWayRulesForCrossingPaths) {
    // P runs east, Q north across it: the side flag of that crossing is set.
    struct Row {
        TrafficControlCountryType country;
        P prP, prQ;
        D dirP, dirQ;
        bool yields;
    };
    const auto J = TrafficControlCountryType::_Japan, K = TrafficControlCountryType::_Korea,
               N = TrafficControlCountryType::_NewZealand;
    const P U = P::_ippUncontrolled, G = P::_ippGiveway;
    const std::vector<Row> rows = {
        {J, G, U, D::_straightThru, D::_awayFromMedian, true},
        {J, U, G, D::_awayFromMedian, D::_straightThru, false},
        {J, U, U, D::_awayFromMedian, D::_awayFromMedian, false},
        {J, U, U, D::_awayFromMedian, D::_straightThru, true},
        {J, U, U, D::_awayFromMedian, D::_acrossMedian, false},
        {N, U, U, D::_awayFromMedian, D::_acrossMedian, true},
        {J, U, U, D::_straightThru, D::_straightThru, true},
        {K, U, U, D::_straightThru, D::_straightThru, false},
        {N, U, U, D::_straightThru, D::_straightThru, false},
        {J, U, U, D::_straightThru, D::_acrossMedian, false},
        {J, U, U, D::_straightThru, D::_awayFromMedian, false},
        {J, U, U, D::_acrossMedian, D::_awayFromMedian, true},
        {N, U, U, D::_acrossMedian, D::_awayFromMedian, false},
        {J, U, U, D::_acrossMedian, D::_straightThru, true},
        {J, U, U, D::_acrossMedian, D::_acrossMedian, true},
        {K, U, U, D::_acrossMedian, D::_acrossMedian, false},
    };
    for (const Row& r : rows) {
        UseCountry(r.country);
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, Pt(-20, 0), Pt(20, 0));
        Line(q, Pt(0, -20), Pt(0, 20));
        p.weight = q.weight = 10;
        p.overridePriority = q.overridePriority = true;
        p.userPriority = r.prP;
        q.userPriority = r.prQ;
        p.direction = r.dirP;
        q.direction = r.dirQ;
        bool side = false;
        ASSERT_TRUE(p.CrossesPath(q, side));
        ASSERT_TRUE(side);
        p.AddGiveWays(q);
        EXPECT_EQ(p.GiveWayCount() == 1, r.yields)
            << int(r.country) << " " << int(r.prP) << int(r.prQ) << " " << int(r.dirP) << int(r.dirQ);
    }
}

TEST_F(RulesTest, NoGiveWayWithoutACrossingOrToAnUndrivenPath) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr);
    Line(p, Pt(-20, 0), Pt(20, 0));
    Line(q, Pt(-20, 5), Pt(20, 5));
    p.weight = q.weight = 10;
    p.overridePriority = true;
    p.userPriority = P::_ippStop;
    p.AddGiveWays(q);
    EXPECT_EQ(p.GiveWayCount(), 0);
    Line(q, Pt(0, -20), Pt(0, 20));
    q.weight = 0;
    p.AddGiveWays(q);
    EXPECT_EQ(p.GiveWayCount(), 0);
}

// Paths that do not cross but pass nearer than 2.5 m share a zone all the same, so they relate as
// crossing ones do. With no side to come from, equal paths whose rule looks at the side both give way.
TEST_F(RulesTest, PathsThatOnlyTouchRelateAsCrossingOnes) {
    struct Row {
        float gap;
        P prP, prQ;
        D dirP, dirQ;
        bool pYields, qYields;
    };
    const P U = P::_ippUncontrolled, G = P::_ippGiveway;
    const std::vector<Row> rows = {
        {1.5f, U, U, D::_acrossMedian, D::_acrossMedian, true, true},
        {1.5f, U, U, D::_straightThru, D::_straightThru, true, true},
        {1.5f, U, U, D::_acrossMedian, D::_straightThru, true, false},
        {1.5f, G, U, D::_straightThru, D::_straightThru, true, false},
        {1.5f, U, U, D::_awayFromMedian, D::_awayFromMedian, false, false},
        {3, U, U, D::_acrossMedian, D::_acrossMedian, false, false},
    };
    for (const Row& r : rows) {
        for (auto country : {TrafficControlCountryType::_Japan, TrafficControlCountryType::_Korea}) {
            UseCountry(country);
            SCOPED_TRACE(testing::Message() << r.gap << " " << int(r.prP) << int(r.prQ) << " " << int(r.dirP)
                                            << int(r.dirQ) << " country " << int(country));
            IntersectionDrivepathClass p(nullptr), q(nullptr);
            Line(p, Pt(-20, 0), Pt(20, 0));
            Line(q, Pt(0, r.gap), Pt(0, 30));
            p.weight = q.weight = 10;
            p.overridePriority = q.overridePriority = true;
            p.userPriority = r.prP;
            q.userPriority = r.prQ;
            p.direction = r.dirP;
            q.direction = r.dirQ;
            bool side = false;
            ASSERT_FALSE(p.CrossesPath(q, side));
            p.AddGiveWays(q);
            q.AddGiveWays(p);
            EXPECT_EQ(p.GiveWayCount() == 1, r.pYields);
            EXPECT_EQ(q.GiveWayCount() == 1, r.qYields);
        }
    }
}

// The nearest approach is the pair a walk of every pair in list order finds: the nearest, and the first
// among equals.
void ExpectFirstNearestPair(IntersectionDrivepathClass& p, IntersectionDrivepathClass& q) {
    double best = -1;
    int32_t bi = 0, bj = 0;
    for (int32_t i = 1; i <= p.DrawpointCount(); ++i)
        for (int32_t j = 1; j <= q.DrawpointCount(); ++j) {
            const ZvPointType &a = p.drawpoints[size_t(i)].point, &b = q.drawpoints[size_t(j)].point;
            const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < 2.5 * 2.5 && (best < 0 || d2 < best)) best = d2, bi = i, bj = j;
        }
    PiecewiseBezierCurve2DIntersectionArray out;
    ASSERT_EQ(p.NearestApproach(q, out), best >= 0);
    if (best < 0) return;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].distanceOnThis, p.drawpoints[size_t(bi)].planDistance);
    EXPECT_EQ(out[0].distanceOnOther, q.drawpoints[size_t(bj)].planDistance);
}

// Found through the draw points' index, the nearest approach is the first nearest pair of all (parallel
// and reversed paths tie everywhere).
TEST_F(RulesTest, TheNearestApproachIsTheFirstNearestPairOfAllPairs) {
    UseCountry(TrafficControlCountryType::_Japan);
    struct Row {
        ZvPointType a, b, c, d;
        float rise; // of an arch from a to b, else a line
    };
    const std::vector<Row> rows = {
        {Pt(-20, 0), Pt(20, 0), Pt(-20, 1.5f), Pt(20, 1.5f), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(20, 1.5f), Pt(-20, 1.5f), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(20, 0), Pt(-20, 0), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(0, 1.5f), Pt(0, 30), 0},
        {Pt(-10, 0), Pt(10, 0), Pt(-10, 7.5f), Pt(10, 7.5f), 8},
        {Pt(-10, 0), Pt(10, 0), Pt(3, 2), Pt(-3, 8), 8},
        {Pt(-20, 0), Pt(20, 0), Pt(0, 3), Pt(0, 30), 0},
        // Paths that run out along the other and back, or leave its box and come back further on: their
        // near runs of points lie apart along them.
        {Pt(-5, 1), Pt(-5, -1), Pt(-20, 0), Pt(20, 0), 0},
        {Pt(-15, 1), Pt(15, -1), Pt(-20, 0), Pt(20, 0), 0},
        {Pt(-5, 0), Pt(5, 0), Pt(-20, 1), Pt(20, 1), 0},
    };
    // A path whose points are not numbers is near nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Row& row : {Row{Pt(-20, 0), Pt(20, 0), Pt(nan, 0), Pt(nan, 1), 0},
                           Row{Pt(-20, 0), Pt(20, 0), Pt(0, nan), Pt(1, nan), 0}}) {
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, row.a, row.b);
        Line(q, row.c, row.d);
        PiecewiseBezierCurve2DIntersectionArray out;
        EXPECT_FALSE(p.NearestApproach(q, out));
        EXPECT_TRUE(out.empty());
    }
    // The last three are loops, their handles reaching far along x, forth and then back.
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const Row& row = rows[r];
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        if (r + 3 >= rows.size()) {
            p.SetFirstVertex(row.a, row.a, Pt(row.a.x + 40, row.a.z + 4));
            p.SetFinalVertex(Pt(row.b.x - 40, row.b.z - 4), row.b, row.b, false);
        } else if (row.rise != 0) {
            Arch(p, row.a, row.b, row.rise);
        } else {
            Line(p, row.a, row.b);
        }
        Line(q, row.c, row.d);
        ASSERT_GT(p.DrawpointCount(), 5);
        ExpectFirstNearestPair(p, q);
    }
}

// A path that ends beside another, moved along it in steps shorter than its draw points lie apart: every
// point of the other, wherever it falls among the runs of points the index boxes, is the nearest once,
// seen from either path.
TEST_F(RulesTest, EveryPointOfAPathCanBeItsNearestApproach) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr);
    Line(p, Pt(-20, 0), Pt(20, 0));
    ASSERT_GT(p.DrawpointCount(), 20);
    for (float x = -19.5f; x < 19.5f; x += 0.125f) {
        SCOPED_TRACE(x);
        IntersectionDrivepathClass q(nullptr);
        Line(q, Pt(x, 1.5f), Pt(x, 30));
        ExpectFirstNearestPair(p, q);
        ExpectFirstNearestPair(q, p);
    }
}

// ---------------------------------------------------------------------------
// Zones and the stopping point

// The zones walked out from crossings, bit for bit as four separate walks of IsNear make them, one for
// each pairing of directions: on crossing, touching, overlapping, parallel and stacked paths, from
// crossings found and from ones at the paths' ends, outside them, twice at one place and not a number.
TEST_F(RulesTest, CrossingZonesAreTheFourWalksOfIsNear) {
    UseCountry(TrafficControlCountryType::_Japan);
    const auto reference = [](IntersectionDrivepathClass& p, IntersectionDrivepathClass& q,
                              const PiecewiseBezierCurve2DIntersectionArray& crossings) {
        std::vector<IntersectionDrivepathClass::Zone> zones;
        const float lengthP = p.Length(), lengthQ = q.Length();
        const auto at = [](float s, bool forwards, float d) { return forwards ? s + d : s - d; };
        const auto inside = [](float s, bool forwards, float d, float length) {
            return forwards ? s + d < length : s - d > 0;
        };
        for (const PiecewiseBezierCurve2DIntersection& c : crossings) {
            const float sP = float(c.distanceOnThis), sQ = float(c.distanceOnOther);
            float pLo = sP, pHi = sP, qLo = sQ, qHi = sQ;
            for (const auto& [pF, qF] : {std::pair{false, false}, std::pair{false, true},
                                         std::pair{true, true}, std::pair{true, false}}) {
                float d = 0;
                IntersectionDrivepathClass::WalkHints walks(p, q);
                while (inside(sP, pF, d, lengthP) && inside(sQ, qF, d, lengthQ) &&
                       IntersectionDrivepathClass::IsNear(walks, at(sP, pF, d), at(sQ, qF, d)))
                    d += 0.5f;
                pHi = pF ? std::max(pHi, sP + d) : pHi;
                pLo = pF ? pLo : std::min(pLo, sP - d);
                qHi = qF ? std::max(qHi, sQ + d) : qHi;
                qLo = qF ? qLo : std::min(qLo, sQ - d);
            }
            zones.push_back({pLo, pHi, qLo, qHi});
        }
        return zones;
    };
    struct Row {
        ZvPointType a, b, c, d;
        float rise; // of an arch from c to d, else a line
    };
    const float c30 = std::cos(0.5236f), s30 = std::sin(0.5236f);
    const std::vector<Row> rows = {
        {Pt(-20, 0), Pt(20, 0), Pt(0, -20), Pt(0, 20), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(-0.5f * c30, -0.5f * s30), Pt(20 * c30, 20 * s30), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(0, 2), Pt(0, 30), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(-20, 1.5f), Pt(20, 1.5f), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(20, 0), Pt(-20, 0), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(-20, 0), Pt(20, 0), 0},
        {Pt(-20, 0), Pt(20, 0), Pt(0, -20, 2), Pt(0, 20, 2), 0},
        {Pt(-30, 0), Pt(30, 0), Pt(-10, -5), Pt(10, -5), 20},
        {Pt(-30, 0), Pt(30, 0), Pt(-1, -5), Pt(1, -5), 20},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const Row& row = rows[r];
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, row.a, row.b);
        if (row.rise != 0)
            Arch(q, row.c, row.d, row.rise);
        else
            Line(q, row.c, row.d);
        PiecewiseBezierCurve2DIntersectionArray crossings;
        int32_t side = 0;
        p.FindIntersections2D(q, crossings, side);
        if (crossings.empty()) p.NearestApproach(q, crossings);
        const double lengthP = p.Length(), lengthQ = q.Length();
        for (const auto& [sP, sQ] : std::vector<std::pair<double, double>>{{0, 0},
                                                                           {lengthP, lengthQ},
                                                                           {lengthP / 2, 0},
                                                                           {0, lengthQ / 2},
                                                                           {lengthP / 2, lengthQ / 2},
                                                                           {lengthP / 2, lengthQ / 2},
                                                                           {-1, 5},
                                                                           {lengthP + 1, lengthQ + 1},
                                                                           {nan, 3},
                                                                           {3, nan}})
            crossings.push_back({p.GetPointAt(sP), q.GetPointAt(sQ), sP, sQ});
        const auto expected = reference(p, q, crossings);
        std::vector<IntersectionDrivepathClass::Zone> zones;
        p.WalkCrossingZones(q, crossings, zones);
        ASSERT_EQ(zones.size(), expected.size());
        for (size_t k = 0; k < zones.size(); ++k)
            EXPECT_EQ(std::memcmp(&zones[k], &expected[k], sizeof zones[k]), 0)
                << "crossing " << k << " at " << crossings[k].distanceOnThis << ", "
                << crossings[k].distanceOnOther << ": " << zones[k].pLo << ".." << zones[k].pHi << " "
                << zones[k].qLo << ".." << zones[k].qHi << " against " << expected[k].pLo << ".."
                << expected[k].pHi << " " << expected[k].qLo << ".." << expected[k].qHi;
    }
}

TEST_F(RulesTest, SharedStartIsWalkedInHalfMetres) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr);
    Line(p, Pt(0, 0), Pt(20, 0));
    Line(q, Pt(0, 0), Pt(0, 20));
    p.MeasureSharedStart(q);
    ASSERT_EQ(p.MergeCount(), 1);
    const auto m = p.Merge(1);
    EXPECT_EQ(m.Other, &q);
    EXPECT_EQ(m.ThisStart, 0);
    EXPECT_EQ(m.OtherStart, 0);
    // At 2 m along both the two points lie 2.83 m apart.
    EXPECT_FLOAT_EQ(m.ThisEnd, 2.0f);
    EXPECT_FLOAT_EQ(m.OtherEnd, 2.0f);
}

// A path of straight pieces through the points, sharp at each corner.
void Polyline(IntersectionDrivepathClass& p, const std::vector<ZvPointType>& points) {
    const auto toward = [](const ZvPointType& a, const ZvPointType& b) {
        return VectorAdd(a, VectorScale(VectorSubtract(b, a), 1.0f / 3));
    };
    const size_t n = points.size();
    p.SetFirstVertex(points[0], points[0], toward(points[0], points[1]));
    for (size_t i = 1; i + 1 < n; ++i)
        p.AppendVertex(toward(points[i], points[i - 1]), points[i], toward(points[i], points[i + 1]), true);
    p.SetFinalVertex(toward(points[n - 1], points[n - 2]), points[n - 1], points[n - 1], false);
}

// Shared starts and ends, bit for bit as a walk of IsNear step by step makes them: on paths that share
// long straight stretches, part gently or at a corner, leave and come back within a stretch, run beside
// each other just within and just beyond the distance, rise apart, or hold a point that is no number.
TEST_F(RulesTest, SharedStretchesAreTheWalksOfIsNear) {
    UseCountry(TrafficControlCountryType::_Japan);
    using Path = IntersectionDrivepathClass;
    const auto startOf = [](Path& p, Path& q) {
        const float lengthP = p.Length(), lengthQ = q.Length();
        float d = 0;
        Path::WalkHints walks(p, q);
        while (d < lengthP && d < lengthQ && Path::IsNear(walks, d, d))
            d += 0.5f;
        return d;
    };
    const auto endOf = [](Path& p, Path& q) {
        float dP = p.Length(), dQ = q.Length();
        Path::WalkHints walks(p, q);
        while (dP > 0 && dQ > 0 && Path::IsNear(walks, dP, dQ)) {
            dP -= 0.5f;
            dQ -= 0.5f;
        }
        return std::pair{dP, dQ};
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ZvPointType> straight = {Pt(0, 0), Pt(200, 0)};
    struct Row {
        std::vector<ZvPointType> p, q;
    };
    const std::vector<Row> rows = {
        {straight, straight},
        {straight, {Pt(0, 0), Pt(120, 0), Pt(200, 60)}},
        {{Pt(0, 0), Pt(80, 0), Pt(200, 120)}, {Pt(0, 0), Pt(80, 0), Pt(200, -120)}},
        // Out of reach for a metre in the middle of a long straight stretch, and back.
        {straight, {Pt(0, 0), Pt(60, 0), Pt(60.5f, 2.7f), Pt(61, 0), Pt(200, 0)}},
        {straight, {Pt(0, 0), Pt(60, 0), Pt(61, 2.2f), Pt(62, 0), Pt(200, 0)}},
        {straight, {Pt(0, 2.49f), Pt(200, 2.49f)}},
        {straight, {Pt(0, 2.501f), Pt(200, 2.501f)}},
        // A tenth of a millimetre within the distance, then as much beyond it.
        {straight, {Pt(0, 2.4999f), Pt(60, 2.4999f), Pt(60.5f, 2.5001f), Pt(200, 2.5001f)}},
        {straight, {Pt(0, 0, 0), Pt(200, 0, 8)}},
        {{Pt(-100, 0), Pt(100, 0)}, {Pt(-60, -40), Pt(-40, 0), Pt(100, 0)}},
        {{Pt(-100, 0), Pt(100, 0)}, {Pt(-100, 0), Pt(0, 0), Pt(20, 0), Pt(100, 50)}},
        {straight, {Pt(0, 0), Pt(100, 0), Pt(nan, 0), Pt(200, 0)}},
        // One ends along the other, or starts along it: the walk reaches the shorter one's start or end.
        {straight, {Pt(100, 0), Pt(200, 0)}},
        {straight, {Pt(120, 1.5f), Pt(200, 1.5f)}},
        {straight, {Pt(0, 0), Pt(100, 0)}},
        // Far from the origin, where floats are coarse.
        {{Pt(90000, 40000), Pt(90300, 40000)}, {Pt(90000, 40000), Pt(90200, 40000), Pt(90300, 40080)}},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        Path p(nullptr), q(nullptr);
        Polyline(p, rows[r].p);
        Polyline(q, rows[r].q);
        for (const auto& [a, b] : {std::pair{&p, &q}, std::pair{&q, &p}}) {
            const float start = a->WalkSharedStart(*b), expectedStart = startOf(*a, *b);
            EXPECT_EQ(std::memcmp(&start, &expectedStart, sizeof start), 0)
                << start << " against " << expectedStart;
            const auto end = a->WalkSharedEnd(*b), expectedEnd = endOf(*a, *b);
            EXPECT_EQ(std::memcmp(&end.first, &expectedEnd.first, sizeof end.first), 0)
                << end.first << " against " << expectedEnd.first;
            EXPECT_EQ(std::memcmp(&end.second, &expectedEnd.second, sizeof end.second), 0)
                << end.second << " against " << expectedEnd.second;
        }
    }
}

// A path's near index is the plan box of all its draw points, and whether each coordinate is finite; its
// runs' whole box is that of every point, keeping the first of two equal coordinates: with points that
// are no number or infinite, signed zeros and a path of one point.
TEST_F(RulesTest, TheNearIndexIsThePlanBoxOfEveryPoint) {
    UseCountry(TrafficControlCountryType::_Japan);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<ZvPointType>> rows = {
        {Pt(0, 0), Pt(30, 10), Pt(-5, 40)},
        {Pt(0, 0), Pt(nan, 10), Pt(20, 0)},
        {Pt(0, 0), Pt(10, inf), Pt(20, 0)},
        {Pt(0, 0), Pt(10, 5, inf), Pt(20, 0)},
        {Pt(0.0f, -0.0f), Pt(-0.0f, 0.0f), Pt(0.0f, -0.0f)},
        {Pt(-0.0f, 3), Pt(0.0f, 3)},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        IntersectionDrivepathClass p(nullptr);
        Polyline(p, rows[r]);
        const int32_t count = p.DrawpointCount();
        const auto index = p.MakeNearIndex();
        bool finite = true;
        double x0 = 0, x1 = 0, z0 = 0, z1 = 0;
        PiecewiseBezierCurveClass::PlanRuns::Box whole{};
        for (int32_t j = 1; j <= count; ++j) {
            const ZvPointType& q = p.drawpoints[size_t(j)].point;
            finite = finite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
            x0 = j == 1 ? q.x : std::min(x0, double(q.x)), x1 = j == 1 ? q.x : std::max(x1, double(q.x));
            z0 = j == 1 ? q.z : std::min(z0, double(q.z)), z1 = j == 1 ? q.z : std::max(z1, double(q.z));
            whole = j == 1 ? PiecewiseBezierCurveClass::PlanRuns::Box{q.x, q.x, q.z, q.z}
                           : PiecewiseBezierCurveClass::PlanRuns::Box{
                                 std::min(whole.x0, q.x), std::max(whole.x1, q.x), std::min(whole.z0, q.z),
                                 std::max(whole.z1, q.z)};
        }
        EXPECT_EQ(index.finite, finite);
        if (finite) {
            const double got[] = {index.x0, index.x1, index.z0, index.z1}, want[] = {x0, x1, z0, z1};
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
        }
        EXPECT_EQ(std::memcmp(&index.runs.whole, &whole, sizeof whole), 0);
    }
}

TEST_F(RulesTest, NearMissesConflictWithinTwoAndAHalfMetres) {
    UseCountry(TrafficControlCountryType::_Japan);
    struct Case {
        float gap;
        int conflicts;
    };
    // Just within and just beyond the distance too: runs of points that far apart are still compared.
    for (const Case& c : {Case{2, 1}, Case{2.25f, 1}, Case{2.49f, 1}, Case{2.51f, 0}, Case{3, 0}}) {
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, Pt(-20, 0), Pt(20, 0));
        Line(q, Pt(0, c.gap), Pt(0, 30));
        p.BeginStopPoint();
        p.MeasureCrossings(q);
        EXPECT_EQ(p.ConflictCount(), c.conflicts) << c.gap;
        if (c.conflicts && p.ConflictCount() >= 1) {
            const auto z = p.Conflict(1);
            EXPECT_LE(z.ThisStart, 20);
            EXPECT_GE(z.ThisEnd, 20);
            EXPECT_FLOAT_EQ(z.OtherStart, 0);
        }
    }
}

// Nearness counts in three dimensions: a path that crosses another higher up shares less of it, and
// none at all from 2.5 m above.
TEST_F(RulesTest, ACrossingZoneNarrowsWithTheHeightBetweenThePaths) {
    UseCountry(TrafficControlCountryType::_Japan);
    struct Case {
        float height, zone; // the zone's length on the lower path
    };
    for (const Case& c : {Case{0, 4}, Case{2, 3}, Case{3, 0}}) {
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, Pt(-20, 0), Pt(20, 0));
        Line(q, Pt(0, -20, c.height), Pt(0, 20, c.height));
        p.BeginStopPoint();
        p.MeasureCrossings(q);
        ASSERT_EQ(p.ConflictCount(), 1) << c.height;
        const auto z = p.Conflict(1);
        EXPECT_NEAR(z.ThisEnd - z.ThisStart, c.zone, 0.01) << c.height;
    }
}

TEST_F(RulesTest, TwoCrossingsOfOnePathKeepOneRecordWhenTheirZonesOverlap) {
    UseCountry(TrafficControlCountryType::_Japan);
    struct Case {
        float halfWidth;
        int records;
    };
    for (const Case& c : {Case{10, 2}, Case{1, 1}}) {
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, Pt(-30, 0), Pt(30, 0));
        Arch(q, Pt(-c.halfWidth, -5), Pt(c.halfWidth, -5), 20);
        PiecewiseBezierCurve2DIntersectionArray crossings;
        int32_t side = 0;
        p.FindIntersections2D(q, crossings, side);
        ASSERT_EQ(crossings.size(), 2u) << c.halfWidth;
        p.BeginStopPoint();
        p.MeasureCrossings(q);
        EXPECT_EQ(p.ConflictCount(), c.records) << c.halfWidth;
        if (c.records == 1) {
            // The one record spans both crossings on both paths.
            const auto z = p.Conflict(1);
            EXPECT_LT(z.ThisStart, crossings[0].distanceOnThis);
            EXPECT_GT(z.ThisEnd, crossings[1].distanceOnThis);
        }
    }
}

// A path that starts just before a shallow crossing: each pairing of directions walks its own way, so
// the zone reaches back on P only as far as P backwards and Q forwards stay near.
TEST_F(RulesTest, EachPairingOfDirectionsWalksItsOwnWay) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr);
    Line(p, Pt(-20, 0), Pt(20, 0));
    // 30 degrees to P, crossing it 0.5 m after its start.
    const float c = std::cos(0.5236f), sn = std::sin(0.5236f);
    Line(q, Pt(-0.5f * c, -0.5f * sn), Pt(20 * c, 20 * sn));
    p.BeginStopPoint();
    p.MeasureCrossings(q);
    ASSERT_EQ(p.ConflictCount(), 1);
    const auto z = p.Conflict(1);
    // Backwards on both: stopped by Q's start at 0.5 m. P backwards, Q forwards: the points part at
    // 2d cos 15 degrees, beyond 2.5 m from d = 1.5. Forwards on both: at 2d sin 15 degrees, from d = 5.
    EXPECT_NEAR(z.ThisStart, 18.5, 1e-3);
    EXPECT_NEAR(z.ThisEnd, 25, 1e-3);
    EXPECT_NEAR(z.OtherStart, 0, 1e-3);
    EXPECT_NEAR(z.OtherEnd, 5.5, 1e-3);
}

// A new zone joins a record of the same path when it overlaps it on either path, touching included.
TEST_F(RulesTest, ZonesThatTouchJoinTheirRecord) {
    struct Case {
        float pLo, pHi, qLo, qHi;
        int records;
    };
    // The record spans 10..20 on P and 30..40 on Q.
    for (const Case& c : {Case{20, 25, 50, 60, 1}, Case{5, 10, 50, 60, 1}, Case{0, 5, 40, 45, 1},
                          Case{0, 5, 25, 30, 1}, Case{21, 25, 41, 45, 2}, Case{0, 9, 0, 29, 2}}) {
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        p.Conflicts.push_back({&q, 10, 20, 30, 40});
        p.AddConflict(q, c.pLo, c.pHi, c.qLo, c.qHi);
        SCOPED_TRACE(std::to_string(c.pLo) + ".." + std::to_string(c.pHi) + " " + std::to_string(c.qLo) +
                     ".." + std::to_string(c.qHi));
        ASSERT_EQ(p.ConflictCount(), c.records);
        if (c.records == 1) {
            const auto z = p.Conflict(1);
            EXPECT_EQ(z.ThisStart, std::min(10.f, c.pLo));
            EXPECT_EQ(z.ThisEnd, std::max(20.f, c.pHi));
            EXPECT_EQ(z.OtherStart, std::min(30.f, c.qLo));
            EXPECT_EQ(z.OtherEnd, std::max(40.f, c.qHi));
        }
    }
}

// Routes of the pathfinder before an entry point that run past it on the approach lane keep only that
// lane, so their cars reach the entry point and choose again; the others are left alone.
TEST(EntrypointRoutes, OnlyRoutesRunningPastTheEntryOnItsLaneAreCut) {
    RoadLaneCurveClass approach(nullptr), other(nullptr);
    for (int i = 0; i <= 5; ++i) {
        approach.AddPoint(ZvPointType{float(10 * i), 0, 0, 1}, 1, 0, 0);
        other.AddPoint(ZvPointType{float(10 * i), 0, 5, 1}, 1, 0, 0);
    }
    RoadLanePathfinderClass upstream(nullptr, 0);
    approach.SetPathfinderAt(2, &upstream, false);
    struct Case {
        RoadLaneCurveClass* curve;
        uint8_t flag;
        float end;
        int32_t weight;
        bool cut;
    };
    // The entry point is at the fourth point, 30 m along.
    const std::vector<Case> cases{{&approach, 1, 45, 3, true},
                                  {&approach, 1, 30, 3, false},
                                  {&approach, 2, 45, 3, false},
                                  {&approach, 1, 45, 0, false},
                                  {&other, 1, 45, 3, false}};
    for (const Case& c : cases) {
        // A second segment on the same lane ends the first where it starts.
        auto* route = upstream.NewRoute();
        route->SetWeight(c.weight);
        route->AppendSegment(c.curve, c.flag, 10);
        route->AppendSegment(c.curve, 0, c.end);
    }
    IntersectionEntrypointClass entry(nullptr);
    entry.ApproachCurve = &approach;
    entry.ApproachPointIndex = 4;
    entry.CutUpstreamRoutes();
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(upstream.Routes(int32_t(k + 1))->SegmentCount(), cases[k].cut ? 1 : 2);
    }
    // An entry at the lane's first point has nothing before it.
    upstream.Routes(1)->AppendSegment(&approach, 0, 45);
    entry.ApproachPointIndex = approach.FirstPointIndex();
    entry.CutUpstreamRoutes();
    EXPECT_EQ(upstream.Routes(1)->SegmentCount(), 2);
}

TEST_F(RulesTest, StoppingPoints) {
    UseCountry(TrafficControlCountryType::_Japan);
    {
        // A conflict 1 m after the start leaves no room before it.
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, Pt(0, 0), Pt(20, 0));
        Line(q, Pt(1, -10), Pt(1, 10));
        p.BeginStopPoint();
        p.MeasureCrossings(q);
        p.FinishStopPoint();
        EXPECT_EQ(p.StopPoint, 0);
        EXPECT_EQ(p.userDefinedStoppingPoint, 0);
    }
    {
        // Without zones: 2.5 m before the end. A user stopping point beyond it is not used.
        IntersectionDrivepathClass p(nullptr);
        Line(p, Pt(0, 0), Pt(20, 0));
        p.useUserDefinedStoppingPoint = true;
        p.userDefinedStoppingPoint = 19;
        p.BeginStopPoint();
        p.FinishStopPoint();
        EXPECT_NEAR(p.StopPoint, 17.5, 1e-3);
        EXPECT_EQ(p.userDefinedStoppingPoint, 19);
        EXPECT_NEAR(p.StoppingPoint(), 17.5, 1e-3);
        p.userDefinedStoppingPoint = 4;
        EXPECT_EQ(p.StoppingPoint(), 4);
    }
    {
        // A shared end pulls the stopping point back to where the paths come together.
        IntersectionDrivepathClass p(nullptr), q(nullptr);
        Line(p, Pt(-20, 0), Pt(20, 0));
        Line(q, Pt(20, -20), Pt(20, 0));
        p.BeginStopPoint();
        p.MeasureSharedEnd(q);
        p.FinishStopPoint();
        ASSERT_EQ(p.MergeCount(), 1);
        EXPECT_FLOAT_EQ(p.Merge(1).ThisEnd, p.Length());
        EXPECT_FLOAT_EQ(p.StopPoint, p.Merge(1).ThisStart - 2.5f);
    }
}

TEST_F(RulesTest, RelationsOfAnUndrivenPathStay) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr);
    p.Conflicts.push_back({&q, 1, 2, 3, 4});
    p.ClearRelations();
    EXPECT_EQ(p.ConflictCount(), 1);
    p.weight = 5;
    p.ClearRelations();
    EXPECT_EQ(p.ConflictCount(), 0);
}

// ---------------------------------------------------------------------------
// The lane curve's answers

TEST_F(RulesTest, LaneCurveHandsOutDistancesWithItsOffsets) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr), r(nullptr);
    p.PrepareLaneCurve();
    q.PrepareLaneCurve();
    p.LaneCurve->SetDistanceOffset(12);
    q.LaneCurve->SetDistanceOffset(3);
    p.Conflicts.push_back({&q, 20, 24, 5, 6});
    p.Merges.push_back({&q, 0, 1.5f, 0, 1.5f});
    p.Merges.push_back({&r, 7, 9, 8, 10});
    p.GiveWays = {&q, &r};
    p.StopPoint = 10;
    IntersectionRoadLaneCurveClass& c = *p.LaneCurve;
    IZvDrivableIntersectionCurve* qc = q.LaneCurve.get();

    ZvDrivableIntersectionCurveMergeConflictType z;
    c.Conflict(1, z);
    EXPECT_EQ(z.Kind, 0);
    EXPECT_FLOAT_EQ(z.ThisStart, 32);
    EXPECT_FLOAT_EQ(z.ThisEnd, 36);
    EXPECT_EQ(z.OtherCurve, qc);
    EXPECT_FLOAT_EQ(z.OtherStart, 8);
    EXPECT_FLOAT_EQ(z.OtherEnd, 9);
    c.Merge(1, z);
    EXPECT_EQ(z.Kind, 1);
    EXPECT_EQ(z.ThisStart, 0);
    EXPECT_FLOAT_EQ(z.ThisEnd, 13.5f);
    EXPECT_EQ(z.OtherStart, 0);
    EXPECT_FLOAT_EQ(z.OtherEnd, 4.5f);
    // A path without a lane curve is no curve and adds nothing.
    c.Merge(2, z);
    EXPECT_EQ(z.OtherCurve, nullptr);
    EXPECT_FLOAT_EQ(z.ThisStart, 19);
    EXPECT_FLOAT_EQ(z.OtherStart, 8);

    // The conflict is found before the merge with the same path.
    EXPECT_TRUE(c.RelationWith(qc, z));
    EXPECT_EQ(z.Kind, 0);
    z.OtherCurve = qc;
    EXPECT_FALSE(c.RelationWith(static_cast<IZvDrivableIntersectionCurve*>(p.LaneCurve.get()), z));
    EXPECT_EQ(z.OtherCurve, nullptr);

    EXPECT_EQ(c.GiveWayCount(), 2);
    IZvDrivableIntersectionCurve* g = nullptr;
    c.GiveWay(1, g);
    EXPECT_EQ(g, qc);
    c.GiveWay(2, g);
    EXPECT_EQ(g, nullptr);
    EXPECT_FLOAT_EQ(c.StoppingPoint(), 22);
    EXPECT_EQ(c.SignalState(), 2);
    p.SignalState = 0;
    EXPECT_EQ(c.SignalState(), 0);
    EXPECT_EQ(c.Priority(), P::_ippUncontrolled);
    EXPECT_EQ(ZvQuery<IZvDrivableIntersectionCurve>(
                  static_cast<IZvDrivableCurve*>(static_cast<RoadLaneCurveClass*>(&c))),
              static_cast<IZvDrivableIntersectionCurve*>(&c));
}

// A curve's relation with another is its first conflict with it, else its first merge with it, read
// from that place in its list: first, middle or last. A curve no path owns relates to none.
TEST_F(RulesTest, ARelationIsTheFirstConflictOrElseMergeWithThatCurve) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr), r(nullptr), s(nullptr), t(nullptr), u(nullptr);
    for (IntersectionDrivepathClass* path : {&p, &q, &r, &s, &t, &u})
        path->PrepareLaneCurve();
    p.Conflicts = {{&q, 1, 2, 3, 4}, {&r, 5, 6, 7, 8}};
    p.Merges = {{&s, 9, 10, 11, 12}, {&r, 13, 14, 15, 16}, {&t, 17, 18, 19, 20}};
    struct Row {
        IntersectionDrivepathClass* other;
        int32_t kind; // -1: no relation
        float thisStart, otherEnd;
    };
    for (const Row& row :
         {Row{&q, 0, 1, 4}, Row{&r, 0, 5, 8}, Row{&s, 1, 9, 12}, Row{&t, 1, 17, 20}, Row{&u, -1, 0, 0}}) {
        IZvDrivableIntersectionCurve* curve = row.other->LaneCurve.get();
        SCOPED_TRACE(row.thisStart);
        ZvDrivableIntersectionCurveMergeConflictType z;
        z.OtherCurve = p.LaneCurve.get();
        ASSERT_EQ(p.LaneCurve->RelationWith(curve, z), row.kind >= 0);
        if (row.kind < 0) {
            EXPECT_EQ(z.OtherCurve, nullptr);
            continue;
        }
        EXPECT_EQ(z.Kind, row.kind);
        EXPECT_EQ(z.OtherCurve, curve);
        EXPECT_FLOAT_EQ(z.ThisStart, row.thisStart);
        EXPECT_FLOAT_EQ(z.OtherEnd, row.otherEnd);
    }
    IntersectionRoadLaneCurveClass loose(nullptr);
    ZvDrivableIntersectionCurveMergeConflictType z;
    z.OtherCurve = q.LaneCurve.get();
    EXPECT_FALSE(loose.RelationWith(q.LaneCurve.get(), z));
    EXPECT_EQ(z.OtherCurve, nullptr);
}

// A lane curve holds what the crossing check reads of its relations from one change to the next: after
// each change of the paths, the held table is what the interface answers then.
TEST_F(RulesTest, HeldRelationsAreReadAgainAfterEveryChangeOfThePaths) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr), q(nullptr), r(nullptr);
    // P runs east; Q and R cross it from the south, Q giving way to nobody and P to Q.
    Line(p, Pt(-20, 0), Pt(20, 0));
    Line(q, Pt(0, -20), Pt(0, 20));
    Line(r, Pt(5, -20), Pt(5, 20));
    for (IntersectionDrivepathClass* path : {&p, &q, &r}) {
        path->weight = 10;
        path->direction = D::_straightThru;
        path->PrepareLaneCurve();
    }
    const auto same = [](const ZvDrivableIntersectionCurveMergeConflictType& a,
                         const ZvDrivableIntersectionCurveMergeConflictType& b) {
        return a.Kind == b.Kind && a.OtherCurve == b.OtherCurve && a.ThisStart == b.ThisStart &&
               a.ThisEnd == b.ThisEnd && a.OtherStart == b.OtherStart && a.OtherEnd == b.OtherEnd;
    };
    const auto expectHeldAsRead = [&](const std::string& after, size_t giveWays, size_t conflicts,
                                      size_t merges) {
        SCOPED_TRACE("after " + after);
        CrossingRelationsTable read;
        read.Read(*p.LaneCurve);
        const CrossingRelationsTable& held = p.LaneCurve->HeldRelations();
        ASSERT_EQ(held.giveWays.size(), giveWays);
        ASSERT_EQ(held.conflicts.size(), conflicts);
        ASSERT_EQ(held.merges.size(), merges);
        ASSERT_EQ(read.giveWays.size(), giveWays);
        ASSERT_EQ(read.conflicts.size(), conflicts);
        ASSERT_EQ(read.merges.size(), merges);
        for (size_t i = 0; i < giveWays; ++i) {
            EXPECT_EQ(held.giveWays[i].other, read.giveWays[i].other);
            EXPECT_EQ(held.giveWays[i].related, read.giveWays[i].related);
            EXPECT_TRUE(same(held.giveWays[i].relation, read.giveWays[i].relation));
        }
        for (size_t i = 0; i < conflicts; ++i)
            EXPECT_TRUE(same(held.conflicts[i], read.conflicts[i]));
        for (size_t i = 0; i < merges; ++i)
            EXPECT_TRUE(same(held.merges[i], read.merges[i]));
    };
    expectHeldAsRead("nothing", 0, 0, 0);
    p.AddGiveWays(q);
    expectHeldAsRead("a give-way", 1, 0, 0);
    p.AddConflict(q, 1, 3, 4, 6);
    expectHeldAsRead("its conflict", 1, 1, 0);
    ASSERT_TRUE(p.LaneCurve->HeldRelations().giveWays[0].related);
    p.AddConflict(q, 2, 5, 5, 9);
    expectHeldAsRead("a conflict joining it", 1, 1, 0);
    p.AddConflict(r, 7, 8, 4, 6);
    expectHeldAsRead("a second conflict", 1, 2, 0);
    p.Merges.push_back({&r, 0, 2, 0, 2});
    intersection_relations::Changed();
    expectHeldAsRead("a merge", 1, 2, 1);
    p.LaneCurve->SetDistanceOffset(12);
    expectHeldAsRead("its own offset", 1, 2, 1);
    q.LaneCurve->SetDistanceOffset(3);
    expectHeldAsRead("the other's offset", 1, 2, 1);
    q.ReleaseLaneCurve();
    expectHeldAsRead("the other's lane curve released", 1, 2, 1);
    EXPECT_EQ(p.LaneCurve->HeldRelations().giveWays[0].other, nullptr);
    q.PrepareLaneCurve();
    expectHeldAsRead("the other's lane curve made again", 1, 2, 1);
    p.ClearRelations();
    expectHeldAsRead("the relations cleared", 0, 0, 0);
}

TEST_F(RulesTest, DrapingSetsHeightsAndBanksInsideTheTrianglesOnly) {
    UseCountry(TrafficControlCountryType::_Japan);
    struct Case {
        float crossSlope; // height rise per metre in z
        float bank;       // magnitude expected inside
    };
    // The bank is atan(slope component / (plan part)^2), the square of the plan part's square.
    const float n = 1 / std::sqrt(1 + 0.1f * 0.1f);
    const float a = n, b = 0.1f * n;
    for (const Case& c : {Case{0, 0}, Case{0.1f, std::atan2(b, a * a * a * a)}}) {
        IntersectionDrivepathClass p(nullptr);
        p.PrepareLaneCurve();
        IntersectionRoadLaneCurveClass& lane = *p.LaneCurve;
        for (int k = 0; k <= 10; ++k)
            lane.AddPoint(Pt(float(k), 1, 7), 0, 0, 0);
        auto h = [&](float x, float z) { return Pt(x, z, 5 + c.crossSlope * z); };
        TTrianglesArray triangles(1);
        triangles.push_back({{h(-1, -5), h(5.5f, -5), h(-1, 5)}});
        triangles.push_back({{h(5.5f, -5), h(5.5f, 5), h(-1, 5)}});
        lane.DrapeOnTriangles(triangles, 1);
        for (int32_t k = 1; k <= lane.LastPointIndex(); ++k) {
            const RoadLaneCurveDataType d = lane.GetPointData(k);
            const bool inside = d.Position.x <= 5.5f;
            SCOPED_TRACE(k);
            EXPECT_NEAR(d.Position.y, inside ? 5 + c.crossSlope : 7, 1e-4);
            EXPECT_NEAR(std::fabs(d.BankAngle), inside ? c.bank : 0, 1e-5);
        }
    }
}

// The candidates come in list order, the triangles spanning many cells among them, so the first holder
// is the one a walk of the whole list finds.
TEST(SurfacePlanIndex, TheFirstHolderIsTheFirstOfTheWholeList) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(0, 100), size(0.5f, 8);
    TTrianglesArray triangles(1);
    for (int t = 0; t < 400; ++t) {
        // Every tenth spans most of the plan.
        const float s = t % 10 == 0 ? 80 : size(random);
        const float x = at(random), z = at(random);
        triangles.push_back({{Pt(x, z), Pt(x + s, z + 0.3f * s), Pt(x + 0.2f * s, z + s)}});
    }
    const SurfacePlanIndex index(triangles, "test surface");
    const auto holds = [&](size_t t, float x, float z) {
        const auto& c = triangles[t].Points;
        return PointInTriangle2D(TPoint2D{x, z}, TPoint2D{c[0].x, c[0].z}, TPoint2D{c[1].x, c[1].z},
                                 TPoint2D{c[2].x, c[2].z});
    };
    int byLarge = 0, bySmall = 0;
    for (int k = 0; k < 5000; ++k) {
        const float x = 1.2f * at(random) - 10, z = 1.2f * at(random) - 10;
        size_t walked = 0;
        for (size_t t = 1; t < triangles.size() && walked == 0; ++t)
            if (holds(t, x, z)) walked = t;
        size_t found = 0, last = 0;
        index.ForEachCandidate(x, z, [&](size_t t) {
            EXPECT_GT(t, last);
            last = t;
            if (!holds(t, x, z)) return false;
            found = t;
            return true;
        });
        ASSERT_EQ(found, walked) << x << " " << z;
        (walked % 10 == 1 ? byLarge : bySmall) += walked != 0;
    }
    EXPECT_GT(byLarge, 100);
    EXPECT_GT(bySmall, 100);
}

// Whatever number of cells a triangle's box spans (one, exactly as many as a cell list takes, one more,
// a whole row or column, none across: a wall or a kerb face seen from above) and wherever the surface
// lies (here all at negative coordinates), a point is offered every triangle whose box holds it, in list
// order; and what the index holds for that is charged.
TEST(SurfacePlanIndex, APointIsOfferedEveryTriangleWhoseBoxHoldsIt) {
    constexpr float ox = -200, oz = -120;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 4096 places make the grid 64 cells a side over the first triangle's 64 m: a cell is a metre. The
    // triangles that are no numbers are left out.
    TTrianglesArray triangles(4096, TSurfaceTriangle{{Pt(nan, 0), Pt(0, 0), Pt(0, 0)}});
    triangles[0] = {};
    triangles[1] = {{Pt(ox, oz), Pt(ox + 64, oz), Pt(ox, oz + 64)}};
    // The first column and row of cells a box spans, and how many; 0: none across.
    struct Span {
        int32_t i, j, w, h;
    };
    const Span spans[] = {{3, 5, 1, 1},   {10, 10, 8, 8}, {20, 2, 4, 16}, {2, 40, 16, 4},
                          {40, 0, 1, 64}, {0, 60, 64, 1}, {30, 30, 7, 9}, {50, 20, 5, 13},
                          {63, 63, 1, 1}, {12, 3, 0, 6},  {5, 50, 6, 0}};
    std::vector<size_t> placed = {1};
    int64_t listed = 64 * 64 + 1 + 1; // the cells' starts, and the first triangle once
    for (size_t k = 0; k < std::size(spans); ++k) {
        const Span& s = spans[k];
        const float x0 = ox + float(s.i) + 0.25f, z0 = oz + float(s.j) + 0.25f;
        const float x1 = s.w ? ox + float(s.i + s.w) - 0.25f : x0,
                    z1 = s.h ? oz + float(s.j + s.h) - 0.25f : z0;
        placed.push_back(100 + 373 * k);
        triangles[placed.back()] = {{Pt(x0, z0), Pt(x1, z1), Pt(x1, s.h ? z0 : z1)}};
        // In each cell its box spans, or once for a box over more than 64 cells.
        const int64_t cells = int64_t(std::max(s.w, 1)) * std::max(s.h, 1);
        listed += cells <= 64 ? cells : 1;
    }
    const auto offersEveryHolder = [&](const SurfacePlanIndex& index, const std::vector<size_t>& placed) {
        const auto boxHolds = [&](size_t t, double x, double z) {
            const auto& c = triangles[t].Points;
            return x >= std::min({c[0].x, c[1].x, c[2].x}) && x <= std::max({c[0].x, c[1].x, c[2].x}) &&
                   z >= std::min({c[0].z, c[1].z, c[2].z}) && z <= std::max({c[0].z, c[1].z, c[2].z});
        };
        std::vector<std::pair<double, double>> probes;
        for (int a = 0; a <= 256; ++a)
            for (int b = 0; b <= 256; ++b)
                probes.emplace_back(ox + 0.25 * a, oz + 0.25 * b);
        for (size_t t : placed)
            for (const ZvPointType& c : triangles[t].Points)
                probes.emplace_back(c.x, c.z);
        for (const auto& [x, z] : probes) {
            std::vector<size_t> expected, offered;
            for (size_t t : placed)
                if (boxHolds(t, x, z)) expected.push_back(t);
            index.ForEachCandidate(x, z, [&](size_t t) {
                offered.push_back(t);
                return false;
            });
            ASSERT_EQ(offered, expected) << x << " " << z;
        }
    };
    const SurfacePlanIndex index(triangles, "test surface");
    offersEveryHolder(index, placed);
    {
        // Without the large triangles (two small ones at the first one's far corners keep the grid), the
        // cells' own lists are the whole.
        SCOPED_TRACE("no large triangle");
        TTrianglesArray small = triangles;
        small[1] = {{Pt(ox, oz), Pt(ox + 0.5f, oz), Pt(ox, oz + 0.5f)}};
        small[2] = {{Pt(ox + 64, oz + 64), Pt(ox + 63.5f, oz + 64), Pt(ox + 64, oz + 63.5f)}};
        std::vector<size_t> smallPlaced = {1, 2};
        for (size_t k = 0; k < std::size(spans); ++k) {
            const size_t t = placed[k + 1];
            if (int64_t(std::max(spans[k].w, 1)) * std::max(spans[k].h, 1) > 64)
                small[t] = TSurfaceTriangle{{Pt(nan, 0), Pt(0, 0), Pt(0, 0)}};
            else
                smallPlaced.push_back(t);
        }
        std::swap(triangles, small);
        offersEveryHolder(SurfacePlanIndex(triangles, "test surface"), smallPlaced);
        std::swap(triangles, small);
    }
    EXPECT_GE(index.HeldBytes(),
              int64_t(triangles.size()) *
                      int64_t(4 * sizeof(float) + sizeof(intersection_lane_curve::OutsideTest)) +
                  listed * int64_t(sizeof(uint32_t)));
}

// A random triangle in float plan coordinates near the origin given, its third corner near the line
// through the other two when thin is small (on it at 0).
static std::array<TPoint2D, 3> RandomTriangle(std::mt19937& random, double origin, double scale,
                                              double thin) {
    std::uniform_real_distribution<double> unit(0, 1);
    const auto at = [&](double x, double z) {
        return TPoint2D{double(float(x * scale + origin)), double(float(z * scale - origin / 2))};
    };
    const TPoint2D a = at(unit(random), unit(random)), b = at(unit(random), unit(random));
    const double w = unit(random);
    const TPoint2D c{double(float((1 - w) * a.x + w * b.x + thin * scale * (unit(random) - 0.5))),
                     double(float((1 - w) * a.y + w * b.y + thin * scale * (unit(random) - 0.5)))};
    return {a, b, c};
}

// The cheap test never rules out a point the angle-sum test holds: points on and just off the edges and
// corners of ordinary, long and needle-thin triangles at several scales, and it rules out most points
// well apart.
TEST(SurfacePlanIndex, TheCheapTestNeverRulesOutAPointTheExactTestHolds) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    int exactHeld = 0, ruledOut = 0, apart = 0;
    for (const double scale : {0.01, 1.0, 50.0, 3000.0})
        for (const double thin : {1.0, 1e-3, 1e-7})
            for (int t = 0; t < 300; ++t) {
                const auto [a, b, c] = RandomTriangle(random, 1000, scale, thin);
                const TPoint2D corners[3] = {a, b, c};
                // The index holds the same test, and a point it offers is in the box.
                const TTrianglesArray one = {
                    {},
                    {{Pt(float(a.x), float(a.y)), Pt(float(b.x), float(b.y)), Pt(float(c.x), float(c.y))}}};
                const SurfacePlanIndex index(one, "test surface");
                for (int k = 0; k < 40; ++k) {
                    const TPoint2D &e0 = corners[k % 3], &e1 = corners[(k + 1) % 3];
                    const double along = k < 20 ? unit(random) : double(k % 3 == 0);
                    const double off = (unit(random) - 0.5) * scale * std::pow(10.0, -double(k % 10));
                    const TPoint2D p{double(float(e0.x + along * (e1.x - e0.x) + off)),
                                     double(float(e0.y + along * (e1.y - e0.y) - off))};
                    const bool held = PointInTriangle2D(p, a, b, c);
                    const bool out = intersection_lane_curve::ClearlyOutside(p, a, b, c);
                    ASSERT_FALSE(held && out) << scale << " " << thin << " " << p.x << " " << p.y;
                    index.ForEachCandidate(p.x, p.y, [&](size_t t) {
                        EXPECT_EQ(index.ClearlyOutsideOffered(t, p), out) << p.x << " " << p.y;
                        return true;
                    });
                    exactHeld += held;
                    ruledOut += out;
                }
                const TPoint2D far{a.x + 0.5 * (b.x - a.x) - 0.9 * (c.x - a.x),
                                   a.y + 0.5 * (b.y - a.y) - 0.9 * (c.y - a.y)};
                apart +=
                    !PointInTriangle2D(far, a, b, c) && intersection_lane_curve::ClearlyOutside(far, a, b, c);
            }
    EXPECT_GT(exactHeld, 1000);
    EXPECT_GT(ruledOut, 1000);
    EXPECT_GT(apart, 2000);
}

// The cheap inside test never holds a point the angle-sum test rules out: points inside, on and just off
// the edges, at and beside the corners of ordinary, long, needle-thin and flat triangles at several
// scales and places, and it holds most points well inside.
TEST(SurfacePlanIndex, TheCheapInsideTestNeverHoldsAPointTheExactTestRulesOut) {
    using intersection_lane_curve::ClearlyInside;
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(0, 1);
    int exactOut = 0, held = 0, inside = 0, wellInside = 0;
    for (const double origin : {0.0, 1000.0, 250000.0})
        for (const double scale : {0.01, 1.0, 50.0, 3000.0})
            for (const double thin : {1.0, 1e-3, 1e-7, 0.0})
                for (int t = 0; t < 200; ++t) {
                    const auto [a, b, c] = RandomTriangle(random, origin, scale, thin);
                    const TPoint2D corners[3] = {a, b, c};
                    for (int k = 0; k < 60; ++k) {
                        TPoint2D p;
                        if (k < 20) {
                            // Anywhere inside, by barycentric weights.
                            double u = unit(random), v = unit(random);
                            if (u + v > 1) u = 1 - u, v = 1 - v;
                            p = {double(float(a.x + u * (b.x - a.x) + v * (c.x - a.x))),
                                 double(float(a.y + u * (b.y - a.y) + v * (c.y - a.y)))};
                        } else if (k < 45) {
                            // On or just off an edge, either side.
                            const TPoint2D &e0 = corners[k % 3], &e1 = corners[(k + 1) % 3];
                            const double along = unit(random);
                            const double off = (unit(random) - 0.5) * scale * std::pow(10.0, -double(k % 12));
                            p = {double(float(e0.x + along * (e1.x - e0.x) + off)),
                                 double(float(e0.y + along * (e1.y - e0.y) - off))};
                        } else {
                            // At or beside a corner, toward the inside.
                            const TPoint2D& e = corners[k % 3];
                            const TPoint2D m{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
                            const double toward = k < 48 ? 0 : std::pow(10.0, -double(k % 9));
                            p = {double(float(e.x + toward * (m.x - e.x))),
                                 double(float(e.y + toward * (m.y - e.y)))};
                        }
                        const bool exact = PointInTriangle2D(p, a, b, c);
                        const bool cheap = ClearlyInside(p, a, b, c);
                        ASSERT_FALSE(cheap && !exact)
                            << origin << " " << scale << " " << thin << " " << k << " " << p.x << " " << p.y;
                        exactOut += !exact;
                        held += cheap;
                        inside += exact;
                        wellInside += k < 20 && thin == 1.0 && cheap;
                    }
                }
    EXPECT_GT(exactOut, 10000);
    EXPECT_GT(inside, 10000);
    EXPECT_GT(held, 10000);
    // Points anywhere inside ordinary triangles (some of them slivers, or flattened by float rounding far
    // from the origin): most held without the angle sum.
    EXPECT_GT(wellInside, 3 * 4 * 200 * 20 * 8 / 10);
}

// A surface of triangles that each span the whole plan takes one place and one set of cheap tests per
// triangle, not a place in every cell (134 MB for these), and what the index holds is charged: too
// small a budget refuses it.
TEST(SurfacePlanIndex, HugeTrianglesAreHeldInTheBudgetAndRefusedWhenTheyDoNotFit) {
    TTrianglesArray triangles(1);
    for (int t = 0; t < 4096; ++t) {
        const float e = 1e-3f * float(t);
        triangles.push_back({{Pt(-1000 - e, -1000), Pt(1000 + e, -1000), Pt(0, 1000 + e)}});
    }
    {
        SceneMemoryBudget roomy(0, {int64_t(1) << 30, 0});
        SceneMemoryBudget::ReadScope scope(roomy);
        const SurfacePlanIndex index(triangles, "Intersection surface");
        EXPECT_GT(index.HeldBytes(), 0);
        EXPECT_LT(index.HeldBytes(), 2 * 1024 * 1024);
        EXPECT_EQ(roomy.Used(), index.HeldBytes());
    }
    SceneMemoryBudget tight(0, {16 * 1024, 0});
    SceneMemoryBudget::ReadScope scope(tight);
    try {
        const SurfacePlanIndex index(triangles, "Intersection surface");
        ADD_FAILURE() << "indexed in " << index.HeldBytes() << " bytes";
    } catch (const ESceneBudgetError& e) {
        EXPECT_NE(std::string(e.what()).find("Intersection surface: 4096 surface triangles: the scene needs "
                                             "more memory than its budget"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(tight.Used(), 0);
}

TEST_F(RulesTest, SignalStatesWrittenOnOneThreadAreReadOnAnother) {
    UseCountry(TrafficControlCountryType::_Japan);
    IntersectionDrivepathClass p(nullptr);
    p.PrepareLaneCurve();
    IZvDrivableIntersectionCurve& curve = *p.LaneCurve;
    std::thread controller([&] {
        for (int k = 0; k < 2000; ++k)
            p.SignalState = uint8_t(k % 3);
        p.SignalState = 0;
    });
    int seen = 0;
    for (int k = 0; k < 2000; ++k)
        seen |= 1 << curve.SignalState();
    controller.join();
    EXPECT_EQ(curve.SignalState(), 0);
    EXPECT_NE(seen, 0);
}

// ---------------------------------------------------------------------------
// The driving chain

TEST(DrivingCurveDetails, UpdateEndAtMovesEveryEndAtThePathfinderAndRelengthensTheNext) {
    IntersectionEntrypointClass a(nullptr), b(nullptr);
    RoadLaneCurveClass curve(nullptr), other(nullptr);
    curve.AddPoint(Pt(0, 0), 0, 0, 0);
    curve.AddPoint(Pt(30, 0), 0, 0, 0);
    other.AddPoint(Pt(0, 0), 0, 0, 0);
    other.AddPoint(Pt(12, 0), 0, 0, 0);
    std::vector<DrivingCurveDetailsClass> chain(6);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i].Next = &chain[i + 1];
    IZvPathfinder* A = &a;
    IZvPathfinder* B = &b;
    chain[0] = {&chain[1], &curve, 0, 4, 0, A};
    chain[1] = {&chain[2], &curve, 0, 5, 0, A};
    chain[2] = {&chain[3], &other, 0, 7, 0, nullptr};
    chain[3] = {&chain[4], &curve, 0, 8, 0, B};
    chain[4] = {&chain[5], &curve, 0, 3, 0, A};
    chain[5] = {nullptr, &curve, 0, 1, 0, nullptr};
    chain[0].UpdateEndAt(A, 42);
    EXPECT_EQ(chain[0].EndDistance, 4);
    EXPECT_EQ(chain[1].EndDistance, 42);
    EXPECT_FLOAT_EQ(chain[2].EndDistance, 12);
    EXPECT_EQ(chain[3].EndDistance, 8);
    EXPECT_EQ(chain[4].EndDistance, 42);
    EXPECT_FLOAT_EQ(chain[5].EndDistance, 30);
    EXPECT_THROW(chain[0].UpdateEndAt(nullptr, 1), EAssertionFailed);
}

// ---------------------------------------------------------------------------
// Scene keys

// A path's weight is read within 0..1,000,000, and an entry sums its paths' weights without overflow.
TEST(DrivepathKeys, WeightsAreBoundedWhenReadAndSummedSafely) {
    struct Case {
        long double read;
        int32_t kept;
    } cases[] = {{7, 7}, {-3, 0}, {1000000, 1000000}, {2147483647, 1000000}};
    for (const Case& c : cases) {
        IntersectionDrivepathClass p(nullptr);
        ImportVariantClass v;
        v.SetNumber(c.read);
        ASSERT_TRUE(p.ImportField("weight", {}, v));
        EXPECT_EQ(p.weight, c.kept) << double(c.read);
    }
    IntersectionEntrypointClass entry(nullptr);
    IntersectionDrivepathClass a(nullptr), b(nullptr);
    a.weight = b.weight = std::numeric_limits<int32_t>::max();
    entry.AddDrivepath(&a);
    entry.AddDrivepath(&b);
    EXPECT_EQ(entry.TotalWeight(), std::numeric_limits<int32_t>::max());
}

TEST(DrivepathKeys, TerminalsAndPathsResolveTheirReferencesAfterLoading) {
    EnsureSceneClassesRegistered();
    const std::string text =
        "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
        "  intersection.size = 1\n  intersection[1] = IntersectionClass\n"
        "  intersectionRoads = IntersectionRoadsClass\n    arrayCount = 1\n"
        "    arrayItem[1] = IntersectionRoadClass\n    end IntersectionRoadClass\n"
        "  end IntersectionRoadsClass\n"
        "  intersectionDrivepaths = IntersectionDrivePathsClass\n    arrayCount = 3\n"
        "    arrayItem[1] = IntersectionDrivepathClass\n      entrypointID = 1\n      exitpointID = 1\n"
        "      weight = 7\n      direction = \"_acrossMedian\"\n      directionAlreadyCalculated = 1\n"
        "      userPriority = \"_ippStop\"\n      overridePriority = 1\n"
        "      useUserDefinedStoppingPoint = 1\n      userDefinedStoppingPoint = 3.5\n"
        "    end IntersectionDrivepathClass\n"
        "    arrayItem[2] = IntersectionDrivepathClass\n    end IntersectionDrivepathClass\n"
        "    arrayItem[3] = IntersectionDrivepathClass\n      entrypointID = 9\n"
        "    end IntersectionDrivepathClass\n"
        "  end IntersectionDrivePathsClass\n"
        "  intersectionEntrypoints = IntersectionEntrypointsClass\n    arrayCount = 1\n"
        "    arrayItem[1] = IntersectionEntrypointClass\n      intersectionRoadID = 1\n      laneID = 2\n"
        "      forwardsAlongRoad = 1\n      isTerminalAtEntry = 1\n      numberOfDrivePaths = 3\n"
        "      drivepath[1] = 3\n      drivepath[2] = 0\n      drivepath[3] = 1\n"
        "    end IntersectionEntrypointClass\n"
        "  end IntersectionEntrypointsClass\n"
        "  intersectionExitpoints = IntersectionExitpointsClass\n    arrayCount = 1\n"
        "    arrayItem[1] = IntersectionExitpointClass\n      label = 66\n"
        "    end IntersectionExitpointClass\n"
        "  end IntersectionExitpointsClass\n"
        "  end IntersectionClass\n"
        "end ProjectClass\n";
    TMemoryStream stream(text);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* project = ZvAs<ProjectClass>(top.get());
    ASSERT_TRUE(project);
    IntersectionClass& x = *project->intersections->Intersection(1);
    x.AfterLoad();
    IntersectionEntrypointClass& e = *x.intersectionEntrypoints->Item(1);
    EXPECT_EQ(e.RoadPart, x.intersectionRoads->Item(1));
    EXPECT_EQ(e.laneID, 2);
    EXPECT_TRUE(e.forwardsAlongRoad);
    ASSERT_EQ(e.DrivepathCount(), 3);
    EXPECT_EQ(e.Drivepath(1), x.intersectionDrivepaths->Item(3));
    EXPECT_EQ(e.Drivepath(2), nullptr);
    EXPECT_EQ(e.Drivepath(3), x.intersectionDrivepaths->Item(1));
    EXPECT_THROW(e.Drivepath(4), ERangeError);
    EXPECT_EQ(x.intersectionExitpoints->Item(1)->label, 'B');
    IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(1);
    EXPECT_EQ(p.Entrypoint, &e);
    EXPECT_EQ(p.Exitpoint, x.intersectionExitpoints->Item(1));
    EXPECT_EQ(p.weight, 7);
    EXPECT_EQ(p.userPriority, P::_ippStop);
    EXPECT_EQ(p.EffectivePriority(), P::_ippStop);
    EXPECT_FLOAT_EQ(p.StoppingPoint(), 0);
    EXPECT_FLOAT_EQ(p.userDefinedStoppingPoint, 3.5f);
    // A stored class survives a new classification.
    p.AngleKnown = true;
    p.Angle = 0;
    p.SetDirection(0);
    EXPECT_EQ(p.direction, D::_acrossMedian);
    // A number outside the lists leaves the reference empty.
    EXPECT_EQ(x.intersectionDrivepaths->Item(3)->Entrypoint, nullptr);
    EXPECT_EQ(x.intersectionDrivepaths->Item(2)->Entrypoint, nullptr);
    // A path with weight 0 answers its segments but counts none.
    PathDefinitionType s;
    x.intersectionDrivepaths->Item(2)->GetSegment(2, s);
    EXPECT_EQ(x.intersectionDrivepaths->Item(2)->SegmentCount(), 0);
    EXPECT_EQ(p.SegmentCount(), 2);
    EXPECT_THROW(p.GetSegment(3, s), EAssertionFailed);
    EXPECT_THROW(p.SetOnlyOneCurve(), EAssertionFailed);
    EXPECT_THROW(p.SetVertexLocked(1, true), EAssertionFailed);

    // A copy with references as indices and its after-load step point into the copy.
    auto copy = x.Clone(project->intersections.get(), false, nullptr);
    auto& cx = *ZvAs<IntersectionClass>(copy.get());
    EXPECT_EQ(cx.intersectionEntrypoints->Item(1)->Drivepath(1), cx.intersectionDrivepaths->Item(3));
    EXPECT_EQ(cx.intersectionDrivepaths->Item(1)->Entrypoint, cx.intersectionEntrypoints->Item(1));
    EXPECT_EQ(cx.intersectionDrivepaths->Item(1)->weight, 7);
}

TEST(DrivepathKeys, BadNumbersAreRefused) {
    IntersectionEntrypointClass e(nullptr);
    EXPECT_THROW(e.SetDrivepathCount(-1), ERangeError);
    EXPECT_THROW(e.SetDrivepathCount(1 << 20), ERangeError);
    // A path place the count does not hold is refused, on either side of it.
    EnsureSceneClassesRegistered();
    for (const char* keys : {"numberOfDrivePaths = 2\n drivepath[3] = 1\n",
                             "numberOfDrivePaths = 2\n drivepath[0] = 1\n", "drivepath[1] = 1\n"}) {
        const std::string text = std::string("product = \"KavroRoad\"\nversion = \"2.00.43\"\n"
                                             "entry = IntersectionEntrypointClass\n") +
                                 keys + "end IntersectionEntrypointClass\n";
        TMemoryStream stream(text);
        EXPECT_THROW(ImportClass{stream}, ERangeError) << keys;
    }
}

} // namespace
