#pragma once
// The demo's scene text with its crossing record at hand, for tests that open the demo as another tool or a
// hand-written file would store it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/demo/DemoOpening.h"

namespace demo_scene {

inline std::string ReadAll(const std::string& file) {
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
    // A reach of 5 m, too short for the crossing's contours to be traced, with the stretches the roads'
    // own crossing gets with that reach (about the same middles), and no contours stored.
    void ShortenReach() {
        for (const std::string k : {"[1]", "[2]"}) {
            const double middle = (Value("startDistance" + k) + Value("finishDistance" + k)) / 2;
            Set(begin, "startDistance" + k, std::to_string(middle - 5));
            Set(begin, "finishDistance" + k, std::to_string(middle + 5));
        }
        scene.insert(begin + std::string("  intersection[1] = IntersectionClass\n").size(),
                     "    intersectionExtent = 5\n");
        DropContours();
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

} // namespace demo_scene
