// Fuzz target: scene text of a project with a terrain and terrain patches, prepared as a scene
// opening does, rebuilt as after a height edit, cloned, and freed.
#include <cstdint>
#include <exception>
#include <memory>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "fuzz/SceneInput.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "tests/support/ProgramStart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    HelperUnitStartUp();
    ReplaceGlobalVertexTree();
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        auto* project = ZvAs<ProjectClass>(&top);
        if (!project || !project->groundPatchs) return;
        CurrentProject = project;
        try {
            project->PrepareTerrainPatches(nullptr);
            TerrainPatchsClass& patches = *project->groundPatchs;
            if (patches.PatchCount() > 0) {
                auto copy = patches.Patch(1)->Clone(nullptr, false, nullptr);
                if (project->terrain) patches.UpdateEdgePointHeight(project->terrain->Vertex(2, 2).position);
                patches.RebuildPatches();
            }
        } catch (const std::exception&) {
        }
        CurrentProject = nullptr;
    });
    return 0;
}
