#pragma once
// The verdict on a run of kavro-inspect traffic --check: its last line read, and every count that names a
// fault zero.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/InspectRun.h"

namespace traffic_check {

// No two cars closer than a car's width unless one follows the other in a lane, none over its line on red,
// none lost, none with a value that is not a number; and more than `through` cars left a crossing.
inline void ExpectNoFaultsAndCarsThrough(const test_support::InspectResult& r, int through) {
    static const std::regex format(R"(check collisions=(\d+) red=(\d+) lost=(\d+) nan=(\d+) overlaps=(\d+) )"
                                   R"(through=(\d+)\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, format)) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(m[1], "0") << "cars in one place:\n" << r.out;
    EXPECT_EQ(m[2], "0") << "cars on red:\n" << r.out;
    EXPECT_EQ(m[3], "0") << "cars lost:\n" << r.out;
    EXPECT_EQ(m[4], "0") << "values not a number:\n" << r.out;
    EXPECT_GT(std::stoi(m[6]), through) << r.out;
}

} // namespace traffic_check
