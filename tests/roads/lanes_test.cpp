// Lane curves strung through a road's stations, the pathfinders where lanes are added, dropped or meet
// ramps, and the traffic generators at open ends.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "RoadTestSupport.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "platform/ZvAssert.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/WaypointClass.h"

using namespace road_test;

namespace {

// Checks what a road strings through its stations: lane curves that run on from station to
// station, pathfinders where a lane is added, dropped or meets a ramp, and traffic generators at
// open ends. The scene-based tests generate straight roads, reach curves through the lane records
// with CurveOf and pathfinders with OfKind, then compare routes and owners by pointer. Carriageway
// 1 is the left one, whose lanes run with the road's direction; those of carriageway 2 run against
// it. Stations, lanes, routes and segments count from 1. Roads must be generated first, since the
// curves are found through their stations.
SectionSpec Carriageways(int left, int right, std::string name, double laneWidth = 2.5) {
    return SectionSpec{std::move(name),
                       {{-laneWidth * left, 0, left}, {0, 0, right}, {laneWidth * right, 0}},
                       left,
                       right,
                       laneWidth,
                       ""};
}

// The tests below meet kind 0 where a lane merges, 1 where one branches, 2 where an on-ramp joins
// and 3 where an off-ramp leaves. The road keeps ownership, and the pointers hold only until its
// lanes are linked again, since relinking frees the earlier pathfinders.
std::vector<RoadLanePathfinderClass*> OfKind(const RoadClass& r, uint8_t kind) {
    std::vector<RoadLanePathfinderClass*> found;
    for (const auto& p : r.pathfinders)
        if (p->Kind() == kind) found.push_back(p.get());
    return found;
}

RoadLaneCurveClass* CurveOf(const RoadClass& r, int32_t station, int32_t side, int32_t lane) {
    return r.models[size_t(station)].carriageways[size_t(side)].lanes[size_t(lane)].laneCurve;
}

// The station just beyond a transition run (the first plain station at a greater distance).
int32_t AfterRun(const RoadClass& r) {
    int32_t last = 0;
    for (int32_t i = 1; i <= r.ModelCount(); ++i)
        if (r.models[size_t(i)].flags & _rmTransition) last = i;
    // A station can share its distance with the last one of the run, so those within 0.01 m are
    // skipped. The run must end before the road's last station, as otherwise the result starts
    // beyond ModelCount.
    int32_t next = last + 1;
    while (next < r.ModelCount() && r.models[size_t(next)].distance - r.models[size_t(last)].distance < 0.01)
        ++next;
    return next;
}

class RoadLanes : public RoadTest {
protected:
};

TEST_F(RoadLanes, PlainRoadHasOneCurvePerLaneAndAPointPerStation) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
    // A second section of the same lanes adds stations that share a distance.
    road.things.push_back(ThingSpec{2, 150, 0, 2, ""});
    Generate(SceneSpec{{Carriageways(2, 3, "a"), Carriageways(2, 3, "b")}, {road}});
    RoadClass& r = Road();
    ASSERT_GE(r.ModelCount(), 2);
    EXPECT_EQ(r.laneCurves.size(), 5u);
    EXPECT_TRUE(r.pathfinders.empty());
    std::set<long> distances;
    // Rounding to whole centimetres makes stations at one distance count once.
    for (int32_t i = 1; i <= r.ModelCount(); ++i)
        distances.insert(std::lround(r.models[size_t(i)].distance * 100));
    // At least one distance must be shared, or the point counts below would not show that such
    // stations share a curve point.
    ASSERT_LT(distances.size(), size_t(r.ModelCount()));
    int forwards = 0;
    for (const auto& curve : r.laneCurves) {
        EXPECT_EQ(curve->LastPointIndex(), int32_t(distances.size()));
        forwards += curve->IsForwards();
        for (int32_t i = 1; i <= curve->LastPointIndex(); ++i)
            EXPECT_EQ(curve->GetPointData(i).Pathfinder, nullptr);
    }
    // Left-hand traffic: the left carriageway's two lanes run forward.
    EXPECT_EQ(forwards, 2);
    EXPECT_TRUE(CurveOf(r, 1, 1, 1)->IsForwards());
    EXPECT_FALSE(CurveOf(r, 1, 2, 1)->IsForwards());
    // Every station's lane records point at their curve's point at that station.
    for (int32_t i = 1; i <= r.ModelCount(); ++i)
        for (int32_t side = 1; side <= 2; ++side)
            for (const CarriagewayLaneInfoType& lane : r.models[size_t(i)].carriageways[size_t(side)].lanes) {
                // The range loop also visits slot 0, which stands for no lane; a record without a
                // curve has no point to compare.
                if (!lane.laneCurve) continue;
                const ZvPointType p = lane.laneCurve->GetPointData(lane.curvePointIndex).Position;
                // The road runs due east from kEast, so x beyond kEast equals the distance along
                // it.
                EXPECT_NEAR(p.x - kEast, r.models[size_t(i)].distance, 0.01);
            }
}

TEST_F(RoadLanes, LanePositionsOnEachCarriageway) {
    struct Case {
        bool left;
        double lane, start, end, startHeight, endHeight, offset, height;
    };
    // The lane value is measured from the carriageway's outer edge, and the resulting offset has
    // its sign turned. Left: -5 + 1.25 = -3.75 gives 3.75, a quarter of the way from -0.1 to 0, so
    // the height is -0.075. Right: 5 - 1.25 = 3.75 gives -3.75, three quarters of the way from 0
    // to -0.1, again -0.075. At a width of 0.0005 the right side takes its end height, which is
    // the outer edge's, as on the left.
    const Case cases[] = {
        {true, 1.25, -5, 0, -0.1, 0, 3.75, -0.075},
        {true, 1.25, -5, -5.0005, -0.1, 0, 3.75, -0.1}, // a carriageway of no width keeps its start height
        {false, 1.25, 0, 5, 0, -0.1, -3.75, -0.075},
        {false, 1.25, 5, 5.0005, 0, -0.1, -3.7505, -0.1},
    };
    for (const Case& c : cases) {
        double offset, height;
        (c.left ? RoadClass::NegativeSideLanePosition : RoadClass::PositiveSideLanePosition)(
            c.lane, c.start, c.end, c.startHeight, c.endHeight, offset, height);
        EXPECT_NEAR(offset, c.offset, 1e-9) << c.left << " " << c.end;
        EXPECT_NEAR(height, c.height, 1e-9) << c.left << " " << c.end;
    }
}

TEST_F(RoadLanes, AddedLaneBranchesFromTheLaneBesideIt) {
    // Forward (left) carriageway from 2 to 3 lanes, the new lane on the inside.
    RoadClass& r = TransitionRoad(Carriageways(2, 2, "a"), Carriageways(3, 2, "b"));
    const std::vector<RoadLanePathfinderClass*> branches = OfKind(r, 1);
    ASSERT_EQ(branches.size(), 1u);
    EXPECT_TRUE(OfKind(r, 0).empty());
    RoadLanePathfinderClass& branch = *branches[0];
    const int32_t after = AfterRun(r);
    // Lanes are numbered from the centre outwards at each station, so the new inside lane takes
    // number 1 and the old ones move up by one, while their curves stay the same objects.
    RoadLaneCurveClass *lane1 = CurveOf(r, after, 1, 1), *lane2 = CurveOf(r, after, 1, 2),
                       *lane3 = CurveOf(r, after, 1, 3);
    // The old lanes became 2 and 3; lane 1 begins at the branch.
    EXPECT_EQ(CurveOf(r, 1, 1, 1), lane2);
    EXPECT_EQ(CurveOf(r, 1, 1, 2), lane3);
    EXPECT_EQ(branch.LocationCurve(), lane2);
    // One route enters the new lane and the other stays on the lane that the branch sits on, both
    // with the same weight.
    ASSERT_EQ(branch.RouteCount(), 2);
    EXPECT_EQ(branch.Routes(1)->SegmentData(1).curve, lane1);
    EXPECT_EQ(branch.Routes(2)->SegmentData(1).curve, lane2);
    for (int32_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(branch.Routes(k)->Weight(), 1);
        EXPECT_EQ(branch.Routes(k)->SegmentCount(), 2) << k;
    }
    EXPECT_EQ(branch.Routes(1)->SegmentData(2).curve, lane1);
    EXPECT_EQ(branch.Routes(2)->SegmentData(2).curve, lane2);
    // One point before the branch, and on the new lane's first point.
    EXPECT_EQ(lane2->GetPointData(branch.LocationIndex() + 1).Pathfinder, nullptr);
    EXPECT_EQ(lane2->GetPointData(branch.LocationIndex()).Pathfinder, static_cast<IZvPathfinder*>(&branch));
    EXPECT_EQ(lane1->StartPathfinder(), static_cast<IZvPathfinder*>(&branch));
}

TEST_F(RoadLanes, DroppedLaneMergesIntoTheLaneBesideIt) {
    // Forward carriageway from 3 to 2 lanes, the inside lane ending.
    RoadClass& r = TransitionRoad(Carriageways(3, 2, "a"), Carriageways(2, 2, "b"));
    const std::vector<RoadLanePathfinderClass*> merges = OfKind(r, 0);
    ASSERT_EQ(merges.size(), 2u);
    EXPECT_TRUE(OfKind(r, 1).empty());
    RoadLaneCurveClass *lane1 = CurveOf(r, 1, 1, 1), *lane2 = CurveOf(r, 1, 1, 2),
                       *lane3 = CurveOf(r, 1, 1, 3);
    const int32_t n = r.ModelCount();
    // Lanes 2 and 3 go on as lanes 1 and 2; lane 1 ends.
    EXPECT_EQ(CurveOf(r, n, 1, 1), lane2);
    EXPECT_EQ(CurveOf(r, n, 1, 2), lane3);
    EXPECT_EQ(lane3->LastPathfinder(), nullptr);
    RoadLanePathfinderClass* first = ZvAs<RoadLanePathfinderClass>(lane1->LastPathfinder()->GetObject());
    RoadLanePathfinderClass* second = ZvAs<RoadLanePathfinderClass>(lane2->LastPathfinder()->GetObject());
    ASSERT_TRUE(first && second);
    for (RoadLanePathfinderClass* p : {first, second}) {
        // Route 1 of both pathfinders leads to lane 2, which goes on, and carries the weight.
        // Route 2, of weight 0, begins on the other pathfinder's lane: lane 2 for the one on lane
        // 1, lane 1 for the one on lane 2.
        ASSERT_EQ(p->RouteCount(), 2);
        EXPECT_EQ(p->Routes(1)->Weight(), 1);
        EXPECT_EQ(p->Routes(1)->SegmentCount(), 2);
        EXPECT_EQ(p->Routes(1)->SegmentData(2).curve, lane2);
        EXPECT_EQ(p->Routes(2)->Weight(), 0);
    }
    EXPECT_EQ(first->Routes(2)->SegmentData(1).curve, lane2);
    EXPECT_EQ(second->Routes(2)->SegmentData(1).curve, lane1);
}

TEST_F(RoadLanes, TransitionWithoutCountChangeLeavesNoPathfinder) {
    // Only the lane width differs, 2.5 against 3.5 m, so the 2 + 2 curves run through the whole
    // road unbroken.
    RoadClass& r = TransitionRoad(Carriageways(2, 2, "narrow", 2.5), Carriageways(2, 2, "wide", 3.5));
    EXPECT_TRUE(r.pathfinders.empty());
    for (const auto& curve : r.laneCurves)
        EXPECT_EQ(curve->LastPathfinder(), nullptr);
    EXPECT_EQ(r.laneCurves.size(), 4u);
}

TEST_F(RoadLanes, EndLaneCurvesBeginAtTheirEnd) {
    Generate(SceneSpec{{Carriageways(2, 3, "a")}, {Straight(kEast, kNorth, kEast + 200, kNorth)}});
    RoadClass& r = Road();
    IZvDrivableCurve* curve = nullptr;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    float distance = -1;
    r.GetEndLaneCurve(true, 2, curve, distance);
    EXPECT_EQ(curve, static_cast<IZvDrivableCurve*>(CurveOf(r, 1, 1, 2)));
    EXPECT_EQ(distance, 0);
    ZvPointType p;
    curve->PositionAt(p, 0);
    EXPECT_NEAR(p.x, kEast, 0.01);
    // Lane 3 exists on the right carriageway alone, whose curves run against the road, so distance
    // 0 on this curve lies at the road's finish, 200 m east of its start.
    r.GetEndLaneCurve(false, 3, curve, distance);
    ASSERT_TRUE(curve);
    curve->PositionAt(p, 0);
    EXPECT_NEAR(p.x, kEast + 200, 0.01);
    // The left carriageway has two lanes. The variable still holds the previous curve here, so
    // null proves that the call clears it.
    r.GetEndLaneCurve(true, 3, curve, distance);
    EXPECT_EQ(curve, nullptr);
}

TEST_F(RoadLanes, TrafficGeneratorsOnlyAtOpenEnds) {
    RoadSpec plain = Straight(kEast, kNorth, kEast + 200, kNorth, "plain");
    RoadSpec ramp = Straight(kEast, kNorth + 100, kEast + 200, kNorth + 100, "ramp");
    ramp.extra = "    offRamp = 1\n";
    RoadSpec narrow = Straight(kEast, kNorth + 200, kEast + 200, kNorth + 200, "narrow");
    // Section 2 from distance 0 gives this road a left carriageway 0.05 m wide and a right one of
    // 5 m. Traffic entering at the start would need the left lanes, so only the finish is expected
    // to be usable.
    narrow.things = {ThingSpec{2, 0, 0, 2, ""}};
    SectionSpec sliver{"sliver", {{-0.05, 0, 1}, {0, 0, 2}, {5, 0}}, 1, 2, 2.5, ""};
    Generate(SceneSpec{{Carriageways(2, 2, "a"), sliver}, {plain, ramp, narrow}});
    struct Case {
        int32_t road;
        bool start, finish;
    } cases[] = {{1, true, true}, {2, false, false}, {3, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Road(c.road).trafficGeneratorStart->usable, c.start) << c.road;
        EXPECT_EQ(Road(c.road).trafficGeneratorFinish->usable, c.finish) << c.road;
    }
}

class CommandedWaypoint : public WaypointClass {
public:
    using WaypointClass::WaypointClass;
    // Answers for forward lane 2 alone, so an attached waypoint belongs on the left carriageway's
    // lane 2 and on no other curve.
    bool HasCommandFor(bool forward, int32_t lane) override { return forward && lane == 2; }
};

TEST_F(RoadLanes, WaypointsJoinTheLanesTheyCommand) {
    Generate(SceneSpec{{Carriageways(2, 2, "a")}, {Straight(kEast, kNorth, kEast + 200, kNorth)}});
    RoadClass& r = Road();
    auto waypoints = [](RoadLaneCurveClass* c) {
        size_t n = 0;
        for (int32_t i = c->FirstPointIndex(); i <= c->LastPointIndex(); ++i)
            n += c->GetPointData(i).Waypoints.size();
        return n;
    };
    CommandedWaypoint early(nullptr), placed(nullptr), other(nullptr);
    early.road = placed.road = &r;
    // This lies before the road's start, so it joins no lane: the count of 1 below is taken after
    // both waypoints were attached, and the pointer check shows which one was accepted.
    early.distance = -5;
    placed.distance = 55;
    r.AttachWaypoint(&early);
    r.AttachWaypoint(&placed);
    EXPECT_EQ(waypoints(CurveOf(r, 1, 1, 1)), 0u);
    EXPECT_EQ(waypoints(CurveOf(r, 1, 2, 2)), 0u);
    RoadLaneCurveClass* commanded = CurveOf(r, 1, 1, 2);
    ASSERT_EQ(waypoints(commanded), 1u);
    for (int32_t i = commanded->FirstPointIndex(); i <= commanded->LastPointIndex(); ++i)
        for (const auto& w : commanded->GetPointData(i).Waypoints) {
            EXPECT_EQ(w.Waypoint, &placed);
            EXPECT_NEAR(w.WaypointDistance, 55, 0.01);
        }
    other.road = nullptr;
    EXPECT_THROW(r.AttachWaypoint(&other), EAssertionFailed);
}

TEST_F(RoadLanes, ResetTrafficEmptiesEveryLane) {
    Generate(SceneSpec{{Carriageways(2, 2, "a")}, {Straight(kEast, kNorth, kEast + 200, kNorth)}});
    RoadClass& r = Road();
    // The address of a plain int serves as a non-null marker; the checks compare the pointer and
    // nothing else.
    int driver = 0;
    for (const auto& c : r.laneCurves)
        c->SetFirstDriver(&driver);
    r.ResetTraffic();
    for (const auto& c : r.laneCurves)
        EXPECT_EQ(c->FirstDriver(), nullptr);
}

// A parent road with a ramp joining at its start and one leaving at its end, linked again and again
// as every generation does: the pathfinders of earlier links are freed, not piled up.
TEST_F(RoadLanes, RelinkingKeepsOnePathfinderPerLinkedLane) {
    Generate(SceneSpec{{Carriageways(2, 2, "a")},
                       {Straight(kEast, kNorth, kEast + 200, kNorth, "parent"),
                        Straight(kEast - 100, kNorth + 20, kEast, kNorth + 20, "on"),
                        Straight(kEast + 200, kNorth + 20, kEast + 300, kNorth + 20, "off")}});
    RoadClass &parent = Road(1), &on = Road(2), &off = Road(3);
    // The ramps lie 20 m beside the parent and are tied to its first and last stations by hand, so
    // this must come after generation and before the relinking.
    parent.models[1].joiningRamp = &on;
    parent.models[size_t(parent.ModelCount())].leavingRamp = &off;
    auto link = [&] {
        project->RelinkRoadLanes();
        return std::vector<size_t>{parent.pathfinders.size(), on.pathfinders.size(), off.pathfinders.size()};
    };
    const std::vector<size_t> once = link();
    // Two lanes join and two leave, which makes four pathfinders: the parent and the on-ramp hold
    // two each, the off-ramp none.
    EXPECT_EQ(once, (std::vector<size_t>{2, 2, 0}));
    for (int k = 0; k < 9; ++k)
        link();
    EXPECT_EQ(link(), once);
    // Linking the parent alone must not let the on-ramp's list grow either, so both lists are
    // measured afterwards.
    for (int k = 0; k < 3; ++k)
        parent.LinkLanes();
    EXPECT_EQ(on.pathfinders.size(), 2u);
    EXPECT_EQ(parent.pathfinders.size(), 2u);
    // The on-ramp's lanes end in pathfinders owned by the parent that lead into the parent's lanes.
    for (int32_t j = 1; j <= 2; ++j) {
        // Left lanes run forward, so the on-ramp's lane j meets the parent at the ramp's last
        // station and leads into the parent's lane j at station 1.
        RoadLaneCurveClass* rampLane = CurveOf(on, on.ModelCount(), 1, j);
        auto* end = ZvAs<RoadLanePathfinderClass>(rampLane->LastPathfinder()->GetObject());
        ASSERT_TRUE(end);
        EXPECT_EQ(end->Kind(), 2);
        EXPECT_EQ(end->Owner(), &parent);
        EXPECT_EQ(end->Routes(1)->SegmentData(1).curve, CurveOf(parent, 1, 1, j));
        // At the far end, the last pathfinder on the parent's lane j leads into lane j at the
        // off-ramp's first station.
        auto* leave = ZvAs<RoadLanePathfinderClass>(CurveOf(parent, 1, 1, j)->LastPathfinder()->GetObject());
        ASSERT_TRUE(leave);
        EXPECT_EQ(leave->Kind(), 3);
        EXPECT_EQ(leave->Routes(1)->SegmentData(1).curve, CurveOf(off, 1, 1, j));
    }
    // A pathfinder of another road is not this road's to remove.
    EXPECT_THROW(parent.RemovePathfinder(on.pathfinders[0].get()), EAssertionFailed);
}

} // namespace
