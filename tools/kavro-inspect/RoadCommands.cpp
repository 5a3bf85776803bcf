#include "RoadCommands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramScene.h"
#include "SceneInput.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "view/controls/ZvProgressState.h"

namespace {

// Read and set up as opening a scene sets it up (the signal controllers started), then generated as
// opening it generates it: the alignments computed, intersections found from the roads' crossings (those
// of the file recycled), roads and intersections made and the ground cut. No view: nothing is drawn.
std::unique_ptr<ProjectClass> BuildScene(const std::string& file) {
    std::unique_ptr<ProjectClass> project = ReadProjectFile(file);
    CurrentProject = project.get();
    project->CompleteLoading();
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->RecalculateAlignment();
    TZvProgressRecorder progress;
    project->Generate(_gfModels | _gfGround | _gfDisplay, &progress);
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

// Roads and points need no picture: a small view keeps the opening's frames cheap.
constexpr int kSmallView = 64;

// The scene opened as the program opens it, or nothing once the reason is printed.
ProjectClass* OpenOrReport(ProgramScene& scene, const std::string& file, int width, int height) {
    std::string error;
    try {
        if (scene.Open(file, width, height, error)) return scene.Project();
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::printf("error: %s\n", error.c_str());
    return nullptr;
}

} // namespace

std::unique_ptr<ProjectClass> BuildSceneOrReport(const std::string& file) {
    try {
        return BuildScene(file);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return nullptr;
    }
}

void LeaveToTheSystem(std::unique_ptr<ProjectClass> project) {
    // Still reachable, so that a leak check at exit does not take it for a leak. Its temporary files need no
    // closing either: this copy's folder of them goes at exit.
    [[maybe_unused]] static ProjectClass* volatile left = nullptr;
    left = project.release();
}

int ReportRoadsLeftOut(const ProjectClass& project) {
    const std::vector<std::string> leftOut = project.RoadsLeftOut();
    for (const std::string& line : leftOut)
        std::fprintf(stderr, "road left out: %s\n", line.c_str());
    return leftOut.empty() ? 0 : 4;
}

int InspectIntersections(const std::string& file) {
    std::unique_ptr<ProjectClass> project = BuildSceneOrReport(file);
    if (!project) return 1;
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
        const auto* intersection = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i));
        const TStringList& lines = intersection->MakeLog->Lines();
        const bool signals =
            intersection->typeOfTrafficControl == IntersectionTrafficControlType::_itcSignals;
        // Terminals and paths kept from the file count for nothing while the make has failed.
        const bool made = intersection->MakeSucceeded();
        std::printf(
            "intersection %d roads=%d faults=%d entries=%d exits=%d drivepaths=%d control=%s phases=%d\n", i,
            intersection->RoadCount(), lines.Count(), made ? intersection->intersectionEntrypoints->GetCount() : 0,
            made ? intersection->intersectionExitpoints->GetCount() : 0, made ? intersection->DrivepathCount() : 0,
            signals ? "signals" : "none", signals ? intersection->ControllerPhaseCount() : 0);
        for (const std::string& line : lines.Strings)
            std::printf("  %d %s\n", FaultCode(line), line.c_str());
    }
    const int status = ReportRoadsLeftOut(*project);
    LeaveToTheSystem(std::move(project));
    return status;
}

int InspectRoads(const std::string& file) {
    ProgramScene scene;
    const ProjectClass* project = OpenOrReport(scene, file, kSmallView, kSmallView);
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
    return ReportRoadsLeftOut(*project);
}

int InspectOnRoad(const std::string& file, std::istream& queries) {
    ProgramScene scene;
    const ProjectClass* project = OpenOrReport(scene, file, kSmallView, kSmallView);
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
    const int leftOut = ReportRoadsLeftOut(*project);
    return status ? status : leftOut;
}

int InspectRender(const std::string& file, const std::string& out, const ProjectSnapshotOptions& options) {
    ProgramScene scene;
    ProjectClass* project = OpenOrReport(scene, file, options.width, options.height);
    if (!project) return 1;
    std::optional<ZvPointType> eye = options.eye, at = options.at;
    if (!eye && !at) {
        // Above the scene's centre, looking down on it at 45 degrees.
        project->BuildPendingRoadChunks();
        ZvPointType centre;
        double extent = 0;
        ProjectSceneBounds(*project, centre, extent);
        const double distance = std::max(extent * 0.75, 30.0);
        at = centre;
        eye = ZvPointType{centre.x, float(centre.y + distance), float(centre.z + distance), 1};
    }
    std::string error;
    TBitmap picture;
    try {
        if (!scene.Render(eye, at, picture, error)) {
            std::printf("error: %s\n", error.c_str());
            return 1;
        }
        picture.SaveToFile(out);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return ReportRoadsLeftOut(*project);
}
