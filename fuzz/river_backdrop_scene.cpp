// Fuzz target: scene text of a river or a backdrop, built as generation and scene opening build them
// (a river's model and its stored model, a backdrop's panels), drawn in plan and animated.
#include <cmath>
#include <cstdint>
#include <memory>

#include "fuzz/SceneInput.h"
#include "scenery/SceneryCurves.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"

namespace {

void ExerciseRiver(RiverClass& river) {
    Quietly([&] { river.RecalculateAlignment(); });
    // Long rivers only cost time: every 0.1 m is probed.
    if (std::isfinite(river.Length) && river.Length < 3000 && river.TurningPointCount() <= 32)
        Quietly([&] {
            river.BuildModel(nullptr, 1, 1);
            river.BuildChunks(nullptr);
            river.ContainsPoint(TPoint2D{1, 2});
        });
    Quietly([&] { river.BuildFromStoredModel(nullptr); });
    Quietly([&] {
        TZvPaintBox box;
        river.DrawPlan(box, nullptr);
    });
    river.ClearStoredModel();
}

void ExerciseBackdrop(BackdropClass& backdrop) {
    if (backdrop.VertexCount() > 64) return;
    TextureClass texture(nullptr);
    texture.imageWidth = 64;
    texture.imageHeight = 128;
    if (!backdrop.sourceTexture) backdrop.sourceTexture = &texture;
    Quietly([&] {
        backdrop.SetUpdatesSuspended(false);
        backdrop.BuildChunks();
        for (int32_t i = 1; i <= backdrop.PanelCount(); ++i) {
            backdrop.panels[size_t(i)]->AnimateTexture(true, 250);
            backdrop.panels[size_t(i)]->UpdateBounds();
        }
    });
    backdrop.panels.resize(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* river = ZvAs<RiverClass>(&top)) ExerciseRiver(*river);
        if (auto* backdrop = ZvAs<BackdropClass>(&top)) ExerciseBackdrop(*backdrop);
    });
    return 0;
}
