// The demo's signalled crossing as a scene of another tool, or one written by hand, stores it: its record
// (stretches, box, controller) without what its make derives, or with an outline no make draws. Opened as
// the program opens it, the crossing is made and linked, and its cars take its drive paths.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/demo/DemoText.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/TrafficCheckVerdict.h"

namespace {

enum class Stored { WithoutContours, TwistedOutline };

std::string StoredScene(const test_support::TempFolder& work, Stored how) {
    demo_scene::DemoText demo(work.Path());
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
    demo_scene::DemoText demo(work.Path());
    demo.ShortenReach();
    const test_support::InspectResult r =
        test_support::RunInspect("intersections " + demo.Write(work.Path(), "Short.rd"));
    EXPECT_EQ(r.status, 0);
    static const std::regex format(
        R"(^intersection 1 roads=2 faults=(\d+) entries=0 exits=0 drivepaths=0 control=signals phases=2\n)"
        R"((  204\d\d Invalid Intersection [^\n]*\n)+$)");
    EXPECT_TRUE(std::regex_match(r.out, format)) << r.out;
}

} // namespace
