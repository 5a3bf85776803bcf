// Fuzz target: a whole scene file (version line included) opened through the project: read, set up,
// references resolved, renumbered, scripts prepared, its roads and intersections made, its traffic
// reset and stepped with the signal controllers running.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "roads/RoadClass.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "tests/support/ProgramStart.h"
#include "view/controls/ZvProgressState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    HelperUnitStartUp();
    ReplaceGlobalVertexTree();
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    CurrentProject = nullptr;
    EnsureSceneClassesRegistered();
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        std::unique_ptr<ProjectClass> project = ProjectClass::OpenScene(stream);
        CurrentProject = project.get();
        if (project->sky) {
            project->sky->LayerQuads(1, true);
            project->sky->LayerQuads(2, true);
            project->sky->EffectiveTextureName();
        }
        project->Renumber();
        // Scripts are prepared before every run; their actions are read by number.
        project->BuildInstanceList();
        project->PrepareScriptActions();
        for (int32_t i = 1; i <= project->GetScriptCount(); ++i) {
            IZvScript* script = nullptr;
            project->GetScript(i, script);
            ScriptRecord action;
            for (int32_t k = 1; script && k <= script->GetActionCount(); ++k)
                script->GetAction(k, action);
        }
        // The signal controllers run only at intersections that were made.
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            project->GetRoad(i)->RecalculateAlignment();
        TZvProgressRecorder progress;
        project->Generate(_gfModels, &progress);
        project->ResetTraffic();
        project->ResetSignals();
        for (int step = 0; step < 10; ++step) {
            project->StepSimulation(200);
            project->FreeRemovedObjects();
        }
        project->ResetTraffic();
        project->FreeRemovedObjects();
        CurrentProject = nullptr;
    } catch (const std::exception&) {
        CurrentProject = nullptr;
    }
    return 0;
}
