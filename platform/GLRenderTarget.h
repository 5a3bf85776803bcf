#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TGLSurface;

class EGLRenderTargetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An off-screen drawing buffer in the current context of a surface: a
// framebuffer object with colour (8 bits a channel) and depth renderbuffers,
// multisampled when asked. It stands where pbuffers and bitmap contexts stood.
class TGLRenderTarget {
public:
    // Needs the surface's context current and framebuffer objects in it;
    // throws EGLRenderTargetError otherwise or when the sizes cannot be had.
    TGLRenderTarget(TGLSurface& surface, int width, int height, int samples = 0, int depthBits = 24);
    // With colourTexture the colour buffer is a 2D RGBA texture that can be bound once drawn
    // (single-sampled only).
    TGLRenderTarget(TGLSurface& surface, int width, int height, int samples, int depthBits, bool colourTexture);
    // The context must be current again (objects are deleted in it).
    ~TGLRenderTarget();
    TGLRenderTarget(const TGLRenderTarget&) = delete;
    TGLRenderTarget& operator=(const TGLRenderTarget&) = delete;

    // Draw into this target / back into the surface.
    void Bind();
    void Release();
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Samples() const { return samples_; }
    // The colour texture's GL name; 0 for a target drawn into renderbuffers.
    uint32_t ColourTexture() const;
    // Top row first, 0xAARRGGBB; multisampled targets are resolved first.
    // Leaves the surface's framebuffer bound.
    std::vector<uint32_t> ReadPixels();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    TGLSurface& surface_;
    int width_;
    int height_;
    int samples_;
};
