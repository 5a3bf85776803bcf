#pragma once
// Test, fuzz and benchmark programs start as the shipped program does, through its own start-up:
// the application object, the message pump on its event loop, the settings environment. The first
// start of a process decides the platform; the program stays to the end of the process.
#include <QByteArray>
#include <QtGlobal>

#include "foundation/settings/ProgramStartUp.h"
#include "platform/MessagePump.h"

// Windows of a window system: an X display, unless Qt is told to use a platform of its own (offscreen,
// minimal), which has none.
inline bool TestHasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return false;
    return qEnvironmentVariableIsSet("DISPLAY");
}

namespace programstart {
inline void Start(bool offscreen) {
    static int argc = 1;
    static char name[] = "kavro";
    static char* argv[] = {name, nullptr};
    static bool started = false;
    if (started) return;
    started = true;
    if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
    ProgramStartUp(argc, argv);
}
} // namespace programstart

// On Qt's off-screen platform: fonts, pictures and widgets without a display.
inline void StartProgramOffscreen() {
    programstart::Start(true);
}

// On the X display when there is one (windows and GL surfaces need it), else off-screen.
inline void StartProgram() {
    programstart::Start(!TestHasDisplay());
}

namespace test_support {

// Time in the test's own hands: a manual pump installed over the program's real one while it lives.
class ManualPump : public TManualPump {
public:
    ManualPump() {
        StartProgram();
        previous_ = TMessagePump::SetCurrent(this);
    }
    ~ManualPump() override { TMessagePump::SetCurrent(previous_); }
    ManualPump(const ManualPump&) = delete;
    ManualPump& operator=(const ManualPump&) = delete;

private:
    TMessagePump* previous_ = nullptr;
};

} // namespace test_support
