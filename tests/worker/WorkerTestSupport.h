#pragma once
// Cars and clocks for driving the traffic worker from tests.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "project/FrameClock.h"
#include "traffic/CarInstanceClass.h"

namespace worker_test {

// A counter the test moves by hand, in milliseconds.
struct ManualCounter {
    std::atomic<int64_t> ticks{0};
    FrameClock Clock() {
        return FrameClock([this] { return ticks.load(); }, 1000);
    }
};

// A gate a car's move can stop at until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitReached() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};

// A car that records its moves; its move may run a test action first (block, throw, call back).
class RecordingCar : public CarInstanceClass {
public:
    explicit RecordingCar(TObject* owner, std::function<void(RecordingCar&)> action = {})
        : CarInstanceClass(owner), action_(std::move(action)) {}
    void Move(int32_t, const MoveTime& dT) override {
        ++moves;
        lastMs = dT.CallerUnits();
        if (action_) action_(*this);
    }
    std::atomic<int> moves{0};
    std::atomic<double> lastMs{-1};

private:
    std::function<void(RecordingCar&)> action_;
};

} // namespace worker_test
