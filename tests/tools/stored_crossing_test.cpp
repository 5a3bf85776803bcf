// The demo's signalled crossing as a scene of another tool, or one written by hand, stores it: its record
// (stretches, box, controller) without what its make derives, or with an outline no make draws. Opened as
// the program opens it, the crossing is made and linked, and its cars take its drive paths.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/demo/DemoOpening.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/TrafficCheckVerdict.h"

namespace {

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's scene text, and where its crossing record begins and ends.
struct DemoText {
    std::string scene;
    size_t begin = 0;
    explicit DemoText(const std::string& folder) {
        scene = ReadAll(demo_scene::UnpackPackage(
            demo_scene::DemoPackage(std::string(KAVRO_TEST_DATA) + "/../.."), folder));
        begin = scene.find("  intersection[1] = IntersectionClass\n");
    }
    size_t End() const { return scene.find("  end IntersectionClass\n", begin); }
    // The number after "key = " in the crossing record.
    double Value(const std::string& key) const {
        const size_t at = scene.find("    " + key + " = ", begin);
        EXPECT_LT(at, End()) << key;
        return std::stod(scene.substr(at + key.size() + 7));
    }
    // The line "key = ..." of the record, from `from` on, given the value.
    void Set(size_t from, const std::string& key, const std::string& value) {
        const size_t at = scene.find(key + " = ", from);
        ASSERT_LT(at, End()) << key;
        scene.replace(at, scene.find('\n', at) - at, key + " = " + value);
    }
    // Everything from the first contour list to the record's end goes.
    void DropContours() {
        const size_t contours = scene.find("    center.size = ", begin);
        ASSERT_LT(contours, End());
        scene.erase(contours, End() - contours);
    }
    // The first carriageway contour's middle third of control points turned over about the centre of the
    // box: the outline crosses the median line and itself.
    void TwistOutline() {
        const double cx = (Value("min[1]") + Value("max[1]")) / 2, cz = (Value("min[3]") + Value("max[3]")) / 2;
        const size_t contour = scene.find("    road[1] = IntersectionContourClass\n", begin);
        ASSERT_LT(contour, End());
        const size_t count = scene.find("arrayCount = ", contour);
        const int n = std::stoi(scene.substr(count + 13));
        ASSERT_GE(n, 6);
        for (int k = n / 3 + 1; k <= 2 * n / 3; ++k) {
            const size_t item = scene.find("arrayItem[" + std::to_string(k) + "] = ", contour);
            ASSERT_LT(item, End());
            const double x = std::stod(scene.substr(scene.find("position[1] = ", item) + 14));
            const double z = std::stod(scene.substr(scene.find("position[3] = ", item) + 14));
            Set(item, "position[1]", std::to_string(2 * cx - x));
            Set(item, "position[3]", std::to_string(2 * cz - z));
        }
    }
    // A copy of the North road 150 m east of it: a second crossing of the East road, after the stored one
    // in the list of intersections, found where the roads cross.
    void AddThirdRoad() {
        const size_t road = scene.find("  road = RoadClass\n    name = \"North Road\"\n");
        ASSERT_NE(road, std::string::npos);
        const std::string last = "  end RoadClass\n";
        const size_t after = scene.find(last, road) + last.size();
        std::string copy = scene.substr(road, after - road);
        copy.replace(copy.find("North Road"), 10, "Third Road");
        const double x = std::stod(copy.substr(copy.find("p_point[1] = ") + 13));
        for (size_t at = copy.find("p_point[1] = "); at != std::string::npos;
             at = copy.find("p_point[1] = ", at + 1))
            copy.replace(at, copy.find('\n', at) - at, "p_point[1] = " + std::to_string(x + 150));
        scene.insert(after, copy);
        const std::string count = "  road.size = 2\n";
        ASSERT_NE(scene.find(count), std::string::npos);
        scene.replace(scene.find(count), count.size(), "  road.size = 3\n");
        begin = scene.find("  intersection[1] = IntersectionClass\n");
    }
    std::string Write(const std::string& folder, const std::string& name) const {
        const std::string file = folder + "/" + name;
        std::ofstream(file, std::ios::binary) << scene;
        return file;
    }
};

enum class Stored { WithoutContours, TwistedOutline };

std::string StoredScene(const test_support::TempFolder& work, Stored how) {
    DemoText demo(work.Path());
    if (how == Stored::WithoutContours)
        demo.DropContours();
    else
        demo.TwistOutline();
    demo.AddThirdRoad();
    return demo.Write(work.Path(), "Stored.rd");
}

class StoredCrossing : public ::testing::TestWithParam<std::pair<Stored, int>> {};

// Made from the roads, signals kept, and the crossing after it linked too: no two cars in one place, none
// over its line on red, none lost, and the cars of all the roads through the crossings.
TEST_P(StoredCrossing, IsMadeLinkedAndDrivenThrough) {
    test_support::TempFolder work;
    const std::string scene = StoredScene(work, GetParam().first);
    const test_support::InspectResult made = test_support::RunInspect("intersections " + scene);
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.out,
              "intersection 1 roads=2 faults=0 entries=4 exits=4 drivepaths=16 control=signals phases=2\n"
              "intersection 2 roads=2 faults=0 entries=4 exits=4 drivepaths=16 control=none phases=0\n");
    const test_support::InspectResult r = test_support::RunInspect(
        "traffic " + scene + " --seconds 3600 --seed " + std::to_string(GetParam().second) + " --check");
    // Six road ends send 300 cars an hour each; those of the East road pass both crossings.
    traffic_check::ExpectNoFaultsAndCarsThrough(r, 2000);
}

INSTANTIATE_TEST_SUITE_P(Scenes, StoredCrossing,
                         ::testing::Values(std::pair{Stored::WithoutContours, 1},
                                           std::pair{Stored::WithoutContours, 2},
                                           std::pair{Stored::WithoutContours, 3},
                                           std::pair{Stored::TwistedOutline, 1}),
                         [](const auto& info) {
                             return std::string(info.param.first == Stored::WithoutContours ? "WithoutContours"
                                                                                             : "TwistedOutline") +
                                    "Seed" + std::to_string(info.param.second);
                         });

// A stored crossing whose reach (5 m) is too short for its contours to be traced: it is reported failed,
// with no entry points and no drive paths, and keeps its controller.
TEST(StoredCrossingThatFails, IsReportedFailedWithoutPaths) {
    test_support::TempFolder work;
    DemoText demo(work.Path());
    // The stretches the roads' own crossing gets with that reach, about the same middles.
    for (const std::string k : {"[1]", "[2]"}) {
        const double middle = (demo.Value("startDistance" + k) + demo.Value("finishDistance" + k)) / 2;
        demo.Set(demo.begin, "startDistance" + k, std::to_string(middle - 5));
        demo.Set(demo.begin, "finishDistance" + k, std::to_string(middle + 5));
    }
    demo.scene.insert(demo.begin + std::string("  intersection[1] = IntersectionClass\n").size(),
                      "    intersectionExtent = 5\n");
    demo.DropContours();
    const test_support::InspectResult r =
        test_support::RunInspect("intersections " + demo.Write(work.Path(), "Short.rd"));
    EXPECT_EQ(r.status, 0);
    static const std::regex format(
        R"(^intersection 1 roads=2 faults=(\d+) entries=0 exits=0 drivepaths=0 control=signals phases=2\n)"
        R"((  204\d\d Invalid Intersection [^\n]*\n)+$)");
    EXPECT_TRUE(std::regex_match(r.out, format)) << r.out;
}

} // namespace
