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
};

class FlightPathListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(FlightPathListClass)
public:
    explicit FlightPathListClass(bool ownsObjects);
    FlightPathClass* Items(int32_t i) const;
};
