// The terrain grid: its keys, cells, triangles, normals and culling blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainTexture.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace {

using terrain_test::GridKeys;
using terrain_test::ReadProject;

// Builds small terrains and compares their vertices, cells, triangles, normals and culling blocks
// with values worked out in the test itself. Terrains come either from key text, which goes
// through the project reader, or from Built, which calls the grid build directly. Both ways depend
// on the program-wide grid sizes and spacings, so a later load or build changes what an earlier
// terrain is measured by, and tests that go through many inputs start again from a fresh fixture
// or terrain. Later tests hang patch triangles on cells, walk the triangle lists, and write a
// terrain out to read it back. Grid indices start at 1, and so do the lists of blocks, rows and
// rules, whose entry 0 is unused.
class GridTest : public terrain_test::TerrainTest {
protected:
    // A bare terrain of nx x nz vertices, built without reading a file.
    std::unique_ptr<TerrainClass> Built(int nx, int nz) {
        // The sizes and spacings must be set before BuildGrid, which takes no arguments and reads
        // them from these program-wide variables. The null constructor argument means the terrain
        // has no owner, so the caller keeps it alive through the returned pointer.
        GridSizeX = nx;
        GridSizeZ = nz;
        gridDeltaX = gridDeltaZ = 10;
        auto terrain = std::make_unique<TerrainClass>(nullptr);
        terrain->BuildGrid();
        return terrain;
    }
};

// Heights are in decimetres, as the vertexGrid lines give them: Height(3, 2) is 90 + 14 - 18 = 86,
// or 8.6 m. The i * j term keeps the four corners of a cell off one plane, so its two triangles
// have different normals and a wrong split would show.
int Height(int i, int j) {
    return 10 * i * i + 7 * j - 3 * i * j;
}

// Every triangle that uses each vertex record, gathered from the cells.
std::map<const VertexType*, std::vector<const PolygonClass*>> TrianglesByVertex(const TerrainClass& t) {
    // The key is the record's address, so cells that share a corner add to one entry, while a
    // duplicated vertex would add another. An inner vertex gathers six triangles, corner (1, 1)
    // gathers two and corner (GridSizeX, 1) just one.
    std::map<const VertexType*, std::vector<const PolygonClass*>> users;
    // The loops stop one short of the sizes because the last vertex column and row have no cell,
    // and Cell gives null there.
    for (int i = 1; i < GridSizeX; ++i)
        for (int j = 1; j < GridSizeZ; ++j)
            for (const PolygonClass* p = t.Cell(i, j)->baseTriangles; p; p = p->next)
                for (const VertexType* v : p->corners)
                    users[v].push_back(p);
    return users;
}

// The expected normal is the plain average of the plane vectors, with no scaling back to length 1
// afterwards. The terrain needs at least 2 x 2 vertices, since with fewer there are no triangles
// and the size check fails.
void ExpectNormalsAreMeans(const TerrainClass& t) {
    const auto users = TrianglesByVertex(t);
    ASSERT_EQ(users.size(), size_t(GridSizeX * GridSizeZ));
    for (const auto& [v, triangles] : users) {
        ZvPointType sum{0, 0, 0, 0};
        for (const PolygonClass* p : triangles)
            sum = VectorAdd(sum, p->plane);
        EXPECT_NEAR(v->normal.x, sum.x / triangles.size(), 1e-6);
        EXPECT_NEAR(v->normal.y, sum.y / triangles.size(), 1e-6);
        EXPECT_NEAR(v->normal.z, sum.z / triangles.size(), 1e-6);
        // The count must be back at 0 once the normals are finished; a remainder would distort the
        // average of the next calculation.
        EXPECT_EQ(v->normalCount, 0);
    }
}

TEST_F(GridTest, VerticesComeFromDecimetresAndTheSpacings) {
    TerrainClass& t = Load(GridKeys(4, 3, 12.5, 7, Height));
    EXPECT_EQ(GridSizeX, 4);
    EXPECT_EQ(GridSizeZ, 3);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) {
            // Index 1 lies at coordinate 0. Vertex (3, 2) is therefore at x = 2 * 12.5 = 25, z = 1
            // * 7 = 7 and y = 8.6.
            const ZvPointType& p = t.Vertex(i, j).position;
            EXPECT_FLOAT_EQ(p.x, float((i - 1) * 12.5));
            EXPECT_FLOAT_EQ(p.y, float(Height(i, j) / 10.0));
            EXPECT_FLOAT_EQ(p.z, float((j - 1) * 7));
        }
    // The plan measures count vertices, not cells: the depth is 21 although the last vertex lies
    // at z = 14, and the width is 50 although the last x is 37.5.
    EXPECT_DOUBLE_EQ(TerrainPlanDepth, 3 * 7);
    EXPECT_DOUBLE_EQ(TerrainPlanWidth, 4 * 12.5);
}

TEST_F(GridTest, EachCellSplitsAlongItsDiagonalIntoBThenA) {
    TerrainClass& t = Load(GridKeys(4, 3, 10, 10, Height));
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) {
            TerrainGridClass* cell = t.Cell(i, j);
            // 4 x 3 vertices make 3 x 2 cells, so the last index of each side must answer null
            // rather than a cell with missing corners.
            if (i == 4 || j == 3) {
                EXPECT_EQ(cell, nullptr) << i << ", " << j;
                continue;
            }
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->column, i);
            EXPECT_EQ(cell->row, j);
            EXPECT_EQ(cell->Owner(), &t);
            const PolygonClass* b = cell->baseTriangles;
            // The base list holds exactly two triangles, B at the head and A after it. Code that
            // takes the head as B relies on this order.
            ASSERT_TRUE(b && b->next && !b->next->next);
            const PolygonClass* a = b->next;
            // Comparing addresses shows that the triangles use the grid's own vertex records, so
            // moving a vertex moves each triangle around it. Both lists start at the low corner
            // and run in the direction that makes the plane point up; swapping two corners would
            // turn it down.
            EXPECT_EQ(b->corners, (std::array<VertexType*, 3>{&t.Vertex(i, j), &t.Vertex(i, j + 1),
                                                              &t.Vertex(i + 1, j + 1)}));
            EXPECT_EQ(a->corners, (std::array<VertexType*, 3>{&t.Vertex(i, j), &t.Vertex(i + 1, j + 1),
                                                              &t.Vertex(i + 1, j)}));
            EXPECT_EQ(a->pickId, 0);
            EXPECT_GT(a->plane.y, 0) << "normals point up";
            EXPECT_GT(b->plane.y, 0);
        }
}

TEST_F(GridTest, TwoVerticesASideMakeOneCell) {
    for (auto [nx, nz] :
         {std::pair{2, 2}, std::pair{2, 5}, std::pair{5, 2}, std::pair{1, 5}, std::pair{5, 1}}) {
        auto t = Built(nx, nz);
        int cells = 0;
        // The loops run to 5 for each size, so Cell is also asked well outside the smaller grids
        // and must answer null there. 2 x 5 vertices give 1 * 4 = 4 cells, and a side of one
        // vertex gives none.
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j)
                cells += t->Cell(i, j) != nullptr;
        EXPECT_EQ(cells, std::max(0, (nx - 1) * (nz - 1))) << nx << " x " << nz;
    }
}

TEST_F(GridTest, MissingVerticesTakeTheHeightDiagonallyBefore) {
    // Rows 1 and 2 given; row 3 is left for the grid build to fill.
    TerrainClass& t =
        Load("    gridDeltaX = 5\n    gridDeltaZ = 4\n    GridSizeX = 3\n    GridSizeZ = 3\n"
             "    vertexGrid.point[1] = <10, 20, 30>\n    vertexGrid.point[2] = <40, 50, 60>\n");
    // Vertex (3, 2) takes the 40 decimetres of (2, 1) and (3, 3) the 50 of (2, 2). Just the height
    // is copied: x = 2 * 5 and z = 2 * 4 come from the vertex's own indices.
    EXPECT_FLOAT_EQ(t.Vertex(3, 2).position.y, 4);
    EXPECT_FLOAT_EQ(t.Vertex(3, 3).position.y, 5);
    EXPECT_FLOAT_EQ(t.Vertex(3, 3).position.x, 10);
    EXPECT_FLOAT_EQ(t.Vertex(3, 3).position.z, 8);
    // The first row and column are never filled.
    const ZvPointType& corner = t.Vertex(3, 1).position;
    // Vertex (3, 1) has no diagonal predecessor, so its whole position stays zero; even x is 0 and
    // not 10.
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    EXPECT_EQ(corner.z, 0);
}

TEST_F(GridTest, VertexNormalsAreTheMeanOfTheirTrianglePlanes) {
    TerrainClass& t = Load(GridKeys(5, 4, 10, 6, Height));
    ExpectNormalsAreMeans(t);
    {
        // The scope encloses both the height changes and the recalculation, so the edit ends with
        // normals that fit the new heights. Corner (5, 4) belongs to two triangles and (2, 2) to
        // six, which tries the average with different divisors.
        TerrainClass::EditScope edit(t);
        t.Vertex(5, 4).position.y += 40;
        t.Vertex(2, 2).position.y -= 25;
        t.RecalculateNormals();
    }
    ExpectNormalsAreMeans(t);
    // A second build starts its sums from zero.
    t.BuildGrid();
    ExpectNormalsAreMeans(t);
}

// Blocks of 25 x 25 cells in sub-blocks of 5 x 5 hold every cell once: the last blocks of a side hold
// what is left of it, and no sub-block is left without a cell.
TEST_F(GridTest, CullingBlocksHoldEveryCellOnce) {
    struct Case {
        int size, blocks;
    };
    // The block count per side is the cell count divided by 25, rounded up. 201 vertices make 200
    // cells and exactly 8 blocks, 210 make 209 cells and need a ninth for the last 9, and a single
    // vertex has no cells and no blocks.
    for (Case c : {Case{200, 8}, Case{210, 9}, Case{201, 8}, Case{49, 2}, Case{26, 1}, Case{24, 1},
                   Case{2, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.size);
        auto t = Built(c.size, c.size);
        // The added 1 is the unused entry 0, which is there even when the terrain has no blocks.
        ASSERT_EQ(t->cullingBlocks.size(), size_t(c.blocks * c.blocks + 1));
        // A multiset keeps repeats, so a cell held by two sub-blocks would be counted twice
        // instead of disappearing into a set.
        std::multiset<const VisibleClass*> reached;
        for (size_t b = 1; b < t->cullingBlocks.size(); ++b) {
            ASSERT_LE(t->cullingBlocks[b]->Children.size(), 26u);
            for (size_t s = 1; s < t->cullingBlocks[b]->Children.size(); ++s) {
                const VisibleClass* sub = t->cullingBlocks[b]->Children[s];
                // A sub-block keeps its 25 places even at the edge of the grid, with null where no
                // cell exists, so readers must test each entry. A block instead leaves out empty
                // sub-blocks, which is why its own list may be shorter than 26.
                ASSERT_EQ(sub->Children.size(), 26u);
                int cells = 0;
                for (size_t k = 1; k <= 25; ++k)
                    if (sub->Children[k]) {
                        reached.insert(sub->Children[k]);
                        ++cells;
                    }
                EXPECT_GT(cells, 0);
            }
        }
        const int n = std::max(c.size - 1, 0);
        // The total and the single count per cell work together: the first rules out extra or
        // repeated entries, the second a missing cell.
        EXPECT_EQ(int(reached.size()), n * n);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                ASSERT_EQ(reached.count(t->Cell(i, j)), 1u) << i << ", " << j;
    }
}

TEST_F(GridTest, CullingBoundsEncloseTheCells) {
    // Flat 10 m cells: a block holds 250 m x 250 m.
    TerrainClass& t = Load(GridKeys(50, 50, 10, 10, [](int, int) { return 0; }));
    const TerrainGridClass* cell = t.Cell(1, 1);
    EXPECT_NEAR(cell->Centre.x, 5, 1e-6);
    EXPECT_NEAR(cell->Centre.z, 5, 1e-6);
    // The radius reaches the corners of the 10 m square: half its diagonal, the root of 5 * 5 + 5
    // * 5, about 7.07.
    EXPECT_NEAR(cell->Radius, std::sqrt(50.0), 1e-5);
    // Sub-block 2 covers x from 0 to 50 and z from 50 to 100, so sub-blocks are numbered along z
    // first.
    const VisibleClass* sub = t.cullingBlocks[1]->Children[2];
    EXPECT_NEAR(sub->Centre.x, 25, 1e-4);
    EXPECT_NEAR(sub->Centre.z, 75, 1e-4);
    const VisibleClass* block = t.cullingBlocks[1];
    EXPECT_NEAR(block->Centre.x, 125, 1e-4);
    EXPECT_NEAR(block->Centre.z, 125, 1e-4);
    EXPECT_NEAR(block->Radius, 125 * std::sqrt(2.0), 1e-3);
}

TEST_F(GridTest, TheOlderMetreFormLeavesItsLastValueUnused) {
    TerrainClass& t = Load("    gridDeltaX = 10\n    gridDeltaZ = 10\n    GridSizeX = 4\n    GridSizeZ = 4\n"
                           "    grid.point[3] = <1, 2, 3>\n    vertexGrid.point[1] = <5, 5, 5, 5>\n");
    // These values are metres, so 1 stays 1, while the 5s of the vertexGrid line are decimetres
    // and become 0.5 m.
    EXPECT_FLOAT_EQ(t.Vertex(3, 1).position.y, 1);
    EXPECT_FLOAT_EQ(t.Vertex(3, 2).position.y, 2);
    EXPECT_FLOAT_EQ(t.Vertex(3, 2).position.x, 20);
    // Not set by the line; the grid build filled it from vertex (2, 2) instead.
    EXPECT_FLOAT_EQ(t.Vertex(3, 3).position.y, t.Vertex(2, 2).position.y);
    EXPECT_NE(t.Vertex(3, 3).position.y, 3);
}

TEST_F(GridTest, TheEndOfTheTerrainFinishesItsValues) {
    struct Case {
        const char* version;
        const char* keys;
        bool jgd;
        double alpha;
    };
    // Without a JGD key the file version decides, with the change between 1.02.99 and 1.03.00, but
    // a written JGD = 0 wins over a newer version. An alphaValue of 0 counts as not set and
    // becomes 0.75, just like a missing key.
    for (Case c : {Case{"1.02.99", "", false, 0.75}, Case{"1.03.00", "", true, 0.75},
                   Case{"2.00.43", "    alphaValue = 0\n", true, 0.75},
                   Case{"2.00.43", "    alphaValue = 0.25\n    JGD = 0\n", false, 0.25}}) {
        TerrainClass& t = Load(std::string(c.keys) + "    origin[1] = 3\n    origin[2] = -4\n", c.version);
        EXPECT_EQ(t.JGD, c.jgd) << c.version << c.keys;
        EXPECT_DOUBLE_EQ(t.alphaValue, c.alpha) << c.version << c.keys;
        // The keys fill origin, counting components from 1, while this reads planOrigin, which
        // must have received the same pair by the time the terrain has been read.
        EXPECT_EQ(t.planOrigin, (std::array<double, 2>{3, -4}));
    }
}

TEST_F(GridTest, PlainKeysFillTheirFields) {
    TerrainClass& t =
        Load("    coordinateSystem = 9\n    moreThanOnePlot = 1\n    loadedTerrainFile = \"a\\\\b.rdm\"\n"
             "    viewDistance = 2500\n    useVertexArray = 1\n    grid.colour = 255\n"
             "    east.degrees = 139\n    east.minutes = 45\n    east.seconds = 30.5\n"
             "    north.degrees = 35\n    north.minutes = 40\n    north.seconds = 1.25\n"
             "    topLeft[2] = 7\n    topRight[1] = 8\n    bottomRight[2] = 9\n");
    EXPECT_EQ(t.coordinateSystem, 9);
    EXPECT_TRUE(t.moreThanOnePlot);
    // The key text holds two backslashes, which the reader joins into one.
    EXPECT_EQ(t.loadedTerrainFile, "a\\b.rdm");
    EXPECT_DOUBLE_EQ(t.viewDistance, 2500);
    EXPECT_EQ(t.east.degrees, 139);
    EXPECT_EQ(t.east.minutes, 45);
    EXPECT_DOUBLE_EQ(t.east.seconds, 30.5);
    EXPECT_EQ(t.north.degrees, 35);
    EXPECT_EQ(t.north.minutes, 40);
    EXPECT_DOUBLE_EQ(t.north.seconds, 1.25);
    // Components in the keys count from 1 and the arrays from 0, so topLeft[2] lands in
    // topLeft[1].
    EXPECT_DOUBLE_EQ(t.topLeft[1], 7);
    EXPECT_DOUBLE_EQ(t.topRight[0], 8);
    EXPECT_DOUBLE_EQ(t.bottomRight[1], 9);
}

TEST_F(GridTest, TextureRowsAndStoredFacesAreKept) {
    std::string keys = GridKeys(3, 3, 10, 10, Height);
    // The number in brackets does not place a texture row: rows are kept in the order of their
    // lines, so texture[7] becomes row 1. Each row is padded with zeros to 2 * 3 + 1 = 7 entries,
    // with entry 0 unused.
    keys += "    polygonGrid.texture[7] = <1, 2, 3, 4, 0>\n    polygonGrid.texture[1] = <2.5, 3.5>\n"
            "    polygonGrid.size = 2\n    polygonGrid.data = #\n";
    const float values[2] = {1.5f, -2.25f};
    // The length counts bytes, lowest byte first: two singles of four bytes make 8. The explicit
    // lengths given to std::string below are needed because the data contains zero bytes.
    const char length[4] = {8, 0, 0, 0};
    // The payload runs up to the next line.
    keys += std::string(length, 4) + std::string(reinterpret_cast<const char*>(values), 8);
    TerrainClass& t = Load(keys);
    ASSERT_EQ(t.textureRows.size(), 3u);
    EXPECT_EQ(t.textureRows[1], (std::vector<int32_t>{0, 1, 2, 3, 4, 0, 0}));
    // Rounded halves to even.
    EXPECT_EQ(t.textureRows[2], (std::vector<int32_t>{0, 2, 4, 0, 0, 0, 0}));
    EXPECT_EQ(t.storedFaceCount, 2);
    EXPECT_EQ(t.storedFaces, (SingleArray{0, 1.5f, -2.25f}));
}

TEST_F(GridTest, StoredFacesOfTheWrongLengthFailTheAssertion) {
    // Three faces would need 12 bytes and the block carries 8. The mismatch raises an assertion
    // error, unlike the range errors for bad key values.
    std::string keys = "    polygonGrid.size = 3\n    polygonGrid.data = #\n" + std::string("\x08\0\0\0", 4) +
                       std::string(8, '\0');
    EXPECT_THROW(ReadProject(keys), EAssertionFailed);
}

// Scene files come from the network: what would overrun the grid or divide by nothing is refused.
TEST_F(GridTest, OutOfRangeKeysAreRangeErrors) {
    // This prefix is valid by itself, so when a case adds a line to it, the error must come from
    // that line.
    const std::string grid =
        "    gridDeltaX = 10\n    gridDeltaZ = 10\n    GridSizeX = 3\n    GridSizeZ = 3\n";
    // 402 values are one more than the largest grid side of 401. The metre case appends a 403rd,
    // because that form leaves its last value unused.
    const std::string block402 = [] {
        std::string s = "<1";
        for (int k = 2; k <= 402; ++k)
            s += ", 1";
        return s + ">";
    }();
    // Each line has the index 1, yet the 402nd must fail, since the limit applies to the number of
    // lines and not to the bracketed number.
    const std::string rows402 = [] {
        std::string s;
        for (int k = 1; k <= 402; ++k)
            s += "    polygonGrid.texture[1] = <1>\n";
        return s;
    }();
    const struct {
        const char* name;
        std::string keys;
    } cases[] = {
        {"grid size above 401", "    GridSizeX = 402\n"},
        {"negative grid size", "    GridSizeZ = -1\n"},
        {"zero spacing", "    gridDeltaX = 0\n"},
        {"negative spacing", "    gridDeltaZ = -2.5\n"},
        {"spacing not a number", "    gridDeltaX = NAN\n"},
        {"spacing beyond singles", "    gridDeltaZ = 1e37\n"},
        {"a grid and no spacing", "    GridSizeX = 2\n    GridSizeZ = 2\n"},
        {"a grid and no spacing along x", "    GridSizeX = 2\n    GridSizeZ = 2\n    gridDeltaZ = 5\n"},
        {"a grid and no spacing along z", "    GridSizeX = 2\n    GridSizeZ = 2\n    gridDeltaX = 5\n"},
        {"vertex row 0", grid + "    vertexGrid.point[0] = <1>\n"},
        {"vertex row 402", grid + "    vertexGrid.point[402] = <1>\n"},
        {"vertex row without index", grid + "    vertexGrid.point = <1>\n"},
        {"vertex block longer than the grid", grid + "    vertexGrid.point[1] = " + block402 + "\n"},
        {"metre block longer than the grid",
         grid + "    grid.point[1] = " + block402.substr(0, block402.size() - 1) + ", 1>\n"},
        {"height not a number", grid + "    vertexGrid.point[1] = <1, NAN>\n"},
        {"height beyond singles", grid + "    grid.point[1] = <1e39, 1>\n"},
        {"texture row longer than 2 x GridSizeZ",
         grid + "    polygonGrid.texture[1] = <1, 2, 3, 4, 5, 6, 7>\n"},
        {"texture row without a grid", "    polygonGrid.texture[1] = <1>\n"},
        {"more texture rows than the grid holds", "    GridSizeZ = 1\n" + rows402},
        {"texture number beyond integers", grid + "    polygonGrid.texture[1] = <3e9>\n"},
        {"corner component 3", "    origin[3] = 1\n"},
        {"negative stored face count", "    polygonGrid.size = -1\n"},
        {"stored face count above the cap", "    polygonGrid.size = 67108865\n"},
    };
    for (const auto& c : cases) {
        // A read that throws part-way can leave program-wide sizes and spacings changed, so each
        // case renews the fixture by hand. Calling TearDown first keeps the pairs balanced with
        // the calls the test framework makes around the test.
        TearDown();
        SetUp();
        EXPECT_THROW(ReadProject(c.keys), ERangeError) << c.name;
    }
    // A terrain without a grid is legal.
    TearDown();
    SetUp();
    EXPECT_NO_THROW(ReadProject("    GridSizeX = 0\n    GridSizeZ = 0\n"));
    // Row 401 is accepted while GridSizeX is still 3: row indices are held to the fixed limit, so
    // a size key may follow the rows it covers.
    EXPECT_NO_THROW(
        ReadProject(grid + "    vertexGrid.point[401] = <1>\n    GridSizeX = 401\n    GridSizeZ = 1\n"));
}

TEST_F(GridTest, AWrongObjectForTheRulesIsRefused) {
    // The nested object is complete and properly closed; it is its class that does not fit the
    // field, hence a cast error and not a range error.
    EXPECT_THROW(ReadProject("    terrainTextures = SkyClass\n    end SkyClass\n"), EInvalidCast);
}

TEST_F(GridTest, PatchTrianglesRegisterUnderTheirCentroid) {
    auto t = Built(5, 5);
    VertexType v[3];
    v[0].position = {12, 0, 31, 1};
    v[1].position = {18, 0, 31, 1};
    v[2].position = {15, 0, 35, 1};
    PolygonClass inner(2001);
    inner.corners = {&v[0], &v[1], &v[2]};
    t->AddPatchPolygon(1, &inner);
    // The centroid is (15, 32.33), so with 10 m cells the column is 1 + 1 = 2 and the row 3 + 1 =
    // 4.
    EXPECT_EQ(t->Cell(2, 4)->patchTriangles, &inner);
    // Beyond the grid: the last cell.
    VertexType w[3];
    // The centroid near (93, 92) would fall in column and row 10, and both are brought back to 4,
    // the last cell.
    w[0].position = {90, 0, 90, 1};
    w[1].position = {95, 0, 90, 1};
    w[2].position = {95, 0, 95, 1};
    PolygonClass outer(2001);
    outer.corners = {&w[0], &w[1], &w[2]};
    t->AddPatchPolygon(1, &outer);
    EXPECT_EQ(t->Cell(4, 4)->patchTriangles, &outer);
    // Below 0, by a little or by whole cells, lies on the first cell as beyond the last on the last one.
    w[0].position.x = w[1].position.x = w[2].position.x = -5;
    PolygonClass below(2001);
    below.corners = {&w[0], &w[1], &w[2]};
    t->AddPatchPolygon(1, &below);
    EXPECT_EQ(t->Cell(1, 4)->patchTriangles, &below);
    // Copies are moved here, so the corners that the earlier triangles point to stay where they
    // are.
    VertexType f[3] = {w[0], w[1], w[2]};
    for (VertexType& corner : f)
        corner.position.x = -15;
    // x = -15 and z = -40 lie more than one cell below 0, where cutting off the fraction alone
    // would still give an index under 1.
    f[0].position.z = f[1].position.z = f[2].position.z = -40;
    PolygonClass farBelow(2001);
    farBelow.corners = {&f[0], &f[1], &f[2]};
    t->AddPatchPolygon(1, &farBelow);
    EXPECT_EQ(t->Cell(1, 1)->patchTriangles, &farBelow);

    t->Cell(2, 4)->hideBase = true;
    // The patch triangles live on the test's stack and the cells merely point to them. The reset
    // unlinks them, shows the base again and marks the cells dirty.
    t->ResetAllCells();
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(t->Cell(i, j)->patchTriangles, nullptr);
            EXPECT_FALSE(t->Cell(i, j)->hideBase);
            EXPECT_TRUE(t->Cell(i, j)->dirty);
        }
}

TEST_F(GridTest, CellWalksVisitPatchTrianglesInsteadOfBaseOnes) {
    auto t = Built(3, 3);
    TerrainGridClass* cell = t->Cell(1, 1);
    std::vector<PolygonClass*> walked;
    for (PolygonClass* p = cell->FirstPolygon(); p; p = cell->NextPolygon())
        walked.push_back(p);
    EXPECT_EQ(walked, (std::vector<PolygonClass*>{cell->baseTriangles, cell->baseTriangles->next}));
    // Reaching null ends the walk, so asking for another triangle without a new FirstPolygon
    // fails.
    EXPECT_THROW(cell->NextPolygon(), EAssertionFailed);
    cell->FirstPolygon();
    // A walk that is still open may not be restarted. The loop below runs it to its end, without
    // which the next FirstPolygon would throw too.
    EXPECT_THROW(cell->FirstPolygon(), EAssertionFailed);
    while (cell->NextPolygon()) {
    }
    PolygonClass patch(7);
    patch.corners = cell->baseTriangles->corners;
    // The first argument chooses the list, and 1 is the patch list. One patch triangle is enough
    // for the walk to leave out both base triangles, even before hideBase is set.
    cell->AddPolygon(1, &patch);
    EXPECT_EQ(cell->FirstPolygon(), &patch);
    EXPECT_EQ(cell->NextPolygon(), nullptr);
    cell->hideBase = true;
    EXPECT_EQ(cell->ActiveTriangles(), &patch);
    cell->patchTriangles = nullptr;
    // With the base hidden and no patch, the cell has no active triangle, so callers must accept
    // null.
    EXPECT_EQ(cell->ActiveTriangles(), nullptr);
}

TEST_F(GridTest, ExportReadsBackAsTheSameTerrain) {
    TerrainClass& t =
        Load(GridKeys(4, 5, 12.5, 7, Height) +
             "    viewDistance = 1800\n    east.seconds = 12.5\n    origin[2] = -30\n"
             "    terrainTextures = TerrainTextureClass\n      texture.size = 2\n"
             "      texture.height[1] = -50\n      texture.angle[2] = 30\n"
             "      texture.texture[2] = 4\n      texture.order[2] = 30\n    end TerrainTextureClass\n");
    ASSERT_EQ(t.textureRules->RuleCount(), 0) << "no texture of the category holds an image";
    // The loaded rules were dropped for want of an image, so two are put in by hand to give the
    // export something to write; entry 0 stays unused.
    t.textureRules->rules.resize(3);
    t.textureRules->rules[1] = {-50, 0, 1, nullptr, 0};
    t.textureRules->rules[2] = {0, 30, 4, nullptr, 30};
    TMemoryStream out;
    {
        ExportClass writer(out);
        t.Export(writer);
    }
    const std::string text = out.AsString();
    EXPECT_NE(text.find("vertexGrid.point[2] = <"), std::string::npos);
    // No texture rows were loaded, yet the export writes one of zeros for each of the three cell
    // columns. Its nine values fit the 2 * 5 that the reader accepts.
    EXPECT_NE(text.find("polygonGrid.texture[3] = <0, 0, 0, 0, 0, 0, 0, 0, 0>"), std::string::npos) << text;
    const std::vector<float> before = [&] {
        std::vector<float> h;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 5; ++j)
                h.push_back(t.Vertex(i, j).position.y);
        return h;
    }();
    // Clearing the program-wide values makes sure that the sizes and spacings checked below come
    // from the exported text. The heights were copied beforehand because the old grid no longer
    // matches these sizes.
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    auto again = ReadProject(text);
    ASSERT_TRUE(again && again->terrain);
    const TerrainClass& u = *again->terrain;
    EXPECT_EQ(GridSizeX, 4);
    EXPECT_EQ(GridSizeZ, 5);
    EXPECT_DOUBLE_EQ(gridDeltaX, 12.5);
    EXPECT_DOUBLE_EQ(u.viewDistance, 1800);
    EXPECT_DOUBLE_EQ(u.east.seconds, 12.5);
    EXPECT_DOUBLE_EQ(u.origin[1], -30);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j)
            EXPECT_FLOAT_EQ(u.Vertex(i, j).position.y, before[size_t((i - 1) * 5 + j - 1)]);
    EXPECT_EQ(u.textureRows.size(), 4u);
}

TEST_F(GridTest, ExportWritesTheRulesWithTheirTextureNumbers) {
    TerrainTextureClass rules(nullptr);
    TextureClass texture(nullptr);
    texture.indexOf = 6;
    rules.rules.resize(3);
    // The stored number 9 must not appear in the output. The first rule writes 6, the indexOf of
    // its texture, and the second writes 0 because it has no texture.
    rules.rules[1] = {-100, 0, 9, &texture, 5};
    rules.rules[2] = {200, 15, 9, nullptr, 200015};
    TMemoryStream out;
    {
        ExportClass writer(out);
        rules.Export(writer);
    }
    EXPECT_EQ(out.AsString(),
              "texture.size = 2\r\ntexture.height[1] = -100\r\ntexture.angle[1] = 0\r\n"
              "texture.texture[1] = 6\r\ntexture.order[1] = 5\r\ntexture.height[2] = 200\r\n"
              "texture.angle[2] = 15\r\ntexture.texture[2] = 0\r\ntexture.order[2] = 200015\r\n");
}

} // namespace
