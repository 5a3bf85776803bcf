// Automatic flight of the form: the "Auto Pilot" dialog before a flight and the pilot's frame step.
#include <QApplication>
#include <QCursor>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <string>

#include "control/ActiveFormX.h"
#include "control/FormAutoPilot.h"
#include "models/instances/ObjectInstance.h"
#include "platform/DebugLog.h"
#include "platform/MessagePump.h"
#include "project/ProjectClass.h"
#include "traffic/PilotClass.h"
#include "view/opengl/ZvOpenGL.h"

void TActiveFormX::StepPilot(double dtMs) {
    if (!CurrentProject || !CurrentProject->pilot || !view_) return;
    std::string text1, text2;
    try {
        CurrentProject->pilot->UpdateFlight(*view_, text1, text2, dtMs);
    } catch (const std::exception& e) {
        // A path the scene could not build must not cost the frame.
        DebugLog(std::string("automatic flight: ") + e.what());
    }
    StatusTexts[2] = text1;
    StatusTexts[3] = text2;
    CameraFree = true;
}

bool TActiveFormX::RunAutoPilotDialog() {
    if (!CurrentProject || !CurrentProject->pilot) return false;
    if (!formAutoPilot_) formAutoPilot_ = new TFormAutoPilot(this);
    formAutoPilot_->SetProject(CurrentProject, CurrentProject->pilot.get());
    SetDown(ButtonLook, true);
    const bool accepted = formAutoPilot_->exec() == QDialog::Accepted;
    ReturnKeyboardToView();
    if (!accepted) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FollowedInstance = nullptr;
    // Placed objects that a waypoint asks to be looked at become the form's followed instance.
    InstanceLookAt.SetTarget = [](ObjectInstanceClass* instance) {
        if (CurrentForm) CurrentForm->FollowedInstance = instance;
    };
    InstanceLookAt.LookAtMode = true;
    SetDown(ButtonFlightPath, true);
    buttonPause_->setEnabled(true);
    GLCameraClass& camera = *view_->Camera();
    camera.SetMoveMode(mNone);
    CurrentProject->pilot->StartFlight();
    QApplication::restoreOverrideCursor();
    camera.FullSpeedTimer = false;
    TMessagePump::Current().SetTimer(view_.get(), 1, uint32_t(std::max(camera.TimerInterval, 0)));
    return true;
}
