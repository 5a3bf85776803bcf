#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class EFontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One glyph as closed contours, in em units (1.0 is the font's em), y up, the
// origin on the baseline at the pen position.
struct TGlyphOutline {
    struct TPoint {
        double x, y;
    };
    std::vector<std::vector<TPoint>> Contours;
    double Advance = 0;        // pen move after the glyph
    double BlackBoxHeight = 0; // height of the inked box
};

// One glyph as a 1-bit picture in the form glBitmap takes: rows bottom-up,
// each row padded to whole bytes, the leftmost pixel in the high bit.
struct TGlyphBitmap {
    int Width = 0;
    int Height = 0;
    float OriginX = 0; // the pen position, from the picture's lower-left corner
    float OriginY = 0;
    float Advance = 0;
    std::vector<uint8_t> Bits;
};

// A real font of the system (through Qt) with the face name given, or the
// face the font configuration substitutes for it. Character codes are Latin-1.
// Needs the program's application object; throws EFontError without it.
class TGlyphFont {
public:
    TGlyphFont(const std::string& faceName, int pixelSize, bool bold);
    ~TGlyphFont();
    TGlyphFont(const TGlyphFont&) = delete;
    TGlyphFont& operator=(const TGlyphFont&) = delete;

    // The face really used.
    std::string FamilyName() const;
    TGlyphBitmap Bitmap(uint8_t code) const;
    TGlyphOutline Outline(uint8_t code) const;
    // Width and height of the one-character text as the font draws it, in pixels.
    int CharWidth(uint8_t code) const;
    int CharHeight(uint8_t code) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
