// The project's street-map overlay: which cells get which texture, the mapped area, and the fall-back
// from the tiled form to the single texture.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "platform/Bitmap.h"
#include "terrain/StreetMap.h"
#include "terrain/TerrainPatch.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"

namespace {

using namespace terrain_test;

// A map that draws nothing, or fails on chosen calls.
class FakeMap : public StreetMapClass {
public:
    explicit FakeMap(TObject* owner) : StreetMapClass(owner) {}
    void Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width, double height) override {
        ++calls;
        drawn.push_back({fast, minX, minY, width, height, box.RequestedWindow()});
        if (calls <= failures) throw std::runtime_error("map broke");
    }
    struct Call {
        bool fast;
        double minX, minY, width, height;
        WorldWindowType window;
    };
    std::vector<Call> drawn;
    int calls = 0;
    int failures = 0;
};

class StreetMapTexture : public TerrainTest {
protected:
    // A flat 26 x 26 grid of 10 m cells at the origin (1000, 2000), with the patches.
    void LoadGround(const std::vector<std::string>& patches = {}) {
        project = ReadFlatGround(26, 26, patches, "    origin[1] = 1000\n    origin[2] = 2000\n");
        ASSERT_TRUE(project && project->terrain);
        CurrentProject = project.get();
        project->PrepareTerrainPatches(nullptr);
    }
    // A tile of survey coordinates; its map is owned by the project.
    FakeMap& AddTile(double minX, double minY, double maxX, double maxY, bool withMap = true) {
        auto map = std::make_unique<FakeMap>(project.get());
        FakeMap& result = *map;
        MapGridType tile;
        tile.minX = minX;
        tile.minY = minY;
        tile.maxX = maxX;
        tile.maxY = maxY;
        tile.map = withMap ? map.get() : nullptr;
        if (project->MapGridArray.empty()) project->MapGridArray.emplace_back();
        project->MapGridArray.push_back(tile);
        project->streetMaps.resize(project->MapGridArray.size());
        project->streetMaps.back() = std::move(map);
        return result;
    }
    TerrainGridClass& Cell(int i, int j) { return *project->terrain->Cell(i, j); }
    TZvPaintBox box;
};

// Cell (i, j) stands at x = originX + 10 i and y = originZ + 10 (26 - j).
TEST_F(StreetMapTexture, CellsInTheMapIncludeTheTilesMargins) {
    LoadGround();
    AddTile(1100, 2100, 1150, 2150);
    AddTile(0, 0, 99999, 99999, false); // no map: takes no part
    struct Case {
        int i, j;
        bool in;
    };
    const Case cases[] = {
        {10, 16, true}, {9, 16, false},  // x 1100 is the tile's minX
        {20, 16, true}, {21, 16, false}, // x 1200 is maxX + 50
        {10, 11, true}, {10, 10, false}, // y 2150 is maxY
        {10, 21, true}, {10, 22, false}, // y 2050 is minY - 50
    };
    for (const Case& c : cases)
        EXPECT_EQ(project->CellInStreetMap(c.i, c.j), c.in) << c.i << "," << c.j;
}

TEST_F(StreetMapTexture, SingleTextureCoversTheMappedCellsOnly) {
    LoadGround();
    FakeMap& map = AddTile(1100, 2100, 1150, 2150);
    TZvProgressRecorder progress;
    project->BuildStreetMapTexture(box, &progress);
    ASSERT_NE(project->streetMapTexture, nullptr);
    ASSERT_EQ(map.calls, 1);
    // The map is drawn at full quality over its tile, into a window of the mapped area and 50 m more.
    const FakeMap::Call& call = map.drawn[0];
    EXPECT_FALSE(call.fast);
    EXPECT_EQ(call.minX, 1100);
    EXPECT_EQ(call.minY, 2100);
    EXPECT_EQ(call.width, 50);
    EXPECT_EQ(call.height, 50);
    EXPECT_EQ(call.window.Left, 1050);
    EXPECT_EQ(call.window.Right, 1200);
    EXPECT_EQ(call.window.Bottom, 2050);
    EXPECT_EQ(call.window.Top, 2200);
    EXPECT_EQ(project->streetMapMinX, 100);
    EXPECT_EQ(project->streetMapMaxX, 150);
    EXPECT_EQ(project->streetMapMinY, 100);
    EXPECT_EQ(project->streetMapMaxY, 150);
    EXPECT_EQ(progress.Title, "Loading Street Map...");
    EXPECT_FALSE(progress.Showing());
    EXPECT_EQ(box.Width(), 4);
    EXPECT_EQ(box.Height(), 4);
    EXPECT_FALSE(box.FreeAspect());
    for (auto [i, j] : {std::pair{10, 16}, {20, 11}}) {
        EXPECT_EQ(Cell(i, j).overlayTexture, project->streetMapTexture.get()) << i << "," << j;
        EXPECT_FALSE(Cell(i, j).hasOverlay);
        EXPECT_TRUE(Cell(i, j).dirty);
        EXPECT_EQ(Cell(i, j).baseTriangles->overlayTexture, project->streetMapTexture.get());
    }
    EXPECT_EQ(Cell(9, 16).overlayTexture, nullptr);
    EXPECT_EQ(Cell(1, 1).baseTriangles->overlayTexture, nullptr);
}

// The margin round the mapped area takes the scene's own background colour
// ("defaultStreetmapBackgroundColour"), so that a scene can make it match its ground; a scene read after it
// without one has the user's setting.
TEST_F(StreetMapTexture, TheMarginIsTheScenesBackgroundColour) {
    const uint32_t lawn = 0x378E55; // 0x00BBGGRR
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the scene's colour" : "the setting's");
        project =
            ReadProject(GridKeys(26, 26, 10, 10, [](int, int) { return 0; }), "2.00.43",
                        own ? "  defaultStreetmapBackgroundColour = " + std::to_string(lawn) + "\n" : "");
        ASSERT_TRUE(project && project->terrain);
        CurrentProject = project.get();
        AddTile(50, 50, 150, 150);
        project->BuildStreetMapTexture(box, nullptr);
        ASSERT_NE(project->streetMapTexture, nullptr);
        TBitmap picture;
        project->streetMapTexture->CopyToBitmap(picture);
        ASSERT_GT(picture.Width(), 8);
        // A corner of the texture is margin: the window reaches 50 m beyond the tile all round.
        const uint32_t corner = picture.Pixel(2, 2) & 0xFFFFFF;
        const uint32_t colour = own ? lawn : ProjectClass::StreetmapBackgroundColourSetting();
        EXPECT_EQ(corner, (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF));
        CurrentProject = nullptr;
        project.reset();
    }
}

TEST_F(StreetMapTexture, WithoutMapsEveryCellLosesItsOverlay) {
    LoadGround();
    AddTile(1100, 2100, 1150, 2150);
    project->BuildStreetMapTexture(box, nullptr);
    project->MapGridArray[1].map = nullptr;
    project->BuildStreetMapTexture(box, nullptr);
    for (int i = 1; i < 26; ++i)
        for (int j = 1; j < 26; ++j)
            ASSERT_EQ(Cell(i, j).overlayTexture, nullptr) << i << "," << j;
    EXPECT_EQ(Cell(10, 16).baseTriangles->overlayTexture, nullptr);
}

// Tiles of 10 x 10 cells, each drawn once with only the maps that reach it; patch cells show the
// patch's own picture.
TEST_F(StreetMapTexture, TiledFormMakesOneTexturePerTileAndPatchesKeepTheirOwn) {
    LoadGround({PatchText(kSquare, 4)});
    FakeMap& map = AddTile(1000, 2000, 1250, 2250);
    project->useQualityStreetMap = true;
    project->streetMapTileResolution = 3;
    project->BuildStreetMapTexture(box, nullptr);
    EXPECT_EQ(project->streetMapTexture, nullptr);
    EXPECT_TRUE(project->useQualityStreetMap);
    std::set<const TextureClass*> tiles;
    for (const auto& row : project->streetMapTiles)
        for (const auto& tile : row)
            if (tile) tiles.insert(tile.get());
    // Cells 1..25 in both directions: tiles 0..2 each way.
    EXPECT_EQ(tiles.size(), 9u);
    // One draw for the patch's own picture, one per tile.
    EXPECT_EQ(map.calls, 1 + 9);
    DelaunayClass& patch = *project->groundPatchs->Patch(1);
    ASSERT_NE(patch.overlayTexture, nullptr);
    EXPECT_EQ(Cell(11, 7).overlayTexture, patch.overlayTexture.get());
    EXPECT_TRUE(Cell(11, 7).hasOverlay);
    EXPECT_EQ(Cell(1, 1).overlayTexture, project->streetMapTiles[0][0].get());
    EXPECT_EQ(Cell(25, 25).overlayTexture, project->streetMapTiles[2][2].get());
    EXPECT_EQ(Cell(11, 1).overlayTexture, project->streetMapTiles[1][0].get());
    EXPECT_TRUE(Cell(1, 1).hasOverlay);
    EXPECT_EQ(box.Width(), 4);
}

TEST_F(StreetMapTexture, FailingTiledFormFallsBackToTheSingleTexture) {
    LoadGround();
    FakeMap& map = AddTile(1000, 2000, 1250, 2250);
    map.failures = 1;
    project->useQualityStreetMap = true;
    project->BuildStreetMapTexture(box, nullptr);
    EXPECT_FALSE(project->useQualityStreetMap);
    ASSERT_NE(project->streetMapTexture, nullptr);
    for (const auto& row : project->streetMapTiles)
        for (const auto& tile : row)
            EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(Cell(5, 5).overlayTexture, project->streetMapTexture.get());
    EXPECT_FALSE(Cell(5, 5).hasOverlay);
}

// Freed textures must not stay behind in the cells that showed them.
TEST_F(StreetMapTexture, FreedTexturesLeaveNoCellPointingAtThem) {
    LoadGround({PatchText(kSquare, 4)});
    AddTile(1000, 2000, 1250, 2250);
    project->useQualityStreetMap = true;
    project->BuildStreetMapTexture(box, nullptr);
    project->FreeStreetMapTextures();
    EXPECT_EQ(Cell(1, 1).overlayTexture, nullptr);
    EXPECT_EQ(Cell(1, 1).baseTriangles->overlayTexture, nullptr);
    EXPECT_NE(Cell(11, 7).overlayTexture, nullptr) << "the patch's own picture stays with the patch";
    project->groundPatchs.reset();
    EXPECT_EQ(Cell(11, 7).overlayTexture, nullptr);
}

TEST_F(StreetMapTexture, SceneKeysChooseTheFormAndTheTileResolution) {
    struct Case {
        std::string keys;
        int resolution;
        bool quality;
    };
    const Case cases[] = {
        {"", 0, false},
        {"  useHighResolutionStreetMap = 1\n", 1, false},
        {"  useHighResolutionStreetMap = 0\n", 2, false},
        {"  useHighResolutionStreetMap = 1\n  streetMapTileResolution = 3\n", 3, false},
        {"  useQualityStreetMap = 1\n", 0, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DBObjectClass> top =
            ReadScene("project = ProjectClass\n" + c.keys + "end ProjectClass\n");
        auto* p = ZvAs<ProjectClass>(top.get());
        ASSERT_NE(p, nullptr) << c.keys;
        EXPECT_EQ(p->streetMapTileResolution, c.resolution) << c.keys;
        EXPECT_EQ(p->useQualityStreetMap, c.quality) << c.keys;
    }
}

// The tile resolution picks the side of every tile's texture; the side never passes the GL limit.
TEST_F(StreetMapTexture, TileResolutionGivesTheSideOfTheTileTextures) {
    struct Case {
        uint8_t resolution;
        int32_t limit, side;
    };
    const Case cases[] = {{1, 2048, 2048}, {2, 2048, 1024}, {3, 2048, 512}, {4, 2048, 256},
                          {0, 2048, 256},  {1, 512, 512},   {4, 128, 128}};
    const int32_t limit = TextureSizeLimit;
    for (const Case& c : cases) {
        // One tile's worth of cells.
        project = ReadFlatGround(11, 11, {}, "    origin[1] = 1000\n    origin[2] = 2000\n");
        ASSERT_TRUE(project && project->terrain);
        CurrentProject = project.get();
        AddTile(1000, 2000, 1100, 2100);
        project->useQualityStreetMap = true;
        project->streetMapTileResolution = c.resolution;
        TextureSizeLimit = c.limit;
        project->BuildStreetMapTexture(box, nullptr);
        TextureSizeLimit = limit;
        ASSERT_NE(project->streetMapTiles[0][0], nullptr) << int(c.resolution);
        EXPECT_EQ(project->streetMapTiles[0][0]->imageWidth, c.side) << int(c.resolution) << " " << c.limit;
        EXPECT_EQ(project->streetMapTiles[0][0]->imageHeight, c.side) << int(c.resolution) << " " << c.limit;
        CurrentProject = nullptr;
        project.reset();
    }
}

} // namespace
