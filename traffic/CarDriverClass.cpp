#include "traffic/CarDriverClass.h"

#include <cmath>
#include <stdexcept>

#include "platform/ZvAssert.h"
#include "traffic/CarInstanceClass.h"

CarDriverClass::CarDriverClass(CarInstanceClass* owningCar) : Car(owningCar) {
    ZV_ASSERT(owningCar, "a car driver needs its car");
    p_speed = p_targetSpeed = StartSpeed = float(owningCar->InitialSpeed / 3.6);
}

void CarDriverClass::Move(double) {
    throw std::logic_error("The car driver model cannot drive in this build");
}

void CarDriverClass::SetSpeedLimit(int32_t kmh) {
    p_targetSpeed = StartSpeed = float(kmh / 3.6);
}

ZvPointType CarDriverClass::GetFrontPoint() const {
    std::lock_guard<std::mutex> guard(pointLock);
    return frontPoint;
}

ZvPointType CarDriverClass::GetAimPoint() const {
    std::lock_guard<std::mutex> guard(pointLock);
    return aimPoint;
}

void CarDriverClass::SetPoints(const ZvPointType& front, const ZvPointType& aim) {
    std::lock_guard<std::mutex> guard(pointLock);
    frontPoint = front;
    aimPoint = aim;
}

// Without a route chain the queries answer nothing.
bool CarDriverClass::IsInTunnel() {
    return false;
}
double CarDriverClass::GetRoadLength() {
    return 0;
}
double CarDriverClass::GetRoadDistance() {
    return 0;
}
std::string CarDriverClass::GetRoadName() {
    return {};
}
int32_t CarDriverClass::GetLane() {
    return 0;
}
bool CarDriverClass::IsForward() {
    return true;
}

int32_t CarDriverClass::GetSpeedKmh() const {
    return int32_t(std::nearbyint(p_speed * 3.6));
}
