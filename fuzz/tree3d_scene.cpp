// Fuzz target: a stored tree type's keys, then growing, comparing and cloning it.
#include <cstdint>
#include <memory>

#include "fuzz/SceneInput.h"
#include "scenery/Tree3DClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& root) {
        auto* type = ZvAs<Tree3DClass>(&root);
        if (!type) return;
        // All four growths run on the same object, so each one after the first starts from what
        // the previous age left behind.
        for (double age : {1.0, double(type->DesignedAge), 0.0, -2.0})
            Quietly([&] { type->Generate(age); });
        Quietly([&] { type->CountLeaves(); });
        Quietly([&] {
            std::unique_ptr<DBObjectClass> copy = type->Clone(nullptr, false, nullptr);
            auto* clone = ZvAs<Tree3DClass>(copy.get());
            if (!clone) return;
            clone->Equals(*type);
            // Changed only after the comparison, so Equals still sees the copy as cloned and the
            // growth below runs from another seed.
            clone->NextSeed();
            clone->Generate(clone->DesignedAge);
        });
    });
    return 0;
}
