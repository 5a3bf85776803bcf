// Height queries on the terrain grid.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Stream.h"
#include "terrain/TerrainHeight.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace {

using terrain_test::GridKeys;

// Heights rise 1 m per metre of x and 2 m per metre of z, and a little more along x * z, so
// that neighbouring triangles have different planes.
int Sloped(int i, int j) {
    return 100 * (i - 1) + 140 * (j - 1) + 20 * i * j;
}

class HeightTest : public terrain_test::TerrainTest {
protected:
    // 10 x 8 vertices, cells 10 m by 7 m.
    TerrainClass& LoadSloped() { return Load(GridKeys(10, 8, 10, 7, Sloped)); }
};

TEST_F(HeightTest, HeightsMatchAnIndependentBarycentricModel) {
    TFileStream file(std::string(KAVRO_TEST_DATA) + "/terrain/height_grid.rd", TFileStream::fmOpenRead);
    ImportClass reader(file);
    project.reset(ZvAs<ProjectClass>(reader.TopObject()));
    ASSERT_TRUE(project);
    reader.TakeTopObject().release();
    CurrentProject = project.get();
    std::ifstream table(std::string(KAVRO_TEST_DATA) + "/terrain/height_table.txt");
    std::string line;
    int rows = 0, zeros = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        double x, z, expected;
        in >> x >> z >> expected;
        const double h = TerrainHeightAt(x, z);
        EXPECT_NEAR(h, expected, 1e-3) << "at " << x << ", " << z;
        ++rows;
        zeros += expected == 0;
    }
    EXPECT_GT(rows, 150);
    EXPECT_GE(zeros, 15);
}

// The plain height is the height of the base triangle that the containment rule finds under the point,
// to the last bit: on a fresh grid, after a corner's height changed without its planes being worked
// out again, after the program raised selected corners, and on cells whose corners do not stand on a
// square (a first row read short leaves corners at the origin).
TEST_F(HeightTest, TheHeightIsThatOfTheTriangleFoundUnderThePoint) {
    struct Case {
        const char* name;
        std::function<void(TerrainClass&)> change;
        bool shortFirstRow;
    };
    const auto raise = [this](TerrainClass& t, bool add, double value) {
        for (int i = 3; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j)
                t.Vertex(i, j).selection = 1;
        project->RaiseTerrain(add, value);
    };
    const std::vector<Case> cases = {
        {"fresh", [](TerrainClass&) {}, false},
        {"a height changed without new planes", [](TerrainClass& t) { t.Vertex(4, 3).position.y += 7; },
         false},
        {"planes worked out again",
         [](TerrainClass& t) {
             t.Vertex(4, 3).position.y += 7;
             t.RecalculateNormals();
         },
         false},
        {"raised, then set",
         [&](TerrainClass& t) {
             raise(t, true, 3.25);
             raise(t, false, -40.5);
         },
         false},
        {"a height changed after a raise",
         [&](TerrainClass& t) {
             raise(t, true, 11);
             t.Vertex(5, 4).position.y = 1;
         },
         false},
        {"corners off the square", [](TerrainClass&) {}, true},
    };
    for (const Case& c : cases) {
        std::string keys = GridKeys(10, 8, 10, 7, Sloped);
        if (c.shortFirstRow) {
            const size_t row = keys.find("vertexGrid.point[1] = <");
            const size_t end = keys.find('\n', row);
            keys.replace(row, end - row, "vertexGrid.point[1] = <0, 140, 280>");
        }
        TerrainClass& terrain = Load(keys);
        c.change(terrain);
        std::vector<TPoint2D> points;
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> x(-5, 95), z(-5, 55);
        for (int k = 0; k < 4000; ++k)
            points.push_back({x(rng), z(rng)});
        // Grid lines, diagonals and corners, where the rule's margins decide.
        for (int i = 0; i <= 9; ++i)
            for (int j = 0; j <= 7; ++j)
                for (double f : {0.0, 0.25, 0.5, 1e-9, 1 - 1e-9}) {
                    points.push_back({10.0 * i + 10 * f, 7.0 * j + 7 * f});
                    points.push_back({10.0 * i + 10 * f, 7.0 * j});
                    points.push_back({10.0 * i, 7.0 * j + 7 * f});
                    points.push_back({10.0 * i + 10 * f, 7.0 * j + 7 * f + 1e-12});
                }
        int differ = 0;
        for (const TPoint2D& p : points) {
            const PolygonClass* t = TerrainPolygonAt(p.x, p.y);
            const double expected = t ? t->HeightAt(p.x, p.y) : 0;
            const double h = TerrainHeightAt(p.x, p.y);
            if (std::memcmp(&h, &expected, sizeof h) != 0 && ++differ <= 5)
                ADD_FAILURE() << c.name << ": at " << p.x << ", " << p.y << " " << h << " against "
                              << expected;
        }
        EXPECT_EQ(differ, 0) << c.name;
    }
}

TEST_F(HeightTest, CellIndicesTruncateTowardZero) {
    LoadSloped();
    struct Case {
        double x, z;
        int32_t i, j;
    };
    for (Case c : {Case{0, 0, 1, 1}, Case{-5, -3, 1, 1}, Case{-10, -7, 0, 0}, Case{25, 14, 3, 3},
                   Case{89.999, 48.9, 9, 7}, Case{90, 49, 10, 8}, Case{-25, 1e6, -1, 142858}}) {
        int32_t i = -99, j = -99;
        TerrainCellIndex(c.x, c.z, i, j);
        EXPECT_EQ(i, c.i) << c.x;
        EXPECT_EQ(j, c.j) << c.z;
    }
}

TEST_F(HeightTest, TheTrianglePickedFollowsTheSplitRules) {
    TerrainClass& t = LoadSloped();
    const TerrainGridClass* cell = t.Cell(3, 2);
    const PolygonClass* b = cell->baseTriangles;
    const PolygonClass* a = b->next;
    EXPECT_EQ(TerrainPolygonAt(22, 12), b) << "above the diagonal";
    EXPECT_EQ(TerrainPolygonAt(28, 8), a) << "below the diagonal";
    EXPECT_EQ(TerrainPolygonAt(25, 10.5), b) << "on the diagonal both hold it: the head of the list";
    EXPECT_EQ(TerrainPolygonAt(20, 7), a) << "on the cell's corner neither holds it: the fraction rule";
    EXPECT_EQ(TerrainPolygonAtPoint({22, 12}), b);
    EXPECT_EQ(TerrainPolygonAtGLPoint({28, 999, 8, 1}), a);
    // Just below 0 still truncates into the first column, on the extended plane of a base triangle.
    const PolygonClass* edge = TerrainPolygonAt(-4, 10);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge, t.Cell(1, 2)->baseTriangles);
    EXPECT_NEAR(TerrainHeightAt(-4, 10), edge->HeightAt(-4, 10), 1e-9);
    EXPECT_EQ(TerrainPolygonAt(-10, 10), nullptr);
    // The last vertex column and row have no cells.
    EXPECT_EQ(TerrainPolygonAt(90, 10), nullptr);
    EXPECT_EQ(TerrainHeightAt(90, 10), 0);
    EXPECT_EQ(TerrainHeightAt(50, 49), 0);
    EXPECT_NEAR(TerrainHeightAt(89.99, 48.99), t.Vertex(10, 8).position.y, 0.1);
    // The program-wide sizes bound the queries, also when the cells were built for larger ones
    // (another scene's keys changed them since).
    GridSizeX = 9;
    GridSizeZ = 7;
    EXPECT_EQ(TerrainPolygonAt(85, 10), nullptr);
    EXPECT_EQ(TerrainPolygonAt(50, 45), nullptr);
    EXPECT_EQ(TerrainPolygonAt(75, 40), t.Cell(8, 6)->baseTriangles);
}

TEST_F(HeightTest, HeightsAtVerticesAreTheVertexHeights) {
    TerrainClass& t = LoadSloped();
    for (int i = 1; i < 10; ++i)
        for (int j = 1; j < 8; ++j)
            EXPECT_NEAR(TerrainHeightAt((i - 1) * 10, (j - 1) * 7), Sloped(i, j) / 10.0, 1e-3)
                << i << ", " << j;
    EXPECT_NEAR(TerrainHeightAtPoint({15, 3.5}), t.Cell(2, 1)->PolygonAt(15, 3.5)->HeightAt(15, 3.5), 1e-9);
}

// A patch triangle 50 m up over part of cell (5, 4), with its own vertex records.
struct Patch {
    VertexType v[3];
    PolygonClass t{2001};
    Patch(float x0, float z0, float x1, float z1) {
        v[0].position = {x0, 50, z0, 1};
        v[1].position = {x0, 50, z1, 1};
        v[2].position = {x1, 50, z1, 1};
        t.corners = {&v[0], &v[1], &v[2]};
        t.ComputePlane();
    }
};

TEST_F(HeightTest, ATriangleLinkedIntoABaseListLaterIsAskedFirst) {
    TerrainClass& t = LoadSloped();
    TerrainGridClass* cell = t.Cell(3, 2);
    Patch extra(20, 7, 30, 14);
    cell->AddPolygon(0, &extra.t);
    EXPECT_EQ(TerrainPolygonAt(22, 12), &extra.t);
    EXPECT_NEAR(TerrainHeightAt(22, 12), 50, 1e-4);
    EXPECT_EQ(TerrainPolygonAt(28, 8), extra.t.next->next) << "A, now third in the list";
    EXPECT_EQ(TerrainPolygonAt(12, 8), t.Cell(2, 2)->baseTriangles->next) << "other cells as before";
    cell->baseTriangles = extra.t.next;
}

TEST_F(HeightTest, PlainQueriesAnswerTheBaseSurfaceAndSearchingOnesThePatch) {
    TerrainClass& t = LoadSloped();
    Patch patch(40, 21, 50, 28);
    t.AddPatchPolygon(1, &patch.t);
    ASSERT_EQ(t.Cell(5, 4)->patchTriangles, &patch.t);
    t.Cell(5, 4)->hideBase = true;
    const double base = t.Cell(5, 4)->baseTriangles->HeightAt(42, 26);
    EXPECT_NEAR(TerrainHeightAt(42, 26), base, 1e-9);
    EXPECT_NEAR(TerrainHeightAtSearchingNeighbours(42, 26), 50, 1e-3);
    EXPECT_EQ(TerrainPolygonAtSearchingNeighbours(42, 26), &patch.t);
    EXPECT_EQ(TerrainPolygonAt(42, 26), t.Cell(5, 4)->baseTriangles);
    // Outside the patch but in its cell: the hidden base takes no part, no neighbour is hit,
    // so the cell's own base triangle answers.
    EXPECT_NEAR(TerrainHeightAtSearchingNeighbours(48, 22),
                t.Cell(5, 4)->BaseTriangleByPosition(48, 22)->HeightAt(48, 22), 1e-9);
}

TEST_F(HeightTest, SearchingFindsAPatchRegisteredInANeighbouringCell) {
    TerrainClass& t = LoadSloped();
    // Spans cells 4 and 5 of row 4; its centroid lies in cell 5.
    Patch patch(38, 21, 50, 28);
    t.AddPatchPolygon(1, &patch.t);
    ASSERT_EQ(t.Cell(5, 4)->patchTriangles, &patch.t);
    // The point's own cell answers first while its base is active.
    EXPECT_NEAR(TerrainHeightAtSearchingNeighbours(39, 27), TerrainHeightAt(39, 27), 1e-3);
    t.Cell(4, 4)->hideBase = true;
    EXPECT_NEAR(TerrainHeightAtSearchingNeighbours(39, 27), 50, 1e-3);
    EXPECT_EQ(TerrainPolygonAtSearchingNeighbours(39, 27), &patch.t);
}

TEST_F(HeightTest, SearchingAnswersZeroOnTheOuterRingOfCells) {
    TerrainClass& t = LoadSloped();
    for (auto [x, z] :
         {std::pair{5.0, 20.0}, std::pair{85.0, 20.0}, std::pair{40.0, 3.0}, std::pair{40.0, 45.0}}) {
        EXPECT_EQ(TerrainHeightAtSearchingNeighbours(x, z), 0) << x << ", " << z;
        EXPECT_GT(TerrainHeightAt(x, z), 1) << x << ", " << z;
        // No probe hits: the searching triangle is the plain one.
        EXPECT_EQ(TerrainPolygonAtSearchingNeighbours(x, z), TerrainPolygonAt(x, z));
    }
    // Inner cells answer their base surface.
    EXPECT_NEAR(TerrainHeightAtSearchingNeighbours(25, 20), TerrainHeightAt(25, 20), 1e-3);
    // A patch registered in an inner cell still reaches over the ring.
    Patch patch(8, 14, 22, 20);
    t.AddPatchPolygon(1, &patch.t);
    ASSERT_EQ(t.Cell(2, 3)->patchTriangles, &patch.t);
    EXPECT_NEAR(TerrainHeightAtSearchingNeighbours(9, 19), 50, 1e-3);
    EXPECT_EQ(TerrainPolygonAtSearchingNeighbours(200, 200), nullptr);
}

TEST_F(HeightTest, CellIndicesBeyondIntegersAreRangeErrors) {
    LoadSloped();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [x, z] : {std::pair{1e300, 0.0}, std::pair{0.0, -1e300}, std::pair{nan, 0.0},
                        std::pair{0.0, nan}, std::pair{2.2e10, 0.0}}) {
        EXPECT_THROW(TerrainHeightAt(x, z), ERangeError) << x << ", " << z;
        EXPECT_THROW(TerrainPolygonAt(x, z), ERangeError);
        EXPECT_THROW(TerrainHeightAtSearchingNeighbours(x, z), ERangeError);
        EXPECT_THROW(TerrainPolygonAtSearchingNeighbours(x, z), ERangeError);
    }
    EXPECT_EQ(TerrainHeightAt(2.1e10, 0), 0) << "still within 32 bits";
    // The cell of a point swallows the error and keeps what it had not computed yet.
    int32_t i = -7, j = -7;
    TerrainCellOfPoint({25, 1e300}, i, j);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, -7);
    i = j = -7;
    TerrainCellOfPoint({nan, 10}, i, j);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(j, -7);
}

TEST_F(HeightTest, WithoutAGridEveryHeightIsZero) {
    EXPECT_EQ(TerrainHeightAt(10, 10), 0) << "no project";
    EXPECT_EQ(TerrainPolygonAt(10, 10), nullptr);
    Load("    GridSizeX = 0\n    GridSizeZ = 0\n");
    for (double x : {0.0, 10.0, -5.0, 1e300}) {
        EXPECT_EQ(TerrainHeightAt(x, x), 0);
        EXPECT_EQ(TerrainHeightAtSearchingNeighbours(x, x), 0);
        EXPECT_EQ(TerrainPolygonAt(x, x), nullptr);
        EXPECT_EQ(TerrainPolygonAtSearchingNeighbours(x, x), nullptr);
    }
    // A project without a terrain.
    project->terrain.reset();
    EXPECT_EQ(TerrainHeightAt(10, 10), 0);
}

TEST_F(HeightTest, ModelsThatStayOnTheGroundAskTheTerrain) {
    LoadSloped();
    ASSERT_NE(ModelTerrainHeightAt, nullptr);
    EXPECT_NEAR(ModelTerrainHeightAt(33, 17), TerrainHeightAt(33, 17), 0);
    EXPECT_GT(ModelTerrainHeightAt(33, 17), 10);
}

// The traffic worker asks for heights while the user drags vertices: each step holds the
// terrain's step lock, the worker's step catches what a query raises, and every answer it gets is
// a height of the ground as it was at some time.
TEST_F(HeightTest, TheWorkerReadsHeightsWhileTheGridIsEdited) {
    TerrainClass& t = LoadSloped();
    for (int i = 2; i < 9; ++i)
        t.Vertex(i, 4).selection = 1;
    t.RecalculateNormals();
    std::atomic<bool> done{false};
    std::atomic<int> steps{0}, caught{0}, wild{0};
    std::thread worker([&] {
        double x = 0.5;
        while (!done.load()) {
            try {
                auto step = t.LockForStep();
                for (int k = 0; k < 50; ++k) {
                    x = std::fmod(x * 7.31 + 3.7, 100.0);
                    // Inside the grid a height stays between its corner heights, edited or not.
                    const double h = TerrainHeightAt(x * 0.9, std::fmod(x * 3.3, 49.0));
                    if (!(h >= 2 - 1e-3 && h <= 400 + 1e-3)) ++wild;
                    TerrainHeightAtSearchingNeighbours(x, 20);
                }
                if (steps.fetch_add(1) % 4 == 0) TerrainHeightAt(1e300, 0);
            } catch (const ERangeError&) {
                ++caught;
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        // By hand, or as the program raises the selected corners.
        if (round % 2) {
            project->RaiseTerrain(false, 100 + (round % 7) * 50);
        } else {
            TerrainClass::EditScope edit(t);
            for (int i = 2; i < 9; ++i)
                t.Vertex(i, 4).position.y = float(100 + (round % 7) * 50);
            t.RecalculateNormals();
        }
        // The user-interface thread asks between its own edits, without the step lock.
        EXPECT_NEAR(TerrainHeightAt(30, 21), 100 + (round % 7) * 50, 1e-3);
    }
    while (steps.load() < 20)
        std::this_thread::yield();
    done = true;
    worker.join();
    EXPECT_EQ(wild.load(), 0);
    EXPECT_GT(caught.load(), 0);
}

} // namespace
