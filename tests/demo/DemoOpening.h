#pragma once
// Opens a scene package the way the control opens one it has downloaded: every member unpacked into a
// work folder, the scene of the package's base name opened through the project, then built as opening
// it builds it. The demo tests and the opening benchmark share it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/archive/Unzip.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "view/controls/ZvProgressState.h"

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

// Opens the scene (a file whose root is no project, or a scene without terrain, is refused as the control
// refuses it), makes it the current project and builds it.
inline std::unique_ptr<ProjectClass> OpenAndGenerate(const std::string& sceneFile) {
    HelperUnitStartUp();
    std::unique_ptr<ProjectClass> project;
    {
        TFileStream stream(sceneFile, TFileStream::fmOpenRead);
        project = ProjectClass::OpenScene(stream);
    }
    CurrentProject = project.get();
    TZvProgressRecorder progress;
    project->PrepareOpenedScene(&progress, nullptr);
    return project;
}

} // namespace demo_scene
