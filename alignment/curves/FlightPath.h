#pragma once
#include <vector>

#include "alignment/curves/Path.h"
#include "foundation/objectmodel/ObjectList.h"

// A camera route over the scene; its vertical curve gives the flying height.
class FlightPathClass : public PathClass {
    ZV_DECLARE_CLASS(FlightPathClass)
public:
    static constexpr double MarkerSpacing = 50;
    using PathClass::PathClass;
    // Distances of the drawn line and its markers: 0, 50, 100, ... below Length.
    std::vector<double> MarkerDistances() const;
    // Click list of the draw-point segments; turning points go to list 2.
    static constexpr int32_t SegmentClickList = 62, TurningPointClickList = 2;
    void DrawPlan(TZvPaintBox& canvas, TurningPointClass* selected) override;
    int32_t Draw3D(TZvOpenGL& view, int32_t firstName) override;
};

class FlightPathListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(FlightPathListClass)
public:
    explicit FlightPathListClass(bool ownsObjects);
    FlightPathClass* Items(int32_t i) const;
};
