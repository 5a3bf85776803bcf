// kavro-inspect height: the terrain read through the real code, one height per input line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/InspectRun.h"

namespace {

using test_support::RunInspect;
using RunResult = test_support::InspectResult;

const std::string kTerrain = std::string(KAVRO_TEST_DATA) + "/terrain/";

TEST(KavroInspectHeight, AnswersTheModelHeightsWithFourDecimals) {
    std::ifstream table(kTerrain + "height_table.txt");
    std::string line, input;
    std::vector<double> expected;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        // The coordinates stay text so that each query carries the table's own spelling, not a
        // reprinted double.
        std::string x, z;
        double h;
        in >> x >> z >> h;
        input += x + " " + z + "\n";
        expected.push_back(h);
    }
    // The tail adds an empty line and one of two spaces; neither may produce output.
    const RunResult r = RunInspect("height " + kTerrain + "height_grid.rd", input + "\n  \n");
    EXPECT_EQ(r.status, 0);
    std::istringstream out(r.out);
    size_t k = 0;
    while (std::getline(out, line)) {
        // Must stop the test here, since a surplus output line would index past the end of
        // expected.
        ASSERT_LT(k, expected.size()) << line;
        const size_t dot = line.find('.');
        ASSERT_NE(dot, std::string::npos) << line;
        // For "99.7000" the dot is at 2 and the size is 7, so 7 - 2 - 1 = 4 decimals.
        EXPECT_EQ(line.size() - dot - 1, 4u) << line;
        EXPECT_NEAR(std::stod(line), expected[k], 1e-3) << "line " << k + 1;
        ++k;
    }
    EXPECT_EQ(k, expected.size()) << "one line per query, blank lines skipped";
}

TEST(KavroInspectHeight, ReportsErrorsAsReadDoes) {
    RunResult r =
        RunInspect("height " + kTerrain + "height_grid.rd", "12.5 7\n1e300 0\nx 1\n1 2 3\n-12.5 -0.0\n");
    // One bad line is enough for status 1, yet each query still gets its own output line and the
    // last is answered after three errors.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "99.7000\nerror: Range check error\nerror: invalid point\nerror: invalid point\n0.0000\n");
    r = RunInspect("height " + kTerrain + "no-such-file.rd", "1 1\n");
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    r = RunInspect("height " + std::string(KAVRO_TEST_DATA) + "/scenes/truncated.rd", "");
    EXPECT_EQ(r.out, "error: end of file, ProjectClass: invalid file\n");
    r = RunInspect("height", "");
    EXPECT_EQ(r.status, 2);
}

} // namespace
