#include "platform/EglSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace eglsurface {

struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::vector<EGLConfig> configs; // parallel to chooser's formats
    TGLConfigChooser chooser;
    std::string error;
};

EGLint Attrib(EGLDisplay d, EGLConfig c, EGLint name) {
    EGLint v = 0;
    eglGetConfigAttrib(d, c, name, &v);
    return v;
}

std::string ErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Opened once and kept for the life of the process: terminating a display
// would pull it from under every context made on it.
Display& TheDisplay() {
    static Display d;
    static std::once_flag once;
    std::call_once(once, [] {
        d.display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d.display == EGL_NO_DISPLAY) {
            d.error = ErrorText("eglGetPlatformDisplay(surfaceless)");
            return;
        }
        if (!eglInitialize(d.display, nullptr, nullptr)) {
            d.error = ErrorText("eglInitialize");
            d.display = EGL_NO_DISPLAY;
            return;
        }
        EGLint count = 0;
        eglGetConfigs(d.display, nullptr, 0, &count);
        std::vector<EGLConfig> all(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0) eglGetConfigs(d.display, all.data(), count, &count);
        all.resize(static_cast<size_t>(count > 0 ? count : 0));
        std::vector<TGLPixelFormat> formats;
        for (EGLConfig c : all) {
            if (!(Attrib(d.display, c, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)) continue;
            if (!(Attrib(d.display, c, EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT)) continue;
            if (Attrib(d.display, c, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER) continue;
            TGLPixelFormat f;
            f.RedBits = Attrib(d.display, c, EGL_RED_SIZE);
            f.GreenBits = Attrib(d.display, c, EGL_GREEN_SIZE);
            f.BlueBits = Attrib(d.display, c, EGL_BLUE_SIZE);
            f.AlphaBits = Attrib(d.display, c, EGL_ALPHA_SIZE);
            // Eight bits a channel at most: the pictures and read-backs are bytes.
            if (f.RedBits > 8 || f.GreenBits > 8 || f.BlueBits > 8 || f.AlphaBits > 8) continue;
            f.ColourBits = f.RedBits + f.GreenBits + f.BlueBits + f.AlphaBits;
            f.DepthBits = Attrib(d.display, c, EGL_DEPTH_SIZE);
            f.StencilBits = Attrib(d.display, c, EGL_STENCIL_SIZE);
            f.SampleBuffers = Attrib(d.display, c, EGL_SAMPLE_BUFFERS);
            f.Samples = Attrib(d.display, c, EGL_SAMPLES);
            // Headless, the pbuffer is the view's drawing surface; EGL pbuffers
            // draw into a back buffer, which completing the frame shows.
            f.DrawToWindow = true;
            f.DrawToPbuffer = true;
            f.DoubleBuffer = true;
            formats.push_back(f);
            d.configs.push_back(c);
        }
        d.chooser = TGLConfigChooser(std::move(formats));
    });
    return d;
}

} // namespace eglsurface

struct TEglSurface::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};

const TGLConfigChooser& TEglSurface::Formats() {
    auto& d = eglsurface::TheDisplay();
    if (d.display == EGL_NO_DISPLAY) throw EGLError(d.error);
    return d.chooser;
}

bool TEglSurface::Available() {
    return eglsurface::TheDisplay().display != EGL_NO_DISPLAY;
}

static EGLSurface EglSurfaceMakePbuffer(EGLDisplay display, EGLConfig config, int width, int height) {
    const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    return eglCreatePbufferSurface(display, config, attribs);
}

TEglSurface::TEglSurface(int width, int height, int formatId, const TEglSurface* shareWith)
    : impl_(std::make_unique<Impl>()) {
    if (width < 1 || height < 1) throw EGLError("pbuffer size must be positive");
    auto& d = eglsurface::TheDisplay();
    if (d.display == EGL_NO_DISPLAY) throw EGLError(d.error);
    if (formatId == 0) formatId = d.chooser.ChooseStandard(32, 24, true);
    if (!d.chooser.Describe(formatId)) throw EGLError("no such pixel format: " + std::to_string(formatId));
    impl_->display = d.display;
    impl_->config = d.configs[static_cast<size_t>(formatId) - 1];
    if (!eglBindAPI(EGL_OPENGL_API)) throw EGLError(eglsurface::ErrorText("eglBindAPI(OpenGL)"));
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    impl_->context = eglCreateContext(d.display, impl_->config,
                                      shareWith ? shareWith->impl_->context : EGL_NO_CONTEXT, contextAttribs);
    if (impl_->context == EGL_NO_CONTEXT) throw EGLError(eglsurface::ErrorText("eglCreateContext"));
    impl_->surface = EglSurfaceMakePbuffer(d.display, impl_->config, width, height);
    if (impl_->surface == EGL_NO_SURFACE) {
        std::string message = eglsurface::ErrorText("eglCreatePbufferSurface");
        eglDestroyContext(d.display, impl_->context);
        throw EGLError(message);
    }
    width_ = width;
    height_ = height;
    formatId_ = formatId;
}

TEglSurface::~TEglSurface() {
    if (IsCurrent()) DoneCurrent();
    eglDestroySurface(impl_->display, impl_->surface);
    eglDestroyContext(impl_->display, impl_->context);
}

bool TEglSurface::MakeCurrent() {
    // The bound API is per thread.
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context)) return false;
    SetCurrent(this);
    return true;
}

void TEglSurface::DoneCurrent() {
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (Current() == this) SetCurrent(nullptr);
}

bool TEglSurface::IsCurrent() const {
    return eglGetCurrentContext() == impl_->context && eglGetCurrentSurface(EGL_DRAW) == impl_->surface;
}

void TEglSurface::SwapBuffers() {
    if (IsCurrent()) glFinish();
}

void* TEglSurface::GetProcAddress(const char* name) const {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

TGLPixelFormat TEglSurface::PixelFormat() const {
    return *Formats().Describe(formatId_);
}

void TEglSurface::Resize(int width, int height) {
    if (width < 1 || height < 1) throw EGLError("pbuffer size must be positive");
    if (width == width_ && height == height_) return;
    EGLSurface fresh = EglSurfaceMakePbuffer(impl_->display, impl_->config, width, height);
    if (fresh == EGL_NO_SURFACE) throw EGLError(eglsurface::ErrorText("eglCreatePbufferSurface"));
    bool wasCurrent = IsCurrent();
    if (wasCurrent) eglMakeCurrent(impl_->display, fresh, fresh, impl_->context);
    eglDestroySurface(impl_->display, impl_->surface);
    impl_->surface = fresh;
    width_ = width;
    height_ = height;
}

// Mesa's software rasterizer drops a block when a multisampled context goes
// away, and Qt keeps fontconfig's patterns of fallback fonts (for characters a
// named font lacks) past its font engines; the leak checker of sanitizer builds
// is told to let them pass, so that our own leaks still fail the tests. The
// media backend's FFmpeg keeps its codec options, and the D-Bus connection its
// audio probe opens lives to the end of the process: theirs too.
// The count of what the list above let pass would land in the output of the command-line tools, which
// other programs parse.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libfontconfig.so\nleak:libdbus-1.so\nleak:libavutil.so\n";
}
