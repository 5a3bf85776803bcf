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
// its texture names. The view derives from it and answers the settings from
// its own state; headless users set Settings.
class TZvTextureUploader {
public:
    explicit TZvTextureUploader(TGLSurface* surface = nullptr) : uploadSurface_(surface) {}
    virtual ~TZvTextureUploader() = default;

    struct TUploadSettings {
        uint32_t MinFilter = 0x2702; // GL_NEAREST_MIPMAP_LINEAR
        uint32_t MagFilter = 0x2601; // GL_LINEAR
        bool AnisotropicFiltering = false;
        bool GLVersionAtLeast12 = true;
    };
    TUploadSettings Settings;
    bool HasTextureCompression = false;
    bool HasAnisotropicFiltering = false;
    double ConstantOpacity = 1.0;
    uint32_t FallbackTextureName = 0;

    // The context the textures go into.
    virtual TGLSurface* TextureSurface() const { return uploadSurface_; }
    void SetTextureSurface(TGLSurface* surface) { uploadSurface_ = surface; }
    // GL values of the filters.
    virtual uint32_t TextureMinFilter() const { return Settings.MinFilter; }
    virtual uint32_t TextureMagFilter() const { return Settings.MagFilter; }
    virtual bool UseAnisotropicFiltering() const {
        return HasAnisotropicFiltering && Settings.AnisotropicFiltering;
    }
    // IsGLVersionAtLeast(1.2): clamping to the edge and the maximum mipmap level.
    virtual bool GLVersionAtLeast12() const { return Settings.GLVersionAtLeast12; }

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

    // Deletes the name in this uploader's context, making it current for the
    // call when it is not and restoring the context that was.
    void DeleteTexture(uint32_t name);

private:
    TGLSurface* uploadSurface_;
};
