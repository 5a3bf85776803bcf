/*
 * Turns bitmaps into OpenGL textures in a view's context and deletes them there. UploadTexture
 * reads the bitmap into a bottom-up BGR buffer, runs the converter that fits the upload kind over
 * it in place, then creates, configures and fills a mipmapped texture. The converters rely on the
 * buffer having four bytes a pixel, though its rows start out packed at three. Uploading needs the
 * uploader's context to be current already, while DeleteTexture switches to it and back by itself.
 */
#include "view/opengl/TextureUpload.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "foundation/objectmodel/Errors.h"
#include "platform/Bitmap.h"
#include "platform/GLSurface.h"
#include "platform/ZvAssert.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_TEXTURE_MAX_LEVEL
#define GL_TEXTURE_MAX_LEVEL 0x813D
#endif
#ifndef GL_COMPRESSED_RGB_ARB
#define GL_COMPRESSED_RGB_ARB 0x84ED
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace textureupload {

void CheckRoom(const TPixelBuffer& buffer, int32_t pixelCount, size_t bytesPerPixel) {
    // Negative counts are ruled out before the cast to size_t, which would turn them into huge
    // values.
    ZV_ASSERT(pixelCount >= 0 && size_t(pixelCount) * bytesPerPixel <= buffer.size(),
              "pixel buffer too small");
}

// BGR to RGBA; alpha from the pixel's B, G and R. The input is copied first
// because the four-byte output overtakes the three-byte input.
template <class AlphaOf> void ExpandToRGBA(TPixelBuffer& buffer, int32_t pixelCount, AlphaOf alphaOf) {
    CheckRoom(buffer, pixelCount, 4);
    const TPixelBuffer source(buffer.begin(), buffer.begin() + ptrdiff_t(pixelCount) * 3);
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t b = source[size_t(i) * 3], g = source[size_t(i) * 3 + 1], r = source[size_t(i) * 3 + 2];
        uint8_t* out = &buffer[size_t(i) * 4];
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = alphaOf(r, g, b);
    }
}

} // namespace textureupload

void SwapRedBlue(TPixelBuffer& buffer, int32_t pixelCount) {
    textureupload::CheckRoom(buffer, pixelCount, 3);
    for (int32_t i = 0; i < pixelCount; ++i)
        std::swap(buffer[size_t(i) * 3], buffer[size_t(i) * 3 + 2]);
}

// Only pure black becomes see-through: 0, 0, 0 gets alpha 0, while a nearly black 1, 0, 0 gets
// 255.
void AddBlackTransparency(TPixelBuffer& buffer, int32_t pixelCount) {
    textureupload::ExpandToRGBA(buffer, pixelCount, [](uint8_t r, uint8_t g, uint8_t b) {
        return uint8_t(r == 0 && g == 0 && b == 0 ? 0 : 255);
    });
}

// The shift divides the sum by 4, so alpha runs from 0 for black to 765 >> 2 = 191 for white.
void AddBrightnessAlpha(TPixelBuffer& buffer, int32_t pixelCount) {
    textureupload::ExpandToRGBA(buffer, pixelCount,
                                [](uint8_t r, uint8_t g, uint8_t b) { return uint8_t((r + g + b) >> 2); });
}

void AddConstantAlpha(TPixelBuffer& buffer, int32_t pixelCount, double opacity) {
    // The negated form also rejects NaN, for which both comparisons are false.
    if (!(opacity >= 0.0 && opacity <= 1.0)) throw ERangeError();
    // In the default rounding mode a tie goes to the even neighbour: 0.5 * 255 = 127.5 gives 128.
    const auto alpha = uint8_t(std::nearbyint(opacity * 255.0));
    textureupload::ExpandToRGBA(buffer, pixelCount, [alpha](uint8_t, uint8_t, uint8_t) { return alpha; });
}

// Needs no copy of the input: byte i is written after the pixel at 3 * i has been read, so the
// output never overtakes it. B, G and R of 10, 20 and 60 give 90 / 3 = 30. Only the first
// pixelCount bytes hold the result.
void MakeLuminance(TPixelBuffer& buffer, int32_t pixelCount) {
    textureupload::CheckRoom(buffer, pixelCount, 3);
    for (int32_t i = 0; i < pixelCount; ++i)
        buffer[size_t(i)] =
            uint8_t((buffer[size_t(i) * 3] + buffer[size_t(i) * 3 + 1] + buffer[size_t(i) * 3 + 2]) / 3);
}

TPixelBuffer BitmapToBGRBuffer(const TBitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    // Rows are filled at three bytes a pixel; the last quarter is room for the converters that add
    // alpha.
    TPixelBuffer buffer(size_t(w) * size_t(h) * 4);
    for (int row = 0; row < h; ++row) {
        const uint32_t* line = bitmap.ScanLine(h - 1 - row);
        uint8_t* out = &buffer[size_t(row) * size_t(w) * 3];
        for (int x = 0; x < w; ++x) {
            out[x * 3] = uint8_t(line[x]);
            out[x * 3 + 1] = uint8_t(line[x] >> 8);
            out[x * 3 + 2] = uint8_t(line[x] >> 16);
        }
    }
    return buffer;
}

uint64_t TZvTextureUploader::ContextId() const {
    TGLSurface* surface = TextureSurface();
    return surface ? surface->ContextId() : 0;
}

void TZvTextureUploader::UploadTexture(int32_t kind, uint32_t& name, const TBitmap& bitmap) {
    ZV_ASSERT(kind >= tuRGB && kind <= tuTransparentLinear, "unknown texture upload kind");
    const int w = bitmap.Width(), h = bitmap.Height();
    const int32_t pixels = w * h;
    TPixelBuffer buffer = BitmapToBGRBuffer(bitmap);
    GLenum format = GL_RGBA;
    GLint internalFormat = 4;
    switch (kind) {
    case tuRGB:
    case tuRGBClamped:
        SwapRedBlue(buffer, pixels);
        format = GL_RGB;
        internalFormat = 3;
        break;
    case tuCompressedClamped:
    case tuCompressed:
        SwapRedBlue(buffer, pixels);
        format = GL_RGB;
        internalFormat = GL_COMPRESSED_RGB_ARB;
        break;
    case tuBrightnessAlpha:
        AddBrightnessAlpha(buffer, pixels);
        break;
    case tuAlpha:
        AddConstantAlpha(buffer, pixels, ConstantOpacity);
        break;
    case tuLuminance:
        MakeLuminance(buffer, pixels);
        format = GL_LUMINANCE;
        internalFormat = 1;
        break;
    // The remaining kinds are the transparent ones. They keep the RGBA format set above and differ
    // in wrapping, filtering or mipmap range.
    default:
        AddBlackTransparency(buffer, pixels);
        break;
    }

    GLuint generated = 0;
    glGenTextures(1, &generated);
    name = generated;
    // A name that would be negative as a signed integer gives way to a number from the uploader's
    // own count; binding it below creates its texture object.
    if (static_cast<int32_t>(name) < 0) name = ++FallbackTextureName;
    glBindTexture(GL_TEXTURE_2D, name);

    const bool clamped = kind == tuRGBClamped || kind == tuCompressedClamped ||
                         kind == tuTransparentClamped || kind == tuLuminance;
    // GL_CLAMP_TO_EDGE came with OpenGL 1.2, so older contexts get GL_CLAMP.
    const GLint wrap = clamped ? (GLVersionAtLeast12() ? GL_CLAMP_TO_EDGE : GL_CLAMP) : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Plain linear filtering samples the base level alone, so this kind makes no use of the
    // mipmaps built below.
    if (kind == tuTransparentLinear) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(TextureMinFilter()));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(TextureMagFilter()));
    }
    // Ends the mipmap chain at level 4, which for a 256 x 256 image is 16 x 16.
    if (kind == tuTransparentMaxLevel4 && GLVersionAtLeast12())
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 4);

    // Rows are packed: GL's default alignment of 4 would read past the end of
    // images whose rows are not a multiple of 4 bytes long.
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GLU rescales sizes that are not powers of two. An empty bitmap skips the call but still
    // leaves a bound name, without an image.
    if (pixels > 0)
        gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, w, h, format, GL_UNSIGNED_BYTE, buffer.data());
    // The alignment is context state that other uploads share, so it is put back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);

    if (UseAnisotropicFiltering()) {
        GLfloat maxAnisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
    }
}

void TZvTextureUploader::DeleteTexture(uint32_t name) {
    // Names belong to one context: with another view's context current the
    // name would delete that view's texture, so ours is made current for the call.
    TGLSurface* surface = TextureSurface();
    TGLSurface* previous = TGLSurface::Current();
    const bool switched = surface && previous != surface && surface->MakeCurrent();
    GLuint n = name;
    // When our context could not be made current, the name stays undeleted. An uploader without a
    // surface deletes in whichever context is current.
    if (!surface || switched || previous == surface) glDeleteTextures(1, &n);
    if (!switched) return;
    if (previous)
        previous->MakeCurrent();
    else
        surface->DoneCurrent();
}
