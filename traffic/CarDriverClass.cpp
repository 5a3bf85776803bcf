/*
 * Drives one simulated car along a chain of route entries on lane curves. Move takes the elapsed
 * milliseconds: SpeedCheck now and then chooses an acceleration from the speed limit, the bends
 * and the other cars, and DoPhysics turns it into speed, distance and a new pose. Cars on one
 * curve form a linked queue in order of distance, rearmost first, and find each other through it;
 * a car may stand in two queues at once, by link sets 0 and 1. The getters at the end take
 * spinLock for the route and pointLock_ for the published points, so that another thread can ask.
 */
#include "traffic/CarDriverClass.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "intersections/DrivingCurveDetails.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "traffic/CarInstanceClass.h"

ZV_DEFINE_ABSTRACT_CLASS(CarDriverClass, TObject)

std::atomic<bool> TrafficTraceEnabled{false};

namespace {
// 5 degrees in radians: how far the steering must come back from its extreme before the indicator
// is switched off.
constexpr float kIndicatorCancelAngle = 0.0872664626f;
constexpr int32_t kLogLines = 200;
constexpr float kLookAhead = 200;
// Lane centres closer than this in plan put two cars side by side in one place.
constexpr float kMergeSeparation = 2.5f;

// Drops the height and scales to length 1 in the x/z plane. A vertical or zero vector comes back
// as zero, not as a unit vector, so nothing is divided by zero.
ZvPointType PlanUnit(ZvPointType v) {
    v.y = 0;
    const float length = std::sqrt(v.x * v.x + v.z * v.z);
    if (length > 0) {
        v.x /= length;
        v.z /= length;
    }
    return v;
}
} // namespace

// Holds the spin lock for the guard's scope, so a getter can return straight from an expression
// that still reads the route.
CarDriverClass::RouteLock::RouteLock(std::atomic<int32_t>& l) : lock(l) {
    AcquireSpinLock(lock);
}

CarDriverClass::RouteLock::~RouteLock() {
    ReleaseSpinLock(lock);
}

CarDriverClass::CarDriverClass(TObject* carObject, float startDistance, IZvDrivableCurve* curve) {
    Car = ZvAs<CarInstanceClass>(carObject);
    ZV_ASSERT(Car, "a car driver needs a car");
    // The car is put at the tail of the queue below without the ordered search that LinkIntoCurve
    // makes, which is right only for a car at the very start of the curve.
    ZV_ASSERT(startDistance == 0, "a car driver starts at distance 0");
    ZV_ASSERT(curve, "a car driver needs a lane curve");
    ZV_ASSERT(reinterpret_cast<uintptr_t>(&spinLock) % 4 == 0, "spin lock not aligned");
    frontExtent_ = Car->GetFrontExtent();
    rearExtent_ = Car->GetRearExtent();
    log = std::make_unique<StringRingBufferClass>(kLogLines);
    // From km/h to m/s: 90 / 3.6 = 25. The car starts at its target speed, not from rest.
    p_targetSpeed = StartSpeed = float(Car->InitialSpeed / 3.6);
    p_speed = StartSpeed;
    ZvPointType direction;
    curve->DirectionAt(direction, 0);
    bodyDirection = PlanUnit(direction);
    curve->PositionAt(frontPoint, 0);
    bodyPoint = frontPoint;
    aimPoint = VectorAdd(frontPoint, bodyDirection);
    SetPoints(bodyPoint, aimPoint);
    float end = 0;
    IZvPathfinder* pathfinder = nullptr;
    curve->GetFirstPathfinder(end, pathfinder);
    AppendRouteEntry(curve, _onRoad, pathfinder, false, end, startDistance);
    // The newest car is the rearmost one of its curve.
    auto* first = static_cast<CarDriverClass*>(curve->FirstDriver());
    carAhead[0] = first;
    if (first) first->SetCarBehindOn(curve, this);
    curve->SetFirstDriver(this);
    linkedCurve_[0] = curve;
    // Comes after carAhead[0] is set, because the marks are taken from that car, which was the
    // rearmost until now.
    TakeQueueMarks(curve, 0);
}

CarDriverClass::~CarDriverClass() {
    // A driver freed with its car while still queued must not leave a dangling link behind.
    for (int32_t set = 1; set >= 0; --set)
        if (linkedCurve_[set]) UnlinkFromCurve(linkedCurve_[set], set);
    FreeChainFrom(previousEntry);
    FreeChainFrom(currentEntry);
}

// Deletes the entry and those after it, reading Next before the entry is gone. The destructor
// calls this for previousEntry and then currentEntry, so the two chains must not share an entry,
// or it would be deleted twice.
void CarDriverClass::FreeChainFrom(DrivingCurveDetailsClass* entry) {
    while (entry) {
        DrivingCurveDetailsClass* next = entry->Next;
        delete entry;
        entry = next;
    }
}

void CarDriverClass::TraceOut(const char* format, ...) {
    // Relaxed order is enough: the flag guards no other data, so a late view of it costs at most a
    // few lines of trace.
    const bool toLog = TrafficTraceEnabled.load(std::memory_order_relaxed);
    if (!debug && !toLog) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Lines longer than 1023 characters are cut, not overrun.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (debug) DebugLog(buffer);
    if (toLog) log->Add(buffer);
}

// ---------------------------------------------------------------------------
// Time step and physics

void CarDriverClass::Move(double dT) {
    // A car that finished earlier leaves its queues here and does nothing more. Until then it is
    // still linked, which is why walks over a queue have to test Finished. Set 1 goes first
    // because a car's distance on its second curve is derived from linkedCurve_[0].
    if (Finished) {
        for (int32_t set = 1; set >= 0; --set)
            if (linkedCurve_[set]) UnlinkFromCurve(linkedCurve_[set], set);
        secondCurve = nullptr;
        carAhead[0] = carAhead[1] = carBehind[0] = carBehind[1] = nullptr;
        return;
    }
    Trace("CarDriverClass.Move: %s, distanceAlongPath: %.3f", Name.c_str(), distanceAlongPath);
    // Decisions are made at intervals and p_accel holds in between. The timer is set to 200, not
    // increased by it, so the overshoot is dropped: with steps of 150 ms a decision comes every
    // second step, that is every 300 ms.
    speedCheckTimer -= dT;
    if (speedCheckTimer <= 0) {
        SpeedCheck();
        speedCheckTimer = 200;
    }
    DoPhysics(dT);
}

// Asks for a point on the route at an offset from the car's front without moving the car. A
// negative offset looks back along the way already driven, as DoPhysics does for the rear wheels.
void CarDriverClass::Probe(float distance, ZvPointType& point) {
    Advance(&point, nullptr, false, nullptr, distance);
}

// The index picks a search hint, not a distance, so looks at different ranges do not disturb each
// other's hints. SpeedCheck passes 0 to 5.
float CarDriverClass::ProbeCurveSpeed(int32_t i, float distance) {
    float curveSpeed = 0;
    Advance(nullptr, nullptr, false, &curveSpeed, distance, &probeHints_[i]);
    return curveSpeed;
}

void CarDriverClass::DoPhysics(double dT) {
    ZV_ASSERT(currentEntry, "the route chain is empty");
    const float dt = float(dT / 1000);
    const float deltaSpeed = p_accel * dt;
    // Speed is updated first and the distance uses the new value: at 10 m/s with -5 for 200 ms the
    // speed becomes 9 and the car travels 1.8. The floor of 0 keeps braking from turning into
    // reversing.
    p_speed = std::max(0.0f, p_speed + deltaSpeed);
    const float distanceToTravel = p_speed * dt;
    Trace("DoPhysics: dT=%.3g, p_accel=%.3g,deltaSpeed=%.3g,p_speed=%.3g,distanceToTravel=%.3g", dT, p_accel,
          deltaSpeed, p_speed.load(), distanceToTravel);
    ZvPointType pathDirection;
    Advance(&frontPoint, &pathDirection, true, nullptr, distanceToTravel);
    bodyPoint = frontPoint;
    // A car that finished during the move is published with its last aim point, and the steering
    // and pose work below is skipped.
    if (Finished) {
        SetPoints(bodyPoint, aimPoint);
        return;
    }
    IZvDrivableCurve* curve = currentEntry->Curve;
    // Where the move above left the entry's search.
    RoadLaneCurveClass* lane = currentEntry->LaneCurve();
    BankAngle = lane ? lane->BankAngleNear(distanceAlongPath, currentEntry->intervalHint_)
                     : curve->BankAngleAt(distanceAlongPath);
    const ModelGroupType group = Car->Model ? Car->Model->ModelGroup : ModelGroupType::_GeneralModel;
    const float W = Car->WheelBase;
    ZvPointType probe;
    if ((group == ModelGroupType::_VehicleModel || group == ModelGroupType::_CabModel) && W > 0) {
        bodyDirection = PlanUnit(bodyDirection);
        const ZvPointType path = PlanUnit(pathDirection);
        steeringAngle = PlanAngle(bodyDirection, path);
        // The front follows the path and the rear is drawn after it, so the body turns towards the
        // path in proportion to the distance covered: 2 travelled with a wheelbase of 4 and a
        // steering angle of 0.1 rad turns it about 0.05 rad. A standing car does not turn.
        const float turn = distanceToTravel * std::sin(steeringAngle) / W;
        const TPoint2D turned = Rotate2DValue(TPoint2D{bodyDirection.x, bodyDirection.z}, turn);
        bodyDirection.x = float(turned.x);
        bodyDirection.z = float(turned.y);
        if (Car->Motorcycle) {
            // The lean at which gravity balances the bend: at 10 m/s and a curvature of 0.02 it is
            // atan(2 / 9.81), about 0.2 rad.
            const float lean = std::atan(p_speed * p_speed * curve->CurvatureAt(distanceAlongPath) / 9.81f);
            const float off = std::fabs(lean - BankAngle);
            if (off > 0.5f * dt) BankAngle += std::copysign(std::min(off, 5 * dt), lean - BankAngle);
        }
        Probe(-W, probe);
        aimPoint = VectorAdd(frontPoint, VectorScale(bodyDirection, W));
        // The height of the path W behind is mirrored about the front, so the body takes the slope
        // between its axles: rear at 10 and front at 10.5 put the aim point at 11.
        aimPoint.y = 2 * frontPoint.y - probe.y;
        // Left turns give negative angles. The extreme follows the sharpest angle reached, and the
        // indicator goes off once the steering has come back from it by the cancel angle: after
        // -0.30 that happens above about -0.213.
        if (indicatorCancelArmed) {
            if (Car->LampMask & CarInstanceClass::LeftIndicatorBit) {
                steeringExtreme = std::min(steeringExtreme, steeringAngle);
                if (steeringAngle > steeringExtreme + kIndicatorCancelAngle) Car->SetLeftIndicator(false);
            } else if (Car->LampMask & CarInstanceClass::RightIndicatorBit) {
                steeringExtreme = std::max(steeringExtreme, steeringAngle);
                if (steeringAngle < steeringExtreme - kIndicatorCancelAngle) Car->SetRightIndicator(false);
            }
        }
        if (group == ModelGroupType::_CabModel && Car->TrailerModel && Car->TrailerWheelBase > 0) {
            // TrailerYaw is the angle between the cab and its trailer. The cab's turn opens it,
            // and the distance travelled then pulls the trailer straight again, the faster the
            // shorter its wheelbase.
            Car->TrailerYaw += turn;
            ZvPointType hitch, rear;
            Probe(-Car->TrailerPivot, hitch);
            Probe(-(Car->TrailerPivot + Car->TrailerWheelBase), rear);
            Car->TrailerYaw -= distanceToTravel * std::sin(Car->TrailerYaw) / Car->TrailerWheelBase;
            const float hitchLength = VectorDistance(frontPoint, hitch);
            const float trailerLength = VectorDistance(hitch, rear);
            // The pitch is the slope from hitch to front less the slope from the trailer's rear to
            // the hitch. The length tests prevent a division by zero, and the clamps keep rounding
            // from taking asin outside its range.
            if (hitchLength > 0 && trailerLength > 0)
                Car->TrailerPitch =
                    std::asin(std::clamp((frontPoint.y - hitch.y) / hitchLength, -1.0f, 1.0f)) -
                    std::asin(std::clamp((hitch.y - rear.y) / trailerLength, -1.0f, 1.0f));
        }
    } else if (group == ModelGroupType::_RailroadModel && W > 0) {
        // The chord of length W ahead; a few rounds converge, the cap only guards a degenerate curve.
        float q = W;
        for (int32_t round = 0; round < 100; ++round) {
            Probe(q, probe);
            const float f = W - VectorDistance(probe, frontPoint);
            // A chord cuts a bend short: if the probe for W = 10 lies 9.8 away in a straight line,
            // f is 0.2 and the next probe goes 0.2 further along the path.
            q += f;
            if (std::fabs(f) < 0.01f) break;
        }
        aimPoint = probe;
    } else if (!(group == ModelGroupType::_VehicleModel || group == ModelGroupType::_CabModel) ||
               !CarryOnTwoPathPoints()) {
        // The fallback when no wheelbase or body length can be used. When CarryOnTwoPathPoints
        // succeeds it has set both bodyPoint and aimPoint itself, so this must not run after it.
        Probe(3, aimPoint);
    }
    SetPoints(bodyPoint, aimPoint);
}

bool CarDriverClass::CarryOnTwoPathPoints() {
    const ThreeDeeStudioClass* model = Car->Model;
    const float length = model ? model->Maximum.z - model->Minimum.z : 0;
    // Written as a negated test so that NaN is refused as well. Nothing has been changed when this
    // returns false, so the caller can choose another pose.
    if (!(length > 0)) return false;
    // Carried near its ends, the body keeps within a bend's path where a body aimed along it from one
    // point swings out across the next lane: its ends swing out about a quarter as far as its middle cuts in.
    // Points 0.9 of the length apart left the fewest bodies in the crossings overlapping those of other
    // ways (an even swing, 0.71 apart, left ten times as many).
    const float middle = (model->Maximum.z + model->Minimum.z) / 2, half = length * 0.45f;
    ZvPointType behind, ahead;
    // Offsets are from the car's front along the route: a model reaching from z = -4 to 1 has
    // middle -1.5 and half 2.25, so the probes are at -3.75 and 0.75.
    Probe(middle - half, behind);
    Probe(middle + half, ahead);
    const ZvPointType axis = VectorSubtract(ahead, behind);
    const float span = VectorLength(axis);
    if (!(span > 0)) return false;
    const ZvPointType unit = VectorScale(axis, 1 / span);
    // The midpoint of the probes is where the body's middle belongs, but bodyPoint stands for the
    // model's origin. With middle = -1.5 the origin lies 1.5 ahead of the midpoint along the axis.
    bodyPoint = VectorAdd(VectorScale(VectorAdd(behind, ahead), 0.5f), VectorScale(unit, -middle));
    aimPoint = VectorAdd(bodyPoint, VectorScale(unit, span));
    return true;
}

// Starts from the acceleration that suits the target speed; the bends and the cars on the road can
// then only lower it. The order matters, since the checks on other cars work on the value left by
// the earlier stages.
void CarDriverClass::SpeedCheck() {
    const float maxAcceleration = Car->GetMaxAcceleration(), minAcceleration = Car->GetMinAcceleration();
    const float maxDeceleration = Car->GetMaxDeceleration(), minDeceleration = Car->GetMinDeceleration();
    if (p_speed < p_targetSpeed) {
        // Asks for as much acceleration as the car is short of its target, so 3 m/s below asks for
        // 3, within the car's limits. The lower limit keeps the last bit from being approached
        // ever more slowly.
        p_accel = std::clamp(p_targetSpeed - p_speed, minAcceleration, maxAcceleration);
    } else if (p_speed > p_targetSpeed) {
        // Decelerations are negative, so the maximum one is the lower bound of the clamp. A car 4
        // m/s too fast asks for -2 before the limits apply.
        const float d = std::clamp((p_targetSpeed - p_speed) / 2, maxDeceleration, minDeceleration);
        p_accel = std::min(p_accel, d);
    }
    // The looks are half a second of travel apart and reach three seconds ahead: at 20 m/s they
    // lie at 10, 20 and so on up to 60.
    const float step = p_speed * 0.5f;
    // A car at rest probes the one point it stands on six times over. Within its entry that is one
    // sample, read once; at the entry's end the look may choose a route, so it is asked each time.
    const bool sameLook = step == 0 && currentEntry && !(currentEntry->EndDistance - distanceAlongPath < 0);
    float curveSpeed = 0;
    for (int32_t i = 1; i <= 6; ++i) {
        if (i == 1 || !sameLook) curveSpeed = ProbeCurveSpeed(i - 1, float(i) * step);
        if (Finished) break;
        // Spreads the loss of speed over the time until the car is there: at 20 m/s, a bend
        // allowing 14 seen by the third look, 1.5 s away, needs -6 / 1.5 = -4.
        if (curveSpeed < p_speed) p_accel = std::min(p_accel, (curveSpeed - p_speed) / (float(i) * 0.5f));
    }
    Trace("SpeedCheck: p_speed=%.3g, p_targetSpeed=%.3g, p_accel=%.3g", p_speed.load(), p_targetSpeed,
          p_accel);
    // Only the crossing's own check commits a car.
    committed = 0;
    switch (DriverState) {
    case _onRoad:
    case _inTransition:
        CheckForOnRoadCollision();
        break;
    case _inIntersection:
        CheckIntersection();
        break;
    case _mustStop:
        p_accel = maxDeceleration;
        break;
    default:
        break;
    }
    // Easing off by up to 0.1 does not light the lamps, so small corrections of speed do not show
    // as braking.
    Car->SetBrakeLights(p_accel < -0.1f);
}

// Changes the target, not the current speed: the car works towards the new limit through its next
// speed decisions.
void CarDriverClass::SetSpeedLimit(int32_t kmh) {
    p_targetSpeed = StartSpeed = float(kmh / 3.6);
    Trace("SetSpeedLimit: %s: %d km/hr", Name.c_str(), kmh);
}

int32_t CarDriverClass::GetSpeedKmh() const {
    return int32_t(std::nearbyint(p_speed * 3.6));
}

float CarDriverClass::GapTime(bool useAcceleration, float gap) {
    float result;
    if (gap <= 0)
        result = 0;
    else if (p_speed < 0.01f && (p_accel < 0.01f || !useAcceleration))
        result = 1000;
    else if (std::fabs(p_accel) < 0.01f || !useAcceleration)
        result = gap / p_speed;
    else {
        // c is the square of the speed at the end of the gap. At 10 m/s with an acceleration of 2
        // and a gap of 24 it is 196, so the time is (14 - 10) / 2 = 2 s. A negative c means the
        // car would stop short; the time at constant speed is used then.
        const float c = p_speed * p_speed + 2 * gap * p_accel;
        result = c >= 0 ? (std::sqrt(c) - p_speed) / p_accel : gap / p_speed;
    }
    Trace("dTT=%g,s=%g,a=%g,result=%g", gap, p_speed.load(), p_accel, result);
    return result;
}

// From the rule that the change in squared speed is twice acceleration times distance: 10 to 0
// within 25 gives -100 / 50 = -2. With no distance left it returns a huge value instead of
// dividing by zero. The result is not held to what the car can do.
float CarDriverClass::DecelerationToStop(float speed, float targetSpeed, float distance) {
    if (distance > 0) return (targetSpeed * targetSpeed - speed * speed) / (2 * distance);
    return targetSpeed > speed ? 1e10f : -1e10f;
}

void CarDriverClass::CheckForOnRoadCollision() {
    Trace("CheckForOnRoadCollision");
    float distance = 0;
    if (CarDriverClass* inFront = FindVehicleInFront(distance)) {
        // The distance runs between the cars' reference points, so the rear of the one in front
        // and the front of this one come off: 20 with extents of 4 and 1 leaves 15. A positive
        // speed difference means this car is closing in.
        const float gap = distance - inFront->RearExtent() - FrontExtent();
        ApplyFuzzyRules(false, p_speed - inFront->p_speed, gap);
    }
    GiveWayOnJoinedLane();
}

// Grades the gap time from mTC, the shortest, to bG, the longest, and the speed difference from
// slower to faster. Neighbouring grades overlap and add up to 1, so the braking changes smoothly
// instead of jumping at a threshold. The rules then combine the grades, taking the smaller of two
// that must hold together.
void CarDriverClass::ApplyFuzzyRules(bool useAcceleration, float deltaSpeed, float gap) {
    const float gapTime = GapTime(useAcceleration, gap);
    float mTC = 0, tC = 0, jR = 0, bG = 0;
    // The plain distance is tested too, because a standing car gets a gap time of 1000 and would
    // otherwise seem to have plenty of room right behind another.
    if (gap <= 1 || gapTime <= 1)
        mTC = 1;
    else if (gapTime <= 1.5f) {
        mTC = (1.5f - gapTime) * 2;
        tC = (gapTime - 1) * 2;
    } else if (gapTime <= 2) {
        tC = (2 - gapTime) * 2;
        jR = (gapTime - 1.5f) * 2;
    } else if (gapTime <= 4) {
        jR = (4 - gapTime) / 2;
        bG = (gapTime - 2) / 2;
    } else
        bG = 1;
    float slower = 0, sameSpeed = 0, faster = 0;
    if (deltaSpeed <= -3)
        slower = 1;
    else if (deltaSpeed <= 0) {
        slower = -deltaSpeed / 3;
        sameSpeed = (deltaSpeed + 3) / 3;
    } else if (deltaSpeed <= 2) {
        sameSpeed = (2 - deltaSpeed) / 2;
        faster = deltaSpeed / 2;
    } else
        faster = 1;
    // Example: a gap time of 1.75 gives tC = jR = 0.5, and a speed difference of 1 gives sameSpeed
    // = faster = 0.5. Then brake and reduce reach 1 and brakeHard 0.5, so braking is -5 - 10 =
    // -15.
    float brake = 0, brakeHard = 0, reduce = 0;
    if (jR > 0) {
        brake = std::min(faster, jR);
        reduce = std::min(sameSpeed, jR);
    }
    if (tC > 0) {
        reduce += tC;
        brake += std::min(sameSpeed, tC);
        brakeHard = std::min(faster, tC);
    }
    // Any share of mTC takes away the whole of a positive acceleration and brakes hard, even when
    // the car in front is pulling away.
    if (mTC > 0) {
        reduce = 1;
        brakeHard = std::max(mTC, brakeHard);
    }
    const float braking = -5 * brake - 20 * brakeHard;
    // A car already braking harder keeps its value. Otherwise a positive acceleration is first cut
    // by reduce and the braking added: 2 with reduce 0.5 and braking -1 comes to 0.
    if (braking < -0.001f && braking < p_accel)
        p_accel = p_accel > 0 ? p_accel * (1 - reduce) + braking : braking;
    else if (reduce > 0.001f && p_accel > 0)
        p_accel *= 1 - reduce;
    Trace("ApplyFuzzyRules: gap=%.3g, gapTime=%.3g, p_speed=%.3g, deltaSpeed=%.3g, (mTC=%.3g,tC=%.3g,jR=%.3g,"
          "bG=%.3g), (slower=%.3g,sameSpeed=%.3g,faster=%.3g), (brake=%.3g,brakeHard=%.3g), braking=%.3g, "
          "accel=%.3g",
          gap, gapTime, p_speed.load(), deltaSpeed, mTC, tC, jR, bG, slower, sameSpeed, faster, brake,
          brakeHard, braking, p_accel);
}

// ---------------------------------------------------------------------------
// The car in front

CarDriverClass* CarDriverClass::FindVehicleInFront(float& distance) {
    return FindVehicleInFront(distance, true);
}

// Returns the nearest car ahead and its distance, or null and 0. letCarsBy adds the cars on the
// lane being joined; KeepsBehind must pass false, because the search of that lane calls
// KeepsBehind itself and the two would recurse.
CarDriverClass* CarDriverClass::FindVehicleInFront(float& distance, bool letCarsBy) {
    CarDriverClass* result = nullptr;
    float best = 0;
    auto consider = [&](CarDriverClass* candidate, float at) {
        if (candidate && candidate != this && (!result || at < best)) {
            result = candidate;
            best = at;
        }
    };
    if (DriverState == _inTransition && currentEntry) {
        IZvDrivableCurve* curve = currentEntry->Curve;
        float at = 0;
        IZvPathfinder* behind = nullptr;
        // The pathfinder just passed knows the other routes leading out of it. Cars on those run
        // beside this one and stand in other queues, so the walk along this car's own route would
        // miss them.
        curve->PreviousPathfinder(at, behind, distanceAlongPath);
        auto* lanePathfinder = ZvQuery<IZvRoadLanePathfinder>(behind);
        ZV_ASSERT(lanePathfinder, "Previous pathfinder is not a roadlanepathfinder, _inTransition");
        const uint8_t kind = lanePathfinder->Kind();
        // The first stretch of route r out of the entry behind, if it has one on a curve.
        const auto firstSegment = [behind](int32_t r, IZvPathProbability*& route,
                                           PathDefinitionType& segment) {
            behind->GetRoute(r, route);
            if (!route || route->SegmentCount() < 1) return false;
            route->GetSegment(1, segment);
            return segment.Curve != nullptr;
        };
        const float ownRoad = curve->RoadDistanceAt(distanceAlongPath);
        if (kind == 0 || kind == 4 || kind == 5) {
            IZvDrivableCurve* target = kind == 5 ? nullptr : FindTransitionTarget();
            if (kind == 5)
                for (int32_t r = 1; r <= behind->RouteCount() && !target; ++r) {
                    IZvPathProbability* route = nullptr;
                    PathDefinitionType segment;
                    if (!firstSegment(r, route, segment) || route->Weight() != 0) continue;
                    if (segment.Curve->EndLane() == curve->EndLane()) target = segment.Curve;
                }
            if (target && linkedCurve_[1] == target && carAhead[1]) {
                float gap = carAhead[1]->currentEntry ? carAhead[1]->GetRoadDistanceUnlocked() - ownRoad : 0;
                // Road distance falls in the direction of travel on a curve that is not forwards:
                // this car at 100 and the other at 90 give -10, turned into 10 ahead.
                if (!curve->IsForwards()) gap = -gap;
                consider(carAhead[1], gap);
            }
        }
        if (kind != 0) {
            // Cars on neighbouring routes are compared by how far each is into its own stretch:
            // with this car 30 in, one that is 45 into another route counts as 15 ahead.
            const float progress = distanceAlongPath - currentEntry->StartDistance;
            for (int32_t r = 1; r <= behind->RouteCount(); ++r) {
                IZvPathProbability* route = nullptr;
                PathDefinitionType segment;
                if (!firstSegment(r, route, segment)) continue;
                if (kind == 4 && route->Weight() == 0 && segment.Curve->EndLane() != curve->EndLane())
                    continue;
                if (kind == 5 && segment.Curve->StartLane() != curve->StartLane()) continue;
                const float limit = segment.StartDistance + progress;
                auto* c = static_cast<CarDriverClass*>(segment.Curve->FirstDriver());
                while (c && c->DistanceOnCurve(segment.Curve) < limit)
                    c = c->NextCarOn(segment.Curve);
                if (c && c != this)
                    consider(c, c->DistanceOnCurve(segment.Curve) - segment.StartDistance - progress);
            }
        }
        // Cars crossing into this car's lane from the other routes, once past their line, are in front of
        // it where they will join.
        for (int32_t r = 1; r <= behind->RouteCount(); ++r) {
            IZvPathProbability* route = nullptr;
            PathDefinitionType segment;
            if (!firstSegment(r, route, segment) || segment.Curve == curve) continue;
            for (auto* c = static_cast<CarDriverClass*>(segment.Curve->FirstDriver()); c;
                 c = c->NextCarOn(segment.Curve)) {
                if (c == this || c->Finished || c->JoinedCurve() != curve || !c->PastMergeLine()) continue;
                const float there = c->PlaceOnJoinedCurve();
                if (there >= distanceAlongPath) consider(c, there - distanceAlongPath);
            }
        }
        float beside = 0;
        if (letCarsBy)
            if (CarDriverClass* c = FindCarAheadOnJoinedLane(beside)) consider(c, beside);
        Trace("FindVehicleInFront:_inTransition: result=%s,distanceAhead=%.3g",
              result ? result->Name.c_str() : "nil", best);
    }

    // Walks the route entry by entry and stops at the first stretch with a car on it, since later
    // ones lie further off. Cars found beside this one above still compete, so the nearest of them
    // all wins.
    float range = kLookAhead, travelled = 0;
    bool onCurrent = true;
    for (DrivingCurveDetailsClass* entry = currentEntry; entry && range > 0; entry = entry->Next) {
        IZvDrivableCurve* curve = entry->Curve;
        const float from = onCurrent ? distanceAlongPath : entry->StartDistance;
        CarDriverClass* candidate = onCurrent ? carAhead[linkedCurve_[0] == curve ? 0 : 1]
                                              : FirstCarAtOrBeyond(curve, entry->StartDistance);
        // The queue may run on past the place where the route leaves this curve, and a car beyond
        // EndDistance is not in the way.
        if (candidate && candidate->DistanceOnCurve(curve) <= entry->EndDistance) {
            const float at = candidate->DistanceOnCurve(curve) - from + travelled;
            // The look-ahead counts from the car, so the whole distance is held against it.
            if (at < kLookAhead) {
                consider(candidate, at);
                Trace("FindVehicleInFront: result=%s,distanceAhead=%.3g", candidate->Name.c_str(), at);
            } else
                Trace("FindVehicleInFront: result=nil");
            distance = best;
            return result;
        }
        const float rest = entry->EndDistance - from;
        range -= rest;
        travelled += rest;
        onCurrent = false;
        if (IZvPathfinder* pathfinder = entry->EndPathfinder) {
            bool hit = false;
            // Looks at each route out of the pathfinder, not just the one in this car's chain. A
            // car found on any of them ends the walk, even if it is too far away to count.
            for (int32_t r = 1; r <= pathfinder->RouteCount(); ++r) {
                IZvPathProbability* route = nullptr;
                pathfinder->GetRoute(r, route);
                if (!route || route->SegmentCount() < 1) continue;
                PathDefinitionType segment;
                route->GetSegment(1, segment);
                if (!segment.Curve) continue;
                CarDriverClass* c = FirstCarAtOrBeyond(segment.Curve, segment.StartDistance);
                if (!c) continue;
                hit = true;
                const float at = c->DistanceOnCurve(segment.Curve) - segment.StartDistance + travelled;
                if (at < kLookAhead) consider(c, at);
                Trace("FindVehicleInFront: result=%s, on path %d", c->Name.c_str(), r);
            }
            if (hit) {
                distance = best;
                return result;
            }
        }
    }
    Trace("FindVehicleInFront: result=%s,distanceAhead=%.3g: final", result ? result->Name.c_str() : "nil",
          best);
    distance = best;
    return result;
}

// Null unless the car is changing to another curve. PlaceOnJoinedCurve, PastMergeLine and
// MergeLine use currentEntry->Next without a test, so this has to be asked first and found not
// null.
IZvDrivableCurve* CarDriverClass::JoinedCurve() const {
    if (DriverState != _inTransition || !currentEntry) return nullptr;
    DrivingCurveDetailsClass* next = currentEntry->Next;
    return next && next->Curve != currentEntry->Curve ? next->Curve : nullptr;
}

// The two curves measure distance each in its own way; road distance is the scale they share, so
// the place is converted through it.
float CarDriverClass::PlaceOnJoinedCurve() {
    return currentEntry->Next->Curve->CurveDistanceAtRoadDistance(
        currentEntry->Curve->RoadDistanceAt(distanceAlongPath));
}

bool CarDriverClass::PastMergeLine() {
    return distanceAlongPath + FrontExtent() >= MergeLine();
}

bool CarDriverClass::KeepsBehind(CarDriverClass* other) {
    float distance = 0;
    return FindVehicleInFront(distance, false) == other;
}

// Gives the first car on the joined lane that is level with this one or ahead of it, but short of
// the join, so that this car can drop in behind it.
CarDriverClass* CarDriverClass::FindCarAheadOnJoinedLane(float& distance) {
    IZvDrivableCurve* joined = JoinedCurve();
    if (!joined) return nullptr;
    const float at = PlaceOnJoinedCurve();
    const float join = currentEntry->Next->StartDistance;
    for (auto* c = static_cast<CarDriverClass*>(joined->FirstDriver()); c; c = c->NextCarOn(joined)) {
        const float there = c->DistanceOnCurve(joined);
        // Past the join the walk along the route finds it.
        if (there >= join) break;
        // A car that keeps behind this one, here or through a queue on this car's lane, is not followed:
        // two cars must never wait for each other.
        if (there < at || c == this || c->Finished || c->LinkedCurve(1) == currentEntry->Curve ||
            c->KeepsBehind(this))
            continue;
        distance = there - at;
        return c;
    }
    return nullptr;
}

// The last point of the stretch where the two lanes are still far enough apart for cars to stand
// side by side. With separations of 3.5, 2.6 and 1.0 at 10, 20 and 30, the search from the far end
// stops at 20. If no point qualifies, the line is the start of the stretch.
float CarDriverClass::MergeLine() {
    DrivingCurveDetailsClass* entry = currentEntry;
    IZvDrivableCurve* current = entry->Curve;
    IZvDrivableCurve* joined = entry->Next->Curve;
    // The line depends only on the stretch: asked every speed decision, worked out once.
    MergeLineKey key{current, joined, entry->StartDistance, entry->EndDistance};
    if (key == mergeLineKey_) return mergeLine_;
    // Key and fallback are stored before the search, so each way out leaves a result that matches
    // the key.
    mergeLineKey_ = key;
    mergeLine_ = entry->StartDistance;
    RoadLaneCurveClass* lane = entry->LaneCurve();
    if (!lane) return mergeLine_;
    for (int32_t k = lane->LastPointIndex(); k >= lane->FirstPointIndex(); --k) {
        const float d = lane->PointDistance(k);
        if (d > entry->EndDistance) continue;
        if (d <= entry->StartDistance) break;
        ZvPointType mine, theirs;
        current->PositionAt(mine, d);
        joined->PositionAt(theirs, joined->CurveDistanceAtRoadDistance(current->RoadDistanceAt(d)));
        const float dx = mine.x - theirs.x, dz = mine.z - theirs.z;
        if (dx * dx + dz * dz >= kMergeSeparation * kMergeSeparation) {
            mergeLine_ = d;
            break;
        }
    }
    return mergeLine_;
}

void CarDriverClass::GiveWayOnJoinedLane() {
    IZvDrivableCurve* joined = JoinedCurve();
    if (!joined) return;
    const float at = PlaceOnJoinedCurve();
    const float speed = p_speed;
    // How long this car needs from here to where it joins, at full acceleration up to its target speed.
    const float toJoin = currentEntry->EndDistance - distanceAlongPath;
    const float a = Car->GetMaxAcceleration(), top = std::max(p_targetSpeed, speed);
    // At 10 m/s with a target of 20 and an acceleration of 2, the ramp takes 5 s and 75 of
    // distance. A join 24 away is reached within it, after (14 - 10) / 2 = 2 s; one 115 away takes
    // 5 + 40 / 20 = 7 s.
    const float rampTime = (top - speed) / a, rampDistance = (speed + top) / 2 * rampTime;
    const float timeToJoin = rampDistance >= toJoin
                                 ? (std::sqrt(speed * speed + 2 * a * toJoin) - speed) / a
                                 : rampTime + (top > 0 ? (toJoin - rampDistance) / top : 0);
    for (auto* c = static_cast<CarDriverClass*>(joined->FirstDriver()); c; c = c->NextCarOn(joined)) {
        const float there = c->DistanceOnCurve(joined);
        // The queue runs from the rear, so the cars that follow are level or ahead and are left to
        // the search for the car in front.
        if (there >= at) break;
        if (c == this || c->Finished || c->LinkedCurve(1) == currentEntry->Curve) continue;
        // Let by a car that would reach this one before it has joined, with a second to spare.
        const float room = at - there - c->FrontExtent() - RearExtent();
        // A car coming up at 10 m/s with 1.5 s to the join needs 25 of room; with 30 it is no
        // hindrance.
        if (room > c->p_speed * (timeToJoin + 1)) continue;
        const float line = MergeLine();
        // Measured from the car's front. At 10 m/s with 20 left, stopping takes 100 / 40 = 2.5,
        // and a car that cannot brake that hard carries on.
        const float toLine = line - distanceAlongPath - FrontExtent();
        // Past the line, or unable to stop before it: the car goes on.
        if (toLine < 0 ||
            (toLine > 0.01f ? speed * speed / (2 * toLine) > -Car->GetMaxDeceleration() : speed > 0.5f))
            return;
        // The other car already follows this one and will hold back, so stopping for it would
        // leave both waiting.
        if (c->KeepsBehind(this)) continue;
        p_accel = std::min(p_accel,
                           toLine > 0.01f ? DecelerationToStop(speed, 0, toLine) : Car->GetMaxDeceleration());
        Trace("GiveWayOnJoinedLane: to %s, line=%.3g, room=%.3g", c->Name.c_str(), line, room);
        return;
    }
}

// ---------------------------------------------------------------------------
// Queues

CarDriverClass* CarDriverClass::FirstCarAtOrBeyond(IZvDrivableCurve* curve, float from) {
    auto* rearmost = static_cast<CarDriverClass*>(curve->FirstDriver());
    // No search is needed when the rearmost car is already far enough along. This car itself is
    // never the answer, so it does not end the search here.
    if (!rearmost || (rearmost != this && !(rearmost->DistanceOnCurve(curve) < from))) return rearmost;
    // The marks remember where earlier searches from the same distance ended, so a repeated look
    // starts near its answer instead of at the tail. They are kept by the rearmost car, the one
    // that can be reached straight from the curve.
    std::unique_ptr<QueueMarksType>& marks = rearmost->queueMarks_[rearmost->CurveLinkIndex(curve)];
    if (!marks) marks = std::make_unique<QueueMarksType>();
    int32_t k = 0;
    while (k < QueueMarksType::kCount && !(marks->car[k] && marks->from[k] == from))
        ++k;
    CarDriverClass* c = rearmost;
    if (k < QueueMarksType::kCount) {
        // The queue runs in order of distance: back to the first car at or beyond it, then forward as a
        // walk from the rearmost car goes.
        c = marks->car[k];
        for (CarDriverClass* b;
             (b = c->carBehind[c->CurveLinkIndex(curve)]) && !(b->DistanceOnCurve(curve) < from);)
            c = b;
    } else {
        // No mark for this distance yet: the slots are reused in turn, and the walk starts at the
        // rearmost car.
        k = marks->next;
        marks->next = (k + 1) % QueueMarksType::kCount;
        marks->from[k] = from;
    }
    CarDriverClass* last = c;
    while (c && (c == this || c->DistanceOnCurve(curve) < from)) {
        last = c;
        c = c->NextCarOn(curve);
    }
    // When no car lies that far along, the last one passed is remembered, so the next search still
    // starts near the front of the queue.
    marks->car[k] = c ? c : last;
    return c;
}

// To be called once this car has become the rearmost, since FirstCarAtOrBeyond looks for the marks
// there. With no car ahead the queue was empty and there is nothing to take.
void CarDriverClass::TakeQueueMarks(IZvDrivableCurve* curve, int32_t linkSet) {
    if (CarDriverClass* ahead = carAhead[linkSet])
        queueMarks_[linkSet] = std::move(ahead->queueMarks_[ahead->CurveLinkIndex(curve)]);
}

// Keeps the marks usable when this car leaves. If it was the rearmost they move to the car ahead,
// and a mark that names it is turned to a neighbour, as it would otherwise point to a car that may
// be freed. Either neighbour will do, because the search can correct itself in both directions.
void CarDriverClass::HandOnQueueMarks(IZvDrivableCurve* curve, int32_t linkSet, CarDriverClass* behind,
                                      CarDriverClass* ahead) {
    CarDriverClass* rearmost = behind ? static_cast<CarDriverClass*>(curve->FirstDriver()) : ahead;
    if (rearmost) {
        std::unique_ptr<QueueMarksType>& marks = rearmost->queueMarks_[rearmost->CurveLinkIndex(curve)];
        if (!behind) marks = std::move(queueMarks_[linkSet]);
        if (marks)
            for (CarDriverClass*& car : marks->car)
                if (car == this) car = behind ? behind : ahead;
    }
    queueMarks_[linkSet].reset();
}

void CarDriverClass::NotLinkedTo() {
    ZvAssertFail("invalid path", __FILE__, __LINE__);
}

// distanceAlongPath belongs to the curve of set 0, so that set must be linked for this to work.
float CarDriverClass::DistanceOnSecondCurve(IZvDrivableCurve* curve) {
    IZvDrivableCurve* current = linkedCurve_[0];
    return curve->CurveDistanceAtRoadDistance(current->RoadDistanceAt(distanceAlongPath));
}

void CarDriverClass::SetCarAheadOn(IZvDrivableCurve* curve, CarDriverClass* driver) {
    carAhead[CurveLinkIndex(curve)] = driver;
}

void CarDriverClass::SetCarBehindOn(IZvDrivableCurve* curve, CarDriverClass* driver) {
    carBehind[CurveLinkIndex(curve)] = driver;
}

void CarDriverClass::LinkIntoCurve(IZvDrivableCurve* curve, int32_t linkSet, float distance) {
    ZV_ASSERT(linkSet == 0 || linkSet == 1, "invalid link set");
    // A set holds one curve, and the two sets never hold the same one, or CurveLinkIndex could not
    // tell which links are meant.
    ZV_ASSERT(!linkedCurve_[linkSet] && linkedCurve_[1 - linkSet] != curve, "already queued on a curve");
    CarDriverClass* behind = nullptr;
    auto* ahead = static_cast<CarDriverClass*>(curve->FirstDriver());
    // Stops at the first car not short of the distance: with cars at 10, 30 and 50, a car entering
    // at 30 goes between the first two, so on a tie the newcomer is behind.
    while (ahead && ahead->DistanceOnCurve(curve) < distance) {
        behind = ahead;
        ahead = ahead->NextCarOn(curve);
    }
    linkedCurve_[linkSet] = curve;
    carBehind[linkSet] = behind;
    carAhead[linkSet] = ahead;
    if (behind)
        behind->SetCarAheadOn(curve, this);
    else
        curve->SetFirstDriver(this);
    if (ahead) ahead->SetCarBehindOn(curve, this);
    if (!behind) TakeQueueMarks(curve, linkSet);
}

void CarDriverClass::UnlinkFromCurve(IZvDrivableCurve* curve, int32_t linkSet) {
    ZV_ASSERT(CurveLinkIndex(curve) == linkSet, "invalid path");
    CarDriverClass* behind = carBehind[linkSet];
    CarDriverClass* ahead = carAhead[linkSet];
    if (behind)
        behind->SetCarAheadOn(curve, ahead);
    else {
        ZV_ASSERT(curve->FirstDriver() == this, "a car without a car behind is not the curve's first driver");
        curve->SetFirstDriver(ahead);
    }
    if (ahead) ahead->SetCarBehindOn(curve, behind);
    HandOnQueueMarks(curve, linkSet, behind, ahead);
    carAhead[linkSet] = carBehind[linkSet] = nullptr;
    // An empty set is what LinkIntoCurve demands and what Move and the destructor test, so a car
    // is not unlinked twice.
    linkedCurve_[linkSet] = nullptr;
}

void CarDriverClass::CheckDriverOrder(CarDriverClass*& last, CarDriverClass*& lastUnfinished) {
    IZvDrivableCurve* curve = linkedCurve_[0];
    ZV_ASSERT(curve && !carBehind[0], "the queue check starts at the rearmost car");
    last = this;
    lastUnfinished = Finished ? nullptr : this;
    // Finished cars are left out of the order check. The very low start value lets the first
    // unfinished car pass whatever its distance, and lastUnfinished stays null if there is none.
    float previous = Finished ? -1e30f : DistanceOnCurve(curve);
    for (CarDriverClass* c = carAhead[0]; c; c = c->NextCarOn(curve)) {
        last = c;
        if (c->Finished) continue;
        const float at = c->DistanceOnCurve(curve);
        ZV_ASSERT(at >= previous, "cars out of order on a lane curve");
        previous = at;
        lastUnfinished = c;
    }
}

// ---------------------------------------------------------------------------
// Queries of the user-interface thread

float CarDriverClass::GetRoadDistanceUnlocked() {
    // Takes no lock, so it can be used where RouteLock is already held and from the driving code.
    // currentEntry must not be null.
    return currentEntry->Curve->RoadDistanceAt(distanceAlongPath);
}

bool CarDriverClass::IsInTunnel() {
    // The lock covers both the test of currentEntry and its use, so the entry cannot be replaced
    // in between by code that takes the same lock. Without an entry the getters answer with false,
    // 0 or an empty name.
    RouteLock guard(spinLock);
    return currentEntry && currentEntry->Curve->RoadFlagAt(distanceAlongPath);
}

double CarDriverClass::GetRoadLength() {
    RouteLock guard(spinLock);
    return currentEntry ? currentEntry->Curve->RoadLength() : 0;
}

double CarDriverClass::GetRoadDistance() {
    RouteLock guard(spinLock);
    return currentEntry ? GetRoadDistanceUnlocked() : 0;
}

std::string CarDriverClass::GetRoadName() {
    RouteLock guard(spinLock);
    std::string result;
    if (currentEntry) currentEntry->Curve->RoadName(result);
    return result;
}

int32_t CarDriverClass::GetLane() {
    RouteLock guard(spinLock);
    return currentEntry ? currentEntry->Curve->LaneAt(distanceAlongPath) : 0;
}

bool CarDriverClass::IsForward() {
    RouteLock guard(spinLock);
    return currentEntry && currentEntry->Curve->IsForwards();
}

ZvPointType CarDriverClass::GetFrontPoint() const {
    std::lock_guard<std::mutex> guard(pointLock_);
    return publishedFront_;
}

ZvPointType CarDriverClass::GetAimPoint() const {
    std::lock_guard<std::mutex> guard(pointLock_);
    return publishedAim_;
}

// Copies both points under one lock, so they belong to the same step. Calling GetFrontPoint and
// GetAimPoint in turn could mix two steps.
void CarDriverClass::GetPoints(ZvPointType& front, ZvPointType& aim) const {
    std::lock_guard<std::mutex> guard(pointLock_);
    front = publishedFront_;
    aim = publishedAim_;
}

// DoPhysics works on its own points and hands them over here as a finished pair, so a reader does
// not see a pose half worked out.
void CarDriverClass::SetPoints(const ZvPointType& front, const ZvPointType& aim) {
    std::lock_guard<std::mutex> guard(pointLock_);
    publishedFront_ = front;
    publishedAim_ = aim;
}
