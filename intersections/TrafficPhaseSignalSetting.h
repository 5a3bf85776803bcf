#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/TrafficRules.h"

class IntersectionRoadBoundaryClass;

// What the four signal heads of one approach show while one phase is green, and how the phase's states
// become lamp commands at that approach.
class TrafficPhaseSignalSettingClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TrafficPhaseSignalSettingClass)
public:
    static constexpr int DirectionCount = int(SignalDirectionType::_sdRightTurn) + 1;

    explicit TrafficPhaseSignalSettingClass(TObject* owner);
    // The boundary must be a road boundary: anything else is an assertion.
    static std::unique_ptr<TrafficPhaseSignalSettingClass> CreateForBoundary(TObject* phase,
                                                                             TObject* boundary);

    // As the scene file names it; the boundary itself once resolved.
    int32_t BoundaryIndex = 0;
    IntersectionRoadBoundaryClass* Boundary = nullptr;

    SignalCommandType Command(SignalDirectionType direction) const;
    void SetCommand(SignalDirectionType direction, SignalCommandType command);

    // next: the setting at the same place in the phase that follows; without one every next command
    // counts as off.
    void ApplyLights(SignalTimeType state, const TrafficPhaseSignalSettingClass* next) const;
    void ShowLeadin() const;
    void ShowGreenFlash(bool lit, const TrafficPhaseSignalSettingClass* next) const;

    void Export(ExportClass& e) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

private:
    // The phase-input widgets write these on the user-interface thread while the traffic worker reads them.
    std::array<std::atomic<SignalCommandType>, DirectionCount> commands_;

    static SignalCommandType NextCommand(const TrafficPhaseSignalSettingClass* next,
                                         SignalDirectionType direction);
    void Send(SignalDirectionType direction, SignalCommandType command) const;
};

// A phase's settings, one per approach, 1-based; owns them.
class TrafficPhaseSignalSettingListClass : public DBObjectListClass {
    ZV_DECLARE_CLASS(TrafficPhaseSignalSettingListClass)
public:
    TrafficPhaseSignalSettingListClass();
    TrafficPhaseSignalSettingClass* Item(int32_t index) const {
        return static_cast<TrafficPhaseSignalSettingClass*>(GetItem(index));
    }
};
