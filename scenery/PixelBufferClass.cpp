/*
 * Sets up an off-screen render target in the current GL surface and switches drawing to it and
 * back. InitTarget does the work for both classes, which differ in whether they ask for a texture.
 * Activate notes what was current and binds the target; Deactivate restores it, with savedSurface_
 * doubling as the mark that the buffer is active.
 */
#include "scenery/PixelBufferClass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "platform/GLRenderTarget.h"
#include "platform/GLSurface.h"
#include "platform/ZvAssert.h"

PixelBufferClass::PixelBufferClass(int32_t width, int32_t height, int32_t colourBits, int32_t depthBits,
                                   bool shareLists) {
    PixelBufferClass::Init(width, height, colourBits, depthBits, shareLists);
}

// Lets the texture class skip the plain Init, which would otherwise build a target without a
// texture first.
PixelBufferClass::PixelBufferClass(NoInit) {}

PixelBufferClass::~PixelBufferClass() {
    Release();
}

void PixelBufferClass::Init(int32_t width, int32_t height, int32_t colour, int32_t depth, bool shareLists) {
    // The buffer lives in the current context, so lists and textures are always shared.
    (void)shareLists;
    InitTarget(width, height, colour, depth, false);
}

void PixelBufferClass::InitTarget(int32_t width, int32_t height, int32_t colour, int32_t depth,
                                  bool texture) {
    colourBits = colour;
    depthBits = depth;
    // Goes false first and true last, so each early return leaves the buffer invalid.
    valid = false;
    TGLSurface* surface = TGLSurface::Current();
    if (!surface) return;
    // Framebuffer objects hold 8 bits a channel and at most 32 bits of depth.
    if (colour < 1 || colour > 32 || depth < 0 || depth > 32) return;
    if (width < 1 || height < 1) return;
    GLint largest = 0, largestTexture = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (texture) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
        largest = std::min(largest, largestTexture);
    }
    if (largest < 1) return;
    try {
        // Each side is cut on its own: with a limit of 2048, a request for 4096 by 1024 becomes
        // 2048 by 1024. The proportions can change, so callers should go by actualWidth and
        // actualHeight.
        target_ = std::make_unique<TGLRenderTarget>(*surface, std::min(width, largest),
                                                    std::min(height, largest), 0, depth, texture);
    } catch (const EGLRenderTargetError&) {
        return;
    }
    surface_ = surface;
    actualWidth = target_->Width();
    actualHeight = target_->Height();
    valid = true;
}

void PixelBufferClass::Activate() {
    ZV_ASSERT(valid, "Assertion failure");
    ZV_ASSERT(savedSurface_ == nullptr, "Assertion failure");
    TGLSurface* current = TGLSurface::Current();
    if (current != surface_ && !surface_->MakeCurrent()) ZV_ASSERT(false, "Assertion failure");
    // With no surface current before, the buffer's own is noted, so the pointer is never null
    // while active and Deactivate has a surface to return to.
    savedSurface_ = current ? current : surface_;
    if (current == surface_) {
        // Must be read before Bind replaces them. After a switch from another surface, that
        // surface's own defaults are noted instead.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
        glGetIntegerv(GL_VIEWPORT, savedViewport_.data());
    } else {
        savedFramebuffer_ = int32_t(surface_->DefaultFramebuffer());
        savedViewport_ = {0, 0, surface_->Width(), surface_->Height()};
    }
    target_->Bind();
}

void PixelBufferClass::Deactivate() {
    if (!savedSurface_) return;
    TGLSurface* saved = savedSurface_;
    savedSurface_ = nullptr;
    if (target_ && TGLSurface::Current() == surface_) target_->Release();
    if (saved != surface_) {
        saved->MakeCurrent();
        return;
    }
    // The framebuffer that was bound goes back, which need not be the surface's own.
    using BindFn = void (*)(GLenum, GLuint);
    // If the function can't be found the binding is skipped, but the viewport still goes back.
    if (auto bind = reinterpret_cast<BindFn>(surface_->GetProcAddress("glBindFramebuffer")))
        bind(GL_FRAMEBUFFER, GLuint(savedFramebuffer_));
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
}

void PixelBufferClass::Release() {
    // Comes first because it still needs target_ and surface_, which are dropped next.
    Deactivate();
    target_.reset();
    surface_ = nullptr;
    valid = false;
}

TexturePixelBufferClass::TexturePixelBufferClass(int32_t width, int32_t height, int32_t colourBits,
                                                 int32_t depthBits, bool shareLists)
    : PixelBufferClass(NoInit{}) {
    TexturePixelBufferClass::Init(width, height, colourBits, depthBits, shareLists);
}

TexturePixelBufferClass::~TexturePixelBufferClass() = default;

void TexturePixelBufferClass::Init(int32_t width, int32_t height, int32_t colour, int32_t depth,
                                   bool shareLists) {
    (void)shareLists;
    InitTarget(width, height, colour, depth, true);
}

uint32_t TexturePixelBufferClass::TextureName() const {
    // Without a valid target the name is 0, so BindTexture then unbinds whatever texture was
    // bound.
    return valid && target_ ? target_->ColourTexture() : 0;
}

void TexturePixelBufferClass::BindTexture() const {
    glBindTexture(GL_TEXTURE_2D, TextureName());
}
