/*
 * Replays a move station by station on working copies of the car's position. Move runs forward or
 * backward passes until none asks for another: a pass breaks off at the first event that changes
 * road, direction or lane numbering, notes the distance left and restarts from the new place. The
 * order around an event matters: waypoints fire while the old lane and start are still set,
 * AdvanceToStation measures the rest before road or direction change, and SetStation or Init then
 * sets the new start. Only when the loop ends does Move write the result back to the caller's
 * position.
 */
#include "traffic/NavigationHelperClass.h"

#include <algorithm>
#include <cmath>

#include "platform/ZvAssert.h"
// The driving side and the waypoints are the project's.
#include "project/ProjectClass.h"
#include "foundation/helpers/ZvHelpers.h"
#include "roads/RoadClass.h"
#include "traffic/CarInstanceClass.h"

namespace navigation_helper {

// Stations count from 1 to ModelCount(), so a station number indexes models directly.
bool InTransition(const RoadClass& road, int32_t station) {
    return (road.models[size_t(station)].flags & _rmTransition) != 0;
}

double StationDistance(const RoadClass& road, int32_t station) {
    return road.models[size_t(station)].distance;
}

} // namespace navigation_helper

using namespace navigation_helper;

void NavigationHelperClass::Move(RoadPositionType& aPosition, StartPlacementType& aPlacement,
                                 ISupportWaypointCommands* commandReceiver, double distance) {
    ZV_ASSERT(distance >= 0, "a move by a negative distance");
    position = &aPosition;
    placement = &aPlacement;
    aPosition.reachedEnd = false;
    // Keeps an unfinished lane change intact when lanes are renumbered: at 1.4 heading for lane 2
    // the offset is 0.6, and if the move turns 1.4 into 2.4 the target becomes lane 3.
    const float laneOffset = float(aPosition.targetLane) - aPosition.lanePosition;
    Init(commandReceiver, float(distance));
    fireWaypoints = commandReceiver && !aPlacement.leader;
    // A pass that meets no event uses up the distance and leaves restart false, which ends the
    // loop.
    while (restart) {
        restart = false;
        ZV_ASSERT(distanceToGo >= 0, "negative distance still to go");
        if (direction)
            ForwardPass();
        else
            BackwardPass();
    }
    ZV_ASSERT(distanceToGo == 0, "distance left over at the end of a move");
    aPosition.road = road;
    aPosition.distance = targetDistance;
    aPosition.direction = direction;
    aPosition.inTransition = inTransition;
    aPosition.lanePosition = lane;
    aPosition.targetLane = RoundHalfEven(lane + laneOffset);
}

// Runs at the start of a move and again after each re-placement. Station 0 means "not known yet"
// and makes the next pass search for the station from startDistance.
void NavigationHelperClass::Init(ISupportWaypointCommands* commandReceiver, float distance) {
    ZV_ASSERT(position->road, "a move without a road");
    road = position->road;
    lane = position->lanePosition;
    startDistance = position->distance;
    targetDistance = startDistance;
    direction = position->direction;
    inTransition = position->inTransition;
    currentStation = 0;
    distanceToGo = distance;
    receiver = commandReceiver;
    restart = true;
}

// Forward in right-hand traffic and backward in left-hand traffic both use the right carriageway;
// the two other pairings use the left.
bool NavigationHelperClass::UsesRightCarriageway() const {
    return direction == road->DrivesOnRight();
}

int32_t NavigationHelperClass::LaneCountAt(int32_t station) const {
    return road_queries::SideLaneCount(road->models[size_t(station)].section, !UsesRightCarriageway());
}

// Reads the flag at the first station inside the run, because lastBefore itself still lies outside
// it. Without a station after lastBefore the answer is false.
bool NavigationHelperClass::FarSideOfRun(int32_t lastBefore) const {
    const int32_t first = lastBefore + 1;
    return first <= road->ModelCount() && (road->models[size_t(first)].flags & _rmMergeRight) != 0;
}

void NavigationHelperClass::ForwardPass() {
    const int32_t n = road->ModelCount();
    ZV_ASSERT(n >= 2, "a move on a road without a model");
    ZV_ASSERT(startDistance <= StationDistance(*road, n) + 0.001, "a forward start beyond the road's end");
    // Worked out anew in each pass, since startDistance may now belong to another road: with 30
    // left on a road entered at 0, the target is 30.
    targetDistance = startDistance + distanceToGo;
    int32_t first = n;
    // After an event the pass resumes one station further on; handling the same station again
    // would apply its lane change twice.
    if (currentStation > 0) {
        first = std::min(currentStation + 1, n);
    } else {
        // With stations at 0, 100 and 200 and a start at 120 in a longer road, station 3 is the
        // first to handle and station 2, just behind, tells whether the car is in a transition. If
        // no station before the last lies beyond the start, only the last is handled.
        for (int32_t i = 1; i <= n - 1; ++i)
            if (StationDistance(*road, i) > startDistance) {
                if (i >= 2) {
                    currentStation = i - 1;
                    inTransition = InTransition(*road, i - 1);
                }
                first = i;
                break;
            }
    }
    ZV_ASSERT(StationDistance(*road, first) >= startDistance - 0.001, "a station behind the start");
    for (int32_t i = first; i <= n && !restart && distanceToGo > 0; ++i) {
        const double at = StationDistance(*road, i);
        // The comparison is strict, so a move ending exactly on a station still handles that
        // station's lane change now and not in the next move.
        if (at > targetDistance) {
            FireWaypointsTo(targetDistance);
            distanceToGo = 0;
            break;
        }
        if (i == n) {
            FireWaypointsTo(float(at));
            HandleRoadEnd();
            break;
        }
        const float change = road->GetLaneCountChange(i, true);
        if (inTransition) {
            // Lanes are renumbered on entering and on leaving a transition; stations inside it
            // change nothing.
            if (InTransition(*road, i)) continue;
            FireWaypointsTo(float(at));
            LeaveTransition(i);
        } else if (InTransition(*road, i)) {
            FireWaypointsTo(float(at));
            EnterTransition(i);
        } else if (change < 0 && -change >= RoundHalfEven(lane)) {
            // Lanes count from the kerb, so a change of -1 ends lane 1 and turns lane 2 into lane
            // 1. A lane that ends is handled from the previous station, the last one that has it.
            FireWaypointsTo(float(StationDistance(*road, i - 1)));
            HandleLaneEnd(i - 1);
        } else if (change != 0) {
            FireWaypointsTo(float(at));
            AdvanceToStation(i);
            lane += change;
            SetStation(i);
        }
    }
}

// Mirrors ForwardPass with falling distances: the station behind the car has the higher number.
// With stations at 0, 100, 200 and 300 and a start at 120, station 3 is behind and station 2 is
// handled first.
void NavigationHelperClass::BackwardPass() {
    const int32_t n = road->ModelCount();
    ZV_ASSERT(n >= 2, "a move on a road without a model");
    ZV_ASSERT(startDistance >= -0.001, "a backward start before the road's start");
    targetDistance = startDistance - distanceToGo;
    int32_t first = n;
    if (currentStation > 0) {
        first = std::max(currentStation - 1, 1);
    } else {
        for (int32_t i = 2; i <= n; ++i)
            if (StationDistance(*road, i) > startDistance) {
                if (i != n) {
                    currentStation = i;
                    inTransition = InTransition(*road, i);
                }
                first = i - 1;
                break;
            }
    }
    ZV_ASSERT(StationDistance(*road, first) <= startDistance + 0.001, "a station behind the start");
    for (int32_t i = first; i >= 1 && !restart && distanceToGo > 0; --i) {
        const double at = StationDistance(*road, i);
        if (targetDistance > at) {
            FireWaypointsTo(targetDistance);
            distanceToGo = 0;
            break;
        }
        if (i == 1) {
            FireWaypointsTo(0);
            HandleRoadEnd();
            break;
        }
        const float change = road->GetLaneCountChange(i, false);
        if (inTransition) {
            if (InTransition(*road, i)) continue;
            FireWaypointsTo(float(at));
            LeaveTransition(i);
        } else if (InTransition(*road, i)) {
            FireWaypointsTo(float(at));
            EnterTransition(i);
        } else if (change < 0 && -change >= RoundHalfEven(lane)) {
            FireWaypointsTo(float(StationDistance(*road, i + 1)));
            HandleLaneEnd(i + 1);
        } else if (change != 0) {
            FireWaypointsTo(float(at));
            AdvanceToStation(i);
            lane += change;
            SetStation(i);
        }
    }
}

// Makes a station the start of the next pass. Station 0 means entering the road at its beginning
// for the current direction, so road and direction must be set before the call.
void NavigationHelperClass::SetStation(int32_t station) {
    const int32_t n = road->ModelCount();
    if (station > 0) {
        ZV_ASSERT(station <= n, "a station beyond the road's model");
        currentStation = station;
        startDistance = float(StationDistance(*road, station));
    } else {
        currentStation = direction ? 1 : n;
        startDistance = float(direction ? 0.0 : road->models[size_t(n)].distance);
        // A newly entered road may have fewer lanes: lane 3 becomes lane 2 where there are two. A
        // station given by number leaves the lane as it is.
        lane = std::min(std::max(lane, 1.0f), float(LaneCountAt(currentStation)));
        ZV_ASSERT(lane > 0, "no lane to drive in at the road's start");
    }
    inTransition = InTransition(*road, currentStation);
    restart = true;
}

void NavigationHelperClass::AdvanceToStation(int32_t station) {
    const double at = StationDistance(*road, station);
    // With a target of 120 and a station at 100, forward travel has 20 left. This uses the road
    // and direction of the current pass, so it must come before either changes.
    distanceToGo = float(direction ? targetDistance - at : at - targetDistance);
    ZV_ASSERT(distanceToGo >= 0, "negative distance still to go");
}

// Stations a and b enclose the transition, and the car comes from a when driving forward, from b
// when driving backward. Inside, lanes are numbered as at the wider end: gained lanes are added
// here, lost ones are taken off in LeaveTransition.
void NavigationHelperClass::EnterTransition(int32_t station) {
    int32_t a = 0, b = 0;
    road->GetTransitionSpan(station, a, b);
    ZV_ASSERT(b > a, "an empty transition span");
    int32_t before = 0, added = 0;
    if (direction) {
        ZV_ASSERT(station == a + 1, "a transition entered past its first station");
        before = LaneCountAt(a);
        added = LaneCountAt(b) - before;
    } else {
        ZV_ASSERT(b == station + 1 || b == road->ModelCount(), "a transition entered past its last station");
        before = LaneCountAt(b);
        added = LaneCountAt(a) - before;
    }
    AddLanesInTransition(lane, FarSideOfRun(a), before, added);
    AdvanceToStation(station);
    SetStation(station);
    ZV_ASSERT(inTransition, "not in a transition after entering it");
}

// Going from 2 lanes to 3, a car in lane 2 moves to lane 3 and one in lane 1 stays, on either
// side. With more lanes the sides differ: the far side moves only the outermost lane, the other
// side moves every lane from 2 up.
void NavigationHelperClass::AddLanesInTransition(float& lane, bool farSide, int32_t before, int32_t added) {
    if (added <= 0) return;
    if (farSide) {
        if (RoundHalfEven(lane) == before) lane += float(added);
    } else if (RoundHalfEven(lane) >= 2) {
        lane += float(added);
    }
}

// Compares the lanes after the transition with those where the car entered it; a positive
// difference is the number of lanes lost on the way.
void NavigationHelperClass::LeaveTransition(int32_t station) {
    int32_t a = 0, b = 0, other = 0;
    if (direction) {
        road->GetTransitionSpan(station - 1, a, b);
        ZV_ASSERT(b == station, "a transition left elsewhere than at its first station after");
        other = a;
    } else {
        road->GetTransitionSpan(station + 1, a, b);
        ZV_ASSERT(a == station, "a transition left elsewhere than at its last station before");
        other = b;
    }
    const int32_t after = LaneCountAt(station);
    DropLanesAfterTransition(lane, FarSideOfRun(a), after, LaneCountAt(other) - after);
    AdvanceToStation(station);
    SetStation(station);
    ZV_ASSERT(!inTransition, "still in a transition after leaving it");
}

// Going from 3 lanes to 2, the far side merges lane 3 into lane 2 and leaves the others. Otherwise
// lanes 3 and 2 become 2 and 1, and lane 1, which has nothing below it, stays at 1.
void NavigationHelperClass::DropLanesAfterTransition(float& lane, bool farSide, int32_t after,
                                                     int32_t dropped) {
    if (dropped <= 0) return;
    if (farSide) {
        if (RoundHalfEven(lane) > after) lane = float(after);
    } else if (RoundHalfEven(lane) > dropped) {
        lane -= float(dropped);
    } else {
        lane = 1;
    }
}

void NavigationHelperClass::HandleLaneEnd(int32_t station) {
    AdvanceToStation(station);
    const RoadModelType& m = road->models[size_t(station)];
    const RoadModelFlagsType rampFlag = UsesRightCarriageway() ? _rmRampLeavesRight : _rmRampLeavesLeft;
    // The ramp must leave from the carriageway in use and have two stations, as the passes
    // require. It is always driven forward, with the distance left carried over.
    if ((m.flags & rampFlag) && m.leavingRamp && m.leavingRamp->ModelCount() >= 2) {
        road = m.leavingRamp;
        direction = true;
        SetStation(0);
        return;
    }
    position->reachedEnd = true;
    switch (placement->endBehaviour) {
    case 0:
    case 1:
        // A lane that ends within the road offers no turning round, so behaviour 1 puts the car
        // back just as 0 does.
        RePlace();
        break;
    case 2:
        distanceToGo = 0;
        break;
    default:
        ZV_ASSERT(false, "an end behaviour outside 0 to 2");
    }
}

void NavigationHelperClass::HandleRoadEnd() {
    AdvanceToStation(direction ? road->ModelCount() : 1);
    // A following road takes precedence over a join, and the end behaviour applies only if both
    // refuse.
    if (ContinueOnNextRoad() || ContinueIntoJoin()) return;
    position->reachedEnd = true;
    switch (placement->endBehaviour) {
    case 0:
        RePlace();
        break;
    case 1:
        // Only a car still going the way it was placed turns round; one already on its way back is
        // put back at its start.
        if (placement->direction == direction) {
            // The direction flips before the lanes are counted because it selects the carriageway.
            // A one-way road has no lane to return in, so the car is re-placed.
            direction = !direction;
            const int32_t station = direction ? 1 : road->ModelCount();
            if (LaneCountAt(station) < 1)
                RePlace();
            else
                SetStation(0);
        } else {
            RePlace();
        }
        break;
    case 2:
        distanceToGo = 0;
        break;
    default:
        ZV_ASSERT(false, "an end behaviour outside 0 to 2");
    }
}

bool NavigationHelperClass::ContinueOnNextRoad() {
    const RoadClass::CarriagewayContinuationType& c =
        UsesRightCarriageway() ? road->rightContinuation : road->leftContinuation;
    if (!c.continues || !c.road || c.road->ModelCount() < 2) return false;
    // The next road is entered forward at station 1, so the lanes counted there are those of its
    // forward carriageway.
    const int32_t newCount = road_queries::SideLaneCount(c.road->models[1].section, !c.road->DrivesOnRight());
    const int32_t leaving = direction ? road->ModelCount() : 1;
    return SwitchToRoad(c.road, newCount - LaneCountAt(leaving), newCount);
}

bool NavigationHelperClass::SwitchToRoad(RoadClass* next, int32_t difference, int32_t newCount) {
    // Going from 3 lanes to 2, lanes 1 and 2 carry on with their numbers while lane 3 has no
    // continuation and is refused.
    if (difference < 0 && RoundHalfEven(lane) > newCount) return false;
    road = next;
    direction = true;
    SetStation(0);
    return true;
}

// Only the forward end of a road can join another. The car enters at the join station, in the
// middle of the target if need be, and keeps its lane number.
bool NavigationHelperClass::ContinueIntoJoin() {
    if (!direction || !road->endJoins || !road->joinedRoad) return false;
    RoadClass* target = road->joinedRoad;
    const int32_t station = road->joinStation;
    if (station < 1 || station > target->ModelCount()) return false;
    const RoadModelType& m = target->models[size_t(station)];
    if (target->DrivesOnRight() ? m.reversedJoinRightTraffic : m.reversedJoinLeftTraffic) direction = false;
    road = target;
    SetStation(station);
    return true;
}

void NavigationHelperClass::RePlace() {
    // A start where the way ends at once would put the car back for ever; a re-placement that
    // brought it no nearer to its target ends the move where it was placed.
    const bool noProgress = distanceToGoAtRePlace >= 0 && distanceToGo >= distanceToGoAtRePlace;
    distanceToGoAtRePlace = distanceToGo;
    CarInstanceClass::PlaceOnRoad(*position, *placement, false, receiver);
    // PlaceOnRoad has rewritten the position, so the working fields are reloaded from it while the
    // distance left is kept.
    Init(receiver, distanceToGo);
    if (noProgress) {
        distanceToGo = 0;
        restart = false;
    }
}

// Covers the stretch from startDistance to the given distance: from 100 to 130 it reports a step
// of 30. A fractional lane counts as the nearest one.
void NavigationHelperClass::FireWaypointsTo(float distance) {
    if (!fireWaypoints) return;
    ProjectClass* project = road->OwningProject();
    if (!project) return;
    project->FireWaypoints(road, std::nearbyint(lane), distance, std::fabs(distance - startDistance),
                           direction, receiver, true);
}
