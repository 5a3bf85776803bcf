#include <mutex>

#include "control/ActiveFormX.h"
#include "control/FormScriptListEditor.h"
#include "control/FormTrafficGenerators.h"
#include "models/instances/MovingObjectInstance.h"
#include "project/ProjectClass.h"
#include "traffic/DriverClass.h"

TFormScriptListEditor* TActiveFormX::FormScriptListEditor() {
    if (!formScriptListEditor_) formScriptListEditor_ = new TFormScriptListEditor(this);
    return formScriptListEditor_;
}

TFormTrafficGeneratorListEditor* TActiveFormX::FormTrafficGeneratorListEditor() {
    if (!formTrafficGeneratorListEditor_) formTrafficGeneratorListEditor_ = new TFormTrafficGeneratorListEditor(this);
    return formTrafficGeneratorListEditor_;
}

void TActiveFormX::StopFollowingTrafficCar() {
    // The camera rides in its own car again before the car it rode in is freed.
    if (driver_ && driver_->IsFollowingOtherCar()) driver_->FollowCar(nullptr);
    if (!FollowedInstance || !CurrentProject) return;
    // Only the cars of the traffic chain go away with a reset; scene cars and planes stay.
    std::lock_guard<std::recursive_mutex> lock(CurrentProject->movingObjectLock);
    for (MovingObjectInstanceClass* car = CurrentProject->movingObjectHead; car; car = car->Next)
        if (static_cast<ObjectInstanceClass*>(car) == FollowedInstance) {
            FollowedInstance = nullptr;
            return;
        }
}
