#pragma once
#include <cstdint>
#include <string>

#include "view/opengl/Texture.h"

// One texture category of the project. Scene files name a texture by its number within a
// category; the places before the first index exist and stay empty.
struct TextureListType {
    // 1-based, owned by the project.
    TextureArrayType Textures{nullptr};
    int32_t FirstIndex = 1;
    // As "\Clouds\": below the program's "Textures" folder and the network texture folder.
    std::string FolderName;
    int32_t UploadMode = umPlain;
};

namespace texture_categories {

constexpr int Count = 21;

struct CategoryInfo {
    const char* folder;
    int32_t firstIndex;
    int32_t uploadMode;
    // The categories whose first index is 2 number place p as p - 1.
    bool numberedFromZero;
};

// Category k, 1 to Count; any other k is a range error.
const CategoryInfo& Info(int k);
// The texture number that place p of category k carries.
int32_t NumberOfPlace(int k, int32_t p);
// A texture whose picture is loaded.
bool HoldsImage(const TextureClass* texture);

} // namespace texture_categories
