// Picture street maps: the cache copies in the work folder, reloading, culling and the scene keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/objectmodel/Export.h"
#include "platform/DebugLog.h"
#include "StreetMapTestSupport.h"
#include "terrain/StreetmapPicture.h"

namespace {

using namespace street_map_test;
using Picture = StreetmapPictureClass;
namespace fs = std::filesystem;

// Imports one-colour pictures and follows them through drawing, export and cloning, deleting files
// on the way to prove where the pixels come from. A map keeps only a thumbnail in memory; Draw
// loads the full picture from fileName, then from the cache copy, and lets it go again. Each test
// has an empty temporary folder, so the numbering of cache copies starts at 1. Bitmaps hold
// 0xAARRGGBB but the paint box reads back 0xBBGGRR, so red is 0xFFFF0000 in one and 0x0000FF in
// the other.
class PictureMapTest : public StreetMapTest {
protected:
    std::string root, previousTmp;
    bool hadTmp = false;
    void SetUp() override {
        StreetMapTest::SetUp();
        root = TestFolder("picture_maps");
        fs::remove_all(root);
        fs::create_directories(root + "tmp");
        // The value is copied before setenv, which may invalidate the pointer. hadTmp tells an
        // unset variable from an empty one, so TearDown can restore either.
        if (const char* t = std::getenv("TMPDIR")) previousTmp = t, hadTmp = true;
        setenv("TMPDIR", (root + "tmp/").c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp)
            setenv("TMPDIR", previousTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        StreetMapTest::TearDown();
    }
    // A picture file of one colour (0xAARRGGBB).
    std::string PictureFile(const std::string& name, uint32_t argb) {
        TBitmap b;
        b.SetSize(20, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                b.SetPixel(x, y, argb);
        b.SaveToFile(root + name);
        return root + name;
    }
};

TEST_F(PictureMapTest, ImportWritesNumberedCacheCopies) {
    const std::string file = PictureFile("red.png", 0xFFFF0000);
    auto first = Picture::CreateImported(nullptr, file, "", nullptr);
    auto second = Picture::CreateImported(nullptr, file, "", nullptr);
    EXPECT_EQ(fs::path(first->cacheFileName).filename(), "Streetmap_1.bmp");
    EXPECT_EQ(fs::path(second->cacheFileName).filename(), "Streetmap_2.bmp");
    EXPECT_TRUE(fs::exists(second->cacheFileName));
    // The import keeps the thumbnail and releases the full picture; drawing has to load it again.
    EXPECT_EQ(first->picture, nullptr);
    EXPECT_EQ(first->thumbnail.Width(), 64);
    EXPECT_EQ(first->thumbnail.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(first->fileName, file);
    // A file that is not there gives a map without picture and without copy.
    auto none = Picture::CreateImported(nullptr, root + "missing.png", "", nullptr);
    EXPECT_TRUE(none->cacheFileName.empty());
}

TEST_F(PictureMapTest, DrawingReloadsFromTheFileThenTheCacheThenShowsThePlaceholder) {
    const std::string file = PictureFile("blue.png", 0xFF0000FF);
    auto map = Picture::CreateImported(nullptr, file, "", nullptr);
    auto box = Box(100, 100);
    map->Draw(*box, false, 10, 10, 50, 50);
    // The tile covers 10 to 60 both ways, so (30, 30) is inside it and (80, 80) is not.
    EXPECT_EQ(At(*box, 30, 30), 0xFF0000u);
    EXPECT_EQ(At(*box, 80, 80), clWhite);
    EXPECT_EQ(map->picture, nullptr);
    // The file gone: the cache copy serves and becomes the file name.
    PictureFile("blue.png", 0xFF00FF00);
    fs::remove(file);
    box->ClearDrawing(true);
    map->Draw(*box, false, 10, 10, 50, 50);
    EXPECT_EQ(At(*box, 30, 30), 0xFF0000u);
    // The map now names the cache copy as its source, so it does not return to the original path
    // by itself.
    EXPECT_EQ(map->fileName, map->cacheFileName);
    // Neither: the placeholder picture, which is not the map's colour.
    fs::remove(map->cacheFileName);
    box->ClearDrawing(true);
    map->Draw(*box, false, 10, 10, 50, 50);
    EXPECT_NE(At(*box, 30, 30), 0xFF0000u);
}

std::vector<std::string> refusedPictureLog;
// A plain function has nowhere to keep state, so the lines go into a variable outside the test.
void KeepRefusedPictureLog(const std::string& line) {
    refusedPictureLog.push_back(line);
}

// A folder is no picture, and a file over the size cap is never read: the map stays empty and says so.
TEST_F(PictureMapTest, RefusedFileDrawsNothing) {
    fs::create_directories(root + "folder.png");
    // A whole picture followed by zeros: read, it would draw red.
    const std::string huge = PictureFile("huge.bmp", 0xFFFF0000);
    // One byte over the cap. The added bytes are zeros and the picture at the front stays whole,
    // so only the size can be the reason for refusing it.
    fs::resize_file(huge, uintmax_t(Picture::MaxPictureFileSize) + 1);
    platform::SetDebugSink(&KeepRefusedPictureLog);
    // Resets the sink on every way out, including the early return of a failed ASSERT.
    struct SinkReset {
        ~SinkReset() { platform::SetDebugSink(nullptr); }
    } sinkReset;
    for (const std::string& name : {root + "folder.png", huge}) {
        refusedPictureLog.clear();
        // Made without CreateImported, so Draw is the first to touch the file and there is no
        // cache copy to fall back on.
        auto map = std::make_unique<Picture>(nullptr);
        map->fileName = name;
        auto box = Box(60, 60);
        map->Draw(*box, false, 0, 0, 60, 60);
        EXPECT_EQ(At(*box, 30, 30), clWhite) << name;
        EXPECT_EQ(map->picture, nullptr) << name;
        // One draw gives one message; the log is cleared for each file so that the count holds.
        ASSERT_EQ(refusedPictureLog.size(), 1u) << name;
        EXPECT_NE(refusedPictureLog[0].find("refused: " + name), std::string::npos) << refusedPictureLog[0];
    }
}

TEST_F(PictureMapTest, TilesOutsideTheBoxAreNotDrawnAndPartlyVisibleOnesAre) {
    const std::string file = PictureFile("red.png", 0xFFFF0000);
    auto map = Picture::CreateImported(nullptr, file, "", nullptr);
    auto box = Box(100, 100);
    struct Tile {
        // With a size of 50, the tile at -80 ends at -30, left of the box, while the one at -20
        // reaches 30 and covers the tested pixel (10, 10).
        double x, y;
        bool drawn;
    } tiles[] = {{-80, 10, false}, {10, 120, false}, {120, 10, false}, {10, -80, false}, {-20, -20, true}};
    for (const Tile& t : tiles) {
        fs::remove(file);
        // A draw that misses its file can switch fileName to the cache copy, so both name and file
        // are put back for each tile.
        map->fileName = file;
        PictureFile("red.png", 0xFFFF0000);
        box->ClearDrawing(true);
        map->Draw(*box, false, t.x, t.y, 50, 50);
        EXPECT_EQ(At(*box, 10, 10) == 0x0000FFu, t.drawn) << t.x << ", " << t.y;
    }
    // Fast drawing of a small tile uses the thumbnail, without the file.
    fs::remove(file);
    // With both files gone, red can only come from the thumbnail, which is 64 wide for a tile of
    // 50.
    fs::remove(map->cacheFileName);
    box->ClearDrawing(true);
    map->Draw(*box, true, 0, 0, 50, 50);
    EXPECT_EQ(At(*box, 25, 25), 0x0000FFu);
}

TEST_F(PictureMapTest, ScenePictureRoundTripsThroughExport) {
    const std::string file = PictureFile("green.png", 0xFF00FF00);
    auto map = Picture::CreateImported(nullptr, file, "", nullptr);
    TMemoryStream out;
    ExportClass writer(out);
    // Has to run while the files exist: the map holds no full picture, so the export needs one of
    // them to load it.
    map->Export(writer);
    EXPECT_EQ(map->picture, nullptr);
    fs::remove(file);
    fs::remove(map->cacheFileName);
    // Both files are gone, so the pixels can come only from the exported text. Reading also writes
    // a new cache copy, and fileName keeps the old path although nothing is there.
    auto project = ReadMapProject("StreetmapPictureClass", out.AsString());
    Picture* read = TileMap<Picture>(project);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->fileName, file);
    EXPECT_EQ(read->thumbnail.Pixel(5, 5), 0xFF00FF00u);
    EXPECT_TRUE(fs::exists(read->cacheFileName));
    auto copy = read->Clone(nullptr, false, nullptr);
    // The clone shares the cache file instead of writing its own, so both maps depend on that one
    // file.
    EXPECT_EQ(ZvAs<Picture>(copy.get())->cacheFileName, read->cacheFileName);
    EXPECT_EQ(ZvAs<Picture>(copy.get())->picture, nullptr);
}

} // namespace
