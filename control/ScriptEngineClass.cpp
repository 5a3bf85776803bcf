/*
 * Plays a presentation script by carrying out its timed actions on the form, the view and the
 * current project. Start saves the state the actions may change and sets the clock; repeated calls
 * of Step then work out the elapsed time and pass due actions to DoAction, which hands the driving
 * ones to DoDriveAction. Turns, moves and orbits spread over many steps and share the running
 * totals in motions_, while the done flags live in the script's own records. Finish puts the saved
 * state back through RestoreState and, for a repeating run, has the form start a new one. An
 * engine serves a single run, since finished_ is not cleared again.
 */
#include "control/ScriptEngineClass.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/ActiveFormX.h"
#include "control/FormScriptListEditor.h"
#include "control/PlacedInstances.h"
#include "models/instances/ObjectInstance.h"
#include "project/ProjectClass.h"
#include "project/FrameClock.h"
#include "project/ScriptClass.h"
#include "roads/RoadClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/ShorelineClass.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "traffic/DriverClass.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/opengl/ZvTimer.h"

namespace script_engine {

constexpr double TurnRate = 45; // degrees a second
constexpr double MoveRate = 10; // metres a second
constexpr double ZoomRate = 20; // degrees a second

// The actions that stay due over several steps until they finish themselves.
bool IsLasting(uint8_t code) {
    // The range test relies on the turn, move and orbit codes being adjacent in the enumeration; a
    // code inserted between the two ends would become lasting too. Zoom lies outside that range
    // and is tested by itself.
    return (code >= _saTurnHeading && code <= _saOrbitInstance) || code == _saZoom;
}

ObjectInstanceClass* InstanceObject(IZvInstance* instance) {
    return instance ? ZvAs<ObjectInstanceClass>(instance->GetObject()) : nullptr;
}

// The pilot looks along draw points: at high speed they must lie closer than a tenth of the speed.
void SetDrawPointSpacing(PiecewiseHermiteCurveClass& path, float most) {
    // A spacing the pieces cannot sample at (speed 0 or less) is left alone.
    if (!(path.spacing > most) || !(most > 2 * path.precision)) return;
    // The spacing is only ever narrowed. At a flight speed of 250 the limit is 25, so a spacing of
    // 40 becomes 25 while one of 10 stays.
    path.SetDrawpointSpacing(most);
}

} // namespace script_engine

ScriptEngineClass::ScriptEngineClass(TActiveFormX& form, TZvOpenGL* view, bool recording, bool repeat)
    : form_(form), view_(view), recording_(recording), repeat_(repeat) {}

ScriptEngineClass::~ScriptEngineClass() = default;

// Whole minutes are cut off first and the rest is turned back into seconds: 125.5 gives 2 minutes
// and (2.0917 - 2) * 60 = 5.5, shown as "  [Script 2 Min 5.5 Sec]".
std::string ScriptEngineClass::FormatScriptTime(double elapsed) {
    const int32_t minutes = int32_t(std::trunc(elapsed / 60));
    const double seconds = (elapsed / 60 - minutes) * 60;
    char text[64];
    std::snprintf(text, sizeof text, "  [Script %d Min %0.1f Sec]", minutes, seconds);
    return text;
}

// Matches by address alone, so the pointer of a script action can be looked up without knowing its
// type. A null argument finds nothing, because Start stores no null shorelines.
ScriptEngineClass::ShorelineState* ScriptEngineClass::FindShoreline(const void* shoreline) {
    for (ShorelineState& s : shorelines_)
        if (static_cast<const void*>(s.shoreline) == shoreline) return &s;
    return nullptr;
}

void ScriptEngineClass::SetContinuousRendering(bool on) {
    if (view_ && view_->IdleHook) view_->IdleHook->ContinuousAnimation = on;
}

// Everything must be saved here before the first step changes it. Whatever a new action alters for
// the length of a run needs a saved value here and its counterpart in RestoreState or Finish.
void ScriptEngineClass::Start(ScriptClass* script) {
    script_ = script;
    ProjectClass* project = CurrentProject;
    pilot_ = project ? project->pilot.get() : nullptr;
    // A copy is kept because the flight action replaces the pilot's whole sequence; Finish assigns
    // it back.
    if (pilot_) savedFlightSequence_ = CopyFlightSequence(pilot_->FlightSequence);
    // The run drives a car of its own; the form's comes back when the run ends.
    savedDriver_ = form_.TakeDriver();
    if (project) form_.SetDriver(std::make_unique<DriverClass>(project));
    // The done flags belong to the script and outlive a run, so a second run would skip its
    // actions without this.
    if (script_) script_->ClearDone();
    shorelines_.clear();
    // The shoreline list counts from 1. Each entry keeps the height to return to and starts with a
    // rate of 0, which means it does not move.
    if (project && project->shorelines)
        for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
            if (ShorelineClass* s = project->shorelines->Items(i))
                shorelines_.push_back({s, s->heightAboveSeaLevel, 0});

    SavedState& k = saved_;
    k.switches = DisplaySwitches;
    k.viewSet = CurrentViewSet;
    if (QComboBox* variants = form_.ComboBoxBeforeAfter()) k.variantIndex = variants->currentIndex();
    k.caption = form_.windowTitle().toStdString();
    if (view_) k.viewAngle = view_->Camera()->ViewAngle;
    if (project && project->terrain) {
        k.viewDistance = project->terrain->viewDistance;
        k.alphaValue = project->terrain->alphaValue;
    }
    k.planView = form_.ScriptButtonDown(TActiveFormX::ScriptButtonPlanView);
    k.trafficMovement = form_.ScriptButtonDown(TActiveFormX::ScriptButtonTrafficMovement);
    k.environmentMovement = form_.ScriptButtonDown(TActiveFormX::ScriptButtonEnvironmentMovement);
    if (project) {
        k.changeOverTime = project->changeOverTime;
        k.useCurrentTime = project->useCurrentTime;
        k.positionSunAndMoon = project->positionSunAndMoon;
        k.dateTime = project->dateTime;
    }
    if (view_) {
        // Only red is kept for each of the two colours: the eye light action gives all three
        // channels one value, and RestoreState does the same with this one.
        const GLOneLightClass& eye = *view_->Lights()->GetByIndex(GL_LIGHT0);
        k.eyeAmbient = eye.Ambient.Red;
        k.eyeDiffuse = eye.Diffuse.Red;
    }
    if (project && project->weather) {
        const ParticleSystemClass& w = *project->weather;
        k.snow = w.snow;
        k.flakeSize = w.flakeSize;
        k.flakeCount = w.GetFlakeCount();
        k.windOn = w.windOn;
        k.windSpeed = w.windSpeed;
        k.windDirection = w.windDirection;
    }
    if (project && project->sky) {
        const SkyClass& sky = *project->sky;
        k.fogMode = sky.fogMode;
        k.fogStart = sky.fogStart;
        k.fogEnd = sky.fogEnd;
        k.fogDensity = sky.fogDensity;
    }
    if (QToolButton* pause = form_.ButtonPause()) {
        k.drivePauseDown = pause->isChecked();
        k.drivePauseEnabled = pause->isEnabled();
        pause->setChecked(false);
    }
    // The start is stamped after the saving above, so that work does not count as script time.
    startStamp_ = form_.Clock().Now();
    ticks_ = 0;
    previousElapsed_ = 0;
    running_ = true;
}

// Resuming moves the start forward by the length of the pause, so elapsed time goes on where it
// stopped: started at 0, paused at 10 s and resumed at 25 s, the start becomes 15 and elapsed is
// 10 again. A call that changes nothing must return early, or a second pause would overwrite the
// stamp of the first.
void ScriptEngineClass::SetPaused(bool paused) {
    if (paused == paused_) return;
    if (paused) {
        pauseStamp_ = form_.Clock().Now();
        SetContinuousRendering(false);
    } else {
        startStamp_ += form_.Clock().Now() - pauseStamp_;
        SetContinuousRendering(true);
    }
    paused_ = paused;
}

void ScriptEngineClass::Step(int32_t fixedRate) {
    if (paused_ || !view_ || !script_ || inStep_ || !running_) return;
    // Actions call into the form, and this flag keeps such a call from starting a second step
    // inside the first. It is cleared on every way out, which needs the engine to be still alive
    // when Step returns.
    struct InStep {
        bool& flag;
        explicit InStep(bool& f) : flag(f) { flag = true; }
        ~InStep() { flag = false; }
    } guard(inStep_);

    const FrameClock& clock = form_.Clock();
    double elapsed;
    if (fixedRate > 0) {
        // With a fixed rate, time advances by the same amount at each call however long the frame
        // really took: at 25 a step is 0.04 s, and 25 steps make one second of script.
        ticks_ += clock.Frequency() / fixedRate;
        elapsed = double(ticks_) / double(clock.Frequency());
    } else {
        elapsed = double(clock.Now() - startStamp_) / double(clock.Frequency());
    }
    form_.setWindowTitle(QString::fromStdString(TActiveFormX::ProductBanner() + FormatScriptTime(elapsed)));
    // The time since the previous step scales the lasting motions and the shoreline rates, so
    // their speed does not depend on the frame rate.
    const double dT = elapsed - previousElapsed_;
    previousElapsed_ = elapsed;

    // Actions count from 1, and the last one alone decides the end: once its time has passed and
    // it is done, the run finishes, even if an earlier entry has a later time and was not played.
    // As the test stands before the loop, the end comes one step after the last action was done.
    const int32_t n = script_->GetActionCount();
    // A script without actions has nothing to wait for.
    if (n == 0 || (elapsed > script_->Action(n).time && script_->Action(n).done)) {
        Finish(false);
        return;
    }
    // A rate is a change of height per second: 0.5 over a step of 0.04 s raises the shoreline by
    // 0.02. A rate set by an action in this step takes effect from the next one.
    for (ShorelineState& s : shorelines_)
        if (s.rate != 0) s.shoreline->SetHeightAboveSeaLevel(float(s.shoreline->heightAboveSeaLevel + s.rate * dT));

    for (int32_t i = 1; i <= n && running_; ++i) {
        ScriptRecord& a = script_->Action(i);
        // The comparison is strict, so an action at time 0 waits until some time has passed.
        // Several due actions run in list order within the same step.
        if (!(elapsed > a.time) || a.done) continue;
        DoAction(i, a, dT);
        // Lasting actions set done themselves when they reach their target, the others after one
        // call. The last entry is marked in either case, so that the run can end. After a Finish
        // the record is left alone, because a repeated run may already be using the same script.
        if (!finished_ && (!script_engine::IsLasting(a.action) || i == n)) a.done = true;
        if (finished_) return;
    }
}

// Puts back the defaults of the chosen groups and ends an orbit. An action that starts a flight
// passes false for flight, so that speed, height and roll set by earlier actions still apply to
// it; driving does the same with its own group.
void ScriptEngineClass::ResetRunSettings(bool flight, bool drive) {
    if (flight) {
        FlightSpeed = 250;
        FlightHeight = 0;
        FlightNoRoll = false;
    }
    if (drive) {
        DriveSpeed = 50;
        DriveLane = 1;
        EyeHeight = 1.0;
    }
    if (Orbiting && view_) {
        GLCameraClass& camera = *view_->Camera();
        const double dx = camera.ViewPoint.x - camera.Eye.x, dy = camera.ViewPoint.y - camera.Eye.y,
                     dz = camera.ViewPoint.z - camera.Eye.z;
        // During an orbit the view point sits on the instance. It is pulled back to 2 units in
        // front of the eye with the direction kept: from an eye at the origin, (30, 40, 0) has
        // length 50 and becomes (1.2, 1.6, 0). A length of 0 has no direction and is left as it
        // is.
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > 0) {
            camera.ViewPoint.x = float(camera.Eye.x + 2 * dx / length);
            camera.ViewPoint.y = float(camera.Eye.y + 2 * dy / length);
            camera.ViewPoint.z = float(camera.Eye.z + 2 * dz / length);
        }
        Orbiting = false;
    }
}

void ScriptEngineClass::StopDrivingAndFlying() {
    if (DrivingStarted) form_.StopDriving();
    if (FlightStarted) form_.StopFlightPath();
    DrivingStarted = false;
    FlightStarted = false;
    for (MotionState& m : motions_)
        m.active = -1;
    // Continuous drawing is left on even when nothing was moving, so Finish has to switch it off
    // after its call to this method.
    SetContinuousRendering(true);
}

// Returns the signed distance or angle to apply in this step and adds it to the total of its kind.
// The sign of the action's floatArg gives the direction and its size the end; invert flips only
// the returned value, not the total.
double ScriptEngineClass::MotionStep(bool invert, MotionKind kind, int32_t index, double step) {
    // A manual motion and a drive or flight would both move the camera, so the motion ends the
    // others first.
    if (DrivingStarted || FlightStarted) StopDrivingAndFlying();
    MotionState& m = motions_[size_t(kind)];
    // Each kind has one owner. The earlier action is marked done when another takes over;
    // otherwise both would stay due and act in every step.
    if (m.active >= 1 && m.active != index && m.active <= script_->GetActionCount())
        script_->Action(m.active).done = true;
    m.active = index;
    ScriptRecord& a = script_->Action(index);
    const double target = a.floatArg;
    const double before = m.amount;
    double result;
    if (target > 0) {
        m.amount += step;
        result = invert ? -step : step;
    } else {
        m.amount -= step;
        result = invert ? step : -step;
    }
    // The step that passes the target is cut to what was left, so the whole motion adds up
    // exactly: with target 90, a total of 89 and a step of 1.8, the total would be 90.8 and the
    // result is 1. For negative targets the same difference comes out negative.
    if ((target > 0 && m.amount > target) || (target <= 0 && m.amount < target)) {
        result = invert ? before - target : target - before;
        a.done = true;
        m.amount = 0;
        m.active = -1;
    }
    return result;
}

// Carries out one action for one step. Step has already made sure that view_ is set, but weather,
// sky and terrain may be absent, so each use tests them. Only the lasting actions set a.done here.
void ScriptEngineClass::DoAction(int32_t index, ScriptRecord& a, double dT) {
    using namespace script_engine;
    ProjectClass* project = CurrentProject;
    if (!project) return;
    GLCameraClass& camera = *view_->Camera();
    ParticleSystemClass* weather = project->weather.get();
    SkyClass* sky = project->sky.get();
    TerrainClass* terrain = project->terrain.get();
    auto respawnWeather = [&] {
        if (weather) weather->RespawnAll(camera.Eye.AsZvPoint());
        form_.ResetFrameClock();
    };
    // Display lists are thrown away only when the switch really changes, so repeating the same
    // setting does not force them to be rebuilt.
    auto setWireFrame = [&](bool on) {
        if (DisplaySwitches[_WireFrame] != on) {
            DisplaySwitches[_WireFrame] = on;
            project->InvalidateDisplayLists();
        }
    };
    switch (a.action) {
    case _saFog:
        SetSwitch(_Fog, a.boolArg);
        break;
    case _saFogMode:
        // The script counts fog modes from 1 and the sky from 0, so 1 to 3 become 0 to 2; other
        // numbers change nothing.
        if (sky && a.intArg >= 1 && a.intArg <= 3) sky->fogMode = uint8_t(a.intArg - 1);
        break;
    case _saFogStart:
        if (sky) sky->fogStart = a.intArg;
        break;
    case _saFogEnd:
        if (sky) sky->fogEnd = a.intArg;
        break;
    case _saFogDensity:
        if (sky) sky->fogDensity = a.intArg;
        break;
    case _saWeather:
        SetSwitch(_Weather, a.boolArg);
        respawnWeather();
        break;
    case _saWind:
        if (weather) weather->SetWindEnabled(a.boolArg);
        break;
    case _saWindDirection:
        if (weather) weather->SetWindDirection(a.intArg);
        break;
    case _saWindSpeed:
        if (weather) weather->SetWindSpeed(a.intArg);
        break;
    case _saCameraPosition: {
        ResetRunSettings(true, true);
        StopDrivingAndFlying();
        // Positions count from 1, so a result below 1 means that the name was not found. Any drive
        // or flight has been ended by then all the same.
        const int32_t i = project->FindCameraPosition(a.strArg);
        if (i >= 1) form_.GoToCameraPosition(i);
        break;
    }
    case _saFly3DFlightPath: {
        ResetRunSettings(false, true);
        StopDrivingAndFlying();
        auto* path = ZvAs<FlightPath3DClass>(a.object);
        if (!path || !pilot_) break;
        const double length = FlightCurveLength(path);
        FlightSequenceEntryType entry;
        entry.kindOfCurve = 3;
        entry.curve = path;
        // A start at or past the end of the curve falls back to the beginning: on a length of 800,
        // 900 becomes 0 and 300 stays.
        entry.start = a.floatArg < length ? a.floatArg : 0;
        entry.finish = length;
        entry.flyToEnd = true;
        entry.speed = FlightSpeed;
        entry.height = FlightHeight;
        entry.noRoll = FlightNoRoll;
        SetDrawPointSpacing(*path, float(FlightSpeed / 10.0));
        // The sequence counts from 1, so an empty entry fills slot 0 and the real one follows at
        // index 1.
        pilot_->FlightSequence.assign(1, FlightSequenceEntryType{});
        pilot_->FlightSequence.push_back(entry);
        pilot_->StartFlight();
        pilot_->Speed = entry.speed;
        pilot_->Height = entry.height;
        pilot_->NoRoll = entry.noRoll;
        pilot_->HeadTurn = pilot_->HeadTilt = pilot_->HeadTurnTarget = pilot_->HeadTiltTarget = 0;
        form_.StartFlightPath();
        FlightStarted = true;
        break;
    }
    case _saFlightSpeed:
        // The value is stored for flights started later and also given to the pilot, so it changes
        // a flight already under way.
        FlightSpeed = a.intArg;
        if (pilot_) pilot_->Speed = a.intArg;
        break;
    case _saFlightHeight:
        FlightHeight = a.floatArg;
        if (pilot_) pilot_->Height = a.floatArg;
        break;
    case _saFlightNoRoll:
        FlightNoRoll = a.boolArg;
        if (pilot_) pilot_->NoRoll = a.boolArg;
        break;
    case _saTurnHeading:
    case _saTurnPitch: {
        ResetRunSettings(true, true);
        const bool heading = a.action == _saTurnHeading;
        // At 45 degrees a second, a step of 0.04 s turns 1.8 degrees.
        const double d = MotionStep(false, heading ? mkTurnHeading : mkTurnPitch, index, dT * TurnRate);
        camera.TurnView(heading ? 0 : 1, d);
        break;
    }
    case _saMoveSideways:
        ResetRunSettings(true, true);
        camera.Translate(0, MotionStep(false, mkMoveSideways, index, dT * MoveRate));
        break;
    case _saMoveUpDown:
        ResetRunSettings(true, true);
        // Inverted, so a positive argument gives a negative shift along axis 1.
        camera.Translate(1, MotionStep(true, mkMoveUpDown, index, dT * MoveRate));
        break;
    case _saOrbitInstance:
        // ResetRunSettings is not called here, unlike in the other motions, because it would end
        // the orbit at every step. The view point is set afresh each time, so the camera stays
        // aimed at an instance that moves.
        Orbiting = true;
        if (ObjectInstanceClass* instance = InstanceObject(a.instance)) {
            camera.ViewPoint.x = instance->Position.x;
            camera.ViewPoint.y = instance->Position.y;
            camera.ViewPoint.z = instance->Position.z;
            camera.OrbitEye(0, MotionStep(false, mkOrbit, index, dT * TurnRate));
        }
        break;
    case _saPointToInstance:
        form_.PointedInstance = InstanceObject(a.instance);
        break;
    case _saShowMessage:
        // Script messages count from 0 and the form's from 1. The sum is made in 64 bits and
        // clamped, so the largest 32-bit number cannot overflow.
        form_.ShowScriptMessage(int32_t(std::clamp<int64_t>(int64_t(a.intArg) + 1, INT32_MIN, INT32_MAX)));
        break;
    case _saHideMessage:
        form_.HideScriptMessage(int32_t(std::clamp<int64_t>(int64_t(a.intArg) + 1, INT32_MIN, INT32_MAX)));
        break;
    case _saPlaySound:
        form_.PlayScriptSound(a.strArg);
        break;
    case _saPlayVideo:
        form_.PlayScriptVideo(a.strArg);
        break;
    case _saClouds:
        SetSwitch(_Clouds, a.boolArg);
        break;
    case _saSky:
        SetSwitch(_Sky, a.boolArg);
        break;
    case _saMoon:
        SetSwitch(_Moon, a.boolArg);
        break;
    case _saStars:
        SetSwitch(_Stars, a.boolArg);
        break;
    case _saSun:
        SetSwitch(_Sun, a.boolArg);
        break;
    case _saSunFlare:
        SetSwitch(_SunFlare, a.boolArg);
        break;
    case _saSunLight:
        SetSwitch(_SunLight, a.boolArg);
        project->UpdateSunAndMoon();
        break;
    case _saEyeLight:
        SetSwitch(_EyeLight, a.boolArg);
        break;
    case _saEyeLightLevel: {
        GLOneLightClass& eye = *view_->Lights()->GetByIndex(GL_LIGHT0);
        // The level is a percentage: 50 sets each channel to 0.5.
        const float v = float(a.intArg / 100.0);
        eye.Ambient.Red = eye.Ambient.Green = eye.Ambient.Blue = v;
        eye.Diffuse.Red = eye.Diffuse.Green = eye.Diffuse.Blue = v;
        break;
    }
    case _saSpotLight:
        SetSwitch(_SpotLight, a.boolArg);
        break;
    case _saWireFrame:
        // Wire frame, transparent ground and shadows exclude one another. Each of the three
        // actions switches the other two off, even when its own argument is false.
        setWireFrame(a.boolArg);
        SetSwitch(_TransparentGround, false);
        SetSwitch(_Shadows, false);
        break;
    case _saTransparentGround:
        setWireFrame(false);
        SetSwitch(_TransparentGround, a.boolArg);
        SetSwitch(_Shadows, false);
        break;
    case _saStreetMap:
    case _saRoads:
        SetSwitch(a.action == _saStreetMap ? _StreetMap : _Road, a.boolArg);
        // The terrain cells have to be renewed for a change of these two switches to show;
        // RestoreState does the same.
        if (terrain) terrain->InvalidateAllCells();
        break;
    case _saRoadSigns:
        SetSwitch(_RoadSign, a.boolArg);
        break;
    case _saTrees:
        SetSwitch(_Trees, a.boolArg);
        break;
    case _saModels:
        SetSwitch(_Models, a.boolArg);
        break;
    case _saBackdrops:
        SetSwitch(_Backdrops, a.boolArg);
        break;
    case _saFlightPaths:
        SetSwitch(_FlightPath, a.boolArg);
        break;
    case _saShadows:
        setWireFrame(false);
        SetSwitch(_TransparentGround, false);
        SetSwitch(_Shadows, a.boolArg);
        break;
    case _saCockpit:
        SetSwitch(_Cockpit, a.boolArg);
        break;
    case _saCompass:
        SetSwitch(_Compass, a.boolArg);
        break;
    case _saPositionMap:
        SetSwitch(_PositionMap, a.boolArg);
        break;
    case _saRotatePositionMap:
        SetSwitch(_RotatePositionMap, a.boolArg);
        break;
    case _saShowDateTime:
        SetSwitch(_ShowCurrentDateTime, a.boolArg);
        break;
    case _saSetTime:
        // The whole part of a date value is the day and the fraction the time of day. With
        // 45000.25 in the project and 36526.75 in the action, setting the time gives 45000.75, and
        // setting the date gives 36526.25.
        project->dateTime = std::trunc(project->dateTime) + (a.dateTimeArg - std::trunc(a.dateTimeArg));
        project->UpdateSunAndMoon();
        break;
    case _saSetDate:
        project->dateTime = std::trunc(a.dateTimeArg) + (project->dateTime - std::trunc(project->dateTime));
        project->UpdateSunAndMoon();
        break;
    case _saTimeRuns:
        project->positionSunAndMoon = true;
        project->changeOverTime = a.boolArg;
        if (QTimer* timer = form_.TimerSunAndMoon()) a.boolArg ? timer->start() : timer->stop();
        break;
    case _saViewAngle:
        camera.ViewAngle = a.intArg;
        break;
    case _saViewDistance:
        if (terrain) terrain->viewDistance = a.intArg;
        // The camera's limit stays 50 short of the terrain's distance, so 1000 gives 950.
        // RestoreState uses the same margin, and the two must agree.
        camera.MaxViewDistance = a.intArg - 50.0;
        break;
    case _saGroundAlpha:
        if (terrain) terrain->alphaValue = a.intArg / 100.0;
        break;
    case _saInstanceCommand:
        // Here an instance must be scriptable and carry the wanted ID; the command to all
        // instances below asks for neither.
        ForEachPlacedInstance([&](ObjectInstanceClass& object) {
            if (object.Scriptable && object.ID == a.intArg && object.CanExecuteCommands())
                object.ExecuteCommand(a.strArg, 0);
        });
        break;
    case _saAllInstancesCommand:
        ForEachPlacedInstance([&](ObjectInstanceClass& object) {
            if (object.CanExecuteCommands()) object.ExecuteCommand(a.strArg, 0);
        });
        break;
    case _saPlanView:
        form_.ScriptPressButton(TActiveFormX::ScriptButtonPlanView, a.boolArg);
        break;
    case _saTrafficMovement:
        form_.ScriptPressButton(TActiveFormX::ScriptButtonTrafficMovement, a.boolArg);
        break;
    case _saEnvironmentMovement:
        form_.ScriptPressButton(TActiveFormX::ScriptButtonEnvironmentMovement, a.boolArg);
        break;
    case _saPause:
        // In Qt, setChecked does not emit clicked, so the click handler is called directly
        // afterwards.
        if (QToolButton* pause = form_.ButtonScriptPause()) pause->setChecked(true);
        form_.ButtonScriptPauseClick();
        break;
    case _saTimeInMinutes:
        form_.TimeInMinutes = a.boolArg;
        break;
    case _saTimeBackward:
        form_.TimeBackward = a.boolArg;
        break;
    case _saZoom: {
        // The argument is the view angle to reach, not a change. From 60 to 45 at 20 degrees a
        // second takes 0.75 s, and the last step is cut to land exactly on 45. An angle already at
        // the target takes the second branch and is done at once.
        const double target = a.intArg;
        const double step = dT * ZoomRate;
        if (camera.ViewAngle < target) {
            camera.ViewAngle += step;
            if (camera.ViewAngle >= target) camera.ViewAngle = target, a.done = true;
        } else {
            camera.ViewAngle -= step;
            if (camera.ViewAngle <= target) camera.ViewAngle = target, a.done = true;
        }
        break;
    }
    case _saSnow:
        if (weather) weather->snow = a.intArg != 0;
        respawnWeather();
        break;
    case _saShorelineHeight:
        if (auto* s = FindShoreline(a.object)) s->shoreline->SetHeightAboveSeaLevel(float(a.floatArg));
        break;
    case _saShorelineRate:
        if (auto* s = FindShoreline(a.object)) s->rate = a.floatArg;
        break;
    case _saFlakeCount:
        if (weather) weather->SetFlakeCount(a.intArg);
        break;
    case _saFlakeSize:
        if (weather) weather->flakeSize = a.intArg;
        break;
    case _saDashboard:
        SetSwitch(_Dashboard, a.boolArg);
        break;
    case _saShorelines:
        SetSwitch(_Shoreline, a.boolArg);
        break;
    case _saVisibilityVariant:
        // Only the twenty variants a scene can name.
        if (a.intArg >= 0 && a.intArg < 20) {
            CurrentViewSet = a.intArg;
            project->RefreshRoadObstructions();
        }
        break;
    default:
        // Drive actions, never-played codes and codes above the table.
        DoDriveAction(a);
        break;
    }
}

// Without a driver nothing happens, and unknown codes do nothing either. Step still marks such
// actions done, so they do not hold up the script.
void ScriptEngineClass::DoDriveAction(ScriptRecord& a) {
    DriverClass* driver = form_.Driver();
    if (!driver) return;
    switch (a.action) {
    case _saDriveRoad: {
        // The drive settings are kept, because speed, lane and eye height set by earlier actions
        // are used in placing the car below.
        ResetRunSettings(true, false);
        StopDrivingAndFlying();
        auto* road = ZvAs<RoadClass>(a.object);
        if (!road) break;
        driver->PlaceOnRoad(road, DriveSpeed, DriveLane, a.floatArg, float(EyeHeight));
        form_.StartDriving();
        DrivingStarted = true;
        break;
    }
    case _saDriveSpeed:
        DriveSpeed = a.intArg;
        driver->SetSpeed(a.intArg);
        break;
    case _saDriveLane:
        DriveLane = a.intArg;
        driver->SetLane(a.intArg);
        break;
    case _saChangeLane:
        if (a.intArg == 0)
            driver->ChangeLaneLeft(true);
        else
            driver->ChangeLaneRight(true);
        break;
    case _saEyeHeight:
        EyeHeight = a.floatArg;
        driver->SetEyeHeight(float(a.floatArg));
        break;
    case _saDriveReverse:
        // The direction is changed only once the driver is on a road; a reverse action before that
        // has no effect.
        if (driver->GetRoad()) driver->SetDirection(!a.boolArg);
        break;
    default:
        break;
    }
}

// With stopped true the run ends for good, even if it was set to repeat; Step passes false when
// the script has played out. The flag is set before anything else, so a call that comes back from
// the form during the clean-up returns at once.
void ScriptEngineClass::Finish(bool stopped) {
    if (finished_) return;
    finished_ = true;
    struct InFinish {
        bool& flag;
        explicit InFinish(bool& f) : flag(f) { flag = true; }
        ~InFinish() { flag = false; }
    } guard(inFinish_);
    if (paused_) SetPaused(false);
    if (pilot_) pilot_->FlightSequence = savedFlightSequence_;
    form_.SetDriver(std::move(savedDriver_));
    // The orbit has to end before RestoreState, as this changes the camera's view point, which is
    // not among the saved values.
    ResetRunSettings(true, true);
    StopDrivingAndFlying();
    const bool repeating = repeat_ && !stopped;
    form_.EndScriptRun(repeating);
    RestoreState();
    if (!repeating) {
        script_ = nullptr;
        running_ = false;
        SetContinuousRendering(false);
        // Painted later: a frame now would step the form's engine list while this engine is still at work.
        if (view_) view_->Invalidate();
        return;
    }
    // Clearing this makes the loop in Step stop and further steps return, since the new run
    // belongs to another engine.
    running_ = false;
    ScriptClass* script = script_;
    TFormScriptListEditor::PrepareScripts();
    // This engine is still inside its step: the form retires it and frees it at the next frame.
    form_.StartScriptRun(script, true, FixedRate);
}

// The tests against the saved switches must come before those switches are copied back, or no
// difference would be left to show that display lists or terrain cells need renewing.
void ScriptEngineClass::RestoreState() {
    ProjectClass* project = CurrentProject;
    const SavedState& k = saved_;
    if (project && DisplaySwitches[_WireFrame] != k.switches[_WireFrame]) project->InvalidateDisplayLists();
    for (ShorelineState& s : shorelines_) {
        s.shoreline->SetHeightAboveSeaLevel(s.savedHeight);
        s.rate = 0;
    }
    if (project && project->terrain &&
        (DisplaySwitches[_StreetMap] != k.switches[_StreetMap] || DisplaySwitches[_Road] != k.switches[_Road]))
        project->terrain->InvalidateAllCells();
    DisplaySwitches = k.switches;
    if (CurrentViewSet != k.viewSet) {
        CurrentViewSet = k.viewSet;
        if (project) project->RefreshRoadObstructions();
    }
    if (QComboBox* variants = form_.ComboBoxBeforeAfter()) {
        // The variant's view set was already restored above, so the box is moved silently to keep
        // its change handler from acting on it again.
        const QSignalBlocker quiet(variants);
        variants->setCurrentIndex(k.variantIndex);
    }
    form_.setWindowTitle(QString::fromStdString(k.caption));
    GLCameraClass* camera = view_ ? view_->Camera() : nullptr;
    if (camera) camera->ViewAngle = k.viewAngle;
    if (project && project->terrain) {
        project->terrain->viewDistance = k.viewDistance;
        if (camera) camera->MaxViewDistance = k.viewDistance - 50;
        project->terrain->alphaValue = k.alphaValue;
    }
    form_.ScriptRestoreButtons(k.planView, k.trafficMovement, k.environmentMovement);
    if (project) {
        project->changeOverTime = k.changeOverTime;
        project->useCurrentTime = k.useCurrentTime;
        if (QTimer* timer = form_.TimerSunAndMoon()) k.changeOverTime ? timer->start() : timer->stop();
    }
    if (view_) {
        GLOneLightClass& eye = *view_->Lights()->GetByIndex(GL_LIGHT0);
        eye.Ambient.Red = eye.Ambient.Green = eye.Ambient.Blue = k.eyeAmbient;
        eye.Diffuse.Red = eye.Diffuse.Green = eye.Diffuse.Blue = k.eyeDiffuse;
    }
    // These two are not saved by Start, so they go back to false whatever they were before the
    // run.
    form_.TimeInMinutes = false;
    form_.TimeBackward = false;
    if (project) {
        project->positionSunAndMoon = k.positionSunAndMoon;
        // A project that follows the current time gets the time of now, as the saved one is out of
        // date by the length of the run; otherwise the saved value returns. The sun and moon are
        // worked out last, when the switches and the date are both back.
        project->dateTime = k.positionSunAndMoon && k.useCurrentTime ? ProjectClass::NowAsDateTime() : k.dateTime;
        project->UpdateSunAndMoon();
    }
    if (project && project->weather) {
        ParticleSystemClass& w = *project->weather;
        w.snow = k.snow;
        w.flakeSize = k.flakeSize;
        w.SetFlakeCount(k.flakeCount);
        w.SetWindEnabled(k.windOn);
        w.SetWindSpeed(k.windSpeed);
        w.SetWindDirection(k.windDirection);
    }
    if (project && project->sky) {
        SkyClass& sky = *project->sky;
        sky.fogMode = k.fogMode;
        sky.fogStart = k.fogStart;
        sky.fogEnd = k.fogEnd;
        sky.fogDensity = k.fogDensity;
    }
    if (QToolButton* pause = form_.ButtonPause()) {
        pause->setChecked(k.drivePauseDown);
        pause->setEnabled(k.drivePauseEnabled);
    }
    // This covers placed models and road models alike, since script commands can reach both.
    if (project) ForEachPlacedInstance([](ObjectInstanceClass& object) { object.UpdateBounds(); });
}
