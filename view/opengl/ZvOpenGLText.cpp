// Text, lens flares and off-screen frames of the view.
#include <GL/gl.h>

#include "platform/Bitmap.h"
#include "platform/Cursors.h"
#include "platform/DebugLog.h"
#include "platform/GLRenderTarget.h"
#include "platform/GLSurface.h"
#include "view/opengl/ZvOpenGL.h"

void TZvOpenGL::Build2DFont(const std::string& faceName) {
    Fonts.Build2DFont(faceName);
}

void TZvOpenGL::Build3DFont(const std::string& faceName) {
    Fonts.Build3DFont(faceName);
}

void TZvOpenGL::LoadFlares() {
    Flares.LoadFlares(*this);
}

// Copies the eye, target and view angle into a TFlareCamera and passes this view along with it.
// The camera is a snapshot, so later changes to Camera() do not reach it, whereas the callbacks
// act on the live view.
void TZvOpenGL::DrawViewLensFlare(GLOneLightClass& light) {
    TFlareCamera camera;
    const GLCameraClass& c = *Camera();
    camera.Eye = {c.Eye.x, c.Eye.y, c.Eye.z};
    camera.LookAt = {c.LookAt.x, c.LookAt.y, c.LookAt.z};
    camera.ViewAngle = c.ViewAngle;
    camera.SetDefaultLighting = [this] { SetDefaultLighting(); };
    camera.ApplyCamera = [this] { ApplyCamera(); };
    camera.ApplyLights = [this] { ApplyLights(); };
    Flares.DrawLensFlare(*this, camera, {light.Position.x, light.Position.y, light.Position.z});
}

void GLOneLightClass::TestFlareVisibility() {
    // Cleared first, so a light without a view ends up not visible instead of keeping its last
    // answer.
    FlareVisible = false;
    TZvOpenGL* view = View();
    if (!view) return;
    // The leading :: picks the free function; without it the name would find this method. The test
    // uses the matrices and viewport stored in the view, so it is only as current as they are.
    FlareVisible = ::TestFlareVisibility({Position.x, Position.y, Position.z}, view->ModelViewMatrix.data(),
                                         view->ProjectionMatrix.data(), view->Viewport.data());
}

void TZvOpenGL::RenderToBitmap(int32_t width, int32_t height, bool showHourglass) {
    // RenderOffscreen takes its size from these two fields, so they are set before it runs.
    OffscreenWidth = width;
    OffscreenHeight = height;
    const int32_t previous = platform::ScreenCursor();
    // An hourglass that is already showing is left alone, so a call made inside a longer busy
    // operation does not end the outer one's cursor.
    const bool changeCursor = showHourglass && previous != platform::crHourGlass;
    if (changeCursor) platform::SetScreenCursor(platform::crHourGlass);
    try {
        RenderOffscreen();
    } catch (...) {
        // The cursor goes back on this path too, before the exception travels on to the caller.
        if (changeCursor) platform::SetScreenCursor(previous);
        throw;
    }
    if (changeCursor) platform::SetScreenCursor(previous);
}

// Draws into a framebuffer object of the view's own context, so the window's
// surface and what is uploaded into its context stay as they are.
void TZvOpenGL::RenderOffscreen() {
    // With no surface, an empty size or no context, OffscreenBitmap keeps what it held.
    if (!surface_ || OffscreenWidth <= 0 || OffscreenHeight <= 0 || !MakeCurrent(true)) return;
    std::unique_ptr<TGLRenderTarget> target;
    try {
        target = std::make_unique<TGLRenderTarget>(*surface_, OffscreenWidth, OffscreenHeight);
    } catch (const EGLRenderTargetError& e) {
        DebugLog(std::string("Offscreen rendering unavailable: ") + e.what());
        MakeCurrent(false);
        return;
    }
    // The pass shares the window's context: whatever it sets (viewport,
    // matrices, lights, switches) is put back, or the window's next pick or
    // overlay would use the off-screen frame's.
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    // glPushAttrib does not save the contents of the matrix stacks, so the three current matrices
    // are copied out by hand.
    GLdouble projection[16], modelView[16], texture[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_TEXTURE_MATRIX, texture);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    Offscreen = true;
    // Both capability flags are off while the pass paints; their earlier values are kept here for
    // restore, which runs after success and failure alike.
    const bool compression = HasTextureCompression, multisample = HasMultisample;
    HasTextureCompression = false;
    HasMultisample = false;
    auto restore = [&] {
        HasTextureCompression = compression;
        HasMultisample = multisample;
        Offscreen = false;
        // The flags above go back in any case, but GL calls need a current context, so the GL
        // state is restored only when the surface can be made current. The target is released here
        // for the same reason.
        if (surface_->MakeCurrent()) {
            target->Release();
            target.reset();
            glPopClientAttrib();
            glPopAttrib();
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixd(texture);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixd(modelView);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixd(projection);
            // Comes last because the three matrix loads above each change the mode.
            glMatrixMode(GLenum(matrixMode));
        }
        MakeCurrent(false);
    };
    try {
        target->Bind();
        Paint();
        // Makes the read independent of whatever context Paint left current.
        surface_->MakeCurrent();
        std::vector<uint32_t> pixels = target->ReadPixels();
        OffscreenBitmap->SetSize(OffscreenWidth, OffscreenHeight);
        for (int y = 0; y < OffscreenHeight; ++y)
            for (int x = 0; x < OffscreenWidth; ++x)
                OffscreenBitmap->SetPixel(
                    x, y, pixels[size_t(y) * size_t(OffscreenWidth) + size_t(x)] | 0xFF000000u);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TZvOpenGL::CopyToBitmap(TBitmap* bitmap) {
    if (!bitmap || !surface_) return;
    // Every pixel the window has, which on a scaled display is more than its size.
    const int width = PixelWidth(), height = PixelHeight();
    // Sized before the context is tried, so a failure further down leaves a bitmap of the new size
    // with no pixels written.
    bitmap->SetSize(width, height);
    if (width <= 0 || height <= 0) return;
    // The context is let go only if it was taken here; a caller in the middle of drawing keeps its
    // own.
    const bool wasCurrent = surface_->IsCurrent();
    if (!wasCurrent && !surface_->MakeCurrent()) return;
    std::vector<uint32_t> pixels = surface_->ReadPixels(0, 0, width, height);
    if (!wasCurrent) surface_->DoneCurrent();
    // A read of the wrong length is dropped whole, since the loop below would index past its end.
    if (pixels.size() != size_t(width) * size_t(height)) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, pixels[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000u);
}
