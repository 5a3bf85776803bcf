/*
 * Follows a chain of planned curve stretches through Next and keeps a typed view of an element's
 * curve. Pathfinders and curves are matched by pointer, not by content. The two lookup methods
 * share cached fields that LaneCurve refreshes, so the intersection flag may be read only after
 * LaneCurve has run.
 */
#include "intersections/DrivingCurveDetails.h"

#include <typeinfo>

#include "alignment/lanes/RoadLaneCurve.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "platform/ZvAssert.h"

void DrivingCurveDetailsClass::SetLengthFromCurve() {
    if (Curve) EndDistance = Curve->Length();
}

bool DrivingCurveDetailsClass::NextIsRouteOf() const {
    if (!Next || !EndPathfinder) return false;
    for (int32_t i = 1; i <= EndPathfinder->RouteCount(); ++i) {
        IZvPathProbability* route = nullptr;
        EndPathfinder->GetRoute(i, route);
        // Routes without a positive weight are passed over, so a next element lying on one of them
        // yields false.
        if (!route || route->Weight() <= 0) continue;
        PathDefinitionType segment;
        route->GetSegment(1, segment);
        if (segment.Curve == Next->Curve) return true;
    }
    return false;
}

void DrivingCurveDetailsClass::UpdateEndAt(IZvPathfinder* pathfinder, float distance) {
    ZV_ASSERT(pathfinder, "UpdateEndAt without a pathfinder");
    // The walk starts behind this element, whose own end stays unchanged.
    DrivingCurveDetailsClass* n = Next;
    while (n) {
        if (n->EndPathfinder == pathfinder) {
            n->EndDistance = distance;
            if (!n->Next) break;
            n->Next->SetLengthFromCurve();
            n = n->Next->Next;
        } else {
            n = n->Next;
        }
    }
}

RoadLaneCurveClass* DrivingCurveDetailsClass::LaneCurve() {
    if (Curve != laneCurveOf_) {
        laneCurveOf_ = Curve;
        laneCurve_ = dynamic_cast<RoadLaneCurveClass*>(Curve);
        // A class of its own may answer the queries otherwise: it is asked through the interface.
        if (laneCurve_ && typeid(*laneCurve_) != typeid(RoadLaneCurveClass) &&
            typeid(*laneCurve_) != typeid(IntersectionRoadLaneCurveClass))
            laneCurve_ = nullptr;
        // Recomputed with each lookup and false for a null lane curve, which keeps the static_cast
        // in IntersectionLaneCurve valid.
        intersectionLane_ = laneCurve_ && typeid(*laneCurve_) == typeid(IntersectionRoadLaneCurveClass);
    }
    return laneCurve_;
}

IntersectionRoadLaneCurveClass* DrivingCurveDetailsClass::IntersectionLaneCurve() {
    RoadLaneCurveClass* lane = LaneCurve();
    return intersectionLane_ ? static_cast<IntersectionRoadLaneCurveClass*>(lane) : nullptr;
}
