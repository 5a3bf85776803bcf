// Fuzz target: a stored character's keys, then what the scene does with it after loading.
#include <cstdint>
#include <memory>

#include "fuzz/SceneInput.h"
#include "platform/StringList.h"
#include "scenery/MD3Model.h"
#include "scenery/Q3Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& root) {
        auto* player = ZvAs<Q3Player>(&root);
        if (!player) return;
        // Each step has its own Quietly, so the later ones still run on a player whose AfterLoad
        // threw halfway.
        Quietly([&] { player->AfterLoad(); });
        Quietly([&] { player->ComputeBounds(); });
        // The four calls share one Quietly: the first that throws ends the animation.
        Quietly([&] {
            for (int i = 0; i < 4; ++i)
                player->Animate(true, 0.3);
        });
        Quietly([&] {
            TStringList lines;
            player->Dump(lines);
        });
        Quietly([&] {
            // The copy is measured while the original still exists, then freed on leaving the
            // lambda.
            std::unique_ptr<DBObjectClass> copy = player->Clone(nullptr, false, nullptr);
            if (auto* c = ZvAs<Q3Player>(copy.get())) c->ComputeBounds();
        });
    });
    return 0;
}
