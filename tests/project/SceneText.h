#pragma once
// Projects read from scene text through the real reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"

namespace project_test {

// The scene text of a small terrain: a flat 3 x 3 grid.
inline const std::string kTerrain =
    "  terrain = TerrainClass\n    gridDeltaX = 10\n    gridDeltaZ = 10\n"
    "    GridSizeX = 3\n    GridSizeZ = 3\n"
    "    vertexGrid.point[1] = <0, 0, 0>\n    vertexGrid.point[2] = <0, 0, 0>\n"
    "    vertexGrid.point[3] = <0, 0, 0>\n  end TerrainClass\n";

// One model record with the ID and name given.
inline std::string ModelText(int place, int id, const std::string& name) {
    return "  modelList[" + std::to_string(place) +
           "] = ThreeDeeStudioClass\n    ID = " + std::to_string(id) + "\n    name = \"" + name +
           "\"\n  end ThreeDeeStudioClass\n";
}

// A texture record holding a 2 x 2 picture: loading drops the textures that hold none.
inline std::string TextureWithImage(const std::string& fileName) {
    TBitmap picture;
    picture.SetSize(2, 2);
    return "TextureClass\n    fileName = \"" + fileName + "\"\n    bitmap = @\n" + picture.SaveToBmpBytes() +
           "  end TextureClass\n";
}

// Reads the project keys (a scene file's body) of the given version; failures are exceptions.
inline std::unique_ptr<ProjectClass> ReadProject(const std::string& keys,
                                                 const std::string& version = "2.00.43") {
    EnsureSceneClassesRegistered();
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"" + version + "\"\nproject = ProjectClass\n" +
                         keys + "end ProjectClass\n");
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* project = ZvAs<ProjectClass>(top.get());
    if (!project) return nullptr;
    top.release();
    return std::unique_ptr<ProjectClass>(project);
}

// The 4-byte length and the bytes of a data block.
inline std::string Payload(const std::string& bytes) {
    const uint32_t n = uint32_t(bytes.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + bytes;
}

} // namespace project_test
