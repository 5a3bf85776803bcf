#include "project/DrivingThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "platform/DebugLog.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"

namespace {

// Runs its action when the scope ends, however it ends.
template <class Action> class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

// A step never covers more than this: a stall (a dialog, a load) must not make cars jump far.
constexpr double MaxStepMs = 200;

} // namespace

TDrivingThread::TDrivingThread(const FrameClock& clock, ProjectSource project)
    : clock_(clock), project_(project ? std::move(project) : ProjectSource([] { return CurrentProject; })) {
    thread_ = std::thread([this] { Execute(); });
    ProjectClass::SetStepIdleHook(this, [this] { WaitStepIdle(); });
}

TDrivingThread::~TDrivingThread() {
    ProjectClass::ClearStepIdleHook(this);
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TDrivingThread::ResyncClock() {
    LastStepStamp.store(clock_.Now());
}

void TDrivingThread::StartFrameStep() {
    StartStep();
    if (clock_.FixedFrameRate.load() != 0) WaitStepDone();
}

void TDrivingThread::StartStep() {
    std::lock_guard<std::mutex> lock(mutex_);
    StepDoneEvent = false;
    StartStepEvent = true;
    changed_.notify_all();
}

void TDrivingThread::WaitStepDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return StepDoneEvent || ended_; });
}

void TDrivingThread::WaitStepIdle() {
    // A step that reaches project code which waits must not wait for itself.
    if (std::this_thread::get_id() == workerId_.load()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    StartStepEvent = false;
    changed_.wait(lock, [this] { return !inStep_ || ended_; });
}

void TDrivingThread::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    terminated_ = true;
    changed_.notify_all();
}

bool TDrivingThread::Ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void TDrivingThread::Execute() {
    workerId_.store(std::this_thread::get_id());
    ScopeExit ended([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        inStep_ = false;
        changed_.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The wait is bounded so that a lost wake-up costs at most a second.
            if (!changed_.wait_for(lock, std::chrono::milliseconds(1000),
                                   [this] { return terminated_ || StartStepEvent; }))
                continue;
            if (terminated_) return;
            StartStepEvent = false;
            inStep_ = true;
        }
        RunStep();
    }
}

void TDrivingThread::RunStep() {
    // Set however the step ends, so that a throwing step cannot hang the frame that waits for it.
    ScopeExit done([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        inStep_ = false;
        StepDoneEvent = true;
        changed_.notify_all();
    });
    ++stepCount_;
    int64_t stamp = LastStepStamp.load();
    const double dt = clock_.TakeElapsed(stamp);
    LastStepStamp.store(stamp);
    const double ms = std::min(dt * 1000, MaxStepMs);
    try {
        if (ProjectClass* project = project_()) project->StepSimulation(ms);
    } catch (const std::exception& e) {
        // One bad step is dropped; the traffic goes on with the next one.
        DebugLog(std::string("Traffic step failed: ") + e.what());
    } catch (...) {
        DebugLog("Traffic step failed");
    }
}
