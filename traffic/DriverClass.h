#pragma once
#include "traffic/NavigationHelperClass.h"

class ISupportWaypointCommands;

// The road following of a car without a driver model: the user's own car and the scene cars.
class DriverClass {
public:
    // Moves the position by its speed over dT milliseconds and recomputes its two points.
    static void MoveOnRoad(RoadPositionType& position, StartPlacementType& placement,
                           ISupportWaypointCommands* receiver, double dT);
    static void UpdatePoints(RoadPositionType& position, const StartPlacementType& placement);
    // The point of a position on its road; lateralOffset returns the offset from the lane centre
    // line it used.
    static ZvPointType ComputeRoadPoint(RoadPositionType& position, float& lateralOffset);
    static void UpdateLaneChange(RoadPositionType& position);
};
