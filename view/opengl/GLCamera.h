#pragma once
#include <cstdint>

#include "view/opengl/GLPoint.h"

class TZvOpenGL;

enum MoveModeType { mNone, mSpin, mLook, mMove, mInOut, mFly, mFlyAt, mSatellite };

// Where the view looks from and at, and what a mouse drag does to it.
class GLCameraClass {
public:
    explicit GLCameraClass(TZvOpenGL* view);

    MoveModeType MoveMode() const { return moveMode_; }
    void SetMoveMode(MoveModeType value);
    int32_t TimerInterval = 10;
    bool FullSpeedTimer = false;
    bool UpsideDown = false;
    double FlyingSpeed = 0.1;
    double ViewAngle = 30;
    bool Spinning() const { return spinning_; }
    void SetSpinning(bool value);
    GLPointClass Eye;
    GLPointClass ViewPoint;
    // Written by the frame: the point actually looked at after head turn and tilt.
    GLPointClass LookAt;
    double MinViewDistance = 0.1;
    double MaxViewDistance = 1000;
    bool FlyingRoll = false;
    bool CustomPaint = false;

    void Reset();
    double GetEyeDistance() const;
    void SetEyeDistance(bool moveViewPoint, double distance);
    // Axis 0 turns the azimuth, axis 1 the elevation, by degrees.
    void OrbitEye(int32_t axis, double degrees);
    void TurnView(int32_t axis, double degrees);
    // Kinds: 0 sideways, 1 across the line of sight, 2 along it, 3 plan z, 4 plan x.
    void Translate(int32_t kind, double amount);

    // Window timer 1 at TimerInterval, or the idle hook with FullSpeedTimer.
    void StartAnimation();
    void StopAnimation();

private:
    TZvOpenGL* view_;
    MoveModeType moveMode_ = mNone;
    bool spinning_ = false;
};
