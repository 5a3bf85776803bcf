/*
 * Turns single Latin-1 characters into 1-bit pictures and scaled outlines by way of Qt's raw
 * fonts. The constructor prepares two raw fonts of the same face: one at the requested pixel size
 * for Bitmap, and a large one whose outlines are scaled back to em units. Both paths map the code
 * to a glyph index first, while CharWidth and CharHeight measure through QFontMetrics instead.
 */
#include "platform/GlyphFont.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>

#include <cmath>
#include <functional>

namespace {

// Whether a pixel of a glyph's alpha map is ink. The font engine answers a 1-bit picture for an
// unsmoothed face and coverage in 8-bit indexes or bytes otherwise; in both the index is the coverage,
// whatever colours the picture's table holds (they are all opaque).
std::function<bool(int, int)> GlyphInk(const QImage& alpha) {
    // The returned functions hold alpha by reference, so the image must outlive them. The cutoff
    // of 128 counts a pixel as ink from about half coverage.
    switch (alpha.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return [&alpha](int x, int y) { return alpha.pixelIndex(x, y) != 0; };
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
        return [&alpha](int x, int y) { return alpha.constScanLine(y)[x] >= 128; };
    default:
        // Subpixel coverage comes as colour: its mean counts.
        return [&alpha](int x, int y) { return qGray(alpha.pixel(x, y)) >= 128; };
    }
}

} // namespace

struct TGlyphFont::Impl {
    QFont font;
    QRawFont raw;
    // Outlines come from a large copy of the font, so that flattening is fine.
    QRawFont outlineRaw;
    static constexpr double OutlinePixels = 512.0;

    // Latin-1 codes equal the first 256 Unicode code points, so the byte widens directly. Glyph 0,
    // the usual missing-glyph slot, stands in when the font gives no index.
    quint32 GlyphOf(const QRawFont& f, uint8_t code) const {
        const QChar ch{char16_t(code)};
        QList<quint32> glyphs = f.glyphIndexesForString(QString(ch));
        return glyphs.isEmpty() ? 0 : glyphs.front();
    }
};

TGlyphFont::TGlyphFont(const std::string& faceName, int pixelSize, bool bold)
    : impl_(std::make_unique<Impl>()) {
    // The cast also fails for a plain QCoreApplication, which has no font support.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw EFontError("fonts need the application object");
    QFont& f = impl_->font;
    f.setFamily(QString::fromStdString(faceName));
    f.setPixelSize(pixelSize > 0 ? pixelSize : 16);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::NoAntialias);
    impl_->raw = QRawFont::fromFont(f);
    QFont big = f;
    // Only the size differs from the first font, so both describe the same face and weight.
    big.setPixelSize(int(Impl::OutlinePixels));
    impl_->outlineRaw = QRawFont::fromFont(big);
    if (!impl_->raw.isValid() || !impl_->outlineRaw.isValid())
        throw EFontError("no font for the face " + faceName);
}

TGlyphFont::~TGlyphFont() = default;

std::string TGlyphFont::FamilyName() const {
    return impl_->raw.familyName().toStdString();
}

TGlyphBitmap TGlyphFont::Bitmap(uint8_t code) const {
    TGlyphBitmap out;
    const QRawFont& f = impl_->raw;
    quint32 glyph = impl_->GlyphOf(f, code);
    QList<QPointF> advances = f.advancesForGlyphIndexes(QList<quint32>{glyph});
    out.Advance = advances.isEmpty() ? 0.0f : float(std::round(advances.front().x()));
    QImage alpha = f.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
    // A glyph without ink, such as a space, returns here with no bits but with its advance already
    // set.
    if (alpha.isNull() || alpha.width() == 0 || alpha.height() == 0) return out;
    const QRectF box = f.boundingRect(glyph);
    out.Width = alpha.width();
    out.Height = alpha.height();
    // Qt's y grows downwards from the baseline. With top -10 and height 12, OriginY is 2: the
    // baseline lies two rows above the picture's lower edge. A left edge of -1.5 floors to -2 and
    // gives OriginX 2.
    const int top = int(std::floor(box.top())); // negative: above the baseline
    out.OriginX = float(-std::floor(box.left()));
    out.OriginY = float(out.Height + top);
    const int rowBytes = (out.Width + 7) / 8;
    out.Bits.assign(size_t(rowBytes) * size_t(out.Height), 0);
    const std::function<bool(int, int)> inked = GlyphInk(alpha);
    // Row 0 of the output reads the last row of the image, since glBitmap wants rows bottom-up.
    // Pixel x = 10 lands in byte 1 of its row with mask 0x20.
    for (int row = 0; row < out.Height; ++row)
        for (int x = 0; x < out.Width; ++x)
            if (inked(x, out.Height - 1 - row))
                out.Bits[size_t(row * rowBytes + x / 8)] |= uint8_t(0x80u >> (x % 8));
    return out;
}

TGlyphOutline TGlyphFont::Outline(uint8_t code) const {
    TGlyphOutline out;
    const QRawFont& f = impl_->outlineRaw;
    const double scale = 1.0 / Impl::OutlinePixels;
    quint32 glyph = impl_->GlyphOf(f, code);
    QList<QPointF> advances = f.advancesForGlyphIndexes(QList<quint32>{glyph});
    out.Advance = advances.isEmpty() ? 0.0 : advances.front().x() * scale;
    QPainterPath path = f.pathForGlyph(glyph);
    out.BlackBoxHeight = path.isEmpty() ? 0.0 : path.boundingRect().height() * scale;
    // Curves are flattened at 512 pixels to the em and scaled afterwards, so the flattening error
    // shrinks with them. Negating y turns Qt's downward axis upward.
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        std::vector<TGlyphOutline::TPoint> contour;
        for (const QPointF& p : polygon)
            contour.push_back({p.x() * scale, -p.y() * scale});
        // Closed subpaths repeat their first point at the end.
        if (contour.size() > 1 && contour.front().x == contour.back().x &&
            contour.front().y == contour.back().y)
            contour.pop_back();
        // Fewer than three points enclose no area.
        if (contour.size() >= 3) out.Contours.push_back(std::move(contour));
    }
    return out;
}

int TGlyphFont::CharWidth(uint8_t code) const {
    return QFontMetrics(impl_->font).horizontalAdvance(QChar(char16_t(code)));
}

int TGlyphFont::CharHeight(uint8_t) const {
    return QFontMetrics(impl_->font).height();
}
