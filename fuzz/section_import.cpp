// Fuzz target: scene text merged into a project as a section list, twice (so names collide), then the
// merged sections' texture numbers resolved against the project's road categories.
#include <cstdint>
#include <string>

#include "alignment/sections/Section.h"
#include "fuzz/SceneInput.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"

namespace {

class ImportFuzzProject : public ProjectClass {
public:
    ImportFuzzProject() : ProjectClass(nullptr) { CurrentProject = this; }
    ~ImportFuzzProject() override { CurrentProject = nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureSceneClassesRegistered();
    ImportFuzzProject project;
    std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\n";
    text.append(reinterpret_cast<const char*>(data), size);
    for (int copy = 0; copy < 2; ++copy) {
        TMemoryStream stream(text);
        Quietly([&] { project.ImportSectionList("", &stream); });
    }
    for (size_t i = 1; i < project.sectionList.size(); ++i)
        if (project.sectionList[i])
            Quietly([&] { project.ResolveSectionTextures(project.sectionList[i].get()); });
    return 0;
}
