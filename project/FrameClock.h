#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The control's frame timing: how much time a frame covers, the frame-rate text of the status bar,
// and the stamps that movement resets so that a resumed frame measures no jump. The control form owns
// one and hands it to its traffic worker, which reads the fixed rate and the counter from it.
// Everything but FixedFrameRate and Now() belongs to the user-interface thread.
class FrameClock {
public:
    using CounterFunction = std::function<int64_t()>;
    // The performance counter and its ticks per second; tests pass their own counter (it must be safe to
    // read from the worker thread too).
    FrameClock();
    FrameClock(CounterFunction counter, int64_t frequency);

    // Frames per second of a fixed-rate run; 0 = measure real time. Scripts set it while the worker
    // reads it.
    std::atomic<int32_t> FixedFrameRate{0};
    int64_t LastFrameStamp = 0;
    int64_t LastPaintStamp = 0;
    int64_t FrameCounter = 0;
    static constexpr int FrameRateSlots = 30;
    std::array<double, FrameRateSlots> FrameRates{};

    int64_t Now() const { return counter_(); }
    int64_t Frequency() const { return frequency_; }
    // Seconds from a stamp to now, or the fixed frame time when a fixed rate is set; the stamp becomes
    // now. The frame and the worker's step measure their time alike.
    double TakeElapsed(int64_t& stamp) const;

    // The camera set-up of a frame (OpenGLSetupCamera): the seconds this frame covers.
    double FrameTime() { return TakeElapsed(LastFrameStamp); }
    // The paint of a frame (OpenGLPaint): records this frame's rate and answers the average of the
    // last 30 painted frames as the status bar shows it, "%0.1f fps".
    std::string PaintFrameRate();
    // Where movement starts or resumes, so that the next frame measures no pause.
    void ResetFrameClock() { LastFrameStamp = Now(); }
    // Where a navigation mode is left.
    void ResetPaintClock() { LastPaintStamp = Now(); }

private:
    CounterFunction counter_;
    int64_t frequency_;
};
