// Fuzz target: the keys of one model block, then what a loaded model is used for.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "models/store/ModelAnimation.h"
#include "platform/Stream.h"

// Wraps the input in a fixed scene header and a closing line, so that its bytes are read as the
// body of one model. The model that comes out is then bounded, has its commands started and
// stepped, and gets its normals computed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the file version and the reading mode.
    const uint8_t mode = data[0];
    // Indexed by mode & 3, so four entries are needed: a first byte of 6 picks "2.00.43" and turns
    // ReadingResourceModel on.
    static const char* const versions[] = {"1.02.99", "2.00.42", "2.00.43", "2.01.00"};
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    EnsureSceneClassesRegistered();
    ResetMeshStores();
    ResetModelIDCounter();
    LegacyPolygons.clear();
    ReadingResourceModel = (mode & 4) != 0;
    TMemoryStream stream(std::string("product = \"KavroRoad\"\nversion = \"") + versions[mode & 3] +
                         "\"\nmodel = ThreeDeeStudioClass\n" + body + "end ThreeDeeStudioClass\n");
    try {
        ImportClass reader(stream);
        auto* model = ZvAs<ThreeDeeStudioClass>(reader.TopObject());
        if (model) {
            model->ComputeBounds();
            for (int32_t g = 1; g < static_cast<int32_t>(model->Groups.size()); ++g)
                model->GetGroupPolygonCount(g);
            ModelAnimationState state;
            state.Bind(*model);
            for (size_t c = 1; c < state.Commands.size(); ++c)
                state.Start(state.Commands[c].Name, 1);
            for (int i = 0; i < 4; ++i)
                state.Step(nullptr, {}, 0.5);
            model->ComputeNormals();
        }
    } catch (const std::exception&) {
    }
    // Reached after a caught exception too, so the global flag does not stay set into the next
    // run.
    ReadingResourceModel = false;
    return 0;
}
