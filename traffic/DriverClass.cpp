/*
 * Drives the user's car along the roads and carries the camera with it. In a frame, UpdateDrive
 * steps the head angles, moves the own car unless the camera rides in another one, sets the camera
 * from the driven car's two points and switches the lights when a tunnel begins or ends. The road
 * following further down is static and works on the position handed to it: the navigation helper
 * walks the distance, then UpdatePoints derives a reference point and a look-ahead point.
 * UpdateDrive passes this object as the command receiver of that walk, so ExecuteCommand can
 * change speed and head angles while driving.
 */
#include "traffic/DriverClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/ZvAssert.h"
// The user's car lives in the project: its roads and the driving side.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/HeadAngles.h"
#include "view/opengl/ZvOpenGL.h"

// Never read from a scene file: made by the form and the script engine for their project.
ZV_DEFINE_ABSTRACT_CLASS(DriverClass, DBObjectClass)

std::function<void(bool enable)> DriverClass::LightItemsHook;

namespace user_driver {

constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

} // namespace user_driver

// drivenCar_ points at the own car from here on and FollowCar falls back to it, so the other
// methods use it without a null test.
DriverClass::DriverClass(ProjectClass* project) : DBObjectClass(project), project_(project) {
    ownCar_ = std::make_unique<CarInstanceClass>(project);
    StartPlacementType& p = ownCar_->StartPlacement;
    p.kind = 2;
    p.lane = 1;
    p.speed = 50;
    p.initialPosition = 0;
    p.positionGiven = false;
    p.height = 1;
    p.direction = true;
    p.endBehaviour = 0;
    p.road = nullptr;
    if (project && project->GetRoadCount() > 0) {
        p.road = project->GetRoad(1);
        // A road that has no models is kept as the start, but the car is not yet placed on it.
        if (p.road && p.road->ModelCount() >= 1)
            CarInstanceClass::PlaceOnRoad(ownCar_->RoadPosition, p, true, ownCar_.get());
    }
    drivenCar_ = ownCar_.get();
}

DriverClass::~DriverClass() {
    drivenCar_ = nullptr;
    ownCar_.reset();
}

// The cast has to come before the conversion to void*: with two base classes the interface part
// lies at another address than the object itself.
void* DriverClass::GetInterface(const TGUID& iid) {
    if (iid == ISupportWaypointCommands::IID) return static_cast<ISupportWaypointCommands*>(this);
    return DBObjectClass::GetInterface(iid);
}

void DriverClass::UpdateDrive(TZvOpenGL* view, std::string& text1, std::string& text2, double dT) {
    CarInstanceClass& car = *drivenCar_;
    // A scene without roads leaves the car nowhere to be: the camera stays where it is.
    if (!car.Driver && !car.RoadPosition.road) return;
    // The first frame after a placement covers no distance, so the car is seen exactly at its
    // start. The head may still turn, as StepHeadAngles moves at least one degree even for dT 0.
    if (car.RoadPosition.justPlaced) {
        car.RoadPosition.justPlaced = false;
        dT = 0;
    }
    StepHeadAngles(HeadTurn, HeadTilt, HeadTurnTarget, HeadTiltTarget, view, dT);
    // A followed car is only read here; moving it as well would advance it twice.
    if (!IsFollowingOtherCar()) MoveOnRoad(ownCar_->RoadPosition, ownCar_->StartPlacement, this, dT);
    // The camera sits inside this car, so its model is hidden on every frame. FollowCar shows it
    // again when the ride ends.
    if (car.StartPlacement.kind == 1) {
        car.Shown = false;
        car.SelectNumber = 0;
    }
    const float placementHeight = car.StartPlacement.height;
    ZvPointType eye = car.GetPosition();
    // The car's placement height is exchanged for the eye height: a point at 13 with a placement
    // height of 1 and an eye height of 1.5 gives 13.5. The aim point gets the same shift, so the
    // view keeps its slope.
    eye.y = eyeHeight_ + (eye.y - placementHeight);
    ZvPointType ahead = car.GetAimPoint();
    ahead.y = eyeHeight_ + (ahead.y - placementHeight);
    if (view && view->Camera()) {
        view->Camera()->Eye = GLPointClass(eye.x, eye.y, eye.z, 1);
        view->Camera()->ViewPoint = GLPointClass(ahead.x, ahead.y, ahead.z, 1);
    }
    const bool inTunnel = car.IsInTunnel();
    // Only the change between inside and outside switches the lights; repeating it each frame
    // would overwrite switches set in the meantime.
    if (!inTunnel_ && inTunnel) {
        inTunnel_ = true;
        EnterTunnel(view);
    } else if (inTunnel_ && !inTunnel) {
        inTunnel_ = false;
        LeaveTunnel(view);
    }
    char text[512];
    std::snprintf(text, sizeof text, "Travelled %0.2f of %0.2f km", car.GetDistance() / 1000,
                  car.GetRoadLength() / 1000);
    text1 = text;
    if (view) view->ExtraRoll = car.GetRollAngle() * user_driver::RadToDeg;
    const int32_t speed = car.GetSpeed();
    if (car.IsInIntersection()) {
        std::snprintf(text, sizeof text, "In Intersection Speed %d km/h", speed);
    } else {
        const std::string name = car.GetRoadName();
        std::snprintf(text, sizeof text, "Road \"%s\"%s Lane %d Speed %d km/h Height %0.2f m", name.c_str(),
                      car.IsForward() ? "+" : "-", car.GetLane(), speed, double(eyeHeight_));
    }
    text2 = text;
}

void DriverClass::GetInstructions(DriverInstructionsType& instructions) const {
    const StartPlacementType& p = ownCar_->StartPlacement;
    instructions.road = p.road;
    // A negative lane or speed becomes 0, as the unsigned cast would turn -1 into 4294967295.
    instructions.lane = uint32_t(std::max(p.lane, 0));
    instructions.speed = uint32_t(std::max(p.speed, 0));
    instructions.position = p.initialPosition;
    instructions.height = p.height;
    instructions.direction = p.direction;
    instructions.loop = p.endBehaviour == 1;
}

void DriverClass::ApplyInstructions(const DriverInstructionsType& instructions) {
    StartPlacementType& p = ownCar_->StartPlacement;
    p.road = instructions.road;
    // The dialog's spin edits bound these; a record from elsewhere is kept in range.
    p.lane = int32_t(std::min<uint32_t>(instructions.lane, 1000));
    // The bound is applied before the cast: 4294967295 becomes 1000000 and not -1.
    p.speed = int32_t(std::min<uint32_t>(instructions.speed, 1000000));
    p.initialPosition = float(instructions.position);
    p.positionGiven = true;
    p.height = float(instructions.height);
    // With fewer than two carriageways, or no road, the car runs from start to end and does not
    // loop, whatever the record says.
    if (p.road && p.road->GetCarriagewayCount() >= 2) {
        p.direction = instructions.direction;
        p.endBehaviour = instructions.loop ? 1 : 0;
    } else {
        p.direction = true;
        p.endBehaviour = 0;
    }
    // The placement must be complete by now, since the position is rebuilt from it. Without a road
    // the call is refused and the old position stays.
    CarInstanceClass::PlaceOnRoad(ownCar_->RoadPosition, p, true, ownCar_.get());
    // Riding in the own car again does not set the eye height, so it is taken from the position
    // afterwards.
    FollowCar(nullptr);
    eyeHeight_ = ownCar_->RoadPosition.height;
}

// Writes road, speed, height and lane to both the driven and the own car, which are the same
// object unless another car is followed. The distance goes to the driven car alone.
void DriverClass::PlaceOnRoad(RoadClass* road, int32_t speed, int32_t lane, double distance,
                              float eyeHeight) {
    ZV_ASSERT(road, "Invalid Road");
    for (CarInstanceClass* car : {drivenCar_, ownCar_.get()}) {
        car->RoadPosition.road = road;
        car->StartPlacement.road = road;
        car->RoadPosition.speed = speed;
        car->StartPlacement.speed = speed;
        car->RoadPosition.height = eyeHeight;
        car->StartPlacement.height = eyeHeight;
    }
    SetSpeed(speed);
    SetEyeHeight(eyeHeight);
    // A distance at or past the end starts over: 500 on a road of length 500 becomes 0.
    drivenCar_->RoadPosition.distance = distance >= road->Length ? 0.0f : float(distance);
    for (CarInstanceClass* car : {drivenCar_, ownCar_.get()}) {
        car->StartPlacement.lane = lane;
        car->RoadPosition.lanePosition = float(lane);
        car->RoadPosition.targetLane = lane;
        car->RoadPosition.laneChangeState = 0;
    }
    // Limits the lane just stored to the lanes present, which needs road and distance to be set
    // already. While another car is followed this call does nothing and the lane stays as given.
    SetLane(lane);
}

// The car is borrowed, not owned, and must stay alive for as long as it is ridden in. Asking for
// the present state again returns early and so keeps the eye height.
void DriverClass::FollowCar(CarInstanceClass* car) {
    if (car == drivenCar_ || (!car && !IsFollowingOtherCar())) return;
    CarInstanceClass* previous = drivenCar_;
    if (car) {
        drivenCar_ = car;
        eyeHeight_ = 1;
    } else {
        drivenCar_ = ownCar_.get();
    }
    // Undoes the hiding done by UpdateDrive, also when changing directly from one followed car to
    // another.
    if (previous && previous->StartPlacement.kind == 1) previous->Shown = true;
}

RoadClass* DriverClass::GetRoad() const {
    return drivenCar_->RoadPosition.road;
}

void DriverClass::SetRoad(RoadClass* road) {
    drivenCar_->RoadPosition.road = road;
}

double DriverClass::GetDistance() const {
    return drivenCar_->GetDistance();
}

void DriverClass::SetDistance(double distance) {
    drivenCar_->RoadPosition.distance = float(distance);
}

int32_t DriverClass::GetSpeed() const {
    return drivenCar_->GetSpeed();
}

void DriverClass::SetSpeed(int32_t speed) {
    if (IsFollowingOtherCar()) return;
    ownCar_->RoadPosition.speed = speed;
    ownCar_->Speed = speed;
}

// Puts the car in the lane at once and ends a running lane change. The result is at least 1, even
// where the road reports no lanes; without a road there is no upper limit.
void DriverClass::SetLane(int32_t lane) {
    if (IsFollowingOtherCar()) return;
    RoadPositionType& position = ownCar_->RoadPosition;
    if (lane <= 0)
        lane = 1;
    else if (position.road)
        lane =
            std::min(lane, std::max(position.road->GetLaneCount(position.direction, position.distance), 1));
    position.lanePosition = float(lane);
    position.targetLane = lane;
    position.laneChangeState = 0;
}

void DriverClass::SetDirection(bool forward) {
    RoadClass* road = drivenCar_->RoadPosition.road;
    if (!road || road->GetCarriagewayCount() <= 1) return;
    drivenCar_->RoadPosition.direction = forward;
    ownCar_->StartPlacement.direction = forward;
}

void DriverClass::ChangeLaneLeft(bool start) {
    RequestLaneChange(true, start);
}

void DriverClass::ChangeLaneRight(bool start) {
    RequestLaneChange(false, start);
}

// Only records the wish; UpdateLaneChange carries it out step by step and limits the target to the
// existing lanes. When driving on the right, a change to the left gives state 2, so from lane 1
// the target is 2. Without a project, driving on the left is assumed.
void DriverClass::RequestLaneChange(bool left, bool start) {
    if (IsFollowingOtherCar()) return;
    RoadPositionType& position = ownCar_->RoadPosition;
    const bool onRight = project_ ? project_->DrivesOnRight() : false;
    // Lane 1 is the kerb lane: toward the kerb the lane number falls.
    const uint8_t state = left != onRight ? 1 : 2;
    if (start) {
        position.laneChangeState = state;
        position.targetLane =
            RoundHalfEven(state == 1 ? position.lanePosition - 1 : position.lanePosition + 1);
    } else if (position.laneChangeState == state) {
        // Only a change to the same side is cancelled. The car then keeps the position it had
        // reached, for example 1.4 between two lanes.
        position.laneChangeState = 0;
    }
}

// Head commands are tried first, and a name that matches nothing is ignored. Speed changes go
// through SetSpeed and so have no effect while another car is followed.
void DriverClass::ExecuteCommand(const std::string& command, double argument) {
    if (ExecuteHeadCommand(command, argument, HeadTurn, HeadTilt, HeadTurnTarget, HeadTiltTarget)) {
        return;
    } else if (command == "* CHANGE SPEED *") {
        SetSpeed(CommandSpeed(argument, GetSpeed()));
    } else if (command == "* RESET *") {
        HeadTurn = HeadTilt = HeadTurnTarget = HeadTiltTarget = 0;
        // An argument of 0 means that the reset carries no speed, so the present one stays.
        if (argument != 0) SetSpeed(CommandSpeed(argument, GetSpeed()));
    }
}

void DriverClass::SetLights(TZvOpenGL* view) {
    if (!view || !view->Lights()) return;
    GLLightsClass& lights = *view->Lights();
    lights.Light(1)->IsOn = DisplaySwitches[_SunLight];
    lights.Light(0)->IsOn = DisplaySwitches[_EyeLight];
    lights.Light(2)->IsOn = DisplaySwitches[_SpotLight];
}

void DriverClass::EnterTunnel(TZvOpenGL* view) {
    if (LightItemsHook) LightItemsHook(false);
    // Saved once: a second entry would save the tunnel lighting and lose the user's own.
    if (!tunnelLighting_) {
        savedSunLight_ = DisplaySwitches[_SunLight];
        savedEyeLight_ = DisplaySwitches[_EyeLight];
        savedSpotLight_ = DisplaySwitches[_SpotLight];
    }
    // Stays set until LeaveTunnel, independently of inTunnel_. The free modes can clear inTunnel_,
    // after which UpdateDrive may enter the same tunnel a second time.
    tunnelLighting_ = true;
    DisplaySwitches[_SunLight] = false;
    DisplaySwitches[_EyeLight] = true;
    DisplaySwitches[_SpotLight] = true;
    SetLights(view);
}

// Does nothing unless EnterTunnel ran before, because the saved switches would otherwise hold no
// user settings.
void DriverClass::LeaveTunnel(TZvOpenGL* view) {
    if (!tunnelLighting_) return;
    tunnelLighting_ = false;
    DisplaySwitches[_SunLight] = savedSunLight_;
    DisplaySwitches[_EyeLight] = savedEyeLight_;
    DisplaySwitches[_SpotLight] = savedSpotLight_;
    SetLights(view);
    if (LightItemsHook) LightItemsHook(true);
}

namespace road_driving {

// A wheel base that the road bends too tightly for is given up after this many tries.
constexpr int32_t MaxWheelBaseSteps = 100;

// The centre line at a distance and its plan direction; beyond either end straight on along the end's
// direction.
void CentreLineAt(RoadClass& road, double d, ZvPointType& point, ZvPointType& direction) {
    // For a road of length 100, a distance of 103 gives the end point moved 3 further, and -2
    // gives the start point moved back by 2. The height stays that of the end.
    const double length = road.Length;
    const double along = std::clamp(d, 0.0, length);
    point = road.PointAtDistance(along);
    direction = road.GetDirectionAt(along);
    const double norm = std::hypot(direction.x, direction.z);
    // Normalised in plan, so that the distance beyond the end is not shortened on a slope. A zero
    // direction is left alone, which avoids dividing by zero.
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

void DriverClass::MoveOnRoad(RoadPositionType& position, StartPlacementType& placement,
                             ISupportWaypointCommands* receiver, double dT) {
    // Speed is in km/h and dT in milliseconds, which gives metres: 50 km/h over 20 ms is 50 / 3600
    // * 20, about 0.28 m.
    double distance = position.speed / 60.0 / 60.0 * dT;
    // The road walk goes forwards only: a speed or a time step below zero leaves the car standing.
    if (!(distance > 0)) distance = 0;
    NavigationHelperClass().Move(position, placement, receiver, distance);
    UpdatePoints(position, placement);
}

// Computing the reference point also advances a running lane change, so this should run once per
// step. The probes work on copies and leave the caller's position and placement as they are.
void DriverClass::UpdatePoints(RoadPositionType& position, const StartPlacementType& placement) {
    float lateral = 0;
    position.referencePoint = ComputeRoadPoint(position, lateral);
    StartPlacementType probe = placement;
    probe.kind = 5;
    probe.endBehaviour = 2;
    auto pointAhead = [&](float step) {
        // No receiver is passed, so looking ahead does not carry out waypoint commands before the
        // car reaches them.
        RoadPositionType copy = position;
        NavigationHelperClass().Move(copy, probe, nullptr, std::max(step, 0.0f));
        float offset = 0;
        return ComputeRoadPoint(copy, offset);
    };
    if (placement.modelGroup == 3 && placement.wheelBase > 0) {
        const float wheelBase = placement.wheelBase;
        float step = wheelBase;
        ZvPointType candidate = pointAhead(step);
        // The walk follows the road while the wheel base is a straight line, so in a bend the
        // first try falls short. With a wheel base of 12 and a measured 11.9, the next walk is
        // 12.1. It ends within 1 cm, or keeps the last try.
        for (int32_t n = 0; n < road_driving::MaxWheelBaseSteps; ++n) {
            const float error = wheelBase - road_driving::Distance3D(candidate, position.referencePoint);
            if (std::fabs(error) < 0.01f) break;
            step += error;
            candidate = pointAhead(step);
        }
        position.lookAheadPoint = candidate;
    } else {
        position.lookAheadPoint = pointAhead(3);
    }
}

namespace road_driving {

// Where a position reads its road's lanes. A move forward that ends exactly on a station has passed it
// and counts its lanes as the stations after it do, while the road's queries read a station's own
// distance as the end of the stretch before it (two stations at one distance change the lanes there).
float LaneReadingDistance(const RoadPositionType& position) {
    // At 500 m one float step is about 0.00003 m. It affects only which lanes are read, as
    // ComputeRoadPoint takes the centre line at the unchanged distance.
    return position.direction ? std::nextafter(position.distance, HUGE_VALF) : position.distance;
}

} // namespace road_driving

// Changes the position as well: the lane change advances before the lane offset is read, so the
// point already shows the new lane position.
ZvPointType DriverClass::ComputeRoadPoint(RoadPositionType& position, float& lateralOffset) {
    RoadClass* road = position.road;
    ZV_ASSERT(road, "a road point without a road");
    const double d = position.distance;
    const float lanesAt = road_driving::LaneReadingDistance(position);
    // The positive side carries forward traffic when driving on the right and backward traffic
    // when driving on the left.
    const bool right = position.direction == road->DrivesOnRight();
    double ls, le, rs, re, ll, rl, lsh, leh, rsh, reh;
    road->GetCarriagewayEdgesAtEx(false, lanesAt, ls, le, rs, re, ll, rl, lsh, leh, rsh, reh);
    // At the end of its road the lane change waits; the offset is that of the lane it is in.
    if (!position.reachedEnd) UpdateLaneChange(position);
    lateralOffset =
        road->GetLaneOffset(right ? 1 : 0, position.lanePosition, lanesAt) + position.lateralOffset;
    double offset = 0, height = 0;
    if (right)
        RoadClass::PositiveSideLanePosition(lateralOffset, rs, re, rsh, reh, offset, height);
    else
        RoadClass::NegativeSideLanePosition(lateralOffset, ls, le, lsh, leh, offset, height);
    // A width or height that is not finite falls back to the centre line, since a NaN would spread
    // into the camera and the car's points.
    if (!std::isfinite(offset)) offset = 0;
    if (!std::isfinite(height)) height = 0;
    ZvPointType point, direction;
    road_driving::CentreLineAt(*road, d, point, direction);
    // The normal of the road direction, a quarter turn about the vertical.
    const double nx = direction.z, nz = -direction.x;
    point.x = float(point.x + nx * offset);
    point.z = float(point.z + nz * offset);
    // The position's own height is included here, which is why UpdateDrive subtracts the placement
    // height.
    point.y = float(point.y + height + position.height);
    point.w = 1;
    return point;
}

void DriverClass::UpdateLaneChange(RoadPositionType& position) {
    const int32_t lanes =
        position.road->GetLaneCount(position.direction, road_driving::LaneReadingDistance(position));
    // Checked on each call because the lane count varies along the road: a target of 3 becomes 2
    // where only two lanes remain.
    position.targetLane = std::min(std::max(position.targetLane, 1), std::max(lanes, 1));
    // The step is per call and does not depend on the elapsed time. At 100 km/h it is 0.05 lanes,
    // so one lane takes about 20 calls; at speed 0 the change stands still.
    const float rate = float(position.speed) / 2000;
    switch (position.laneChangeState) {
    case 0:
        break;
    case 1:
        position.lanePosition = std::max(position.lanePosition - rate, 1.0f);
        // Also true once the target is overshot: from 2.03 a step of 0.05 gives 1.98, which snaps
        // to lane 2 and ends the change.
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
