#pragma once
#include <cstdint>

#include "foundation/plugins/PluginInterfaces.h"

class IntersectionRoadLaneCurveClass;
class RoadLaneCurveClass;

// One stretch of a car's planned way: a piece of one drivable curve up to the next decision point or the
// curve's end. The chain owns its elements; the car driver frees them. The interface references are
// plain: destruction releases nothing.
class DrivingCurveDetailsClass {
public:
    DrivingCurveDetailsClass* Next = nullptr;
    IZvDrivableCurve* Curve = nullptr;
    float StartDistance = 0;
    float EndDistance = 0;
    uint8_t SegmentKind = 0;
    IZvPathfinder* EndPathfinder = nullptr;

    void SetLengthFromCurve();
    // Whether the next element lies on the first curve of one of the end pathfinder's driven routes.
    bool NextIsRouteOf() const;
    // An entry point moved: every later element that ends at it ends at the new distance, and the
    // element after each runs to its curve's end again.
    void UpdateEndAt(IZvPathfinder* pathfinder, float distance);
    // Curve as our own lane curve, nil for a plug-in's or a derived class's; looked up again only when Curve
    // has changed. For the traffic step only: the lookup writes.
    RoadLaneCurveClass* LaneCurve();
    // Curve as our own intersection lane curve, nil otherwise; looked up with LaneCurve().
    IntersectionRoadLaneCurveClass* IntersectionLaneCurve();

    // The lookup's memory; public so that the element stays an aggregate.
    IZvDrivableCurve* laneCurveOf_ = nullptr;
    RoadLaneCurveClass* laneCurve_ = nullptr;
    // Where the last search on the lane curve ended: the next one starts there (any value is safe).
    int32_t intervalHint_ = -1;
    uint8_t intersectionLane_ = 0;
};
