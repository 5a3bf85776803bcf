// Fuzz target: scene text of a project with a terrain (or a bare terrain), read and set up, then
// asked for heights and cut as the road and traffic code would.
#include <cstdint>
#include <exception>
#include <memory>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Export.h"
#include "fuzz/SceneInput.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/support/ProgramStart.h"

namespace {

void ExerciseTerrain(ProjectClass& project) {
    TerrainClass* terrain = project.terrain.get();
    if (!terrain) return;
    CurrentProject = &project;
    const double w = GridSizeX * gridDeltaX, d = GridSizeZ * gridDeltaZ;
    for (double fx : {-0.5, -0.01, 0.0, 0.33, 0.5, 0.999, 1.0, 1.7})
        for (double fz : {-0.2, 0.0, 0.25, 0.61, 1.0}) {
            Quietly([&] { TerrainHeightAt(fx * w, fz * d); });
            Quietly([&] { TerrainHeightAtSearchingNeighbours(fx * w, fz * d); });
            Quietly([&] { TerrainPolygonAtSearchingNeighbours(fx * w, fz * d); });
            int32_t i = 0, j = 0;
            TerrainCellOfPoint({fx * w, fz * d}, i, j);
        }
    Quietly([&] { TerrainHeightAt(1e300, 0); });
    Quietly([&] { terrain->RecalculateNormals(); });
    Quietly([&] { terrain->AssignPolygonTextures(nullptr, 0); });
    // The stored cut the file carries, then a cut through the terrain's own entry point.
    Quietly([&] { terrain->ApplyStoredFaces(); });
    Quietly([&] { terrain->UpdateCoveredFlags(); });
    Quietly([&] { (void)terrain->CollectStoredFaces(); });
    Quietly([&] { terrain->ClearStoredFaces(); });
    Quietly([&] { terrain->ResetCellFaces(nullptr); });
    for (double f : {0.0, 0.2, 0.45, 0.9}) {
        TPoint2D previous{f * w, (1 - f) * d};
        Quietly([&] { terrain->CutLine(previous, {(f + 0.05) * w, (0.9 - f) * d}, 2); });
    }
    // Cut the base triangles of a few cells along a line across the grid.
    const TPoint2D a{-0.1 * w, 0.3 * d}, b{1.1 * w, 0.7 * d};
    for (int32_t i = 1; i < GridSizeX && i <= 8; ++i)
        for (int32_t j = 1; j < GridSizeZ && j <= 8; ++j)
            if (TerrainGridClass* cell = terrain->Cell(i, j))
                for (PolygonClass* t = cell->baseTriangles; t; t = t->next)
                    Quietly([&] { t->CutByLine(a, b); });
    TMemoryStream out;
    ExportClass writer(out);
    Quietly([&] { terrain->Export(writer); });
    CurrentProject = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    HelperUnitStartUp();
    ReplaceGlobalVertexTree();
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* project = ZvAs<ProjectClass>(&top)) ExerciseTerrain(*project);
        if (ZvAs<TerrainClass>(&top)) {
            ProjectClass project(nullptr);
            // The reader still owns the terrain: lend it to the project for the run.
            project.terrain.reset(static_cast<TerrainClass*>(&top));
            Quietly([&] { project.FinishLoading(); });
            ExerciseTerrain(project);
            (void)project.terrain.release();
        }
    });
    return 0;
}
