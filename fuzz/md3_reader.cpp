// Fuzz target: binary character meshes, then what a loaded mesh is used for.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "scenery/MD3Model.h"
#include "scenery/Q3Player.h"

// Loads the same bytes as both the lower and the upper mesh of one player. A std::exception from
// either load ends the run early. After two good loads the parts are linked, animated, bounded,
// dumped and cloned outside the try block, so an exception there leaves the function.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Q3Player player(nullptr);
    try {
        TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
        player.lower->LoadFromStream(stream, "lower.md3");
        // Both loads share one stream, so the second needs the position back at the start.
        stream.SetPosition(0);
        player.upper->LoadFromStream(stream, "upper.md3");
    } catch (const std::exception&) {
        return 0;
    }
    // Animations that reach past the frames, as an animation.cfg may give them.
    for (int32_t a = 0; a < Q3AnimationCount; ++a)
        player.animations[static_cast<size_t>(a)] = {a - 3, 2 * a, 0, 15};
    player.lower->LinkModel("tag_torso", player.upper.get());
    player.upper->LinkModel("tag_head", player.head.get());
    // Entry 0 was set to {-3, 0, 0, 15} above, so the last pass uses a negative first value.
    for (int32_t a : {14, 7, 24, 0}) {
        player.SetAnimation(a);
        player.ComputeBounds();
        for (int i = 0; i < 3; ++i)
            player.Animate(true, 0.07);
    }
    TStringList lines;
    player.Dump(lines);
    std::unique_ptr<DBObjectClass> copy = player.Clone(nullptr, false, nullptr);
    if (auto* c = ZvAs<Q3Player>(copy.get())) c->ComputeBounds();
    return 0;
}
