// Keys and mouse of the form: the key table of the modes, the keypad look, picking and dragging the
// picked object.
#include <QCursor>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "control/ActiveFormX.h"
#include "control/PlacedInstances.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/DBObject.h"
#include "models/instances/ObjectInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "scenery/MessageClass.h"
#include "scenery/PedestrianClass.h"
#include "scenery/SceneryObjects.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "traffic/PilotClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace {
// Routes keys, mouse and picks to the active mode, the placed objects or the selection. Key down
// records the key in KeysHeld, which the keypad look and PickCar read, and then offers it to the
// objects, the mode and the stored camera positions in that order; key up clears it. OpenGLClick
// stores the position that OpenGLDblClick and OpenGLSelect compare with the position map, so it
// has to arrive before them. A pick sets SelectedObject, which the move and rotate handlers then
// change.
constexpr int VK_ESCAPE = 27, VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
              VK_NUMPAD0 = 96;

std::string SpeedText(int32_t speed) {
    char text[48];
    std::snprintf(text, sizeof text, "Speed: %d km/h", speed);
    return text;
}

// Objects that are placed freely; road-bound ones move along their road or not at all.
bool IsFreelyPlaced(const ObjectInstanceClass* object) {
    return object && !ZvAs<RoadTreeInstanceClass>(object) && !ZvAs<RoadModelInstanceClass>(object) &&
           !ZvAs<SignInstanceClass>(object);
}
} // namespace

// Runs on key down and key up and works from KeysHeld alone. LookFlag remembers that the head was
// turned, so the pass after the last release turns it forward once and later passes return without
// painting.
void TActiveFormX::ApplyKeypadLook() {
    auto held = [this](int n) { return KeysHeld[size_t(VK_NUMPAD0 + n)]; };
    bool any = false;
    for (int n = 1; n <= 9; ++n)
        any = any || held(n);
    if (any) SetHeadTilt(0);
    // With a direction key held as well, 5 keeps this tilt of 45; held alone it reaches the end of
    // the method and gets 90.
    if (held(5)) {
        SetHeadTilt(45);
        LookFlag = true;
    }
    // Clockwise from straight ahead, so the index times 45 is the angle: 8 gives 0, 6 gives 90, 2
    // gives 180 and 7 gives 315. If several are held, the first in this order wins.
    static constexpr int kOrder[8] = {8, 9, 6, 3, 2, 1, 4, 7};
    for (int k = 0; k < 8; ++k) {
        if (!held(kOrder[k])) continue;
        SetHeadTurn(45 * k);
        LookFlag = true;
        PaintView();
        return;
    }
    if (!LookFlag) return;
    SetHeadTurn(0);
    if (held(5))
        SetHeadTilt(90);
    else
        LookFlag = false;
    PaintView();
}

void TActiveFormX::ActiveFormKeyDown(int key, TShiftState shift) {
    if (Loading || !CurrentProject || !view_) return;
    if (key > 0 && key < 256) KeysHeld[size_t(key)] = true;
    const bool ctrl = shift & ssCtrl, shiftHeld = shift & ssShift;
    if (ctrl && shiftHeld && !(shift & ssAlt)) {
        if (key >= '0' && key <= '9') {
            // A long run of digits stays at the largest number rather than wrapping round.
            const int32_t digit = key - '0';
            // Digits are appended in decimal, so 1 then 2 gives 12. The test runs before the
            // multiplication: 214748364 followed by 7 still fits, followed by 8 it becomes
            // INT32_MAX.
            VariantNumber = VariantNumber > (INT32_MAX - digit) / 10 ? INT32_MAX : VariantNumber * 10 + digit;
            return;
        }
        // Any other key pressed with Ctrl+Shift, including those two themselves, starts the number
        // afresh.
        VariantNumber = 0;
    }
    ApplyKeypadLook();
    ForEachPlacedInstance([key](ObjectInstanceClass& object) {
        if (key == VK_ESCAPE)
            object.ExecuteCommand("* RESET *", 0);
        else if (key > 0 && key < 256)
            object.ExecuteKeyCommand(char(key));
    });
    // A key may just have started a command, so the flag is worked out again now instead of at the
    // next frame.
    ObjectsAnimating = false;
    for (DBObjectArray* list : {&CurrentProject->ModelInstances, &CurrentProject->RoadModelInstances})
        for (size_t i = 1; i < list->size() && !ObjectsAnimating; ++i)
            if (auto* object = ZvAs<ObjectInstanceClass>((*list)[i]))
                ObjectsAnimating = object->IsCommandRunning();
    UpdateAnimating();
    // Idle time before the key must not count as the first step of an animation it started.
    Clock().ResetFrameClock();
    if (key == VK_ESCAPE) PaintView();
    if (key == VK_SPACE) ClearSelection();
    // With Shift held the key has done its work for the objects and the selection; it reaches
    // neither the mode nor the camera positions.
    if (shiftHeld) return;
    ModeKey(key, shift);
    if (key >= '0' && key <= '9') {
        // Keys 1 to 9 stand for positions 1 to 9 and 0 for the tenth. A number beyond the stored
        // positions only repaints.
        const int32_t position = key == '0' ? 10 : key - '0';
        if (position <= CurrentProject->GetCameraPositionCount()) GoToCameraPosition(position);
        PaintView();
    }
}

// The first pressed button in this order gets the key, so the modes never share one. Without a
// matching mode the key is ignored.
void TActiveFormX::ModeKey(int key, TShiftState shift) {
    GLCameraClass& camera = *view_->Camera();
    const bool up = key == VK_UP, down = key == VK_DOWN;
    if (IsDown(ButtonSpin)) {
        if (up || down) camera.SetEyeDistance(false, camera.GetEyeDistance() + (up ? -1 : 1));
        PaintView();
    } else if (IsDown(ButtonPedestrian)) {
        if (up || down) pedestrian_->forwardStep = up ? 0.1 : -0.1;
        if (key == VK_LEFT || key == VK_RIGHT) pedestrian_->sidewaysStep = key == VK_LEFT ? 0.1 : -0.1;
    } else if (IsDown(ButtonFlightPath)) {
        FlightPathKey(up, down);
    } else if (IsDown(ButtonDrive)) {
        DriveKey(key, shift);
    } else if (IsDown(ButtonSatellite)) {
        if (up) camera.Eye.y += 10;
        if (down) camera.Eye.y -= 10;
        // The view point is set from the eye, 20 below it, so the height of the satellite view
        // changes without altering its distance.
        camera.ViewPoint.y = camera.Eye.y - 20;
        PaintView();
    } else if (IsDown(ButtonFly)) {
        if (up) camera.FlyingSpeed += 50;
        if (down) camera.FlyingSpeed -= 50;
        // Keeps the speed between 0 and 1000: from 980, Up gives 1030, which becomes 1000.
        camera.FlyingSpeed = std::clamp(camera.FlyingSpeed, 0.0, 1000.0);
        if (up || down) ShowTimedMessage(SpeedText(int32_t(std::nearbyint(camera.FlyingSpeed))));
        PaintView();
    }
}

void TActiveFormX::FlightPathKey(bool up, bool down) {
    if (!(up || down) || !CurrentProject || !CurrentProject->pilot) return;
    CurrentProject->pilot->ChangeSpeed(up ? 5 : -5);
    ShowTimedMessage(SpeedText(CurrentProject->pilot->Speed));
}

void TActiveFormX::ActiveFormKeyUp(int key, TShiftState shift) {
    if (key > 0 && key < 256) KeysHeld[size_t(key)] = false;
    constexpr int VK_SHIFT = 16, VK_CONTROL = 17;
    // The number is used only when both Ctrl and Shift are up, so releasing one of them does not
    // select too early. A typed 0 is the same as no number.
    if (VariantNumber != 0 && (key == VK_SHIFT || key == VK_CONTROL) && !(shift & (ssCtrl | ssShift)) &&
        !KeysHeld[VK_SHIFT] && !KeysHeld[VK_CONTROL]) {
        const int32_t number = VariantNumber;
        VariantNumber = 0;
        // Typed numbers start at 1 and the argument at 0, so 12 selects 11. VariantNumber is
        // already cleared, so the next key up cannot select again.
        SelectVariantByNumber(number - 1);
    }
    ApplyKeypadLook();
}

// The map starts 10 pixels from the left and bottom edges and is 2w by 2h in size. Mouse y counts
// from the top and is turned round first. With GridSizeX 2000 and gridDeltaX 10, w is 100 and x
// from 11 to 209 is inside.
bool TActiveFormX::OnPositionMap(int32_t x, int32_t y) const {
    if (!DisplaySwitches[_PositionMap] || DisplaySwitches[_RotatePositionMap] || !view_) return false;
    const double w = GridSizeX / 200.0 * gridDeltaX, h = GridSizeZ / 200.0 * gridDeltaZ;
    const int32_t fromBottom = view_->Height() - y;
    return x > 10 && x < 10 + 2 * w && fromBottom > 10 && fromBottom < 10 + 2 * h;
}

void TActiveFormX::OpenGLClick(TMouseButton, TShiftState, int32_t x, int32_t y) {
    if (!CurrentProject) return;
    LastClickX = x;
    LastClickY = y;
}

void TActiveFormX::OpenGLContextPopup(int32_t x, int32_t y) {
    if (!popupMenu3D_) return;
    const QPoint at = viewContainer_ ? viewContainer_->mapToGlobal(QPoint(x, y)) : QCursor::pos();
    popupMenu3D_->popup(at);
}

void TActiveFormX::OpenGLDblClick() {
    if (!CurrentProject || !OnPositionMap(LastClickX, LastClickY)) return;
    GLCameraClass& camera = *view_->Camera();
    const double w = GridSizeX / 200.0 * gridDeltaX, h = GridSizeZ / 200.0 * gridDeltaZ;
    const double x = (LastClickX - 10) / (2 * w) * TerrainPlanWidth;
    // Plan z grows downwards on the map: with 2h at 200 and a depth of 1000, a click 60 pixels
    // from the bottom gives 1000 - 1000 * 50 / 200 = 750. A hit in OnPositionMap implies that w
    // and h are above 0, so the divisions hold.
    const double z = TerrainPlanDepth - TerrainPlanDepth * ((view_->Height() - LastClickY) - 10) / (2 * h);
    const double dx = x - camera.Eye.x, dz = z - camera.Eye.z;
    camera.Eye.x = float(x);
    camera.Eye.z = float(z);
    // Moving the view point by the same amount as the eye keeps the direction of view.
    camera.ViewPoint.x = float(camera.ViewPoint.x + dx);
    camera.ViewPoint.z = float(camera.ViewPoint.z + dz);
    PaintView();
}

// Compares pick names from index 1 on and stops at the first match. On a miss it changes nothing,
// so OpenGLSelect can try one list after another.
bool TActiveFormX::SelectFromList(const DBObjectArray& objects, int32_t pickName) {
    for (size_t i = 1; i < objects.size(); ++i) {
        auto* object = ZvAs<ObjectInstanceClass>(objects[i]);
        if (!object || object->SelectNumber != pickName) continue;
        SelectedObject = object;
        DistanceToolPick();
        modeButtons_[ButtonSpin]->setEnabled(true);
        PaintView();
        return true;
    }
    return false;
}

void TActiveFormX::OpenGLSelect(TShiftState shift, int32_t pickName) {
    if (Loading || !CurrentProject) return;
    NotifyPluginsOfSelection();
    // A click on the map leaves the present selection as it is; the reset follows only below.
    if (OnPositionMap(LastClickX, LastClickY)) return;
    LastPickName = pickName;
    modeButtons_[ButtonSpin]->setEnabled(false);
    SelectedObject = nullptr;
    if (pickName < 1) {
        PaintView();
        return;
    }
    ProjectClass& p = *CurrentProject;
    // While riding in a traffic car a pick can only reach another car, never select an object.
    if (Driver() && Driver()->IsFollowingOtherCar()) {
        if (!PickCar(shift, pickName)) PaintView();
        return;
    }
    // Only kinds that are switched on for display are searched. Cars come first, but PickCar
    // declines unless Ctrl and Alt are both held, and the lists then get their turn.
    if (DisplaySwitches[_Models] &&
        (PickCar(shift, pickName) || SelectFromList(p.ModelInstances, pickName) || SelectFromList(p.FlagInstances, pickName)))
        return;
    if (DisplaySwitches[_Trees] &&
        (SelectFromList(p.TreeInstances, pickName) || SelectFromList(p.Tree3DInstances, pickName)))
        return;
    if (DisplaySwitches[_Road]) {
        if (SelectFromList(p.RoadModelInstances, pickName)) return;
        if (DisplaySwitches[_Trees] && SelectFromList(p.RoadTreeInstances, pickName)) return;
        if (DisplaySwitches[_RoadSign] && SelectFromList(p.SignInstances, pickName)) return;
    }
    PaintView();
}

// MoveGuard turns away a move that arrives while this one is still being carried out, for instance
// during its repaint.
void TActiveFormX::OpenGLMove(double dx, double dy, double dz) {
    if (MoveGuard) return;
    MoveGuard = true;
    auto* object = ZvAs<ObjectInstanceClass>(SelectedObject);
    if (object && !object->Locked && IsFreelyPlaced(object)) {
        object->Position.x = float(object->Position.x + dx);
        object->Position.z = float(object->Position.z + dz);
        // Without KeepLevel the object is set on the terrain at its new place and dy is ignored;
        // with it, only dy changes the height.
        if (!object->KeepLevel)
            object->Position.y =
                float(TerrainHeightAtSearchingNeighbours(object->Position.x, object->Position.z));
        else
            object->Position.y = float(object->Position.y + dy);
        object->UpdateBounds();
        PaintView();
    }
    MoveGuard = false;
}

void TActiveFormX::OpenGLRotate(double angle) {
    auto* object = ZvAs<ObjectInstanceClass>(SelectedObject);
    if (!object || object->Locked || !IsFreelyPlaced(object)) return;
    object->SetAngle(object->Angle + angle);
    object->UpdateBounds();
    PaintView();
}

// The form's own selection is cleared even without a project; the mark and counters live in the
// project and need one.
void TActiveFormX::ClearSelection() {
    SelectedObject = nullptr;
    LastPickName = 0;
    if (!CurrentProject) return;
    ++CurrentProject->SelectionMark;
    CurrentProject->SelectedCount = 0;
    CurrentProject->SelectedModelCount = 0;
    CurrentProject->SelectedTreeCount = 0;
    CurrentProject->SelectedFlagCount = 0;
    CurrentProject->SelectedTree3DCount = 0;
}
