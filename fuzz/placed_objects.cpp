// Fuzz target: scene text of placed models, signs, trees, flags, road models and road marks, read and
// then bound, bounded, described, cloned and animated as a scene does after loading.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "platform/Stream.h"
#include "scenery/ClothFlagClass.h"
#include "scenery/SceneryObjects.h"
#include "view/opengl/Texture.h"

namespace {

// A model with one movable root node and one command bound to the key 'D'.
ThreeDeeStudioClass& FuzzModel() {
    static ThreeDeeStudioClass* model = [] {
        auto* m = new ThreeDeeStudioClass(nullptr);
        m->Minimum = {-1, 0, -2, 0};
        m->Maximum = {1, 3, 2, 0};
        m->Hierarchy.resize(2);
        m->Hierarchy[1].Maximum[1] = 3;
        m->Hierarchy[1].Movements.resize(2);
        m->Hierarchy[1].Movements[1].ID = 1;
        m->Hierarchy[1].Movements[1].UnitAxis = {0, 1, 0, 0};
        m->Commands.resize(2);
        m->Commands[1].Name = "Door";
        m->Commands[1].Actions.resize(2);
        m->Commands[1].Actions[1].ID = 1;
        m->Commands[1].Actions[1].MovementID = 1;
        m->Commands[1].Actions[1].AmountType = 2;
        m->Commands[1].Actions[1].Speed = 5;
        m->KeyCommands['D' - 'A'] = "Door";
        return m;
    }();
    return *model;
}

// A flag waves and, in cloth mode, its cloth steps with the height the file gave.
void ExerciseFlag(FlagInstanceClass& flag) {
    static TextureClass* picture = [] {
        auto* t = new TextureClass(nullptr);
        t->imageWidth = 48;
        t->imageHeight = 32;
        return t;
    }();
    flag.Texture = picture;
    flag.SetFlagHeight(flag.flagHeight);
    flag.UpdateBounds();
    for (int32_t w : {0, 10, 40})
        flag.SetWaveParameters(w);
    flag.AnimateWave(0);
    flag.AnimateWave(40);
    if (flag.cloth) {
        ClothFlagClass cloth(picture, flag.flagHeight);
        for (int i = 0; i < 3; ++i)
            cloth.Step();
    }
}

void Exercise(ObjectInstanceClass& instance) {
    instance.Model = &FuzzModel();
    instance.PrepareModelState();
    instance.UpdateBounds();
    (void)instance.GetDescription();
    auto copy = instance.Clone(nullptr, true, nullptr);
    instance.ExecuteKeyCommand('D');
    instance.UpdateAnimation(0.5);
    instance.ExecuteKeyCommand('R');
    if (auto* sign = ZvAs<SignInstanceClass>(&instance)) (void)sign->BoardDrawHeight();
    if (auto* flag = ZvAs<FlagInstanceClass>(&instance)) ExerciseFlag(*flag);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = "product = \"KavroRoad\"\n";
    text.append(reinterpret_cast<const char*>(data), size);
    TMemoryStream stream(text);
    try {
        EnsureSceneClassesRegistered();
        ImportClass reader(stream);
        if (auto* instance = ZvAs<ObjectInstanceClass>(reader.TopObject())) Exercise(*instance);
    } catch (const std::exception&) {
    }
    return 0;
}
