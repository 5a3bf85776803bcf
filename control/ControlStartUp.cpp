#include "control/ControlStartUp.h"

#include <mutex>

#include "control/ZvApplicationServices.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/settings/Environment.h"
#include "foundation/settings/ProgramVersion.h"

void ControlModuleStartUp() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterServicesClass("TZvApplicationServices", [](TObject* owner) -> TupfApplicationServices* {
            return new TZvApplicationServices(owner);
        });
    });
}

void ProgramStartUp(const std::vector<std::string>& args) {
    Environment();
    HelperUnitStartUp();
    ApplyVersionSwitches(args);
    ControlModuleStartUp();
}
