#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"

class CarInstanceClass;
class IZvDrivableCurve;
class RoadClass;
class TrafficProfileClass;

// The source of traffic at one end of a road: cars of its profile arrive by a timed random draw.
// Stepped inside the project's simulation step, on the traffic worker.
class TrafficGeneratorClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TrafficGeneratorClass)
public:
    // Owned by its road.
    explicit TrafficGeneratorClass(TObject* owner);

    // Set by the road when cars can enter at this end; an unusable generator never spawns.
    bool usable = false;
    bool enabled = false;
    // The next step spawns without waiting for the interval or the draw.
    bool spawnNow = false;
    // Vehicles per hour.
    int32_t rate = 0;
    // Milliseconds between checks; -1 for none.
    int32_t checkInterval = -1;
    double spawnProbability = 0.1;
    // Not owned.
    TrafficProfileClass* profile = nullptr;
    // km/h.
    int32_t initialSpeed = 50;
    double elapsedTime = 0;
    double nextCheckTime = 0;
    // 1-based place among the project's profiles; 0 for none.
    int32_t profileNumber = 0;
    // Cars this generator has started (written by the step, read between steps).
    std::atomic<int64_t> spawnedCount{0};

    void Reset();
    void SetRate(int32_t vehiclesPerHour);
    void SetProfile(TrafficProfileClass* p) { profile = p; }
    bool IsActive() const;
    bool IsAtRoadEnd() const;
    RoadClass* Road() const;
    static std::string MakeDriverName();
    // The name a counter value gives: its four lowest base-62 digits.
    static std::string DriverNameOf(uint32_t counter);
    // The room (m) a car starting at that speed (km/h) needs behind the rearmost car of its lane: the
    // stopping distance at the hardest braking, plus 20 %.
    static double MinimumFreeSpace(int32_t speedKmh);

    void Step(double ms);

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

protected:
    // One attempt to start a car on a free entry lane; false when every lane refused it.
    virtual bool Spawn();

private:
    static std::atomic<uint32_t> driverNameCounter_;
};
