#pragma once
#include <cstdint>
#include <string>

#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/TrafficRules.h"

// The plug-in interfaces of signal timing, phases, controllers and approaches. Identifiers and the order
// of operations are what a plug-in compiles against: never change either.

class IZvTrafficPhase;
class IZvRoadBoundary;

// Phase-part times with their override flags: answered by phases, controllers and the project.
class IZvSignalTiming : public IInterface {
public:
    static constexpr TGUID IID{0x5A7C3E21, 0x1B94, 0x4C0D, {0x8E, 0x13, 0x6F, 0x2A, 0x90, 0xD4, 0x51, 0x01}};
    virtual float GetPartTime(SignalTimeType part) = 0;
    virtual bool IsPartTimeOverridden(SignalTimeType part) = 0;
    virtual float GetCycleLength() = 0;
    virtual float GetOwnPartTime(SignalTimeType part) = 0;
    virtual void SetPartTimeOverridden(SignalTimeType part, bool value) = 0;
    virtual void SetPartTime(SignalTimeType part, float value) = 0;

protected:
    ~IZvSignalTiming() = default;
};

// A set of an intersection's drive paths: those entering at an approach, or those a phase releases.
class IZvDrivepathSet : public IZvObject {
public:
    static constexpr TGUID IID{0x5A7C3E21, 0x1B94, 0x4C0D, {0x8E, 0x13, 0x6F, 0x2A, 0x90, 0xD4, 0x51, 0x02}};
    virtual int32_t DrivepathCount() = 0;
    // Nil when i is out of range.
    virtual void Drivepath(int32_t i, IZvIntersectionDrivepath*& path) = 0;
    // The approach of the set; nil for a phase.
    virtual IZvRoadBoundary* RelatedSet() = 0;
    virtual bool Contains(IZvIntersectionDrivepath* path) = 0;

protected:
    ~IZvDrivepathSet() = default;
};

// One approach of an intersection.
class IZvRoadBoundary : public IZvObject {
public:
    static constexpr TGUID IID{0x5A7C3E21, 0x1B94, 0x4C0D, {0x8E, 0x13, 0x6F, 0x2A, 0x90, 0xD4, 0x51, 0x03}};
    virtual IZvEnumerator* GetSignalModels() = 0;
    virtual IntersectionDrivePathPriorityType EffectivePriority() = 0;
    virtual void OrientSignalModels() = 0;
    virtual void SetPriority(IntersectionDrivePathPriorityType value) = 0;

protected:
    ~IZvRoadBoundary() = default;
};

class IZvTrafficPhase : public IZvObject {
public:
    static constexpr TGUID IID{0x5A7C3E21, 0x1B94, 0x4C0D, {0x8E, 0x13, 0x6F, 0x2A, 0x90, 0xD4, 0x51, 0x04}};
    virtual void CopyFrom(IZvTrafficPhase* phase, bool withName) = 0;
    virtual void AddDrivepath(IZvIntersectionDrivepath* path) = 0;
    virtual void DetachLightInputs() = 0;
    virtual void ClearDrivepaths() = 0;
    virtual void AttachLightInputs() = 0;
    virtual bool DrivepathsControlledByLights() = 0;
    virtual bool Enabled() = 0;
    virtual void Name(std::string& text) = 0;
    virtual void RemoveDrivepath(IZvIntersectionDrivepath* path) = 0;
    virtual void SetDrivepathsControlledByLights(bool value) = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual void SetName(const std::string& text) = 0;

protected:
    ~IZvTrafficPhase() = default;
};

class IZvTrafficController : public IInterface {
public:
    static constexpr TGUID IID{0x5A7C3E21, 0x1B94, 0x4C0D, {0x8E, 0x13, 0x6F, 0x2A, 0x90, 0xD4, 0x51, 0x05}};
    virtual void AddPhase(IZvTrafficPhase*& phase) = 0;
    virtual void InsertPhase(int32_t index, IZvTrafficPhase*& phase) = 0;
    // Frees the phase and clears the reference.
    virtual void DeletePhase(IZvTrafficPhase*& phase) = 0;
    virtual float PartTime(SignalTimeType part) = 0;
    virtual float EnabledPartTimeSum(SignalTimeType part) = 0;
    virtual int32_t PhaseCount() = 0;
    virtual float OffsetTime() = 0;
    virtual void Phase(int32_t i, IZvTrafficPhase*& phase) = 0;
    virtual float CycleLength() = 0;
    virtual float CycleTime() = 0;
    virtual void ExchangePhases(int32_t i, int32_t j) = 0;
    virtual void SetOffsetTime(float value) = 0;

protected:
    ~IZvTrafficController() = default;
};
