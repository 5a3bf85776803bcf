// Crossings of roads in plan: the road's own list, which intersections are made from, leaves out
// crossings on bridges, in tunnels and of roads that only meet end to end.
#include <gtest/gtest.h>

#include "RoadTestSupport.h"
#include "platform/Cursors.h"

using namespace road_test;

namespace {

// Reads scenes of one or two roads and checks which meetings in plan enter roadCrossings and what
// the entries record. Found runs the search on one road and counts the result; the loop and
// progress tests call FindRoadCrossings themselves, and the loop follows it with
// FindSelfCrossings. The predicates for bridges, tunnels and road ends are also asked directly. No
// test here generates models: the roads are searched as read.
class RoadCrossings : public RoadTest {
protected:
    // Entry 0 of the list is no crossing: the first one stands at index 1, so the count is the
    // size less one.
    size_t Found(RoadClass& r) {
        r.FindRoadCrossings(nullptr, 1, 1);
        return r.roadCrossings.size() - 1;
    }
};

TEST_F(RoadCrossings, TwoStraightRoadsCrossAtTheirAnalyticPoint) {
    Read(SceneSpec{{DualCarriageway()},
                   {Straight(kEast, kNorth, kEast + 400, kNorth, "a"),
                    Straight(kEast + 150, kNorth - 200, kEast + 250, kNorth + 200, "b")}});
    ASSERT_EQ(Found(Road(1)), 1u);
    const PathCrossingType& c = Road(1).roadCrossings[1];
    // b runs 100 m east over 400 m north, so it crosses a's line at 150 + 100 * 200 / 400.
    EXPECT_NEAR(c.point.x, kEast + 200, 1e-6);
    EXPECT_NEAR(c.point.y, kNorth, 1e-6);
    EXPECT_EQ(c.thisPath, &Road(1));
    EXPECT_EQ(c.otherPath, &Road(2));
    EXPECT_NEAR(c.thisDistance, 200, 1e-6);
    // b has gone 50 m east and 200 m north when it meets a, so its own distance is about 206.16 m.
    EXPECT_NEAR(c.otherDistance, std::hypot(50.0, 200.0), 1e-6);
    EXPECT_NEAR(c.thisElevation, 100, 1e-9);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);
}

TEST_F(RoadCrossings, WhichMeetingsCount) {
    struct Case {
        const char* what;
        RoadSpec other;
        std::vector<ThingSpec> mine;
        // own is the exact count in roadCrossings; path is a lower bound for crossings, which
        // still holds meetings that the road's own list drops.
        size_t own, path;
    };
    RoadSpec bridged = Straight(kEast + 200, kNorth - 100, kEast + 200, kNorth + 100, "bridged");
    // The other road reaches the crossing at its 100 m; this bridge covers 90 to 110 m, the tunnel
    // below 50 to 150 m.
    bridged.things.push_back(ThingSpec{0, 90, 20, 0, ""});
    RoadSpec tunnelled = Straight(kEast + 200, kNorth - 100, kEast + 200, kNorth + 100, "tunnelled");
    tunnelled.things.push_back(ThingSpec{1, 50, 100, 0, ""});
    // End to end, 400 m here meets 0 m there, so both roads are at an end and the meeting is
    // dropped. One end alone is not enough, as the row ending on the middle shows.
    const Case cases[] = {
        {"crossing", Straight(kEast + 200, kNorth - 100, kEast + 200, kNorth + 100), {}, 1, 1},
        {"on a bridge of the other road", bridged, {}, 0, 1},
        {"in a tunnel of the other road", tunnelled, {}, 0, 1},
        {"on a bridge of this road",
         Straight(kEast + 200, kNorth - 100, kEast + 200, kNorth + 100),
         {ThingSpec{0, 150, 100, 0, ""}},
         0,
         1},
        {"end to end", Straight(kEast + 400, kNorth, kEast + 400, kNorth + 100), {}, 0, 1},
        {"ending on the middle", Straight(kEast + 200, kNorth, kEast + 200, kNorth + 100), {}, 1, 1},
        {"a copy", Straight(kEast, kNorth, kEast + 400, kNorth), {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadSpec mine = Straight(kEast, kNorth, kEast + 400, kNorth, "mine");
        mine.things.insert(mine.things.end(), c.mine.begin(), c.mine.end());
        Read(SceneSpec{{DualCarriageway()}, {mine, c.other}});
        EXPECT_EQ(Found(Road(1)), c.own);
        EXPECT_GE(Road(1).crossings.size() - 1, c.path);
    }
}

TEST_F(RoadCrossings, LoopCrossesItselfOnce) {
    RoadSpec loop;
    loop.name = "loop";
    // East 200 m, back north-west, then south through the first leg at x = 100.
    const char* arc = "TurningPointCClass";
    loop.points = {{kEast, kNorth, 10, 0, arc},
                   {kEast + 200, kNorth, 10, 0, arc},
                   {kEast + 100, kNorth + 100, 10, 0, arc},
                   {kEast + 100, kNorth - 100, 10, 0, arc}};
    Read(SceneSpec{{DualCarriageway()}, {loop}});
    RoadClass& r = Road();
    r.FindRoadCrossings(nullptr, 1, 1);
    // The second run must replace what the first one found: adding to it would make the size 3.
    for (int run = 0; run < 2; ++run) {
        r.FindSelfCrossings();
        ASSERT_EQ(r.roadCrossings.size(), 2u) << run;
        const PathCrossingType& c = r.roadCrossings[1];
        EXPECT_EQ(c.thisPath, &r);
        EXPECT_EQ(c.otherPath, &r);
        // On the first leg, which runs straight east from the start; the draw points cut the corners'
        // arcs short, so the last leg leans a little off x = 100.
        EXPECT_NEAR(c.point.y, kNorth, 1e-9);
        EXPECT_NEAR(c.point.x, kEast + 100, 0.5);
        // Which leg is this and which is other is left open, hence min and max. The smaller
        // distance lies on the first leg, before any bend, so it equals the way east.
        EXPECT_NEAR(std::min(c.thisDistance, c.otherDistance), c.point.x - kEast, 1e-9);
        // Along the last leg: the stationing of the leg's first draw point and the plan distance from it.
        const CurvePointType& leg = r.drawpoints[r.drawpoints.size() - 2];
        EXPECT_NEAR(std::max(c.thisDistance, c.otherDistance),
                    leg.distance + std::hypot(leg.position.x - c.point.x, leg.position.y - c.point.y), 1e-9);
        EXPECT_TRUE(r.selfCrossing);
    }
}

// A thing's edges do not belong to it: the bridge from 100 to 150 m holds 100.1 and 149.9, not 100
// or 150. Road ends have a tolerance: 0.0005 m from the far end still counts, 0.0011 m from the
// start does not.
TEST_F(RoadCrossings, ThingsAndEndsAreOpenIntervals) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 400, kNorth);
    road.things.push_back(ThingSpec{0, 100, 50, 0, ""});
    road.things.push_back(ThingSpec{1, 300, 50, 0, ""});
    Read(SceneSpec{{DualCarriageway()}, {road}});
    RoadClass& r = Road();
    struct Case {
        double d;
        bool bridge, tunnel, end;
    } cases[] = {{0, false, false, true},       {0.0011, false, false, false}, {100, false, false, false},
                 {100.1, true, false, false},   {149.9, true, false, false},   {150, false, false, false},
                 {320, false, true, false},     {350, false, false, false},    {399.9995, false, false, true},
                 {399.998, false, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.IsOnBridgeThingAt(c.d), c.bridge) << c.d;
        EXPECT_EQ(r.IsInTunnelThingAt(c.d), c.tunnel) << c.d;
        EXPECT_EQ(r.IsNearRoadEnd(c.d), c.end) << c.d;
    }
}

TEST_F(RoadCrossings, ProgressAdvancesPerSegment) {
    struct Recorder : IZvProgress {
        std::vector<double> percents;
        void Start(const std::string&, int32_t) override {}
        void NextSection(const std::string&) override {}
        void AddSection(const std::string&) override {}
        void SetPercent(double p) override { percents.push_back(p); }
        void Finish() override {}
        bool Showing() const override { return true; }
    } progress;
    // Parallel roads 50 m apart never cross, so the percentages must come from the segments gone
    // through, not from crossings found.
    Read(SceneSpec{{DualCarriageway()},
                   {Straight(kEast, kNorth, kEast + 400, kNorth),
                    Straight(kEast, kNorth + 50, kEast + 400, kNorth + 50)}});
    Road(2).FindRoadCrossings(&progress, 2, 2);
    ASSERT_FALSE(progress.percents.empty());
    // With entry 0 unused, n draw points fill n + 1 places and make n - 1 segments, hence the size
    // less two.
    EXPECT_EQ(progress.percents.size(), Road(2).drawpoints.size() - 2);
    EXPECT_EQ(progress.percents.back(), 100);
    // As the second of two roads, this one has the upper half of the bar, from 50 to 100.
    EXPECT_GE(progress.percents.front(), 50);
}

} // namespace
