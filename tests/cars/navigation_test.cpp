#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "tests/cars/CarTestSupport.h"
#include "tests/support/FakeInterfaces.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/NavigationHelperClass.h"
#include "traffic/WaypointClass.h"

namespace car_test {
namespace {

// A new helper for each move, so nothing can be carried over except through the position and the
// placement. The receiver is optional, and without one no commands are delivered.
void MoveBy(RoadPositionType& p, StartPlacementType& s, double distance,
            ISupportWaypointCommands* r = nullptr) {
    NavigationHelperClass().Move(p, s, r, distance);
}

// Keeps the commands in the order they arrive, so that a test can count them after the move.
class RecordingReceiver : public ISupportWaypointCommands {
public:
    void ExecuteCommand(const std::string& name, double argument) override {
        commands.push_back({name, argument});
    }
    void EndCommand(const std::string&) override {}
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return test_support::AnswerOnly(this, iid, obj);
    }
    TEST_NO_REFERENCE_COUNT
    std::vector<std::pair<std::string, double>> commands;
};

TEST(NavigationHelper, MovesAlongTheRoadAndAppliesTheEndBehaviourAtItsEnd) {
    StationRoad road({{0, 2, 2}, {100, 2, 2}, {200, 2, 2}, {300, 2, 2}});
    struct Case {
        const char* what;
        float from;
        double by;
        // What happens where the way ends: 0 restarts at the initial position, 1 turns round, 2
        // stops.
        uint8_t endBehaviour;
        float distance;
        bool reachedEnd;
    } cases[] = {
        {"a move of 0 m stays", 50, 0, 0, 50, false},
        {"along the road", 50, 30, 0, 80, false},
        {"exactly to the end, stopping there", 50, 250, 2, 300, true},
        {"exactly to the end, restarting at 10 m", 50, 250, 0, 10, true},
        {"past the end, restarting at 10 m", 50, 270, 0, 30, true},
        {"past the end, stopping runs on beyond it", 50, 270, 2, 320, true},
    };
    for (const Case& c : cases) {
        RoadPositionType p = PositionOn(road.get(), c.from, 2);
        // Set beforehand, so that a move which does not reach an end has to clear the flag itself.
        p.reachedEnd = true;
        StartPlacementType s = PlacementOn(road.get(), 10, 2, c.endBehaviour);
        // What is left after the end is not lost. From 50 m, 270 m goes 20 m past the end at 300,
        // so a restart at 10 m gives 30. Stopping leaves the position at 320.
        MoveBy(p, s, c.by);
        EXPECT_FLOAT_EQ(p.distance, c.distance) << c.what;
        EXPECT_EQ(p.reachedEnd, c.reachedEnd) << c.what;
        EXPECT_EQ(p.road, road.get()) << c.what;
        EXPECT_FLOAT_EQ(p.lanePosition, 2) << c.what;
    }
}

TEST(NavigationHelper, BackwardCarsCountDownAndUseTheOtherCarriageway) {
    // Toward the start the right-hand carriageway is used: its lanes drop from 3 to 2 at 100 m.
    StationRoad road({{0, 1, 2}, {100, 1, 2}, {200, 1, 3}, {300, 1, 3}});
    RoadPositionType p = PositionOn(road.get(), 250, 3, false);
    StartPlacementType s = PlacementOn(road.get(), 0, 1, 2, false);
    // Going down, a station's lane count holds until the next station is passed. At 150 m the car
    // has passed 200 with its 3 lanes, so lane 3 still exists; the move to 50 m passes 100, where
    // it is cut to 2.
    MoveBy(p, s, 100);
    EXPECT_FLOAT_EQ(p.distance, 150);
    EXPECT_FLOAT_EQ(p.lanePosition, 3);
    MoveBy(p, s, 100);
    EXPECT_FLOAT_EQ(p.distance, 50);
    EXPECT_FLOAT_EQ(p.lanePosition, 2);
    EXPECT_FALSE(p.direction);
}

TEST(NavigationHelper, ADroppedKerbLaneLeavesByItsRampOrEndsTheWay) {
    StationRoad ramp({{0, 1, 0}, {200, 1, 0}}, "ramp");
    struct Case {
        const char* what;
        bool withRamp;
        float lane;
        uint8_t endBehaviour;
        RoadClass* expectedRoad; // nullptr: the main road
        float distance;
        float expectedLane;
        bool reachedEnd;
    } cases[] = {
        {"the kerb lane takes the ramp", true, 1, 0, ramp.get(), 80, 1, false},
        // Stopping keeps what it had to go: the position runs on past the lane's end.
        {"without a ramp it stops", false, 1, 2, nullptr, 180, 1, true},
        {"without a ramp it restarts", false, 1, 0, nullptr, 90, 1, true},
        {"without a ramp it restarts when looping too", false, 1, 1, nullptr, 90, 1, true},
        {"the other lane moves over onto the lane left", true, 2, 0, nullptr, 180, 1, false},
    };
    // In each case the move ends at 80 + 100 = 180 m, 80 m beyond the kerb lane's end at 100.
    // Those 80 m are driven on the ramp, or added to the restart at 10 m to give 90. A car in lane
    // 2 stays on the road, and its lane becomes lane 1 as the kerb lane is gone.
    for (const Case& c : cases) {
        // The kerb lane of the left carriageway ends at 150 m, so at 100 m for a car in it.
        StationRoad road({{0, 2, 2}, {100, 2, 2}, {150, 1, 2}, {300, 1, 2}});
        if (c.withRamp) {
            // Stations count from 1, so this is the one at 100 m, the last that still has the kerb
            // lane. The ramp has to leave from there and not from 150 m, where the lower count is
            // found.
            road.Station(2).flags |= _rmRampLeavesLeft;
            road.Station(2).leavingRamp = ramp.get();
        }
        RoadPositionType p = PositionOn(road.get(), 80, c.lane);
        StartPlacementType s = PlacementOn(road.get(), 10, 1, c.endBehaviour);
        MoveBy(p, s, 100);
        EXPECT_EQ(p.road, c.expectedRoad ? c.expectedRoad : road.get()) << c.what;
        EXPECT_FLOAT_EQ(p.distance, c.distance) << c.what;
        EXPECT_FLOAT_EQ(p.lanePosition, c.expectedLane) << c.what;
        EXPECT_EQ(p.reachedEnd, c.reachedEnd) << c.what;
    }
}

TEST(NavigationHelper, ABackwardKerbLaneLeavesByTheRampWhereItsLaneEnds) {
    StationRoad ramp({{0, 1, 0}, {200, 1, 0}}, "ramp");
    // Toward the start the right-hand kerb lane ends at 200 m, where its ramp leaves.
    StationRoad road({{0, 1, 1}, {150, 1, 1}, {200, 1, 2}, {300, 1, 2}});
    road.Station(3).flags |= _rmRampLeavesRight;
    road.Station(3).leavingRamp = ramp.get();
    RoadPositionType p = PositionOn(road.get(), 280, 1, false);
    StartPlacementType s = PlacementOn(road.get(), 0, 1, 2, false);
    // The drop is found passing 150 m; what is left counts from the ramp at 200 m.
    MoveBy(p, s, 200);
    EXPECT_EQ(p.road, ramp.get());
    // 80 m are used up from 280 down to the ramp at 200, which leaves 120 of the 200.
    EXPECT_FLOAT_EQ(p.distance, 120);
    // A ramp is driven from its own start, so the car counts upward there although it came along
    // the road backward.
    EXPECT_TRUE(p.direction);
    EXPECT_FALSE(p.reachedEnd);
}

TEST(NavigationHelper, AStartInADroppedLanePastItsEndNeverLoops) {
    StationRoad road({{0, 2, 2}, {100, 2, 2}, {150, 1, 2}, {300, 1, 2}});
    // Put back where the lane has ended already, the car gets no nearer: the move ends at the start.
    RoadPositionType p = PositionOn(road.get(), 120, 1);
    StartPlacementType s = PlacementOn(road.get(), 120, 1, 0);
    RecordingReceiver receiver;
    MoveBy(p, s, 40, &receiver);
    EXPECT_TRUE(p.reachedEnd);
    EXPECT_FLOAT_EQ(p.distance, 120);
    // The commands are counted to show that the restarts stop: the move gives up and is not put
    // back at 120 m without end.
    EXPECT_EQ(receiver.commands.size(), 2u);
    // Exactly at the station where the lane ends, from the road's start, the same.
    StationRoad early({{0, 2, 2}, {150, 1, 2}, {300, 1, 2}});
    // Lane 1 ends at the station at 0 m, since the next one has a lane less. A restart at 0 gains
    // nothing, and this must end the move for the turning behaviour as well.
    RoadPositionType q = PositionOn(early.get(), 0, 1);
    StartPlacementType t = PlacementOn(early.get(), 0, 1, 1);
    MoveBy(q, t, 200);
    EXPECT_TRUE(q.reachedEnd);
    EXPECT_FLOAT_EQ(q.distance, 0);
    // A start that is good goes on from there with what is still to go.
    RoadPositionType r = PositionOn(road.get(), 120, 1);
    StartPlacementType u = PlacementOn(road.get(), 0, 1, 0);
    MoveBy(r, u, 40);
    EXPECT_TRUE(r.reachedEnd);
    // The lane ended at 100 m and the move would reach 160, so 60 m are still to go, and the
    // restart at 0 takes them all.
    EXPECT_FLOAT_EQ(r.distance, 60);
}

TEST(NavigationHelper, LanesAreRenumberedWhereLanesAreAdded) {
    struct Case {
        const char* what;
        float lane;
        int32_t target;
        float expectedLane;
        int32_t expectedTarget;
    } cases[] = {
        {"lane 2 becomes lane 3", 2, 2, 3, 3},
        {"lane 1 becomes lane 2", 1, 1, 2, 2},
        {"a lane change keeps its 0.6 lanes to go", 1.4f, 2, 2.4f, 3},
    };
    // Lanes count from the kerb and the new one is added there, so the lanes already present move
    // up by one.
    StationRoad road({{0, 2, 2}, {100, 3, 2}, {300, 3, 2}});
    for (const Case& c : cases) {
        RoadPositionType p = PositionOn(road.get(), 50, c.lane);
        // The position and its target must shift together. 1.4 heading for 2 becomes 2.4 heading
        // for 3, still 0.6 to go; shifting one alone would leave 1.6 or -0.4.
        p.targetLane = c.target;
        StartPlacementType s = PlacementOn(road.get(), 0, 1, 0);
        MoveBy(p, s, 100);
        EXPECT_FLOAT_EQ(p.distance, 150) << c.what;
        EXPECT_NEAR(p.lanePosition, c.expectedLane, 1e-5) << c.what;
        EXPECT_EQ(p.targetLane, c.expectedTarget) << c.what;
    }
}

TEST(NavigationHelper, ATransitionThatAddsALaneMovesTheLanesOnItsSide) {
    struct Case {
        // The side on which the lane is added. Without the flag lane 1 stays and lanes 2 and 3
        // move up; with it lane 2 stays as well and just lane 3 moves.
        bool farSide;
        float lane;
        float expected;
    } cases[] = {
        {false, 1, 1}, {false, 2, 3}, {false, 3, 4}, {true, 2, 2}, {true, 3, 4},
    };
    for (const Case& c : cases) {
        StationRoad road({{0, 3, 2},
                          {100, 3, 2},
                          {110, 3, 2, _rmTransition},
                          {120, 4, 2, _rmTransition},
                          {130, 4, 2},
                          {300, 4, 2}});
        if (c.farSide) road.Station(3).flags |= _rmMergeRight;
        RoadPositionType p = PositionOn(road.get(), 50, c.lane);
        StartPlacementType s = PlacementOn(road.get(), 0, 1, 0);
        // Stops at 115 m, between the two transition stations, where the new lane number already
        // applies.
        MoveBy(p, s, 65);
        EXPECT_FLOAT_EQ(p.distance, 115);
        EXPECT_TRUE(p.inTransition);
        EXPECT_FLOAT_EQ(p.lanePosition, c.expected) << c.farSide << " " << c.lane;
        // The second move leaves the transition. The lane is checked again because it must not be
        // shifted a second time on the way out.
        MoveBy(p, s, 50);
        EXPECT_FLOAT_EQ(p.distance, 165);
        EXPECT_FALSE(p.inTransition);
        EXPECT_FLOAT_EQ(p.lanePosition, c.expected) << c.farSide << " " << c.lane;
    }
}

TEST(NavigationHelper, ABackwardCarEntersATransitionFromItsFarEnd) {
    struct Case {
        float lane, expected;
    } cases[] = {{1, 1}, {2, 3}, {3, 4}};
    for (const Case& c : cases) {
        // Toward the start the right-hand carriageway widens from 3 lanes to 4 across 180 to 190 m.
        StationRoad road({{0, 1, 4},
                          {170, 1, 4},
                          {180, 1, 4, _rmTransition},
                          {190, 1, 3, _rmTransition},
                          {200, 1, 3},
                          {300, 1, 3}});
        RoadPositionType p = PositionOn(road.get(), 250, c.lane, false);
        StartPlacementType s = PlacementOn(road.get(), 0, 1, 0, false);
        // 250 - 65 = 185 m lies inside the transition, which is entered at 190 on the way down.
        // The lanes shift as for a forward car that comes from the narrow side.
        MoveBy(p, s, 65);
        EXPECT_FLOAT_EQ(p.distance, 185);
        EXPECT_TRUE(p.inTransition);
        EXPECT_FLOAT_EQ(p.lanePosition, c.expected) << c.lane;
    }
}

TEST(NavigationHelper, ATransitionThatDropsALaneMovesTheLanesDown) {
    struct Case {
        // Chooses which two lanes run together: 1 and 2 without the flag, 2 and 3 with it. Lanes
        // above the pair move down by one.
        bool farSide;
        float lane;
        float expected;
    } cases[] = {
        {false, 1, 1}, {false, 2, 1}, {false, 3, 2}, {true, 2, 2}, {true, 3, 2},
    };
    for (const Case& c : cases) {
        StationRoad road({{0, 3, 2},
                          {100, 3, 2},
                          {110, 3, 2, _rmTransition},
                          {120, 2, 2, _rmTransition},
                          {130, 2, 2},
                          {300, 2, 2}});
        if (c.farSide) road.Station(3).flags |= _rmMergeRight;
        RoadPositionType p = PositionOn(road.get(), 50, c.lane);
        StartPlacementType s = PlacementOn(road.get(), 0, 1, 0);
        // One move from 50 to 150 m crosses the whole transition, so the shift may not depend on a
        // move that ends inside it.
        MoveBy(p, s, 100);
        EXPECT_FLOAT_EQ(p.distance, 150);
        EXPECT_FLOAT_EQ(p.lanePosition, c.expected) << c.farSide << " " << c.lane;
    }
}

TEST(NavigationHelper, AtTheRoadEndCarsGoOnWhereTheRoadContinuesOrJoins) {
    StationRoad next({{0, 2, 2}, {200, 2, 2}}, "next");
    StationRoad joined({{0, 2, 2}, {100, 2, 2}, {200, 2, 2}}, "joined");
    struct Case {
        const char* what;
        float lane;
        bool join, reversed;
        RoadClass* road; // nullptr: stays on the first road
        float distance;
        bool forward;
    } cases[] = {
        {"lane 2 goes on onto the next road", 2, false, false, next.get(), 20, true},
        {"lane 3 finds no lane there and stops", 3, false, false, nullptr, 100, true},
        {"into the joined road", 3, true, false, joined.get(), 120, true},
        {"into the joined road against it", 3, true, true, joined.get(), 80, false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, as the cases set different links at its end. The road is 100 m
        // long and the move reaches 120, so 20 m are left for whatever follows.
        StationRoad road({{0, 3, 3}, {100, 3, 3}});
        road->leftContinuation = {true, next.get()};
        // A join takes the place of the continuation. Station 2 of the joined road is at 100 m, so
        // the 20 m lead to 120, or to 80 when the road is entered against its direction.
        if (c.join) {
            road->leftContinuation = {};
            road->endJoins = true;
            road->joinedRoad = joined.get();
            road->joinStation = 2;
            joined.Station(2).reversedJoinLeftTraffic = c.reversed;
        }
        RoadPositionType p = PositionOn(road.get(), 80, c.lane);
        StartPlacementType s = PlacementOn(road.get(), 0, 1, 2);
        MoveBy(p, s, 40);
        EXPECT_EQ(p.road, c.road ? c.road : road.get()) << c.what;
        // A car that finds no way on has end behaviour 2 and so runs on to 80 + 40 = 120 on its
        // own road.
        EXPECT_FLOAT_EQ(p.distance, c.road ? c.distance : 120) << c.what;
        EXPECT_EQ(p.direction, c.forward) << c.what;
        EXPECT_EQ(p.reachedEnd, c.road == nullptr) << c.what;
    }
}

TEST(NavigationHelper, ALoopTurnsRoundAtTheFarEndAndRestartsBackAtTheStart) {
    StationRoad road({{0, 2, 2}, {150, 2, 2}, {300, 2, 2}});
    RoadPositionType p = PositionOn(road.get(), 250, 2);
    StartPlacementType s = PlacementOn(road.get(), 20, 2, 1);
    // 50 m to the far end, then the other 50 m back from 300, which gives 250. Turning round
    // counts as reaching the end.
    MoveBy(p, s, 100);
    EXPECT_FALSE(p.direction);
    EXPECT_FLOAT_EQ(p.distance, 250);
    EXPECT_TRUE(p.reachedEnd);
    MoveBy(p, s, 200);
    EXPECT_FALSE(p.direction);
    EXPECT_FLOAT_EQ(p.distance, 50);
    EXPECT_FALSE(p.reachedEnd);
    // Looping turns the car at the far end alone. Back at the road's start, after 50 m, it is
    // placed at its initial 20 m, facing forward, and drives the other 50 m to 70.
    MoveBy(p, s, 100);
    EXPECT_TRUE(p.direction);
    EXPECT_FLOAT_EQ(p.distance, 70);
    EXPECT_TRUE(p.reachedEnd);
    // A far end with no lanes the other way restarts instead.
    StationRoad oneWay({{0, 2, 0}, {300, 2, 0}});
    RoadPositionType q = PositionOn(oneWay.get(), 250, 2);
    StartPlacementType t = PlacementOn(oneWay.get(), 20, 2, 1);
    MoveBy(q, t, 100);
    EXPECT_TRUE(q.direction);
    // With no lane to turn into, the 50 m left over are added to the start at 20 m.
    EXPECT_FLOAT_EQ(q.distance, 70);
}

// Notes the calls instead of carrying out the waypoint's commands, so a test sees when it fires
// and for whom.
class RecordingWaypoint : public WaypointClass {
public:
    using WaypointClass::WaypointClass;
    void ExecuteCommands(bool forward, int32_t lane, bool, ISupportWaypointCommands* receiver) override {
        calls.push_back({forward, lane, receiver});
    }
    struct Call {
        bool forward;
        int32_t lane;
        ISupportWaypointCommands* receiver;
    };
    std::vector<Call> calls;
};

TEST(NavigationHelper, WaypointsPassedFireAtTheReceiverUnlessTheCarFollowsAnother) {
    ProjectClass project(nullptr);
    // The move is handed no project, so the waypoints are looked up through this global. It is
    // reset at the end, because the project is a local of this test.
    CurrentProject = &project;
    StationRoad road({{0, 2, 2}, {100, 2, 2}, {300, 2, 2}});
    auto* at150 = new RecordingWaypoint(&project);
    at150->road = road.get();
    at150->distance = 150;
    project.waypoints.push_back(at150);
    CarInstanceClass leader(&project);
    RecordingReceiver receiver;
    struct Case {
        const char* what;
        float from;
        bool withReceiver, withLeader;
        size_t fired;
    } cases[] = {
        {"passed", 140, true, false, 1},
        {"not reached", 120, true, false, 0},
        {"no receiver", 140, false, false, 0},
        {"following another car", 140, true, true, 0},
    };
    for (const Case& c : cases) {
        at150->calls.clear();
        // The waypoint is at 150 m: a move of 20 m from 140 passes it, and one from 120 ends at
        // 140, short of it.
        RoadPositionType p = PositionOn(road.get(), c.from, 2);
        StartPlacementType s = PlacementOn(road.get(), 0, 1, 0);
        if (c.withLeader) s.leader = &leader;
        MoveBy(p, s, 20, c.withReceiver ? &receiver : nullptr);
        // Has to be an assertion, as the first call is read below and would not exist if none was
        // recorded.
        ASSERT_EQ(at150->calls.size(), c.fired) << c.what;
        if (c.fired) {
            EXPECT_TRUE(at150->calls[0].forward);
            EXPECT_EQ(at150->calls[0].lane, 2);
            EXPECT_EQ(at150->calls[0].receiver, &receiver);
        }
    }
    CurrentProject = nullptr;
}

TEST(NavigationHelper, InconsistentMovesFailTheirChecks) {
    StationRoad road({{0, 2, 2}, {300, 2, 2}});
    RoadPositionType p = PositionOn(road.get(), 50, 1);
    StartPlacementType s = PlacementOn(road.get(), 0, 1, 0);
    // A move must not be negative; driving backward is expressed by the position's direction.
    EXPECT_THROW(MoveBy(p, s, -1), EAssertionFailed);
    RoadPositionType beyond = PositionOn(road.get(), 301, 1);
    // A position already past the end it is heading for is refused at the next move: 301 on a 300
    // m road going forward, or -1 going backward.
    EXPECT_THROW(MoveBy(beyond, s, 1), EAssertionFailed);
    RoadPositionType before = PositionOn(road.get(), -1, 1, false);
    EXPECT_THROW(MoveBy(before, s, 1), EAssertionFailed);
    // 3 is none of the end behaviours. It is noticed when the end is reached, so this move has to
    // go from 290 past 300.
    StartPlacementType odd = PlacementOn(road.get(), 0, 1, 3);
    RoadPositionType nearEnd = PositionOn(road.get(), 290, 1);
    EXPECT_THROW(MoveBy(nearEnd, odd, 20), EAssertionFailed);
}

} // namespace
} // namespace car_test
