// Scene generation: from a scene's definitions to the geometry that is drawn and driven.
#include <cmath>
#include <exception>
#include <string>

#include "foundation/helpers/VertexTree.h"
#include "foundation/settings/ResourceStrings.h"
#include "intersections/IntersectionTycoon.h"
#include "platform/Cursors.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "traffic/WaypointClass.h"
#include "view/controls/ZvProgressState.h"

namespace {

// Whatever a step throws, the panel goes, the cursor comes back and painting resumes.
class GenerationGuard {
public:
    // Generating goes up here and comes down in the destructor, so it also covers the display step
    // at the end of Generate.
    GenerationGuard(ProjectClass& project, IZvProgress& progress) : project_(project), progress_(progress) {
        platform::SetScreenCursor(platform::crHourGlass);
        project_.Generating = true;
    }
    ~GenerationGuard() {
        // An exception leaving a destructor ends the program, so a failing panel is logged
        // instead, and the cursor and the flag below are still put back.
        try {
            progress_.Finish();
        } catch (const std::exception& e) {
            DebugLog(std::string("The progress panel could not be hidden: ") + e.what());
        }
        platform::SetScreenCursor(platform::crDefault);
        project_.Generating = false;
    }
    GenerationGuard(const GenerationGuard&) = delete;
    GenerationGuard& operator=(const GenerationGuard&) = delete;

private:
    ProjectClass& project_;
    IZvProgress& progress_;
};

} // namespace

void ProjectClass::Generate(uint8_t flags, IZvProgress* progress) {
    ZV_ASSERT(progress, "scene generation needs a progress panel");
    WaitStepIdle();
    GenerationGuard guard(*this, *progress);
    if (flags & _gfGround) {
        // The tree is replaced before anything is cut. CutIntersectionsIntoTerrain later remakes
        // or drops the ground triangles that still point into the old one.
        ReplaceGlobalVertexTree();
        if (terrain) terrain->ResetCellFaces(progress);
    }
    // The two results are kept apart so that both steps run: joined by || in one expression, a
    // river that cut would skip the roads.
    const bool riversCut = GenerateRivers(progress, flags);
    const bool roadsOrIntersectionsCut = GenerateRoadsAndIntersections(progress, flags);
    // A road's own intersections cut the ground while the roads are made, also where nothing else does.
    if (riversCut || roadsOrIntersectionsCut || (flags & _gfGround)) UpdateGroundVisibility(progress);
    // Comes last, since the chunks are built from the rivers and roads made above.
    if (flags & _gfDisplay) {
        BuildAllRoadChunks();
        for (int32_t i = 1; i <= rivers->Count(); ++i)
            rivers->Items(i)->BuildChunks(dynamic_cast<TZvOpenGL*>(TextureMainView));
        riversNeedMaking = false;
        if (intersections) intersections->InvalidateDisplayLists();
    }
}

void ProjectClass::UpdateGroundVisibility(IZvProgress* progress) {
    if (!terrain) return;
    if (progress) {
        progress->Start(SRoadsAndRivers, 1);
        progress->NextSection(SGroundVisibility);
    }
    const int32_t countX = GridSizeX - 1, countZ = GridSizeZ - 1;
    for (int32_t i = 1; i <= countX - 1; ++i)
        for (int32_t j = 1; j <= countZ - 1; ++j) {
            // A place without a cell is passed over, while the progress still counts it.
            if (TerrainGridClass* cell = terrain->Cell(i, j)) cell->UpdateCoveredFlags();
            if (progress)
                progress->SetPercent(std::trunc(double(countX * i + j) / (double(countX) * countZ) * 100));
        }
}

void ProjectClass::AttachWaypoints() {
    // Place 0 holds no waypoint: the import key fills places from 1. A place that was sized but
    // not filled is null and is passed over.
    for (size_t i = 1; i < waypoints.size(); ++i) {
        auto* waypoint = ZvAs<WaypointClass>(waypoints[i]);
        if (!waypoint || !waypoint->road) continue;
        // Caught per waypoint, so one that cannot be attached is logged and the rest still get
        // their turn.
        try {
            waypoint->road->AttachWaypoint(waypoint);
        } catch (const std::exception& e) {
            DebugLog("Waypoint " + std::to_string(i) + " could not be hung on its road: " + e.what());
        }
    }
}
