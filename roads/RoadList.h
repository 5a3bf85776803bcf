#pragma once
#include <cstdint>

#include "foundation/objectmodel/ObjectList.h"

class RoadClass;

// A 1-based list of roads; anything but a road is refused.
class RoadListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(RoadListClass)
public:
    explicit RoadListClass(bool ownsItems);
    RoadClass* GetRoad(int32_t index) const;
};

// Roads by address, each once.
class RoadSetClass : public ObjectSetClass {
    ZV_DECLARE_CLASS(RoadSetClass)
public:
    RoadSetClass();
};
