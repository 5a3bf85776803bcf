#include "traffic/CarInstanceClass.h"

#include <stdexcept>

ZV_DEFINE_CLASS(CarInstanceClass, MovingObjectInstanceClass)

void CarInstanceClass::Move(int32_t, const MoveTime&) {
    throw std::logic_error("Cars cannot drive in this build");
}
