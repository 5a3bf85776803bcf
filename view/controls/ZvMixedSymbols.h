#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"

// Flags of the text drawing routine, with the library's values.
constexpr uint32_t DT_LEFT = 0;
constexpr uint32_t DT_CENTER = 1;
constexpr uint32_t DT_RIGHT = 2;
constexpr uint32_t DT_VCENTER = 4;
constexpr uint32_t DT_BOTTOM = 8;
constexpr uint32_t DT_WORDBREAK = 16;
constexpr uint32_t DT_CALCRECT = 1024;

// One piece of text where and how it is drawn: At is the top-left of its cell.
struct MixedSymbolPiece {
    std::string Text;
    TFont Font;
    TPoint At;
};

// Lays out a caption with inline markers ("/" and a letter: b lowered, p raised,
// c Trebuchet MS, d bold, g Symbol, i italic, n normal position and size, s small,
// t the base font; "//" is a slash) line by line in rect, measuring with the
// canvas font as the base. With DT_CALCRECT nothing is laid out and rect.Right
// and rect.Bottom receive the extent.
std::vector<MixedSymbolPiece> LayoutMixedSymbolText(TCanvas& canvas, const std::string& text, TRect& rect,
                                                    uint32_t flags);
// Lays out and draws; the canvas font is the same afterwards.
void DrawMixedSymbolText(TCanvas& canvas, const std::string& text, TRect& rect, uint32_t flags);

// How far a piece's top moves with the metrics of Japanese fonts: d1 is the
// piece's bottom and d2 its top, both within the line.
struct JapaneseFlags {
    bool Lowered = false, Raised = false, Symbol = false;
};
int32_t JapaneseTopAdjustment(const JapaneseFlags& flags, int32_t d1, int32_t d2, const std::string& piece,
                              bool textStartsWithLetter);
