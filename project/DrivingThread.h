#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class FrameClock;
class ProjectClass;

// The traffic worker: steps the project's simulation on its own thread, one step per start that a frame
// signals, by the time since its previous step (at most 200 ms). The control form owns it from its
// creation to its destruction, together with the FrameClock it reads.
//
// The user-interface thread calls WaitStepIdle() before it changes anything a step walks; the worker
// installs that wait as the project's hook (ProjectClass::WaitStepIdle), so project code that resets
// traffic, generates or frees the project waits through it.
class TDrivingThread {
public:
    using ProjectSource = std::function<ProjectClass*()>;
    // project answers the project to step; it is asked inside a step only, so the user-interface thread
    // may change what it answers after WaitStepIdle(). The default steps the current project.
    explicit TDrivingThread(const FrameClock& clock, ProjectSource project = {});
    // Terminates the loop, joins the thread and removes the project hook.
    ~TDrivingThread();
    TDrivingThread(const TDrivingThread&) = delete;
    TDrivingThread& operator=(const TDrivingThread&) = delete;

    // Counter value of the previous step, 0 before the first; movement that starts or resumes sets it to
    // now (ResyncClock) so that the next step measures no pause.
    std::atomic<int64_t> LastStepStamp{0};
    void ResyncClock();

    // The frame's hand-shake, called by the form's camera set-up (OpenGLSetupCamera) once per frame
    // while "Traffic Movement" is down: StepDoneEvent reset, StartStepEvent set; with a fixed frame rate
    // the frame then waits for the step, so that it shows a completed step of exactly one frame time.
    void StartFrameStep();
    void StartStep();
    // Returns once the started step is done, or at once when the worker has ended.
    void WaitStepDone();
    // Cancels a start the worker has not taken up yet and waits while it is inside a step. Returns at once
    // on the worker thread itself and when the worker has ended.
    void WaitStepIdle();

    // The loop stops and WaitStepIdle() no longer waits for it.
    void Terminate();
    bool Ended() const;
    // Steps run so far (those that threw included).
    int64_t StepCount() const { return stepCount_.load(); }

private:
    void Execute();
    void RunStep();

    const FrameClock& clock_;
    ProjectSource project_;
    // Both events are manual-reset and share one mutex with the worker's state, so that a wait never
    // misses the change it waits for.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool StartStepEvent = false;
    bool StepDoneEvent = false;
    bool inStep_ = false;
    bool terminated_ = false;
    bool ended_ = false;
    std::atomic<int64_t> stepCount_{0};
    std::atomic<std::thread::id> workerId_{};
    std::thread thread_;
};
