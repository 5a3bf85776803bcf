/*
 * Registers a maker for the plug-in services class under its name, once even when several threads
 * call.
 */
#include "control/ControlStartUp.h"

#include <mutex>

#include "control/ZvApplicationServices.h"

void ControlModuleStartUp() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterServicesClass("TZvApplicationServices", [](TObject* owner) -> TupfApplicationServices* {
            return new TZvApplicationServices(owner);
        });
    });
}
