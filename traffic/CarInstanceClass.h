#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "models/instances/MovingObjectInstance.h"
#include "traffic/NavigationHelperClass.h"

class CarDriverClass;
class TZvOpenGL;

// Every car of a scene: a traffic car steered by its own driver model, a car of the scene file that
// follows one road by itself, or the user's own car.
class CarInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(CarInstanceClass)
public:
    explicit CarInstanceClass(TObject* owner);
    ~CarInstanceClass() override;

    // Lamp bits of the model store's car lights.
    static constexpr uint16_t LeftIndicatorBit = 0x1000;
    static constexpr uint16_t RightIndicatorBit = 0x2000;
    static constexpr uint16_t BrakeLightBit = 0x4000;

    uint8_t HiddenByCondition = 0;
    float WheelBase = 0;
    float TrailerWheelBase = 0;
    float TrailerPivot = 0;
    // Owned; only traffic cars have one.
    std::unique_ptr<CarDriverClass> Driver;
    uint8_t Motorcycle = 0;
    // Written by the traffic step, read whole by the frame.
    std::atomic<uint16_t> LampMask{0};
    uint8_t BlinkPhase = 0;
    double BlinkTimer = 0;
    double BlinkHalfPeriod = 0.25;
    RoadPositionType RoadPosition;
    StartPlacementType StartPlacement;
    float LateralOffset = 0;
    ThreeDeeStudioClass* TrailerModel = nullptr;
    double TrailerYaw = 0;
    double TrailerPitch = 0;
    // Cleared while the car is out of sight (its condition, or the camera riding in it).
    bool Shown = true;

    std::string GetDescription() override { return "Car"; }
    void UpdateBounds() override;
    void Draw(TZvOpenGL* view, bool selected) override;
    void ExecuteCommand(const std::string& name, double argument) override;
    void StopCommand(const std::string& name) override;
    int32_t GetAttachmentKind() const override { return akRoad; }
    void* GetDriver() override;
    void CheckAppearCondition(RoadClass* road, double distance, double) override;
    void Move(int32_t pass, const MoveTime& dT) override;
    void PrefetchForStep(int32_t stage) const override;
    // The road is known only once the project has resolved the curve numbers.
    void AfterLoad() override;

    void InitStartPlacement();
    // The traffic reset: back to the start, out of sight until the next appear check.
    void Reset();
    // Puts a position at its start placement and sends "* RESET *" with the placed speed to the
    // receiver. A placement without a road is refused and leaves the position as it was.
    static void PlaceOnRoad(RoadPositionType& position, StartPlacementType& placement, bool reset,
                            ISupportWaypointCommands* receiver);
    void FollowLeader();

    // Turn distances between reference points into bumper-to-bumper gaps.
    float GetFrontExtent() const;
    float GetRearExtent() const;
    static constexpr float GetMaxAcceleration() { return 10; }
    static constexpr float GetMaxDeceleration() { return -20; }
    static constexpr float GetMinAcceleration() { return 0.5f; }
    static constexpr float GetMinDeceleration() { return -0.2f; }

    void SetBrakeLights(bool on);
    void SetLeftIndicator(bool on);
    void SetRightIndicator(bool on);

    // Answered by the driver model when the car has one, else from the road position.
    bool IsInTunnel();
    double GetDistance();
    double GetRoadLength();
    double GetRollAngle();
    bool IsInIntersection();
    int32_t GetSpeed();
    bool IsForward();
    std::string GetRoadName();
    ZvPointType GetPosition();
    ZvPointType GetAimPoint();
    int32_t GetLane();

protected:
    // The lamp mask as drawn now: indicators only in the blink's on phase.
    uint16_t DrawnLampMask() const;
    // Whether the model is drawn in full rather than from its display list.
    bool NeedsFullDrawing() const;

private:
    // Set while a command is handed along the chain of following cars.
    bool forwardingCommand = false;

    void AdvanceBlink(double seconds);
    void SetLampCommand(int32_t command);
    void TakeHeading(const ZvPointType& front, const ZvPointType& aim);
    // The head of the leader chain and the summed offset behind it.
    CarInstanceClass* ChainHead(float& offset);
    void DrawModel(TZvOpenGL& view, ThreeDeeStudioClass& model, uint16_t lamps, bool full);
};
