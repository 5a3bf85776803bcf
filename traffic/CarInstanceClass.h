#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "models/instances/MovingObjectInstance.h"

class CarDriverClass;
class ThreeDeeStudioClass;

// A car: one of the scene file's moving objects or a traffic car of a generator, steered by its own
// driver model.
class CarInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(CarInstanceClass)
public:
    explicit CarInstanceClass(TObject* owner);
    ~CarInstanceClass() override;
    std::string GetDescription() override { return "Car"; }
    void Move(int32_t pass, const MoveTime& dT) override;

    // What the driver model asks of its car.
    static constexpr uint16_t LeftIndicatorBit = 0x1000;
    static constexpr uint16_t RightIndicatorBit = 0x2000;
    static constexpr uint16_t BrakeLightBit = 0x4000;
    float WheelBase = 0;
    float TrailerWheelBase = 0;
    float TrailerPivot = 0;
    std::unique_ptr<CarDriverClass> Driver;
    uint8_t Motorcycle = 0;
    std::atomic<uint16_t> LampMask{0};
    ThreeDeeStudioClass* TrailerModel = nullptr;
    double TrailerYaw = 0;
    double TrailerPitch = 0;
    float GetFrontExtent() const;
    float GetRearExtent() const;
    static constexpr float GetMaxAcceleration() { return 10; }
    static constexpr float GetMaxDeceleration() { return -20; }
    static constexpr float GetMinAcceleration() { return 0.5f; }
    static constexpr float GetMinDeceleration() { return -0.2f; }
    void SetBrakeLights(bool on);
    void SetLeftIndicator(bool on);
    void SetRightIndicator(bool on);
};
