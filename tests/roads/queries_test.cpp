// Queries of a built road by distance and lateral offset, checked against the geometry it was laid with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "RoadTestSupport.h"
#include "alignment/lanes/RoadLaneCurve.h"

using namespace road_test;

namespace {

// Two carriageways of two 3.5 m lanes falling 2 % from the crown to the edges.
SectionSpec Crowned(std::string name = "crowned") {
    return SectionSpec{std::move(name), {{-7, -0.14, 2}, {0, 0, 2}, {7, -0.14}}, 2, 2, 3.5, ""};
}

SectionSpec TwoSided(int left, int right, std::string name) {
    return SectionSpec{
        std::move(name), {{-2.5 * left, 0, left}, {0, 0, right}, {2.5 * right, 0}}, left, right, 2.5, ""};
}

class RoadQueries : public RoadTest {
protected:
    RoadClass& StraightCrowned(double length = 400) {
        Generate(SceneSpec{{Crowned()}, {Straight(kEast, kNorth, kEast + length, kNorth)}});
        RoadClass& r = Road();
        EXPECT_GE(r.ModelCount(), 2);
        return r;
    }
    static double CrownHeight(double offset) { return -0.02 * std::min(std::fabs(offset), 7.0); }
};

TEST_F(RoadQueries, SurfaceHeightsAcrossAStraightRoadFollowTheCrossfall) {
    RoadClass& r = StraightCrowned();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(0, 400), across(-7, 7);
    for (int k = 0; k < 200; ++k) {
        const double d = along(random), o = across(random);
        EXPECT_NEAR(r.GetSurfaceHeight(float(d), o), CrownHeight(o), 1e-9) << d << " " << o;
    }
    // Off either end and beyond the edges the end stations and the edge points are read.
    for (double d : {-50.0, 0.0, 400.0, 450.0})
        for (double o : {-30.0, -7.0, 0.0, 3.5, 7.0, 30.0})
            EXPECT_NEAR(r.GetSurfaceHeight(float(d), o), CrownHeight(o), 1e-9) << d << " " << o;
}

TEST_F(RoadQueries, EdgeOffsetsAndCarriagewayEdges) {
    RoadClass& r = StraightCrowned();
    for (double d : {-10.0, 0.0, 123.4, 400.0}) {
        EXPECT_DOUBLE_EQ(r.GetEdgeOffset(true, d), 7.0) << d;
        EXPECT_DOUBLE_EQ(r.GetEdgeOffset(false, d), -7.0) << d;
    }
    EXPECT_DOUBLE_EQ(r.GetEdgeOffset(true, 400.5), 7.5);
    for (double d : {-10.0, 200.0, 500.0}) {
        double ls, le, rs, re, ll, rl, lsh, leh, rsh, reh;
        EXPECT_EQ(r.GetCarriagewayEdgesAtEx(false, d, ls, le, rs, re, ll, rl, lsh, leh, rsh, reh), 2);
        EXPECT_EQ((std::vector<double>{ls, le, rs, re, ll, rl}), (std::vector<double>{-7, 0, 0, 7, 2, 2}));
        EXPECT_EQ((std::vector<double>{lsh, leh, rsh, reh}), (std::vector<double>{-0.14, 0, 0, -0.14}));
        EXPECT_DOUBLE_EQ(r.leftCrossFall, -0.14);
        EXPECT_DOUBLE_EQ(r.rightCrossFall, -0.14);
        EXPECT_NEAR(r.GetCrossSlopeAngle(false, d), std::atan(-0.02), 1e-12);
        EXPECT_NEAR(r.GetCrossSlopeAngle(true, d), std::atan(-0.02), 1e-12);
        EXPECT_NEAR(r.CrossSlopeFromEdges(true, ls, le, rs, re), std::atan(-0.02), 1e-12);
    }
    EXPECT_EQ(r.GetCarriagewayCount(), 2);
}

TEST_F(RoadQueries, FlatCarriagewayHasNoCrossSlope) {
    Generate(SceneSpec{{TwoSided(2, 2, "flat")}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    EXPECT_EQ(Road().GetCrossSlopeAngle(false, 50), 0.0);
    EXPECT_EQ(Road().GetCrossSlopeAngle(true, 50), 0.0);
}

TEST_F(RoadQueries, KerbSnapMovesTheEdgesToTheKerbFoot) {
    // Sidewalk, kerb face, gutter, two carriageways, gutter, kerb face, sidewalk.
    SectionSpec kerbs{"kerbs",
                      {{-9, 0.15},
                       {-7.5, 0.15},
                       {-7.5, 0},
                       {-7, 0, 2},
                       {0, 0, 2},
                       {7, 0},
                       {7.5, 0},
                       {7.5, 0.15},
                       {9, 0.15}},
                      2,
                      2,
                      3.5,
                      ""};
    Generate(SceneSpec{{kerbs}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    double ls, le, rs, re, ll, rl;
    Road().GetCarriagewayEdgesAt(false, 50, ls, le, rs, re, ll, rl);
    EXPECT_EQ((std::vector<double>{ls, re}), (std::vector<double>{-7, 7}));
    Road().GetCarriagewayEdgesAt(true, 50, ls, le, rs, re, ll, rl);
    EXPECT_EQ((std::vector<double>{ls, le, rs, re}), (std::vector<double>{-7.5, 0, 0, 7.5}));
}

TEST_F(RoadQueries, WithoutAModelQueriesAnswerNeutralValues) {
    Read(SceneSpec{{Crowned()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& r = Road();
    ASSERT_EQ(r.GetModelCount(), 0);
    const RoadmodelNeighboursType n = r.FindNeighbourModels(10);
    EXPECT_EQ(n.index, 0);
    EXPECT_EQ(n.next.section, nullptr);
    EXPECT_EQ(r.GetSurfaceHeight(10, 0), 0);
    EXPECT_EQ(r.GetEdgeOffset(true, 10), 7.5);
    EXPECT_EQ(r.GetLaneCount(true, 10), 1);
    EXPECT_FALSE(r.IsInTransitionAt(10));
    EXPECT_FALSE(r.IsInTunnelAt(10));
    double ls, le, rs, re, ll, rl;
    EXPECT_EQ(r.GetCarriagewayEdgesAt(false, 10, ls, le, rs, re, ll, rl), 0);
    EXPECT_TRUE(std::isnan(ls) && std::isnan(re));
    EXPECT_EQ(ll + rl, 0);
    // A single station has no neighbour either.
    RoadModelType only;
    only.section = project->Sections(1);
    r.models.push_back(only);
    EXPECT_EQ(r.FindNeighbourModels(0).index, 0);
    EXPECT_EQ(r.GetSurfaceHeight(0, 0), 0);
}

TEST_F(RoadQueries, NeighboursBracketTheDistance) {
    RoadClass& r = TransitionRoad(TwoSided(2, 2, "a"), TwoSided(2, 3, "b"));
    const int32_t n = r.ModelCount();
    ASSERT_GT(n, 4);
    for (int32_t i = 2; i <= n; ++i) {
        const double d = r.models[size_t(i)].distance;
        if (d - r.models[size_t(i - 1)].distance < 0.01) continue;
        const RoadmodelNeighboursType at = r.FindNeighbourModels(d);
        EXPECT_EQ(at.index, i);
        EXPECT_FLOAT_EQ(at.offset, at.gap);
        const RoadmodelNeighboursType before = r.FindNeighbourModels(d - 1e-3);
        EXPECT_EQ(before.index, i);
    }
    const RoadmodelNeighboursType early = r.FindNeighbourModels(-20), late = r.FindNeighbourModels(320);
    EXPECT_EQ(early.index, 2);
    EXPECT_FLOAT_EQ(early.offset, -20);
    EXPECT_EQ(late.index, n);
    EXPECT_GT(late.offset, late.gap);
}

TEST_F(RoadQueries, TransitionsAnswerTheLargerLaneCountAndTheirSpan) {
    RoadClass& r = TransitionRoad(TwoSided(2, 2, "a"), TwoSided(2, 3, "b"));
    int32_t first = 0, last = 0;
    for (int32_t i = 1; i <= r.ModelCount(); ++i)
        if (r.models[size_t(i)].flags & _rmTransition) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GT(first, 1);
    ASSERT_LT(last, r.ModelCount());
    // Left-hand traffic: forward is the left carriageway, which keeps 2 lanes; the right one grows to 3.
    // The run's first station shares its distance with the plain station before it.
    for (double d = r.models[size_t(first)].distance + 1; d <= r.models[size_t(last)].distance; d += 7) {
        EXPECT_EQ(r.GetLaneCount(false, float(d)), 3) << d;
        EXPECT_EQ(r.GetLaneCount(true, float(d)), 2) << d;
    }
    EXPECT_EQ(r.GetLaneCount(false, 50), 2);
    EXPECT_EQ(r.GetLaneCount(false, 250), 3);
    EXPECT_EQ(r.GetLaneCount(false, 1000), 3);
    // On a station inside the run, and between the run's last station and the next plain one.
    EXPECT_TRUE(r.IsInTransitionAt(float(r.models[size_t(first + 5)].distance)));
    EXPECT_TRUE(r.IsInTransitionAt(float(r.models[size_t(first + 5)].distance + 1)));
    int32_t next = last + 1;
    while (next < r.ModelCount() && r.models[size_t(next)].distance == r.models[size_t(last)].distance)
        ++next;
    const double after = (r.models[size_t(last)].distance + r.models[size_t(next)].distance) / 2;
    EXPECT_FALSE(r.IsInTransitionAt(float(after)));
    EXPECT_FALSE(r.IsInTransitionAt(50));
    EXPECT_FALSE(r.IsInTransitionAt(1000));
    // Lanes gained along each carriageway's direction of travel; none at the ends.
    EXPECT_EQ(r.GetLaneCountChange(1, true), 0.0f);
    EXPECT_EQ(r.GetLaneCountChange(r.ModelCount(), false), 0.0f);
    float gainedBackward = 0;
    for (int32_t i = 1; i <= r.ModelCount(); ++i)
        gainedBackward += r.GetLaneCountChange(i, false);
    EXPECT_EQ(gainedBackward, -1.0f);
}

// Across a branch or a merge the previous station's lane can be another curve than the next one's,
// or have no record at all: the point still comes from the next station's curve.
TEST_F(RoadQueries, LanePointsWhereThePreviousStationsLaneDiffers) {
    Generate(SceneSpec{{Crowned()}, {Straight(kEast, kNorth, kEast + 400, kNorth)}});
    RoadClass& r = Road();
    const int32_t k = r.FindNeighbourModels(205).index;
    ASSERT_GT(k, 1);
    const double d0 = r.models[size_t(k - 1)].distance, d1 = r.models[size_t(k)].distance;
    CarriagewayLaneInfoArray& before = r.models[size_t(k - 1)].carriageways[1].lanes;
    RoadLaneCurveClass* own = r.models[size_t(k)].carriageways[1].lanes[1].laneCurve;
    // A long lane that another station's record holds, its point here 5 km along it.
    RoadLaneCurveClass longer(&r);
    longer.AddPoint(ZvPointType{0, 0, 0, 1}, 1, 0, 1);
    longer.AddPoint(ZvPointType{5000, 0, 0, 1}, 1, 0, 2);
    auto onOwnCurve = [&](double d) {
        ZvPointType p;
        EXPECT_NO_THROW(r.GetLanePointAt(1, 0, float(d), p)) << d;
        EXPECT_NEAR(p.z, own->GetPointData(1).Position.z, 0.01) << d;
        EXPECT_GE(p.x, kEast - 0.01) << d;
        EXPECT_LE(p.x, kEast + 400.01) << d;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"another curve",
         [&] {
             before[1] = CarriagewayLaneInfoType{1.75f, &longer, 2};
         }},
        {"no curve", [&] { before[1].laneCurve = nullptr; }},
        {"no record", [&] { before.resize(1); }},
    };
    const CarriagewayLaneInfoArray kept = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        for (double t : {0.1, 0.5, 0.9})
            onOwnCurve(d0 + t * (d1 - d0));
        before = kept;
    }
    ZvPointType p;
    r.GetLanePointAt(1, 0, float(d1), p);
    EXPECT_NEAR(p.x, kEast + d1, 0.01);
}

// Inside a transition the carriageway edges and lane counts follow the stations' own profiles.
TEST_F(RoadQueries, CarriagewayEdgesBlendInsideATransition) {
    RoadClass& r = TransitionRoad(TwoSided(2, 2, "a"), TwoSided(3, 3, "b"));
    double ls, le, rs, re, ll, rl, lsh, leh, rsh, reh;
    bool between = false;
    for (double d = 101; d < 200; d += 3) {
        ASSERT_EQ(r.GetCarriagewayEdgesAtEx(false, d, ls, le, rs, re, ll, rl, lsh, leh, rsh, reh), 2);
        EXPECT_GE(ls, -7.5 - 1e-6) << d;
        EXPECT_LE(ls, -5 + 1e-6) << d;
        EXPECT_NEAR(ls, -re, 1e-6) << d;
        EXPECT_GE(rl, 2 - 1e-6) << d;
        EXPECT_LE(rl, 3 + 1e-6) << d;
        between |= ls < -5.1 && ls > -7.4;
    }
    EXPECT_TRUE(between);
}

// The least model: two stations.
TEST_F(RoadQueries, TwoStationsAreEnoughToAnswer) {
    Read(SceneSpec{{Crowned()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& r = Road();
    for (double d : {0.0, 100.0}) {
        RoadModelType station;
        station.section = project->Sections(1);
        station.distance = d;
        r.models.push_back(station);
    }
    EXPECT_EQ(r.FindNeighbourModels(50).index, 2);
    EXPECT_NEAR(r.GetSurfaceHeight(50, 7), -0.14, 1e-9);
    EXPECT_EQ(r.GetCarriagewayCount(), 2);
}

TEST_F(RoadQueries, EdgeOffsetBlendsAcrossAWideningTransition) {
    RoadClass& r = TransitionRoad(TwoSided(2, 2, "a"), TwoSided(2, 3, "b"));
    EXPECT_DOUBLE_EQ(r.GetEdgeOffset(false, 50), -5.0);
    EXPECT_DOUBLE_EQ(r.GetEdgeOffset(false, 250), -7.5);
    double previous = -5.0;
    for (double d = 100; d <= 200; d += 5) {
        const double edge = r.GetEdgeOffset(false, d);
        EXPECT_LE(edge, previous + 1e-9) << d;
        EXPECT_GE(edge, -7.5 - 1e-9) << d;
        previous = edge;
    }
    EXPECT_DOUBLE_EQ(r.GetEdgeOffset(true, 150), 5.0);
}

// The stations of a built transition keep its first section; the blend is between the sections of the
// two stations that bracket the distance, so one station is given the second section here.
TEST_F(RoadQueries, SurfaceHeightInATransitionBlendsTheTwoStationsProfiles) {
    SectionSpec flat{"flat", {{-7, 0, 2}, {0, 0, 2}, {7, 0}}, 2, 2, 3.5, ""};
    RoadClass& r = TransitionRoad(flat, Crowned());
    int32_t k = 0;
    for (int32_t i = 2; i <= r.ModelCount() && !k; ++i)
        if ((r.models[size_t(i)].flags & _rmTransition) && r.models[size_t(i)].distance > 120) k = i;
    ASSERT_GT(k, 0);
    r.models[size_t(k)].section = project->Sections(2);
    const double d0 = r.models[size_t(k - 1)].distance, d1 = r.models[size_t(k)].distance;
    for (double t : {0.0, 0.25, 0.5, 1.0})
        EXPECT_NEAR(r.GetSurfaceHeight(float(d0 + t * (d1 - d0)), 7), -0.14 * t, 1e-6) << t;
    EXPECT_NEAR(r.GetSurfaceHeight(float((d0 + d1) / 2), -3.5), -0.035, 1e-6);
    // Outside a transition only the next station's section counts.
    r.models[size_t(k)].flags &= ~_rmTransition;
    EXPECT_NEAR(r.GetSurfaceHeight(float((d0 + d1) / 2), 7), -0.14, 1e-9);
}

TEST_F(RoadQueries, SurfaceHeightInATransitionOfUnequalProfilesReadsTheNextSection) {
    // Five points against three: the next station's own profile, unblended.
    SectionSpec five{"five", {{-7, -0.14, 2}, {-3.5, -0.07}, {0, 0, 2}, {3.5, -0.07}, {7, -0.14}}, 2, 2, 3.5,
                     ""};
    SectionSpec flat{"flat", {{-7, 0, 2}, {0, 0, 2}, {7, 0}}, 2, 2, 3.5, ""};
    RoadClass& r = TransitionRoad(flat, five);
    for (int32_t i = 2; i <= r.ModelCount(); ++i) {
        const RoadModelType& m = r.models[size_t(i)];
        if (!(m.flags & _rmTransition) || r.models[size_t(i - 1)].distance == m.distance) continue;
        const double d = (r.models[size_t(i - 1)].distance + m.distance) / 2;
        if (r.models[size_t(i - 1)].section->heightProfilePoints.size() ==
            m.section->heightProfilePoints.size())
            continue;
        EXPECT_DOUBLE_EQ(r.GetSurfaceHeight(float(d), 5), m.section->HeightProfileAt(nullptr, 5)) << d;
    }
}

TEST_F(RoadQueries, TunnelsAreAskedOfTheStationBeyond) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 400, kNorth);
    road.things.push_back(ThingSpec{1, 150, 100, 0, ""});
    Generate(SceneSpec{{Crowned()}, {road}});
    RoadClass& r = Road();
    EXPECT_FALSE(r.IsInTunnelAt(50));
    EXPECT_TRUE(r.IsInTunnelAt(200));
    EXPECT_FALSE(r.IsInTunnelAt(350));
    EXPECT_FALSE(r.IsInTunnelAt(400));
    EXPECT_TRUE(r.IsInTunnelThingAt(200));
    EXPECT_FALSE(r.IsInTunnelThingAt(150));
}

// Lane points on a road that is one arc lie at the lane's offset from the arc.
TEST_F(RoadQueries, LanePointsOnAnArcKeepTheirOffset) {
    const double R = 150;
    RoadSpec road;
    // Lane points are single precision: near the origin they resolve far finer than a millimetre.
    const double x0 = 200, z0 = 300;
    road.points = {{x0, z0}, {x0 + 300, z0 + 1, R, 0, "TurningPointCClass"}, {x0 + 300, z0 + 300}};
    Generate(SceneSpec{{Crowned()}, {road}});
    RoadClass& r = Road();
    ASSERT_GE(r.ModelCount(), 2);
    // The arc's centre from three of its points.
    int32_t k = 0;
    double arcFrom = 0, arcTo = 0;
    for (size_t i = 2; i < r.drawpoints.size(); ++i)
        if (r.drawpoints[i].kind == 2) {
            if (!k) arcFrom = r.drawpoints[i - 1].distance;
            arcTo = r.drawpoints[i].distance;
            ++k;
        }
    ASSERT_GT(arcTo - arcFrom, 50);
    auto at = [&](double d) { return r.GetPointAt(d); };
    const ZvPointType a = at(arcFrom + 5), b = at((arcFrom + arcTo) / 2), c = at(arcTo - 5);
    const double ax = a.x, az = a.z, bx = b.x, bz = b.z, cx = c.x, cz = c.z;
    const double det = 2 * (ax * (bz - cz) + bx * (cz - az) + cx * (az - bz));
    const double ux = ((ax * ax + az * az) * (bz - cz) + (bx * bx + bz * bz) * (cz - az) +
                       (cx * cx + cz * cz) * (az - bz)) /
                      det;
    const double uz = ((ax * ax + az * az) * (cx - bx) + (bx * bx + bz * bz) * (ax - cx) +
                       (cx * cx + cz * cz) * (bx - ax)) /
                      det;
    ASSERT_NEAR(std::hypot(ax - ux, az - uz), R, 0.01);
    // At the stations the lane point lies on the offset arc; between them on the chord, whose sag is
    // at most s^2 / 8R for stations s apart.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> fraction(0, 1);
    for (int side = 0; side <= 1; ++side)
        for (int lane = 1; lane <= 2; ++lane) {
            const double offset = side == 0 ? 7 - (2 * lane - 1) * 1.75 : (2 * lane - 1) * 1.75 - 7;
            for (int32_t i = 2; i <= r.ModelCount(); ++i) {
                const double d0 = r.models[size_t(i - 1)].distance, d1 = r.models[size_t(i)].distance;
                if (d0 < arcFrom + 1 || d1 > arcTo - 1) continue;
                for (double d : {d1, d0 + fraction(random) * (d1 - d0)}) {
                    ZvPointType p;
                    r.GetLanePointAt(lane, side, float(d), p);
                    const double got = std::hypot(p.x - ux, p.z - uz);
                    const double error =
                        std::min(std::fabs(got - (R + offset)), std::fabs(got - (R - offset)));
                    const double sag = d == d1 ? 0 : (d1 - d0) * (d1 - d0) / (8 * (R - 7));
                    EXPECT_LT(error, sag + 0.001) << "side " << side << " lane " << lane << " at " << d;
                }
            }
        }
    // The two carriageways' lanes lie on opposite sides of the centre line.
    ZvPointType left, right;
    const double middle = (arcFrom + arcTo) / 2;
    r.GetLanePointAt(1, 0, float(middle), left);
    r.GetLanePointAt(1, 1, float(middle), right);
    EXPECT_NEAR(std::fabs(std::hypot(left.x - ux, left.z - uz) - std::hypot(right.x - ux, right.z - uz)),
                10.5, 0.01);
}

} // namespace
