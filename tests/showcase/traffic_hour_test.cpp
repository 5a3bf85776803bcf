// An hour of the showcase's traffic, stepped by the worker as the program steps it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/InspectRun.h"

namespace {

using showcase::ShowcaseSuite;

// Every car a generator made is still on the roads or has been taken off them (the count adds up), the
// checker after every step finds no two cars in one place (in one lane only a car just started at the
// lane's start behind a long one), none over a red stop line, none off its curve's queue and no number
// that is not finite, and the crossings, ramps and road works do not lock up: nearly every car gets
// through.
TEST_F(ShowcaseSuite, AnHourOfTrafficLosesNoCarAndKeepsMoving) {
    const test_support::InspectResult r =
        test_support::RunInspect("traffic " + scene + " --seconds 3600 --seed 7 --check");
    ASSERT_EQ(r.status, 0) << r.out;
    static const std::regex format(R"(cars=(\d+) spawned=(\d+) finished=(\d+) updates=(\d+) ups=\d+\n)"
                                   R"(check collisions=0 red=0 lost=0 nan=0 overlaps=\d+ through=(\d+)\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, format)) << r.out;
    const long long cars = std::stoll(m[1]), spawned = std::stoll(m[2]), finished = std::stoll(m[3]);
    EXPECT_EQ(cars + finished, spawned);
    // The generators at the road ends and on the on-ramp make about 1,600 cars an hour.
    EXPECT_GT(spawned, 1000);
    EXPECT_GT(finished, spawned * 9 / 10);
    // The checker saw the cars cross: it followed them through the crossings.
    EXPECT_GT(std::stoll(m[5]), spawned);
    // Bumpers overlap only where a generator starts a car close behind a long one.
    EXPECT_EQ(r.out.find("where=lane"), std::string::npos) << r.out;
}

} // namespace
