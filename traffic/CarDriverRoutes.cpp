// How a traffic car moves along its route chain, picks routes, changes lanes and behaves at intersections.
#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "intersections/DrivingCurveDetails.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionTerminal.h"
#include "platform/ZvAssert.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

namespace {

// Route and segment indexes start at 1. The result is null when the pathfinder has no such route,
// the route has no segments or its first segment has no curve. In that last case "first" has
// already been overwritten, so callers may use it only after a non-null result.
IZvPathProbability* RouteAt(IZvPathfinder* pathfinder, int32_t index, PathDefinitionType& first) {
    IZvPathProbability* route = nullptr;
    pathfinder->GetRoute(index, route);
    if (!route || route->SegmentCount() < 1) return nullptr;
    route->GetSegment(1, first);
    return first.Curve ? route : nullptr;
}

IZvRoadLanePathfinder* LanePathfinder(IZvPathfinder* pathfinder) {
    return ZvQuery<IZvRoadLanePathfinder>(pathfinder);
}

// The intersection that owns the entry's curve; our own intersection lane curves hold it.
TObject* OwningIntersection(DrivingCurveDetailsClass* entry) {
    // Our own curves answer from the relations they hold. For other curves the owner is searched
    // for from the curve's object, and a curve that is not such an object has no owner.
    if (IntersectionRoadLaneCurveClass* own = entry->IntersectionLaneCurve())
        return own->HeldRelations().intersection;
    IZvDrivableCurve* curve = entry->Curve;
    auto* object = curve ? ZvAs<InterfacedObjectClass>(curve->GetObject()) : nullptr;
    return object ? object->FindOwner<IntersectionDriveBaseClass>() : nullptr;
}
} // namespace

// Takes the lowest-numbered route whose first segment lies on the curve and leaves that segment
// with the caller, who reads its start and end distances. After a null result the segment may
// still hold the data of a route that did not match.
IZvPathProbability* CarDriverClass::RouteOnto(IZvPathfinder* pathfinder, IZvDrivableCurve* curve,
                                              PathDefinitionType& segment) {
    for (int32_t r = 1; r <= pathfinder->RouteCount(); ++r)
        if (IZvPathProbability* route = RouteAt(pathfinder, r, segment); route && segment.Curve == curve)
            return route;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The chain

DrivingCurveDetailsClass* CarDriverClass::AppendRouteEntry(IZvDrivableCurve* curve, uint8_t kind,
                                                           IZvPathfinder* nextPathfinder, bool lookUpEnd,
                                                           float end, float start) {
    // Adds one stretch at the tail of the chain. With lookUpEnd set, the end distance and end
    // pathfinder come from the curve itself, and the passed end and nextPathfinder are ignored.
    auto* entry = new DrivingCurveDetailsClass;
    entry->Curve = curve;
    entry->SegmentKind = kind;
    entry->StartDistance = start;
    if (lookUpEnd) {
        float found = 0;
        IZvPathfinder* pathfinder = nullptr;
        curve->NextPathfinder(found, pathfinder, start);
        // A pathfinder where the stretch starts is the one the car has just passed.
        if (pathfinder && found <= start + 0.001f) curve->NextPathfinder(found, pathfinder, found);
        entry->EndDistance = found;
        entry->EndPathfinder = pathfinder;
    } else {
        entry->EndDistance = end;
        entry->EndPathfinder = nextPathfinder;
    }
    // An empty chain is recognised by a null lastEntry, so whoever frees the tail must also reset
    // lastEntry. A stale pointer here would hang the new entry onto freed memory.
    if (lastEntry)
        lastEntry->Next = entry;
    else
        currentEntry = entry;
    lastEntry = entry;
    return entry;
}

// Appends every segment of the chosen route to the chain and returns the first of the new entries.
// Null means that no route can be followed and nothing was appended. Advance takes that as the end
// of the car's route.
DrivingCurveDetailsClass* CarDriverClass::ChooseRoute(IZvPathfinder* pathfinder) {
    const int32_t count = pathfinder->RouteCount();
    int32_t index = 0;
    if (OnChooseRoute) {
        OnChooseRoute(this, pathfinder, index);
        // A plug-in's index outside the routes cannot be followed: it means no route.
        if (index != 0 && (index < 1 || index > count)) return nullptr;
    }
    if (index == 0) {
        // A single route with a positive weight is taken without drawing a random number.
        IZvPathProbability* only = nullptr;
        if (count == 1) pathfinder->GetRoute(1, only);
        if (only && only->Weight() > 0)
            index = 1;
        else {
            // Draws by weight: r is used up route by route until it fits into one. With weights 3,
            // 0 and 5 and r = 4, the first route leaves r = 1, the second is passed over because 1
            // is more than 0, and the third is taken. Since r drops only when it exceeds the
            // weight, it stays at 1 or more, and a route of weight 0 is not picked.
            int32_t r = Random(pathfinder->TotalWeight()) + 1;
            index = 1;
            for (; index <= count; ++index) {
                IZvPathProbability* route = nullptr;
                pathfinder->GetRoute(index, route);
                const int32_t weight = route ? route->Weight() : 0;
                if (r <= weight) break;
                r -= weight;
            }
        }
    }
    // Reached with an index past the last route when there are no routes at all, or when the
    // weights of the routes add up to less than the number drawn.
    if (index > count) return nullptr;
    IZvPathProbability* route = nullptr;
    pathfinder->GetRoute(index, route);
    ZV_ASSERT(route && route->SegmentCount() >= 1, "a route without segments");
    DrivingCurveDetailsClass* first = nullptr;
    for (int32_t i = 1; i <= route->SegmentCount(); ++i) {
        PathDefinitionType segment;
        route->GetSegment(i, segment);
        ZV_ASSERT(segment.Curve, "a route segment without a curve");
        // Only the last segment may have its end looked up on the curve, and only if the route
        // names no pathfinder for it. The segments before it keep the distances the route gives
        // them, as the next entry follows on directly.
        const bool lookUp = i == route->SegmentCount() && !segment.NextPathfinder;
        DrivingCurveDetailsClass* entry =
            AppendRouteEntry(segment.Curve, segment.Flag, segment.NextPathfinder, lookUp, segment.EndDistance,
                             segment.StartDistance);
        if (!first) first = entry;
    }
    return first;
}

void CarDriverClass::FreePreviousEntry() {
    delete previousEntry;
    previousEntry = nullptr;
}

void CarDriverClass::LeaveLaneNetwork() {
    // The user-interface thread reads the route under this lock.
    RouteLock guard(spinLock);
    DropRoute();
}

// Takes no lock itself: both LeaveLaneNetwork and Advance call it with the spin lock held. The
// entry behind the car is freed on its own, because its Next link was cut when the car left it and
// the chain from currentEntry does not reach it.
void CarDriverClass::DropRoute() {
    for (int32_t set = 1; set >= 0; --set)
        if (linkedCurve_[set]) UnlinkFromCurve(linkedCurve_[set], set);
    secondCurve = nullptr;
    FreePreviousEntry();
    FreeChainFrom(currentEntry);
    // Both ends are cleared together, since AppendRouteEntry tells an empty chain by lastEntry and
    // the queries tell a car without a route by currentEntry.
    currentEntry = lastEntry = nullptr;
    Finished = 1;
}

// The asked-for values of the curve at a distance: one search on our own lane curves, the interface's
// calls on a plug-in's.
void CarDriverClass::Sample(DrivingCurveDetailsClass* entry, float distance, ZvPointType* point,
                            ZvPointType* direction, float* curveSpeed, int32_t* hint) {
    // The interval hint matters for our own lane curves alone. Without one from the caller, the
    // search uses and moves the hint kept in the entry.
    if (RoadLaneCurveClass* lane = entry->LaneCurve()) {
        lane->SampleAt(distance, point, direction, curveSpeed, hint ? hint : &entry->intervalHint_);
        return;
    }
    if (point) entry->Curve->PositionAt(*point, distance);
    if (direction) entry->Curve->DirectionAt(*direction, distance);
    if (curveSpeed) *curveSpeed = entry->Curve->CurveSpeedAt(distance);
}

// A negative distance looks back and returns without moving the car, even when commit is set. A
// look ahead leaves the car in place but can still lengthen the chain through ChooseRoute. The
// entries stay, so the later move follows the same route that the look has seen.
void CarDriverClass::Advance(ZvPointType* point, ZvPointType* direction, bool commit, float* curveSpeed,
                             float distance, int32_t* hint) {
    ZV_ASSERT(currentEntry, "the route chain is empty");
    // Past either end of the chain the point runs on along the end's direction.
    auto beyond = [point, direction, curveSpeed](DrivingCurveDetailsClass* from, float at, float rest) {
        if (point || direction) {
            ZvPointType end, dir;
            // The direction is sampled even when only the point is wanted, because the point is
            // found by going "rest" along it. A negative rest goes backwards, as the look behind
            // the car needs.
            Sample(from, at, point ? &end : nullptr, &dir, nullptr);
            // Lane directions are chords between points, not unit vectors.
            dir = VectorNormalise(dir);
            if (point) *point = VectorAdd(end, VectorScale(dir, rest));
            if (direction) *direction = dir;
        }
        if (curveSpeed) *curveSpeed = LaneCurveNoSpeedLimit;
    };
    if (distance < 0) {
        // A probe behind the car: never committed.
        const float at = distanceAlongPath + distance;
        DrivingCurveDetailsClass* entry = currentEntry;
        if (at >= entry->StartDistance) {
            Sample(entry, at, point, direction, curveSpeed);
            return;
        }
        // Carries the shortfall over to the entry behind. With the car at 12 on an entry that
        // starts at 10, a look of -5 gives 7, which is 3 short of the start. If the previous entry
        // ends at 80, the point lies at 77 on it.
        const float onPrevious =
            previousEntry ? previousEntry->EndDistance + (at - entry->StartDistance) : -1;
        if (previousEntry && onPrevious >= previousEntry->StartDistance) {
            Sample(previousEntry, onPrevious, point, direction, curveSpeed);
            return;
        }
        // Neither entry reaches back far enough, so the point runs on from the start of the
        // earliest one. short_ is negative here, which takes the point backwards from that start.
        DrivingCurveDetailsClass* from = previousEntry ? previousEntry : entry;
        const float short_ = previousEntry ? onPrevious - from->StartDistance : at - entry->StartDistance;
        beyond(from, from->StartDistance, short_);
        return;
    }

    DrivingCurveDetailsClass* entry = currentEntry;
    float position = distanceAlongPath;
    float rest = distance;
    bool ended = false;
    // Uses up the distance entry by entry. From 95 on an entry that ends at 100, a distance of 8
    // leaves 3 for the next one; if that starts at 10, the car reaches 13. A car that lands
    // exactly on the end stays on the entry, as the comparison is strict.
    while (entry->EndDistance - position < rest) {
        rest -= entry->EndDistance - position;
        DrivingCurveDetailsClass* next = entry->Next;
        // A route is chosen only where the chain has run out. Entries chosen by an earlier look
        // are followed as they are.
        if (!next && entry->EndPathfinder) next = ChooseRoute(entry->EndPathfinder);
        if (!next) {
            ended = true;
            break;
        }
        entry = next;
        position = entry->StartDistance;
    }
    float reached;
    // At the end of the route the distance reached is the end of the last entry, while the sampled
    // point lies "rest" beyond it.
    if (ended) {
        reached = entry->EndDistance;
        beyond(entry, reached, rest);
    } else {
        reached = position + rest;
        Sample(entry, reached, point, direction, curveSpeed, hint);
    }
    if (!commit) return;

    auto* receiver = static_cast<ISupportWaypointCommands*>(Car);
    float from = distanceAlongPath;
    // Triggers the waypoints of each stretch passed, in driving order. This has to come before the
    // entries are moved along below, which cuts their Next links and frees those further back.
    // Stretches of no length are skipped.
    for (DrivingCurveDetailsClass* e = currentEntry;; e = e->Next) {
        const float to = e == entry ? reached : e->EndDistance;
        if (to > from) e->Curve->TriggerWaypoints(receiver, from, to);
        if (e == entry) break;
        from = e->Next->StartDistance;
    }

    // From here on the queues, the chain and the distance change together under the lock, so that
    // a reader holding it doesn't meet a half-moved car.
    RouteLock guard(spinLock);
    const bool leaves = currentEntry != entry;
    // The car leaves its queues while still on the old entry and joins the new one once the chain
    // and distance are set. A car that stays on its entry keeps its queue links.
    if (leaves) {
        for (int32_t set = 1; set >= 0; --set)
            if (linkedCurve_[set]) UnlinkFromCurve(linkedCurve_[set], set);
        secondCurve = nullptr;
    }
    // Keeps just one entry behind the car. A move across several short entries frees those
    // between, and cutting Next makes previousEntry stand alone, so that it can be deleted without
    // touching the chain ahead.
    while (currentEntry != entry) {
        ZV_ASSERT(currentEntry->SegmentKind != _noSpeedRule, "left a route entry without a speed rule");
        FreePreviousEntry();
        previousEntry = currentEntry;
        currentEntry = currentEntry->Next;
        previousEntry->Next = nullptr;
    }
    distanceAlongPath = reached;
    if (ended) {
        DropRoute();
        return;
    }
    if (leaves) {
        LinkIntoCurve(entry->Curve, 0, reached);
        // The state has to be set before the two calls below: FindTransitionTarget asserts that
        // the car is in a transition. They also rely on currentEntry and previousEntry having been
        // moved along already.
        DriverState = entry->SegmentKind;
        if (DriverState == _inTransition) LinkIntoTransitionTarget(reached);
        if (DriverState == _inIntersection) StartIntersectionIndicator();
    }
}

// Gives a car in a lane transition a second queue place, in link set 1, on the lane it is moving
// to. When no fitting curve is found, or the pathfinder is of another kind than those handled
// here, secondCurve stays null and the car is queued on its transition curve alone.
void CarDriverClass::LinkIntoTransitionTarget(float newPosition) {
    IZvDrivableCurve* current = currentEntry->Curve;
    IZvDrivableCurve* target = FindTransitionTarget();
    if (!target || target == current) return;
    ZV_ASSERT(previousEntry && previousEntry->EndPathfinder,
              "a lane transition without the pathfinder behind it");
    IZvPathfinder* pathfinder = previousEntry->EndPathfinder;
    IZvRoadLanePathfinder* lanePathfinder = LanePathfinder(pathfinder);
    ZV_ASSERT(lanePathfinder, "the pathfinder behind a lane transition is not a road lane pathfinder");
    const uint8_t kind = lanePathfinder->Kind();
    PathDefinitionType segment;
    if (kind == 0 || kind == 4) {
        if (!RouteOnto(pathfinder, target, segment)) return;
        // Each curve counts its own distance, so the place is carried over by way of the road
        // distance, which both curves can convert.
        LinkIntoCurve(target, 1, target->CurveDistanceAtRoadDistance(current->RoadDistanceAt(newPosition)));
        secondCurve = target;
    } else if (kind == 5) {
        for (int32_t r = 1; r <= pathfinder->RouteCount(); ++r) {
            if (!RouteAt(pathfinder, r, segment)) continue;
            // Looks for a route that comes from another lane and ends on the lane where this
            // transition ends. The first one found settles the matter: the car is queued on the
            // next entry's curve, or nowhere if there is none or it is the current curve again.
            if (segment.Curve->EndLane() != current->EndLane() ||
                segment.Curve->StartLane() == current->EndLane())
                continue;
            DrivingCurveDetailsClass* next = currentEntry->Next;
            if (!next || next->Curve == current) return;
            // Queued where the stretch began, so the cars already merging stay ahead of it.
            LinkIntoCurve(next->Curve, 1,
                          next->Curve->CurveDistanceAtRoadDistance(
                              current->RoadDistanceAt(currentEntry->StartDistance)));
            secondCurve = next->Curve;
            return;
        }
    }
}

void CarDriverClass::StartIntersectionIndicator() {
    auto* curve = ZvQuery<IZvDrivableIntersectionCurve>(currentEntry->Curve);
    if (!curve) return;
    const IntersectionDrivePathDirectionType direction = curve->Direction();
    if (direction == IntersectionDrivePathDirectionType::_straightThru) return;
    // Disarmed on entering; CheckIntersection arms it once the car has passed its stopping point.
    indicatorCancelArmed = 0;
    const bool right = IntersectionDrivesOnRight(Car);
    // Across the median is a left turn where traffic keeps right and a right turn where it keeps
    // left. The comparison covers all four cases: keeping left and not crossing the median gives
    // false == false, so left.
    const bool left = (direction == IntersectionDrivePathDirectionType::_acrossMedian) == right;
    if (left)
        Car->SetLeftIndicator(true);
    else
        Car->SetRightIndicator(true);
    steeringExtreme = steeringAngle;
}

// With a pathfinder behind the car, the target is the curve of a route that starts and ends on the
// lane where the transition ends, and null if there is none. The next entry is considered only
// when no such pathfinder is known, and then only if it is plain road.
IZvDrivableCurve* CarDriverClass::FindTransitionTarget() {
    ZV_ASSERT(DriverState == _inTransition, "not in a lane transition");
    IZvDrivableCurve* current = currentEntry->Curve;
    if (previousEntry && previousEntry->EndPathfinder) {
        IZvPathfinder* pathfinder = previousEntry->EndPathfinder;
        PathDefinitionType segment;
        for (int32_t r = 1; r <= pathfinder->RouteCount(); ++r)
            if (RouteAt(pathfinder, r, segment) && segment.Curve->StartLane() == current->EndLane() &&
                segment.Curve->EndLane() == current->EndLane())
                return segment.Curve;
        return nullptr;
    }
    DrivingCurveDetailsClass* next = currentEntry->Next;
    return next && next->SegmentKind == _onRoad ? next->Curve : nullptr;
}

// Puts the car onto its target lane in the middle of a transition, at the same road distance. It
// takes the curve the car is already queued on as its second one, or else the curve of the next
// entry.
void CarDriverClass::CompleteLaneTransition() {
    ZV_ASSERT(DriverState == _inTransition, "not in a lane transition");
    IZvDrivableCurve* current = currentEntry->Curve;
    float at = 0;
    IZvPathfinder* behind = nullptr;
    current->PreviousPathfinder(at, behind, distanceAlongPath);
    ZV_ASSERT(behind, "no pathfinder behind a car in transition");
    // Read from the old curve before anything changes; both branches below turn it into the place
    // on the new curve.
    const float roadDistance = current->RoadDistanceAt(distanceAlongPath);
    RouteLock guard(spinLock);
    PathDefinitionType segment;
    // A successful RouteOnto also fills "segment", which the branch for secondCurve uses for the
    // new start and end. When it fails secondCurve is cleared, so that branch is not entered with
    // the segment of some other route.
    if (secondCurve && !RouteOnto(behind, secondCurve, segment)) {
        // A lead-out's target is the lane its route goes on in, the next entry's curve: the closure's
        // own routes start on the lane beside it. The car joins that lane as the next entry's.
        ZV_ASSERT(currentEntry->Next && currentEntry->Next->Curve == secondCurve,
                  "no route onto the target lane");
        UnlinkFromCurve(secondCurve, 1);
        secondCurve = nullptr;
    }
    if (secondCurve) {
        const float position = secondCurve->CurveDistanceAtRoadDistance(roadDistance);
        // The old place is given up first, because its links in set 0 are about to be overwritten
        // by those of set 1.
        UnlinkFromCurve(current, 0);
        currentEntry->Curve = secondCurve;
        currentEntry->StartDistance = segment.StartDistance;
        currentEntry->EndDistance = segment.EndDistance;
        distanceAlongPath = position;
        // The queue place on the target lane becomes the main one.
        linkedCurve_[0] = linkedCurve_[1];
        carAhead[0] = carAhead[1];
        carBehind[0] = carBehind[1];
        linkedCurve_[1] = nullptr;
        carAhead[1] = carBehind[1] = nullptr;
        secondCurve = nullptr;
        return;
    }
    DrivingCurveDetailsClass* next = currentEntry->Next;
    ZV_ASSERT(next, "no lane to complete the transition onto");
    IZvDrivableCurve* target = next->Curve;
    const float position = target->CurveDistanceAtRoadDistance(roadDistance);
    UnlinkFromCurve(current, 0);
    distanceAlongPath = position;
    LinkIntoCurve(target, 0, position);
    // The current entry becomes the piece of the target lane that leads up to the next entry. With
    // the car placed at 40 and the next entry starting at 55, it runs from 40 to 55, and the car
    // then passes onto the next entry without a jump.
    currentEntry->Curve = target;
    currentEntry->StartDistance = position;
    currentEntry->EndDistance = next->StartDistance;
}

// Two curves whose owner cannot be found do not count as the same intersection, because a null
// owner gives false.
bool CarDriverClass::SameIntersection(CarDriverClass* other) {
    if (!other || DriverState != _inIntersection || other->DriverState != _inIntersection) return false;
    if (!currentEntry || !other->currentEntry) return false;
    TObject* mine = OwningIntersection(currentEntry);
    return mine && mine == OwningIntersection(other->currentEntry);
}

// The entry keeps its end pathfinder, so when the car reaches its end Advance chooses a new route
// there. The entry must belong to the chain, as it becomes the tail that new entries are added to.
DrivingCurveDetailsClass* CarDriverClass::TruncateRouteAfter(DrivingCurveDetailsClass* entry) {
    ZV_ASSERT(entry, "no entry to truncate after");
    FreeChainFrom(entry->Next);
    entry->Next = nullptr;
    lastEntry = entry;
    return entry;
}

// Moves the border between the current and the next entry by delta; the next entry, measured from
// the pathfinder, gets shorter by as much as the current one gets longer.
DrivingCurveDetailsClass* CarDriverClass::AccountForPathfinderAheadDisplaced(float delta) {
    ZV_ASSERT(currentEntry, "the route chain is empty");
    currentEntry->EndDistance += delta;
    DrivingCurveDetailsClass* next = currentEntry->Next;
    if (next) next->EndDistance -= delta;
    // The pathfinder has moved back past the car. With an end of 100, a delta of -5 and the car at
    // 98, the end becomes 95 and the car stands at 3 on the next curve.
    if (distanceAlongPath > currentEntry->EndDistance) {
        ZV_ASSERT(next, "should've handled that before calling AccountForPathfinderAheadDisplaced");
        RouteLock guard(spinLock);
        UnlinkFromCurve(currentEntry->Curve, 0);
        distanceAlongPath -= currentEntry->EndDistance;
        FreePreviousEntry();
        previousEntry = currentEntry;
        currentEntry = next;
        previousEntry->Next = nullptr;
        LinkIntoCurve(currentEntry->Curve, 0, distanceAlongPath);
    }
    return currentEntry;
}

// Counterpart for the pathfinder behind the car. The previous entry grows by delta and the current
// one shrinks, and the car either stays on the current curve or falls back onto the previous one.
DrivingCurveDetailsClass* CarDriverClass::AccountForPathfinderBehindDisplaced(float delta) {
    ZV_ASSERT(previousEntry && currentEntry, "no entry behind the car");
    const float oldPreviousEnd = previousEntry->EndDistance;
    previousEntry->EndDistance += delta;
    currentEntry->EndDistance -= delta;
    if (delta < distanceAlongPath) {
        distanceAlongPath -= delta;
        // The new place can be had in two ways: by taking delta off the old distance, or by
        // keeping the distance to the end once the curve's length is read again. With the end at
        // 55 and the car at 15, 40 remain; if the curve now ends at 56, the second way gives 16.
        // The one nearer to the car's front point wins, and the first is kept when they are
        // practically equal.
        const float toEnd = currentEntry->EndDistance - distanceAlongPath;
        currentEntry->SetLengthFromCurve();
        const float retaken = currentEntry->EndDistance - toEnd;
        ZvPointType now, then;
        currentEntry->Curve->PositionAt(now, distanceAlongPath);
        currentEntry->Curve->PositionAt(then, retaken);
        if (VectorDistance(then, frontPoint) + 0.0001f < VectorDistance(now, frontPoint))
            distanceAlongPath = retaken;
        return currentEntry;
    }
    RouteLock guard(spinLock);
    UnlinkFromCurve(currentEntry->Curve, 0);
    // The old end is used because the car's distance was counted from there. With an old end of
    // 80, a delta of 5 and the car at 3, the previous entry now ends at 85 and the car stands at
    // 83 on it.
    distanceAlongPath = oldPreviousEnd + distanceAlongPath;
    // The whole chain ahead goes, since it started at the pathfinder the car has yet to reach
    // again. Advance chooses a new route there. No entry is left behind the car.
    FreeChainFrom(currentEntry);
    currentEntry = lastEntry = previousEntry;
    previousEntry = nullptr;
    LinkIntoCurve(currentEntry->Curve, 0, distanceAlongPath);
    return currentEntry;
}

// ---------------------------------------------------------------------------
// Intersections

void CarDriverClass::CheckIntersection() {
    // On a crossing curve the check runs in a fixed order: the car ahead, the stopping point,
    // giving way, cars on merging paths, following, and last the conflict zones. The final two
    // passes can only lower p_accel, so nothing after the following rules takes their braking
    // back.
    auto* curve = currentEntry ? ZvQuery<IZvDrivableIntersectionCurve>(currentEntry->Curve) : nullptr;
    if (!curve) {
        CheckForOnRoadCollision();
        return;
    }
    const float front = FrontExtent();
    float inFrontDistance = 0;
    CarDriverClass* carInFront = FindVehicleInFront(inFrontDistance);
    float gap = 0;
    if (carInFront) {
        // Distances run between the cars' reference points, so the extents come off. At 20 apart,
        // with a rear extent of 2 and a front extent of 2.5, the gap is 15.5.
        gap = inFrontDistance - carInFront->RearExtent() - front;
        Trace("car in front: gap=%g", gap);
    } else
        Trace("no car in front");

    // The paths given way to, their relations, the conflicts and the merges: our own curves hold them
    // from one change of the relations to the next; a plug-in's are read once for the whole check, which
    // asks for them several times over (into a table kept from call to call, which stops allocating).
    thread_local CrossingRelationsTable read;
    const CrossingRelationsTable& table = RelationsOf(currentEntry, *curve, read);

    const IntersectionDrivePathPriorityType priority = curve->Priority();
    const bool signalled = priority == IntersectionDrivePathPriorityType::_ippSignalled;
    float stoppingPoint = curve->StoppingPoint();
    // A car turning across the median on a signal state of 0 waits inside the crossing, not at the
    // line. Its stopping point becomes the start of the nearest conflict with a path whose signal
    // also shows 0. With such conflicts at 18 and 22, it waits at 18.
    if (signalled && curve->SignalState() == 0 &&
        curve->Direction() == IntersectionDrivePathDirectionType::_acrossMedian) {
        Trace("check moving into intersection");
        bool found = false;
        float nearest = 0;
        for (const CrossingRelationsTable::GiveWayType& g : table.giveWays) {
            IZvDrivableIntersectionCurve* other = g.other;
            const ZvDrivableIntersectionCurveMergeConflictType& relation = g.relation;
            if (!other || !g.related || relation.Kind != 0 || other->SignalState() != 0) continue;
            if (!found || relation.ThisStart < nearest) nearest = relation.ThisStart;
            found = true;
        }
        if (found) {
            stoppingPoint = nearest;
            Trace("check moving into intersection: found conflict");
        } else
            Trace("using normal StoppingPoint");
    }

    // Compares the car's reference point, not its nose. Decelerations are negative here, so acc >
    // GetMaxDeceleration() below means that the car can stop with less than its hardest braking.
    // Once past, acc stays 0 and is not used, as every use depends on canGiveway.
    const bool past = distanceAlongPath > stoppingPoint;
    float acc = 0;
    if (past)
        indicatorCancelArmed = 1;
    else
        acc = DecelerationToStop(p_speed, 0, stoppingPoint - distanceAlongPath - front - 0.1f);
    // A car at rest can stay there, even with its nose a little over the line: else it would drive off
    // into a red light. Not with its nose in a zone beyond the line, though (a long car that moved up on
    // green to turn): it stands in the crossing then, in the way of the others, and clears it.
    const bool canGiveway = !past && (acc > Car->GetMaxDeceleration() ||
                                      (p_speed < 0.01f && !NoseInZoneBeyond(table, stoppingPoint, front)));
    Trace("CheckIntersection: distanceAlongPath=%g, stoppingPoint=%g, acc=%.3g, canGiveway=%d",
          distanceAlongPath, stoppingPoint, acc, int(canGiveway));

    // At a stop priority the car gives way until it stands within 0.5 of its stopping point. From
    // then on the time gaps below decide whether it may go.
    bool giving = false;
    if (canGiveway) {
        if (signalled)
            giving = curve->SignalState() != 0;
        else if (priority == IntersectionDrivePathPriorityType::_ippStop)
            giving = stoppingPoint - (distanceAlongPath + front) > 0.5f || p_speed >= 0.01f;
    }
    const float rear = RearExtent();
    // Times until the other car's nose reaches the zone and until its tail has left it. With a
    // zone from 30 to 36, the car at 20, a front extent of 2 and a rear extent of 3, the two
    // distances are 8 and 19.
    auto otherGapTimes = [](CarDriverClass* c, float d, float start, float end, float& toStart,
                            float& toClear) {
        toStart = c->GapTime(true, start - d - c->FrontExtent());
        toClear = c->GapTime(true, c->RearExtent() + end - d);
    };
    // Cars that already give way are passed over, so that two cars don't wait for each other. The
    // walk ends at the first car that has to be let by.
    if (canGiveway && !giving) {
        for (size_t i = 0; i < table.giveWays.size() && !giving; ++i) {
            IZvDrivableIntersectionCurve* other = table.giveWays[i].other;
            const ZvDrivableIntersectionCurveMergeConflictType& r = table.giveWays[i].relation;
            if (!other || !table.giveWays[i].related) continue;
            for (auto* c = static_cast<CarDriverClass*>(other->FirstDriver()); c && !giving;
                 c = c->NextCarOn(other)) {
                if (c == this || c->givingWay) continue;
                const float d = c->DistanceOnCurve(other);
                if (r.Kind == 1) {
                    const float tTM = GapTime(true, r.ThisStart - distanceAlongPath - front);
                    const float oTTM = c->GapTime(true, r.OtherStart - d - c->FrontExtent());
                    // At a merge the arrival times alone count: arriving less than 2 apart is too
                    // close, whoever comes first.
                    if (std::fabs(tTM - oTTM) < 2) {
                        giving = true;
                        Trace("Giving way (merging) to %s: tTM=%.3g, oTTM=%.3g", c->Name.c_str(), tTM, oTTM);
                    }
                } else {
                    const float tTC = GapTime(true, r.ThisStart - distanceAlongPath - front);
                    const float tTCC = GapTime(true, rear + r.ThisEnd - distanceAlongPath);
                    float oTTC = 0, oTTCC = 0;
                    otherGapTimes(c, d, r.OtherStart, r.OtherEnd, oTTC, oTTCC);
                    Trace("conflict: tTC=%g, tTCC=%g, oTTC=%g, oTTCC=%g", tTC, tTCC, oTTC, oTTCC);
                    // The car goes only if one of the two has cleared the zone more than 1 before
                    // the other arrives. Being there from 4 to 6 against 6.5 to 8 means giving
                    // way, as 7 is not below 6.5; against 7.5 to 9 the car may go.
                    if (!(tTCC + 1 < oTTC || oTTCC + 1 < tTC)) {
                        giving = true;
                        Trace("Giving way (conflict) to %s: tTC=%.3g, tTCC=%.3g, oTTC=%.3g, oTTCC=%.3g",
                              c->Name.c_str(), tTC, tTCC, oTTC, oTTCC);
                    }
                }
            }
        }
    }
    if (giving) {
        // A car standing more than 0.4 short of its stopping point may still creep up to it at a
        // reduced acceleration. Otherwise it brakes for the stopping point.
        if (p_speed < 0.01f && stoppingPoint - (distanceAlongPath + front) > 0.4f)
            p_accel *= 0.4f;
        else
            p_accel = std::min(p_accel, acc);
        Trace("giving way: accel=%g", p_accel);
    }
    // Comes after the braking above on purpose: a car queued behind one that gives way is marked
    // as giving way too, but is held by following that car, not by its own stopping point.
    if (carInFront && carInFront->givingWay && SameIntersection(carInFront)) giving = true;
    givingWay = giving;

    bool insideMerge = false;
    // The car ahead in the start two paths share stands in the same lane as the one found on this path.
    CarDriverClass* aheadInSharedStart = nullptr;
    for (const ZvDrivableIntersectionCurveMergeConflictType& m : table.merges) {
        IZvDrivableIntersectionCurve* other = m.OtherCurve;
        if (!other || m.ThisEnd <= distanceAlongPath) continue;
        if (m.ThisStart != 0) {
            // Cars on two paths that join are ordered by what is left to the common end. With 12
            // left for this car, one with 15 left is behind it and is skipped, and one with 9 is
            // ahead. The walk stops at the first car ahead, even if that one gives way and is not
            // followed.
            const float remaining = m.ThisEnd - distanceAlongPath;
            for (auto* c = static_cast<CarDriverClass*>(other->FirstDriver()); c; c = c->NextCarOn(other)) {
                if (c == this || m.OtherEnd - c->DistanceOnCurve(other) >= remaining) continue;
                if (!c->givingWay) {
                    // The two paths still run apart here, so the gap is measured straight between
                    // the front points and not along a curve.
                    const float g = VectorDistance(c->frontPoint, frontPoint) - c->RearExtent() - front;
                    if (!carInFront || g < gap) {
                        carInFront = c;
                        gap = g;
                        insideMerge = true;
                        Trace("Merging (end) carInFront=%s: gap=%.3g", c->Name.c_str(), g);
                    }
                }
                break;
            }
        } else {
            // In a shared start both paths begin together, so the distances on the two curves can
            // be compared directly. A car whose rear has left the shared stretch ends the walk
            // without becoming the one to follow.
            for (auto* c = static_cast<CarDriverClass*>(other->FirstDriver()); c; c = c->NextCarOn(other)) {
                if (c == this) continue;
                const float d = c->DistanceOnCurve(other);
                const bool rearPassed = d - c->RearExtent() > m.OtherEnd;
                if (!rearPassed && d < distanceAlongPath) continue;
                if (!rearPassed && d > distanceAlongPath) {
                    const float g = d - distanceAlongPath - c->RearExtent() - front;
                    if (!carInFront || g < gap) {
                        carInFront = c;
                        gap = g;
                        insideMerge = false;
                        aheadInSharedStart = c;
                        Trace("Merging (start) carInFront=%s: gap=%.3g", c->Name.c_str(), g);
                    }
                }
                break;
            }
        }
    }
    // A queue in the crossing counts as one also there: else two turning cars waiting in the box, each
    // with a car behind it standing in the other's way, hold each other up for good.
    // So does a car that could still stop, queued there behind one standing in the box for whatever
    // reason: a car merging behind it from another path would wait for it while it waits, for good, on
    // a car that waits on that merging one.
    if (aheadInSharedStart && carInFront == aheadInSharedStart && SameIntersection(carInFront) &&
        (carInFront->givingWay || (canGiveway && carInFront->p_speed < 0.01f)))
        givingWay = 1;
    // The speed difference is positive while this car is closing in: 12 behind a car doing 9 gives
    // 3.
    if (carInFront) ApplyFuzzyRules(insideMerge, p_speed - carInFront->p_speed, gap);

    // Read by the other cars in KeepOutOfOccupiedZones, which brake for a car that can no longer
    // stop.
    committed = !canGiveway;
    KeepOutOfOccupiedZones(table, canGiveway);

    // A last pass over the crossing paths this car gives way to. Unlike the first, it also runs
    // when the car can no longer give way at its stopping point, and it looks only at zones its
    // nose has not reached yet.
    for (const CrossingRelationsTable::GiveWayType& g : table.giveWays) {
        IZvDrivableIntersectionCurve* other = g.other;
        const ZvDrivableIntersectionCurveMergeConflictType& r = g.relation;
        if (!other || !g.related || r.Kind != 0) continue;
        const float w = r.ThisStart - (front + distanceAlongPath);
        if (w <= 0) continue;
        for (auto* c = static_cast<CarDriverClass*>(other->FirstDriver()); c; c = c->NextCarOn(other)) {
            if (c == this || c->givingWay) continue;
            const float d = c->DistanceOnCurve(other);
            // The walk goes forwards along the queue, so once a car's rear has left the zone there
            // is no need to look at those further ahead.
            if (d - c->RearExtent() > r.OtherEnd) break;
            const float tTC = GapTime(true, w);
            const float tTCC = GapTime(true, rear + r.ThisEnd - distanceAlongPath);
            float oTTC = 0, oTTCC = 0;
            otherGapTimes(c, d, r.OtherStart, r.OtherEnd, oTTC, oTTCC);
            // The car would arrive while the other is in the zone. If it can still give way it
            // brakes for its stopping point, else for the start of the zone: at a speed of 10 with
            // 20 to go that is -100 / 40 = -2.5.
            if (oTTC < tTC && tTC < oTTCC) {
                const float decel = canGiveway ? acc : -p_speed * p_speed / (2 * w);
                p_accel = std::min(p_accel, decel);
                Trace("Conflict with %s: tTC=%.3g,tTCC=%.3g,oTTC=%.3g,oTTCC=%.3g,p_accel=%.3g",
                      c->Name.c_str(), tTC, tTCC, oTTC, oTTCC, p_accel);
            }
        }
    }
}

// The result may refer to the passed table, so that table has to outlive its use and must not be
// read into again meanwhile.
const CrossingRelationsTable& CarDriverClass::RelationsOf(DrivingCurveDetailsClass* entry,
                                                          IZvDrivableIntersectionCurve& curve,
                                                          CrossingRelationsTable& read) {
    if (IntersectionRoadLaneCurveClass* own = entry->IntersectionLaneCurve()) return own->HeldRelations();
    read.Read(curve);
    return read;
}

// Only the start of each zone is tested, so a nose that has already come out on the far side
// counts as well. With the line at 10, a zone starting at 14, the car at 12 and a front extent of
// 3, the nose is at 15 and the result is true.
bool CarDriverClass::NoseInZoneBeyond(const CrossingRelationsTable& table, float line, float front) {
    const float nose = distanceAlongPath + front;
    for (const ZvDrivableIntersectionCurveMergeConflictType& r : table.conflicts)
        if (r.ThisStart >= line && nose > r.ThisStart) return true;
    // A shared start is the lane the car comes from; a shared end is a zone like a crossing one.
    for (const ZvDrivableIntersectionCurveMergeConflictType& r : table.merges)
        if (r.ThisStart != 0 && r.ThisStart >= line && nose > r.ThisStart) return true;
    return false;
}

void CarDriverClass::KeepOutOfOccupiedZones(const CrossingRelationsTable& table, bool canGiveway) {
    // Whoever has priority, a car does not drive into a conflict zone that a car of the other path is in,
    // nor, while it can still stop, into one that a car is bound to cross: one that can no longer stop
    // (through on amber, or a turner still in the crossing when its light changed). The give-way rules
    // look only at the paths one gives way to, and such a car is in nobody's list.
    const float front = FrontExtent();
    for (const ZvDrivableIntersectionCurveMergeConflictType& r : table.conflicts) {
        IZvDrivableIntersectionCurve* other = r.OtherCurve;
        // Zones the nose has already entered are left out: braking there would leave the car
        // standing in the way.
        const float w = r.ThisStart - (front + distanceAlongPath);
        if (!other || w < 0) continue;
        for (auto* c = static_cast<CarDriverClass*>(other->FirstDriver()); c; c = c->NextCarOn(other)) {
            if (c == this) continue;
            const float d = c->DistanceOnCurve(other);
            if (d - c->RearExtent() >= r.OtherEnd) break;
            // Negative once the other car's nose is over the start of the zone. As cars whose rear
            // has left it were dropped just above, that car is then in the zone.
            const float otherWay = r.OtherStart - (d + c->FrontExtent());
            const bool inside = otherWay < 0;
            // Two cars that can no longer stop for each other: the one that arrives later does.
            const bool bound = c->committed && !c->givingWay &&
                               (canGiveway || c->GapTime(true, otherWay) < GapTime(true, w));
            if (!inside && !bound) continue;
            // Aims to stop 0.1 short of the zone, but no harder than the car can brake. Both
            // values are negative, so the larger is the gentler one.
            const float decel = std::max(DecelerationToStop(p_speed, 0, w - 0.1f), Car->GetMaxDeceleration());
            p_accel = std::min(p_accel, decel);
            Trace("Zone taken by %s: p_accel=%.3g", c->Name.c_str(), p_accel);
            // One car is enough for a zone, because the braking depends on this car's distance to
            // it and not on which car holds it.
            break;
        }
    }
}
