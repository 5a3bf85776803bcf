/*
 * Gives texture tests an offscreen 64 by 64 GL context that is current while the test runs, plus
 * helpers that make one-colour bitmaps and read texture state back. The read helpers work on
 * whatever is bound to GL_TEXTURE_2D, so a test uploads or binds first, with its context current,
 * and reads afterwards.
 */
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "tests/support/ProgramStart.h"

namespace texture_test {

// A headless context, current for the test.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        surface = std::make_unique<TEglSurface>(64, 64);
        ASSERT_TRUE(surface->MakeCurrent());
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when no surface has been made yet.
        if (surface) surface->DoneCurrent();
    }
    std::unique_ptr<TEglSurface> surface;
};

inline TBitmap Filled(int w, int h, uint32_t argb) {
    TBitmap b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, argb);
    return b;
}

// Level 0 of the bound texture, rows bottom-up as GL keeps them.
inline std::vector<uint8_t> ReadBoundTexture(GLenum format, int components) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(components));
    // GL's default pads rows to 4 bytes, so a 1-pixel RGB row would take more than the 3 bytes
    // that out has for it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

inline GLint TexParameter(GLenum name) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

} // namespace texture_test
