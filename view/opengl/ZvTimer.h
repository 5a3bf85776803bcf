#pragma once
#include <cstdint>
#include <functional>

// The application's idle hook: renders as fast as the message loop turns
// while anything animates, and lets the loop wait for the next message
// otherwise.
class ZvTimerClass {
public:
    using TMethod = std::function<void()>;
    // Installs itself as the application's idle handler, replacing any other.
    ZvTimerClass(TMethod idleEvent, TMethod tick);
    ~ZvTimerClass();
    ZvTimerClass(const ZvTimerClass&) = delete;
    ZvTimerClass& operator=(const ZvTimerClass&) = delete;

    bool ContinuousAnimation = false;
    bool CameraAnimation = false;

    // One idle pass; false (not done: call again at once) while a flag is set.
    bool AppIdle();

private:
    TMethod idleEvent_;
    TMethod tick_;
    uint64_t token_ = 0;
};
