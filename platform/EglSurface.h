#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/GLSurface.h"

class EGLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Headless rendering: Mesa's surfaceless EGL platform, a desktop GL context
// of the compatibility profile, drawing into a pbuffer.
class TEglSurface : public TGLSurface {
public:
    // The formats of the surfaceless display (opened once per process).
    // Throws EGLError when there is no such display.
    static const TGLConfigChooser& Formats();
    static bool Available();

    // A context and pbuffer of the given format (an id of Formats()); 0 takes
    // the standard choice for 32-bit colour and 24-bit depth. With shareWith,
    // the context shares its display lists and textures. Throws EGLError.
    TEglSurface(int width, int height, int formatId = 0, const TEglSurface* shareWith = nullptr);
    ~TEglSurface() override;

    bool MakeCurrent() override;
    void DoneCurrent() override;
    bool IsCurrent() const override;
    // A pbuffer has no front buffer: this completes the frame.
    void SwapBuffers() override;
    void* GetProcAddress(const char* name) const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TGLPixelFormat PixelFormat() const override;
    const TGLConfigChooser& Chooser() const override { return Formats(); }

    // New pbuffer size; the context and what was uploaded into it stay.
    void Resize(int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_ = 0;
    int height_ = 0;
    int formatId_ = 0;
};
