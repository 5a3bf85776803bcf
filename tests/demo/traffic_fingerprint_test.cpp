// The traffic step is made faster without changing what any car does: runs from a table of seeds on the
// demo and on the traffic benchmark's grid must give the fingerprints recorded before the faster code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/demo/DemoSuite.h"
#include "tests/demo/TrafficFingerprint.h"

namespace {

struct SeedRun {
    uint32_t seed;
    int32_t seconds;
    uint64_t hash;
};

void ExpectRuns(ProjectClass& project, std::initializer_list<SeedRun> runs) {
    for (const SeedRun& run : runs) {
        const demo_scene::TrafficPrint print =
            demo_scene::FingerprintTraffic(project, run.seed, run.seconds * 5);
        EXPECT_GT(print.finished, 0) << "seed " << run.seed;
        EXPECT_EQ(print.hash, run.hash) << "seed " << run.seed << ": " << print;
    }
}

class DemoTrafficFingerprint : public demo_scene::DemoSuite {};

TEST_F(DemoTrafficFingerprint, EveryCarDoesWhatItDidBefore) {
    ExpectRuns(*project,
               {{1, 900, 0x150f2c22921ca031}, {5, 900, 0x6dd47c8c0782b532}, {9, 900, 0xdb157dac0651901a}});
}

// The benchmark's 6 x 6 grid of signalled crossings, two lanes each way, busy: queues at every light.
// Opened and closed as the demo's suite is, from a package of its own.
class GridTrafficFingerprint : public demo_scene::DemoSuite {
protected:
    static void SetUpTestSuite() {
        StartProgramOffscreen();
        work = new test_support::TempFolder;
        const std::string root = std::string(KAVRO_TEST_DATA) + "/../..";
        const std::string package = work->Path() + "/TrafficGrid.zip";
        ASSERT_EQ(
            std::system(("python3 " + root + "/data/demo/make_demo.py --traffic-grid " + package).c_str()),
            0);
        project = demo_scene::OpenAndGenerate(demo_scene::UnpackPackage(package, work->Path())).release();
    }
    void SetUp() override {
        ASSERT_TRUE(project);
        DemoSuite::SetUp();
    }
};

TEST_F(GridTrafficFingerprint, EveryCarDoesWhatItDidBefore) {
    ExpectRuns(*project, {{1, 240, 0x0efa8da3aeff1e3e}, {2, 240, 0x1abeea0c68106529}});
}

} // namespace
