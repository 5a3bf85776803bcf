// Rivers: their keys and stored model, the rows their build keeps, the cut that hides the ground under
// the water, and the chunks they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "scenery/SceneryCurves.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainHeight.h"
#include "terrain/TerrainPolygon.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/support/FlatLitView.h"
#include "platform/Canvas.h"
#include "view/controls/ZvProgressState.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

using namespace road_test;

namespace {

// Builds rivers from scene text and checks what each stage leaves behind. A river's path gives
// rows of edge points, the rows give a footprint and chunks of quads for drawing, and the
// footprint is cut into the ground so that no terrain shows above the water. RiverSpec and
// RiverText write the scene, and RiverTest reads it and measures the result. Some tests replace
// the rows by hand to try the chunk building alone. Most lists count from 1 behind an unused place
// 0, so their sizes are one more than their contents.
struct RiverSpec {
    std::vector<TurningSpec> points;
    double width = 20;
    std::string extra;
};

// Writes the rivers as a block of scene text. Indices in the text count from 1, and the text in
// extra comes last inside the river's own block.
std::string RiverText(const std::vector<RiverSpec>& rivers) {
    std::ostringstream s;
    // Seventeen digits bring a double back unchanged, so the tests can compare with the numbers
    // they wrote.
    s.precision(17);
    s << "  river.size = " << rivers.size() << "\n";
    for (const RiverSpec& r : rivers) {
        s << "  river = RiverClass\n    name = \"water\"\n    turningPoint.size = " << r.points.size()
          << "\n";
        for (size_t i = 0; i < r.points.size(); ++i) {
            const TurningSpec& t = r.points[i];
            s << "    turningPoint[" << i + 1 << "] = " << t.shape << "\n      p_number = " << i + 1
              << "\n      p_point[1] = " << t.x << "\n      p_point[2] = " << t.z << "\n      p_R0 = " << t.R0
              << "\n      p_Lr = " << t.Lr << "\n    end " << t.shape << "\n";
        }
        s << "    width = " << r.width << "\n" << r.extra << "  end RiverClass\n";
    }
    return s.str();
}

// A ridge 5 m high along z = 200 on ground at 100 m, 400 m square in 10 m cells.
double Ridge(double, double z) {
    // At z 200 the ground is 105 m, at z 190 about 103.3 m, and from 30 m away on it is 100 m.
    return 100 + 5 * std::max(0.0, 1 - std::fabs(z - 200) / 30);
}

// Reads scenes with rivers and keeps a progress recorder for the build calls.
class RiverTest : public RoadTest {
protected:
    ProjectClass& ReadRivers(const std::vector<RiverSpec>& rivers,
                             const std::function<double(double, double)>& ground = Ridge) {
        std::string text = SceneText(SceneSpec{{}, {}, TerrainText(41, 41, 10, 10, ground)});
        // Placed before the last closing line, the rivers end up inside the project's block.
        text.insert(text.rfind("end ProjectClass"), RiverText(rivers));
        return Read(text);
    }
    RiverClass& River(int32_t i = 1) { return *project->rivers->Items(i); }
    static RiverSpec Straight(double x0, double z0, double x1, double z1, double width = 20) {
        return RiverSpec{{{x0, z0}, {x1, z1}}, width, ""};
    }
    // Walks the centre line of river 1: wherever the ground there is drawn, it lies at or below the water.
    // Answers at how many of the points the ground is hidden.
    int HiddenAlongTheCentreLine(const std::function<double(double, double)>& ground, double step) {
        int hidden = 0;
        // The samples begin half a step in and stop half a step short, which keeps them off the
        // river's two ends.
        for (double d = step / 2; d < River().Length - step / 2; d += step) {
            const TPoint2D c = River().PlanPointAtDistance(d);
            // The water's height there: the ribbon is flat across from edge to edge.
            int32_t row = 1;
            while (row < River().RowCount() && River().rows[size_t(row + 1)].distance <= d)
                ++row;
            const RiverModelType& a = River().rows[size_t(row)];
            const double water = (a.points[0].y + a.points[1].y) / 2;
            PolygonClass* polygon = TerrainPolygonAt(c.x, c.y);
            if (!polygon) {
                ADD_FAILURE() << "no ground at " << d;
                continue;
            }
            // With a river 20 m wide on the ridge, the edges lie at about 103.3 m and the middle
            // at 105 m, so uncut ground would stick out by some 1.7 m.
            EXPECT_GT(ground(c.x, c.y), water + 1)
                << "the ground must rise above the water for the test to bite";
            // A triangle without covered faces was not cut, and the whole of it is drawn.
            if (!polygon->hasCoveredFaces) {
                ADD_FAILURE() << "the whole ground triangle is drawn at " << d;
                continue;
            }
            for (int32_t k = 1; k <= polygon->FaceCount(); ++k) {
                const FaceClass& f = *polygon->faces[size_t(k)];
                // The point is judged in each face that holds it: a covered face hides the ground
                // there, and an open one must not rise above the water.
                if (!PointInTriangle2D(c, *f.corners[0], *f.corners[1], *f.corners[2])) continue;
                if (f.covered)
                    ++hidden;
                else
                    EXPECT_LE(polygon->HeightAt(c.x, c.y), water + 1e-3) << d;
            }
        }
        return hidden;
    }
    TZvProgressRecorder progress;
};

TEST_F(RiverTest, KeysAreReadAndUnknownOnesPassToThePath) {
    RiverSpec spec = Straight(50, 100, 350, 100, 35.5);
    spec.extra = "    texture = 3\n    p_model.size = 2\n";
    // The texture number is resolved after loading, which an empty River category refuses.
    EXPECT_THROW(ReadRivers({spec}), ERangeError);
    // The remaining keys go to a river without a project, so a texture number is merely stored.
    RiverClass river(nullptr);
    ImportVariantClass value;
    value.SetNumber(4);
    EXPECT_TRUE(river.ImportField("texture", {}, value));
    EXPECT_EQ(river.textureIndex, 4);
    EXPECT_TRUE(river.ImportField("p_model.size", {}, value));
    EXPECT_EQ(river.storedRowCount, 4);
    value.SetNumber(12.5);
    EXPECT_TRUE(river.ImportField("width", {}, value));
    EXPECT_EQ(river.width, 12.5);
    // Nine bytes hold two whole singles of four bytes. The odd ninth is dropped, and the values
    // start at place 1 behind a 0.
    const uint8_t bytes[] = {0, 0, 0x80, 0x3f, 0, 0, 0x20, 0x41, 7};
    value.SetBytes(ImportValueKind::ivBinary, bytes, sizeof bytes);
    EXPECT_TRUE(river.ImportField("p_model.data", {}, value));
    EXPECT_EQ(river.storedModel, (SingleArray{0, 1, 10}));
    // False tells the caller that neither the river nor the path beneath it knows the key.
    EXPECT_FALSE(river.ImportField("noSuchKey", {}, value));
}

TEST_F(RiverTest, ADefaultRiverIsFiftyMetresWideWithAnEmptyTextureOfTheProject) {
    ReadRivers({Straight(50, 100, 350, 100)});
    RiverClass fresh(project.get());
    EXPECT_EQ(fresh.width, 50.0);
    ASSERT_NE(fresh.texture, nullptr);
    // The project's list holds the new texture, and the river just points to it.
    EXPECT_EQ(fresh.texture, project->sceneryTextures.back().get());
    EXPECT_EQ(River().CurveKind(), 4);
    auto copy = River().Clone(nullptr, false, nullptr);
    auto* cloned = ZvAs<RiverClass>(copy.get());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->width, 20.0);
    EXPECT_FALSE(cloned->built);
}

// The path runs along z 100 and the width is 20, so the edges belong at z 90 and z 110.
TEST_F(RiverTest, EdgesLieHalfTheWidthToEachSideOnTheGround) {
    ReadRivers({Straight(50, 100, 350, 100)});
    River().BuildModel(&progress, 1, 1);
    ASSERT_GE(River().RowCount(), 2);
    for (int32_t i = 1; i <= River().RowCount(); ++i) {
        const RiverModelType& row = River().rows[size_t(i)];
        ASSERT_EQ(row.points.size(), 2u);
        // Travelling east, edge 0 lies on the negative z side.
        EXPECT_NEAR(row.points[0].z, 90, 1e-3) << i;
        EXPECT_NEAR(row.points[1].z, 110, 1e-3) << i;
        EXPECT_NEAR(row.points[0].x, 50 + row.distance, 1e-3) << i;
        // The heights come from the ground under each edge: z 90 is well away from the ridge, so
        // the water is at 100 m.
        EXPECT_NEAR(row.points[0].y, Ridge(0, 90), 1e-3) << i;
    }
    EXPECT_NEAR(River().MaxWidth, 20, 1e-3);
    // Both edges lie on the terrain in every row, so each row counts twice.
    EXPECT_EQ(River().CountEdgePoints(), 2 * River().RowCount());
    EXPECT_TRUE(River().ContainsPoint(TPoint2D{200, 100}));
    EXPECT_TRUE(River().ContainsPoint(TPoint2D{200, 109}));
    // The footprint ends at z 110 across the river and at x 350 along it. One point is tried just
    // past the side and one past the end.
    EXPECT_FALSE(River().ContainsPoint(TPoint2D{200, 111}));
    EXPECT_FALSE(River().ContainsPoint(TPoint2D{360, 100}));
}

TEST_F(RiverTest, OutsideTheGroundRowsAreKeptEveryTenMetresAndTheEndAlways) {
    // Two turning points: never in a curve, and beyond the grid nothing changes under the edges.
    ReadRivers({Straight(1000, 1000, 1095, 1000)});
    River().BuildModel(&progress, 1, 1);
    std::vector<double> distances;
    for (int32_t i = 1; i <= River().RowCount(); ++i) {
        distances.push_back(River().rows[size_t(i)].distance);
        for (const ZvPointType& p : River().rows[size_t(i)].points)
            EXPECT_EQ(p.y, 0);
    }
    // Ten rows from 0 to 90 m and the end at 95 m make 11.
    ASSERT_EQ(distances.size(), 11u);
    for (size_t k = 0; k < 10; ++k)
        EXPECT_NEAR(distances[k], 10.0 * k, 1e-6) << k;
    EXPECT_NEAR(distances.back(), 95, 1e-9);
    // Rows off the ground have no edge points to cut with, and GenerateRivers then answers false.
    EXPECT_EQ(River().CountEdgePoints(), 0);
    EXPECT_FALSE(project->GenerateRivers(&progress, _gfModels | _gfGround));
}

// The path turns at (1300, 1000) with a radius of 150. Rows are needed more often there, so that
// the straight pieces between them follow the bend.
TEST_F(RiverTest, InACurveRowsAreKeptEveryFourMetres) {
    RiverSpec bend{{{1000, 1000}, {1300, 1000, 150, 30}, {1300, 1300}}, 20, ""};
    ReadRivers({bend});
    River().BuildModel(&progress, 1, 1);
    const TurningPointClass& corner = *River().TurningPoints(2);
    int inside = 0;
    // The first row has none before it, and the last is kept wherever the path ends, so neither is
    // measured.
    for (int32_t i = 2; i <= River().RowCount() - 1; ++i) {
        const double d = River().rows[size_t(i)].distance, gap = d - River().rows[size_t(i - 1)].distance;
        // The close spacing reaches 10 m beyond both ends of the curve. The 0.05 allows for the
        // place of a row near the far limit.
        const bool curve = corner.startDistance - 10 <= d - 0.05 && d <= corner.endDistance + 10;
        // The row before must lie inside the stretch as well, or the gap would still include part
        // of the 10 m spacing outside.
        if (curve && d - 4 > corner.startDistance - 10) {
            EXPECT_NEAR(gap, 4, 1e-6) << d;
            ++inside;
        } else if (d < corner.startDistance - 10) {
            EXPECT_NEAR(gap, 10, 1e-6) << d;
        } else {
            // The count goes on past the curve: the next kept row comes at the next hundredth step.
            EXPECT_LE(gap, 10 + 1e-6) << d;
        }
    }
    // Makes sure that the check of 4 m was really reached and did not pass for want of rows.
    EXPECT_GT(inside, 10);
}

TEST_F(RiverTest, TheCutLeavesNoGroundAboveTheWaterAlongTheCentreLine) {
    ProjectClass& p = ReadRivers({Straight(50, 200, 350, 200)});
    // The ground and display flags are needed as well: the cut hides the terrain and the last
    // stage makes the chunks checked below.
    p.Generate(_gfModels | _gfGround | _gfDisplay, &progress);
    ASSERT_TRUE(River().built);
    // The recorder keeps its calls as text, which shows that the cutting stage ran.
    EXPECT_TRUE(progress.Calls.end() != std::find(progress.Calls.begin(), progress.Calls.end(),
                                                  "NextSection Cutting Rivers Into Ground"));
    // A river of 300 m sampled at each metre gives about 300 points. Over 250 must be hidden, so
    // the test cannot pass on a river that cut little.
    EXPECT_GT(HiddenAlongTheCentreLine(Ridge, 1), 250);
    EXPECT_GE(River().ChunkCount(), 1);
    EXPECT_FALSE(p.riversNeedMaking);
}

// Short enough that each edge stays on one ground triangle: the first row and the end are all each
// edge keeps, and the ground between them must still be cut.
TEST_F(RiverTest, AStretchWithTwoPointsAnEdgeIsCutToo) {
    // A ridge 5 m high along z = 200 falling to 100 m at z = 190 and 210: the edges lie 2 m below it.
    const auto spike = [](double, double z) { return 100 + 5 * std::max(0.0, 1 - std::fabs(z - 200) / 10); };
    ProjectClass& p = ReadRivers({Straight(201, 200, 203, 200, 8)}, spike);
    p.Generate(_gfModels | _gfGround | _gfDisplay, &progress);
    ASSERT_TRUE(River().built);
    // One stretch of edge points stands at place 1, behind the unused place 0.
    ASSERT_EQ(River().edgePoints0.size(), 2u);
    ASSERT_EQ(River().edgePoints0[1].size(), 3u) << "two points on the left edge and the empty first place";
    ASSERT_EQ(River().edgePoints1[1].size(), 3u) << "two points on the right edge and the empty first place";
    // The stretch is just 2 m long, so steps of 0.25 m are needed to get several samples.
    EXPECT_GT(HiddenAlongTheCentreLine(spike, 0.25), 0);
}

TEST_F(RiverTest, AGenerationWithoutModelsOnlyRebuildsTheFootprint) {
    ProjectClass& p = ReadRivers({Straight(50, 200, 350, 200)});
    p.Generate(_gfModels | _gfGround, &progress);
    const int32_t rows = River().RowCount();
    // One row is taken away as a marker: had the model been built again, the old count would be
    // back.
    River().rows.pop_back();
    River().footprint.clear();
    p.Generate(_gfGround, &progress);
    EXPECT_EQ(River().RowCount(), rows - 1);
    // Two triangles fill the gap between neighbouring rows, and rows - 1 rows have rows - 2 gaps.
    // With 31 rows at first, 30 are left and give 58 triangles.
    EXPECT_EQ(River().footprint.size(), size_t(2 * (rows - 2)));
}

// The batches only rule out triangles: a bent river answers as testing every one of its triangles does, on
// their corners and edges, just beyond them, and at the faces of the ground its cut left.
TEST_F(RiverTest, ContainsPointAnswersAsEveryTriangleDoes) {
    ProjectClass& p = ReadRivers({RiverSpec{{{20, 150}, {250, 150, 120, 40}, {250, 390}}, 20, ""}});
    p.Generate(_gfModels | _gfGround, &progress);
    const RiverClass& river = River();
    ASSERT_GT(river.footprintBatches.size(), 3u) << "the test needs several batches";
    // The slow answer to compare with: it tries each triangle in turn and makes no use of the
    // batches.
    auto everyTriangle = [&](const TPoint2D& q) {
        for (const PathFootprintTriangle& t : river.footprint)
            if (PointInTriangleRecord(q, t)) return true;
        return false;
    };
    std::vector<TPoint2D> points;
    for (const PathFootprintTriangle& t : river.footprint)
        for (int k = 0; k < 3; ++k) {
            const TPoint2D &a = *t.corners[k], &b = *t.corners[(k + 1) % 3];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            // An edge without length has no direction, and the division below would fail.
            if (length == 0) continue;
            // Across the edge, both ways, about the tolerance.
            const TPoint2D across{-(b.y - a.y) / length, (b.x - a.x) / length};
            // Starts at the corner, a quarter along and the middle. The other end is covered when
            // the next edge starts there.
            for (double f : {0.0, 0.25, 0.5})
                for (double o : {-1e-3, -2e-6, -1e-6, -0.5e-6, 0.0, 0.5e-6, 1e-6, 2e-6, 1e-3})
                    points.push_back(
                        TPoint2D{a.x + f * (b.x - a.x) + o * across.x, a.y + f * (b.y - a.y) + o * across.y});
        }
    int faces = 0;
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j)
            for (PolygonClass* t = p.terrain->Cell(i, j) ? p.terrain->Cell(i, j)->ActiveTriangles() : nullptr;
                 t; t = t->next)
                for (int32_t k = 1; k <= t->FaceCount(); ++k, ++faces) {
                    const FaceClass& f = *t->faces[size_t(k)];
                    points.push_back(f.centroid);
                    for (const TPoint2D* c : f.corners)
                        points.push_back(*c);
                }
    ASSERT_GT(faces, 100);
    // An even grid adds 267 * 267 points over the whole ground, most of them far from an edge.
    for (double x = 0; x <= 400; x += 1.5)
        for (double z = 0; z <= 400; z += 1.5)
            points.push_back(TPoint2D{x, z});
    int held = 0;
    for (const TPoint2D& q : points) {
        const bool expected = everyTriangle(q);
        ASSERT_EQ(river.ContainsPoint(q), expected) << q.x << ", " << q.y;
        held += expected;
    }
    // Both answers must occur over a thousand times, or a function that gave one fixed answer
    // could pass.
    EXPECT_GT(held, 1000);
    EXPECT_LT(held, int(points.size()) - 1000);
}

// Rows along x at the given distances, 10 m wide, the texture square.
void SetRows(RiverClass& river, const std::vector<double>& distances) {
    // Place 0 is a dummy, as in a built river, and the real rows follow from place 1.
    river.rows.assign(1, RiverModelType{});
    for (double d : distances)
        river.rows.push_back(
            RiverModelType{d, {ZvPointType{float(d), 0, -5, 0}, ZvPointType{float(d), 0, 5, 0}}});
}

TEST_F(RiverTest, TextureCoordinatesRestartBelowTwo) {
    ReadRivers({Straight(50, 100, 350, 100)});
    auto square = test_support::SolidTexture(0xFF0000FF);
    RiverClass& r = River();
    r.texture = square.get();
    r.width = 10;
    struct Case {
        // Distance over width gives the repeats, and whole repeats come off both ends until the
        // far one is at most 2. With a width of 10, 53 to 58 is 5.3 to 5.8, less 4 gives 1.3 to
        // 1.8. 10 to 20 is 1 to 2 and stays.
        double from, to, t1, t2;
    } cases[] = {{0, 5, 0, 0.5}, {53, 58, 1.3, 1.8}, {15, 25, 0.5, 1.5}, {10, 20, 1, 2}, {25, 30, 1.5, 2}};
    // A texture without a height gives no aspect: the water repeats once per width.
    TextureClass flat(nullptr);
    flat.width = 8;
    r.texture = &flat;
    SetRows(r, {15, 25});
    r.BuildChunks(nullptr);
    // 25 m are 2.5 widths and one repeat comes off, which leaves 1.5.
    EXPECT_NEAR(r.chunks[1]->quads[1].texCoord4[1], 1.5, 1e-5);
    r.texture = square.get();
    for (const Case& c : cases) {
        SetRows(r, {c.from, c.to});
        r.BuildChunks(nullptr);
        ASSERT_EQ(r.ChunkCount(), 1);
        const QuadType& q = r.chunks[1]->quads[1];
        EXPECT_NEAR(q.texCoord1[1], c.t1, 1e-5) << c.from;
        EXPECT_NEAR(q.texCoord4[1], c.t2, 1e-5) << c.from;
        // Corners 1 and 2 lie on the nearer row and 3 and 4 on the farther one, so each pair
        // shares its place along the river.
        EXPECT_EQ(q.texCoord2[1], q.texCoord1[1]);
        EXPECT_EQ(q.texCoord3[1], q.texCoord4[1]);
        // Across the river the texture runs from 0 at edge 0 to 1 at edge 1, once over the full
        // width.
        EXPECT_EQ(q.texCoord2[0], 1);
        EXPECT_EQ(q.texCoord4[0], 0);
    }
}

TEST_F(RiverTest, ChunksHoldTwentyQuadsAndShareTheirBoundaryRow) {
    ReadRivers({Straight(50, 100, 350, 100)});
    RiverClass& r = River();
    std::vector<double> distances;
    // 45 rows make 44 quads, which split into 20, 20 and 4.
    for (int i = 0; i < 45; ++i)
        distances.push_back(i * 2.0);
    SetRows(r, distances);
    project->riversNeedMaking = true;
    r.BuildChunks(nullptr);
    ASSERT_EQ(r.ChunkCount(), 3);
    EXPECT_EQ(r.chunks[1]->quads.size() - 1, 20u);
    EXPECT_EQ(r.chunks[2]->quads.size() - 1, 20u);
    EXPECT_EQ(r.chunks[3]->quads.size() - 1, 4u);
    // The second chunk starts on the row where the first ended, so no gap opens between them.
    EXPECT_EQ(r.chunks[2]->quads[1].corner1.x, r.chunks[1]->quads[20].corner4.x);
    EXPECT_FALSE(project->riversNeedMaking);
    const QuadType& q = r.chunks[1]->quads[1];
    EXPECT_EQ(q.corner2.z, 5);
    EXPECT_EQ(q.corner3.x, 2);
    // The water faces up.
    EXPECT_NEAR(q.startNormal.y, 1, 1e-6);
    EXPECT_NEAR(q.endNormal.y, 1, 1e-6);
    // Bounds: the box's centre, the radius out to its corner.
    EXPECT_NEAR(r.chunks[1]->Centre.x, 20, 1e-5);
    // The first chunk spans x 0 to 40 and z -5 to 5, half of which is 20 and 5.
    EXPECT_NEAR(r.chunks[1]->Radius, std::sqrt(20.0 * 20 + 5 * 5), 1e-4);

    // One row makes no chunk; no rows leave the old chunks and the flag alone.
    SetRows(r, {3});
    r.BuildChunks(nullptr);
    EXPECT_EQ(r.ChunkCount(), 0);
    // The three chunks are made again first, so that the call without rows has something to leave
    // alone.
    SetRows(r, distances);
    r.BuildChunks(nullptr);
    r.rows.assign(1, RiverModelType{});
    project->riversNeedMaking = true;
    r.BuildChunks(nullptr);
    EXPECT_EQ(r.ChunkCount(), 3);
    EXPECT_TRUE(project->riversNeedMaking);
}

TEST_F(RiverTest, NormalsFollowTheWiderRowAndTheNextQuad) {
    ReadRivers({Straight(50, 100, 350, 100)});
    RiverClass& r = River();
    r.rows.assign(1, RiverModelType{});
    // A flat first quad, then one tilted up towards +x.
    r.rows.push_back(RiverModelType{0, {ZvPointType{0, 0, -5, 0}, ZvPointType{0, 0, 5, 0}}});
    r.rows.push_back(RiverModelType{10, {ZvPointType{10, 0, -5, 0}, ZvPointType{10, 0, 5, 0}}});
    r.rows.push_back(RiverModelType{20, {ZvPointType{20, 10, -5, 0}, ZvPointType{20, 10, 5, 0}}});
    r.BuildChunks(nullptr);
    const QuadType& first = r.chunks[1]->quads[1];
    const QuadType& second = r.chunks[1]->quads[2];
    EXPECT_NEAR(first.startNormal.y, 1, 1e-6);
    // The second quad climbs 10 m over 10 m, so its normal leans back towards negative x. The
    // first quad ends with that normal, which lets the light change smoothly across the joint.
    EXPECT_LT(first.endNormal.x, -0.5);
    EXPECT_EQ(second.startNormal.x, first.endNormal.x);
    // There is no quad after the last one, so it keeps its own normal at both ends.
    EXPECT_EQ(second.endNormal.x, second.startNormal.x);

    // Towards a wider row the normal is that of the triangle on the wider row's side.
    const ZvPointType a0{0, 0, -5, 0}, a1{0, 0, 5, 0}, b0{10, 0, -10, 0}, b1{10, 5, 10, 0};
    r.rows.assign(1, RiverModelType{});
    r.rows.push_back(RiverModelType{0, {a0, a1}});
    r.rows.push_back(RiverModelType{10, {b0, b1}});
    r.BuildChunks(nullptr);
    const ZvPointType wider = TriangleNormal(a1, b1, b0);
    const ZvPointType& n = r.chunks[1]->quads[1].startNormal;
    EXPECT_NEAR(n.x, wider.x, 1e-6);
    EXPECT_NEAR(n.y, wider.y, 1e-6);
    EXPECT_NEAR(n.z, wider.z, 1e-6);
    // If both triangles had the same normal, the checks above would prove nothing about which was
    // chosen.
    EXPECT_GT(std::fabs(wider.x - TriangleNormal(a0, a1, b1).x), 0.01) << "the two triangles must differ";
}

// A stored row is its distance, the number of its last point counted from 0, and three coordinates
// for each point. A 1 therefore means two points and eight values in all.
TEST_F(RiverTest, StoredModelsAreReadOrRefusedWhole) {
    ReadRivers({Straight(50, 100, 350, 100)});
    RiverClass& r = River();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int32_t rows;
        SingleArray values; // from place 1
        bool good;
    } cases[] = {
        {"two rows of two points", 2, {0, 1, 0, 0, -5, 0, 0, 5, 10, 1, 10, 0, -5, 10, 0, 5}, true},
        {"a row of three points", 1, {4, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3}, true},
        {"a row short of a point", 2, {0, 1, 0, 0, -5, 0, 0, 5, 10, 1, 10, 0, -5}, false},
        {"a negative point count", 1, {0, -1, 0, 0, 0}, false},
        {"a count that is not a number", 1, {0, nan, 0, 0, 0}, false},
        {"a negative row count", -1, {}, false},
        {"more rows than values", 3, {0, 0, 1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        // Known rows are put in first. After a refusal they must still be there, which shows that
        // no part of a bad model was taken over.
        SetRows(r, {7, 8});
        r.storedRowCount = c.rows;
        r.storedModel.assign(1, 0.0f);
        r.storedModel.insert(r.storedModel.end(), c.values.begin(), c.values.end());
        if (!c.good) {
            EXPECT_THROW(r.BuildFromStoredModel(nullptr), ERangeError) << c.what;
            EXPECT_EQ(r.RowCount(), 2) << c.what;
            EXPECT_EQ(r.rows[1].distance, 7) << c.what;
            continue;
        }
        r.BuildFromStoredModel(nullptr);
        ASSERT_EQ(r.RowCount(), c.rows) << c.what;
        EXPECT_EQ(r.rows[1].distance, c.values[0]) << c.what;
        // The stored number is one less than the count: 1 gives two points and 2 gives three.
        EXPECT_EQ(r.rows[1].points.size(), size_t(std::lround(c.values[1])) + 1) << c.what;
        EXPECT_EQ(r.rows[1].points[0].x, c.values[2]) << c.what;
        EXPECT_EQ(r.rows[1].points[0].w, 0) << c.what;
    }
    // Reading the stored model fills the rows and makes no chunks.
    EXPECT_EQ(r.ChunkCount(), 0);
    r.ClearStoredModel();
    // Clearing leaves the unused place 0, so the list is back to its empty form and not to size 0.
    EXPECT_EQ(r.storedModel.size(), 1u);
}

TEST_F(RiverTest, ADamagedStoredModelHasTheRiverBuiltAnew) {
    ProjectClass& p = ReadRivers({Straight(50, 200, 350, 200)});
    // Five rows are announced without values to fill them, so the stored model is refused. The
    // project must then build the river from its path, chunks included, instead of passing the
    // error on.
    River().storedRowCount = 5;
    p.BuildRiversFromStoredData(nullptr);
    EXPECT_TRUE(River().built);
    EXPECT_GT(River().RowCount(), 2);
    EXPECT_GE(River().ChunkCount(), 1);
}

TEST_F(RiverTest, ThePlanShowsTheRowsTheCentreLineAndItsClickRegions) {
    struct Case {
        RiverSpec spec;
        // A straight river has one click region for its whole length, while one with a bend has a
        // region for each piece between draw points.
        int32_t clicks; // 0: one per draw-point segment
    } cases[] = {{Straight(50, 200, 350, 200), 1},
                 {RiverSpec{{{50, 200}, {200, 200, 100, 20}, {300, 300}}, 20, ""}, 0}};
    for (Case& c : cases) {
        ReadRivers({c.spec});
        River().BuildModel(&progress, 1, 1);
        TerrainPlanDepth = 0;
        TZvPaintBox box;
        box.SetSize(400, 400);
        const TPoint2D centre = FlipToPlan(TPoint2D{200, 200});
        // The window shows 200 m round (200, 200) on 400 pixels, two pixels a metre, so lines a
        // few metres apart stay separate.
        box.SetWorldWindow(WorldWindowType{centre.y + 100, centre.x - 100, centre.y - 100, centre.x + 100});
        box.Color = clWhite;
        box.ClearDrawing(true);
        River().DrawPlan(box, nullptr);
        auto at = [&](double x, double z) {
            const TPoint p = box.PointToPixel(FlipToPlan(TPoint2D{x, z}));
            return box.ControlSurface().Pixel(p.x, p.y);
        };
        // At x 120 both rivers are still straight along z 200, so the same points serve for both
        // cases.
        EXPECT_EQ(at(120, 190), ColorToArgb(clBlue)) << "edge 0";
        EXPECT_EQ(at(120, 210), ColorToArgb(clBlue)) << "edge 1";
        EXPECT_EQ(at(125, 200), ColorToArgb(clBlue)) << "centre line";
        // z 205 lies between the centre line and the edge, where the white background must show
        // through.
        EXPECT_EQ(at(125, 205), ColorToArgb(clWhite)) << "inside a row's outline";
        ClickListClass* list = box.ClickList(61);
        ASSERT_TRUE(list);
        // Place 0 is unused and n points have n - 1 pieces between them, hence the 2 taken off.
        const int32_t expected = c.clicks ? c.clicks : int32_t(River().drawpoints.size()) - 2;
        ASSERT_EQ(list->Count(), expected);
        // The tags number the regions from 1, so the last one carries the count.
        EXPECT_EQ(list->GetClick(expected)->Tag, expected);
        EXPECT_EQ(list->GetClick(1)->Owner, &River());
        const TPoint onLine = box.PointToPixel(FlipToPlan(TPoint2D{125, 200}));
        EXPECT_GT(list->Find(onLine.x, onLine.y), 0);
        ClickListClass* markers = box.ClickList(2);
        ASSERT_TRUE(markers);
        // The turning points have markers in a click list of their own, one for each.
        EXPECT_EQ(markers->Count(), River().TurningPointCount());
    }
}

} // namespace
