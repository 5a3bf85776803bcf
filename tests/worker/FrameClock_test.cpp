// Frame times and the frame-rate text of the status bar.
#include <gtest/gtest.h>

#include <string>

#include "project/FrameClock.h"
#include "tests/worker/WorkerTestSupport.h"

namespace worker_test {
namespace {

// Paints n frames, each ms milliseconds after the one before; answers the last text.
std::string PaintFrames(FrameClock& clock, ManualCounter& counter, int n, int64_t ms) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        counter.ticks += ms;
        text = clock.PaintFrameRate();
    }
    return text;
}

TEST(FrameClock, AFixedRateShowsItselfWhateverTheRealTime) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    clock.FixedFrameRate = 25;
    EXPECT_EQ(PaintFrames(clock, counter, 40, 3), "25.0 fps");
    EXPECT_EQ(PaintFrames(clock, counter, 5, 700), "25.0 fps");
    counter.ticks += 1234;
    EXPECT_DOUBLE_EQ(clock.FrameTime(), 0.04);
}

TEST(FrameClock, TheAverageDividesByTheFramesSoFarUntilThereAreThirty) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    clock.ResetPaintClock();
    EXPECT_EQ(PaintFrames(clock, counter, 1, 10), "100.0 fps");
    EXPECT_EQ(PaintFrames(clock, counter, 27, 10), "100.0 fps");
    // The 29th and 30th frames still divide by the frames so far.
    EXPECT_EQ(PaintFrames(clock, counter, 1, 10), "100.0 fps");
    EXPECT_EQ(PaintFrames(clock, counter, 1, 10), "100.0 fps");
    // From the 31st frame on the oldest slot is replaced and the sum divided by 30.
    EXPECT_EQ(PaintFrames(clock, counter, 1, 20), "98.3 fps");
    EXPECT_EQ(PaintFrames(clock, counter, 14, 20), "75.0 fps");
    EXPECT_EQ(PaintFrames(clock, counter, 15, 20), "50.0 fps");
}

TEST(FrameClock, APaintWithinTheSameCounterTickRecordsNoRate) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    clock.ResetPaintClock();
    EXPECT_EQ(PaintFrames(clock, counter, 1, 100), "10.0 fps");
    EXPECT_EQ(PaintFrames(clock, counter, 1, 0), "5.0 fps");
    EXPECT_EQ(clock.FrameRates[2], 0.0);
    EXPECT_EQ(clock.FrameCounter, 2);
}

TEST(FrameClock, AFrameCoversTheTimeSinceTheLastFrameOrTheReset) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    counter.ticks = 1000;
    clock.ResetFrameClock();
    counter.ticks = 1016;
    EXPECT_DOUBLE_EQ(clock.FrameTime(), 0.016);
    counter.ticks = 1050;
    EXPECT_DOUBLE_EQ(clock.FrameTime(), 0.034);
    // A resumed movement measures from its reset, not from the frame before the pause.
    counter.ticks = 9000;
    clock.ResetFrameClock();
    EXPECT_DOUBLE_EQ(clock.FrameTime(), 0.0);
    EXPECT_EQ(clock.LastFrameStamp, 9000);
}

} // namespace
} // namespace worker_test
