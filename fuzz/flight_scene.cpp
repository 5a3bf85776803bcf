// Fuzz target: a scene's flight paths, pilot and planes, then flights along them: the camera's sequence
// flown step by step and every plane moved over several frames.
#include <chrono>
#include <cstdint>
#include <memory>

#include "fuzz/SceneInput.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "traffic/PilotClass.h"

// The project belongs to the reader inside FuzzSceneInput and dies with it, so CurrentProject is
// set only for the length of the callback. The steps that may throw on bad input are wrapped in
// Quietly; an exception escaping from one would skip the reset at the end and leave the global
// pointing at a freed project.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& root) {
        auto* project = ZvAs<ProjectClass>(&root);
        if (!project) return;
        CurrentProject = project;
        Quietly([&] { project->CompleteLoading(); });
        if (PilotClass* pilot = project->pilot.get()) {
            Quietly([&] { pilot->StartFlight(); });
            // Flying stops when CurrentEntry is no longer positive, and after 40 steps at the
            // latest, so a sequence that never finishes cannot hang the run.
            for (int i = 0; i < 40 && pilot->CurrentEntry > 0; ++i)
                Quietly([&] {
                    FlightPointsType points;
                    FlyAlongSequence(pilot->FirstStep, pilot->Forward, pilot->FlightSequence, true, pilot,
                                     points, pilot->Bank, pilot->Distance, pilot->NoRoll, pilot->Speed,
                                     pilot->Height, 250, pilot->Speed / 10.0 + 10, pilot->CurrentEntry);
                });
            Quietly([&] { std::unique_ptr<DBObjectClass> copy = pilot->Clone(nullptr, true, nullptr); });
            if (project->flightPaths3D && project->flightPaths3D->Count() > 0)
                Quietly([&] { pilot->RemoveCurve(project->flightPaths3D->Items(1)); });
        }
        // A stand-in model, so that planes whose scene gives none fly too.
        static ThreeDeeStudioClass stand(nullptr);
        // Being static, the model outlives the planes that are given its address.
        stand.Maximum = ZvPointType{2, 3, 10, 1};
        for (DBObjectClass* object : project->movingObjects) {
            auto* plane = ZvAs<PlaneInstanceClass>(object);
            if (!plane) continue;
            if (!plane->Model) plane->Model = &stand;
            Quietly([&] { plane->PlaceAtStart(); });
            // Twenty frames of 0.25 seconds make five seconds of movement. A frame that throws
            // does not stop the next.
            for (int i = 0; i < 20; ++i)
                Quietly([&] { plane->MoveInFrame(0, std::chrono::duration<double>(0.25)); });
            Quietly([&] { plane->UpdateBounds(); });
        }
        CurrentProject = nullptr;
    });
    return 0;
}
