/*
 * Keeps the state common to all surfaces: a process-wide counter for context ids and a per-thread
 * pointer to the current surface, which backends set through SetCurrent. It also turns GL's
 * bottom-up RGBA bytes into top-down 0xAARRGGBB pixels.
 */
#include "platform/GLSurface.h"

#include <GL/gl.h>

#include <atomic>

namespace glsurface {
// Counting starts at 1, so no surface has id 0; the atomic step keeps ids distinct across threads.
std::atomic<uint64_t> nextContextId{1};
thread_local TGLSurface* currentSurface = nullptr;
} // namespace glsurface

TGLSurface::TGLSurface() : contextId_(glsurface::nextContextId.fetch_add(1)) {}

TGLSurface::~TGLSurface() {
    // Without this, Current on this thread would go on returning a destroyed object.
    if (glsurface::currentSurface == this) glsurface::currentSurface = nullptr;
}

TGLSurface* TGLSurface::Current() {
    return glsurface::currentSurface;
}
void TGLSurface::SetCurrent(TGLSurface* surface) {
    glsurface::currentSurface = surface;
}

std::vector<uint32_t> ReadGLPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    // GL counts rows from the bottom; callers get them top first like a picture.
    for (int row = 0; row < height; ++row) {
        // With height 3, output row 0 comes from GL row 2.
        const uint8_t* src =
            rgba.data() + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 4;
        uint32_t* dst = out.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int col = 0; col < width; ++col, src += 4)
            dst[col] = (uint32_t(src[3]) << 24) | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
    }
    return out;
}

std::vector<uint32_t> TGLSurface::ReadPixels(int x, int y, int width, int height) const {
    // Subtracting on the right avoids the overflow that x + width could have for large arguments.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > Width() - width || y > Height() - height)
        return {};
    return ReadGLPixels(x, y, width, height);
}
