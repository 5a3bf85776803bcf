/*
 * Makes input for the character tests in two forms: raw MD3 bytes, which a test can patch at fixed
 * offsets before ReadMD3 loads them, and scene text that spells out a square key by key. Scene
 * text goes through ReadScene, which puts the product and version keys in front and lets
 * ImportClass build the object; ReadAs then narrows it to the wanted class. Both routes read from
 * a memory stream and hand the caller a unique_ptr.
 */
#pragma once
// Character test files and scene texts.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "scenery/MD3Model.h"
#include "scenery/Q3Player.h"

namespace md3test {

const std::string kMD3Data = std::string(KAVRO_TEST_DATA) + "/md3/";

// Binary mode keeps the bytes as they lie on disk. A file that cannot be opened gives an empty
// string, not an error, so a wrong path shows up only in whatever reads the result.
inline std::string FixtureBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The generated two-frame square with its one tag.
inline std::string QuadBytes() {
    return FixtureBytes(kMD3Data + "quad.md3");
}

// Where the fields of quad.md3 lie.
constexpr size_t kFramesAt = 76, kLinksAt = 80, kMeshesAt = 84;
// The 108-byte file header, two 56-byte frames and two 112-byte tag records come first: 108 + 112
// + 224 = 444. The offsets that follow are relative to this one.
constexpr size_t kMesh = 444;
// The first triangle index lies at 176 because the 108-byte mesh header is followed by a single
// 68-byte skin record.
constexpr size_t kMeshFramesAt = kMesh + 72, kSkinsAt = kMesh + 76, kVertexesAt = kMesh + 80,
                 kTrianglesAt = kMesh + 84, kTriangleStartAt = kMesh + 88, kTexStartAt = kMesh + 96,
                 kVertexStartAt = kMesh + 100, kMeshSizeAt = kMesh + 104, kFirstIndexAt = kMesh + 176;

// Overwrites four bytes in place, low byte first, so 258 becomes 02 01 00 00. The string never
// grows: at + 3 must lie inside it.
inline void PutInt32(std::string& s, size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>(u >> (8 * i));
}

inline std::unique_ptr<TMD3Model> ReadMD3(const std::string& bytes, TObject* owner = nullptr) {
    auto model = std::make_unique<TMD3Model>(owner);
    TMemoryStream stream(bytes);
    model->LoadFromStream(stream, "quad.md3");
    return model;
}

// Four bytes a value in the host's byte order. The empty check keeps memcpy from being given the
// null pointer an empty vector may return.
inline std::string Singles(const std::vector<float>& values) {
    std::string s(values.size() * 4, '\0');
    if (!values.empty()) std::memcpy(s.data(), values.data(), s.size());
    return s;
}

// A '#' binary value: the line, then the 4-byte length and the bytes.
inline std::string Binary(const std::string& key, const std::string& bytes) {
    // The length goes low byte first: six singles are 24 bytes, written 18 00 00 00. The braced
    // list keeps the zero bytes, at which a C string would end.
    const auto n = static_cast<uint32_t>(bytes.size());
    return key + " = #\n" + std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + bytes;
}

// Scene keys of a one-surface square with two frames (x = -1, then +1) and one tag.
inline std::string QuadKeys(const std::string& extra = "") {
    // Most size keys hold the highest index, not the count: meshes.size = 0 means one mesh and
    // triangle.size = 1 two triangles. The texture list counts from 1, so there 1 is a single
    // entry.
    std::string s =
        "header.ID = \"IDP3\"\nheader.version = 15\nheader.numberOfBoneFrames = 1\n"
        "header.numberOfLinks = 1\nheader.numberOfMeshes = 1\nstartFrame = 0\nendFrame = 1\n"
        "FPS = 10\nMD3name = \"quad.md3\"\n"
        "tags.size = 1\ntags.name[0] = \"tag_torso\"\ntags.position[0,1] = 1\n"
        "tags.name[1] = \"tag_torso\"\ntags.position[1,1] = -1\n"
        "tags.rotation[0,0,0] = 1\ntags.rotation[0,1,1] = 1\ntags.rotation[0,2,2] = 1\n"
        "tags.rotation[1,0,0] = 1\ntags.rotation[1,1,1] = 1\ntags.rotation[1,2,2] = 1\n"
        "meshes.size = 0\nmeshes.meshHeader.ID[0] = \"IDP3\"\nmeshes.meshHeader.name[0] = \"quad\"\n"
        "meshes.meshHeader.numberOfMeshFrames[0] = 2\nmeshes.meshHeader.numberOfVertexes[0] = 4\n"
        "meshes.meshHeader.numberOfTriangles[0] = 2\nmeshes.triangle.size[0] = 1\n";
    s += Binary("meshes.triangle[0]", Singles({0, 1, 2, 0, 2, 3}));
    s += "meshes.texCoord.size[0] = 3\n";
    s += Binary("meshes.texCoord[0]", Singles({0, 1, 1, 1, 1, 0, 0, 0}));
    // Frame by frame, four corners each: the first point is (-1.5, -0.5, 0) and the fifth, which
    // opens the second frame, (0.5, -0.5, 0).
    std::vector<float> points;
    for (float cx : {-1.0f, 1.0f})
        for (auto [dx, dy] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}})
            points.insert(points.end(), {cx + dx, dy, 0});
    // One normal for each of the 2 x 4 points, in the same order.
    std::vector<float> normals;
    for (int i = 0; i < 8; ++i)
        normals.insert(normals.end(), {0, 0, 1});
    s += "meshes.point.size[0] = 7\n" + Binary("meshes.point[0]", Singles(points));
    s += "meshes.normal.size[0] = 7\n" + Binary("meshes.normal[0]", Singles(normals));
    s += "meshes.textureList.size[0] = 1\nmeshes.textureList.skinName[0,1] = \"default\"\n"
         "meshes.textureList.textureIndex[0,1] = 1\n";
    return s + extra;
}

inline std::unique_ptr<DBObjectClass> ReadScene(const std::string& body) {
    // The classes must be registered before the import, which creates objects from the class names
    // in the text.
    EnsureSceneClassesRegistered();
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.00.43\"\n" + body);
    ImportClass reader(stream);
    return reader.TakeTopObject();
}

// The type is checked before the pointer is released, so an object of another class is still freed
// by top and the caller gets nullptr.
template <class T> std::unique_ptr<T> ReadAs(const std::string& body) {
    std::unique_ptr<DBObjectClass> top = ReadScene(body);
    if (!ZvAs<T>(top.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(top.release()));
}

// The keys must end with a newline, since the closing line is appended directly to them.
inline std::unique_ptr<TMD3Model> ReadModelKeys(const std::string& keys) {
    return ReadAs<TMD3Model>("model = TMD3Model\n" + keys + "end TMD3Model\n");
}

} // namespace md3test
