#pragma once
#include <array>
#include <cstdint>
#include <memory>

class TGLRenderTarget;
class TGLSurface;

// An off-screen drawing surface in the context that is current when it is made (a framebuffer
// object). The reflections of water render into one.
class PixelBufferClass {
public:
    // Needs a current GL context; leaves the buffer invalid when it cannot be had.
    PixelBufferClass(int32_t width, int32_t height, int32_t colourBits, int32_t depthBits, bool shareLists);
    virtual ~PixelBufferClass();
    PixelBufferClass(const PixelBufferClass&) = delete;
    PixelBufferClass& operator=(const PixelBufferClass&) = delete;

    // A request beyond what the driver allows gets the largest size it does allow.
    virtual void Init(int32_t width, int32_t height, int32_t colourBits, int32_t depthBits, bool shareLists);
    // Draws into the buffer until Deactivate; an invalid buffer or a second Activate is an
    // assertion failure.
    void Activate();
    // Back to the surface and framebuffer that were current before Activate.
    void Deactivate();
    // The buffer's context must be current (or its surface gone with its objects).
    void Release();

    bool Active() const { return savedSurface_ != nullptr; }

    int32_t colourBits = 0;
    int32_t depthBits = 0;
    int32_t actualWidth = 0;
    int32_t actualHeight = 0;
    bool valid = false;

protected:
    struct NoInit {};
    explicit PixelBufferClass(NoInit);
    void InitTarget(int32_t width, int32_t height, int32_t colour, int32_t depth, bool texture);

    std::unique_ptr<TGLRenderTarget> target_;
    TGLSurface* surface_ = nullptr;

private:
    TGLSurface* savedSurface_ = nullptr;
    int32_t savedFramebuffer_ = 0;
    std::array<int32_t, 4> savedViewport_{};
};

// A pixel buffer whose picture can be bound as a 2D RGBA texture once drawn.
class TexturePixelBufferClass : public PixelBufferClass {
public:
    TexturePixelBufferClass(int32_t width, int32_t height, int32_t colourBits, int32_t depthBits,
                            bool shareLists);
    ~TexturePixelBufferClass() override;
    void Init(int32_t width, int32_t height, int32_t colourBits, int32_t depthBits, bool shareLists) override;
    // The texture's GL name in the context the buffer was made in; 0 when invalid.
    uint32_t TextureName() const;
    void BindTexture() const;
};
