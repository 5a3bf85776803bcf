#pragma once
#include <memory>

#include "platform/MessagePump.h"

// Window timers and the idle hook on Qt's event loop of the GUI thread.
// The idle handler runs when the loop has nothing left to do; while it
// answers false it runs again without the loop waiting, and once it answers
// true it waits for the next event.
class TQtMessagePump : public TMessagePump {
public:
    // Needs a QCoreApplication (or a subclass) to exist.
    TQtMessagePump();
    ~TQtMessagePump() override;

    void SetTimer(TTimerTarget* target, int id, uint32_t intervalMs) override;
    bool KillTimer(TTimerTarget* target, int id) override;
    void KillTimers(TTimerTarget* target) override;
    void ProcessMessages() override;

    struct Impl;

private:
    void IdleHandlerChanged() override;
    std::unique_ptr<Impl> impl_;
};
