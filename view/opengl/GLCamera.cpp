/*
 * Moves an eye and a view point through space and starts or stops the ticks that animate them.
 * Orbiting and turning convert the line between the two points to azimuth and elevation, change
 * one angle and convert back; translating shifts both points. UpsideDown carries over between
 * calls, because it decides which way the next elevation change goes. Animation state is shared
 * with the view, through its timer 1 or its idle hook.
 */
#include "view/opengl/GLCamera.h"

#include <cmath>

#include "foundation/helpers/ZvVector.h"
#include "platform/MessagePump.h"
#include "view/opengl/ZvOpenGL.h"

namespace {
constexpr double kCameraDegToRad = M_PI / 180.0;

// Adds in double and rounds once to float; w is taken from the base point.
ZvPointType CameraPointAdd(const GLPointClass& base, const ZvPointType& v) {
    return ZvPointType{float(double(base.x) + v.x), float(double(base.y) + v.y), float(double(base.z) + v.z),
                       base.w};
}
} // namespace

GLCameraClass::GLCameraClass(TZvOpenGL* view) : view_(view) {
    MinViewDistance = 0.1;
    MaxViewDistance = 1000;
    FlyingRoll = false;
    Reset();
}

// Each point keeps its w. The eye ends up about 64.4 from the origin it looks at, the root of 45²
// + 10² + 45².
void GLCameraClass::Reset() {
    Eye = GLPointClass(45, 10, 45, Eye.w);
    ViewPoint = GLPointClass(0, 0, 0, ViewPoint.w);
    LookAt = GLPointClass(0, 0, 0, LookAt.w);
    ViewAngle = 30;
    UpsideDown = false;
}

void GLCameraClass::StartAnimation() {
    // FullSpeedTimer must be the same at start and stop, or StopAnimation would act on the source
    // that is not running.
    if (FullSpeedTimer) {
        if (view_->IdleHook) view_->IdleHook->CameraAnimation = true;
    } else {
        TMessagePump::Current().SetTimer(view_, 1, uint32_t(std::max<int32_t>(TimerInterval, 0)));
    }
}

void GLCameraClass::StopAnimation() {
    if (FullSpeedTimer) {
        if (view_->IdleHook) view_->IdleHook->CameraAnimation = false;
    } else {
        TMessagePump::Current().KillTimer(view_, 1);
    }
}

void GLCameraClass::SetMoveMode(MoveModeType value) {
    // Only leaving mSatellite rights the camera; changes between other modes keep the flag.
    if (moveMode_ == mSatellite && value != mSatellite) UpsideDown = false;
    moveMode_ = value;
    if (value == mFlyAt) {
        view_->MouseReleased = true;
        view_->FlyClock = TimeMs();
    }
    // Each mode change ends a running animation, even when the mode stays the same. The spinning
    // flag is left alone, so a spin starts again only through SetSpinning.
    StopAnimation();
}

void GLCameraClass::SetSpinning(bool value) {
    spinning_ = value;
    // Outside mSpin the value is only remembered.
    if (moveMode_ != mSpin) return;
    if (value) {
        // Leaves the last position one unit to the right of the press, like a small sideways drag,
        // so the spin has a direction without any mouse input.
        view_->PressX = 0;
        view_->PressY = 0;
        view_->LastX = 1;
        view_->LastY = 0;
        StartAnimation();
    } else {
        StopAnimation();
    }
}

double GLCameraClass::GetEyeDistance() const {
    double dx = double(Eye.x) - ViewPoint.x, dy = double(Eye.y) - ViewPoint.y,
           dz = double(Eye.z) - ViewPoint.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void GLCameraClass::SetEyeDistance(bool moveViewPoint, double distance) {
    double current = GetEyeDistance();
    // Coinciding points have no direction to keep.
    if (!(current > 0)) return;
    // From distance 10 to 5, f is 0.5 and the moved point goes halfway to the fixed one. A
    // distance of 0 makes the points coincide, and later calls then return early.
    double f = distance / current;
    if (moveViewPoint) {
        ViewPoint.x = float(Eye.x + (double(ViewPoint.x) - Eye.x) * f);
        ViewPoint.y = float(Eye.y + (double(ViewPoint.y) - Eye.y) * f);
        ViewPoint.z = float(Eye.z + (double(ViewPoint.z) - Eye.z) * f);
    } else {
        Eye.x = float(ViewPoint.x + (double(Eye.x) - ViewPoint.x) * f);
        Eye.y = float(ViewPoint.y + (double(Eye.y) - ViewPoint.y) * f);
        Eye.z = float(ViewPoint.z + (double(Eye.z) - ViewPoint.z) * f);
    }
}

void GLCameraClass::OrbitEye(int32_t axis, double degrees) {
    ZvPointType s = CartesianToSpherical(VectorSubtract(Eye.AsZvPoint(), ViewPoint.AsZvPoint()));
    if (axis == 0) {
        s.x = float(s.x + degrees * kCameraDegToRad);
    } else {
        // Elevation runs backwards while upside down. Going from 85 degrees by 10 gives 95, which
        // is past the pole, so the flag flips and the next call with the same sign subtracts.
        double elevation = UpsideDown ? s.y - degrees * kCameraDegToRad : s.y + degrees * kCameraDegToRad;
        if (elevation > M_PI / 2 || elevation < -M_PI / 2) UpsideDown = !UpsideDown;
        s.y = float(elevation);
    }
    Eye.SetPoint(CameraPointAdd(ViewPoint, SphericalToCartesian(s)));
    Eye.w = ViewPoint.w;
}

void GLCameraClass::TurnView(int32_t axis, double degrees) {
    // Same steps as OrbitEye with the roles swapped: the eye stays and the view point swings
    // around it.
    ZvPointType s = CartesianToSpherical(VectorSubtract(ViewPoint.AsZvPoint(), Eye.AsZvPoint()));
    if (axis == 0) {
        s.x = float(s.x + degrees * kCameraDegToRad);
    } else {
        double elevation = UpsideDown ? s.y - degrees * kCameraDegToRad : s.y + degrees * kCameraDegToRad;
        if (elevation > M_PI / 2 || elevation < -M_PI / 2) UpsideDown = !UpsideDown;
        s.y = float(elevation);
    }
    // CameraPointAdd passes on the eye's w, so the view point's own is saved here and put back.
    float w = ViewPoint.w;
    ViewPoint.SetPoint(CameraPointAdd(Eye, SphericalToCartesian(s)));
    ViewPoint.w = w;
}

void GLCameraClass::Translate(int32_t kind, double amount) {
    auto move = [&](double dx, double dy, double dz) {
        Eye.x = float(Eye.x + dx);
        Eye.y = float(Eye.y + dy);
        Eye.z = float(Eye.z + dz);
        ViewPoint.x = float(ViewPoint.x + dx);
        ViewPoint.y = float(ViewPoint.y + dy);
        ViewPoint.z = float(ViewPoint.z + dz);
    };
    switch (kind) {
    case 0: {
        // The shift is horizontal and at right angles to the sight line. With the eye on the +x
        // side, a is 0 and an amount of 2 moves both points by -2 in z.
        double a = std::atan2(double(Eye.z) - ViewPoint.z, double(Eye.x) - ViewPoint.x);
        move(-amount * std::cos(a + M_PI / 2), 0, -amount * std::sin(a + M_PI / 2));
        break;
    }
    case 1: {
        ZvPointType s = CartesianToSpherical(VectorSubtract(Eye.AsZvPoint(), ViewPoint.AsZvPoint()));
        double az = s.x, el = s.y;
        // At elevation 0 this is straight down by amount; the steeper the sight line, the more
        // horizontal the shift.
        move(amount * std::sin(el) * std::cos(az), -amount * std::cos(el),
             amount * std::sin(el) * std::sin(az));
        break;
    }
    case 2: {
        double d = GetEyeDistance();
        // Coinciding points give no line of sight to move along.
        if (!(d > 0)) return;
        // At distance 10 an amount of 2 gives f = 0.2; both points advance by 2, so their distance
        // is kept.
        double f = amount / d;
        move((double(ViewPoint.x) - Eye.x) * f, (double(ViewPoint.y) - Eye.y) * f,
             (double(ViewPoint.z) - Eye.z) * f);
        break;
    }
    case 3:
        Eye.z = float(Eye.z + amount);
        // Set equal to the eye's z instead of shifted, so the sight line has no z part afterwards.
        // Kind 4 does the same for x.
        ViewPoint.z = Eye.z;
        break;
    case 4:
        Eye.x = float(Eye.x + amount);
        ViewPoint.x = Eye.x;
        break;
    default:
        break;
    }
}
