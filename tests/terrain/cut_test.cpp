// Cutting outlines into the ground: which cells a segment reaches, freeing the cuts, and the stored
// cut written, read back and refused when damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionTycoon.h"
#include "foundation/objectmodel/Export.h"
#include "platform/DebugLog.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "view/controls/ZvProgressState.h"

namespace {

using terrain_test::GridKeys;
using terrain_test::ReadProject;

// The slope rises 0.5 m per vertex in i and 0.3 m in j, so mixed-up indices change the heights:
// (1, 2) gives 11 decimetres, (2, 1) gives 13.
int CutSlopeDecimetres(int i, int j) {
    return 5 * i + 3 * j;
}

// Cells (i, j) with faces, as "i,j" texts in cell order.
std::vector<std::string> CutCells(const TerrainClass& t) {
    std::vector<std::string> cells;
    // The 8 x 8 vertices enclose cells 1 to 7 each way. The sizes are globals, so they describe
    // the grid read last.
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
            bool cut = false;
            // A cell's base triangles form a linked list. A triangle without faces is uncut, and
            // faces in one of them are enough to count the cell.
            for (PolygonClass* p = t.Cell(i, j)->baseTriangles; p; p = p->next)
                cut = cut || p->FaceCount() > 0;
            if (cut) cells.push_back(std::to_string(i) + "," + std::to_string(j));
        }
    return cells;
}

// Grid() reads a new project each time and the fixture drops the one before, so a terrain
// reference or face pointer from an earlier call is dead after the next.
class CutTest : public terrain_test::TerrainTest {
protected:
    // 8 x 8 vertices, 10 m apart, on a slope.
    TerrainClass& Grid() { return Load(GridKeys(8, 8, 10, 10, CutSlopeDecimetres)); }
};

TEST_F(CutTest, CutLineReachesTheCellsAroundThePreviousPointButNeverTheFirstRowOrColumn) {
    struct Case {
        const char* what;
        TPoint2D from, to;
        int32_t radius;
        std::vector<std::string> cells;
    };
    // Cells are 10 m wide and numbered from 1, so (22, 22) lies in cell (3, 3). The radius spans a
    // square of cells around the start: radius 1 around (1, 1) is 0 to 2, which leaves (2, 2) once
    // the first row and column are barred; radius 2 around (7, 7) is 5 to 9, clipped to 5 to 7.
    // That last segment crosses cell (7, 7) alone, yet all nine cells must have faces.
    const std::vector<Case> cases = {
        {"previous point in cell (1, 1), radius 0", {5, 5}, {25, 5}, 0, {}},
        {"radius 1 around cell (1, 1) reaches only (2, 2)", {5, 5}, {15, 15}, 1, {"2,2"}},
        {"a segment inside cell (3, 3)", {22, 22}, {28, 24}, 0, {"3,3"}},
        // Only the cells around the previous point are cut, even where the segment runs on.
        {"a long segment from cell (3, 3), radius 0", {25, 25}, {65, 25}, 0, {"3,3"}},
        {"the last cells are cut, none beyond the grid",
         {65, 65},
         {75, 75},
         2,
         {"5,5", "5,6", "5,7", "6,5", "6,6", "6,7", "7,5", "7,6", "7,7"}},
    };
    // A cell the grid should hold but lacks is logged; the grid's own bounds are never asked beyond.
    static std::vector<std::string> log;
    // The sink is program-wide, so it is taken off after the loop. The lambda can write to log
    // without a capture because log is static.
    platform::SetDebugSink([](const std::string& line) { log.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainClass& t = Grid();
        TPoint2D previous = c.from;
        // Cleared after the grid is read, so that only what CutLine logs is counted.
        log.clear();
        t.CutLine(previous, c.to, c.radius);
        EXPECT_EQ(CutCells(t), c.cells);
        EXPECT_TRUE(log.empty()) << log.front();
        // CutLine takes the start by reference and moves it to the segment's end, so an outline
        // can be traced by passing one corner after another.
        EXPECT_EQ(previous.x, c.to.x);
        EXPECT_EQ(previous.y, c.to.y);
    }
    platform::SetDebugSink(nullptr);
}

TEST_F(CutTest, ResetCellFacesFreesEveryCutAndMarksTheCellsDirty) {
    TerrainClass& t = Grid();
    TPoint2D previous{22, 22};
    t.CutLine(previous, {38, 36}, 1);
    ASSERT_FALSE(CutCells(t).empty());
    // Set by hand, as there is no intersection here to cover a face; the reset then has a flag to
    // clear.
    t.Cell(3, 3)->baseTriangles->hasCoveredFaces = true;
    TZvProgressRecorder progress;
    t.ResetCellFaces(&progress);
    EXPECT_TRUE(CutCells(t).empty());
    EXPECT_FALSE(t.Cell(3, 3)->baseTriangles->hasCoveredFaces);
    // Radius 1 around (3, 3) reaches cells 2 to 4, so these two corner cells were not cut: the
    // dirty mark must not be limited to cells whose faces were freed.
    EXPECT_TRUE(t.Cell(1, 1)->dirty);
    EXPECT_TRUE(t.Cell(7, 7)->dirty);
    EXPECT_EQ(progress.Title, "Roads and Rivers");
    EXPECT_EQ(progress.Caption, "Preparation");
    EXPECT_FALSE(progress.Showing());
    // A panel still showing another operation is an internal error.
    progress.Start("busy", 1);
    EXPECT_THROW(t.ResetCellFaces(&progress), EAssertionFailed);
}

TEST_F(CutTest, CutFacesKeepTheGroundHeightsAndCoverTheCellExactly) {
    TerrainClass& t = Grid();
    TPoint2D previous{21, 23};
    t.CutLine(previous, {29, 27}, 0);
    for (PolygonClass* p = t.Cell(3, 3)->baseTriangles; p; p = p->next) {
        double area = 0;
        for (int32_t k = 1; k <= p->FaceCount(); ++k) {
            const FaceClass& f = *p->faces[size_t(k)];
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(f.heights[c], p->HeightAt(*f.corners[c]), 1e-9);
            const TPoint2D &a = *f.corners[0], &b = *f.corners[1], &c = *f.corners[2];
            // Half the cross product of two sides, made positive so that the corners may run
            // either way round: (20, 20), (30, 20), (20, 30) gives 10 * 10 / 2 = 50.
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        }
        // A cell has 100 square metres and a base triangle half of that. A gap lowers the sum, an
        // overlap raises it, and a triangle left without faces gives 0.
        EXPECT_NEAR(area, 50, 1e-6) << "the faces of a base triangle tile it";
    }
}

// The stored cut written by one terrain and applied to a fresh one.
class StoredCutTest : public CutTest {
protected:
    // Marks a single face of the first triangle, so a flag that comes back on the neighbour
    // triangle shows. The values are returned as a copy and the face counts kept in the fixture,
    // because the next Grid() destroys this terrain.
    SingleArray CutAndCollect() {
        TerrainClass& t = Grid();
        TPoint2D previous{22, 22};
        t.CutLine(previous, {27, 28}, 0);
        PolygonClass* p = t.Cell(3, 3)->baseTriangles;
        p->faces[1]->covered = true;
        p->UpdateCoveredFlags();
        faceCount = p->FaceCount();
        otherFaces = p->next->FaceCount();
        return t.CollectStoredFaces();
    }
    int32_t faceCount = 0, otherFaces = 0;
};

TEST_F(StoredCutTest, AppliedDataGiveBackTheFacesAndTheirCoveredFlags) {
    const SingleArray values = CutAndCollect();
    // 7 x 7 cells of two triangles; every triangle not cut is the single value 0.
    const size_t triangles = 98;
    ASSERT_GT(faceCount, 1);
    // Slot 0 is not counted. Each triangle stores its face count, then ten values per face: 3 and
    // 2 faces would make 98 + 30 + 20 = 148.
    EXPECT_EQ(values.size() - 1, triangles + 10 * size_t(faceCount) + 10 * size_t(otherFaces));
    EXPECT_EQ(values[1], 0.0f) << "cell (1, 1) was never cut";
    TerrainClass& t = Grid();
    t.storedFaces = values;
    t.ApplyStoredFaces();
    EXPECT_EQ(CutCells(t), std::vector<std::string>{"3,3"});
    PolygonClass* p = t.Cell(3, 3)->baseTriangles;
    ASSERT_EQ(p->FaceCount(), faceCount);
    EXPECT_TRUE(p->faces[1]->covered);
    EXPECT_TRUE(p->hasCoveredFaces);
    EXPECT_FALSE(p->next->hasCoveredFaces);
    EXPECT_EQ(t.Cell(2, 2)->baseTriangles->FaceCount(), 0);
    EXPECT_EQ(t.CollectStoredFaces(), values) << "applied data write back as they were";
}

TEST_F(StoredCutTest, ExportReadsBackAsTheSameStoredCut) {
    const SingleArray values = CutAndCollect();
    TMemoryStream out;
    {
        ExportClass writer(out);
        // The exported text serves as the terrain's keys below: ReadProject adds the object's
        // opening and end lines around it.
        project->terrain->Export(writer);
    }
    // The globals still hold 8 from the first grid; zeroed, they must come back from the text.
    GridSizeX = GridSizeZ = 0;
    auto again = ReadProject(out.AsString());
    ASSERT_TRUE(again && again->terrain);
    EXPECT_EQ(again->terrain->storedFaceCount, int32_t(values.size() - 1));
    EXPECT_EQ(again->terrain->storedFaces, values);
}

TEST_F(StoredCutTest, DamagedDataAreRangeErrorsAndTooFewValuesApplyNothing) {
    const SingleArray good = CutAndCollect();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        SingleArray values;
        bool throws;
    };
    // Slot 0 is the unused first place; then come a face count and, per face, three corners as
    // coordinate pairs, three heights and the covered flag. With fewer than two values nothing is
    // applied and nothing raised; from two on, all 98 triangles must be served. {0, 0, 0, 0}
    // serves three. The real cut less its last value loses just the 0 of the last uncut triangle
    // and is still refused.
    const std::vector<Case> cases = {
        {"no values", {0}, false},
        {"one value", {0, 5}, false},
        {"a count beyond what the data hold", {0, 2e9f, 0}, true},
        {"a negative count", {0, -1, 0}, true},
        {"a count that is not a number", {0, nan, 0}, true},
        {"an infinite count", {0, std::numeric_limits<float>::infinity(), 0}, true},
        {"one face short of ten values", {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true},
        {"a corner that is not a number", {0, 1, nan, 0, 10, 0, 0, 10, 1, 1, 1, 0}, true},
        {"data that end before every triangle is served", {0, 0, 0, 0}, true},
        {"the whole cut less its last value", SingleArray(good.begin(), good.end() - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainClass& t = Grid();
        t.storedFaces = c.values;
        if (c.throws)
            EXPECT_THROW(t.ApplyStoredFaces(), ERangeError);
        else
            EXPECT_NO_THROW(t.ApplyStoredFaces());
        // Cell (1, 1) is served first, so a face built from the handmade values would appear here.
        EXPECT_EQ(t.Cell(1, 1)->baseTriangles->FaceCount(), 0) << "nothing is built from bad data";
    }
}

TEST_F(CutTest, FacesUnderAnIntersectionAreCoveredAndTheOthersNot) {
    TerrainClass& t = Grid();
    // The intersection's ground: one triangle over the lower left half of cell (3, 3).
    auto* x = new IntersectionClass(project->intersections.get());
    project->intersections->SetIntersection(1, x);
    VertexTreeClass& tree = GlobalVertexTree();
    IntersectionGroundTriangleType ground;
    ground.Points = {tree.AddVertex({20, 20}), tree.AddVertex({30, 20}), tree.AddVertex({20, 30})};
    x->GroundTriangles.push_back(ground);
    // And one over the lower left half of the last cell, (7, 7).
    IntersectionGroundTriangleType last;
    last.Points = {tree.AddVertex({60, 60}), tree.AddVertex({70, 60}), tree.AddVertex({60, 70})};
    x->GroundTriangles.push_back(last);
    // Three calls trace the closed outline, each starting where the last one ended. The corners
    // lie on cell borders, so radius 1 keeps cell (3, 3) in reach whichever cell a corner is
    // counted to.
    TPoint2D previous{30, 20};
    for (const TPoint2D& p : {TPoint2D{20, 30}, TPoint2D{20, 20}, TPoint2D{30, 20}})
        t.CutLine(previous, p, 1);
    previous = TPoint2D{70, 60};
    for (const TPoint2D& p : {TPoint2D{60, 70}, TPoint2D{60, 60}, TPoint2D{70, 60}})
        t.CutLine(previous, p, 1);
    // Comes after the cuts: covering is kept per face, and the faces must first follow the outline
    // so that none lies half under the ground triangle.
    t.UpdateCoveredFlags();
    bool lastCellCovered = false;
    for (PolygonClass* p = t.Cell(7, 7)->baseTriangles; p; p = p->next)
        lastCellCovered = lastCellCovered || p->hasCoveredFaces;
    EXPECT_TRUE(lastCellCovered);
    int covered = 0, open = 0;
    for (PolygonClass* p = t.Cell(3, 3)->baseTriangles; p; p = p->next)
        for (int32_t k = 1; k <= p->FaceCount(); ++k) {
            const FaceClass& f = *p->faces[size_t(k)];
            // The slanted side of the ground triangle is the line x + y = 50. The half below it
            // has its centroid near (23.3, 23.3), sum 46.7; the half above near (26.7, 26.7), sum
            // 53.3.
            const bool under = f.centroid.x + f.centroid.y < 50;
            EXPECT_EQ(f.covered, under) << f.centroid.x << " " << f.centroid.y;
            (f.covered ? covered : open) += 1;
            if (f.covered) {
                EXPECT_TRUE(p->hasCoveredFaces);
            }
        }
    // Without faces of both kinds the loop above would prove nothing.
    EXPECT_GT(covered, 0);
    EXPECT_GT(open, 0);
    for (PolygonClass* p = t.Cell(4, 4)->baseTriangles; p; p = p->next)
        EXPECT_FALSE(p->hasCoveredFaces);
}

TEST_F(CutTest, ClearStoredFacesEmptiesThem) {
    TerrainClass& t = Grid();
    t.storedFaces = {0, 0, 0};
    t.storedFaceCount = 2;
    t.ClearStoredFaces();
    EXPECT_TRUE(t.storedFaces.empty());
    EXPECT_EQ(t.storedFaceCount, 0);
}

} // namespace
