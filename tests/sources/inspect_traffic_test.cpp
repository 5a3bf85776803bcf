// kavro-inspect traffic on the demo scene.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/demo/DemoOpening.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"

namespace {

// The pattern below accepts digits only, so -1 can only mean that nothing was read.
struct TrafficLine {
    long long cars = -1, spawned = -1, finished = -1, updates = -1;
};

// The whole output must match, up to its final newline, so an extra message fails the parse. The
// ups figure is matched but not captured, which keeps it out of the comparison of runs.
bool Parse(const std::string& out, TrafficLine& line) {
    static const std::regex format(R"(cars=(\d+) spawned=(\d+) finished=(\d+) updates=(\d+) ups=\d+\n)");
    std::smatch m;
    if (!std::regex_match(out, m, format)) return false;
    line = {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])};
    return true;
}

TEST(InspectTraffic, RunsTheDemoFromItsSeedAndLosesNoCar) {
    test_support::TempFolder work;
    const std::string scene = demo_scene::UnpackPackage(
        demo_scene::DemoPackage(std::string(KAVRO_TEST_DATA) + "/../.."), work.Path());
    TrafficLine first, again;
    const test_support::InspectResult a =
        test_support::RunInspect("traffic " + scene + " --seconds 60 --seed 5");
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_TRUE(Parse(a.out, first)) << a.out;
    EXPECT_GE(first.spawned, 1);
    // Each spawned car is either still present or finished; a car dropped in any other way would
    // break this sum.
    EXPECT_EQ(first.cars + first.finished, first.spawned);
    EXPECT_GE(first.updates, first.cars);
    // The options are swapped here, so the run also shows that their order does not matter.
    const test_support::InspectResult b =
        test_support::RunInspect("traffic " + scene + " --seed 5 --seconds 60");
    ASSERT_TRUE(Parse(b.out, again)) << b.out;
    EXPECT_EQ(again.spawned, first.spawned);
    EXPECT_EQ(again.updates, first.updates);
    EXPECT_EQ(again.finished, first.finished);
}

// The exit status separates two failures: 2 with the usage text for a malformed command, 1 with a
// message beginning "error: " for a well-formed one whose file cannot be opened.
TEST(InspectTraffic, BadArgumentsGiveTheUsage) {
    for (const char* args :
         {"traffic x.rd", "traffic x.rd --seconds", "traffic x.rd --seconds -1", "traffic x.rd --seconds 2s",
          "traffic x.rd --seconds 5 --seed -3", "traffic x.rd --seconds 5 --speed 3"}) {
        const test_support::InspectResult r = test_support::RunInspect(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("kavro-inspect traffic FILE --seconds S [--seed N]"), std::string::npos) << args;
    }
    const test_support::InspectResult missing =
        test_support::RunInspect("traffic /nonexistent.rd --seconds 1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.rfind("error: ", 0), 0u) << missing.out;
}

} // namespace
