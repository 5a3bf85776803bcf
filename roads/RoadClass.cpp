#include "roads/RoadClass.h"

ZV_DEFINE_ABSTRACT_CLASS(RoadClass, PathClass)

RoadClass::RoadClass(TObject* owner) : PathClass(owner) {}

bool RoadClass::IsInTunnelAt(double) {
    return false;
}

RoadmodelNeighboursType RoadClass::FindNeighbourModels(double distance) {
    RoadmodelNeighboursType result;
    const int32_t n = ModelCount();
    if (n < 2) return result;
    int32_t k = 2;
    while (k < n && models[size_t(k)].distance < distance)
        ++k;
    result.index = k;
    result.previous = models[size_t(k - 1)];
    result.next = models[size_t(k)];
    result.offset = static_cast<float>(distance - result.previous.distance);
    result.gap = static_cast<float>(result.next.distance - result.previous.distance);
    return result;
}
