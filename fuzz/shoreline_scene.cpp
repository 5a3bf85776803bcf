// Fuzz target: scene text of shorelines, resumed as a scene does after loading, then moved to other
// heights, their waves run and the curve cloned.
#include <cmath>
#include <cstdint>
#include <exception>

#include "fuzz/SceneInput.h"
#include "scenery/ShorelineClass.h"

namespace {

void ExerciseShoreline(ShorelineClass& shoreline) {
    if (shoreline.VertexCount() > 64) return;
    Quietly([&] { shoreline.SetUpdatesSuspended(false); });
    Quietly([&] { shoreline.SetHeightAboveSeaLevel(shoreline.heightAboveSeaLevel + 2.5f); });
    Quietly([&] {
        if (shoreline.VertexCount() >= 1) shoreline.SetVertex(1, ZvPointType{3, 40, -7, 1});
    });
    shoreline.AnimateWaves(1000);
    double u = 0, v = 0;
    shoreline.WaveShift(u, v);
    int32_t tag = 0, list = 0;
    DBObjectClass* owner = nullptr;
    shoreline.GetClickInfo(1, 0, tag, owner, list);
    Quietly([&] { (void)shoreline.Clone(nullptr, true, nullptr); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* shoreline = ZvAs<ShorelineClass>(&top)) ExerciseShoreline(*shoreline);
    });
    return 0;
}
