// Frames of the view: the tick of its timers and idle hook, painting, and the camera transform.
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/DebugLog.h"
#include "platform/GLSurface.h"
#include "platform/UserMessage.h"
#include "platform/ZvAssert.h"
#include "view/opengl/ZvOpenGL.h"

namespace {
// Draws the view's frames and moves its camera while the mouse is held. Timer ticks enter through
// AnimationTick, which turns the drag offset kept by the mouse handlers into a camera step and
// then asks for a frame. Paint guards the frame: it holds off nested calls and makes the context
// current and releases it, while PaintFrame sets the camera, then the lights, then calls the
// host's OnPaint. ApplyCamera builds the projection first and then the model view, from the camera
// plus the view's roll, pan and head angles.
constexpr double kFrameDegToRad = M_PI / 180.0;
constexpr GLenum kFrameMultisampleArb = 0x809D;
constexpr GLenum kFrameMultisampleFilterHintNv = 0x8534;
} // namespace

void TZvOpenGL::TimerFired(int) {
    AnimationTick();
}

// After the button is released a tick only repaints, and only for continuous animation. During a
// modifier drag ContinuousMove is held back, because MouseMove passes that drag to the host's
// handlers instead of the camera.
void TZvOpenGL::AnimationTick() {
    if (MouseReleased) {
        if (IdleHook && IdleHook->ContinuousAnimation) PaintForEvent();
        return;
    }
    if (!ModifierDrag) ContinuousMove();
    PaintForEvent();
}

void TZvOpenGL::ContinuousMove() {
    GLCameraClass& c = *camera_;
    // The offset from the press point acts like a joystick: holding the mouse still away from that
    // point keeps the camera moving on each tick.
    double dx = LastX - PressX, dy = LastY - PressY;
    double w = width_, h = height_;
    switch (c.MoveMode()) {
    case mFlyAt: {
        double f = c.FullSpeedTimer ? 1 : 3;
        c.TurnView(0, dx / w * f);
        c.TurnView(1, -dy / h * f);
        double now = TimeMs();
        // Flight is measured by elapsed time, so speed does not depend on the frame rate;
        // FixedFrameTime replaces the clock when set. With t = 20 and FlyingSpeed = 180, step is
        // 20 * 180 / 3600 = 1, or 5 when FastFlying.
        double t = FixedFrameTime > 0 ? FixedFrameTime : now - FlyClock;
        FlyClock = now;
        double step = t * c.FlyingSpeed / 60 / 60;
        if (FastFlying) step *= 5;
        ZvPointType dir = VectorSubtract(c.ViewPoint.AsZvPoint(), c.Eye.AsZvPoint());
        double len = VectorLength(dir);
        // A zero sight line has no direction and would divide by zero below. Eye and ViewPoint get
        // the same shift, so their distance stays as it was.
        if (len > 0) {
            double f2 = step / len;
            for (GLPointClass* p : {&c.Eye, &c.ViewPoint}) {
                p->x = float(p->x + dir.x * f2);
                p->y = float(p->y + dir.y * f2);
                p->z = float(p->z + dir.z * f2);
            }
        }
        Roll = dx / 10;
        break;
    }
    case mFly:
        c.TurnView(0, dx / w * 3);
        c.TurnView(1, -dy / h * 3);
        c.Translate(2, FastFlying ? c.FlyingSpeed * 5 : c.FlyingSpeed);
        Roll = dx / 10;
        break;
    case mInOut:
        c.Translate(2, -dy / h * 2);
        break;
    case mMove:
        c.Translate(1, dy / h * 2);
        c.Translate(0, dx / w * 2);
        break;
    case mSatellite:
        c.Translate(3, dy / h * 2);
        c.Translate(4, dx / w * 2);
        break;
    case mSpin:
        // MouseMove keeps the press point one event behind while spinning, so dx and dy are the
        // last mouse step, and each tick repeats that step.
        if (c.Spinning()) {
            c.OrbitEye(0, dx / w * 180);
            c.OrbitEye(1, dy / h * 180);
        }
        break;
    default:
        break;
    }
}

void TZvOpenGL::Paint() {
    if (painting_) {
        Invalidate();
        return;
    }
    // The linked view paints before this one takes its context, since its own Paint makes another
    // context current and releases it. It is painted even when the checks below skip this view.
    if (!Offscreen && LinkedView) LinkedView->Paint();
    if (SkipPainting || !Enabled || !Visible) return;
    if (!surface_ || !surface_->MakeCurrent()) {
        platform::ShowUserMessage("OpenGL Error");
        return;
    }
    painting_ = true;
    try {
        PaintFrame();
    } catch (...) {
        painting_ = false;
        // A handler may have changed the current context before throwing, so it is released only
        // if it is still this surface's.
        if (surface_->IsCurrent()) surface_->DoneCurrent();
        throw;
    }
    painting_ = false;
    surface_->DoneCurrent();
}

void TZvOpenGL::PaintForEvent() {
    try {
        Paint();
    } catch (const std::exception& e) {
        ReportPaintError(e.what());
    } catch (...) {
        ReportPaintError("unknown exception");
    }
}

// Shared by frames and picks. Only the last message is compared, so two errors that alternate are
// logged every time.
void TZvOpenGL::ReportPaintError(const std::string& what) {
    // A frame that fails fails again on the next: log each new error once.
    if (LastPaintError != what) DebugLog("frame: " + what);
    LastPaintError = what;
    ++PaintFailures;
}

void TZvOpenGL::PaintFrame() {
    if (HasMultisample && antialiasing_) {
        glEnable(kFrameMultisampleArb);
        glHint(kFrameMultisampleFilterHintNv, GL_NICEST);
    }
    FreeCombinedVertices();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // The colour holds red in its low byte: 0x0000FF gives red 1, green 0, blue 0.
    glClearColor((backgroundColour_ & 0xFF) / 255.0f, ((backgroundColour_ >> 8) & 0xFF) / 255.0f,
                 ((backgroundColour_ >> 16) & 0xFF) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Starts each frame from the plain roll, so a value blended for a head turn in an earlier
    // frame does not linger.
    AppliedRoll = Roll;
    if (OnSetupCamera) RunHandler("OnSetupCamera", [&] { OnSetupCamera(); });
    ApplyCamera();
    ApplyLights();
    // Read after ApplyCamera and before OnPaint, so the host's drawing finds this frame's own
    // viewport and matrices.
    glGetIntegerv(GL_VIEWPORT, Viewport.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, ModelViewMatrix.data());
    glGetDoublev(GL_PROJECTION_MATRIX, ProjectionMatrix.data());
    // Whatever the camera's handler did, the frame draws into this view's context.
    if (!surface_->IsCurrent()) surface_->MakeCurrent();
    if (OnPaint) RunHandler("OnPaint", [&] { OnPaint(GL_RENDER); });
    for (uint32_t i = 0; i < 8; ++i) {
        GLOneLightClass* light = lights_->GetByIndex(GL_LIGHT0 + i);
        if (light && light->doFlare && light->FlareVisible && DrawLensFlare) DrawLensFlare(*light);
    }
    if (Offscreen)
        glFinish();
    else
        surface_->SwapBuffers();
}

int TZvOpenGL::GetViewportWidth() const {
    return Offscreen ? OffscreenWidth : PixelWidth();
}

int TZvOpenGL::GetViewportHeight() const {
    return Offscreen ? OffscreenHeight : PixelHeight();
}

void TZvOpenGL::ResetRoll() {
    Roll = 0;
    AppliedRoll = 0;
}

// Leaves GL_PROJECTION as the matrix mode; ApplyCamera switches to the model view afterwards. The
// height checks keep the aspect ratio from dividing by zero.
void TZvOpenGL::SetupProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const GLCameraClass& c = *camera_;
    if (Offscreen) {
        if (OffscreenHeight > 0)
            gluPerspective(c.ViewAngle, double(OffscreenWidth) / OffscreenHeight, c.MinViewDistance,
                           c.MaxViewDistance);
        glViewport(1, 1, OffscreenWidth - 2, OffscreenHeight - 2);
    } else if (ReflectionPass) {
        if (height_ > 0)
            gluPerspective(c.ViewAngle, double(width_) / height_, c.MinViewDistance, c.MaxViewDistance);
        // The reflection keeps the aspect of the view but fills a square, so its image is squeezed
        // in one direction unless the view is square too.
        glViewport(0, 0, ReflectionSize, ReflectionSize);
    } else if (height_ > 0) {
        const int w = PixelWidth(), h = PixelHeight();
        gluPerspective(c.ViewAngle, double(w) / h, c.MinViewDistance, c.MaxViewDistance);
        glViewport(1, 1, w - 2, h - 2);
    }
}

void TZvOpenGL::ApplyCamera() {
    SetupProjection();
    glMatrixMode(GL_MODELVIEW);
    // A reflection pass brings its complete matrix: roll, pan and head angles are not applied, and
    // LookAt keeps its former point.
    if (ReflectionPass) {
        glLoadMatrixd(ReflectionMatrix.data());
        return;
    }
    glLoadIdentity();
    GLCameraClass& c = *camera_;
    const ZvPointType eye = c.Eye.AsZvPoint();
    const ZvPointType sight = VectorSubtract(c.ViewPoint.AsZvPoint(), eye);
    ZvPointType target = c.ViewPoint.AsZvPoint();
    if (HeadTilt != 0) {
        ZvPointType s = CartesianToSpherical(VectorSubtract(target, eye));
        s.y = float(s.y - HeadTilt * kFrameDegToRad);
        target = VectorAdd(eye, SphericalToCartesian(s));
    }
    if (HeadTurn != 0) {
        ZV_ASSERT(HeadTurn <= 360, "HeadTurn above 360 degrees");
        ZvPointType s = CartesianToSpherical(sight);
        double elevation = s.y;
        ZvPointType upSpherical = s;
        // Raising the sight line's elevation by a quarter turn gives an axis at right angles to
        // it, so the head turns about the camera's own up direction, not the world's y axis.
        upSpherical.y = float(s.y + M_PI / 2);
        ZvPointType up = SphericalToCartesian(upSpherical);
        target = RotateAboutAxis(target, eye, up, -HeadTurn * kFrameDegToRad);
        target = RotateAboutAxis(target, eye, sight, Roll * kFrameDegToRad);
        double e = -elevation / kFrameDegToRad;
        double t;
        if (HeadTurn <= 90) {
            t = HeadTurn / 90.0;
            AppliedRoll = (1 - t) * Roll + t * e;
        } else if (HeadTurn <= 180) {
            t = (HeadTurn - 90) / 90.0;
            AppliedRoll = t * Roll + (t - 1) * e;
        } else if (HeadTurn <= 270) {
            t = (HeadTurn - 180) / 90.0;
            AppliedRoll = (1 - t) * Roll + t * e;
        } else {
            t = (HeadTurn - 270) / 90.0;
            AppliedRoll = t * Roll + (t - 1) * e;
        }
    }
    if (c.FlyingRoll) glRotated(AppliedRoll, 0, 0, 1);
    if (ExtraRoll != 0) glRotated(ExtraRoll, 0, 0, 1);
    // GL applies the last matrix first: points go through gluLookAt, then the pan, then the rolls,
    // so the pan is in eye space.
    glTranslated(PanX, PanY, 0);
    c.LookAt.SetPoint(target);
    double ux = 0, uy = 1, uz = 0;
    // gluLookAt needs an up vector that is not parallel to the sight line. Looking straight down,
    // the y axis would be parallel, so -z is used for mSatellite and the horizontal part of the
    // sight line for a tilt of 90.
    if (c.MoveMode() == mSatellite) {
        uy = 0;
        uz = -1;
    } else if (HeadTilt == 90) {
        ux = sight.x;
        uy = 0;
        uz = sight.z;
    } else if (c.UpsideDown) {
        uy = -1;
    }
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, ux, uy, uz);
}
