#pragma once
// A signalled intersection without geometry: two road parts (four approaches), a lamp model at each
// approach, and one entry point per approach with a drive path in each direction.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "intersections/Intersection.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/ObjectInstanceList.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "models/instances/ModelInstance.h"
#include "project/ProjectClass.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace signal_test {

using Cmd = SignalCommandType;
using Dir = SignalDirectionType;
using PathDir = IntersectionDrivePathDirectionType;
using Sent = std::pair<Dir, Cmd>;

// A signal model that remembers what each head shows and every command in order.
// The traffic worker and the user-interface thread may both command it.
class LampModel : public ModelInstanceClass {
public:
    using ModelInstanceClass::ModelInstanceClass;
    std::vector<Sent> received;
    std::array<Cmd, 4> shown{Cmd::_scOff, Cmd::_scOff, Cmd::_scOff, Cmd::_scOff};
    std::mutex lock;
    void SetSignalLight(Dir head, Cmd state) override {
        std::lock_guard guard(lock);
        received.emplace_back(head, state);
        shown[size_t(head)] = state;
        ModelInstanceClass::SetSignalLight(head, state);
    }
    Cmd Main() const { return shown[0]; }
};

struct PhaseScene {
    ProjectClass project{nullptr};
    IntersectionClass* x = nullptr;
    std::vector<std::unique_ptr<LampModel>> models;
    // Approach k's paths, in the order away from the median, straight, across it.
    static constexpr int32_t PathsPerApproach = 3;

    explicit PhaseScene(TrafficControlCountryType country = TrafficControlCountryType::_Japan) {
        EnsureSceneClassesRegistered();
        CurrentProject = &project;
        project.SetTrafficCountry(country);
        // The project answers the default phase times of the country it was made for.
        project.TrafficRules()->DefaultTimes(project.signalDefaultTimes);
        x = new IntersectionClass(project.intersections.get());
        project.intersections->SetIntersection(1, x);
        x->SetRoadCount(2);
        x->Renumber();
        for (int32_t k = 1; k <= 4; ++k) {
            models.push_back(std::make_unique<LampModel>(&project));
            models.back()->Index = k;
            project.ModelInstances.push_back(models.back().get());
            isect_test::Reference(*x->Boundary(k).SignalModels, 1, "ModelInstanceClass", k);
            x->Boundary(k).AfterLoad();
        }
        x->intersectionEntrypoints->SetCount(4);
        x->intersectionDrivepaths->SetCount(4 * PathsPerApproach);
        for (int32_t k = 1; k <= 4; ++k) {
            IntersectionEntrypointClass& entry = *x->intersectionEntrypoints->Item(k);
            entry.RoadPart = x->intersectionRoads->Item((k + 1) / 2);
            // Odd approaches are start boundaries, where forwards traffic enters.
            entry.forwardsAlongRoad = k % 2 == 1;
            entry.laneID = 1;
            for (int32_t d = 0; d < PathsPerApproach; ++d) {
                IntersectionDrivepathClass& path = Path(k, PathDir(d));
                path.Entrypoint = &entry;
                path.direction = PathDir(d);
            }
        }
        x->Renumber();
    }
    ~PhaseScene() {
        // A model that goes leaves the approaches of the current project: this one, even beside another.
        CurrentProject = &project;
        models.clear();
        CurrentProject = nullptr;
    }
    PhaseScene(const PhaseScene&) = delete;
    PhaseScene& operator=(const PhaseScene&) = delete;

    LampModel& Model(int32_t k) { return *models[size_t(k - 1)]; }
    IntersectionDrivepathClass& Path(int32_t approach, PathDir d) {
        return *x->intersectionDrivepaths->Item((approach - 1) * PathsPerApproach + int32_t(d) + 1);
    }
    int32_t PathIndex(int32_t approach, PathDir d) {
        return (approach - 1) * PathsPerApproach + int32_t(d) + 1;
    }
    std::unique_ptr<TrafficControllerClass> Controller() {
        return std::make_unique<TrafficControllerClass>(x);
    }
};

// Main lights green at the approaches listed, red at the others.
inline void GreenAt(TrafficPhaseClass& phase, std::initializer_list<int32_t> approaches) {
    for (int32_t j = 1; j <= phase.SettingCount(); ++j)
        phase.Setting(j)->SetCommand(Dir::_sdMainLight, Cmd::_scRedOn);
    for (int32_t k : approaches)
        phase.Setting(k)->SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
}

} // namespace signal_test
