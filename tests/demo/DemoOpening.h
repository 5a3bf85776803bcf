#pragma once
// Opens a scene package the way the control opens one it has downloaded: every member unpacked into a
// work folder, the scene of the package's base name read and completed, its roads and intersections
// generated. The demo tests and the opening benchmark share it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/archive/Unzip.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace demo_scene {

// The package in a source tree, beside the script that makes it.
inline std::string DemoPackage(const std::string& sourceRoot) {
    return sourceRoot + "/data/demo/KavroDemo.zip";
}

// Unpacks every member into folder; answers the scene file of the package's base name.
inline std::string UnpackPackage(const std::string& package, const std::string& folder) {
    const int32_t handled = UnzipMatching(package, folder, "*.*", {}, {}, nullptr);
    if (handled < 1)
        throw std::runtime_error("nothing unpacked from " + package + ": " + std::to_string(handled));
    return (std::filesystem::path(folder) / std::filesystem::path(package).stem()).string() + ".rd";
}

// Reads the scene, makes it the current project and completes it, then generates what opening a scene
// generates; in the order the control opens a scene. A file whose root is no project, or a scene
// without terrain, is refused as the control refuses it.
inline std::unique_ptr<ProjectClass> OpenAndGenerate(const std::string& sceneFile) {
    HelperUnitStartUp();
    std::unique_ptr<ProjectClass> project;
    {
        TFileStream stream(sceneFile, TFileStream::fmOpenRead);
        ImportClass reader(stream);
        std::unique_ptr<DBObjectClass> root = reader.TakeTopObject();
        if (!ZvAs<ProjectClass>(root.get())) throw EImportError("The file holds no scene");
        project.reset(static_cast<ProjectClass*>(root.release()));
    }
    if (!project->terrain) throw EImportError("The scene has no terrain");
    // The set-up after loading starts the signals, whose lamps follow the current project's rules.
    CurrentProject = project.get();
    project->CompleteLoading();
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->RecalculateAlignment();
    project->PrepareTerrainPatches(nullptr);
    ReplaceGlobalVertexTree();
    project->GenerateRoadsAndIntersections(nullptr, 7);
    return project;
}

} // namespace demo_scene
