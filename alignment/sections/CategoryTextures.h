#pragma once
#include <span>

#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

// A category's textures from its second element on (the list is 1-based): the section lists' search for
// a texture and the models' upload pass both start there, so the first element is left out of both.
inline std::span<TextureClass* const> CategoryTexturesFromSecond(const TextureListType& category) {
    const TextureArrayType& textures = category.Textures;
    if (textures.size() <= 2) return {};
    return std::span<TextureClass* const>(textures).subspan(2);
}
