// kavro-inspect roads and onroad: the scene opened as the program opens it and its roads read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "RoadTestSupport.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::RunInspect;

const std::string kScene = std::string(KAVRO_TEST_DATA) + "/roads/roads.rd";

TEST(KavroInspectRoads, OneLinePerRoad) {
    const test_support::InspectResult r = test_support::RunInspectApart("roads " + kScene);
    // The viaduct is a bridge alone: it cannot be built, and the tool says so apart from its lines.
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "road left out: Road 2 \"Viaduct\": it has fewer than two stations\n");
    // Main: 100 spans of two slopes and two lanes a side, and an end cap of three triangles at either
    // end; its carriageway is 10 m x 1 km.
    EXPECT_EQ(
        r.out,
        "road 1 \"Main\" length=1000.000 stations=101 model=ok triangles=1206 carriageway=10000.00 "
        "bridges=0 tunnels=0\n"
        "road 2 \"Viaduct\" length=400.000 stations=0 model=none triangles=0 carriageway=0.00 bridges=0 "
        "tunnels=0\n"
        "road 3 \"Road 3\" length=972.963 stations=158 model=ok triangles=1890 carriageway=9729.62 "
        "bridges=0 tunnels=0\n");
}

TEST(KavroInspectRoads, RoadNumberUnderEachPoint) {
    const test_support::InspectResult r =
        test_support::RunInspectApart("onroad " + kScene, "41500 -27830\n41500 -27825.1\n41500 -27824.9\n"
                                                          "\n41400 -27700\n41430 -27410\n41430 -27400\n");
    EXPECT_EQ(r.status, 4) << "the viaduct is left out";
    EXPECT_EQ(r.out, "1\n1\n0\n0\n3\n0\n");
    const test_support::InspectResult bad =
        test_support::RunInspectApart("onroad " + kScene, "41500\n41500 -27830\n");
    EXPECT_EQ(bad.status, 1) << "a bad point outranks a road left out";
    EXPECT_EQ(bad.out, "error: invalid point\n1\n");
}

// Opening finds the intersection where two roads cross, and the crossing's stretch is the
// intersection's, no road's; beyond it each road holds its points.
TEST(KavroInspectRoads, ACrossingFoundOnOpeningBelongsToNoRoad) {
    using namespace road_test;
    RoadSpec east = Straight(100, 500, 900, 500, "East"), north = Straight(500, 100, 500, 900, "North");
    east.startHeight = north.startHeight = 0.5;
    const std::string ground = TerrainText(21, 21, 50, 50, [](double, double) { return 0.0; });
    test_support::TempFolder folder;
    const std::string scene = folder.Path() + "/crossing.rd";
    std::ofstream(scene) << SceneText(SceneSpec({DualCarriageway()}, {east, north}, ground));
    const test_support::InspectResult r =
        RunInspect("onroad " + scene, "500 500\n503 500\n300 500\n500 300\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\n0\n1\n2\n");
}

TEST(KavroInspectRoads, CountsBridgesAndTunnels) {
    using namespace road_test;
    RoadSpec road = Straight(kEast, kNorth, kEast + 600, kNorth);
    road.things = {ThingSpec{}, ThingSpec{0, 100, 50, 0, ""}, ThingSpec{0, 300, 50, 0, ""},
                   ThingSpec{1, 450, 100, 0, ""}};
    SectionSpec section = DualCarriageway();
    section.extra = "    tunnelPoints.size = 3\n    tunnelPoints.point[1][1] = -6\n"
                    "    tunnelPoints.point[2][2] = 6\n    tunnelPoints.point[3][1] = 6\n";
    test_support::TempFolder folder;
    // A little ground away from the road: the program opens no scene without one.
    const std::string ground = TerrainText(3, 3, 50, 50, [](double, double) { return 0.0; });
    std::ofstream(folder.Path() + "/structures.rd") << SceneText(SceneSpec({section}, {road}, ground));
    const test_support::InspectResult r = RunInspect("roads " + folder.Path() + "/structures.rd");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" bridges=2 tunnels=1\n"), std::string::npos) << r.out;
}

TEST(KavroInspectRoads, UnreadableScene) {
    test_support::TempFolder folder;
    std::ofstream(folder.Path() + "/bad.rd")
        << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
           "  road.size = -1\nend ProjectClass\n";
    for (const char* command : {"roads ", "onroad "}) {
        const test_support::InspectResult r = RunInspect(command + folder.Path() + "/bad.rd");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
    }
}

} // namespace
