// Fuzz target: a country package (a ZIP archive) beside the program, read for the default sections
// and the cockpit pictures of a new project.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/SceneInput.h"
#include "platform/Folders.h"
#include "project/ProjectClass.h"

namespace {

class PackageFuzzProject : public ProjectClass {
public:
    explicit PackageFuzzProject(std::string folder) : ProjectClass(nullptr), folder_(std::move(folder)) {
        CurrentProject = this;
    }
    ~PackageFuzzProject() override { CurrentProject = nullptr; }
    std::string HostProgramFolder() const override { return folder_; }

private:
    std::string folder_;
};

// One private folder per process, holding the package under the Japanese name.
const std::string& PackageFolder() {
    static const std::string folder = [] {
        std::string path = platform::UserTempFolder() + "/package-fuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureSceneClassesRegistered();
    {
        std::ofstream file(PackageFolder() + "/JapaneseResource.bpl", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    PackageFuzzProject project(PackageFolder());
    Quietly([&] { project.CreateDefaultSections(); });
    Quietly([&] { project.AddDefaultCockpitTextures(0); });
    for (size_t i = 1; i < project.sectionList.size(); ++i)
        if (project.sectionList[i])
            Quietly([&] { project.ResolveSectionTextures(project.sectionList[i].get()); });
    return 0;
}
