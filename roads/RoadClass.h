#pragma once
#include <cstdint>
#include <vector>

#include "alignment/curves/Path.h"

// Only what the lane network reads of a road so far; the rest of the road
// comes with its own subsystem.
using RoadModelFlagsType = uint32_t;
constexpr RoadModelFlagsType _rmIntersection = 0x400;

// One station of a road's model.
struct RoadModelType {
    RoadModelFlagsType flags = 0;
    double distance = 0;
};
// 1-based; element 0 stays empty.
using RoadModelArrayType = std::vector<RoadModelType>;

struct RoadmodelNeighboursType {
    int32_t index = 0;
    RoadModelType previous;
    RoadModelType next;
    float offset = 0;
    float gap = 0;
};

class RoadClass : public PathClass {
    ZV_DECLARE_CLASS(RoadClass)
public:
    explicit RoadClass(TObject* owner);

    RoadModelArrayType models{1};

    // Highest station index; 0 without a model.
    int32_t ModelCount() const { return static_cast<int32_t>(models.size()) - 1; }
    virtual bool IsInTunnelAt(double distance);
    // The first station from the second on at or beyond distance, and the one before it.
    virtual RoadmodelNeighboursType FindNeighbourModels(double distance);
};
