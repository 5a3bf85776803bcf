// Fuzz target: a whole scene file through everything opening it does: read and set up, generated with
// its intersections, its road chunks built, its traffic reset and run for a few seconds with the signal
// controllers stepping, and one frame drawn headless. Run it with fuzz/scene_opening.dict (every key
// the scene classes know), -rss_limit_mb=1024 and -timeout=10: a small file that makes any of these
// take gigabytes or minutes is a finding like a crash.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "project/ViewerSwitches.h"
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
    zvrandom::SetRandSeed(1);
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<ProjectClass> project;
    try {
        project = ProjectClass::OpenScene(stream);
        CurrentProject = project.get();
        TZvProgressRecorder progress;
        project->PrepareOpenedScene(&progress, nullptr);
        project->BuildPendingRoadChunks();
        project->ResetTraffic();
        project->ResetSignals();
        // Five seconds of traffic in the worker's 200 ms steps, with what a frame does between them.
        for (int step = 0; step < 25; ++step) {
            project->StepSimulation(200);
            project->FreeRemovedObjects();
            project->RunQueuedInstanceCommands();
        }
        SetViewerStartSwitches();
        ProjectSnapshotOptions options;
        options.width = 64;
        options.height = 48;
        TBitmap picture;
        RenderProjectSnapshot(*project, options, picture);
    } catch (const std::exception&) {
    }
    if (project) project->ResetTraffic();
    project.reset();
    CurrentProject = nullptr;
    return 0;
}
