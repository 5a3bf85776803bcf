#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/GLPixelFormat.h"

// Pixels of the current read buffer, top row first, 0xAARRGGBB; x and y
// count from the bottom-left corner as GL does. No range checks.
std::vector<uint32_t> ReadGLPixels(int x, int y, int width, int height);

// A rendering context with the surface it draws on. Backends: TEglSurface
// (headless) and TQtGLSurface (a window).
class TGLSurface {
public:
    TGLSurface();
    virtual ~TGLSurface();
    TGLSurface(const TGLSurface&) = delete;
    TGLSurface& operator=(const TGLSurface&) = delete;

    // Unique over the life of the process: a new context never gets the id
    // of one destroyed before, so per-context records cannot be confused.
    uint64_t ContextId() const { return contextId_; }

    virtual bool MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    // Shows the finished frame (windows) or completes it (off-screen).
    virtual void SwapBuffers() = 0;
    // Raw address from the backend; may be a stub for a missing function,
    // so use GLEntryPoint (GLExtensions.h) to load by extension.
    virtual void* GetProcAddress(const char* name) const = 0;
    // Width and Height count device pixels; windows on a scaled display have
    // this many of them to one pixel of their own size.
    virtual double DevicePixelRatio() const { return 1.0; }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The format the surface really got.
    virtual TGLPixelFormat PixelFormat() const = 0;
    // The formats this surface's backend has; the view's chooser picks among them.
    virtual const TGLConfigChooser& Chooser() const = 0;
    // The framebuffer object that stands for the surface itself (0 when the
    // surface is drawn directly); rebind it after drawing into another one.
    virtual uint32_t DefaultFramebuffer() const { return 0; }

    // Pixels of the read buffer as 0xAARRGGBB, top row first; x and y count
    // from the bottom-left corner as GL does. The context must be current.
    // Empty when the rectangle leaves the surface.
    std::vector<uint32_t> ReadPixels(int x, int y, int width, int height) const;

    // The surface whose context is current on this thread, if it is one of ours.
    static TGLSurface* Current();

protected:
    static void SetCurrent(TGLSurface* surface);

private:
    uint64_t contextId_;
};
