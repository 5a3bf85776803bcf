/*
 * Turns counter readings into seconds per frame or step, and averages the last 30 paint rates into
 * the status text.
 */
#include "project/FrameClock.h"

#include <cstdio>
#include <numeric>

#include "platform/Clock.h"
#include "platform/ZvAssert.h"

FrameClock::FrameClock() : FrameClock(&platform::PerformanceCounter, platform::PerformanceFrequency()) {}

FrameClock::FrameClock(CounterFunction counter, int64_t frequency)
    : counter_(std::move(counter)), frequency_(frequency) {
    ZV_ASSERT(counter_ && frequency_ > 0, "FrameClock: a counter with a positive frequency");
}

double FrameClock::TakeElapsed(int64_t& stamp) const {
    const int64_t now = Now();
    const int32_t fixed = FixedFrameRate.load();
    // A fixed rate ignores the counter: 25 gives 0.04 s. Otherwise 5,000 ticks at 1,000,000 per
    // second give 0.005 s; the casts keep that fraction.
    const double dt = fixed != 0 ? 1.0 / fixed : double(now - stamp) / double(frequency_);
    stamp = now;
    return dt;
}

std::string FrameClock::PaintFrameRate() {
    const int64_t before = LastPaintStamp;
    const double dt = TakeElapsed(LastPaintStamp);
    ++FrameCounter;
    // Two paints within one counter tick have no measurable rate.
    FrameRates[size_t(FrameCounter % FrameRateSlots)] = LastPaintStamp != before ? 1.0 / dt : 0.0;
    const double sum = std::accumulate(FrameRates.begin(), FrameRates.end(), 0.0);
    // Until 30 paints are recorded the divisor is the number of paints so far: rates of 50, 60 and
    // 70 sum to 180, and 180 / 3 shows 60.0 fps.
    const double average = sum / double(FrameCounter < FrameRateSlots + 1 ? FrameCounter : FrameRateSlots);
    char text[64];
    std::snprintf(text, sizeof text, "%0.1f fps", average);
    return text;
}
