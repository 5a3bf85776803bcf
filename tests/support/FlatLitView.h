#pragma once
// What the drawing tests share: a headless view lit only by full white ambient light, so that a surface
// reads back in its texture's own colours, and textures of plain colours to draw with.
#include <GL/gl.h>

#include <cstdint>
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
