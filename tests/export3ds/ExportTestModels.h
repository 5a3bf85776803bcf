/*
 * Turns plain lists of triangles into a model with its geometry in the global mesh stores.
 * BuildModel empties those stores first, so only the model built last still has its own meshes
 * there. Input lists count from 0, while meshes, groups, triangles and vertices are filled from 1.
 */
#pragma once
// Small models built straight into the mesh stores, and pictures for their textures.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "models/store/MeshStore.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Bitmap.h"
#include "view/opengl/Texture.h"

namespace export3dstest {

struct TestCorner {
    float x, y, z;
    float u = 0, v = 0;
};
using TestTriangle = std::array<TestCorner, 3>;

// The texture pointers are handed to the model's group as they are; a texture made by SolidTexture
// belongs to the caller and must outlive its use there.
struct TestGroup {
    std::string name;
    std::vector<TestTriangle> triangles;
    int32_t colour = 0x0000FF;
    bool invisible = false;
    bool transparent = false;
    TextureClass* texture = nullptr;
    TextureClass* texture2 = nullptr;
};

// One mesh per group, three vertices per triangle, texture coordinates taken from the corners.
inline std::unique_ptr<ThreeDeeStudioClass> BuildModel(const std::vector<TestGroup>& groups) {
    ResetMeshStores();
    const auto n = static_cast<int32_t>(groups.size());
    SizeVertexStore(n);
    SizePolygonStore(n);
    auto model = std::make_unique<ThreeDeeStudioClass>(nullptr);
    // One more than the groups given, because slot 0 stays unused.
    model->Groups.resize(groups.size() + 1);
    for (int32_t m = 1; m <= n; ++m) {
        const TestGroup& tg = groups[static_cast<size_t>(m - 1)];
        const auto count = static_cast<int32_t>(tg.triangles.size());
        SizeMeshVertices(m, 3 * count);
        SizeMeshPolygons(m, count);
        for (int32_t j = 1; j <= count; ++j) {
            auto& tri = PolygonStore[static_cast<size_t>(m)][static_cast<size_t>(j)];
            for (int k = 0; k < 3; ++k) {
                const TestCorner& c = tg.triangles[static_cast<size_t>(j - 1)][static_cast<size_t>(k)];
                // Corners are never shared between triangles: triangle 1 takes vertices 1 to 3,
                // triangle 2 takes 4 to 6. This lets neighbours have different texture coordinates
                // at the same position.
                const int32_t vi = 3 * (j - 1) + k + 1;
                auto& v = VertexStore[static_cast<size_t>(m)][static_cast<size_t>(vi)];
                v.Position = {c.x, c.y, c.z, 0};
                v.TextureCoordinate3DS = {c.u, c.v, 0, 0};
                tri.VertexIndex[k] = vi;
            }
        }
        MeshGroupType& g = model->Groups[static_cast<size_t>(m)];
        g.Name = tg.name;
        // Ties the group to the mesh filled above under the same number.
        g.PolygonIndexOf = m;
        g.Colour = tg.colour;
        g.Invisible = tg.invisible;
        g.Transparent = tg.transparent;
        g.Texture = tg.texture;
        g.Texture2 = tg.texture2;
        g.Use3DSTextureCoordinates = true;
    }
    return model;
}

// A right-angled triangle in the plane y = 0 with legs of length 1; x0 = 2 gives (2,0,0), (3,0,0),
// (2,0,1). Different x0 values keep triangles apart, and the texture coordinates stay 0.
inline TestTriangle FlatTriangle(float x0) {
    return {TestCorner{x0, 0, 0}, TestCorner{x0 + 1, 0, 0}, TestCorner{x0, 0, 1}};
}

inline std::unique_ptr<TextureClass> SolidTexture(uint32_t argb, const std::string& fileName) {
    TBitmap picture;
    picture.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.SetPixel(x, y, argb);
    auto texture = TextureClass::CreateFromBitmap(nullptr, picture);
    // The picture comes from memory, so the texture is given its file name here by hand; no file
    // is read or written.
    texture->fileName = fileName;
    return texture;
}

} // namespace export3dstest
