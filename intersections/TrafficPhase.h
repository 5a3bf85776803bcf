#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/SignalInterfaces.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "intersections/TrafficRules.h"

class IntersectionDriveBaseClass;
class TrafficControllerClass;
class TrafficLightsPhaseInputClass;

// Longest signal time a scene may give, seconds (a day).
constexpr double MaxSignalTimeSeconds = 86400;

// A signal time read from a scene under the key: seconds, a finite number from 0 to a day, else the read
// fails with ERangeError naming the key.
float ReadSignalTime(const std::string& key, ImportVariantClass& value);

// The own times of a phase or controller, seconds, and whether each replaces the time from above. The
// user-interface thread may set them while the traffic worker reads them.
struct SignalOwnTimesType {
    std::array<std::atomic<bool>, SignalTimeCount> overrides{};
    std::array<std::atomic<float>, SignalTimeCount> times{};

    // Whether the scene key was one of the ten.
    bool ImportField(const std::string& name, ImportVariantClass& value);
    // The five flags (0 or 1), then the five times, in part order.
    void Export(ExportClass& e) const;
    void CopyFrom(const SignalOwnTimesType& other);
};

// One phase of a signal controller: the drive paths it releases, what every approach shows while it is
// green, and its own times.
class TrafficPhaseClass : public DBObjectClass,
                          public IZvSignalTiming,
                          public IZvDrivepathSet,
                          public IZvTrafficPhase {
    ZV_DECLARE_CLASS(TrafficPhaseClass)
public:
    explicit TrafficPhaseClass(TObject* owner);
    ~TrafficPhaseClass() override;
    // With one setting for every approach of the controller's intersection, in boundary order.
    static std::unique_ptr<TrafficPhaseClass> CreateWithSettings(TrafficControllerClass* controller);

    TrafficControllerClass* Controller() const;
    IntersectionDriveBaseClass* Intersection() const;

    // Times, seconds: the phase's own where overridden, else the controller's, else the project's.
    float PartTime(SignalTimeType part) const;
    // Green, yellow and red.
    float TotalTime() const;
    float OwnPartTime(SignalTimeType part) const { return own_.times[size_t(part)].load(); }
    void SetOwnPartTime(SignalTimeType part, float value) { own_.times[size_t(part)].store(value); }
    bool Override(SignalTimeType part) const { return own_.overrides[size_t(part)].load(); }
    void SetOverride(SignalTimeType part, bool value) { own_.overrides[size_t(part)].store(value); }

    SignalTimeType State() const { return state_.load(); }
    // Nothing happens when the phase already has the state.
    void SetState(SignalTimeType state, const TrafficPhaseClass* following);
    void SetRed() { SetState(SignalTimeType::_stRed, nullptr); }
    void ShowLeadin() const;
    void ShowGreenFlash(bool lit, const TrafficPhaseClass* following) const;

    // Only while the paths are not controlled by lights.
    void AddDrivepath(IntersectionDrivepathClass* path);
    void RemoveDrivepath(IntersectionDrivepathClass* path);
    void ClearPaths();
    bool ContainsDrivepath(const IntersectionDrivepathClass* path) const;
    int32_t DrivepathCount() override;
    IZvIntersectionDrivepath* Drivepath(int32_t i);
    IntersectionDrivepathClass* ReleasedPath(int32_t i) const;
    bool ControlledByLights() const { return controlledByLights_; }
    void RebuildDrivepaths();
    // After the intersection's drive paths were made anew: the lamps choose again, or the numbers read
    // from the file name the new paths.
    void ResolveDrivepaths();
    // Gives the released paths the phase's state as SetState would, without touching the lamps.
    void ShowStateOnDrivepaths(const TrafficPhaseClass* following) const;
    const std::vector<int32_t>& UserPaths() const { return userPaths_; }
    const std::vector<int32_t>& StoredPathIndices() const { return storedPathIndices_; }

    int32_t SettingCount() const { return settings_->Count(); }
    // 1-based.
    TrafficPhaseSignalSettingClass* Setting(int32_t i) const { return settings_->Item(i); }
    TrafficPhaseSignalSettingClass* SettingForBoundary(const IntersectionRoadBoundaryClass* boundary) const;

    void OnLightInputChanged(TrafficLightsPhaseInputClass* sender);

    const std::string& GetName() const { return name_; }
    bool IsEnabled() const { return enabled_.load(); }

    void Renumber() override;
    void Export(ExportClass& e) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    ZV_FORWARD_IZVOBJECT(DBObjectClass)

    // IZvSignalTiming
    float GetPartTime(SignalTimeType part) override { return PartTime(part); }
    bool IsPartTimeOverridden(SignalTimeType part) override { return Override(part); }
    float GetCycleLength() override { return TotalTime(); }
    float GetOwnPartTime(SignalTimeType part) override { return OwnPartTime(part); }
    void SetPartTimeOverridden(SignalTimeType part, bool value) override { SetOverride(part, value); }
    void SetPartTime(SignalTimeType part, float value) override { SetOwnPartTime(part, value); }

    // IZvDrivepathSet
    void Drivepath(int32_t i, IZvIntersectionDrivepath*& path) override { path = Drivepath(i); }
    IZvRoadBoundary* RelatedSet() override { return nullptr; }
    bool Contains(IZvIntersectionDrivepath* path) override;

    // IZvTrafficPhase
    void CopyFrom(IZvTrafficPhase* phase, bool withName) override;
    void AddDrivepath(IZvIntersectionDrivepath* path) override;
    void DetachLightInputs() override;
    void ClearDrivepaths() override { ClearPaths(); }
    void AttachLightInputs() override;
    bool DrivepathsControlledByLights() override { return controlledByLights_; }
    bool Enabled() override { return IsEnabled(); }
    void Name(std::string& text) override { text = name_; }
    void RemoveDrivepath(IZvIntersectionDrivepath* path) override;
    void SetDrivepathsControlledByLights(bool value) override;
    void SetEnabled(bool value) override { enabled_.store(value); }
    void SetName(const std::string& text) override { name_ = text; }

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    void ReleaseStoredPaths();
    IntersectionDrivepathListClass released_;
    std::vector<int32_t> storedPathIndices_;
    // The released list stands for the paths (after loading or any change), not the stored numbers.
    bool pathsResolved_ = false;
    // Element 0 is a placeholder.
    std::vector<int32_t> userPaths_{0};
    bool controlledByLights_ = true;
    std::atomic<bool> enabled_{true};
    std::string name_;
    std::unique_ptr<TrafficPhaseSignalSettingListClass> settings_;
    std::atomic<SignalTimeType> state_{SignalTimeType::_stGreen};
    SignalOwnTimesType own_;

    // The controller's lock, when there is a controller: the traffic worker walks the paths and settings.
    std::unique_lock<std::recursive_mutex> LockController() const;
    void ReplaceSettingsFrom(const TrafficPhaseClass& source);
};

// A controller's phases in cycle order, 1-based; the controller's list owns them.
class TrafficPhaseListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(TrafficPhaseListClass)
public:
    explicit TrafficPhaseListClass(bool ownsObjects = true);
    TrafficPhaseClass* Item(int32_t i) const { return static_cast<TrafficPhaseClass*>(GetItem(i)); }
};

// The project's default time of a phase part, seconds; the country's defaults without a project answer.
float ProjectSignalDefaultTime(const InterfacedObjectClass* asker, SignalTimeType part);
// The parts the country of the asker's project counts in a cycle.
SignalTimeSetType ProjectUsedSignalTimes(const InterfacedObjectClass* asker);
