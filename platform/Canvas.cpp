/*
 * Draws GDI-style lines, figures, pictures and text into the QImage of a target bitmap. Where
 * ThinPen() holds, lines and rectangle outlines are plotted pixel by pixel, as are solid rectangle
 * fills, so that it is exact which pixels are touched; other figures go through a QPainter that
 * WithPainter sets up from the current pen and brush. Both ways are limited to DrawArea, the
 * picture cut down by the clip rectangle. The pen position and the dash phase carry over between
 * calls: MoveTo sets the one and restarts the other, and successive LineTo calls continue both.
 */
#include "platform/Canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/Bitmap.h"
#include "platform/StringList.h"

// A plain colour has red in its lowest byte, so the outer channels swap places: 0x00123456 becomes
// 0xFF563412. The named system colours are not RGB values and get fixed ones here. The result is
// opaque in every case.
uint32_t ColorToArgb(TColor color) {
    switch (color) {
    case clBtnFace:
        return 0xFFF0F0F0u;
    case clBtnShadow:
        return 0xFFA0A0A0u;
    case clBtnHighlight:
        return 0xFFFFFFFFu;
    case clWindowText:
        return 0xFF000000u;
    case clInfoBk:
        return 0xFFFFFFE1u;
    default:
        break;
    }
    uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

namespace canvasimpl {

// The Symbol font's encoding, from 0x20; 0 where the code has no character of its own.
const char16_t SymbolLow[95] = {
    u' ',      u'!',      u'\u2200', u'#',      u'\u2203', u'%',      u'&',      u'\u220B', u'(',
    u')',      u'\u2217', u'+',      u',',      u'\u2212', u'.',      u'/',      u'0',      u'1',
    u'2',      u'3',      u'4',      u'5',      u'6',      u'7',      u'8',      u'9',      u':',
    u';',      u'<',      u'=',      u'>',      u'?',      u'\u2245', u'\u0391', u'\u0392', u'\u03A7',
    u'\u0394', u'\u0395', u'\u03A6', u'\u0393', u'\u0397', u'\u0399', u'\u03D1', u'\u039A', u'\u039B',
    u'\u039C', u'\u039D', u'\u039F', u'\u03A0', u'\u0398', u'\u03A1', u'\u03A3', u'\u03A4', u'\u03A5',
    u'\u03C2', u'\u03A9', u'\u039E', u'\u03A8', u'\u0396', u'[',      u'\u2234', u']',      u'\u22A5',
    u'_',      u'\u203E', u'\u03B1', u'\u03B2', u'\u03C7', u'\u03B4', u'\u03B5', u'\u03C6', u'\u03B3',
    u'\u03B7', u'\u03B9', u'\u03D5', u'\u03BA', u'\u03BB', u'\u03BC', u'\u03BD', u'\u03BF', u'\u03C0',
    u'\u03B8', u'\u03C1', u'\u03C3', u'\u03C4', u'\u03C5', u'\u03D6', u'\u03C9', u'\u03BE', u'\u03C8',
    u'\u03B6', u'{',      u'|',      u'}',      u'\u223C'};
// From 0xA0.
const char16_t SymbolHigh[64] = {
    u'\u20AC', u'\u03D2', u'\u2032', u'\u2264', u'\u2044', u'\u221E', u'\u0192', u'\u2663',
    u'\u2666', u'\u2665', u'\u2660', u'\u2194', u'\u2190', u'\u2191', u'\u2192', u'\u2193',
    u'\u00B0', u'\u00B1', u'\u2033', u'\u2265', u'\u00D7', u'\u221D', u'\u2202', u'\u2022',
    u'\u00F7', u'\u2260', u'\u2261', u'\u2248', u'\u2026', u'\u23D0', u'\u23AF', u'\u21B5',
    u'\u2135', u'\u2111', u'\u211C', u'\u2118', u'\u2297', u'\u2295', u'\u2205', u'\u2229',
    u'\u222A', u'\u2283', u'\u2287', u'\u2284', u'\u2282', u'\u2286', u'\u2208', u'\u2209',
    u'\u2220', u'\u2207', u'\u00AE', u'\u00A9', u'\u2122', u'\u220F', u'\u221A', u'\u22C5',
    u'\u00AC', u'\u2227', u'\u2228', u'\u21D4', u'\u21D0', u'\u21D1', u'\u21D2', u'\u21D3'};

// Turns the bytes of a string into Unicode according to the font. For Symbol each byte is looked
// up in the tables above: 'a' is 0x61, entry 0x41, the Greek alpha.
QString DecodeText(const std::string& text, const TFont& font) {
    if (SameText(font.Name, "Symbol")) {
        QString out;
        for (unsigned char c : text) {
            char16_t u = 0;
            if (c >= 0x20 && c < 0x7F)
                u = SymbolLow[c - 0x20];
            else if (c >= 0xA0 && c < 0xE0)
                u = SymbolHigh[c - 0xA0];
            else if (c == 0xE5)
                u = u'\u2211';
            else if (c == 0xF2)
                u = u'\u222B';
            // A code without an entry keeps its own number as the character, so the output has one
            // character for each input byte.
            out.append(QChar(u ? u : char16_t(c)));
        }
        return out;
    }
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder decoder(font.Charset == SHIFTJIS_CHARSET ? "Shift_JIS" : "windows-1252");
    // The decoder is invalid when Qt has no converter of that name. In that case, and when the
    // bytes do not decode cleanly, Latin-1 is used, which maps every byte to some character.
    if (decoder.isValid()) {
        QString out = decoder.decode(bytes);
        if (!decoder.hasError()) return out;
    }
    return QString::fromLatin1(bytes);
}

QFont MakeFont(const TFont& f) {
    QFont font(QString::fromStdString(f.Name));
    int pixels = 13;
    int32_t height = f.PixelHeight();
    if (height < 0) {
        // A negative height is the character height itself: -16 gives 16 pixels. The cap at 4096
        // also keeps the negation in range.
        pixels = -std::max(height, -4096);
    } else if (height > 0) {
        // A cell height: find the character height whose cell it is.
        font.setPixelSize(100);
        // Measures a trial font of 100 pixels and scales in proportion: if its cell is 120 high, a
        // wanted cell of 24 gives 24 * 100 / 120 = 20 pixels.
        QFontMetrics fm(font);
        int cell = std::max(1, fm.ascent() + fm.descent());
        pixels = std::max(1, static_cast<int>(std::lround(std::min(height, 4096) * 100.0 / cell)));
    }
    font.setPixelSize(pixels);
    font.setBold(f.Style.Contains(TFontStyle::fsBold));
    font.setItalic(f.Style.Contains(TFontStyle::fsItalic));
    font.setUnderline(f.Style.Contains(TFontStyle::fsUnderline));
    font.setStrikeOut(f.Style.Contains(TFontStyle::fsStrikeOut));
    // Without smoothing, glyph pixels take the text colour unmixed with the background.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QColor ToQColor(TColor c) {
    return QColor::fromRgba(ColorToArgb(c));
}

// GDI's cosmetic dash patterns, in pixels on and off.
const std::vector<int>& DashPattern(TPenStyle style) {
    // Entries alternate between on and off, beginning with on. The empty list stands for an
    // unbroken line.
    static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case TPenStyle::psDash:
        return dash;
    case TPenStyle::psDot:
        return dot;
    case TPenStyle::psDashDot:
        return dashDot;
    case TPenStyle::psDashDotDot:
        return dashDotDot;
    default:
        return solid;
    }
}

// Tells whether the pixel at this step along the line is drawn. For {9, 6, 3, 6}, step 34 is 34 %
// 24 = 10; less the first 9 that leaves 1, inside the second entry, which is a gap.
bool PatternOn(const std::vector<int>& pattern, int64_t step) {
    if (pattern.empty()) return true;
    int total = 0;
    for (int n : pattern)
        total += n;
    int64_t pos = step % total;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pos < pattern[i]) return i % 2 == 0;
        pos -= pattern[i];
    }
    return true;
}

// floor(a / b) for b > 0.
int64_t FloorDiv(__int128 a, __int128 b) {
    // Integer division rounds towards zero, so -1 / 4 gives 0 and must be lowered to -1. Otherwise
    // lines running up or left would be rounded differently from those running down or right.
    __int128 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return static_cast<int64_t>(q);
}

} // namespace canvasimpl

using namespace canvasimpl;

// Right and bottom are exclusive. A clip outside the picture gives an area whose left is not below
// its right, or top not below its bottom, which callers must treat as empty.
TCanvas::Area TCanvas::DrawArea() const {
    Area a{0, 0, target_->Width(), target_->Height()};
    if (clip_) {
        a.l = std::max(a.l, clip_->Left);
        a.t = std::max(a.t, clip_->Top);
        a.r = std::min(a.r, clip_->Right);
        a.b = std::min(a.b, clip_->Bottom);
    }
    return a;
}

// Pixels are written directly as 32-bit words.
void TCanvas::EnsureDirectFormat() {
    QImage& img = target_->Image();
    // Both formats keep a pixel in one 32-bit word with the same colour layout, so neither needs
    // converting.
    if (!img.isNull() && img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(QImage::Format_ARGB32);
}

// Does no bounds check: callers clip the coordinates and call EnsureDirectFormat first. The not
// and xor modes leave the alpha byte alone and undo themselves when applied twice with the same
// colour.
void TCanvas::Plot(int32_t x, int32_t y, uint32_t argb, TPenMode mode) {
    QImage& img = target_->Image();
    uint32_t* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    switch (mode) {
    case TPenMode::pmCopy:
        row[x] = argb;
        break;
    case TPenMode::pmNot:
        row[x] = (row[x] & 0xFF000000u) | (~row[x] & 0x00FFFFFFu);
        break;
    case TPenMode::pmXor:
        row[x] = (row[x] & 0xFF000000u) | ((row[x] ^ argb) & 0x00FFFFFFu);
        break;
    }
}

// Steps one pixel at a time along the longer axis and rounds the other coordinate. From (0,0) to
// (4,2) it plots (0,0), (1,1), (2,1) and (3,2); the end point is left out, so that joined lines do
// not plot it twice.
void TCanvas::ThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    int64_t n = std::max(std::abs(dx), std::abs(dy));
    int64_t phase = dashPhase_;
    // Advanced before the early returns, so a segment that is clipped away still moves the dash
    // pattern on for the next one.
    dashPhase_ += n;
    if (n == 0 || target_->Image().isNull()) return;
    EnsureDirectFormat();
    Area a = DrawArea();
    if (a.l >= a.r || a.t >= a.b) return;
    const auto& pattern = DashPattern(Pen.Style);
    uint32_t argb = ColorToArgb(Pen.Color);
    bool xMajor = std::abs(dx) >= std::abs(dy);
    // Only the steps whose major coordinate lies inside the area are walked,
    // so lines reaching far outside cost no more than visible ones.
    int64_t start = xMajor ? x0 : y0;
    int64_t sign = (xMajor ? dx : dy) > 0 ? 1 : -1;
    int64_t lo = xMajor ? a.l : a.t, hi = xMajor ? a.r : a.b; // [lo, hi)
    int64_t k0, k1;
    // Finds the steps k for which start + sign * k lies in [lo, hi). Going backwards from 10 over
    // the area [0, 8), k begins at 10 - 8 + 1 = 3, which is coordinate 7, and ends before 11, so
    // that 0 is still reached.
    if (sign > 0) {
        k0 = std::max<int64_t>(0, lo - start);
        k1 = std::min<int64_t>(n, hi - start);
    } else {
        k0 = std::max<int64_t>(0, start - hi + 1);
        k1 = std::min<int64_t>(n, start - lo + 1);
    }
    int64_t minorDelta = xMajor ? dy : dx;
    int64_t minorStart = xMajor ? y0 : x0;
    for (int64_t k = k0; k < k1; ++k) {
        if (!PatternOn(pattern, phase + k)) continue;
        int64_t major = start + sign * k;
        // Adding n before dividing by 2n rounds to the nearest pixel. Both differences can
        // approach 2^32, so the doubled product may exceed 64 bits.
        int64_t minor = minorStart + FloorDiv(__int128(2) * k * minorDelta + n, __int128(2) * n);
        int64_t px = xMajor ? major : minor, py = xMajor ? minor : major;
        // Only the major coordinate was limited above; a slanting line can still leave the area
        // sideways.
        if (px < a.l || px >= a.r || py < a.t || py >= a.b) continue;
        Plot(static_cast<int32_t>(px), static_cast<int32_t>(py), argb, Pen.Mode);
    }
}

// Accepts corners in either order and leaves out the right and bottom edges. Each pixel is plotted
// once, which the not and xor modes rely on.
void TCanvas::FillSpan(const TRect& r, TColor color, TPenMode mode) {
    if (target_->Image().isNull()) return;
    EnsureDirectFormat();
    Area a = DrawArea();
    int32_t l = std::max(a.l, std::min(r.Left, r.Right)), rr = std::min(a.r, std::max(r.Left, r.Right));
    int32_t t = std::max(a.t, std::min(r.Top, r.Bottom)), b = std::min(a.b, std::max(r.Top, r.Bottom));
    uint32_t argb = ColorToArgb(color);
    for (int32_t y = t; y < b; ++y)
        for (int32_t x = l; x < rr; ++x)
            Plot(x, y, argb, mode);
}

// Runs draw with a painter prepared from the current pen, brush and clip. Nothing is drawn on an
// empty picture or area, and draw is then not called at all.
template <class Fn> void TCanvas::WithPainter(bool usePen, bool useBrush, Fn draw) {
    QImage& img = target_->Image();
    if (img.isNull()) return;
    Area a = DrawArea();
    if (a.l >= a.r || a.t >= a.b) return;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(QRect(a.l, a.t, a.r - a.l, a.b - a.t));
    if (Pen.Mode == TPenMode::pmNot)
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
    else if (Pen.Mode == TPenMode::pmXor)
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (usePen && Pen.Style != TPenStyle::psClear) {
        // Indexed by the numeric value of TPenStyle, so the entries must stay in the order of that
        // enumeration.
        static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                              Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
        // Width 0 is Qt's cosmetic pen, which is one pixel wide under any transformation.
        QPen pen(ToQColor(Pen.Color), Pen.Width <= 1 ? 0 : Pen.Width, styles[static_cast<int>(Pen.Style)],
                 Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    if (useBrush && Brush.Style == TBrushStyle::bsSolid)
        p.setBrush(ToQColor(Brush.Color));
    else if (useBrush && Brush.Style == TBrushStyle::bsDiagCross)
        p.setBrush(QBrush(ToQColor(Brush.Color), Qt::DiagCrossPattern));
    else
        p.setBrush(Qt::NoBrush);
    // Runs after all the settings, so a callback may override them, as Draw and StretchDraw do
    // with the composition mode.
    draw(p);
}

// Restarts the dash pattern, whereas LineTo carries it on. With a thin dotted pen (3 on, 3 off), a
// line from x 0 to 4 followed by one to 8 begins its second part at step 4, inside a gap.
void TCanvas::MoveTo(int32_t x, int32_t y) {
    penPos_ = {x, y};
    dashPhase_ = 0;
}

void TCanvas::LineTo(int32_t x, int32_t y) {
    if (ThinPen()) {
        ThinLine(penPos_.x, penPos_.y, x, y);
    } else if (Pen.Style != TPenStyle::psClear) {
        TPoint from = penPos_;
        WithPainter(true, false, [&](QPainter& p) { p.drawLine(from.x, from.y, x, y); });
    }
    // The position moves even if the pen is clear and nothing was drawn.
    penPos_ = {x, y};
}

namespace canvasimpl {
// The box of a figure with exclusive right and bottom as the library's rectangle
// through its outline pixels (or its whole area without an outline).
QRectF FigureBox(int32_t l, int32_t t, int32_t r, int32_t b, bool outline) {
    // The library draws an outline centred on the rectangle's edges, so a box from 0 to 10 gets
    // width 9 and its outline falls on pixels 0 and 9.
    double shrink = outline ? 1 : 0;
    return QRectF(l, t, double(r) - l - shrink, double(b) - t - shrink);
}
} // namespace canvasimpl

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l == r || t == b) return;
    bool pen = Pen.Style != TPenStyle::psClear;
    if (!ThinPen() && pen) {
        WithPainter(true, true, [&](QPainter& p) { p.drawRect(FigureBox(l, t, r, b, true)); });
        return;
    }
    // A box at most two pixels across has no interior. Filling it touches each pixel once, while
    // the edge lines of a box one pixel wide would run over the same pixels twice and cancel out
    // in not mode.
    if (pen && (int64_t(r) - l <= 2 || int64_t(b) - t <= 2)) { // all outline
        FillSpan({l, t, r, b}, Pen.Color, Pen.Mode);
        return;
    }
    if (Brush.Style == TBrushStyle::bsSolid) {
        // The interior stops short of the outline, so that the pen's mode is not applied twice to
        // the outline pixels.
        TRect inner = pen ? TRect{l + 1, t + 1, r - 1, b - 1} : TRect{l, t, r, b};
        if (inner.Left < inner.Right && inner.Top < inner.Bottom) FillSpan(inner, Brush.Color, Pen.Mode);
    }
    if (!pen) return;
    // Each outline pixel once, so that a not-mode outline drawn twice vanishes.
    dashPhase_ = 0;
    // Each side omits its last pixel and the next side starts on it. For l = 0 and r = 4 the top
    // covers 0 to 2 and the right side begins at 3. The dash pattern runs on round the corners.
    ThinLine(l, t, r - 1, t);
    ThinLine(r - 1, t, r - 1, b - 1);
    ThinLine(r - 1, b - 1, l, b - 1);
    ThinLine(l, b - 1, l, t);
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l == r || t == b) return;
    bool pen = Pen.Style != TPenStyle::psClear;
    WithPainter(true, true, [&](QPainter& p) { p.drawEllipse(FigureBox(l, t, r, b, pen)); });
}

// Draws the part of the ellipse in the box from the ray through (x3, y3) counterclockwise to the
// ray through (x4, y4); the two points need not lie on the ellipse.
void TCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                  int32_t y4) {
    int32_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l == r || t == b || Pen.Style == TPenStyle::psClear) return;
    double cx = (double(l) + r) / 2, cy = (double(t) + b) / 2, rx = (double(r) - l) / 2,
           ry = (double(b) - t) / 2;
    // Qt measures arcs by the ellipse's parameter, GDI by the radial: convert; y grows downwards.
    auto paramAngle = [&](int32_t x, int32_t y) {
        // Dividing by the radii turns the ellipse into a circle. With radii 100 and 50, a point 50
        // right of and 50 above the centre lies at 45 degrees, but its parameter is atan2(1, 0.5),
        // about 63.4.
        return std::atan2(-(y - cy) / ry, (x - cx) / rx) * 180.0 / std::numbers::pi;
    };
    double a0 = paramAngle(x3, y3), a1 = paramAngle(x4, y4);
    // Brings the sweep into the range from 0 up to 360: from 90 to 0 degrees is 630 mod 360 = 270.
    // Rays that coincide give 0, which is taken as the full ellipse.
    double span = std::fmod(a1 - a0 + 720.0, 360.0);
    if (span <= 1e-9) span = 360.0;
    // Qt counts arc angles in sixteenths of a degree, so 90 degrees is 1440.
    int start16 = static_cast<int>(std::lround(a0 * 16)), span16 = static_cast<int>(std::lround(span * 16));
    WithPainter(true, false, [&](QPainter& p) { p.drawArc(FigureBox(l, t, r, b, true), start16, span16); });
}

// Copies the brush colour whatever the pen's mode is, unlike the interior drawn by Rectangle.
void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == TBrushStyle::bsSolid) FillSpan(r, Brush.Color, TPenMode::pmCopy);
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.x, pt.y);
    // With the odd-even rule, areas enclosed twice stay unfilled, such as the middle of a
    // five-pointed star.
    WithPainter(true, true, [&](QPainter& p) { p.drawPolygon(poly, Qt::OddEvenFill); });
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.size() < 2 || Pen.Style == TPenStyle::psClear) return;
    if (ThinPen()) {
        // The pattern starts afresh for this figure and runs on across its corners. The old phase
        // is put back so that a chain of LineTo calls around it is not disturbed; the pen position
        // is not touched either.
        int64_t savedPhase = dashPhase_;
        dashPhase_ = 0;
        for (size_t i = 1; i < points.size(); ++i)
            ThinLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        dashPhase_ = savedPhase;
        return;
    }
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.x, pt.y);
    WithPainter(true, false, [&](QPainter& p) { p.drawPolyline(poly); });
}

void TCanvas::Draw(int32_t x, int32_t y, const TBitmap& picture) {
    if (picture.Image().isNull()) return;
    WithPainter(false, false, [&](QPainter& p) {
        // Replaces the raster operation that WithPainter may have set from the pen, so pictures
        // are blended by their alpha in every pen mode.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPoint(x, y), picture.Image());
    });
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& picture) {
    if (picture.Image().isNull() || r.Width() == 0 || r.Height() == 0) return;
    WithPainter(false, false, [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // A rectangle with swapped edges asks for a mirrored picture. The source is flipped here
        // because the target below is put in normal order.
        const QImage source = picture.Image().mirrored(r.Width() < 0, r.Height() < 0);
        const QRect target(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::abs(r.Width()),
                           std::abs(r.Height()));
        p.drawImage(target, source);
    });
}

// Sets up its own painter instead of using WithPainter, so the pen's mode has no effect on text.
void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
    TSize size = TextExtent(text);
    QImage& img = target_->Image();
    if (!img.isNull()) {
        Area a = DrawArea();
        if (a.l < a.r && a.t < a.b) {
            QPainter p(&img);
            p.setClipRect(QRect(a.l, a.t, a.r - a.l, a.b - a.t));
            QFont font = MakeFont(Font);
            p.setFont(font);
            // Moving the origin first makes the text and its background turn about (x, y).
            p.translate(x, y);
            // The orientation is in tenths of a degree counterclockwise, while Qt turns clockwise:
            // 900 becomes -90 and the text runs upwards.
            if (Font.Orientation != 0) p.rotate(-Font.Orientation / 10.0);
            if (Brush.Style == TBrushStyle::bsSolid)
                p.fillRect(QRect(0, 0, size.cx, size.cy), ToQColor(Brush.Color));
            p.setPen(ToQColor(Font.Color));
            // Qt places text by its baseline; going down by the ascent puts the top of the cell at
            // y.
            p.drawText(QPoint(0, QFontMetrics(font).ascent()), DecodeText(text, Font));
        }
    }
    // Moves on by the unrotated width, even when nothing could be drawn. The dash phase is left as
    // it was.
    penPos_ = {x + size.cx, y};
}

// Uses the same font and decoding as TextOut, so the size matches what is drawn there. The
// orientation is not taken into account.
TSize TCanvas::TextExtent(const std::string& text) const {
    QFontMetrics fm(MakeFont(Font));
    return {fm.horizontalAdvance(DecodeText(text, Font)), fm.ascent() + fm.descent()};
}

TTextMetric TCanvas::TextMetrics() const {
    QFont font = MakeFont(Font);
    QFontMetrics fm(font);
    TTextMetric m;
    m.Ascent = fm.ascent();
    m.Descent = fm.descent();
    m.Height = m.Ascent + m.Descent;
    // The part of the cell above the character height: a cell of 24 for a font of 20 pixels gives
    // 4. It is held at 0 for fonts whose cell is smaller than their nominal size.
    m.InternalLeading = std::max(0, m.Height - font.pixelSize());
    return m;
}
