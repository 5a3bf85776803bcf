#pragma once
#include <memory>

#include "platform/MessagePump.h"

class QApplication;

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

// The program's application object, with a TQtMessagePump on its event loop
// installed as the program's pump. The first call makes both (argc and argv
// must outlive them); later calls answer the same object. Both stay to the
// end of the process: Qt must not be torn down by static destructors.
QApplication& StartApplication(int& argc, char** argv);
