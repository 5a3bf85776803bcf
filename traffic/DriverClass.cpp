#include "traffic/DriverClass.h"

#include <algorithm>
#include <cmath>

#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"

namespace road_driving {

// A wheel base that the road bends too tightly for is given up after this many tries.
constexpr int32_t MaxWheelBaseSteps = 100;

// The centre line at a distance and its plan direction; beyond either end straight on along the end's
// direction.
void CentreLineAt(RoadClass& road, double d, ZvPointType& point, ZvPointType& direction) {
    const double length = road.Length;
    const double along = std::clamp(d, 0.0, length);
    point = road.PointAtDistance(along);
    direction = road.GetDirectionAt(along);
    const double norm = std::hypot(direction.x, direction.z);
    if (norm > 0) {
        direction.x = float(direction.x / norm);
        direction.z = float(direction.z / norm);
    }
    direction.y = 0;
    const double beyond = d - along;
    point.x = float(point.x + direction.x * beyond);
    point.z = float(point.z + direction.z * beyond);
}

float Distance3D(const ZvPointType& a, const ZvPointType& b) {
    return float(std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) +
                           double(a.z - b.z) * (a.z - b.z)));
}

} // namespace road_driving

using namespace road_driving;

void DriverClass::MoveOnRoad(RoadPositionType& position, StartPlacementType& placement,
                             ISupportWaypointCommands* receiver, double dT) {
    const double distance = position.speed / 60.0 / 60.0 * dT;
    NavigationHelperClass().Move(position, placement, receiver, distance);
    UpdatePoints(position, placement);
}

void DriverClass::UpdatePoints(RoadPositionType& position, const StartPlacementType& placement) {
    float lateral = 0;
    position.referencePoint = ComputeRoadPoint(position, lateral);
    StartPlacementType probe = placement;
    probe.kind = 5;
    probe.endBehaviour = 2;
    auto pointAhead = [&](float step) {
        RoadPositionType copy = position;
        NavigationHelperClass().Move(copy, probe, nullptr, std::max(step, 0.0f));
        float offset = 0;
        return ComputeRoadPoint(copy, offset);
    };
    if (placement.modelGroup == 3 && placement.wheelBase > 0) {
        const float wheelBase = placement.wheelBase;
        float step = wheelBase;
        ZvPointType candidate = pointAhead(step);
        for (int32_t n = 0; n < MaxWheelBaseSteps; ++n) {
            const float error = wheelBase - Distance3D(candidate, position.referencePoint);
            if (std::fabs(error) < 0.01f) break;
            step += error;
            candidate = pointAhead(step);
        }
        position.lookAheadPoint = candidate;
    } else {
        position.lookAheadPoint = pointAhead(3);
    }
}

ZvPointType DriverClass::ComputeRoadPoint(RoadPositionType& position, float& lateralOffset) {
    RoadClass* road = position.road;
    ZV_ASSERT(road, "a road point without a road");
    const double d = position.distance;
    const bool right = position.direction == road->DrivesOnRight();
    double ls, le, rs, re, ll, rl, lsh, leh, rsh, reh;
    road->GetCarriagewayEdgesAtEx(false, d, ls, le, rs, re, ll, rl, lsh, leh, rsh, reh);
    // At the end of its road the lane change waits; the offset is that of the lane it is in.
    if (!position.reachedEnd) UpdateLaneChange(position);
    lateralOffset = road->GetLaneOffset(right ? 1 : 0, position.lanePosition, d) + position.lateralOffset;
    double offset = 0, height = 0;
    if (right)
        RoadClass::PositiveSideLanePosition(lateralOffset, rs, re, rsh, reh, offset, height);
    else
        RoadClass::NegativeSideLanePosition(lateralOffset, ls, le, lsh, leh, offset, height);
    if (!std::isfinite(offset)) offset = 0;
    if (!std::isfinite(height)) height = 0;
    ZvPointType point, direction;
    CentreLineAt(*road, d, point, direction);
    // The normal of the road direction, a quarter turn about the vertical.
    const double nx = -direction.z, nz = direction.x;
    point.x = float(point.x + nx * offset);
    point.z = float(point.z + nz * offset);
    point.y = float(point.y + height + position.height);
    point.w = 1;
    return point;
}

void DriverClass::UpdateLaneChange(RoadPositionType& position) {
    const int32_t lanes = position.road->GetLaneCount(position.direction, position.distance);
    position.targetLane = std::min(std::max(position.targetLane, 1), std::max(lanes, 1));
    const float rate = float(position.speed) / 2000;
    switch (position.laneChangeState) {
    case 0:
        break;
    case 1:
        position.lanePosition = std::max(position.lanePosition - rate, 1.0f);
        if (position.lanePosition - float(position.targetLane) < 0.001f) {
            position.lanePosition = float(position.targetLane);
            position.laneChangeState = 0;
        }
        break;
    case 2:
        position.lanePosition = std::min(position.lanePosition + rate, float(lanes));
        if (float(position.targetLane) - position.lanePosition < 0.001f) {
            position.lanePosition = float(position.targetLane);
            position.laneChangeState = 0;
        }
        break;
    default:
        ZV_ASSERT(false, "a lane change state outside 0 to 2");
    }
}
