#include "traffic/CarInstanceClass.h"

#include <stdexcept>

#include "models/store/ThreeDeeStudio.h"
#include "traffic/CarDriverClass.h"

ZV_DEFINE_CLASS(CarInstanceClass, MovingObjectInstanceClass)

CarInstanceClass::CarInstanceClass(TObject* owner) : MovingObjectInstanceClass(owner) {}

CarInstanceClass::~CarInstanceClass() = default;

void CarInstanceClass::Move(int32_t, const MoveTime&) {
    throw std::logic_error("Cars cannot drive in this build");
}

float CarInstanceClass::GetFrontExtent() const {
    return Model ? Model->Maximum.z : 0;
}

float CarInstanceClass::GetRearExtent() const {
    if (!Model) return 0;
    if (TrailerModel) return TrailerPivot - Model->Maximum.z - TrailerModel->Minimum.z;
    return -Model->Minimum.z;
}

void CarInstanceClass::SetBrakeLights(bool on) {
    if (on)
        LampMask |= BrakeLightBit;
    else
        LampMask &= uint16_t(~BrakeLightBit);
}

void CarInstanceClass::SetLeftIndicator(bool on) {
    LampMask = uint16_t((LampMask & ~(LeftIndicatorBit | RightIndicatorBit)) | (on ? LeftIndicatorBit : 0));
}

void CarInstanceClass::SetRightIndicator(bool on) {
    LampMask = uint16_t((LampMask & ~(LeftIndicatorBit | RightIndicatorBit)) | (on ? RightIndicatorBit : 0));
}
