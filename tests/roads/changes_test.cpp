// The change list: building it from the road's things, its order, and applying it a step at a time.
#include <gtest/gtest.h>

#include <cmath>

#include "RoadTestSupport.h"

using namespace road_test;

namespace {

class RoadChanges : public RoadTest {
protected:
    ChangesType ChangesOf(std::vector<ThingSpec> things,
                          std::vector<SectionSpec> sections = {DualCarriageway()}, double length = 500) {
        RoadSpec road = Straight(kEast, kNorth, kEast + length, kNorth);
        road.things = std::move(things);
        Read(SceneSpec{std::move(sections), {road}, "", "2.00.43"});
        ChangesType changes;
        Road().BuildChanges(changes);
        return changes;
    }
    struct Entry {
        ChangeKindType kind;
        double distance;
    };
    static void ExpectEntries(const ChangesType& changes, const std::vector<Entry>& expected) {
        ASSERT_EQ(changes.Count(), int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(changes.entries[i + 1].kind, expected[i].kind) << i + 1;
            EXPECT_NEAR(changes.entries[i + 1].distance, expected[i].distance, 1e-4) << i + 1;
        }
    }
};

TEST_F(RoadChanges, BridgeOverhangingTheStart) {
    // Only the part of a bridge past the road's start counts; one that ends before it is dropped.
    ExpectEntries(ChangesOf({ThingSpec{0, -5, 3, 0, ""}}), {});
    ExpectEntries(ChangesOf({ThingSpec{0, -5, 8, 0, ""}}), {{_StartBridge, 0}, {_EndBridge, 3}});
    ExpectEntries(ChangesOf({ThingSpec{1, -5, 8, 0, ""}}), {{_StartTunnel, 0}, {_EndTunnel, 3}});
}

TEST_F(RoadChanges, SortedByDistanceThenKind) {
    const ChangesType c = ChangesOf(
        {ThingSpec{0, 40, 10, 0, ""}, ThingSpec{1, 20, 5, 0, ""}, ThingSpec{}, ThingSpec{2, 40, 0, 1, ""}});
    ExpectEntries(c, {{_NewSection, 0},
                      {_StartTunnel, 20},
                      {_EndTunnel, 25},
                      {_NewSection, 40},
                      {_StartBridge, 40},
                      {_EndBridge, 50}});
    EXPECT_TRUE(c.active);
    EXPECT_EQ(c.entries[1].section, project->Sections(1));
}

TEST_F(RoadChanges, SkewedBridgeEndsReachAcrossTheSection) {
    const ChangesType c =
        ChangesOf({ThingSpec{},
                   ThingSpec{0, 100, 50, 0, "    thing.startAngle[i] = 30\n    thing.endAngle[i] = -30\n"}});
    const double reach = 10 * std::tan(M_PI / 6); // 5.7735 m for a 10 m wide section
    ExpectEntries(c, {{_NewSection, 0},
                      {_StartBridge, 100},
                      {_EndSkewAtBridgeStart, 100 + reach},
                      {_StartSkewAtBridgeEnd, 150 - reach},
                      {_EndBridge, 150}});
    EXPECT_EQ(c.entries[3].angle, 30);
    EXPECT_EQ(c.entries[4].angle, -30);
}

TEST_F(RoadChanges, DanglingTransitionEndsAtTheRoadsEnd) {
    std::vector<SectionSpec> sections = {DualCarriageway(2, 2.5, "a"), DualCarriageway(3, 2.5, "b")};
    const ChangesType c = ChangesOf({ThingSpec{2, 0, 0, 2, ""}, ThingSpec{2, 100, 0, 0, ""}}, sections, 300);
    ExpectEntries(c, {{_NewSection, 0}, {_StartTransition, 100}, {_NewSection, 300}});
    EXPECT_EQ(c.entries[3].section, project->Sections(2));
}

TEST_F(RoadChanges, ExtraSectionsMakeDoubleSectionPairs) {
    std::vector<SectionSpec> sections = {DualCarriageway(2, 2.5, "a"), DualCarriageway(3, 2.5, "b")};
    const ChangesType c = ChangesOf(
        {ThingSpec{},
         ThingSpec{2, 200, 0, 1, "    thing.rampExtraSection[i] = 2\n    thing.bendDistance[i] = 60\n"},
         ThingSpec{2, 300, 0, 0, "    thing.rampExtraSection[i] = 2\n    thing.bendDistance[i] = 40\n"}},
        sections, 500);
    ExpectEntries(c, {{_NewSection, 0},
                      {_StartDoubleSection, 140},
                      {_EndDoubleSection, 200},
                      {_StartMixedDoubleSection, 260},
                      {_EndMixedDoubleSection, 300}});
    EXPECT_EQ(c.entries[2].section, project->Sections(2));
    EXPECT_EQ(c.entries[3].section, project->Sections(1));
    EXPECT_EQ(c.entries[4].section, project->Sections(2));
    EXPECT_EQ(c.entries[5].section, nullptr);
}

// The station snaps back to the first change it reached; a later change of the same step waits for
// the next step, which snaps back to it in turn, so the stations stay in order.
TEST_F(RoadChanges, ALaterChangeOfTheSameStepWaitsForTheNextStep) {
    ChangesType changes =
        ChangesOf({ThingSpec{}, ThingSpec{1, 100.02, 50, 0, ""}, ThingSpec{0, 100.05, 30, 0, ""}});
    RoadConstructionStatusType s;
    s.section = project->Sections(1);
    changes.current = 2;
    s.distance = 99.99;
    EXPECT_FALSE(Road().ApplyChanges(s, changes, Road().terrainCrossings));
    s.distance = 100.09;
    EXPECT_TRUE(Road().ApplyChanges(s, changes, Road().terrainCrossings));
    EXPECT_EQ(s.changes, ChangeBit(_StartTunnel));
    EXPECT_NEAR(s.distance, 100.02, 1e-6);
    EXPECT_EQ(s.flags & (_rmTunnel | _rmBridge), _rmTunnel);
    EXPECT_EQ(changes.current, 3);
    s.distance += 0.1;
    EXPECT_TRUE(Road().ApplyChanges(s, changes, Road().terrainCrossings));
    EXPECT_EQ(s.changes, ChangeBit(_StartBridge));
    EXPECT_NEAR(s.distance, 100.05, 1e-6);
    EXPECT_EQ(s.flags & (_rmTunnel | _rmBridge), _rmTunnel | _rmBridge);
    EXPECT_EQ(changes.current, 4);
}

TEST_F(RoadChanges, OneShotFlagsMarkOneStationEach) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 400, kNorth);
    road.things = {ThingSpec{},
                   ThingSpec{0, 100, 100, 0, "    thing.startAngle[i] = -20\n    thing.endAngle[i] = 25\n"}};
    Generate(SceneSpec{{DualCarriageway()}, {road}, "", "2.00.43"});
    const RoadClass& r = Road();
    // The distances of the records that carry a bit: a one-shot bit only at the stations of its changes.
    auto distancesWith = [&](RoadModelFlagsType bit) {
        std::vector<double> d;
        for (int32_t i = 1; i <= r.ModelCount(); ++i)
            if ((r.models[size_t(i)].flags & bit) && (d.empty() || d.back() != r.models[size_t(i)].distance))
                d.push_back(r.models[size_t(i)].distance);
        return d;
    };
    const double startDone = 100 + 10 * std::tan(20 * M_PI / 180),
                 endBegins = 200 - 10 * std::tan(25 * M_PI / 180);
    auto expect = [&](RoadModelFlagsType bit, std::vector<double> expected) {
        const std::vector<double> d = distancesWith(bit);
        ASSERT_EQ(d.size(), expected.size()) << std::hex << bit;
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(d[i], expected[i], 1e-3) << std::hex << bit;
    };
    // Negative at the start: its zone ends with a negative edge; positive at the end: the zone that
    // begins there is the negative hand, whose edges mark its start and the bridge's end.
    expect(_rmSkewedBridgeStart, {100});
    expect(_rmSkewStartDone, {startDone});
    expect(_rmSkewEndBegins, {endBegins});
    expect(_rmBridgeEnd, {200});
    expect(_rmSkewNegativeEdge, {startDone, endBegins, 200});
    expect(_rmSkewPositiveEdge, {});
    for (int32_t i = 1; i <= r.ModelCount(); ++i) {
        const RoadModelType& m = r.models[size_t(i)];
        const bool negativeZone = (m.distance >= 100 && m.distance < startDone - 0.001) ||
                                  (m.distance > endBegins - 0.001 && m.distance < 199.999);
        EXPECT_EQ((m.flags & _rmSkewNegative) != 0, negativeZone) << m.distance;
        EXPECT_FALSE(m.flags & _rmSkewPositive) << m.distance;
    }
}

TEST_F(RoadChanges, PairingFailuresAreLoggedAndTheBuildGoesOn) {
    // An extra section whose lead-in lies behind its section change, after a transition: neither the
    // transition nor the double section finds its partner.
    std::vector<SectionSpec> sections = {DualCarriageway(2, 2.5, "a"), DualCarriageway(3, 2.5, "b")};
    RoadSpec road = Straight(kEast, kNorth, kEast + 500, kNorth);
    road.things = {
        ThingSpec{}, ThingSpec{2, 100, 0, 0, ""},
        ThingSpec{2, 200, 0, 1, "    thing.rampExtraSection[i] = 2\n    thing.bendDistance[i] = -50\n"}};
    DebugLines log;
    Generate(SceneSpec{sections, {road}, "", "2.00.43"});
    EXPECT_TRUE(log.Contains("found a transition with no following section"));
    EXPECT_TRUE(log.Contains("found _StartDoubleSection with no matching _EndDoubleSection"));
    const RoadClass& r = Road();
    ASSERT_GE(r.ModelCount(), 2);
    for (int32_t i = 1; i <= r.ModelCount(); ++i)
        EXPECT_FALSE(r.models[size_t(i)].flags & (_rmTransition | _rmDoubleSection)) << i;
}

} // namespace
