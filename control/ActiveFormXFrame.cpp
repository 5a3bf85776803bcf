// The frame loop: the view's camera set-up and paint handlers, the animation flag, the status bar and
// the form's timers.
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/ActiveFormX.h"
#include "control/ScriptEngineClass.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Visible.h"
#include "models/instances/ObjectInstance.h"
#include "platform/DebugLog.h"
#include "platform/MessagePump.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "scenery/MessageClass.h"
#include "scenery/PedestrianClass.h"
#include "scenery/SceneryObjects.h"
#include "terrain/TerrainClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "terrain/TerrainHeight.h"
#include "view/controls/ZvProgress.h"
#include "view/opengl/ZvOpenGL.h"

// Advances the scene in OpenGLSetupCamera and draws it in OpenGLPaint. The set-up measures the
// time step, moves the project's objects, steps the active navigation mode and aims the camera;
// the paint handles pending fonts, textures and reloads, draws scene and overlays, and frees
// removed objects last. StatusTexts links the two: entries 2 and 3 come from the set-up, 0 and 1
// from the paint. Animating is derived here from the movement flags and mode buttons and passed to
// the idle hook, so a change to one of them takes effect only after this call.
void TActiveFormX::UpdateAnimating() {
    Animating = ObjectsAnimating || scriptEngine_ || TrafficMovement || EnvironmentMovement ||
                IsDown(ButtonDrive) || IsDown(ButtonPedestrian) || IsDown(ButtonFlightPath);
    if (view_ && view_->IdleHook) view_->IdleHook->ContinuousAnimation = Animating;
    if (view_) view_->Camera()->CustomPaint = Animating && IsDown(ButtonFly);
}

// The traffic step gets the same starting stamp as the frame clock, so time that passed before the
// reset is not counted as movement.
void TActiveFormX::ResetFrameClock() {
    frameClock_->ResetFrameClock();
    drivingThread_->LastStepStamp = frameClock_->LastFrameStamp;
}

// Switching on twice leaves the clock and the planes alone, because both are reset only on the
// change from off to on. That test and the one for leaving need the old value, so TrafficMovement
// is overwritten after them.
void TActiveFormX::SetTrafficMovement(bool on) {
    if (on && !TrafficMovement) ResetFrameClock();
    // Planes start each run of traffic from their initial place and speed.
    if (on && !TrafficMovement) PlacePlanesAtStart();
    const bool leaving = !on && TrafficMovement;
    TrafficMovement = on;
    if (!view_) return;
    view_->Camera()->FullSpeedTimer = false;
    TMessagePump& pump = TMessagePump::Current();
    if (on) {
        // Traffic uses timer 2, drive and flight modes start timer 1. When the traffic stops
        // during one of those modes, both timers are left running for it.
        pump.SetTimer(view_.get(), 2, uint32_t(std::max(view_->Camera()->TimerInterval, 0)));
    } else if (!IsDown(ButtonDrive) && !IsDown(ButtonFlightPath)) {
        pump.KillTimer(view_.get(), 2);
        // A mode entered while the traffic moved started timer 1 for the frames; nothing needs them now,
        // and left running it would keep painting an idle view.
        if (leaving) pump.KillTimer(view_.get(), 1);
    }
    UpdateAnimating();
}

void TActiveFormX::SetEnvironmentMovement(bool on) {
    if (on && !EnvironmentMovement) ResetFrameClock();
    EnvironmentMovement = on;
    UpdateAnimating();
}

// Nothing advances while the form is loading, has no project or has a paused script. The frame
// time is in seconds for UpdateFrame and in milliseconds for the steps of the modes: 0.04 becomes
// 40.
void TActiveFormX::OpenGLSetupCamera() {
    if (Loading || !CurrentProject || !view_ || (scriptEngine_ && scriptEngine_->IsPaused())) return;
    const double dt = frameClock_->FrameTime();
    const double dtMs = dt * 1000;
    if (TrafficMovement) drivingThread_->StartFrameStep();
    view_->ExtraRoll = 0;
    // Cleared here and filled again by the drive or flight step, so in the other modes no old
    // speed or route text stays in the status bar.
    StatusTexts[2].clear();
    StatusTexts[3].clear();
    try {
        CurrentProject->UpdateFrame(TrafficMovement, EnvironmentMovement, *view_, dt);
    } catch (const std::exception& e) {
        // Objects that cannot move yet (planes, characters) must not cost the scene its frame.
        DebugLog(std::string("frame update: ") + e.what());
    }
    if (EnvironmentMovement)
        for (DBObjectClass* object : CurrentProject->FlagInstances)
            if (auto* flag = ZvAs<FlagInstanceClass>(object)) flag->AnimateWave(dtMs);
    // One running command is enough, so both loops stop at the first hit. The flag has to be
    // settled before UpdateAnimating reads it.
    ObjectsAnimating = false;
    for (DBObjectArray* list : {&CurrentProject->ModelInstances, &CurrentProject->RoadModelInstances})
        for (size_t i = 1; i < list->size() && !ObjectsAnimating; ++i)
            if (auto* object = ZvAs<ObjectInstanceClass>((*list)[i]))
                ObjectsAnimating = object->IsCommandRunning();
    UpdateAnimating();
    // The mode and the script may move the camera, so the look-at and spotlight code below has to
    // come after them to work from this frame's eye.
    StepNavigationMode(dtMs);
    StepScriptEngine();
    if (FlyingPath && FollowedInstance) {
        GLCameraClass& camera = *view_->Camera();
        view_->ResetRoll();
        view_->ExtraRoll = 0;
        view_->HeadTurn = 0;
        view_->HeadTilt = 0;
        ZvPointType target = FollowedInstance->Position;
        // The aim is raised by the object's radius. The view point then goes 2 units from the eye
        // towards it: for an offset of (3, 0, 4) the length is 5 and the view point lies at the
        // eye plus (1.2, 0, 1.6).
        target.y = float(target.y + FollowedInstance->Radius);
        const double dx = target.x - camera.Eye.x, dy = target.y - camera.Eye.y, dz = target.z - camera.Eye.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 0)
            camera.ViewPoint =
                GLPointClass(float(camera.Eye.x + 2 * dx / length), float(camera.Eye.y + 2 * dy / length),
                             float(camera.Eye.z + 2 * dz / length), 1);
    }
    if (DisplaySwitches[_SpotLight]) {
        GLCameraClass& camera = *view_->Camera();
        GLOneLightClass& spot = *view_->Lights()->GetByIndex(GL_LIGHT2);
        spot.Position = GLPointClass(camera.Eye.x, camera.Eye.y, camera.Eye.z, 1);
        const double dx = camera.ViewPoint.x - camera.Eye.x, dy = camera.ViewPoint.y - camera.Eye.y,
                     dz = camera.ViewPoint.z - camera.Eye.z;
        // Direction is the line of sight scaled to length 1. When eye and view point coincide
        // there is no direction to compute, and the previous one is kept.
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 0)
            spot.SpotLight.Direction =
                GLPointClass(float(dx / length), float(dy / length), float(dz / length), 1);
    }
}

// At most one mode steps the camera, with the pedestrian first. A paused flight skips StepPilot
// and can reach the free camera's clamp, while a paused drive is handled inside StepDrive.
void TActiveFormX::StepNavigationMode(double dtMs) {
    if (IsDown(ButtonPedestrian)) {
        pedestrian_->UpdateCamera(*view_->Camera());
        return;
    }
    if (IsDown(ButtonFlightPath) && !buttonPause_->isChecked()) {
        StepPilot(dtMs);
        return;
    }
    if (IsDown(ButtonDrive)) {
        StepDrive(dtMs);
        return;
    }
    ClampFreeCamera();
}

// Holds the eye and the view point at least 2 above the terrain. Where no terrain polygon is found
// there is no height to hold to, and the camera stays as it is.
void TActiveFormX::ClampFreeCamera() {
    if (DisplaySwitches[_TransparentGround] || scriptEngine_ || IsDown(ButtonSpin)) return;
    GLCameraClass& camera = *view_->Camera();
    if (!TerrainPolygonAtSearchingNeighbours(camera.Eye.x, camera.Eye.z)) return;
    const float h = float(TerrainHeightAtSearchingNeighbours(camera.Eye.x, camera.Eye.z) + 2);
    // A camera let below ground by a drive or flight stays free until it rises above the limit.
    // From then on the clamp applies again, and the driver's tunnel state and lighting are ended
    // with it.
    if (CameraFree && camera.Eye.y > h) {
        CameraFree = false;
        if (Driver()) {
            Driver()->SetInTunnel(false);
            Driver()->LeaveTunnel(view_.get());
        }
    }
    if (CameraFree || (camera.Eye.y >= h && camera.ViewPoint.y >= h)) return;
    if (camera.Eye.y < h) camera.Eye.y = h;
    if (camera.MoveMode() == mSatellite) {
        // The satellite view keeps its eye 20 above the view point, as in ModeKey, so both are
        // moved together: with terrain at 10 the limit is 12, the view point goes to 17 and the
        // eye to 37.
        camera.ViewPoint.y = h + 5;
        camera.Eye.y = camera.ViewPoint.y + 20;
    } else if (camera.ViewPoint.y < h) {
        camera.ViewPoint.y = h;
    }
}

void TActiveFormX::OpenGLPaint(int32_t mode) {
    if (Closing || Loading || !CurrentProject || CurrentProject->Generating || !view_) return;
    NotifyPluginsOfFrame();
    ProjectClass::FrameStateType state;
    state.mode = uint32_t(mode);
    // Fonts take precedence: a texture request that is pending at the same time keeps its flag and
    // waits for a later paint.
    if (FontsPending) {
        FontsPending = false;
        view_->Build3DFont(FontName);
        view_->Build2DFont(FontName);
        state.reloadTextures = true;
        FrameNumber = 0;
    } else if (TexturesPending) {
        TexturesPending = false;
        CurrentProject->UploadTextures(*view_, false);
    }
    // A pick is no frame of its own.
    if (mode == GL_RENDER) StatusTexts[0] = frameClock_->PaintFrameRate();
    if (CurrentProject->terrain) {
        const GLCameraClass& camera = *view_->Camera();
        CurrentProject->terrain->FormatPositionText(StatusTexts[1], camera.Eye.x, camera.Eye.z);
    }
    if (ReloadPending) {
        // Cleared before the call, so a request raised during Generate is kept for a later paint.
        ReloadPending = false;
        CurrentProject->Generate(_gfDisplay, progress_);
    }
    state.trafficOn = TrafficMovement;
    state.environmentOn = EnvironmentMovement;
    state.selected = SelectedObject;
    state.drawOverlays = [this, mode] { DrawOverlays(mode); };
    state.shadow = shadow_.get();
    // Refreshed before each draw, since a pick or the end of drive mode may have changed the car
    // since the last one.
    CurrentProject->drivenCar = Driver() ? Driver()->DrivenCar() : nullptr;
    CurrentProject->cameraInTunnel = Driver() && Driver()->InTunnel();
    CurrentProject->DrawFrame(*view_, state);
    UpdateStatusBar();
    // Comes after DrawFrame, so that no object is freed while the scene is still being drawn.
    FreeRemovedObjects();
}

void TActiveFormX::DrawOverlays(int32_t mode) {
    glDisable(GL_BLEND);
    DrawDistanceLine();
    DrawPointingLabel();
    DrawCompass();
    // Under the position map, the messages and the logo, which stay readable over the dashboard.
    const bool flying = IsDown(ButtonFly) || IsDown(ButtonFlightPath);
    if (mode == GL_RENDER && DisplaySwitches[_Cockpit] && (flying || IsDown(ButtonDrive)))
        CurrentProject->DrawCockpit(*view_, flying);
    if (view_->FastFlying) {
        // The check keeps the line from being added again on each frame of fast flying.
        if (!messages_->HasMessage("Booster On")) messages_->AddMessage("Booster On");
    } else {
        messages_->RemoveMessage("Booster On");
    }
    if (mode == GL_RENDER && DisplaySwitches[_PositionMap]) DrawPositionMap();
    if (IsDown(ButtonPedestrian)) {
        const GLPointClass& eye = view_->Camera()->Eye;
        for (DBObjectClass* object : CurrentProject->movingObjects) {
            auto* car = ZvAs<CarInstanceClass>(object);
            if (!car || car->Speed == 0) continue;
            const double dx = car->Position.x - eye.x, dy = car->Position.y - eye.y,
                         dz = car->Position.z - eye.z;
            // Compares squares to save the root: a moving car closer than 2 units ends the walk.
            // An offset of (1, 0, 1.5) gives 3.25 and counts, (2, 0, 0) gives 4 and does not.
            if (dx * dx + dy * dy + dz * dz < 4) {
                ShowTimedMessage("Game Over");
                break;
            }
        }
    }
    if (DisplaySwitches[_ShowCurrentDateTime]) {
        if (CurrentProject->positionSunAndMoon)
            messages_->ShowDateTime(CurrentProject->dateTime);
        else
            messages_->ShowUndefinedDateTime();
    } else {
        messages_->RemoveDateTimeLines();
    }
    if (mode == GL_RENDER) {
        messages_->Draw(*view_);
        DrawProjectLogo();
    }
    if (DistanceStep == 3) {
        // The old line is found by its prefix, because the number after it may have changed.
        messages_->RemoveMessagesStartingWith("Horizontal Distance:");
        char text[64];
        std::snprintf(text, sizeof text, "%s %0.2fm", "Horizontal Distance:", DistanceBetween());
        messages_->AddMessage(text);
    }
}

void TActiveFormX::UpdateStatusBar() {
    for (int panel = 1; panel <= 4; ++panel)
        SetStatusText(panel, StatusTexts[size_t(panel - 1)]);
}

void TActiveFormX::FreeRemovedObjects() {
    if (!CurrentProject) return;
    // A car the user rides in ends drive mode before it is freed.
    CurrentProject->FreeRemovedObjects([this](MovingObjectInstanceClass& car) {
        // Removed cars other than the driven one need no mode change. For the driven one, the
        // earlier SkipPainting value is put back afterwards, as it may already have been set.
        if (!Driver() || !Driver()->IsDrivenCar(&car)) return;
        // This runs inside the frame's paint: the mode change paints nothing of its own.
        const bool skip = view_->SkipPainting;
        view_->SkipPainting = true;
        StopDriving();
        view_->SkipPainting = skip;
    });
}

void TActiveFormX::TimerSunAndMoonTimer() {
    if (!CurrentProject) return;
    // dateTime counts in days, so a tick moves it by one minute (1/1440) or one second (1/86400).
    const double step = TimeInMinutes ? 1.0 / 1440 : 1.0 / 86400;
    CurrentProject->dateTime += TimeBackward ? -step : step;
    CurrentProject->UpdateSunAndMoon();
    PaintView();
}

void TActiveFormX::TimerMessagesTimer() {
    timerMessages_->stop();
    PaintView();
    PaintView();
}
