#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
class TFontStyles {
public:
    bool Contains(TFontStyle s) const { return (bits_ >> static_cast<int>(s)) & 1u; }
    void Include(TFontStyle s) { bits_ = static_cast<uint8_t>(bits_ | (1u << static_cast<int>(s))); }
    void Exclude(TFontStyle s) { bits_ = static_cast<uint8_t>(bits_ & ~(1u << static_cast<int>(s))); }
    bool Empty() const { return bits_ == 0; }
    bool operator==(const TFontStyles&) const = default;

private:
    uint8_t bits_ = 0;
};

constexpr int32_t DEFAULT_CHARSET = 1;
constexpr int32_t SYMBOL_CHARSET = 2;
constexpr int32_t SHIFTJIS_CHARSET = 128;

// Colours as the scene and the dialogs store them: 0x00BBGGRR; values with the
// high byte 0xFF name system colours (platform/Canvas.h).
using TColor = uint32_t;

// A font as the program describes one: the name as stored bytes (Japanese
// names are Shift-JIS), the size in points, the character set and the style.
// Drawing code turns it into a real font where it draws.
struct TFont {
    std::string Name = "MS Sans Serif";
    int32_t Size = 8;
    int32_t Charset = DEFAULT_CHARSET;
    TFontStyles Style;
    // For drawing: the height in pixels (below 0 the character height, above 0
    // the cell height; 0 follows Size at 96 pixels an inch), the colour
    // (clWindowText) and the angle in tenths of a degree, counter-clockwise.
    int32_t Height = 0;
    TColor Color = 0xFF000008;
    int32_t Orientation = 0;
    int32_t PixelHeight() const {
        // Size may come from a settings file: no overflow for any value.
        int64_t pixels = (int64_t(Size) * 96 + (Size < 0 ? -36 : 36)) / 72;
        return Height != 0 ? Height : -static_cast<int32_t>(std::clamp<int64_t>(pixels, -4096, 4096));
    }
    bool operator==(const TFont&) const = default;
};
