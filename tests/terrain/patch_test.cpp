// Terrain patches read from scene text: triangulation, registration in the cells, draping and
// the removal of patches that cannot be triangulated.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "terrain/DelaunayMesh.h"
#include "terrain/StreetMapGSI.h"
#include "terrain/TerrainPatch.h"
#include "TerrainTestSupport.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"

namespace {

using namespace terrain_test;

class PatchTest : public TerrainTest {
protected:
    // A flat 21 x 21 grid of 10 m cells with the given patches.
    TerrainPatchsClass& LoadPatches(const std::vector<std::string>& patches) {
        project = ReadFlatGround(21, 21, patches);
        EXPECT_TRUE(project && project->terrain && project->groundPatchs);
        CurrentProject = project.get();
        return *project->groundPatchs;
    }
    int PatchTrianglesIn(int i, int j) {
        int n = 0;
        for (PolygonClass* t = project->terrain->Cell(i, j)->patchTriangles; t; t = t->next)
            ++n;
        return n;
    }
    int AllPatchTriangles() {
        int n = 0;
        for (int i = 1; i < 21; ++i)
            for (int j = 1; j < 21; ++j)
                n += PatchTrianglesIn(i, j);
        return n;
    }
};

TEST_F(PatchTest, ReadingGivesConsecutiveIdsAndKeepsStoredBoxes) {
    const std::string stored = "      outerMin[1] = -5\n      outerMax[1] = 7\n      outerMax[3] = 9\n";
    TerrainPatchsClass& patches = LoadPatches({PatchText(kSquare, 4, stored), PatchText(kSquare, 4)});
    ASSERT_EQ(patches.PatchCount(), 2);
    EXPECT_EQ(patches.Patch(2)->id, patches.Patch(1)->id + 1);
    EXPECT_EQ(patches.Patch(1)->outerMin[0], -5);
    EXPECT_EQ(patches.Patch(1)->outerMax[0], 7);
    DelaunayClass& computed = *patches.Patch(2);
    EXPECT_EQ(computed.outerMin[0], 50);
    EXPECT_EQ(computed.outerMax[2], 150);
    EXPECT_EQ(computed.innerMin[0], 100);
    EXPECT_EQ(computed.innerMax[1], 30);
    EXPECT_EQ(computed.pointCountAtLoad, 5);
    patches.Patch(1)->id = patches.Patch(2)->id;
    EXPECT_EQ(patches.FindPatchById(patches.Patch(2)->id), patches.Patch(2));
    EXPECT_EQ(patches.FindPatchById(-7), nullptr);
    EXPECT_THROW(patches.Patch(3), EAssertionFailed);
    EXPECT_THROW(patches.Patch(0), EAssertionFailed);
}

TEST_F(PatchTest, PreparedPatchHidesItsCellsAndTheGridIsDrapedOnIt) {
    LoadPatches({PatchText(kSquare, 4)});
    project->PrepareTerrainPatches(nullptr);
    DelaunayClass& patch = *project->groundPatchs->Patch(1);
    ASSERT_TRUE(patch.triangulated);
    EXPECT_EQ(patch.triangleCount, 4);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(patch.triangles[size_t(k)]->pickId, patch.id);
    EXPECT_EQ(AllPatchTriangles(), 4);
    // The inner range is cells 10..11 in both directions.
    for (int i : {10, 11})
        for (int j : {10, 11})
            EXPECT_TRUE(project->terrain->Cell(i, j)->hideBase) << i << "," << j;
    EXPECT_FALSE(project->terrain->Cell(9, 10)->hideBase);
    // Cell (11, 7) holds the lower triangle; its vertex at (100, 60) rises onto it.
    EXPECT_EQ(PatchTrianglesIn(11, 7), 1);
    EXPECT_NEAR(project->terrain->Vertex(11, 7).position.y, 22, 1e-4);
    // So do the vertices of the other three triangles' cells, out to both ends of the outer range.
    const std::tuple<int, int, double> draped[] = {{14, 11, 24}, {11, 14, 24}, {7, 11, 22}};
    for (auto [i, j, h] : draped)
        EXPECT_NEAR(project->terrain->Vertex(i, j).position.y, h, 1e-4) << i << "," << j;
    // A vertex whose cell holds only base triangles keeps its place.
    EXPECT_EQ(project->terrain->Vertex(7, 7).position.y, 0);
    EXPECT_EQ(project->terrain->Vertex(1, 1).position.y, 0);
    EXPECT_NE(patch.triangles[1]->texture, nullptr);
}

TEST_F(PatchTest, CorruptPatchesAreRemovedAndTheRestCloseUp) {
    const std::vector<P> two = {{60, 0, 60}, {70, 0, 60}};
    TerrainPatchsClass& patches = LoadPatches({
        PatchText(kSquare, 4, "", 9), // more points than were read
        PatchText(kSquare, 4),        // good
        PatchText(kSquare, 6),        // more edge points than points
        PatchText(two, 0, "", 7, 2),  // far more points than read
        PatchText(kSquare, 0),        // good
    });
    const int good1 = patches.Patch(2)->id, good2 = patches.Patch(5)->id;
    EXPECT_EQ(patches.TriangulateAll(nullptr), "3 Corrupt Patches Detected And Removed");
    ASSERT_EQ(patches.PatchCount(), 2);
    EXPECT_EQ(patches.Patch(1)->id, good1);
    EXPECT_EQ(patches.Patch(2)->id, good2);
}

TEST_F(PatchTest, OneCorruptPatchHasItsOwnMessage) {
    TerrainPatchsClass& patches = LoadPatches({PatchText(kSquare, 4, "", 6)});
    EXPECT_EQ(patches.TriangulateAll(nullptr), "Corrupt Patch Detected And Removed");
    EXPECT_EQ(patches.PatchCount(), 0);
}

TEST_F(PatchTest, CollinearPatchHasNoTriangleButHidesItsInnerCells) {
    const std::vector<P> line = {{40, 0, 40}, {60, 0, 60}, {80, 0, 80}, {100, 0, 100}};
    LoadPatches({PatchText(line, 2)});
    project->PrepareTerrainPatches(nullptr);
    DelaunayClass& patch = *project->groundPatchs->Patch(1);
    EXPECT_TRUE(patch.triangulated);
    EXPECT_EQ(patch.triangleCount, 0);
    EXPECT_TRUE(project->terrain->Cell(8, 8)->hideBase);
}

TEST_F(PatchTest, FreedOrRebuiltPatchLeavesNoTriangleInAnyCell) {
    // A patch of one triangle is the smallest that links anything into the cells.
    const std::vector<P> triangle = {{50, 20, 50}, {150, 20, 50}, {100, 30, 150}};
    const struct {
        std::vector<P> points;
        int edgePoints, triangles;
    } cases[] = {{kSquare, 4, 4}, {triangle, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangles);
        LoadPatches({PatchText(c.points, c.edgePoints)});
        project->PrepareTerrainPatches(nullptr);
        ASSERT_EQ(AllPatchTriangles(), c.triangles);
        // Rebuilding replaces the triangles: the cells link the new ones only.
        project->groundPatchs->RebuildPatches();
        EXPECT_EQ(AllPatchTriangles(), c.triangles);
        // A stored box far from the points leaves triangles outside the inner range that the patch
        // still has to take out.
        DelaunayClass& patch = *project->groundPatchs->Patch(1);
        patch.innerMin = {0, 0, 0};
        patch.innerMax = {1, 0, 1};
        patch.Triangulate(nullptr);
        EXPECT_EQ(AllPatchTriangles(), 0);
        patch.InsertIntoTerrain(nullptr);
        EXPECT_EQ(AllPatchTriangles(), c.triangles);
        project->groundPatchs->patches.pop_back();
        EXPECT_EQ(AllPatchTriangles(), 0);
        CurrentProject = nullptr;
        project.reset();
    }
}

TEST_F(PatchTest, EdgePointTakesTheHeightOfTheVertexAtItsPlace) {
    TerrainPatchsClass& patches = LoadPatches({PatchText(kSquare, 4)});
    patches.UpdateEdgePointHeight(ZvPointType{150, 44, 50.00005f, 1});
    EXPECT_EQ(patches.Patch(1)->points[2].position.y, 44);
    // Inner points are not edge points.
    patches.UpdateEdgePointHeight(ZvPointType{100, 55, 100, 1});
    EXPECT_EQ(patches.Patch(1)->points[5].position.y, 30);
}

TEST_F(PatchTest, BadIndicesAndCountsAreRefusedWhileReading) {
    for (const std::string& bad :
         {std::string("      point.point[7][1] = 1\n"), std::string("      point.point[1][5] = 1\n"),
          std::string("      innerMin[4] = 1\n"), std::string("      oldTerrainData[1][1] = 1\n"),
          std::string("      point.size = -1\n")}) {
        EXPECT_ANY_THROW(ReadScene("project = ProjectClass\n" + PatchesKeys({PatchText(kSquare, 4, bad)}) +
                                   "end ProjectClass\n"))
            << bad;
    }
}

} // namespace

namespace {

TEST_F(PatchTest, OverlayTextureShowsTheStreetMapsOverTheOuterBox) {
    LoadPatches({PatchText(kSquare, 4)});
    auto map = std::make_unique<StreetMapGSIClass>(project.get());
    // A block over the left half of the patch's box in plane coordinates (x 50..100).
    map->lists[StreetMapGSIClass::lBlocks].push_back(
        PointListType{{{50, 0}, {100, 0}, {100, 300}, {50, 300}}});
    MapGridType tile;
    tile.maxX = tile.maxY = 300;
    tile.map = map.get();
    project->MapGridArray = {MapGridType(), tile};
    project->streetMaps.resize(2);
    project->streetMaps[1] = std::move(map);
    DelaunayClass& patch = *project->groundPatchs->Patch(1);
    TZvPaintBox box;
    patch.BuildOverlayTexture(box, 64);
    ASSERT_NE(patch.overlayTexture, nullptr);
    EXPECT_EQ(box.Width(), 64);
    const uint32_t lime = 0xFF00FF00, grey = 0xFF808080;
    EXPECT_EQ(box.ControlSurface().Pixel(10, 32), lime);
    EXPECT_EQ(box.ControlSurface().Pixel(54, 32), grey);
    const TBitmap* thumbnail = patch.overlayTexture->GetThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->Pixel(5, thumbnail->Height() / 2), lime);
}

} // namespace

namespace {

// A patch over the whole 21 x 21 grid, 5 m up, with an inner point over every cell: the cells of the
// first and last rows and columns are hidden like the others, but the grid's outermost vertices are
// never draped (no probe of a border cell), while those one row or column in are.
TEST_F(PatchTest, TheGridsBorderIsHiddenButNotDraped) {
    std::vector<P> points = {{0, 5, 0}, {200, 5, 0}, {200, 5, 200}, {0, 5, 200}};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            points.push_back({10.0 * i + 5, 5, 10.0 * j + 5});
    LoadPatches({PatchText(points, 4)});
    project->PrepareTerrainPatches(nullptr);
    DelaunayClass& patch = *project->groundPatchs->Patch(1);
    ASSERT_TRUE(patch.triangulated);
    int32_t i1, i2, j1, j2;
    patch.InnerCellRange(i1, i2, j1, j2);
    EXPECT_EQ(std::vector<int32_t>({i1, i2, j1, j2}), std::vector<int32_t>({1, 21, 1, 21}));
    patch.OuterVertexRange(i1, i2, j1, j2);
    EXPECT_EQ(std::vector<int32_t>({i1, i2, j1, j2}), std::vector<int32_t>({1, 21, 1, 21}));
    for (int k : {1, 2, 10, 19, 20}) {
        for (auto [i, j] : {std::pair{1, k}, std::pair{20, k}, std::pair{k, 1}, std::pair{k, 20}})
            EXPECT_TRUE(project->terrain->Cell(i, j)->hideBase) << i << "," << j;
    }
    // The outermost vertices keep their height; those one in rise along their length (at the corners
    // of that ring it depends on the cell a covering triangle is registered in), and so does the rest.
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 21; ++j) {
            const bool border = i == 1 || i == 21 || j == 1 || j == 21;
            const bool ringCorner = (i == 2 || i == 20) && (j == 2 || j == 20);
            if (ringCorner) continue;
            EXPECT_NEAR(project->terrain->Vertex(i, j).position.y, border ? 0 : 5, 1e-4) << i << "," << j;
        }
}

// Boxes reaching beyond the grid are clamped to it.
TEST_F(PatchTest, RangesBeyondTheGridAreClampedToIt) {
    LoadPatches({PatchText(kSquare, 4)});
    DelaunayClass& patch = *project->groundPatchs->Patch(1);
    struct Case {
        float lo, hi;               // the boxes' corners along both axes
        int32_t inner[2], outer[2]; // the ranges
    };
    for (const Case c :
         {Case{-30, 230, {1, 21}, {1, 21}}, Case{4, 196, {1, 21}, {1, 21}}, Case{16, 184, {2, 19}, {2, 20}},
          Case{194, 206, {19, 21}, {20, 21}}, Case{25, 35, {2, 5}, {3, 5}}}) {
        patch.innerMin = {c.lo, 0, c.lo};
        patch.innerMax = {c.hi, 0, c.hi};
        patch.outerMin = patch.innerMin;
        patch.outerMax = patch.innerMax;
        int32_t i1, i2, j1, j2;
        patch.InnerCellRange(i1, i2, j1, j2);
        EXPECT_EQ(std::vector<int32_t>({i1, i2, j1, j2}),
                  std::vector<int32_t>({c.inner[0], c.inner[1], c.inner[0], c.inner[1]}))
            << c.lo << ".." << c.hi;
        patch.OuterVertexRange(i1, i2, j1, j2);
        EXPECT_EQ(std::vector<int32_t>({i1, i2, j1, j2}),
                  std::vector<int32_t>({c.outer[0], c.outer[1], c.outer[0], c.outer[1]}))
            << c.lo << ".." << c.hi;
    }
}

} // namespace
