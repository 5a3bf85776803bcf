// Where a road's slopes meet the ground: every station and point over flat, sloped and hilly ground,
// with and without patches, against a recorded table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RoadTestSupport.h"
#include "roads/TerrainProbe.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPolygon.h"

using namespace road_test;
using terrain_test::P;
using terrain_test::PatchesKeys;
using terrain_test::PatchText;

namespace {

const std::string kTable = std::string(KAVRO_TEST_DATA) + "/roads/ground_probe_stations.txt";

double Height(int ground, double x, double z) {
    switch (ground) {
    case 0:
        return 100;
    case 1:
        return 100 + 0.1 * (z - 500);
    default:
        return 100 + 5 * std::sin(x / 37) * std::cos(z / 53) + 2 * std::sin((x + z) / 19);
    }
}

// A square over the road, its large triangles reaching far beyond the cells they are registered in,
// and a long thin one whose middle lies off the road.
std::string Patches() {
    return PatchesKeys(
        {PatchText({{300, 99, 420}, {420, 99, 420}, {420, 99, 580}, {300, 99, 580}, {360, 101, 500}}, 4),
         PatchText({{150, 102, 505}, {750, 102, 505}, {450, 101, 640}}, 3)});
}

struct Case {
    int ground;
    double slopes;
    bool patches;
};

class GroundProbe : public RoadTest {
protected:
    // Every station's distance and points of a 400 m road along x at z = 500, at height 100.
    std::string Stations(const Case& c) {
        SectionSpec section = DualCarriageway();
        section.extra = "    bankingAngle = " + std::to_string(c.slopes) +
                        "\n    cuttingAngle = " + std::to_string(c.slopes) + "\n";
        const std::string ground =
            TerrainText(101, 101, 10, 10, [&](double x, double z) { return Height(c.ground, x, z); }) +
            (c.patches ? Patches() : std::string());
        ProjectClass& p = Read(SceneSpec{{section}, {Straight(200, 500, 600, 500)}, ground});
        if (p.groundPatchs) p.groundPatchs->RebuildPatches();
        bool moved = false;
        p.GenerateRoads(nullptr, 7, moved);
        const RoadClass& road = Road();
        std::ostringstream s;
        s << "road ground " << c.ground << " slopes " << c.slopes << " patches " << c.patches << " stations "
          << road.ModelCount() << "\n";
        char buffer[64];
        for (int32_t i = 1; i <= road.ModelCount(); ++i) {
            const RoadModelType& m = road.models[size_t(i)];
            std::snprintf(buffer, sizeof buffer, "%.17g", m.distance);
            s << buffer;
            for (const ZvPointType& q : m.points) {
                std::snprintf(buffer, sizeof buffer, " %.9g %.9g %.9g", q.x, q.y, q.z);
                s << buffer;
            }
            s << "\n";
        }
        return s.str();
    }
};

TEST_F(GroundProbe, StationsAndPointsMatchTheRecordedTable) {
    const Case cases[] = {{0, 0, false},  {0, 45, false}, {1, 0, false}, {1, 45, false}, {2, 0, false},
                          {2, 45, false}, {0, 45, true},  {1, 45, true}, {2, 45, true},  {2, 0, true}};
    std::string all;
    for (const Case& c : cases)
        all += Stations(c);
    if (std::getenv("KAVRO_RECORD_GROUND_PROBE")) {
        std::ofstream(kTable) << all;
        GTEST_SKIP() << "recorded " << kTable;
    }
    std::ifstream file(kTable);
    ASSERT_TRUE(file) << kTable;
    std::stringstream expected;
    expected << file.rdbuf();
    // Line by line, so that a failure names the road and the station.
    std::istringstream want(expected.str()), got(all);
    std::string a, b, road;
    int line = 0;
    while (std::getline(want, a)) {
        ++line;
        ASSERT_TRUE(std::getline(got, b)) << "missing line " << line << ": " << a;
        if (a.rfind("road ", 0) == 0) road = a;
        ASSERT_EQ(a, b) << road << ", line " << line;
    }
    EXPECT_FALSE(std::getline(got, b)) << "extra line: " << b;
}

// A level probe over level ground meets nothing there, and whole squares of cells are passed by on that
// account; what stands in such a square must still be met: a corner written after the ground was built,
// and a patch over it. The probes start in cell (26, 51); the nearest rings are searched apart from the
// rest, so one bump stands in the first cell of the ring that follows them, (30, 55).
TEST_F(GroundProbe, LevelProbesMeetWhatStandsOnLevelGround) {
    struct Probe {
        const char* what;
        bool patches;
        int corner;      // the grid corner raised to 105: 0 none, 1 (31, 51), 2 (31, 56)
        float height;    // of the level probe
        double toX, toZ; // where it goes, from (255, 505)
        bool meets;
        double fromX, upToX; // where along x the hit lies
    };
    const Probe probes[] = {
        {"level ground alone, in its plane", false, 0, 100, 455, 505, false, 0, 0},
        {"level ground alone, above it", false, 0, 101, 455, 505, false, 0, 0},
        {"a corner raised after the build", false, 1, 101, 455, 505, true, 290, 300},
        {"a corner raised where the nearest rings end", false, 2, 101, 355, 605, true, 291, 293},
        {"a patch over level ground", true, 0, 100, 455, 505, true, 300, 360},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const std::string ground = TerrainText(101, 101, 10, 10, [](double, double) { return 100; }) +
                                   (p.patches ? Patches() : std::string());
        ProjectClass& project = Read(SceneSpec{{DualCarriageway()}, {Straight(200, 200, 600, 200)}, ground});
        if (project.groundPatchs) project.groundPatchs->RebuildPatches();
        ASSERT_TRUE(project.terrain->BasePristine());
        // As an editor writes a corner.
        if (p.corner == 1) project.terrain->Vertex(31, 51).position.y = 105;
        if (p.corner == 2) project.terrain->Vertex(31, 56).position.y = 105;
        const ZvPointType q{255, p.height, 505, 1}, far{float(p.toX), p.height, float(p.toZ), 1};
        PolygonClass* polygon = nullptr;
        ZvPointType hit{};
        const bool met = ProbeTerrainAround(q, far, far, polygon, hit);
        ASSERT_EQ(met, p.meets);
        if (!met) continue;
        ASSERT_NE(polygon, nullptr);
        EXPECT_GE(hit.x, p.fromX);
        EXPECT_LE(hit.x, p.upToX);
        EXPECT_NEAR(hit.y, p.height, 1e-3);
    }
    // From far beyond the ground there is nothing to meet.
    const ZvPointType away{1e12f, 100, 1e12f, 1}, down{1e12f, -900, 1e12f, 1};
    PolygonClass* polygon = nullptr;
    ZvPointType hit{};
    EXPECT_FALSE(ProbeTerrainAround(away, down, down, polygon, hit));
    EXPECT_EQ(polygon, nullptr);
}

} // namespace
