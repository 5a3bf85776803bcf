// kavro-inspect intersections: the scene's intersections found where its roads cross and made with them,
// one line each and one more per fault.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/intersections/IntersectionTestSupport.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"

namespace isect_test {
namespace {

// An intersection record of an older file: road numbers and the stretch of each.
std::string IntersectionRecord(int place, std::initializer_list<int> roads, double start, double finish) {
    std::string s = "  intersection[" + std::to_string(place) + "] = IntersectionClass\n";
    s += "    roadInIntersection.size = " + std::to_string(roads.size()) + "\n";
    int i = 1;
    for (int road : roads) {
        const std::string k = "[" + std::to_string(i++) + "]";
        s += "    roadInIntersection" + k + " = " + std::to_string(road) + "\n    startDistance" + k + " = " +
             std::to_string(start) + "\n    finishDistance" + k + " = " + std::to_string(finish) + "\n";
    }
    return s + "  end IntersectionClass\n";
}

// kavro-inspect intersections on the scene with the intersection records added to the project.
test_support::InspectResult InspectWithIntersections(std::string scene, const std::string& records) {
    scene.insert(scene.rfind("end ProjectClass"), records);
    test_support::TempFolder folder;
    const std::string file = folder.Path() + "/crossings.rd";
    std::ofstream(file) << scene;
    return test_support::RunInspect("intersections " + file);
}

TEST(KavroInspectIntersections, OneLinePerIntersectionAndOnePerFault) {
    std::vector<road_test::RoadSpec> roads{
        RoadAlong({0, 150, 150}, "road 1"), RoadAlong({90, 150, 150}, "road 2"),
        RoadAlong({0, 150, 150, 1000}, "road 3"), RoadAlong({2, 150, 150, 1000}, "road 4")};
    std::string scene = road_test::SceneText(road_test::SceneSpec{{road_test::DualCarriageway(1)}, roads});
    const test_support::InspectResult r = InspectWithIntersections(
        scene, "  intersection.size = 3\n" + IntersectionRecord(1, {1, 2}, 100, 200) +
                   IntersectionRecord(2, {3, 4}, 100, 200) + IntersectionRecord(3, {1, 9}, 240, 290));
    EXPECT_EQ(r.status, 0);
    // The file's records stand nowhere near a crossing (they give no box): the crossings make their own,
    // and the record of a road the scene lacks is dropped.
    EXPECT_EQ(r.out,
              "intersection 1 roads=2 faults=0 entries=4 exits=4 drivepaths=16 control=none phases=0\n"
              "intersection 2 roads=2 faults=2 entries=0 exits=0 drivepaths=0 control=none phases=0\n"
              "  20400 Invalid Intersection (Road=\"road 3\") Troubles processing median crossings: found no "
              "crossings\n"
              "  20400 Invalid Intersection (Road=\"road 4\") Troubles processing median crossings: found no "
              "crossings\n");
}

// The file's signalled crossing, with its box where the roads cross, survives the regeneration with its
// controller. It carries no contours: it takes the rebuilt road parts, drive paths and outline.
TEST(KavroInspectIntersections, ASignalledIntersectionOfTheFileKeepsItsPhases) {
    std::vector<road_test::RoadSpec> roads{RoadAlong({0, 150, 150}, "road 1"),
                                           RoadAlong({90, 150, 150}, "road 2")};
    std::string scene = road_test::SceneText(road_test::SceneSpec{{road_test::DualCarriageway(1)}, roads});
    std::string record = IntersectionRecord(1, {1, 2}, 100, 200);
    const std::string box = "    min[1] = " + std::to_string(kEast - 8) +
                            "\n    min[2] = 10\n    min[3] = " + std::to_string(kNorth - 8) +
                            "\n    max[1] = " + std::to_string(kEast + 8) +
                            "\n    max[2] = 10\n    max[3] = " + std::to_string(kNorth + 8) + "\n";
    const std::string signals =
        "    typeOfTrafficControl = \"_itcSignals\"\n"
        "    trafficController = TrafficControllerClass\n"
        "      phase = TrafficPhaseClass\n        name = \"east\"\n      end TrafficPhaseClass\n"
        "      phase = TrafficPhaseClass\n        name = \"north\"\n      end TrafficPhaseClass\n"
        "    end TrafficControllerClass\n";
    record.insert(record.find("  end IntersectionClass"), box + signals);
    const test_support::InspectResult r =
        InspectWithIntersections(scene, "  intersection.size = 1\n" + record);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "intersection 1 roads=2 faults=0 entries=4 exits=4 drivepaths=16 control=signals phases=2\n");
}

TEST(KavroInspectIntersections, AnUnreadableSceneIsAnError) {
    const test_support::InspectResult r = test_support::RunInspect("intersections /nonexistent/scene.rd");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
}

} // namespace
} // namespace isect_test
