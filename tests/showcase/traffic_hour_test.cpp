// An hour of the showcase's traffic, stepped by the worker as the program steps it.
#include <gtest/gtest.h>

#include <algorithm>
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
// through. Bodies of cars on different ways do not overlap but where the traffic still lets them: the
// 10.5 m bus turning beside a car in a crossing, by less than 0.3 m, once or twice an hour.
TEST_F(ShowcaseSuite, AnHourOfTrafficLosesNoCarAndKeepsMoving) {
    const test_support::InspectResult r =
        test_support::RunInspect("traffic " + scene + " --seconds 3600 --seed 7 --check");
    static const std::regex format(R"(cars=(\d+) spawned=(\d+) finished=(\d+) updates=(\d+) ups=\d+\n)"
                                   R"(check collisions=(\d+) red=0 lost=0 nan=0 overlaps=\d+ through=(\d+)\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, format)) << r.out;
    const long long collisions = std::stoll(m[5]);
    ASSERT_EQ(r.status, collisions ? 3 : 0) << r.out;
    static const std::regex collision(R"(collision t=\S+ cars=\S+ distance=\S+ depth=(\S+) lengths=(\S+),(\S+) )");
    long long listed = 0;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), collision), end; it != end; ++it, ++listed) {
        const std::smatch& c = *it;
        EXPECT_GE(std::max(std::stod(c[2]), std::stod(c[3])), 10.0) << c.str();
        EXPECT_LT(std::stod(c[1]), 0.3) << c.str();
    }
    EXPECT_EQ(listed, collisions);
    EXPECT_LE(collisions, 2) << r.out;
    const long long cars = std::stoll(m[1]), spawned = std::stoll(m[2]), finished = std::stoll(m[3]);
    EXPECT_EQ(cars + finished, spawned);
    // The generators at the road ends and on the on-ramp make about 1,600 cars an hour.
    EXPECT_GT(spawned, 1000);
    EXPECT_GT(finished, spawned * 9 / 10);
    // The checker saw the cars cross: it followed them through the crossings.
    EXPECT_GT(std::stoll(m[6]), spawned);
    // Bumpers overlap only where a generator starts a car close behind a long one.
    EXPECT_EQ(r.out.find("where=lane"), std::string::npos) << r.out;
}

} // namespace
