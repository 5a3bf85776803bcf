// The showcase's traffic (ramps, a lane drop, road works, crossings) from one seed must give the
// fingerprint recorded for the package as its script writes it now: a change to the traffic step that
// moves any car fails here. A change to the package records it again.
#include <gtest/gtest.h>

#include "tests/demo/TrafficFingerprint.h"
#include "tests/showcase/ShowcaseSuite.h"

namespace {

// A scene of its own: the other tests leave the signals where their traffic stopped.
class ShowcaseTrafficFingerprint : public showcase::ShowcaseSuite {};

TEST_F(ShowcaseTrafficFingerprint, EveryCarDoesWhatItDidBefore) {
    const demo_scene::TrafficPrint print = demo_scene::FingerprintTraffic(*project, 7, 600 * 5);
    EXPECT_GT(print.finished, 0);
    EXPECT_EQ(print.hash, 0x4d4d52af1435d935u) << print;
}

} // namespace
