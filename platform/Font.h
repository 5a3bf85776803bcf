#pragma once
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

// A font as the program describes one: the name as stored bytes (Japanese
// names are Shift-JIS), the size in points, the character set and the style.
// Drawing code turns it into a real font where it draws.
struct TFont {
    std::string Name = "MS Sans Serif";
    int32_t Size = 8;
    int32_t Charset = DEFAULT_CHARSET;
    TFontStyles Style;
    bool operator==(const TFont&) const = default;
};
