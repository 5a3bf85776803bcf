// Fuzz target: a road's stored model ("p_model.size", "p_model.state", "p_model.data") loaded as
// opening a scene with its road build loads it (chunks included), into a fixed project of two roads,
// the second an off-ramp of the first that attaches to the loaded stations; then the road is asked
// what traffic asks of it.
// Input: the station count (4 bytes, least significant first), the length of the state bytes
// (2 bytes), the state bytes, then the float stream.
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "fuzz/SceneInput.h"
#include "fuzz/StoredModelScene.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "tests/support/ProgramStart.h"

namespace {

void StoreFuzzedModel(RoadClass& road, const uint8_t* data, size_t size) {
    if (size < 6) return;
    int32_t count;
    std::memcpy(&count, data, 4);
    const size_t stateBytes = std::min<size_t>(size_t(data[4]) | size_t(data[5]) << 8, size - 6);
    road.storedModelCount = count;
    road.storedModelState.assign(1, 0);
    road.storedModelState.insert(road.storedModelState.end(), data + 6, data + 6 + stateBytes);
    const uint8_t* values = data + 6 + stateBytes;
    const size_t n = (size - 6 - stateBytes) / 4;
    road.storedModelData.assign(n + 1, 0.0f);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(&road.storedModelData[i + 1], values + 4 * i, 4);
}

// The loaded parent asked what traffic and the ramp ask of it; a load that failed has the project
// build the road anew, which the roads' own fuzz target covers.
void ExerciseStoredRoad(ProjectClass& project, RoadClass& road) {
    for (double f : {-0.1, 0.0, 0.37, 0.5, 1.0, 1.2}) {
        const double d = f * road.Length;
        Quietly([&] { road.FindNeighbourModels(d); });
        Quietly([&] { road.GetSurfaceHeight(float(d), 1.5); });
        Quietly([&] { road.GetLaneOffset(0, 1.5, d); });
        Quietly([&] { road.GetRoadsideHeight(f < 0.5, d); });
        Quietly([&] { road.GetLaneCount(f < 0.5, float(d)); });
        Quietly([&] {
            double a, b, c, e, l, r;
            road.GetCarriagewayEdgesAt(true, d, a, b, c, e, l, r);
        });
        Quietly([&] {
            ZvPointType p;
            road.GetLanePointAt(1, 1, float(d), p);
        });
        Quietly([&] {
            const TPoint2D p = road.PlanPointAtDistance(d);
            road.IsPointOnRoad(TPoint2D{p.x + f, p.y - f});
        });
    }
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i)
        Quietly([&] { project.GetRoad(i)->AttachRamps(); });
    Quietly([&] { project.RelinkRoadLanes(); });
    Quietly([&] { project.ClearStoredData(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    HelperUnitStartUp();
    ReplaceGlobalVertexTree();
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    const std::string scene = StoredModelSceneText;
    FuzzSceneInput(reinterpret_cast<const uint8_t*>(scene.data()), scene.size(), [&](DBObjectClass& top) {
        auto* project = ZvAs<ProjectClass>(&top);
        if (!project) return;
        CurrentProject = project;
        Quietly([&] {
            project->AfterLoad();
            for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
                project->GetRoad(i)->RecalculateAlignment();
            RoadClass& parent = *project->GetRoad(1);
            StoreFuzzedModel(parent, data, size);
            parent.LoadStoredModel(nullptr);
            ExerciseStoredRoad(*project, parent);
        });
        CurrentProject = nullptr;
    });
    return 0;
}
