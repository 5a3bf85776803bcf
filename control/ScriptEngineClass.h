#pragma once
// Plays one presentation script in the main view and puts back what it changed when the run ends.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "traffic/PilotClass.h"

class TActiveFormX;
class TZvOpenGL;
class ScriptClass;
struct ScriptRecord;
class ShorelineClass;
class DriverClass;

class ScriptEngineClass {
public:
    // The camera motions that run over several frames.
    enum MotionKind { mkTurnHeading, mkTurnPitch, mkMoveSideways, mkMoveUpDown, mkOrbit, MotionKindCount };
    struct MotionState {
        double amount = 0;
        // The action that moves it; -1 none, 0 before the first motion.
        int32_t active = 0;
    };

    ScriptEngineClass(TActiveFormX& form, TZvOpenGL* view, bool recording, bool repeat);
    ~ScriptEngineClass();
    ScriptEngineClass(const ScriptEngineClass&) = delete;
    ScriptEngineClass& operator=(const ScriptEngineClass&) = delete;

    void Start(ScriptClass* script);
    // fixedRate frames per second; 0 measures real time.
    void Step(int32_t fixedRate);
    void Finish(bool stopped);
    bool IsPaused() const { return paused_; }
    void SetPaused(bool paused);

    bool IsRunning() const { return running_; }
    bool IsFinished() const { return finished_; }
    // Inside a step or the end of the run: the engine must not be freed now.
    bool Busy() const { return inStep_ || inFinish_; }
    bool IsRepeating() const { return repeat_; }
    // The rate the run was started with; 0 steps at the form's rate.
    int32_t FixedRate = 0;
    ScriptClass* Script() const { return script_; }
    // Seconds of the run that the last step reached.
    double Elapsed() const { return previousElapsed_; }
    const MotionState& Motion(MotionKind kind) const { return motions_[size_t(kind)]; }

    // Run settings of the drive and flight actions.
    int32_t DriveSpeed = 50;
    int32_t DriveLane = 1;
    double EyeHeight = 1.0;
    int32_t FlightSpeed = 250;
    double FlightHeight = 0;
    bool FlightNoRoll = false;
    bool DrivingStarted = false;
    bool FlightStarted = false;
    bool Orbiting = false;

    void ResetRunSettings(bool flight, bool drive);
    void StopDrivingAndFlying();
    // Moves a camera motion on by step (units a second times seconds) toward the action's target and
    // answers how far to move the camera in this step.
    double MotionStep(bool invert, MotionKind kind, int32_t index, double step);
    static std::string FormatScriptTime(double elapsed);
    static FlightSequenceType CopyFlightSequence(const FlightSequenceType& sequence) { return sequence; }

private:
    void DoAction(int32_t index, ScriptRecord& action, double dT);
    void DoDriveAction(ScriptRecord& action);
    void SetSwitch(DisplayType which, bool on) { DisplaySwitches[which] = on; }
    void SetContinuousRendering(bool on);
    void RestoreState();

    TActiveFormX& form_;
    TZvOpenGL* view_;
    ScriptClass* script_ = nullptr;
    PilotClass* pilot_ = nullptr;
    bool recording_;
    bool repeat_;
    bool running_ = false;
    bool inStep_ = false;
    bool inFinish_ = false;
    bool finished_ = false;
    bool paused_ = false;
    int64_t startStamp_ = 0;
    int64_t ticks_ = 0;
    int64_t pauseStamp_ = 0;
    double previousElapsed_ = 0;
    std::array<MotionState, MotionKindCount> motions_{};

    struct ShorelineState {
        ShorelineClass* shoreline;
        float savedHeight;
        double rate;
    };
    std::vector<ShorelineState> shorelines_;
    ShorelineState* FindShoreline(const void* shoreline);

    // What Finish puts back.
    struct SavedState {
        std::array<bool, DisplayTypeCount> switches{};
        int32_t viewSet = 0;
        int32_t variantIndex = -1;
        std::string caption;
        double viewAngle = 0;
        double viewDistance = 0, alphaValue = 0;
        bool planView = false, trafficMovement = false, environmentMovement = false;
        bool changeOverTime = false, useCurrentTime = false, positionSunAndMoon = false;
        double dateTime = 0;
        float eyeAmbient = 0, eyeDiffuse = 0;
        bool snow = false, windOn = false;
        int32_t flakeSize = 0, flakeCount = 0, windSpeed = 0, windDirection = 0;
        uint8_t fogMode = 0;
        double fogStart = 0, fogEnd = 0, fogDensity = 0;
        bool drivePauseDown = false, drivePauseEnabled = true;
    } saved_;
    FlightSequenceType savedFlightSequence_;
    std::unique_ptr<DriverClass> savedDriver_;
};
