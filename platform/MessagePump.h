#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

// A timer or an idle handler set while no message pump runs.
class EMessagePump : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A window that receives timer messages: every timer of it, whatever its
// id, arrives here.
class TTimerTarget {
public:
    virtual ~TTimerTarget();
    virtual void TimerFired(int id) = 0;
};

// Window timers, the idle hook and message dispatching, as the view and the
// long file operations use them. TQtMessagePump runs them on Qt's event loop
// (the program's start-up installs it); TManualPump runs them on demand, for
// tests that take time into their own hands.
class TMessagePump {
public:
    // Answers whether idle work is done; false asks to be called again at
    // once, without waiting for the next message.
    using TIdleHandler = std::function<bool()>;

    // Timer intervals below this many ms are raised to it, as the system
    // the view was made for does.
    static constexpr uint32_t MinimumInterval = 10;

    virtual ~TMessagePump();
    // Starts timer id of the target, or restarts it with the new interval.
    virtual void SetTimer(TTimerTarget* target, int id, uint32_t intervalMs) = 0;
    // False when that timer was not running.
    virtual bool KillTimer(TTimerTarget* target, int id) = 0;
    virtual void KillTimers(TTimerTarget* target) = 0;
    // Installs the application's one idle handler, replacing the previous
    // one; the answer removes it again (and only it) through RemoveIdleHandler.
    uint64_t SetIdleHandler(TIdleHandler handler);
    void RemoveIdleHandler(uint64_t token);
    bool HasIdleHandler() const { return static_cast<bool>(idle_); }
    // Dispatches the messages waiting now and returns.
    virtual void ProcessMessages() = 0;

    // The pump of the program. Until one is installed it is a stand-in on
    // which setting a timer or an idle handler throws EMessagePump: nothing
    // would ever run them.
    static TMessagePump& Current();
    // Installs pump (nullptr: none) and answers the one it replaces.
    static TMessagePump* SetCurrent(TMessagePump* pump);

protected:
    // Throws when handlers set on this pump would never run.
    virtual void CheckRuns() const {}
    // One idle pass; true when there is no handler.
    bool CallIdle();
    virtual void IdleHandlerChanged() {}

private:
    TIdleHandler idle_;
    uint64_t idleToken_ = 0;
    uint64_t nextToken_ = 1;
    bool inIdle_ = false;
};

// Deterministic: time moves only when the test says so.
class TManualPump : public TMessagePump {
public:
    void SetTimer(TTimerTarget* target, int id, uint32_t intervalMs) override;
    bool KillTimer(TTimerTarget* target, int id) override;
    void KillTimers(TTimerTarget* target) override;
    void ProcessMessages() override { ++processed_; }

    uint64_t Now() const { return now_; }
    // Moves time forward, firing every timer due on the way in time order
    // (timers due together in the order they were set).
    void Advance(uint32_t ms);
    // One pass of the idle handler; its answer (true without one).
    bool RunIdle() { return CallIdle(); }
    // Idle passes until the handler is done or maxPasses ran; the passes run.
    int RunIdleUntilDone(int maxPasses);
    bool IsTimerSet(TTimerTarget* target, int id) const;
    uint32_t TimerInterval(TTimerTarget* target, int id) const;
    int ProcessMessagesCalls() const { return processed_; }

private:
    struct Timer {
        uint32_t interval = 0;
        uint64_t due = 0;
        uint64_t order = 0;
    };
    std::map<std::pair<TTimerTarget*, int>, Timer> timers_;
    uint64_t now_ = 0;
    uint64_t order_ = 0;
    int processed_ = 0;
};
