/*
 * Runs the program's start-up steps once, in a fixed order; later calls do nothing, unless the
 * first one threw.
 */
#include "foundation/settings/ProgramStartUp.h"

#include <mutex>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/settings/Environment.h"
#include "foundation/settings/ProgramVersion.h"
#include "platform/FrameMemory.h"
#include "platform/QtMessagePump.h"

void ProgramStartUp(int& argc, char** argv) {
    static std::once_flag once;
    std::call_once(once, [&] {
        platform::KeepFrameMemory();
        // Copied before StartApplication gets argc by reference, so ApplyVersionSwitches sees the
        // command line as it was on entry.
        const std::vector<std::string> args(argv, argv + argc);
        StartApplication(argc, argv);
        Environment();
        HelperUnitStartUp();
        ApplyVersionSwitches(args);
    });
}
