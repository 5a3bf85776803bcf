#include "platform/MessagePump.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace messagepump {

// Stands in while no pump is installed: what it would be asked to run could never run.
class TNoPump final : public TMessagePump {
public:
    void SetTimer(TTimerTarget*, int id, uint32_t) override {
        throw EMessagePump("no message pump is running: timer " + std::to_string(id) +
                           " would never fire (the program's start-up installs the pump)");
    }
    // Killing stays quiet where setting throws: ~TTimerTarget comes through here when no pump is
    // installed, and an exception leaving a destructor would end the program.
    bool KillTimer(TTimerTarget*, int) override { return false; }
    void KillTimers(TTimerTarget*) override {}
    void ProcessMessages() override {}

protected:
    void CheckRuns() const override {
        throw EMessagePump("no message pump is running: the idle handler would never run "
                           "(the program's start-up installs the pump)");
    }
};

TMessagePump* current = nullptr;
TNoPump& NoPump() {
    static TNoPump pump;
    return pump;
}
} // namespace messagepump

TTimerTarget::~TTimerTarget() {
    TMessagePump::Current().KillTimers(this);
}

// An installed pump takes itself out, so Current() never answers a destroyed one; a pump already
// replaced leaves its successor in place.
TMessagePump::~TMessagePump() {
    if (messagepump::current == this) messagepump::current = nullptr;
}

TMessagePump& TMessagePump::Current() {
    return messagepump::current ? *messagepump::current : messagepump::NoPump();
}

TMessagePump* TMessagePump::SetCurrent(TMessagePump* pump) {
    return std::exchange(messagepump::current, pump);
}

// CheckRuns comes first, so a refusal leaves the earlier handler in place. If A got token 1 and B
// then replaced it with token 2, RemoveIdleHandler(1) does nothing.
uint64_t TMessagePump::SetIdleHandler(TIdleHandler handler) {
    CheckRuns();
    idle_ = std::move(handler);
    idleToken_ = nextToken_++;
    IdleHandlerChanged();
    return idleToken_;
}

void TMessagePump::RemoveIdleHandler(uint64_t token) {
    if (token != idleToken_ || !idle_) return;
    idle_ = nullptr;
    IdleHandlerChanged();
}

bool TMessagePump::CallIdle() {
    // A handler that dispatches messages itself must not be re-entered.
    if (!idle_ || inIdle_) return true;
    inIdle_ = true;
    TIdleHandler handler = idle_; // survives the handler replacing itself
    bool done = true;
    try {
        done = handler();
    } catch (...) {
        // Without this reset a single throw would make every later pass answer done without
        // running the handler.
        inIdle_ = false;
        throw;
    }
    inIdle_ = false;
    return done;
}

void TManualPump::SetTimer(TTimerTarget* target, int id, uint32_t intervalMs) {
    Timer t;
    t.interval = std::max(intervalMs, MinimumInterval);
    t.due = now_ + t.interval;
    t.order = order_++;
    timers_[{target, id}] = t;
}

bool TManualPump::KillTimer(TTimerTarget* target, int id) {
    return timers_.erase({target, id}) > 0;
}

void TManualPump::KillTimers(TTimerTarget* target) {
    for (auto it = timers_.begin(); it != timers_.end();)
        it = it->first.first == target ? timers_.erase(it) : std::next(it);
}

void TManualPump::Advance(uint32_t ms) {
    const uint64_t end = now_ + ms;
    for (;;) {
        // The next timer due; handlers may set or kill timers, so look again each time.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end &&
                (next == timers_.end() ||
                 std::tie(it->second.due, it->second.order) < std::tie(next->second.due, next->second.order)))
                next = it;
        if (next == timers_.end()) break;
        now_ = next->second.due;
        // Rescheduled before the call, because the handler may kill or restart this very timer;
        // the key is copied for the same reason. Counting from the due time keeps the rhythm: from
        // 0, Advance(35) fires a 10 ms timer at 10, 20 and 30 and leaves it due at 40.
        next->second.due += next->second.interval;
        next->second.order = order_++;
        auto key = next->first;
        key.first->TimerFired(key.second);
    }
    now_ = end;
}

int TManualPump::RunIdleUntilDone(int maxPasses) {
    int passes = 0;
    while (passes < maxPasses) {
        ++passes;
        if (RunIdle()) break;
    }
    return passes;
}

bool TManualPump::IsTimerSet(TTimerTarget* target, int id) const {
    return timers_.count({target, id}) > 0;
}

uint32_t TManualPump::TimerInterval(TTimerTarget* target, int id) const {
    auto it = timers_.find({target, id});
    return it == timers_.end() ? 0 : it->second.interval;
}
