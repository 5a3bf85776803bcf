#pragma once
// Street maps drawn into a plan canvas whose world window is 1 m a pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "terrain/StreetMap.h"
#include "view/plan/ZvPaintBox.h"

namespace street_map_test {

// A box of w x h pixels showing world x 0..w and y 0..h (y up).
inline std::unique_ptr<TZvPaintBox> Box(int w, int h) {
    auto box = std::make_unique<TZvPaintBox>();
    box->SetSize(w, h);
    box->Color = clWhite;
    box->SetFreeAspect(true);
    box->SetWorldWindow({double(h), 0, 0, double(w)});
    box->ClearDrawing(true);
    return box;
}

// The colour at world (x, y) as TColor (red in the lowest byte).
inline TColor At(const TZvPaintBox& box, double x, double y) {
    const int px = box.WorldXToPixel(x), py = box.WorldYToPixel(y);
    if (px < 0 || py < 0 || px >= box.ControlSurface().Width() || py >= box.ControlSurface().Height()) {
        ADD_FAILURE() << "(" << x << ", " << y << ") lies outside the box";
        return clNone;
    }
    const uint32_t argb = box.ControlSurface().Pixel(px, py);
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

inline std::unique_ptr<DBObjectClass> ReadScene(const std::string& body) {
    EnsureSceneClassesRegistered();
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.00.43\"\n" + body);
    ImportClass reader(stream);
    return reader.TakeTopObject();
}

// A project whose street-map grid holds one tile of 1000 x 1000 m at (0, 0) with the map given
// by its class name and keys.
inline std::unique_ptr<ProjectClass> ReadMapProject(const std::string& className, const std::string& keys) {
    std::unique_ptr<DBObjectClass> top = ReadScene(
        "project = ProjectClass\n  streetMapGrid.size = 1\n  streetMapGrid.minX[1] = 0\n"
        "  streetMapGrid.maxX[1] = 1000\n  streetMapGrid.maxY[1] = 1000\n  streetMapGrid.map[1] = " +
        className + "\n" + keys + "  end " + className + "\nend ProjectClass\n");
    return std::unique_ptr<ProjectClass>(ZvAs<ProjectClass>(top.release()));
}

template <class T> T* TileMap(const std::unique_ptr<ProjectClass>& project) {
    if (!project || project->MapGridArray.size() < 2) return nullptr;
    return ZvAs<T>(project->MapGridArray[1].map);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of this test alone: ctest runs the tests of one program side by side.
inline std::string TestFolder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + name + "_" + info->test_suite_name() + "_" + info->name() + "/";
}

class StreetMapTest : public ::testing::Test {
protected:
    void SetUp() override { ResetStreetMapOptions(); }
    void TearDown() override { ResetStreetMapOptions(); }
};

} // namespace street_map_test
