#pragma once
#include <cmath>
#include <cstdint>

#include "foundation/objectmodel/ZvPoint.h"

class CarInstanceClass;
class ISupportWaypointCommands;
class RoadClass;

// Where a car without a driver model stands on the road network.
struct RoadPositionType {
    RoadClass* road = nullptr;
    // In lanes from the kerb (1 = centre of lane 1); fractional while changing lanes.
    float lanePosition = 1;
    // 0 none, 1 toward a lower lane, 2 toward a higher lane.
    uint8_t laneChangeState = 0;
    int32_t targetLane = 1;
    float lateralOffset = 0;
    int32_t speed = 0; // km/h
    float distance = 0;
    // True toward the road's end.
    bool direction = true;
    bool inTransition = false;
    ZvPointType referencePoint;
    ZvPointType lookAheadPoint;
    float height = 0;
    // The next drive step moves by 0, so a fresh placement is seen before it moves.
    bool justPlaced = false;
    bool reachedEnd = false;
};

// Where and how a car starts, and what it does at the end of its way.
struct StartPlacementType {
    // 1 scene car, 2 the user's own car, 5 a look-ahead probe.
    uint8_t kind = 1;
    int32_t lane = 1;
    int32_t speed = 0; // km/h
    float initialPosition = 0;
    // The initial position applies also when the car is put back after an end.
    bool positionGiven = false;
    float height = 0;
    bool direction = true;
    // 0 restart at the start, 1 turn round at the far end, 2 stop at the end.
    uint8_t endBehaviour = 0;
    CarInstanceClass* leader = nullptr;
    float followDistance = 0;
    RoadClass* road = nullptr;
    float lateralOffset = 0;
    uint8_t modelGroup = 1;
    float wheelBase = 0;
};

// Moves a position along the road network by a distance, station by station: lanes renumbered where
// they are added or dropped, off-ramps taken where the lane ends, the following road or the joined
// road entered at a road end, and the end behaviour applied where nothing follows. Made for one move.
class NavigationHelperClass {
public:
    // distance >= 0. Fires the waypoints passed at the receiver (none without one, or for a car that
    // follows another).
    void Move(RoadPositionType& position, StartPlacementType& placement, ISupportWaypointCommands* receiver,
              double distance);

private:
    RoadClass* road = nullptr;
    float lane = 1;
    float targetDistance = 0;
    float distanceToGo = 0;
    float startDistance = 0;
    int32_t currentStation = 0;
    bool direction = true;
    bool inTransition = false;
    bool restart = false;
    ISupportWaypointCommands* receiver = nullptr;

    RoadPositionType* position = nullptr;
    StartPlacementType* placement = nullptr;
    bool fireWaypoints = false;
    // What was left to go at the last re-placement; negative before the first.
    float distanceToGoAtRePlace = -1;

    void Init(ISupportWaypointCommands* commandReceiver, float distance);
    void ForwardPass();
    void BackwardPass();
    void SetStation(int32_t station);
    void AdvanceToStation(int32_t station);
    void EnterTransition(int32_t station);
    void LeaveTransition(int32_t station);
    static void AddLanesInTransition(float& lane, bool farSide, int32_t before, int32_t added);
    static void DropLanesAfterTransition(float& lane, bool farSide, int32_t after, int32_t dropped);
    void HandleLaneEnd(int32_t station);
    void HandleRoadEnd();
    bool ContinueOnNextRoad();
    bool ContinueIntoJoin();
    bool SwitchToRoad(RoadClass* next, int32_t difference, int32_t newCount);
    void RePlace();
    void FireWaypointsTo(float distance);

    // The lanes of the carriageway in use at a station of the current road.
    int32_t LaneCountAt(int32_t station) const;
    bool UsesRightCarriageway() const;
    bool FarSideOfRun(int32_t lastBefore) const;
};
