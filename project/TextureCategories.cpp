#include <algorithm>

#include "project/ProjectClass.h"
#include "scenery/SceneryObjects.h"
#include "view/opengl/Texture.h"

void ProjectClass::InitTextureCategories() {
    struct Setup {
        int32_t firstIndex;
        int32_t uploadMode;
    };
    static const Setup setups[TextureCategoryCount + 1] = {
        {1, 0}, {1, 5}, {1, 6}, {2, 4}, {1, 8}, {2, 7},  {2, 7}, {1, 2}, {2, 7}, {2, 7}, {2, 2},
        {2, 7}, {2, 7}, {2, 6}, {1, 8}, {1, 2}, {1, 11}, {1, 2}, {1, 7}, {1, 2}, {2, 7}, {1, 2},
    };
    for (int32_t k = 1; k <= TextureCategoryCount; ++k) {
        TextureListType& category = TextureCategories[size_t(k)];
        for (TextureClass* t : category.Textures)
            delete t;
        category.FirstIndex = setups[k].firstIndex;
        category.UploadMode = setups[k].uploadMode;
        category.Textures.assign(size_t(setups[k].firstIndex), nullptr);
    }
}

int32_t ProjectClass::FindTreeTypeByTextureNumber(int32_t n) const {
    for (size_t i = 1; i < treeList.size(); ++i)
        if (auto* type = ZvAs<TreeClass>(treeList[i]);
            type && type->texture && type->texture->indexOf == n && type->texture->GetThumbnail())
            return int32_t(i);
    return n;
}
