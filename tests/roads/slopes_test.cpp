// Slopes and terrain crossings: where the cut and fill slopes meet the ground, berms, tunnel cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RoadTestSupport.h"
#include "roads/RoadModelBuilder.h"

using namespace road_test;

namespace {

// 101 x 101 vertices 10 m apart: a square kilometre of ground.
std::string Ground(const std::function<double(double, double)>& height) {
    return TerrainText(101, 101, 10, 10, height);
}

class RoadSlopes : public RoadTest {
protected:
    // A road along x at z = 500 from x = 200 to x = 800, at height 100.
    RoadClass& Build(const std::string& ground, SectionSpec section = DualCarriageway(), RoadSpec road = {}) {
        if (road.points.empty()) road = Straight(200, 500, 800, 500);
        Generate(SceneSpec{{std::move(section)}, {std::move(road)}, ground});
        return Road();
    }
    // Lateral offset (plan z - 500) and height of a point.
    static double Lateral(const ZvPointType& p) { return p.z - 500; }
};

TEST_F(RoadSlopes, FillOverFlatGroundMeetsItAtTheSlopeAngle) {
    SectionSpec section = DualCarriageway();
    section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
    RoadClass& road = Build(Ground([](double, double) { return 98; }), section);
    ASSERT_GE(road.ModelCount(), 2);
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        ASSERT_EQ(m.points.size(), 5u);
        EXPECT_NEAR(Lateral(m.points[0]), -7, 0.01) << m.distance;
        EXPECT_NEAR(Lateral(m.points[4]), 7, 0.01) << m.distance;
        EXPECT_NEAR(m.points[0].y, 98, 0.01);
        EXPECT_NEAR(m.points[4].y, 98, 0.01);
        ASSERT_EQ(m.leftSlope.size(), 2u);
        EXPECT_EQ(m.leftSlope[0].z, m.points[0].z); // from the outside in
        EXPECT_EQ(m.rightSlope[1].z, m.points[4].z);
    }
    // Every kept station left its two meeting points in the outline being extended.
    const TerrainCrossingsType& c = road.terrainCrossings;
    ASSERT_EQ(c.left.size(), c.right.size());
    EXPECT_EQ(c.left[size_t(c.current)].size(), size_t(road.ModelCount()) + 1);
    EXPECT_EQ(c.right[size_t(c.current)].size(), size_t(road.ModelCount()) + 1);
    EXPECT_NEAR(c.left[size_t(c.current)][1].y, 493, 0.01);
    EXPECT_EQ(road.MaxWidth, 14);
}

// Every kept station off a bridge that meets the ground leaves a point on each side in the outlines; a
// dropped station takes back only what it added: nothing on a bridge, nothing where it met no ground.
TEST_F(RoadSlopes, OutlinesHoldAPointOfEachKeptStationThatMetTheGround) {
    struct Case {
        const char* what;
        double end;
        std::vector<ThingSpec> things;
        bool offTheGround;
    };
    const Case cases[] = {
        {"a bridge over the ground", 800, {ThingSpec{}, ThingSpec{0, 200, 100, 0, ""}}, false},
        {"running on past the ground's edge", 1300, {ThingSpec{}}, true},
    };
    SectionSpec section = DualCarriageway();
    section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadSpec spec = Straight(200, 500, c.end, 500);
        spec.things = c.things;
        RoadClass& road = Build(Ground([](double, double) { return 98; }), section, spec);
        size_t met = 0, missed = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            if (m.flags & _rmBridge) continue;
            const bool found = m.points[0].z != m.points[1].z;
            met += found;
            missed += !found;
        }
        ASSERT_GT(met, 50u);
        EXPECT_EQ(missed > 0, c.offTheGround);
        for (const auto* side : {&road.terrainCrossings.left, &road.terrainCrossings.right}) {
            size_t points = 0;
            for (const PlanOutlineType& outline : *side)
                points += outline.size() - 1;
            EXPECT_EQ(points, met);
        }
    }
}

TEST_F(RoadSlopes, SlopedGroundIsCutOnOneSideAndFilledOnTheOther) {
    // The ground rises by 0.1 m per metre toward +z, through the road's height at its centre line.
    SectionSpec section = DualCarriageway();
    section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
    RoadClass& road = Build(Ground([](double, double z) { return 100 + 0.1 * (z - 500); }), section);
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        // Left (z < 500) the fill runs down to meet the ground at z = 494.444, right the cut runs up to
        // 505.556.
        EXPECT_NEAR(Lateral(m.points[0]), -5 - 5 / 9.0, 0.01) << m.distance;
        EXPECT_NEAR(m.points[0].y, 99.4444, 0.01);
        EXPECT_NEAR(Lateral(m.points[4]), 5 + 5 / 9.0, 0.01);
        EXPECT_NEAR(m.points[4].y, 100.5556, 0.01);
    }
}

// A slope that never meets the ground (level slopes, the default, beside level ground; or ground the
// slope runs away from) ends straight below or above the road's edge, and the edge enters the outlines,
// so that the ground is cut along the road. A bridge over the same ground keeps its edges.
TEST_F(RoadSlopes, ASlopeThatNeverMeetsTheGroundEndsAtTheEdgeOnTheGround) {
    struct Case {
        const char* what;
        double ground;
        int slopes;
        bool bridge;
        double lateral; // of the left outer point
    };
    const Case cases[] = {
        {"level slopes on level ground at the road's height", 100, 0, false, -5},
        {"level slopes over ground a metre below", 99, 0, false, -5},
        {"level slopes under ground a metre above", 101, 0, false, -5},
        {"45 degrees over ground a metre below", 99, 45, false, -6},
        {"a bridge with level slopes over ground a metre below", 99, 0, true, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SectionSpec section = DualCarriageway();
        if (c.slopes != 0)
            section.extra = "    bankingAngle = " + std::to_string(c.slopes) +
                            "\n    cuttingAngle = " + std::to_string(c.slopes) + "\n";
        RoadSpec spec = Straight(200, 500, 800, 500);
        if (c.bridge) spec.things = {ThingSpec{}, ThingSpec{0, 200, 200, 0, ""}};
        RoadClass& road = Build(Ground([&](double, double) { return c.ground; }), section, spec);
        ASSERT_GE(road.ModelCount(), 2);
        size_t onGround = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            ASSERT_EQ(m.points.size(), 5u);
            const bool bridge = (m.flags & _rmBridge) != 0;
            onGround += !bridge;
            EXPECT_NEAR(Lateral(m.points[0]), c.lateral, 0.01) << m.distance;
            EXPECT_NEAR(Lateral(m.points[4]), -c.lateral, 0.01) << m.distance;
            EXPECT_NEAR(m.points[0].y, bridge ? 100 : c.ground, 0.01) << m.distance;
            EXPECT_NEAR(m.points[4].y, bridge ? 100 : c.ground, 0.01) << m.distance;
        }
        EXPECT_EQ(onGround < size_t(road.ModelCount()), c.bridge);
        size_t outlined = 0;
        for (const auto* side : {&road.terrainCrossings.left, &road.terrainCrossings.right})
            for (const PlanOutlineType& outline : *side)
                for (size_t k = 1; k < outline.size(); ++k) {
                    ++outlined;
                    EXPECT_NEAR(std::fabs(outline[k].y - 500), -c.lateral, 0.01) << k;
                }
        EXPECT_EQ(outlined, 2 * onGround);
    }
}

TEST_F(RoadSlopes, NoGroundLeavesTheEdgesAsOuterPoints) {
    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 300, kNorth)}});
    const RoadClass& road = Road();
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        EXPECT_EQ(m.points[0].x, m.points[1].x);
        EXPECT_EQ(m.points[0].z, m.points[1].z);
        EXPECT_EQ(m.points[4].z, m.points[3].z);
    }
    const TerrainCrossingsType& c = road.terrainCrossings;
    EXPECT_EQ(c.left[size_t(c.current)].size(), 1u);
    EXPECT_EQ(c.right[size_t(c.current)].size(), 1u);
}

TEST_F(RoadSlopes, ChangingGroundTriangleKeepsAStation) {
    // 50 m cells over flat ground: wherever an outer point enters another triangle a station is kept.
    const std::string ground = TerrainText(21, 21, 50, 50, [](double, double) { return 98; });
    SectionSpec section = DualCarriageway();
    section.extra = "    bankingAngle = 45\n";
    RoadClass& road = Build(ground, section, Straight(205, 500, 795, 500));
    for (double boundary = 250; boundary < 795; boundary += 50) {
        const double d = boundary - 205;
        bool kept = false;
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            kept = kept || (road.models[size_t(i)].distance >= d - 1e-6 &&
                            road.models[size_t(i)].distance < d + 0.11);
        EXPECT_TRUE(kept) << boundary;
    }
    int offGrid = 0;
    for (int32_t i = 2; i < road.ModelCount(); ++i)
        offGrid += std::fabs(std::remainder(road.models[size_t(i)].distance, 10.0)) > 1e-4;
    EXPECT_GE(offGrid, 11);
}

TEST_F(RoadSlopes, StationKeptWhereFillTurnsToCut) {
    // The ground rises along the road through its height at x = 505: fill before, a level stretch of
    // half a metre, cut after. 50 m cells keep the triangles' own stations away from x = 505 to 510.
    // Fill and cut are taken against the profile's outermost points: verges raised 0.1 m above the
    // carriageway turn at x = 507.5.
    // Berms too high to be reached here keep the points where they are, but the station is then made
    // and compared, not judged from its probes.
    struct Case {
        const char* what;
        double verge, turn;
        bool berms;
    };
    for (const Case& c : {Case{"level verges", 0, 305.3, false}, Case{"raised verges", 0.1, 307.8, false},
                          Case{"raised verges, stations made", 0.1, 307.8, true}}) {
        SCOPED_TRACE(c.what);
        const std::string ground =
            TerrainText(21, 21, 50, 50, [](double x, double) { return 100 + 0.04 * (x - 505); });
        SectionSpec section{"verges", {{-7, c.verge}, {-5, 0, 2}, {0, 0, 2}, {5, 0}, {7, c.verge}}, 2, 2, 2.5,
                            ""};
        section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
        if (c.berms)
            section.extra += "    useBermCutting = 1\n    bermHeightCutting = 50\n    bermWidthCutting = 2\n";
        RoadClass& road = Build(ground, section, Straight(200, 525, 800, 525));
        std::vector<double> near;
        int32_t first = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const double d = road.models[size_t(i)].distance;
            if (d > 300.05 && d < 309.95) {
                near.push_back(d);
                if (!first) first = i;
            }
        }
        // Level steps join the fill before them; the first cut step cannot.
        ASSERT_EQ(near.size(), 1u);
        EXPECT_NEAR(near[0], c.turn, 1e-6);
        const RoadModelType& cut = road.models[size_t(first)];
        const RoadModelType& fill = road.models[size_t(first - 1)];
        EXPECT_GT(cut.points[0].y, cut.points[1].y + 0.01);
        EXPECT_GT(cut.points[6].y, cut.points[5].y + 0.01);
        EXPECT_LT(fill.points[0].y + 0.01, fill.points[1].y);
    }
}

TEST_F(RoadSlopes, CutSlopeWithBerms) {
    // A cutting 17.7 m deep at 45 degrees: a 25 m slope, berms every 7.07 m of it (5 m high).
    SectionSpec section = DualCarriageway();
    section.extra = "    cuttingAngle = 45\n    bankingAngle = 45\n    useBermCutting = 1\n"
                    "    bermHeightCutting = 5\n    bermWidthCutting = 2\n";
    RoadClass& road = Build(Ground([](double, double) { return 117.7; }), section);
    const RoadModelType& m = road.models[3];
    const double slope = 17.7 * std::sqrt(2.0), l = 5 * std::sqrt(2.0);
    // Moved outward three times: 2 m, 2 m, then the part of a berm width the last ledge leaves.
    const double moved = 2 + 2 + (slope - 3 * l) / l * 2;
    EXPECT_NEAR(Lateral(m.points[4]), 5 + 17.7 + moved, 0.02);
    EXPECT_NEAR(Lateral(m.points[0]), -5 - 17.7 - moved, 0.02);
    EXPECT_NEAR(m.points[4].y, 117.7, 0.01);
    // Three ledges: the right outline crosses from the road out, the left one from the outside in.
    ASSERT_EQ(m.rightSlope.size(), 8u);
    ASSERT_EQ(m.leftSlope.size(), 8u);
    EXPECT_EQ(m.rightSlope.front().z, m.points[3].z);
    EXPECT_EQ(m.rightSlope.back().z, m.points[4].z);
    EXPECT_EQ(m.leftSlope.front().z, m.points[0].z);
    EXPECT_EQ(m.leftSlope.back().z, m.points[1].z);
    for (size_t k = 1; k + 1 < m.rightSlope.size(); ++k)
        EXPECT_GT(Lateral(m.rightSlope[k + 1]), Lateral(m.rightSlope[k]) - 1e-3);
    // The first ledge lies a slope length l up from the edge, a berm width across.
    EXPECT_NEAR(m.rightSlope[2].z - m.rightSlope[1].z, 2, 1e-3);
    // The terrain outline follows the moved outer point.
    const TerrainCrossingsType& c = road.terrainCrossings;
    const PlanOutlineType& right = c.right[size_t(c.current)];
    EXPECT_NEAR(right[3].y - 500, Lateral(m.points[4]), 1e-4);
}

TEST_F(RoadSlopes, BermsThatCannotBeLaidLeaveThePlainSlope) {
    // Each of these once made the ledge loop endless or near enough.
    struct Case {
        const char* keys;
        double ground;
    };
    const Case cases[] = {
        {"    bankingAngle = 45\n    bermHeightBanking = -5\n", 98},
        {"    bankingAngle = 270\n    bermHeightBanking = 5\n", 98},
        {"    bankingAngle = 45\n    bermHeightBanking = 0.000001\n", 98},
        {"    bankingAngle = -45\n    cuttingAngle = -10\n    useBermCutting = 1\n    bermHeightCutting = "
         "5\n",
         102},
        {"    bankingAngle = -45\n    cuttingAngle = 200\n    useBermCutting = 1\n    bermHeightCutting = "
         "5\n",
         102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SectionSpec section = DualCarriageway();
        section.extra = std::string("    useBermBanking = 1\n") + c.keys;
        const double ground = c.ground;
        RoadClass& road =
            Build(Ground([ground](double, double) { return ground; }), section, Straight(400, 500, 500, 500));
        ASSERT_GE(road.ModelCount(), 2);
        const RoadModelType& m = road.models[1];
        EXPECT_NEAR(m.points[0].y, ground, 0.01);
        EXPECT_EQ(m.leftSlope.size(), 2u);
        EXPECT_EQ(m.rightSlope.size(), 2u);
    }
    // A small but sound spacing still gets its ledges.
    SectionSpec section = DualCarriageway();
    section.extra = "    bankingAngle = 45\n    useBermBanking = 1\n    bermHeightBanking = 0.5\n";
    RoadClass& road = Build(Ground([](double, double) { return 98; }), section, Straight(400, 500, 500, 500));
    EXPECT_EQ(road.models[1].leftSlope.size(), 2u + 2 * 3);
}

// A tunnel from x = 400 to 600 under a ridge along z whose top at x = 500 rises 20 m above the road.
class TunnelCover : public RoadSlopes {
protected:
    // The road's things after the tunnel's may change to a second section, with wider lanes.
    RoadClass& Build(const std::string& ground, double from, double to, double x0, std::string keys = "",
                     const std::vector<ThingSpec>& more = {}) {
        auto tunnelled = [&](SectionSpec section) {
            section.extra = keys + "    tunnelPoints.size = 3\n    tunnelPoints.point[1][1] = -6\n"
                                   "    tunnelPoints.point[2][1] = 0\n    tunnelPoints.point[2][2] = 6\n"
                                   "    tunnelPoints.point[3][1] = 6\n";
            return section;
        };
        RoadSpec road = Straight(x0, 200, x0 + 300, 200);
        road.things.push_back(ThingSpec{1, from - x0, to - from, 0, ""});
        road.things.insert(road.things.end(), more.begin(), more.end());
        Generate(SceneSpec{
            {tunnelled(DualCarriageway()), tunnelled(DualCarriageway(2, 3, "wider"))}, {road}, ground});
        return Road();
    }
    static std::vector<double> With(const RoadClass& road, RoadModelFlagsType flags) {
        std::vector<double> d;
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            if ((road.models[size_t(i)].flags & flags) == flags) d.push_back(road.models[size_t(i)].distance);
        return d;
    }
};

TEST_F(TunnelCover, GroundCoversTheTunnelWhereItRisesAboveTheRoof) {
    // The roof lies 6 m up: covered where the ground is at least 7 m above the road, from x = 435 to 565;
    // in the second case through a transition to wider lanes from x = 420 to 450, whose stations' roofs
    // stand as high. Under cover the stations keep the straight's 10 m spacing, the transition's 4 m.
    struct Case {
        bool transition;
        int fewest, most;
    };
    for (const Case c : {Case{false, 12, 14}, Case{true, 15, 17}}) {
        const bool transition = c.transition;
        SCOPED_TRACE(transition);
        const std::vector<ThingSpec> more = {ThingSpec{2, 120, 0, 0, ""}, ThingSpec{2, 150, 0, 2, ""}};
        RoadClass& road = Build(
            TerrainText(101, 101, 10, 10,
                        [](double x, double) { return 100 + std::max(0.0, 20 - 0.2 * std::fabs(x - 500)); }),
            400, 600, 300, "", transition ? more : std::vector<ThingSpec>{});
        const std::vector<double> covers = With(road, _rmTunnelCovers | _rmTunnelExposed);
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_NEAR(covers[0], 135, 0.15);
        const std::vector<double> uncovers = With(road, _rmTunnelUncovers | _rmTunnelExposed);
        ASSERT_EQ(uncovers.size(), 1u);
        EXPECT_NEAR(uncovers[0], 265, 0.15);
        int covered = 0;
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            if (m.distance > covers[0] + 1e-6 && m.distance < uncovers[0] - 1e-6) {
                EXPECT_FALSE(m.flags & _rmTunnelExposed) << m.distance;
                EXPECT_TRUE(m.flags & _rmTunnel);
                ++covered;
            }
            if (i > 1) {
                EXPECT_GE(m.distance, road.models[size_t(i - 1)].distance);
            }
        }
        EXPECT_GE(covered, c.fewest);
        EXPECT_LE(covered, c.most);
        // The covered stretch is no part of the footprint; the exposed ends are.
        EXPECT_FALSE(road.IsPointOnRoad(TPoint2D{500, 200}));
        EXPECT_TRUE(road.IsPointOnRoad(TPoint2D{420, 200}));
        EXPECT_TRUE(road.IsPointOnRoad(TPoint2D{580, 200}));
    }
}

// Every station, dropped or kept, places the section's whole tunnel profile across the road at its own
// height: -6 and 6 m aside at road level, the middle point 6 m up.
TEST_F(TunnelCover, EveryStationPlacesTheWholeTunnelProfile) {
    RoadClass& road = Build(TerrainText(101, 101, 10, 10, [](double, double) { return 100; }), 400, 600, 300);
    ASSERT_GE(road.ModelCount(), 2);
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        ASSERT_EQ(m.tunnelPoints.size(), 5u) << m.distance;
        const ZvPointType &side = m.tunnelPoints[1], &top = m.tunnelPoints[2], &other = m.tunnelPoints[3];
        const double x = 300 + m.distance;
        EXPECT_NEAR(side.x, x, 1e-3) << m.distance;
        EXPECT_NEAR(other.x, x, 1e-3) << m.distance;
        EXPECT_NEAR(std::fabs(side.z - 200), 6, 1e-3) << m.distance;
        EXPECT_NEAR(side.z + other.z, 400, 1e-3) << m.distance;
        EXPECT_NEAR(top.z, 200, 1e-3) << m.distance;
        EXPECT_NEAR(top.y - side.y, 6, 1e-3) << m.distance;
        EXPECT_EQ(side.y, other.y) << m.distance;
    }
}

TEST_F(TunnelCover, CoverOfASingleStepKeepsTheStationsInOrder) {
    // 1 m cells; a ridge one vertex wide just reaches 1 m above the roof: covered for a single step.
    RoadClass& road =
        Build(TerrainText(401, 401, 1, 1, [](double x, double) { return x == 250 ? 107.1 : 105.1; }), 150,
              350, 100);
    const std::vector<double> covers = With(road, _rmTunnelCovers);
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_NEAR(covers[0], 150, 0.06);
    for (int32_t i = 2; i <= road.ModelCount(); ++i)
        EXPECT_GE(road.models[size_t(i)].distance, road.models[size_t(i - 1)].distance) << i;
}

TEST_F(TunnelCover, TunnelEndingUnderCoverLeavesIntoACutting) {
    // The tunnel ends under the ridge's top: the road comes out into a cutting 20 m deep.
    RoadClass& road = Build(
        TerrainText(101, 101, 10, 10,
                    [](double x, double) { return 100 + std::max(0.0, 20 - 0.2 * std::fabs(x - 500)); }),
        400, 500, 300, "    cuttingAngle = 45\n    bankingAngle = 45\n");
    ASSERT_GE(road.ModelCount(), 2);
    EXPECT_NEAR(road.models.back().distance, 300, 1e-6) << "built to the road's end";
    int32_t last = 0;
    for (int32_t i = 1; i <= road.ModelCount(); ++i)
        if (road.models[size_t(i)].flags & _rmTunnel) last = i;
    ASSERT_GT(last, 1);
    EXPECT_NEAR(road.models[size_t(last)].distance, 200, 1e-6);
    EXPECT_FALSE(road.models[size_t(last)].flags & _rmTunnelExposed) << "still covered at its end";
    const RoadModelType& after = road.models[size_t(last + 1)];
    EXPECT_FALSE(after.flags & _rmTunnel);
    EXPECT_NEAR(after.points[0].y, 120, 0.5) << "the cutting's slope reaches the ridge's top";
}

} // namespace

// A station of an intersection that the spacing drops anyway is passed rather than made: it leaves
// behind what a made and dropped one does, the ground found beside it and its budget charge, and
// no station or terrain crossing.
TEST_F(RoadSlopes, PassedStationLeavesWhatADroppedOneDoes) {
    SectionSpec section = DualCarriageway();
    section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
    RoadClass& road = Build(Ground([](double x, double) { return 98 + 0.01 * (x - 200); }), section);
    const size_t stations = road.models.size();
    // Points of every outline on both sides.
    const auto counts = [&] {
        std::vector<size_t> n;
        for (const auto* side : {&road.terrainCrossings.left, &road.terrainCrossings.right})
            for (const PlanOutlineType& outline : *side)
                n.push_back(outline.size());
        return n;
    };
    const std::vector<size_t> crossings = counts();
    const auto unchanged = [&] {
        EXPECT_EQ(road.models.size(), stations);
        EXPECT_EQ(counts(), crossings);
    };
    const auto at = [&](RoadModelBuilder& b, double d) {
        b.S.section = project->Sections(1);
        b.S.flags = _rmIntersection;
        b.S.distance = d;
        b.P = road.PlanPointAtDistance(d - 0.1);
        b.S.centre = road.PlanPointAtDistance(d);
        b.UpdateHeading();
    };
    for (const double d : {150.0, 377.7}) {
        SCOPED_TRACE(d);
        RoadModelBuilder made(road), passed(road);
        at(made, d);
        made.EmitStation(made.S.flags);
        made.DropLastStation(made.S.flags);
        unchanged();
        at(passed, d);
        passed.PassStation(passed.S.flags);
        unchanged();
        EXPECT_NE(made.S.leftPolygon, nullptr);
        EXPECT_NE(made.S.rightPolygon, nullptr);
        EXPECT_EQ(passed.S.leftPolygon, made.S.leftPolygon);
        EXPECT_EQ(passed.S.rightPolygon, made.S.rightPolygon);
        EXPECT_EQ(passed.heldStations, made.heldStations);
        EXPECT_EQ(passed.widestStation, made.widestStation);
    }
}

// A plain station that the spacing would drop if its shape holds is judged from its probes alone: it
// must be dropped exactly when a made one is, and leave what a made and dropped one leaves: the
// stations, every terrain crossing (a drop takes back only the points the station added), the ground
// found beside it and the budget charge.
TEST_F(RoadSlopes, PlainStationJudgedFromItsProbesEndsAsAMadeOne) {
    struct Case {
        const char* what;
        std::string ground;
        std::string extra;
        double z, kept, at; // the road's line, the kept station's distance, the judged one's
        bool dropped;
    };
    const std::string slopes = "    bankingAngle = 45\n    cuttingAngle = 45\n";
    const Case cases[] = {
        {"sloped ground met on both sides", Ground([](double, double z) { return 100 + 0.1 * (z - 500); }),
         slopes, 500, 101, 102, true},
        {"the ground ends beside the road", Ground([](double, double) { return 98; }), slopes, 997, 101, 109,
         true},
        {"no ground", "", slopes, 500, 101, 109, true},
        // Both met in the same triangles as beside the kept station.
        {"fill turning into cut", Ground([](double x, double) { return 100 + (x - 301) / 2; }), slopes, 500,
         100.8, 101.2, false},
        // The berms carry the outer point 10 m out, onto ground high beside the kept station and low beside
        // the judged one; near the road the ground is the same plateau, one triangle for both.
        {"berms that carry the outer point down",
         TerrainText(51, 301, 20, 2,
                     [](double x, double z) { return z >= 490 ? 103.1 : (x <= 300 ? 103.1 : 90); }),
         slopes + "    useBermCutting = 1\n    bermHeightCutting = 1\n    bermWidthCutting = 5\n", 500, 102,
         118, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SectionSpec section = DualCarriageway();
        section.extra = c.extra;
        RoadClass& road = Build(c.ground, section, Straight(200, c.z, 800, c.z));
        const RoadModelArrayType stations = road.models;
        const TerrainCrossingsType crossings = road.terrainCrossings;
        struct After {
            bool dropped;
            RoadModelArrayType models;
            std::vector<PlanOutlineType> left, right;
            PolygonClass *leftPolygon, *rightPolygon;
            int64_t held, widest;
        };
        const auto judge = [&](bool fromProbes) {
            road.models = stations;
            road.terrainCrossings = crossings;
            RoadModelBuilder b(road);
            const auto at = [&](double d) {
                b.S.section = project->Sections(1);
                b.S.flags = 0;
                b.S.distance = d;
                b.P = road.PlanPointAtDistance(d - 0.1);
                b.S.centre = road.PlanPointAtDistance(d);
                b.UpdateHeading();
            };
            at(c.kept);
            b.EmitStation(0);
            b.S.keptLeftPolygon = b.S.leftPolygon;
            b.S.keptRightPolygon = b.S.rightPolygon;
            b.r = 1;
            // As a section's first station, made after the kept one, leaves them.
            b.S.leftPolygon = b.S.rightPolygon = nullptr;
            at(c.at);
            // The walk's own steps for a station the spacing does not keep.
            bool dropped = fromProbes && b.PlainStationDropped();
            if (!dropped) {
                b.EmitStation(0);
                const size_t n = road.models.size() - 1;
                dropped = b.SameStationShape(road.models[n], road.models[n - 1]);
                if (dropped) b.DropLastStation(0);
            }
            return After{dropped,
                         road.models,
                         road.terrainCrossings.left,
                         road.terrainCrossings.right,
                         b.S.leftPolygon,
                         b.S.rightPolygon,
                         b.heldStations,
                         b.widestStation};
        };
        const After made = judge(false), probed = judge(true);
        const auto flat = [](const auto& points) {
            std::vector<double> v;
            for (const auto& p : points)
                if constexpr (requires { p.z; })
                    v.insert(v.end(), {p.x, p.y, p.z});
                else
                    v.insert(v.end(), {p.x, p.y});
            return v;
        };
        const auto outlines = [&](const std::vector<PlanOutlineType>& side) {
            std::vector<std::vector<double>> v;
            for (const PlanOutlineType& o : side)
                v.push_back(flat(o));
            return v;
        };
        EXPECT_EQ(made.dropped, c.dropped);
        EXPECT_EQ(probed.dropped, made.dropped);
        ASSERT_EQ(probed.models.size(), made.models.size());
        for (size_t i = 1; i < made.models.size(); ++i) {
            EXPECT_EQ(probed.models[i].distance, made.models[i].distance);
            EXPECT_EQ(flat(probed.models[i].points), flat(made.models[i].points)) << i;
            EXPECT_EQ(flat(probed.models[i].leftSlope), flat(made.models[i].leftSlope)) << i;
        }
        EXPECT_EQ(outlines(probed.left), outlines(made.left));
        EXPECT_EQ(outlines(probed.right), outlines(made.right));
        EXPECT_EQ(probed.leftPolygon, made.leftPolygon);
        EXPECT_EQ(probed.rightPolygon, made.rightPolygon);
        EXPECT_EQ(probed.held, made.held);
        EXPECT_EQ(probed.widest, made.widest);
    }
}

// A tunnel whose roof stands clear of level ground is exposed all along; through a curve it keeps a
// station every metre, whatever the curve's radius.
TEST_F(RoadSlopes, ExposedTunnelInACurveKeepsAStationEveryMetre) {
    RoadSpec spec;
    spec.points = {{200, 200}, {800, 200, 300, 0, "TurningPointCClass"}, {800, 800}};
    spec.things.push_back(ThingSpec{1, 100, 800, 0, ""});
    SectionSpec section = DualCarriageway();
    section.extra =
        "    tunnelPoints.size = 3\n    tunnelPoints.point[1][1] = -6\n    tunnelPoints.point[2][1] = 0\n"
        "    tunnelPoints.point[2][2] = 6\n    tunnelPoints.point[3][1] = 6\n";
    RoadClass& road = Build(Ground([](double, double) { return 100; }), section, spec);
    TurningPointClass* arc = road.TurningPoints(2);
    const double a = arc->StartDistance() + 20, b = arc->EndDistance() - 20;
    double previous = -1;
    int32_t gaps = 0;
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        if (m.distance < a || m.distance > b) continue;
        EXPECT_TRUE(m.flags & _rmTunnelExposed) << m.distance;
        if (previous >= 0) {
            EXPECT_LE(m.distance - previous, 1 + 1e-6) << m.distance;
            ++gaps;
        }
        previous = m.distance;
    }
    EXPECT_GT(gaps, 100);
}
