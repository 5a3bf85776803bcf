#pragma once
#include <cstdint>
#include <vector>

class TBitmap;
class TGLSurface;

// Upload kinds of TZvTextureUploader::UploadTexture.
enum TextureUploadKind : int32_t {
    tuRGB = 0,
    tuRGBClamped = 1,
    tuCompressedClamped = 2,
    tuCompressed = 3,
    tuTransparent = 4,
    tuTransparentClamped = 5,
    tuBrightnessAlpha = 6,
    tuAlpha = 7,
    tuLuminance = 8,
    tuTransparentMaxLevel4 = 9,
    tuTransparentLinear = 10,
};

// Pixel converters. The buffer holds the bitmap's pixels as bottom-up rows of
// packed BGR bytes and has room for 4 bytes a pixel; the converters work in place.
using TPixelBuffer = std::vector<uint8_t>;
void SwapRedBlue(TPixelBuffer& buffer, int32_t pixelCount);
void AddBlackTransparency(TPixelBuffer& buffer, int32_t pixelCount);
void AddBrightnessAlpha(TPixelBuffer& buffer, int32_t pixelCount);
// Throws ERangeError for an opacity outside 0..1.
void AddConstantAlpha(TPixelBuffer& buffer, int32_t pixelCount, double opacity);
void MakeLuminance(TPixelBuffer& buffer, int32_t pixelCount);
// The bitmap as bottom-up packed BGR rows, sized for 4 bytes a pixel.
TPixelBuffer BitmapToBGRBuffer(const TBitmap& bitmap);

// The texture side of a view: its context, the upload settings it keeps and
// its texture names. The view owns one; headless users make their own.
class TZvTextureUploader {
public:
    explicit TZvTextureUploader(TGLSurface* surface = nullptr) : Surface(surface) {}
    virtual ~TZvTextureUploader() = default;

    TGLSurface* Surface;
    // GL values of the view's filters.
    uint32_t GLMinFilter = 0x2702; // GL_NEAREST_MIPMAP_LINEAR
    uint32_t GLMagFilter = 0x2601; // GL_LINEAR
    bool HasAnisotropicFiltering = false;
    bool AnisotropicFiltering = false;
    bool HasTextureCompression = false;
    // IsGLVersionAtLeast(1.2) of the context.
    bool GLVersionAtLeast12 = true;
    double ConstantOpacity = 1.0;
    int32_t FallbackTextureName = 0;

    // Never reused for another context: textures key their uploads by it.
    uint64_t ContextId() const;

    // The context must be current. Name receives the texture, left bound.
    void UploadTexture(int32_t kind, uint32_t& name, const TBitmap& bitmap);
    void UploadRGBTexture(uint32_t& name, const TBitmap& b) { UploadTexture(tuRGB, name, b); }
    void UploadRGBTextureClamped(uint32_t& name, const TBitmap& b) { UploadTexture(tuRGBClamped, name, b); }
    void UploadCompressedTextureClamped(uint32_t& name, const TBitmap& b) {
        UploadTexture(tuCompressedClamped, name, b);
    }
    void UploadCompressedTexture(uint32_t& name, const TBitmap& b) { UploadTexture(tuCompressed, name, b); }
    void UploadTransparentTexture(uint32_t& name, const TBitmap& b) { UploadTexture(tuTransparent, name, b); }
    void UploadTransparentTextureClamped(uint32_t& name, const TBitmap& b) {
        UploadTexture(tuTransparentClamped, name, b);
    }
    void UploadBrightnessAlphaTexture(uint32_t& name, const TBitmap& b) {
        UploadTexture(tuBrightnessAlpha, name, b);
    }
    void UploadAlphaTexture(uint32_t& name, const TBitmap& b, double opacity) {
        ConstantOpacity = opacity;
        UploadTexture(tuAlpha, name, b);
    }
    void UploadLuminanceTexture(uint32_t& name, const TBitmap& b) { UploadTexture(tuLuminance, name, b); }
    void UploadTransparentTextureMaxLevel4(uint32_t& name, const TBitmap& b) {
        UploadTexture(tuTransparentMaxLevel4, name, b);
    }
    void UploadTransparentTextureLinear(uint32_t& name, const TBitmap& b) {
        UploadTexture(tuTransparentLinear, name, b);
    }

    // Makes the context current for the call when none is.
    void DeleteTexture(uint32_t name);
};
