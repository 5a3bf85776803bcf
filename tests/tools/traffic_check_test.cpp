// kavro-inspect traffic --check on the demo scene: an hour of its traffic, checked after every step.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/demo/DemoOpening.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"

namespace {

class DemoHour : public ::testing::TestWithParam<int> {};

// No two cars closer than a car's width unless one follows the other in a lane, none over its line on
// red, none lost, none with a value that is not a number; and the crossing keeps flowing.
TEST_P(DemoHour, NoCarsInOnePlaceNoneOnRedNoneLost) {
    test_support::TempFolder work;
    const std::string scene = demo_scene::UnpackPackage(
        demo_scene::DemoPackage(std::string(KAVRO_TEST_DATA) + "/../.."), work.Path());
    const test_support::InspectResult r = test_support::RunInspect(
        "traffic " + scene + " --seconds 3600 --seed " + std::to_string(GetParam()) + " --check");
    static const std::regex format(R"(check collisions=(\d+) red=(\d+) lost=(\d+) nan=(\d+) overlaps=(\d+) )"
                                   R"(through=(\d+)\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, format)) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(m[1], "0") << "cars in one place:\n" << r.out;
    EXPECT_EQ(m[2], "0") << "cars on red:\n" << r.out;
    EXPECT_EQ(m[3], "0") << "cars lost:\n" << r.out;
    EXPECT_EQ(m[4], "0") << "values not a number:\n" << r.out;
    // Four roads in at 300 cars an hour each: over 1,000 cars an hour pass the crossing.
    EXPECT_GT(std::stoi(m[6]), 1000) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DemoHour, ::testing::Values(1, 2, 3));

} // namespace
