/*
 * Stores the weighted routes that lead on from a decision point on a lane curve and hands them out
 * through interfaces. A pathfinder creates and owns its routes, and each route is a list of curve
 * segments built by appending. Appending also closes the segment before, so segments have to be
 * added in driving order. Callers count routes and segments from 1, while the vectors behind them
 * count from 0.
 */
#include "alignment/lanes/RoadLanePathfinder.h"

#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/helpers/Weights.h"
#include "platform/ZvAssert.h"
#include "traffic/RoadObstructionClass.h"

// The creation entry is CreateInvalid, so making a pathfinder through its class info runs into the
// assertion there; the real constructor also needs a kind.
const ClassInfo RoadLanePathfinderClass::Class{"RoadLanePathfinderClass", &InterfacedObjectClass::Class,
                                               &RoadLanePathfinderClass::CreateInvalid};
ZV_DEFINE_ABSTRACT_CLASS(RoadLanePathfinderProbabilityClass, InterfacedObjectClass)

// ---------------------------------------------------------------------------
// Routes

RoadLanePathfinderProbabilityClass::RoadLanePathfinderProbabilityClass(TObject* owner)
    : InterfacedObjectClass(owner) {}

void* RoadLanePathfinderProbabilityClass::GetInterface(const TGUID& iid) {
    if (iid == IZvPathProbability::IID) return static_cast<IZvPathProbability*>(this);
    return InterfacedObjectClass::GetInterface(iid);
}

RoadLanePathSegmentType& RoadLanePathfinderProbabilityClass::Segment(int32_t index) {
    ZV_ASSERT(index >= 1 && index <= SegmentCount(), "route segment index out of range");
    return segments_[size_t(index - 1)];
}

// Closes the previous segment, then adds one whose end stays 0 until the next append. A start at
// 10 on curve A followed by 40 on the same curve makes the first segment 10 to 40; a further
// segment on curve B then ends the second at A's length.
void RoadLanePathfinderProbabilityClass::AppendSegment(RoadLaneCurveClass* curve, uint8_t flag,
                                                       float startDistance) {
    if (!segments_.empty()) {
        RoadLanePathSegmentType& previous = segments_.back();
        previous.endDistance = previous.curve == curve ? startDistance
                               : previous.curve        ? previous.curve->Length()
                                                       : 0.0f;
    }
    segments_.push_back(RoadLanePathSegmentType{curve, startDistance, 0.0f, nullptr, flag});
}

// The end is written after AppendSegment, which leaves 0 there. A later append replaces it, so an
// explicit end lasts on the route's final segment.
void RoadLanePathfinderProbabilityClass::AppendSegmentWithEnd(RoadLaneCurveClass* curve,
                                                              TObject* nextPathfinder, float startDistance,
                                                              float endDistance, uint8_t flag) {
    AppendSegment(curve, flag, startDistance);
    segments_.back().endDistance = endDistance;
    segments_.back().nextPathfinder = nextPathfinder;
}

// Returns a copy, so changes to it don't reach the route. The const_cast is there to reuse the
// range check in Segment.
RoadLanePathSegmentType RoadLanePathfinderProbabilityClass::SegmentData(int32_t index) const {
    return const_cast<RoadLanePathfinderProbabilityClass*>(this)->Segment(index);
}

void RoadLanePathfinderProbabilityClass::SetSegmentStart(int32_t index, float startDistance) {
    Segment(index).startDistance = startDistance;
}

void RoadLanePathfinderProbabilityClass::GetSegment(int32_t index, PathDefinitionType& segment) {
    const RoadLanePathSegmentType& s = Segment(index);
    segment.Curve = s.curve;
    segment.StartDistance = s.startDistance;
    segment.EndDistance = s.endDistance;
    segment.Flag = s.flag;
    segment.NextPathfinder = nullptr;
    if (auto* next = ZvAs<InterfacedObjectClass>(s.nextPathfinder))
        segment.NextPathfinder = ZvQuery<IZvPathfinder>(static_cast<IZvObject*>(next));
}

// Keeps the first segment and marks its end as not set, since the old end may have come from a
// segment that is now removed.
void RoadLanePathfinderProbabilityClass::SetOnlyOneCurve() {
    ZV_ASSERT(!segments_.empty(), "route without segments");
    segments_.resize(1);
    segments_[0].endDistance = 0;
}

// ---------------------------------------------------------------------------
// Pathfinders

RoadLanePathfinderClass::RoadLanePathfinderClass(TObject* owner, uint8_t kind)
    : InterfacedObjectClass(owner), kind_(kind) {}

InterfacedObjectClass* RoadLanePathfinderClass::CreateInvalid(TObject*) {
    ZV_ASSERT(false, "should not be here!!!!!");
    return nullptr;
}

RoadLanePathfinderClass::~RoadLanePathfinderClass() = default;

void* RoadLanePathfinderClass::GetInterface(const TGUID& iid) {
    if (iid == IZvPathfinder::IID) return static_cast<IZvPathfinder*>(this);
    if (iid == IZvRoadLanePathfinder::IID) return static_cast<IZvRoadLanePathfinder*>(this);
    return InterfacedObjectClass::GetInterface(iid);
}

// The route is held through a unique_ptr, so the returned pointer stays good when routes_ grows.
// It starts with weight 0 and no segments.
RoadLanePathfinderProbabilityClass* RoadLanePathfinderClass::NewRoute() {
    routes_.push_back(std::make_unique<RoadLanePathfinderProbabilityClass>(this));
    return routes_.back().get();
}

RoadLanePathfinderProbabilityClass* RoadLanePathfinderClass::AddRoute(RoadLaneCurveClass* curve,
                                                                      int32_t weight, float startDistance,
                                                                      uint8_t flag) {
    RoadLanePathfinderProbabilityClass* route = NewRoute();
    route->SetWeight(weight);
    route->AppendSegment(curve, flag, startDistance);
    return route;
}

RoadLanePathfinderProbabilityClass*
RoadLanePathfinderClass::AddRouteToPathfinder(RoadLaneCurveClass* curve, TObject* nextPathfinder,
                                              float startDistance, float endDistance, int32_t weight,
                                              uint8_t flag) {
    RoadLanePathfinderProbabilityClass* route = NewRoute();
    route->SetWeight(weight);
    route->AppendSegmentWithEnd(curve, nextPathfinder, startDistance, endDistance, flag);
    return route;
}

RoadLanePathfinderProbabilityClass* RoadLanePathfinderClass::Routes(int32_t index) const {
    ZV_ASSERT(index >= 1 && index <= static_cast<int32_t>(routes_.size()), "route index out of range");
    return routes_[size_t(index - 1)].get();
}

int32_t RoadLanePathfinderClass::TotalWeight() {
    weights::Sum total;
    for (const auto& route : routes_)
        total.Add(route->Weight());
    return total.Total();
}

void RoadLanePathfinderClass::GetRoute(int32_t index, IZvPathProbability*& route) {
    route = Routes(index);
}

void RoadLanePathfinderClass::SetLocation(RoadLaneCurveClass* curve, int32_t index) {
    locationCurve_ = curve;
    locationIndex_ = index;
}

// The owner decides the test. Under a road obstruction the routes play no part; otherwise the
// first route that begins on the given curve gives the answer, and later routes on that curve are
// not consulted.
bool RoadLanePathfinderClass::CoversDistance(IZvDrivableCurve* curve, float distance) {
    if (auto* obstruction = ZvAs<RoadObstructionClass>(Owner())) {
        // Both limits count as covered: an obstruction from 200 to 300 with a lead-in of 50 and a
        // lead-out of 20 covers 150 to 320.
        const double roadDistance = curve->RoadDistanceAt(distance);
        return roadDistance >= obstruction->StartObstruction - obstruction->LeadIn &&
               roadDistance <= obstruction->EndObstruction + obstruction->LeadOut;
    }
    for (const auto& route : routes_) {
        if (route->SegmentCount() == 0) continue;
        const RoadLanePathSegmentType first = route->SegmentData(1);
        if (static_cast<IZvDrivableCurve*>(first.curve) != curve) continue;
        return first.startDistance <= distance && distance <= first.endDistance;
    }
    return false;
}

// Moves the decision point one curve point back and lets its routes begin there. The index has to
// be at least 2, so a step leaves it at 1 or more.
void RoadLanePathfinderClass::StepBackOnePoint() {
    if (locationIndex_ < 2 || !locationCurve_) return;
    // The curve is given the old index, so this call has to come before the decrement.
    locationCurve_->MovePathfinderToPrevious(locationIndex_, this);
    --locationIndex_;
    for (const auto& route : routes_) {
        if (route->SegmentCount() == 0) continue;
        RoadLaneCurveClass* curve = route->SegmentData(1).curve;
        if (curve == locationCurve_) {
            route->SetSegmentStart(1, locationCurve_->PointDistance(locationIndex_));
        } else if (curve) {
            // A route onto another curve gets the location curve's point put in front, so that it
            // still begins at the pathfinder. locationIndex_ is already the new index here.
            curve->PrependPointFrom(*locationCurve_, locationIndex_);
            route->SetSegmentStart(1, curve->PointDistance(0));
        }
    }
}
