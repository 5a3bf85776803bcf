// Drive mode: the user's car of the open scene, its instructions dialog, its frame step and keys, and
// riding in a traffic car picked with Ctrl+Alt.
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "control/ActiveFormX.h"
#include "control/FormDriverInstructions.h"
#include "platform/DebugLog.h"
#include "platform/MessagePump.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace form_driving {

// Keeps the form's DriverClass and lets it steer the camera. CreateDriver makes it,
// RunDriverDialog hands it the user's instructions and starts the frame timer, and StepDrive then
// advances it with each frame step, while DriveKey changes speed, eye height and lane between the
// steps. PickCar and FollowTrafficCar use the same driver to ride in a traffic car. Without a
// driver neither the dialog nor a pick does anything, so CreateDriver or SetDriver has to come
// first.
constexpr int KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40;
// Keys held with Ctrl+Alt while picking a traffic car.
constexpr int KeyD = 'D', KeyG = 'G', KeyL = 'L', KeyN = 'N';

std::string DriveSpeedText(int32_t speed) {
    char text[48];
    std::snprintf(text, sizeof text, "Speed: %d km/h", speed);
    return text;
}

} // namespace form_driving

// The old driver goes through FreeDriver first, so its tunnel lighting is undone while it still
// exists. Without a project the form is left with no driver.
void TActiveFormX::CreateDriver() {
    FreeDriver();
    if (!CurrentProject) return;
    driver_ = std::make_unique<DriverClass>(CurrentProject);
    driver_->LeaveTunnel(view_.get());
}

void TActiveFormX::FreeDriver() {
    if (!driver_) return;
    // Lighting switched for a tunnel goes back to the user's before the scene goes.
    driver_->LeaveTunnel(view_.get());
    driver_.reset();
}

void TActiveFormX::SetDriver(std::unique_ptr<DriverClass> driver) {
    driver_ = std::move(driver);
}

// Moves ownership out and leaves driver_ empty, so drive keys and picks are ignored until
// SetDriver or CreateDriver supplies a driver again.
std::unique_ptr<DriverClass> TActiveFormX::TakeDriver() {
    return std::move(driver_);
}

// StepDrive calls this after the car has moved; RunDriverDialog calls it with a null road, as no
// car is being driven then. Entries that are not moving objects are skipped.
void TActiveFormX::TellUserCar(RoadClass* road, double distance, double dtMs) {
    if (!CurrentProject) return;
    for (DBObjectClass* object : CurrentProject->movingObjects)
        if (auto* moving = ZvAs<MovingObjectInstanceClass>(object)) moving->CheckAppearCondition(road, distance, dtMs);
}

// Returns true only when the instructions were accepted and applied. The dialog is created once
// and reused: GetInstructions fills its Instructions, and ApplyInstructions reads them back after
// the dialog is accepted.
bool TActiveFormX::RunDriverDialog() {
    if (!driver_) return false;
    driver_->FollowCar(nullptr);
    if (TrafficMovement) TellUserCar(nullptr, 0, 0);
    // Stays false while the dialog is open and turns true only after ApplyInstructions has
    // succeeded, so a cancel or an exception leaves it false.
    Driving = false;
    if (!formDriverInstructions_) formDriverInstructions_ = new TFormDriverInstructions(this);
    driver_->GetInstructions(formDriverInstructions_->Instructions);
    const bool accepted = formDriverInstructions_->exec() == QDialog::Accepted;
    ReturnKeyboardToView();
    if (!accepted) return false;
    SetDown(ButtonDrive, true);
    buttonPause_->setEnabled(true);
    GLCameraClass& camera = *view_->Camera();
    camera.SetMoveMode(mNone);
    try {
        driver_->ApplyInstructions(formDriverInstructions_->Instructions);
    } catch (const std::exception& e) {
        // A record without a road: nothing to drive on.
        DebugLog(std::string("drive: ") + e.what());
        return false;
    }
    Driving = true;
    camera.FullSpeedTimer = false;
    // A negative interval is raised to 0 first, because the cast to unsigned would turn -1 into
    // 4294967295.
    TMessagePump::Current().SetTimer(view_.get(), 1, uint32_t(std::max(camera.TimerInterval, 0)));
    return true;
}

void TActiveFormX::StepDrive(double dtMs) {
    if (DrivePaused) {
        // OpenGLSetupCamera clears these two texts for each frame, so a paused drive puts back the
        // ones saved by its last completed step.
        StatusTexts[2] = SavedModeTexts[0];
        StatusTexts[3] = SavedModeTexts[1];
        return;
    }
    if (!driver_) return;
    try {
        driver_->UpdateDrive(view_.get(), StatusTexts[2], StatusTexts[3], dtMs);
    } catch (const std::exception& e) {
        // The car's road is gone or broken: drive mode ends rather than the frame.
        DebugLog(std::string("drive: ") + e.what());
        StopDriving();
        return;
    }
    SavedModeTexts[0] = StatusTexts[2];
    SavedModeTexts[1] = StatusTexts[3];
    // CameraFree exempts the camera from ClampFreeCamera, which could otherwise lift an eye inside
    // a tunnel to the terrain surface once drive mode is left.
    CameraFree = driver_->InTunnel();
    if (TrafficMovement) TellUserCar(driver_->GetRoad(), driver_->GetDistance(), dtMs);
}

void TActiveFormX::DriveKey(int key, TShiftState shift) {
    using namespace form_driving;
    if (!driver_) return;
    const bool up = key == KeyUp, down = key == KeyDown;
    if (up || down) {
        if (shift & ssCtrl)
            driver_->SetEyeHeight(driver_->GetEyeHeight() + (up ? 0.1f : -0.1f));
        else
            driver_->SetSpeed(driver_->GetSpeed() + (up ? 5 : -5));
    } else if (key == KeyLeft) {
        driver_->ChangeLaneLeft(true);
        driver_->ChangeLaneRight(false);
    } else if (key == KeyRight) {
        driver_->ChangeLaneRight(true);
        driver_->ChangeLaneLeft(false);
    }
    // The limits are applied after the step: at speed 3, Down gives -2, which becomes 0; at eye
    // height 0.25, Ctrl+Down gives 0.15, which becomes 0.2.
    driver_->SetEyeHeight(std::clamp(driver_->GetEyeHeight(), 0.2f, 10.0f));
    driver_->SetSpeed(std::clamp(driver_->GetSpeed(), 0, 1000));
    if (up || down) {
        ShowTimedMessage(DriveSpeedText(driver_->GetSpeed()));
        PaintView();
    }
}

void TActiveFormX::FollowTrafficCar(CarInstanceClass* car) {
    if (!driver_ || !car) return;
    if (!IsDown(ButtonDrive)) {
        PressAndRun(ButtonLook);
        SetDown(ButtonLook, false);
        SetDown(ButtonDrive, true);
        Driving = true;
    }
    // Pausing is switched off while riding in another car; RunDriverDialog enables the button
    // again for the user's own drive.
    buttonPause_->setChecked(false);
    buttonPause_->setEnabled(false);
    driver_->FollowCar(car);
}

bool TActiveFormX::PickCar(TShiftState shift, int32_t pickName) {
    using namespace form_driving;
    if (!CurrentProject || !driver_ || !(shift & ssCtrl) || !(shift & ssAlt)) return false;
    for (DBObjectClass* object : CurrentProject->movingObjects) {
        auto* car = ZvAs<CarInstanceClass>(object);
        if (car && car->SelectNumber == pickName) {
            FollowTrafficCar(car);
            PaintView();
            return true;
        }
    }
    // The car to follow is only remembered inside the loop. FollowTrafficCar changes modes and the
    // view is repainted, and both wait until the lock on the traffic chain has been released.
    CarInstanceClass* follow = nullptr;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> guard(CurrentProject->movingObjectLock);
        for (MovingObjectInstanceClass* object = CurrentProject->movingObjectHead; object && !found;
             object = object->Next) {
            auto* car = ZvAs<CarInstanceClass>(object);
            if (!car || !car->Driver || car->SelectNumber != pickName) continue;
            found = true;
            CarDriverClass& model = *car->Driver;
            // The held letter decides what the pick does, D before G before N. With L held the car
            // counts as found but nothing is done to it; with none of the four held it is
            // followed.
            if (KeysHeld[KeyD]) {
                model.Finished = 1;
            } else if (KeysHeld[KeyG]) {
                model.debug = model.debug ? 0 : 1;
                if (model.debug) model.ShowName = 1;
            } else if (KeysHeld[KeyN]) {
                model.ShowName = model.ShowName ? 0 : 1;
            } else if (!KeysHeld[KeyL]) {
                follow = car;
            }
        }
    }
    if (follow) FollowTrafficCar(follow);
    if (found) PaintView();
    return found;
}
