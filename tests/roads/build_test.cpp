// The model build on roads without ground: spacing of the kept stations, change stations, headings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "view/controls/ZvProgressState.h"

#include "RoadTestSupport.h"

using namespace road_test;

namespace {

class RoadBuild : public RoadTest {
protected:
    RoadClass& Build(RoadSpec road, std::vector<SectionSpec> sections = {DualCarriageway()}) {
        Generate(SceneSpec{std::move(sections), {std::move(road)}, "", "2.00.43"});
        return Road();
    }
    // Distances of the stations, in order.
    static std::vector<double> Distances(const RoadClass& road) {
        std::vector<double> d;
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            d.push_back(road.models[size_t(i)].distance);
        return d;
    }
    // The spacing of the kept stations between distances a and b (stations of the same distance counted
    // once).
    static std::vector<double> Gaps(const RoadClass& road, double a, double b) {
        std::vector<double> gaps;
        double previous = -1;
        for (double d : Distances(road)) {
            if (d < a - 1e-9 || d > b + 1e-9) continue;
            if (previous >= 0 && d - previous > 1e-6) gaps.push_back(d - previous);
            previous = d;
        }
        return gaps;
    }
};

TEST_F(RoadBuild, StraightRoadKeepsEveryHundredthStep) {
    RoadClass& road = Build(Straight(kEast, kNorth, kEast + 1000, kNorth));
    ASSERT_NEAR(road.Length, 1000, 1e-9);
    const std::vector<double> d = Distances(road);
    ASSERT_GE(d.size(), 101u);
    EXPECT_EQ(d.front(), 0);
    EXPECT_EQ(d.back(), 1000);
    for (double gap : Gaps(road, 0, 1000))
        EXPECT_NEAR(gap, 10, 1e-6);
    // Flat, over no ground: the outer points are the road's edges.
    const RoadModelType& m = road.models[5];
    ASSERT_EQ(m.points.size(), 5u);
    EXPECT_FLOAT_EQ(m.points[0].x, m.points[1].x);
    EXPECT_FLOAT_EQ(m.points[0].z, m.points[1].z);
    EXPECT_FLOAT_EQ(m.points[4].z, m.points[3].z);
    EXPECT_EQ(road.MaxWidth, 10);
}

TEST_F(RoadBuild, ProfilePointsLieAcrossTheDirectionOfTravel) {
    // Heading north-east at a realistic place: the left edge (x = -5) lies to the left of travel at
    // every station, also where a bridge ends, a tunnel starts and the section changes at one place (the
    // walk stays there for a step).
    RoadSpec atOnePlace = Straight(kEast, kNorth, kEast + 300, kNorth + 400);
    atOnePlace.things.push_back(ThingSpec{0, 100, 50, 0, ""});
    atOnePlace.things.push_back(ThingSpec{1, 150, 50, 0, ""});
    atOnePlace.things.push_back(ThingSpec{2, 150, 0, 1, ""});
    for (const RoadSpec& spec : {Straight(kEast, kNorth, kEast + 300, kNorth + 400), atOnePlace}) {
        SCOPED_TRACE(spec.things.size());
        RoadClass& road = Build(spec);
        for (int32_t k = 1; k <= road.ModelCount(); ++k) {
            const RoadModelType& m = road.models[size_t(k)];
            const TPoint2D c = road.PlanPointAtDistance(m.distance);
            const double ux = 0.6, uz = 0.8; // direction of travel
            for (int i = 1; i <= 3; ++i) {
                const double x = m.summary.points[size_t(i)].x;
                const double along = (m.points[size_t(i)].x - c.x) * ux + (m.points[size_t(i)].z - c.y) * uz;
                const double across =
                    (m.points[size_t(i)].x - c.x) * -uz + (m.points[size_t(i)].z - c.y) * ux;
                EXPECT_NEAR(along, 0, 0.02) << m.distance << " point " << i;
                EXPECT_NEAR(across, x, 0.02) << m.distance << " point " << i;
                EXPECT_EQ(m.points[size_t(i)].y, 100.0f);
            }
        }
    }
}

// Where travel turns through due east, the angle of the step behind it jumps from +pi to -pi within one
// step: a station kept on that step still lies across the direction of travel. The arc is shifted a
// step at a time, so that a kept station falls on the jump in one of the roads.
TEST_F(RoadBuild, ProfilesLieAcrossTravelWhereItTurnsThroughDueEast) {
    int32_t checked = 0;
    for (int shift = 0; shift < 40; ++shift) {
        SCOPED_TRACE(shift);
        RoadSpec spec;
        spec.points = {{kEast - 0.1 * shift, kNorth},
                       {kEast + 400, kNorth + 400, 200, 0, "TurningPointCClass"},
                       {kEast + 800, kNorth}};
        RoadClass& road = Build(spec);
        for (int32_t k = 1; k <= road.ModelCount(); ++k) {
            const RoadModelType& m = road.models[size_t(k)];
            const TPoint2D c = road.PlanPointAtDistance(m.distance);
            const TPoint2D ahead = road.PlanPointAtDistance(m.distance + 0.05),
                           behind = road.PlanPointAtDistance(m.distance - 0.05);
            const double dx = ahead.x - behind.x, dz = ahead.y - behind.y, l = std::hypot(dx, dz);
            if (!(l > 0) || std::fabs(dz / l) > 0.05) continue; // only where travel is near due east
            ++checked;
            const double ux = dx / l, uz = dz / l;
            for (int i = 1; i <= 3; ++i) {
                const double x = m.summary.points[size_t(i)].x;
                const double across =
                    (m.points[size_t(i)].x - c.x) * -uz + (m.points[size_t(i)].z - c.y) * ux;
                EXPECT_NEAR(across, x, 0.05) << m.distance << " point " << i;
            }
        }
    }
    EXPECT_GT(checked, 40);
}

TEST_F(RoadBuild, ArcSpacingFollowsTheRadius) {
    struct Case {
        double radius, gap;
        bool tunnel;
    };
    // In a tunnel a curve of any radius keeps a station every 4 m.
    for (const Case c :
         {Case{200, 4, false}, Case{80, 2, false}, Case{1000, 10, false}, Case{1000, 4, true}}) {
        SCOPED_TRACE(testing::Message() << c.radius << (c.tunnel ? " in a tunnel" : ""));
        RoadSpec spec;
        spec.points = {{kEast, kNorth},
                       {kEast + 2000, kNorth, c.radius, 0, "TurningPointCClass"},
                       {kEast + 2000, kNorth + 2000}};
        if (c.tunnel) spec.things.push_back(ThingSpec{1, 500, 3000, 0, ""});
        RoadClass& road = Build(spec);
        TurningPointClass* arc = road.TurningPoints(2);
        // Well inside the arc, away from the 10 m margins where the straights' spacing meets it.
        const double a = arc->StartDistance() + 20, b = arc->EndDistance() - 20;
        const std::vector<double> gaps = Gaps(road, a, b);
        ASSERT_FALSE(gaps.empty());
        for (double gap : gaps)
            EXPECT_NEAR(gap, c.gap, 1e-6);
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            if (road.models[size_t(i)].distance > a && road.models[size_t(i)].distance < b) {
                EXPECT_TRUE(road.models[size_t(i)].flags & _rmInCurve);
            }
    }
}

TEST_F(RoadBuild, ClothoidRoadStationsFollowTheAlignment) {
    RoadSpec spec;
    spec.points = {{kEast, kNorth}, {kEast + 600, kNorth, 150, 60}, {kEast + 900, kNorth + 500}};
    RoadClass& road = Build(spec);
    ASSERT_GE(road.ModelCount(), 2);
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        // The centre line (x = 0) of the profile lies on the alignment.
        const TPoint2D c = road.PlanPointAtDistance(m.distance);
        EXPECT_NEAR(m.points[2].x, c.x, 0.02) << m.distance;
        EXPECT_NEAR(m.points[2].z, c.y, 0.02) << m.distance;
        // The edges stay 5 m either side, whatever the curvature.
        EXPECT_NEAR(std::hypot(m.points[1].x - c.x, m.points[1].z - c.y), 5, 0.03) << m.distance;
        if (i > 1) {
            EXPECT_GE(m.distance, road.models[size_t(i - 1)].distance);
        }
    }
    EXPECT_EQ(road.models.back().distance, road.Length);
}

TEST_F(RoadBuild, BridgeStationsAtBothEnds) {
    RoadSpec spec = Straight(kEast, kNorth, kEast + 400, kNorth);
    spec.things.push_back(ThingSpec{0, 100, 50, 0, ""});
    RoadClass& road = Build(spec);
    std::vector<const RoadModelType*> at100, at150;
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        // The changes snap their stations to their distance; a regular station may lie within rounding of it.
        if (m.distance == 100) at100.push_back(&m);
        if (m.distance == 150) at150.push_back(&m);
        if (m.distance > 100.001 && m.distance < 149.999) {
            EXPECT_TRUE(m.flags & _rmBridge) << m.distance;
        }
    }
    ASSERT_EQ(at100.size(), 2u);
    EXPECT_FALSE(at100[0]->flags & _rmBridge);
    EXPECT_TRUE(at100[0]->flags & _rmRunEnd);
    EXPECT_TRUE(at100[1]->flags & _rmBridge);
    ASSERT_EQ(at150.size(), 2u);
    EXPECT_TRUE(at150[0]->flags & _rmBridge);
    EXPECT_FALSE(at150[1]->flags & _rmBridge);
    EXPECT_TRUE(at150[1]->flags & _rmRunStart);
    EXPECT_TRUE(at150[1]->flags & _rmBridgeEnd);
    for (double gap : Gaps(road, 100, 150))
        EXPECT_NEAR(gap, 10, 1e-6);
}

// A bridge from the road's very start: its first station is on the bridge, with none off it before.
TEST_F(RoadBuild, RoadStartingOnABridge) {
    RoadSpec spec = Straight(kEast, kNorth, kEast + 400, kNorth);
    spec.things.push_back(ThingSpec{0, 0, 50, 0, ""});
    RoadClass& road = Build(spec);
    ASSERT_GE(road.ModelCount(), 2);
    EXPECT_EQ(road.models[1].distance, 0);
    EXPECT_TRUE(road.models[1].flags & _rmBridge);
    EXPECT_GT(road.models[2].distance, 0);
}

TEST_F(RoadBuild, RoadEndingInATunnel) {
    RoadSpec spec = Straight(kEast, kNorth, kEast + 300, kNorth);
    spec.things.push_back(ThingSpec{1, 200, 500, 0, ""});
    RoadClass& road = Build(spec);
    const int32_t n = road.ModelCount();
    ASSERT_GE(n, 3);
    const RoadModelType &a = road.models[size_t(n - 2)], &b = road.models[size_t(n - 1)],
                        &c = road.models[size_t(n)];
    for (const RoadModelType* m : {&a, &b, &c})
        EXPECT_EQ(m->distance, 300);
    EXPECT_TRUE(a.flags & _rmTunnel);
    EXPECT_FALSE(b.flags & _rmTunnel);
    EXPECT_TRUE(b.flags & _rmTunnelUncovers);
    EXPECT_FALSE(c.flags & (_rmTunnel | _rmTunnelUncovers));
}

TEST_F(RoadBuild, LaneFlagsAtTheEnds) {
    struct Case {
        SectionSpec section;
        RoadModelFlagsType first, last;
    };
    const SectionSpec single{"single", {{-4, 0, 2}, {4, 0}}, 2, 0, 2.5, ""};
    for (const Case& c :
         {Case{DualCarriageway(), 0x800 | 0x4000, 0x1000 | 0x2000}, Case{single, 0x800, 0x1000}}) {
        SCOPED_TRACE(c.section.name);
        RoadClass& road = Build(Straight(kEast, kNorth, kEast + 100, kNorth), {c.section});
        const RoadModelFlagsType lanes =
            _rmLeftLanesBegin | _rmLeftLanesEnd | _rmRightLanesBegin | _rmRightLanesEnd;
        EXPECT_EQ(road.models[1].flags & lanes, c.first);
        EXPECT_EQ(road.models.back().flags & lanes, c.last);
        for (int32_t i = 2; i < road.ModelCount(); ++i)
            EXPECT_EQ(road.models[size_t(i)].flags & lanes, 0u);
    }
}

TEST_F(RoadBuild, ModelIsRebuiltFromScratch) {
    RoadClass& road = Build(Straight(kEast, kNorth, kEast + 200, kNorth));
    const int32_t stations = road.ModelCount();
    const size_t triangles = road.footprint.size();
    road.BuildModel(nullptr, 1, 1);
    EXPECT_EQ(road.ModelCount(), stations);
    EXPECT_EQ(road.footprint.size(), triangles);
    EXPECT_TRUE(road.IsPointOnRoad(TPoint2D{kEast + 100, kNorth + 2}));
}

// Every station starts afresh: a dropped station lends the next one its arrays' storage, none of its
// values, so the plain stations after a transition blend no sections.
TEST_F(RoadBuild, StationsAfterATransitionBlendNoSections) {
    const SectionSpec narrow{"a", {{-5, 0, 2}, {0, 0, 2}, {5, 0}}, 2, 2, 2.5, ""};
    const SectionSpec wide{"b", {{-5, 0, 2}, {0, 0, 3}, {7.5, 0}}, 2, 3, 2.5, ""};
    RoadClass& road = TransitionRoad(narrow, wide);
    int32_t blended = 0, plain = 0;
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        if (m.flags & (_rmTransition | _rmDoubleSection)) {
            ++blended;
            continue;
        }
        ++plain;
        EXPECT_EQ(m.fromSection, nullptr) << i << " at " << m.distance;
        EXPECT_EQ(m.toSection, nullptr) << i << " at " << m.distance;
    }
    EXPECT_GT(blended, 2);
    EXPECT_GT(plain, 2);
}

// The road's width is the widest station's, wherever along it that lies.
TEST_F(RoadBuild, MaxWidthIsTheWidestStationsWherever) {
    const SectionSpec narrow = DualCarriageway(2, 2.5, "narrow"), wide = DualCarriageway(3, 2.5, "wide");
    for (const bool wideFirst : {false, true}) {
        SCOPED_TRACE(wideFirst);
        RoadSpec road = Straight(kEast, kNorth, kEast + 600, kNorth);
        road.things = {ThingSpec{}, ThingSpec{2, 300, 0, 2, ""}};
        RoadClass& built = Build(road, wideFirst ? std::vector{wide, narrow} : std::vector{narrow, wide});
        EXPECT_EQ(built.MaxWidth, 15);
    }
}

// The percents a build reports.
class PercentLog : public IZvProgress {
public:
    void Start(const std::string&, int32_t) override {}
    void NextSection(const std::string&) override {}
    void AddSection(const std::string&) override {}
    void SetPercent(double percent) override { percents.push_back(percent); }
    void Finish() override {}
    bool Showing() const override { return true; }
    std::vector<double> percents;
};

TEST_F(RoadBuild, ProgressCoversTheRoadsShareOfAllRoads) {
    RoadClass& road = Build(Straight(kEast, kNorth, kEast + 200, kNorth));
    PercentLog log;
    road.BuildModel(&log, 2, 4); // the second of four roads: from 25 % to 50 %
    ASSERT_GE(log.percents.size(), 20u);
    EXPECT_EQ(log.percents.front(), 25);
    EXPECT_GE(log.percents.back(), 49);
    for (size_t i = 1; i < log.percents.size(); ++i) {
        EXPECT_GT(log.percents[i], log.percents[i - 1]);
        EXPECT_LE(log.percents[i], 50);
    }
}

} // namespace

namespace {

// FNV-1a over the exact bits of every station's distance, flags and points.
uint64_t StationsHash(const RoadClass& road) {
    uint64_t h = 14695981039346656037ull;
    const auto add = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            h ^= static_cast<const unsigned char*>(data)[i];
            h *= 1099511628211ull;
        }
    };
    for (int32_t i = 1; i <= road.ModelCount(); ++i) {
        const RoadModelType& m = road.models[size_t(i)];
        add(&m.distance, sizeof m.distance);
        add(&m.flags, sizeof m.flags);
        for (const ZvPointType& p : m.points) {
            const float xyz[3] = {p.x, p.y, p.z};
            add(xyz, sizeof xyz);
        }
    }
    return h;
}

} // namespace

// Every station of roads whose headings round differently from step to step (a slanting straight, a
// bend), over no ground and over rolling ground, bit for bit as the walk made them when it worked out
// every step's place; the last station takes the heading of the last step walked.
TEST_F(RoadBuild, StationsOfSlantingAndBendingRoadsAreAsRecorded) {
    // Over the ground's 2 km square.
    RoadSpec bend;
    bend.points = {{200, 300}, {800, 300, 150, 60}, {1100, 800}};
    const RoadSpec slanting = Straight(200, 300, 500, 470.3);
    // Its curve ends some 4 m before the road does.
    RoadSpec shortEnd = bend;
    shortEnd.points.back() = {861.7, 402.9};
    struct Case {
        const char* what;
        RoadSpec road;
        bool ground;
        uint64_t hash;
    };
    const Case cases[] = {
        {"slanting straight", slanting, false, 0x2309f0caacbbbfffull},
        {"bend", bend, false, 0x59a22a07b6cd5903ull},
        {"slanting straight over ground", slanting, true, 0x2184bade5d8c1710ull},
        {"bend over ground", bend, true, 0x966442e391515e98ull},
        {"bend ending just after its curve", shortEnd, false, 0xc86037aeaf9c7ac2ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ground =
            c.ground
                ? TerrainText(201, 201, 10, 10,
                              [](double x, double z) { return 98 + 3 * std::sin(x / 41) * std::cos(z / 37); })
                : "";
        Generate(SceneSpec{{DualCarriageway()}, {c.road}, ground});
        const uint64_t hash = StationsHash(Road());
        EXPECT_EQ(hash, c.hash);
    }
}
