#pragma once
#include "models/instances/MovingObjectInstance.h"

// A car: one of the scene file's moving objects or a traffic car of a generator. Its driver model
// comes with the traffic issue; until then a car cannot be moved.
class CarInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(CarInstanceClass)
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;
    std::string GetDescription() override { return "Car"; }
    void Move(int32_t pass, const MoveTime& dT) override;
};
