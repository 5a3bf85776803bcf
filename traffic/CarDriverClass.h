#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/objectmodel/ZvPoint.h"

class CarInstanceClass;

// The driver model of one traffic car. What the car asks of it is here; the following, physics and
// routes fill in the rest.
class CarDriverClass {
public:
    explicit CarDriverClass(CarInstanceClass* owningCar);

    // Driver states, the kind of the current route entry.
    static constexpr uint8_t _onRoad = 0, _inTransition = 1, _inIntersection = 2, _noSpeedRule = 3,
                             _mustStop = 4;

    std::atomic<uint8_t> Finished{0};
    CarInstanceClass* Car = nullptr;
    float p_speed = 0;
    float StartSpeed = 0;
    float p_targetSpeed = 0;
    float p_accel = 0;
    float BankAngle = 0;
    std::atomic<uint8_t> DriverState{_onRoad};
    std::string Name;
    uint8_t ShowName = 0;

    // dT in milliseconds.
    void Move(double dT);
    void SetSpeedLimit(int32_t kmh);

    // The points the model publishes for drawing, copied under their lock: the step writes them
    // while the user-interface thread draws.
    ZvPointType GetFrontPoint() const;
    ZvPointType GetAimPoint() const;
    void SetPoints(const ZvPointType& front, const ZvPointType& aim);

    bool IsInTunnel();
    double GetRoadLength();
    double GetRoadDistance();
    std::string GetRoadName();
    int32_t GetLane();
    bool IsForward();
    bool IsInIntersection() const { return DriverState.load() == _inIntersection; }
    int32_t GetSpeedKmh() const;

private:
    mutable std::mutex pointLock;
    ZvPointType frontPoint;
    ZvPointType aimPoint;
};
