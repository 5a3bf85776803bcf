// Mouse drags of the view and the picking that a click starts.
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

#include "foundation/helpers/ZvVector.h"
#include "platform/Cursors.h"
#include "platform/DebugLog.h"
#include "platform/GLSurface.h"
#include "view/opengl/ZvOpenGL.h"

// Turns mouse events into camera drags, host callbacks and picks. MouseDown records the press
// point and starts a drag, MouseMove either moves the camera at once or only records the position
// for the animation ticks, and MouseUp ends the drag and treats a short one as a click. A click
// can lead to PickObject, which draws the scene in GL's selection mode and hands the nearest name
// to OnSelect. The press and last positions, Dragging, ModifierDrag and MouseReleased are shared
// with the ticks, and SavedCursor holds the cursor to put back at the end.
void TZvOpenGL::SetDragCursor(int32_t cursor) {
    if (platform::ScreenCursor() == cursor) return;
    SavedCursor = platform::ScreenCursor();
    platform::SetScreenCursor(cursor);
}

void TZvOpenGL::MouseDown(TMouseButton button, TShiftState shift, int32_t X, int32_t Y) {
    if (IgnoreMouse || (shift & ssRight) || button == TMouseButton::mbRight) return;
    MouseReleased = false;
    FastFlying = false;
    // Set by DblClick: the next press starts no drag and leaves the press point alone.
    if (SwallowNextPress) {
        SwallowNextPress = false;
        return;
    }
    // Both points start equal, so the ticks see no offset until the mouse moves.
    PressX = LastX = X;
    PressY = LastY = Y;
    Dragging = true;
    switch (camera_->MoveMode()) {
    case mMove:
    case mSatellite:
        camera_->StartAnimation();
        SetDragCursor(crMove);
        break;
    case mInOut:
        camera_->StartAnimation();
        SetDragCursor(crInOut);
        break;
    case mFly:
        camera_->StartAnimation();
        SetDragCursor(crFly);
        break;
    case mFlyAt:
        camera_->StartAnimation();
        SetDragCursor(crFly);
        // Restarts the flight clock, or the first tick would cover all the time since the last
        // flight in one step.
        FlyClock = TimeMs();
        break;
    default:
        break;
    }
}

void TZvOpenGL::MouseMove(TShiftState shift, int32_t X, int32_t Y) {
    if (IgnoreMouse) return;
    const bool shiftHeld = shift & ssShift, ctrl = shift & ssCtrl, alt = shift & ssAlt, left = shift & ssLeft;
    // ModifierDrag still tells about the previous event here: the modifier keys have just been let
    // go, so their cursor goes too.
    if (ModifierDrag && !ctrl && !alt) platform::SetScreenCursor(platform::crDefault);
    GLCameraClass& c = *camera_;
    if (c.MoveMode() == mSpin) {
        if (!shiftHeld && !left && platform::ScreenCursor() == crHandMove)
            platform::SetScreenCursor(platform::crDefault);
        if (!left && platform::ScreenCursor() == crRotate3D) platform::SetScreenCursor(platform::crDefault);
    }
    ModifierDrag = false;
    if (!Dragging) return;
    const double w = width_, h = height_;
    // Tested before the plain Ctrl case, which would match as well. Without an OnRotate handler,
    // Ctrl+Shift falls through to OnMove.
    if (ctrl && shiftHeld && OnRotate) {
        ModifierDrag = true;
        platform::SetScreenCursor(crRotateAbout);
        RunHandler("OnMove", [&] { OnRotate((X - LastX) / w * 100); });
        return;
    }
    if ((ctrl || alt) && OnMove) {
        ModifierDrag = true;
        // A drag across the whole control counts 25 units: 20 pixels in a width of 500 give 1.
        double dx = (X - LastX) / w * 25, dy = (Y - LastY) / h * 25;
        if (ctrl) {
            platform::SetScreenCursor(crMoveAbout);
            if (c.MoveMode() == mSatellite) {
                RunHandler("OnMove", [&] { OnMove(dx, 0, dy); });
            } else {
                // Turns the drag from screen to ground directions, using the eye's bearing from
                // ViewPoint. With the eye straight towards +z, a is 90 degrees and b is 0, so the
                // result is x = dx and z = dy: dragging down brings things nearer.
                double a = std::atan2(double(c.Eye.z) - c.ViewPoint.z, double(c.Eye.x) - c.ViewPoint.x);
                double b = a - M_PI / 2;
                RunHandler("OnMove", [&] {
                    OnMove(std::cos(a) * dy + std::sin(a) * dx, 0, std::cos(b) * dy + std::sin(b) * dx);
                });
            }
        } else {
            platform::SetScreenCursor(crUpDown);
            // Screen Y grows downwards, so the sign is turned to make an upward drag a positive
            // height.
            RunHandler("OnMove", [&] { OnMove(0, -dy, 0); });
        }
        LastX = X;
        LastY = Y;
        return;
    }
    const bool moved = X != LastX || Y != LastY;
    switch (c.MoveMode()) {
    case mNone:
        return;
    case mSpin:
        if (!(shiftHeld && left)) {
            SetDragCursor(crRotate3D);
            if (moved) {
                c.OrbitEye(0, (X - LastX) / w * 180);
                c.OrbitEye(1, (Y - LastY) / h * 180);
                Invalidate();
            }
            if (c.Spinning()) {
                // Keeps the press point one event behind the last, which gives ContinuousMove the
                // latest step to repeat: a move from 100 to 104 leaves an offset of 4.
                PressX = LastX;
                PressY = LastY;
            }
            LastX = X;
            // The hand cursor doubles as the mark that a pan is under way. A quarter of the
            // control's width pans by 1 unit.
            LastY = Y;
        } else if (platform::ScreenCursor() == crHandMove) {
            if (moved) {
                PanX += (X - LastX) / (w / 4);
                PanY += (LastY - Y) / (h / 4);
                Invalidate();
                LastX = X;
                LastY = Y;
            }
        } else {
            // A pan begins only after more than 4 pixels on one axis. Until then the last position
            // stays put, so slow movement adds up; it is then reset here so that the picture does
            // not jump.
            if (std::abs(X - LastX) <= 4 && std::abs(Y - LastY) <= 4) return;
            SetDragCursor(crHandMove);
            LastX = X;
            LastY = Y;
        }
        break;
    case mLook:
        SetDragCursor(crRotate3D);
        if (moved) {
            c.TurnView(0, (X - LastX) / w * 180);
            c.TurnView(1, (LastY - Y) / h * 180);
            Invalidate();
        }
        LastX = X;
        LastY = Y;
        break;
    case mFly:
    case mFlyAt:
        // Flying only records the position and the Shift key; the camera itself moves in
        // ContinuousMove.
        FastFlying = shiftHeld;
        LastX = X;
        LastY = Y;
        break;
    default:
        LastX = X;
        LastY = Y;
        break;
    }
}

void TZvOpenGL::MouseUp(TMouseButton button, TShiftState shift, int32_t X, int32_t Y) {
    if (IgnoreMouse) return;
    FastFlying = false;
    GLCameraClass& c = *camera_;
    if (!c.Spinning()) {
        if (!c.FullSpeedTimer)
            TMessagePump::Current().KillTimer(this, 1);
        else if (IdleHook && !IdleHook->ContinuousAnimation)
            IdleHook->CameraAnimation = false;
    }
    if ((c.MoveMode() == mFly || c.MoveMode() == mFlyAt) && c.FlyingRoll) {
        // Levels the camera in steps of 10 with a frame for each: a roll of 25 goes to 15, 5 and
        // 0. Roll changes whether or not the frame succeeds, so the loop ends.
        while (Roll != 0) {
            if (std::fabs(Roll) <= 10)
                Roll = 0;
            else
                Roll += Roll > 0 ? -10 : 10;
            PaintForEvent();
        }
    }
    if (Dragging) {
        Dragging = false;
        platform::SetScreenCursor(SavedCursor);
        // A click is a drag that ends at most 4 pixels from its press on both axes: for a press at
        // 100, from 96 to 104.
        if (PressX - 5 < LastX && LastX < PressX + 5 && PressY - 5 < LastY && LastY < PressY + 5) {
            if (OnClick) RunHandler("OnClick", [&] { OnClick(button, shift, X, Y); });
            if (SelectObjects) PickObject(shift, LastX, LastY);
        }
        platform::SetScreenCursor(SavedCursor);
    }
    // Must come before the messages are processed: a tick dispatched there would otherwise still
    // move the camera.
    MouseReleased = true;
    TMessagePump::Current().ProcessMessages();
}

void TZvOpenGL::DblClick() {
    if (OnDblClick) OnDblClick();
    SwallowNextPress = true;
}

// Each record is a name count, the least and greatest depth, then the names. For {1, 10, 20, 7, 1,
// 5, 8, 9} with 2 hits, name 7 is taken at depth 10 and then replaced by 9 at depth 5. At equal
// depth the later record wins, and records without names are passed over.
int32_t TZvOpenGL::NearestHit(const uint32_t* buffer, size_t bufferSize, int32_t hits) {
    if (hits <= 0) return -1;
    uint32_t best = 4294967295u;
    int32_t result = -1;
    size_t i = 0;
    for (int32_t record = 0; record < hits; ++record) {
        if (i + 3 > bufferSize) break;
        uint32_t names = buffer[i], minDepth = buffer[i + 1], maxDepth = buffer[i + 2];
        // Compared by subtraction, which the check above keeps from wrapping; a huge count added
        // to i could wrap and pass.
        if (names > bufferSize - i - 3) break;
        if ((minDepth <= best || maxDepth <= best) && names > 0) {
            result = int32_t(buffer[i + 3]);
            best = minDepth;
        }
        i += 3 + names;
    }
    return result;
}

void TZvOpenGL::PickObject(TShiftState shift, int32_t X, int32_t Y) {
    // A click dispatched while a frame is drawn would take the frame's context from under it.
    if (!SelectObjects || painting_) return;
    int32_t savedCursor = platform::ScreenCursor();
    platform::SetScreenCursor(platform::crHourGlass);
    if (!surface_ || !surface_->MakeCurrent()) {
        platform::SetScreenCursor(savedCursor);
        return;
    }
    // Makes a Paint called during the pick only ask for a later frame, as it would disturb the
    // selection pass.
    painting_ = true;
    try {
        PickFrame(shift, X, Y);
    } catch (const std::exception& e) {
        ReportPaintError(e.what());
    } catch (...) {
        ReportPaintError("unknown exception");
    }
    painting_ = false;
    platform::SetScreenCursor(savedCursor);
    // A repaint from OnSelect may have released the context already.
    if (surface_->IsCurrent()) surface_->DoneCurrent();
}

void TZvOpenGL::PickFrame(TShiftState shift, int32_t X, int32_t Y) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint viewport[4] = {};
    // This is the viewport left by the last frame, so the pick is measured against what was last
    // drawn.
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint selectBuffer[SelectBufferSize] = {};
    glSelectBuffer(SelectBufferSize, selectBuffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    // glLoadName needs an entry on the stack. NearestHit reads the bottom name, so a host that
    // loads names replaces this 0, while names pushed on top of it would be reported as 0.
    glPushName(0);
    const GLCameraClass& c = *camera_;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // X and Y count the control's pixels, the viewport device pixels.
    const double ratio = DevicePixelRatio();
    // Narrows the view to 5 control pixels around the mouse and must precede the perspective. GL
    // counts Y from the bottom: at ratio 2 and viewport height 480, Y = 100 becomes 280.
    gluPickMatrix(X * ratio, viewport[3] - Y * ratio, 5 * ratio, 5 * ratio, viewport);
    if (viewport[3] > 0)
        gluPerspective(c.ViewAngle, double(viewport[2]) / viewport[3], c.MinViewDistance, c.MaxViewDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(PanX, PanY, 0);
    double uy = c.UpsideDown ? -1 : 1, uz = 0;
    if (c.MoveMode() == mSatellite) {
        uy = 0;
        uz = -1;
    }
    gluLookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.ViewPoint.x, c.ViewPoint.y, c.ViewPoint.z, 0, uy, uz);
    bool savedHsr = HiddenSurfaceRemoval, savedPBuffers = PBufferSupport;
    HiddenSurfaceRemoval = true;
    PBufferSupport = false;
    // Drops older errors, so that the count at the end belongs to this pass and its handlers.
    ClearGLErrors();
    if (OnPaint) {
        try {
            OnPaint(GL_SELECT);
        } catch (...) {
            HiddenSurfaceRemoval = savedHsr;
            PBufferSupport = savedPBuffers;
            // The context must leave selection mode even on failure, or later frames would draw no
            // pixels.
            glRenderMode(GL_RENDER);
            throw;
        }
    }
    HiddenSurfaceRemoval = savedHsr;
    PBufferSupport = savedPBuffers;
    // GL returns -1 when the buffer overflowed; NearestHit then reports -1, the same as for no
    // hit.
    GLint hits = glRenderMode(GL_RENDER);
    int32_t result = NearestHit(selectBuffer, SelectBufferSize, hits);
    // The host's selection may repaint: that paint is a frame of its own.
    painting_ = false;
    if (OnSelect) OnSelect(shift, result);
    // The selection pass and the handler are reported together.
    if (LogGLErrors() > 0) DebugLog("Detected Errors in 'OnSelect' handler");
}
