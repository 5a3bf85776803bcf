// Fuzz target: scene text of a project with a street-map grid, read, drawn into a plan canvas,
// cloned and written back.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

#include "foundation/objectmodel/Export.h"
#include "fuzz/SceneInput.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "terrain/StreetMap.h"
#include "tests/support/ProgramStart.h"
#include "view/plan/ZvPaintBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    // Picture maps copy their pictures into the work folder: give them none to write to.
    setenv("TMPDIR", "/nonexistent-kavro-fuzz/", 1);
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        auto* project = ZvAs<ProjectClass>(&top);
        if (!project) return;
        TZvPaintBox box;
        box.SetSize(64, 64);
        box.SetFreeAspect(true);
        box.SetWorldWindow({1000, 0, 0, 1000});
        try {
            project->DrawStreetMaps(box);
            for (auto& map : project->streetMaps) {
                if (!map) continue;
                auto copy = map->Clone(nullptr, false, nullptr);
                TMemoryStream out;
                ExportClass writer(out);
                map->Export(writer);
            }
        } catch (const std::exception&) {
        }
    });
    return 0;
}
