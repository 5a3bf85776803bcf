#include "RoadCommands.h"

#include <cstdio>
#include <exception>
#include <istream>
#include <memory>

#include "SceneInput.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "project/ViewerSwitches.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "view/controls/ZvProgressState.h"

namespace {

// Read and set up as opening a scene sets it up (the signal controllers started), then generated: the
// alignments computed, then the roads made and the scene's intersections made after them; with
// findIntersections the scene is generated as opening it generates it (intersections found from the
// roads' crossings, those of the file recycled).
std::unique_ptr<ProjectClass> BuildScene(const std::string& file, bool findIntersections) {
    std::unique_ptr<ProjectClass> project = ReadProjectFile(file);
    CurrentProject = project.get();
    project->CompleteLoading();
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->RecalculateAlignment();
    if (findIntersections) {
        TZvProgressRecorder progress;
        project->Generate(_gfModels | _gfGround | _gfDisplay, &progress);
        return project;
    }
    ReplaceGlobalVertexTree();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    project->MakeIntersections(nullptr);
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->BuildChunks();
    return project;
}

// The code of a make-log line: the entry whose title starts the line. Two entries share the title
// "Invalid Intersection"; the later one is raised with one text only.
int32_t FaultCode(const std::string& line) {
    static const std::string kTestFailed =
        "Invalid Intersection Thought that \"Make\" succeeded, but then \"TestIntersection\" failed";
    if (line == kTestFailed) return RoadmakingCrimeDetails[rcConstructionDifficulties].Code;
    for (const RoadmakingCrimeDetailsType& entry : RoadmakingCrimeDetails)
        if (!entry.Title.empty() && line.compare(0, entry.Title.size() + 1, entry.Title + " ") == 0)
            return entry.Code;
    return RoadmakingCrimeDetails[0].Code;
}

} // namespace

std::unique_ptr<ProjectClass> BuildSceneOrReport(const std::string& file, bool findIntersections) {
    try {
        return BuildScene(file, findIntersections);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return nullptr;
    }
}

int InspectIntersections(const std::string& file) {
    const std::unique_ptr<ProjectClass> project = BuildSceneOrReport(file, true);
    if (!project) return 1;
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
        const auto* intersection = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i));
        const TStringList& lines = intersection->MakeLog->Lines();
        const bool signals =
            intersection->typeOfTrafficControl == IntersectionTrafficControlType::_itcSignals;
        std::printf(
            "intersection %d roads=%d faults=%d entries=%d exits=%d drivepaths=%d control=%s phases=%d\n", i,
            intersection->RoadCount(), lines.Count(), intersection->intersectionEntrypoints->GetCount(),
            intersection->intersectionExitpoints->GetCount(), intersection->DrivepathCount(),
            signals ? "signals" : "none", signals ? intersection->ControllerPhaseCount() : 0);
        for (const std::string& line : lines.Strings)
            std::printf("  %d %s\n", FaultCode(line), line.c_str());
    }
    return 0;
}

int InspectRoads(const std::string& file) {
    const std::unique_ptr<ProjectClass> project = BuildSceneOrReport(file);
    if (!project) return 1;
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i) {
        const RoadClass* road = project->GetRoad(i);
        long long triangles = 0;
        double carriageway = 0;
        for (int32_t c = 1; c <= road->ChunkCount(); ++c) {
            triangles += ChunkTriangleCount(*road->chunks[size_t(c)]);
            carriageway += CarriagewayPlanArea(*road->chunks[size_t(c)]);
        }
        // A structure counts once however many stations it spans.
        int bridges = 0, tunnels = 0;
        for (int32_t k = 1; k <= road->ModelCount(); ++k) {
            const RoadModelFlagsType flags = road->models[size_t(k)].flags;
            const RoadModelFlagsType before = k > 1 ? road->models[size_t(k - 1)].flags : 0;
            bridges += (flags & _rmBridge) && !(before & _rmBridge);
            tunnels += (flags & _rmTunnel) && !(before & _rmTunnel);
        }
        std::printf("road %d \"%s\" length=%s stations=%d model=%s triangles=%lld carriageway=%s bridges=%d "
                    "tunnels=%d\n",
                    i, road->FriendlyName.c_str(), FormatFixed(road->Length, 3).c_str(), road->ModelCount(),
                    road->ModelCount() >= 2 ? "ok" : "none", triangles, FormatFixed(carriageway, 2).c_str(),
                    bridges, tunnels);
    }
    return 0;
}

int InspectOnRoad(const std::string& file, std::istream& queries) {
    const std::unique_ptr<ProjectClass> project = BuildSceneOrReport(file);
    if (!project) return 1;
    int status = 0;
    std::string line;
    while (std::getline(queries, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        double x, z;
        if (!ParsePoint(line, x, z)) {
            std::printf("error: invalid point\n");
            status = 1;
            continue;
        }
        int32_t found = 0;
        for (int32_t i = 1; i <= project->GetRoadCount() && !found; ++i)
            if (project->GetRoad(i)->IsPointOnRoad(TPoint2D{x, z})) found = i;
        std::printf("%d\n", found);
    }
    return status;
}

int InspectRender(const std::string& file, const std::string& out, const ProjectSnapshotOptions& options) {
    // Opened and built as the window opens a scene, so the picture is what the window shows.
    std::unique_ptr<ProjectClass> project;
    try {
        HelperUnitStartUp();
        TFileStream stream(file, TFileStream::fmOpenRead);
        project = ProjectClass::OpenScene(stream);
        CurrentProject = project.get();
        TZvProgressRecorder progress;
        project->PrepareOpenedScene(&progress, nullptr);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    // The switches the viewer starts with, so the picture is the window's first frame.
    SetViewerStartSwitches();
    try {
        TBitmap picture;
        RenderProjectSnapshot(*project, options, picture);
        picture.SaveToFile(out);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return 0;
}
