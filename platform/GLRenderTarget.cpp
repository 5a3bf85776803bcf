/*
 * Builds framebuffer objects for off-screen drawing and reads their pixels back. The constructor
 * checks the sizes against the context's limits, loads the entry points into Impl and makes the
 * buffers; the caller then draws between Bind and Release, and calls ReadPixels or uses the colour
 * texture. A multisampled target carries a second, single-sampled framebuffer, since glReadPixels
 * cannot read a multisampled one. The GL names belong to the context that was current at
 * construction, so later calls need that context current too.
 */
#include "platform/GLRenderTarget.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "platform/GLExtensions.h"
#include "platform/GLSurface.h"

struct TGLRenderTarget::Impl {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    GLuint framebuffer = 0;
    GLuint colourTexture = 0;
    GLuint buffers[2] = {0, 0}; // colour, depth
    // Single-sampled copy a multisampled target is resolved into.
    GLuint resolveFramebuffer = 0;
    GLuint resolveColour = 0;

    // Looks the function up as part of the ARB extension first and as core OpenGL 3.0 second, and
    // throws when neither gives an address. Once the constructor has loaded them all, no later
    // call has to test for null.
    template <typename F>
    void Load(F& fn, const TGLSurface& surface, const std::string& ext, const std::string& version,
              const char* name) {
        fn = reinterpret_cast<F>(glext::EntryPoint(surface, ext, version, name, "GL_ARB_framebuffer_object"));
        if (!fn) fn = reinterpret_cast<F>(glext::EntryPoint(surface, ext, version, name, "GL_VERSION_3_0"));
        if (!fn)
            throw EGLRenderTargetError(std::string("no framebuffer objects in this context (") + name + ")");
    }

    // Leaves fbo bound to GL_FRAMEBUFFER, which the constructor's completeness checks rely on.
    // With count 1 only the colour buffer is made and depthFormat goes unused; samples 0 gives
    // single-sampled storage.
    void MakeBuffers(int width, int height, int samples, GLenum depthFormat, GLuint& fbo, GLuint* rbs,
                     int count) {
        GenFramebuffers(1, &fbo);
        BindFramebuffer(GL_FRAMEBUFFER, fbo);
        GenRenderbuffers(count, rbs);
        const GLenum formats[2] = {GL_RGBA8, depthFormat};
        const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        for (int i = 0; i < count; ++i) {
            BindRenderbuffer(GL_RENDERBUFFER, rbs[i]);
            RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
            FramebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER, rbs[i]);
        }
        BindRenderbuffer(GL_RENDERBUFFER, 0);
    }

    // Puts a texture in place of the colour renderbuffer MakeBuffers attached.
    void AttachColourTexture(int width, int height) {
        // The caller's texture binding is kept here and put back below, so that building a target
        // does not disturb it.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &colourTexture);
        glBindTexture(GL_TEXTURE_2D, colourTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Attaching to the same point displaces the colour renderbuffer, which can then be
        // deleted. Its name is zeroed so that Free does not delete it a second time.
        FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
        DeleteRenderbuffers(1, &buffers[0]);
        buffers[0] = 0;
    }

    void Free() {
        if (resolveFramebuffer) DeleteFramebuffers(1, &resolveFramebuffer);
        if (resolveColour) DeleteRenderbuffers(1, &resolveColour);
        if (framebuffer) DeleteFramebuffers(1, &framebuffer);
        // A texture target has buffers[0] at 0 by now; GL ignores zero names in the array.
        if (buffers[0] || buffers[1]) DeleteRenderbuffers(2, buffers);
        if (colourTexture) glDeleteTextures(1, &colourTexture);
        // With every name back at 0, a second call does nothing.
        resolveFramebuffer = resolveColour = framebuffer = buffers[0] = buffers[1] = colourTexture = 0;
    }
};

TGLRenderTarget::TGLRenderTarget(TGLSurface& surface, int width, int height, int samples, int depthBits)
    : TGLRenderTarget(surface, width, height, samples, depthBits, false) {}

TGLRenderTarget::TGLRenderTarget(TGLSurface& surface, int width, int height, int samples, int depthBits,
                                 bool colourTexture)
    : impl_(std::make_unique<Impl>()), surface_(surface), width_(width), height_(height), samples_(samples) {
    if (!surface.IsCurrent()) throw EGLRenderTargetError("the surface's context is not current");
    GLint maxSize = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        throw EGLRenderTargetError("render target size out of range");
    if (samples < 0 || samples > maxSamples) throw EGLRenderTargetError("render target samples out of range");
    // A texture has its own size limit besides the renderbuffer one, because the depth buffer of a
    // texture target is still a renderbuffer.
    if (colourTexture) {
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        if (samples != 0) throw EGLRenderTargetError("a texture target cannot be multisampled");
        if (width > maxTexture || height > maxTexture) throw EGLRenderTargetError("render target size out of range");
    }
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString can answer null, and a std::string must not be built from that.
    std::string e = ext ? ext : "", v = version ? version : "";
    auto& d = *impl_;
    d.Load(d.GenFramebuffers, surface, e, v, "glGenFramebuffers");
    d.Load(d.DeleteFramebuffers, surface, e, v, "glDeleteFramebuffers");
    d.Load(d.BindFramebuffer, surface, e, v, "glBindFramebuffer");
    d.Load(d.FramebufferRenderbuffer, surface, e, v, "glFramebufferRenderbuffer");
    d.Load(d.CheckFramebufferStatus, surface, e, v, "glCheckFramebufferStatus");
    d.Load(d.GenRenderbuffers, surface, e, v, "glGenRenderbuffers");
    d.Load(d.DeleteRenderbuffers, surface, e, v, "glDeleteRenderbuffers");
    d.Load(d.BindRenderbuffer, surface, e, v, "glBindRenderbuffer");
    d.Load(d.RenderbufferStorageMultisample, surface, e, v, "glRenderbufferStorageMultisample");
    d.Load(d.BlitFramebuffer, surface, e, v, "glBlitFramebuffer");
    d.Load(d.FramebufferTexture2D, surface, e, v, "glFramebufferTexture2D");
    // Rounds the request up to the next depth format: 16 or less gives 16 bits, 17 to 24 gives 24,
    // and 25 or more gives 32.
    GLenum depthFormat = depthBits > 24   ? GL_DEPTH_COMPONENT32
                         : depthBits > 16 ? GL_DEPTH_COMPONENT24
                                          : GL_DEPTH_COMPONENT16;
    d.MakeBuffers(width, height, samples, depthFormat, d.framebuffer, d.buffers, 2);
    if (colourTexture) d.AttachColourTexture(width, height);
    bool complete = d.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && samples > 0) {
        // The resolve copy needs colour only, so it has one buffer and no depth format. It is made
        // after the first check because MakeBuffers moves the binding to the new framebuffer.
        d.MakeBuffers(width, height, 0, 0, d.resolveFramebuffer, &d.resolveColour, 1);
        complete = d.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // This comes before Free: deleting a bound framebuffer makes GL fall back to framebuffer 0,
    // which need not be the one that stands for the surface.
    Release();
    if (!complete) {
        // The destructor does not run for an object whose constructor throws, so the GL objects
        // are deleted here.
        d.Free();
        throw EGLRenderTargetError("render target incomplete");
    }
}

TGLRenderTarget::~TGLRenderTarget() {
    // GL names mean something only in their own context; with another one current, these deletions
    // could hit unrelated objects there.
    if (surface_.IsCurrent()) {
        Release();
        impl_->Free();
    }
}

uint32_t TGLRenderTarget::ColourTexture() const {
    return impl_->colourTexture;
}

// The viewport is set to the whole target. Release does not put the earlier one back, so code that
// draws to the surface next sets its own.
void TGLRenderTarget::Bind() {
    impl_->BindFramebuffer(GL_FRAMEBUFFER, impl_->framebuffer);
    glViewport(0, 0, width_, height_);
}

void TGLRenderTarget::Release() {
    impl_->BindFramebuffer(GL_FRAMEBUFFER, surface_.DefaultFramebuffer());
}

std::vector<uint32_t> TGLRenderTarget::ReadPixels() {
    auto& d = *impl_;
    GLuint source = d.framebuffer;
    if (samples_ > 0) {
        // Resolving averages the samples through a blit from the read binding to the draw binding.
        // Both rectangles have the same size because a multisampled blit cannot scale.
        d.BindFramebuffer(GL_READ_FRAMEBUFFER, d.framebuffer);
        d.BindFramebuffer(GL_DRAW_FRAMEBUFFER, d.resolveFramebuffer);
        d.BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = d.resolveFramebuffer;
    }
    // GL_FRAMEBUFFER sets the read and the draw binding together, so glReadPixels now takes its
    // pixels from source.
    d.BindFramebuffer(GL_FRAMEBUFFER, source);
    std::vector<uint32_t> out = ReadGLPixels(0, 0, width_, height_);
    Release();
    return out;
}
