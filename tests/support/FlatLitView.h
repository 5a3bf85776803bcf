#pragma once
// What the drawing tests share: a headless view lit only by full white ambient light, so that a surface
// reads back in its texture's own colours, and textures of plain colours to draw with.
#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Bitmap.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace test_support {

inline std::unique_ptr<TZvOpenGL> MakeFlatLitView(int width, int height) {
    auto view = std::make_unique<TZvOpenGL>(HeadlessSurfaceSource(), width, height);
    view->WMCreate();
    GLOneLightClass& light = *view->Lights()->GetByIndex(GL_LIGHT1);
    light.IsOn = true;
    light.Ambient = GLColourClass(1, 1, 1, 1);
    light.Diffuse = GLColourClass(0, 0, 0, 1);
    return view;
}

// One frame on a blue background with depth test and back-face culling: project sets the projection,
// look places the camera, then the lights are set and draw draws. The view must be current.
inline void DrawFrame(TZvOpenGL& view, int width, int height, const std::function<void()>& project,
                      const std::function<void()>& look, const std::function<void()>& draw) {
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    project();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    look();
    view.ApplyLights();
    draw();
    glFinish();
}

// Seen orthographically at scale metres a pixel between nearPlane and 2,000 m.
inline void DrawOrthographic(TZvOpenGL& view, int width, int height, double scale, double nearPlane,
                             const std::function<void()>& look, const std::function<void()>& draw) {
    DrawFrame(
        view, width, height,
        [&] {
            glOrtho(-width / 2 * scale, width / 2 * scale, -height / 2 * scale, height / 2 * scale, nearPlane,
                    2000);
        },
        look, draw);
}

// An 8 x 8 texture of one colour (0xAARRGGBB), or of two when its right half differs.
inline std::unique_ptr<TextureClass> SolidTexture(uint32_t argb, uint32_t rightHalf) {
    TBitmap b;
    b.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b.SetPixel(x, y, x < 4 ? argb : rightHalf);
    return TextureClass::CreateFromBitmap(nullptr, b);
}
inline std::unique_ptr<TextureClass> SolidTexture(uint32_t argb) {
    return SolidTexture(argb, argb);
}

} // namespace test_support
