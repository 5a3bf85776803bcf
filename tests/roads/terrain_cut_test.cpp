// Roads cut into the ground: the outlines where their slopes meet it, the cut radius, the running count,
// and the ground left visible under the road.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RoadTestSupport.h"
#include "intersections/OneRoadIntersection.h"
#include "terrain/TerrainHeight.h"
#include "view/controls/ZvProgressState.h"

using namespace road_test;

namespace {

class RoadTerrainCut : public RoadTest {
protected:
    // A road along x at z = 500 from x = 200 to x = 800 at height 100, on ground that rises by 0.1 m per
    // metre toward +z through the road's height: filled on the left, cut on the right.
    RoadClass& Build() {
        SectionSpec section = DualCarriageway();
        section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
        Generate(SceneSpec{
            {section}, {Straight(200, 500, 800, 500)}, TerrainText(101, 101, 10, 10, [](double, double z) {
                return 100 + 0.1 * (z - 500);
            })});
        return Road();
    }
    // The road's surface over lateral offset lat (plan z - 500): level over the carriageways, then the
    // fill slope down and the cut slope up to where they meet the ground.
    static double Surface(double lat) {
        if (std::fabs(lat) <= 5) return 100;
        return lat < 0 ? 100 + (lat + 5) : 100 + (lat - 5);
    }
    // The face of the active triangles of the point's cell that holds the point, or nullptr.
    static const FaceClass* FaceAt(const TPoint2D& p) {
        int32_t i = 0, j = 0;
        TerrainCellOfPoint(p, i, j);
        TerrainGridClass* cell = CurrentProject->terrain->Cell(i, j);
        if (!cell) return nullptr;
        for (PolygonClass* t = cell->ActiveTriangles(); t; t = t->next)
            for (int32_t k = 1; k <= t->FaceCount(); ++k) {
                const FaceClass& f = *t->faces[size_t(k)];
                if (PointInTriangle2D(p, *f.corners[0], *f.corners[1], *f.corners[2])) return &f;
            }
        return nullptr;
    }
};

TEST_F(RoadTerrainCut, NoGroundFacePokesThroughTheRoad) {
    RoadClass& road = Build();
    ASSERT_GT(road.GetTerrainCrossingPointCount(), 4);
    project->RecutGround(nullptr);
    int checked = 0, hidden = 0;
    // Off the grid lines, where a point lies in exactly one face.
    for (double x = 253.3; x <= 750; x += 7.1)
        for (double lat = -5.4; lat <= 5.4; lat += 0.27) {
            const TPoint2D p{x, 500 + lat};
            const FaceClass* f = FaceAt(p);
            ASSERT_TRUE(f) << x << " " << lat << ": the cells under the road are cut";
            ++checked;
            if (f->covered) {
                ++hidden;
                continue;
            }
            EXPECT_LE(f->owner->HeightAt(p), Surface(lat) + 0.01) << "ground shows at " << x << " " << lat;
        }
    EXPECT_GT(hidden, checked / 2) << "the faces under the carriageways are hidden";
    // Beyond the meeting lines the ground stays visible.
    for (double x : {301.7, 555.5})
        for (double lat : {-9.3, 8.6}) {
            const FaceClass* f = FaceAt({x, 500 + lat});
            ASSERT_TRUE(f);
            EXPECT_FALSE(f->covered) << x << " " << lat;
        }
}

TEST_F(RoadTerrainCut, GenerationCutsAlongTheOutlinesBeforeAnyCoveredFlag) {
    RoadClass& road = Build();
    const TerrainCrossingsType& c = road.terrainCrossings;
    ASSERT_GE(c.left.size(), 2u);
    // The outline's own points are corners of the faces where it passes.
    const TPoint2D& p = c.left[1][c.left[1].size() / 2];
    int32_t i = 0, j = 0;
    TerrainCellOfPoint(p, i, j);
    bool corner = false;
    for (PolygonClass* t = project->terrain->Cell(i, j)->ActiveTriangles(); t; t = t->next)
        for (int32_t k = 1; k <= t->FaceCount(); ++k)
            corner = corner || t->faces[size_t(k)]->HasVertexAt(p);
    EXPECT_TRUE(corner);
}

// A road that lies wholly in its one-road intersection leaves no outline of its own: the intersection alone
// cuts the ground, and the faces under it are still hidden when the scene opens.
TEST_F(RoadTerrainCut, FacesUnderAOneRoadIntersectionAreHiddenWhenOnlyItCutTheGround) {
    // Its first station, before the stretch begins, lies off the ground: the road meets it nowhere.
    RoadSpec road = Straight(-10, 500, 50, 500);
    road.extra =
        "    oneRoadIntersection.count = 1\n    oneRoadIntersection[1] = OneRoadIntersectionClass\n"
        "      DistanceAlong = 30\n      intersectionExtent = 40\n    end OneRoadIntersectionClass\n";
    TMemoryStream stream(SceneText(SceneSpec{
        {DualCarriageway()}, {road}, TerrainText(101, 101, 10, 10, [](double, double) { return 100; })}));
    project = ProjectClass::OpenScene(stream);
    CurrentProject = project.get();
    TZvProgressRecorder progress;
    project->PrepareOpenedScene(&progress, nullptr);
    ASSERT_EQ(Road().OneRoadIntersectionCount(), 1);
    const OneRoadIntersectionClass& x = *Road().oneRoadIntersections[1];
    ASSERT_TRUE(x.MakeSucceeded());
    EXPECT_EQ(Road().GetTerrainCrossingPointCount(), 0);
    int under = 0;
    // The first column of cells is never cut.
    for (double px = 10.7; px < 50; px += 1.3)
        for (double lat = -4.6; lat <= 4.6; lat += 0.83) {
            const TPoint2D p{px, 500 + lat};
            if (!x.CoversPoint(p)) continue;
            const FaceClass* f = FaceAt(p);
            ASSERT_TRUE(f) << px << " " << lat << ": the intersection cut the ground";
            ++under;
            EXPECT_TRUE(f->covered) << px << " " << lat;
        }
    EXPECT_GT(under, 100);
}

TEST_F(RoadTerrainCut, CountsRadiusAndProgressOfTheCut) {
    RoadClass& road = Build();
    struct Case {
        const char* what;
        std::vector<std::vector<TPoint2D>> left, right;
        int32_t cuts, points;
    };
    const TPoint2D a{300, 495}, b{320, 495}, c{340, 495}, d{300, 505}, e{320, 505};
    const std::vector<Case> cases = {
        {"one pair: left + right + 1", {{a, b, c}}, {{d, e}}, 6, 5},
        {"a left outline of one point is skipped", {{a}, {a, b}}, {{d, e}, {d}}, 4, 6},
        {"an empty left outline is skipped", {{}}, {{d, e}}, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TerrainCrossingsType crossings;
        crossings.left.assign(1, PlanOutlineType(1));
        crossings.right.assign(1, PlanOutlineType(1));
        for (size_t n = 0; n < k.left.size(); ++n) {
            PlanOutlineType l(1), r(1);
            l.insert(l.end(), k.left[n].begin(), k.left[n].end());
            r.insert(r.end(), k.right[n].begin(), k.right[n].end());
            crossings.left.push_back(l);
            crossings.right.push_back(r);
        }
        road.terrainCrossings = crossings;
        EXPECT_EQ(road.GetTerrainCrossingPointCount(), k.points);
        TZvProgressRecorder progress;
        EXPECT_EQ(road.CutIntoTerrain(&progress, 4, 3), 3 + k.cuts);
        if (k.cuts > 0) {
            EXPECT_EQ(progress.Calls.front(), "SetPercent 75");
            EXPECT_EQ(progress.Calls.back(), "SetPercent " + std::to_string(100 * (2 + k.cuts) / 4));
        }
        EXPECT_EQ(int32_t(progress.Calls.size()), k.cuts);
    }
}

TEST_F(RoadTerrainCut, RadiusIsTheWidestSectionOverTheWiderSpacingRoundedToEvenPlusOne) {
    RoadClass& road = Build();
    struct Case {
        double dx, dz, width;
        int32_t radius;
    };
    for (const Case& c :
         std::vector<Case>{{10, 20, 30, 3}, {10, 10, 25, 3}, {10, 10, 35, 5}, {10, 10, 14, 2}}) {
        gridDeltaX = c.dx;
        gridDeltaZ = c.dz;
        road.MaxWidth = c.width;
        EXPECT_EQ(road.TerrainCutRadius(), c.radius) << c.dx << " " << c.dz << " " << c.width;
    }
    gridDeltaX = gridDeltaZ = 10;
}

} // namespace
