// An hour of the showcase's traffic, stepped by the worker as the program steps it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/InspectRun.h"

namespace {

using showcase::ShowcaseSuite;

// Every car a generator made is still on the roads or has been taken off them (the count adds up), and
// the crossings, ramps and road works do not lock up: nearly every car gets through.
TEST_F(ShowcaseSuite, AnHourOfTrafficLosesNoCarAndKeepsMoving) {
    const test_support::InspectResult r =
        test_support::RunInspect("traffic " + scene + " --seconds 3600 --seed 7");
    ASSERT_EQ(r.status, 0) << r.out;
    static const std::regex format(R"(cars=(\d+) spawned=(\d+) finished=(\d+) updates=(\d+) ups=\d+\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, format)) << r.out;
    const long long cars = std::stoll(m[1]), spawned = std::stoll(m[2]), finished = std::stoll(m[3]);
    EXPECT_EQ(cars + finished, spawned);
    // The generators at the road ends and on the on-ramp make about 1,600 cars an hour.
    EXPECT_GT(spawned, 1000);
    EXPECT_GT(finished, spawned * 9 / 10);
}

} // namespace
