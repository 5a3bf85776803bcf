#pragma once
// Scene texts and payloads for the model tests.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Import.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Stream.h"

namespace modeltest {

inline std::string Singles(const std::vector<float>& values) {
    std::string s;
    for (float f : values) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        s += {char(b), char(b >> 8), char(b >> 16), char(b >> 24)};
    }
    return s;
}

// A '#' binary value: the line, then the 4-byte length and the bytes.
inline std::string Binary(const std::string& key, const std::string& bytes) {
    const auto n = static_cast<uint32_t>(bytes.size());
    return " " + key + " = #\n" + std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + bytes;
}

inline std::string Head(const std::string& version = "2.01.00") {
    return "product = \"KavroRoad\"\nversion = \"" + version + "\"\n";
}

// Reads one model given as its keys; the stores are emptied first unless keep is set.
inline std::unique_ptr<ThreeDeeStudioClass>
ReadModel(const std::string& body, const std::string& version = "2.01.00", bool keepStores = false) {
    EnsureSceneClassesRegistered();
    if (!keepStores) {
        ResetMeshStores();
        ResetModelIDCounter();
    }
    TMemoryStream stream(Head(version) + "model = ThreeDeeStudioClass\n" + body +
                         "end ThreeDeeStudioClass\n");
    ImportClass reader(stream);
    auto top = reader.TakeTopObject();
    auto* model = ZvAs<ThreeDeeStudioClass>(top.get());
    if (!model) return nullptr;
    top.release();
    return std::unique_ptr<ThreeDeeStudioClass>(model);
}

// One mesh (number 1) of a unit square in the x-y plane: vertices 1..4, triangles (1,2,3) and (1,3,4).
inline std::string SquareMesh() {
    const std::vector<float> verts = {
        0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1, 2, // vertex 1, faces 1 and 2
        1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1,    // vertex 2, face 1
        1, 1, 0, 1, 1, 0, 0, 0, 1, 1, 2, 1, 2, // vertex 3, faces 1 and 2
        0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 2,    // vertex 4, face 2
    };
    const std::vector<float> tris = {0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 2, 3, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 3, 4};
    return " vertexList.size = 1\n vertexList.array.size[1] = 4\n" + Binary("vertexList", Singles(verts)) +
           " polygonList.size = 1\n polygonList.array.size[1] = 2\n" + Binary("polygonList", Singles(tris));
}

} // namespace modeltest
