// kavro-inspect traffic --check on the demo scene: an hour of its traffic, checked after every step.
#include <gtest/gtest.h>

#include <string>

#include "tests/demo/DemoOpening.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/TrafficCheckVerdict.h"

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
    // Four roads in at 300 cars an hour each: over 1,000 cars an hour pass the crossing.
    traffic_check::ExpectNoFaultsAndCarsThrough(r, 1000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DemoHour, ::testing::Values(1, 2, 3));

} // namespace
