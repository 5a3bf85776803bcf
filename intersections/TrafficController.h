#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "intersections/FlashSequencer.h"
#include "intersections/SignalInterfaces.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficRules.h"

class IntersectionDriveBaseClass;

// Runs the signals of one intersection: steps its phases through green, yellow and red, with lead-in and
// green flashing, or flashes the main lights yellow when it has no phases.
class TrafficControllerClass : public DBObjectClass, public IZvSignalTiming, public IZvTrafficController {
    ZV_DECLARE_CLASS(TrafficControllerClass)
public:
    explicit TrafficControllerClass(TObject* owner);
    ~TrafficControllerClass() override;

    IntersectionDriveBaseClass* Intersection() const;

    // Every phase added through the controller gets a setting per approach and a fresh "Phase n" name.
    TrafficPhaseClass* AddPhase();
    // A bare phase at 1..count + 1.
    TrafficPhaseClass* InsertPhase(int32_t index);
    void DeletePhase(TrafficPhaseClass* phase);
    void ExchangePhases(int32_t i, int32_t j) override;
    int32_t PhaseCount() override;
    // 1-based.
    TrafficPhaseClass* Phase(int32_t i) const;
    TrafficPhaseClass* CurrentPhase() const;
    TrafficPhaseClass* FollowingPhase() const;
    int32_t CurrentPhaseIndex() const { return currentPhaseIndex_; }
    const FlashSequencerClass* FlashSequencer() const { return flashSequencer_.get(); }

    float PartTime(SignalTimeType part) override;
    float OwnPartTime(SignalTimeType part) const { return own_.times[size_t(part)].load(); }
    void SetPartTime(SignalTimeType part, float value) override { own_.times[size_t(part)].store(value); }
    bool Override(SignalTimeType part) const { return own_.overrides[size_t(part)].load(); }
    void SetOverride(SignalTimeType part, bool value) { own_.overrides[size_t(part)].store(value); }
    float OffsetTime() override { return offsetTime_.load(); }
    void SetOffsetTime(float value) override { offsetTime_.store(value); }
    // Green, yellow and red of the controller's times, as far as the country uses them.
    float CycleTime() override;
    // The total times of the enabled phases.
    float CycleLength() override;
    float EnabledPartTimeSum(SignalTimeType part) override;

    // Starts the cycle at phase 1 (after the offset), or the flashing without phases.
    void Reset();
    // Milliseconds.
    void Advance(double dt);
    // Drive paths released anew get the signal states the running cycle gives them, lamps untouched.
    void ShowStatesOnDrivepaths();
    double StateTimer() const { return stateTimer_; }
    double PhaseTimer() const { return phaseTimer_; }

    // Held around every change of the phase list and around stepping.
    std::recursive_mutex& Lock() const { return lock_; }

    void Renumber() override;
    void Export(ExportClass& e) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(DBObjectClass)

    // IZvSignalTiming
    float GetPartTime(SignalTimeType part) override { return PartTime(part); }
    bool IsPartTimeOverridden(SignalTimeType part) override { return Override(part); }
    float GetCycleLength() override { return CycleTime(); }
    float GetOwnPartTime(SignalTimeType part) override { return OwnPartTime(part); }
    void SetPartTimeOverridden(SignalTimeType part, bool value) override { SetOverride(part, value); }

    // IZvTrafficController
    void AddPhase(IZvTrafficPhase*& phase) override;
    void InsertPhase(int32_t index, IZvTrafficPhase*& phase) override;
    void DeletePhase(IZvTrafficPhase*& phase) override;
    void Phase(int32_t i, IZvTrafficPhase*& phase) override;

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    mutable std::recursive_mutex lock_;
    int32_t currentPhaseIndex_ = 0;
    std::unique_ptr<FlashSequencerClass> flashSequencer_;
    std::unique_ptr<TrafficPhaseListClass> phases_;
    double stateTimer_ = 0;
    double phaseTimer_ = 0;
    bool flashFlag_ = false;
    std::atomic<float> offsetTime_{0};
    SignalOwnTimesType own_;

    void NameNewPhase(TrafficPhaseClass& phase);
    // One step of the state machine; false when there is nothing to step.
    bool Step();
    void NextPhase();
    void ApplyFlashStep(const SignalDirectionArrayType& directions, const SignalCommandArrayType& commands,
                        bool arrowsOff);
};
