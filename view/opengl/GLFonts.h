#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/GlyphFont.h"

// The view's two fonts as display lists: a bitmap font for overlay text and
// an extruded outline font for text in the scene. List bases come from
// glGenLists, so the fonts never take lists that others hold.
class TZvGLFonts {
public:
    // The size of the bitmap font; the face's default height of the platform.
    static constexpr int BitmapPixelSize = 16;
    static constexpr double Extrusion = 0.4;
    static constexpr size_t MaxFaceNameLength = 31;

    // Lists of characters 0 to 127; 0 until built. Drawing a text:
    // glListBase(ListBase2D), glCallLists of its bytes, glListBase(0).
    uint32_t ListBase2D = 0;
    // Lists of glyphs 0 to 255; 0 until built.
    uint32_t ListBase3D = 0;
    // Measured for '!' to '~'; the other entries stay 0.
    std::array<int32_t, 128> CharWidth2D{};
    std::array<int32_t, 128> CharHeight2D{};
    // Filled for glyphs 0 to 254, in em units.
    std::array<double, 256> GlyphAdvance3D{};
    std::array<double, 256> GlyphHeight3D{};

    // The context must be current. Throw EFontError when no font can be had.
    void Build2DFont(const std::string& faceName);
    // A face name of 32 characters or more is a range error.
    void Build3DFont(const std::string& faceName);
    // Frees the lists; the context must be current.
    void DeleteLists();

    int32_t GetTextWidth2D(const std::string& text) const;
    int32_t GetTextHeight2D(const std::string& text) const;
    double GetTextWidth3D(const std::string& text) const;
};

// Draws a glyph as a closed solid facing outwards: its face at z = 0 facing
// +z, its back at z = -depth and the side walls, whichever way the font runs
// its contours. The context must be current.
void DrawExtrudedGlyph(const TGlyphOutline& glyph, double depth);
