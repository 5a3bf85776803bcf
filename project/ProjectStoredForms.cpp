// Opening a scene that carries its road build: the stored forms are used instead of generating the
// scene, and discarded afterwards either way.
#include <exception>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "foundation/settings/ProgramVersion.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "terrain/TerrainClass.h"

bool ProjectClass::KeepsStoredForms() const {
    return importRoadBuildData && ImportFileVersion == ProgramVersion;
}

void ProjectClass::BuildFromStoredData(TZvOpenGL* view) {
    bool groundStored = true;
    if (terrain) try {
            terrain->ApplyStoredFaces();
        } catch (const std::exception& e) {
            groundStored = false;
            DebugLog(std::string("The stored ground cut is damaged; the ground is cut anew: ") + e.what());
        }
    const int32_t count = GetRoadCount();
    for (int32_t i = 1; i <= count; ++i) {
        RoadClass* road = GetRoad(i);
        try {
            road->LoadStoredModel(view);
            road->built = true;
            continue;
        } catch (const std::exception& e) {
            // A damaged stored model costs the time of one build, never the road.
            DebugLog("Road " + std::to_string(i) + " \"" + road->FriendlyName +
                     "\": the stored model is damaged, the road is built anew: " + e.what());
        }
        try {
            road->BuildModel(nullptr, i, count);
            road->BuildChunks();
            road->built = road->ModelCount() >= 2;
        } catch (const std::exception& e) {
            road->LeaveOut(e);
        }
    }
    // Lanes lead onto ramps and generators are set only once the lanes are linked, as after a generation.
    RelinkRoadLanes();
    AttachWaypoints();
    BuildRiversFromStoredData(view);
    if (!groundStored) RecutGround(nullptr);
}

void ProjectClass::ClearStoredData() {
    if (terrain) terrain->ClearStoredFaces();
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->ClearStoredModel();
    for (int32_t i = 1; i <= rivers->Count(); ++i)
        rivers->Items(i)->ClearStoredModel();
}

bool ProjectClass::PrepareOpenedScene(IZvProgress* progress, TZvOpenGL* view) {
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->RecalculateAlignment();
    Changed = true;
    PrepareTerrainPatches(progress);
    const bool stored = BuildOpenedScene(progress, view);
    BuildBackdrops();
    return stored;
}

bool ProjectClass::BuildOpenedScene(IZvProgress* progress, TZvOpenGL* view) {
    if (KeepsStoredForms()) {
        BuildFromStoredData(view);
        return true;
    }
    Generate(_gfModels | _gfGround | _gfDisplay, progress);
    return false;
}
