/*
 * Replaces the numbers and names that loaded objects store with pointers to the textures and
 * models they stand for. Trees go through the tree types, signs through the sign category, model
 * groups through the building, model and lighting categories, and placed objects through the list
 * that Models() builds. The textures found are marked as used in the main view on the way. Binding
 * signs also converts values that older files stored differently, so it depends on the version of
 * the file just read.
 */
#include <string>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "scenery/TreeClass.h"

namespace {

// Place p of an array, or the range error that ends loading: the scene names what it does not hold.
template <class Array> const auto& PlaceOf(const Array& array, int64_t p, const char* what) {
    // Place 0 passes this check although it may hold a null pointer, so callers must cope with an
    // empty result.
    if (p < 0 || p >= int64_t(array.size()))
        throw ERangeError(std::string(what) + " " + std::to_string(p) + " does not exist");
    return array[size_t(p)];
}

} // namespace

void ProjectClass::MarkUsed(TextureClass* texture) {
    if (texture) texture->MarkUsedInMainView();
}

void ProjectClass::BindTreeTextures() {
    for (DBObjectArray* trees : {&TreeInstances, &RoadTreeInstances})
        for (size_t i = 1; i < trees->size(); ++i) {
            auto* tree = ZvAs<ObjectInstanceClass>((*trees)[i]);
            if (!tree) continue;
            // The search answers the number itself when no tree type matches, so the place still
            // needs the range check in PlaceOf. If no type comes out of it, the tree is left with
            // a null texture.
            const int32_t place = FindTreeTypeByTextureNumber(tree->TextureIndex);
            const TreeClass* type = nullptr;
            ImportCheckAt(tree->TexturePlace, *tree, "texture.indexOf", {},
                          [&] { type = ZvAs<TreeClass>(PlaceOf(treeList, place, "Tree type")); });
            tree->Texture = type ? type->texture.get() : nullptr;
            MarkUsed(tree->Texture);
            tree->UpdateBounds();
        }
}

void ProjectClass::BindSignTextures() {
    const int32_t version = VersionToInt(ImportFileVersion);
    const TextureArrayType& textures = TextureCategories[SignTextureCategory].Textures;
    for (size_t i = 1; i < SignInstances.size(); ++i) {
        auto* sign = ZvAs<SignInstanceClass>(SignInstances[i]);
        if (!sign) continue;
        // Older files measured the board offset from the other side of the road.
        // The rules object is made for the loaded country only after loading.
        const bool rightHand = LoadedCountryDrivesOnRight();
        // In a version 10542 file of a right-driving country, Placement 0 with offset 1.5 becomes
        // -1.5, while Placement 3 keeps 1.5. The stored value itself is negated, so a second run
        // over the same signs would turn it back.
        if (version < 10543 && ((!rightHand && sign->Placement == 3) || (rightHand && sign->Placement == 0)))
            sign->BoardOffset = -sign->BoardOffset;
        // 0 means that the sign names no picture. Other numbers are used as places directly,
        // without the + 1 that model groups need.
        if (sign->TextureIndex == 0)
            sign->Texture = EnsureUnknownTexture();
        else
            ImportCheckAt(sign->TexturePlace, *sign, "texture.indexOf", {},
                          [&] { sign->Texture = PlaceOf(textures, sign->TextureIndex, "Sign texture"); });
        MarkUsed(sign->Texture);
        // From version 10300 on, a stored 0 is kept as the colour.
        if (version < 10300 && sign->PoleColour == 0) sign->PoleColour = 16777215;
        sign->UpdateBounds();
    }
}

void ProjectClass::BindModelTextures() {
    // Texture number n names place n + 1; a place the category lacks leaves the texture empty.
    auto place = [this](int k, int32_t n) -> TextureClass* {
        const TextureArrayType& textures = TextureCategories[size_t(k)].Textures;
        // Widened before the addition, so that the largest int32_t cannot overflow. Number 3 reads
        // place 4, and -2 gives place -1, which is counted as bad.
        const int64_t p = int64_t(n) + 1;
        if (p < 0 || p >= int64_t(textures.size())) {
            ++badTextureCount;
            return nullptr;
        }
        MarkUsed(textures[size_t(p)]);
        return textures[size_t(p)];
    };
    for (size_t m = 1; m < modelList.size(); ++m) {
        auto* model = ZvAs<ThreeDeeStudioClass>(modelList[m]);
        if (!model) continue;
        for (size_t g = 1; g < model->Groups.size(); ++g) {
            MeshGroupType& group = model->Groups[g];
            // 0 means no texture: the group is skipped and badTextureCount stays as it is.
            if (group.TextureIndexOf != 0)
                group.Texture = place(model->Simple ? BuildingTextureCategory : ModelTextureCategory,
                                      group.TextureIndexOf);
            if (group.Texture2IndexOf != 0)
                group.Texture2 = place(LightingTextureCategory, group.Texture2IndexOf);
        }
    }
}

std::vector<ThreeDeeStudioClass*> ProjectClass::Models() const {
    std::vector<ThreeDeeStudioClass*> models(1, nullptr);
    // Each entry of modelList adds exactly one entry here, null if it is no model, so both lists
    // keep the same places.
    for (size_t i = 1; i < modelList.size(); ++i)
        models.push_back(ZvAs<ThreeDeeStudioClass>(modelList[i]));
    return models;
}

void ProjectClass::BindPlacedModels() {
    const std::vector<ThreeDeeStudioClass*> models = Models();
    for (DBObjectArray* instances : {&ModelInstances, &RoadModelInstances})
        for (size_t i = 1; i < instances->size(); ++i)
            if (auto* instance = ZvAs<ObjectInstanceClass>((*instances)[i])) instance->BindModel(models);
    for (ThreeDeeStudioClass* model : models)
        if (model) model->DisplayList = 0;
}
