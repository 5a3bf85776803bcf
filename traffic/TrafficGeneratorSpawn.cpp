// Starting a generator's car: the vehicle, its lane and its driver.
#include <memory>
#include <vector>

#include "foundation/helpers/ZvRandom.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"

namespace {

// The lateral offset and the shown flag come with the car's road placement; until the car has them
// the draw is still made, so that a run's random sequence stays the same.
template <class Car> void SetSpawnedCarView(Car& car, float lateralOffset) {
    if constexpr (requires { car.LateralOffset; }) car.LateralOffset = lateralOffset;
    if constexpr (requires { car.Shown; }) car.Shown = true;
}

} // namespace

bool TrafficGeneratorClass::Spawn() {
    spawnNow = false;
    RoadClass* road = Road();
    ProjectClass* project = road ? road->FindOwner<ProjectClass>() : nullptr;
    // An inactive generator (no rate, no speed to start its cars at, or no profile to draw them from)
    // starts nothing: the check passes as one that wanted no car.
    if (!IsActive() || !project) return true;
    const bool atEnd = IsAtRoadEnd();
    const int32_t lanes =
        atEnd ? road->GetLaneCount(false, float(road->Length)) : road->GetLaneCount(true, 0);
    if (lanes <= 0) return false;
    std::unique_ptr<CarInstanceClass> car = profile->CreateVehicle();
    car->AttachedCurve = road;
    car->InitialSpeed = car->Speed = initialSpeed;
    car->InitialPosition = 0;
    car->InitialPositionAllLaps = true;
    car->Direction = atEnd ? 1 : 0;
    SetSpawnedCarView(*car, float(Random() - 0.5));
    const double room = MinimumFreeSpace(initialSpeed);
    std::vector<bool> tried(size_t(lanes) + 1, false);
    for (int32_t untried = lanes; untried > 0; --untried) {
        int32_t r = Random(untried);
        int32_t lane = 1;
        for (; lane <= lanes; ++lane)
            if (!tried[size_t(lane)] && r-- == 0) break;
        tried[size_t(lane)] = true;
        IZvDrivableCurve* curve = nullptr;
        float start = 0;
        road->GetEndLaneCurve(!atEnd, lane, curve, start);
        if (!curve) continue;
        // The curve's first driver is its rearmost car.
        if (auto* rearmost = static_cast<CarDriverClass*>(curve->FirstDriver()))
            if (!(rearmost->DistanceOnCurve(curve) > room)) continue;
        CarInstanceClass* started = car.get();
        started->Driver = std::make_unique<CarDriverClass>(started, start, curve);
        started->Driver->Name = MakeDriverName();
        project->AddMovingObject(car.release());
        ++spawnedCount;
        return true;
    }
    return false;
}
