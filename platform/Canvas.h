#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Font.h"

class TBitmap;

// System colours are resolved to fixed tones here.
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clGreen = 0x008000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor clWindowText = 0xFF000008;
// The tooltip background.
constexpr TColor clInfoBk = 0xFF000018;
// 0xAARRGGBB of a colour, opaque.
uint32_t ColorToArgb(TColor color);

struct TPoint {
    int32_t x = 0, y = 0;
    bool operator==(const TPoint&) const = default;
};
// Right and bottom are exclusive.
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};
struct TSize {
    int32_t cx = 0, cy = 0;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Not inverts what lies under the pen, so drawing the same figure twice restores it.
enum class TPenMode { pmCopy, pmNot, pmXor };
// bsDiagCross hatches the figures drawn through the painter (polygons, ellipses).
enum class TBrushStyle { bsSolid, bsClear, bsDiagCross };
// A control's own border line.
enum class TBorderStyle { bsNone, bsSingle };

struct TPen {
    TColor Color = clBlack;
    TPenStyle Style = TPenStyle::psSolid;
    int32_t Width = 1; // 0 and 1 both give one-pixel lines
    TPenMode Mode = TPenMode::pmCopy;
};
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TTextMetric {
    int32_t Height = 0, Ascent = 0, Descent = 0, InternalLeading = 0;
};

// Drawing onto a bitmap with the rules that plan drawings rely on: right and
// bottom edges exclusive, a line leaves out its last pixel, arcs run
// counter-clockwise from the start radial. Text is 8-bit: Windows-1252, Shift-JIS
// for that character set, and the Symbol font's own encoding for "Symbol".
class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target_(&target) {}

    TPen Pen;
    TBrush Brush;
    TFont Font;

    TBitmap& Target() const { return *target_; }

    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    TPoint PenPos() const { return penPos_; }
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // From the radial through (x3, y3) counter-clockwise to the radial through (x4, y4);
    // equal radials give the whole ellipse.
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void FillRect(const TRect& r);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    void Draw(int32_t x, int32_t y, const TBitmap& picture);
    // The whole picture stretched onto the rectangle (right and bottom exclusive), nearest pixel;
    // a rectangle given right to left or bottom to top mirrors it.
    void StretchDraw(const TRect& r, const TBitmap& picture);

    // (x, y) is the top-left of the text cell; a solid brush fills the cell behind it.
    void TextOut(int32_t x, int32_t y, const std::string& text);
    TSize TextExtent(const std::string& text) const;
    int32_t TextWidth(const std::string& text) const { return TextExtent(text).cx; }
    int32_t TextHeight(const std::string& text) const { return TextExtent(text).cy; }
    TTextMetric TextMetrics() const;

    // Drawing is limited to the clip rectangle when there is one.
    const std::optional<TRect>& ClipRect() const { return clip_; }
    void SetClipRect(const std::optional<TRect>& clip) { clip_ = clip; }

private:
    struct Area {
        int32_t l, t, r, b; // exclusive right and bottom
    };
    Area DrawArea() const;
    void EnsureDirectFormat();
    void Plot(int32_t x, int32_t y, uint32_t argb, TPenMode mode);
    void ThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FillSpan(const TRect& r, TColor color, TPenMode mode);
    bool ThinPen() const { return Pen.Width <= 1 && Pen.Style != TPenStyle::psClear; }
    template <class Fn> void WithPainter(bool usePen, bool useBrush, Fn draw);

    TBitmap* target_;
    TPoint penPos_;
    std::optional<TRect> clip_;
    int64_t dashPhase_ = 0; // pattern position carried from one LineTo to the next
};
