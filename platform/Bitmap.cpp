/*
 * Holds a picture in a QImage and converts it to and from file bytes. Loading first settles the
 * format from the leading bytes, using the name hint only for TGA, then sends JPEG to jpegcodec
 * and the rest to one Qt reader behind size checks. Each loader decodes into a local image and
 * assigns it to the bitmap as its last step, so a failure leaves the old picture in place. Loaded
 * and newly sized images are ARGB32, and the row access used for JPEG saving depends on 32-bit
 * pixels. Saving runs the other way, encoding to a byte string that is then written to disk.
 */
#include "platform/Bitmap.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/JpegCodec.h"

struct TBitmap::Impl {
    QImage image;
};

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()) {}
TBitmap::~TBitmap() = default;
// Copies the QImage inside, which Qt shares implicitly: the pixels are duplicated only once one of
// the two bitmaps is written to.
TBitmap::TBitmap(const TBitmap& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
    *impl_ = *other.impl_;
    return *this;
}

int TBitmap::Width() const { return impl_->image.width(); }
int TBitmap::Height() const { return impl_->image.height(); }

// Discards the old pixels. The new picture is opaque white, and a zero or negative side gives the
// null image that the saving and drawing code tests for.
void TBitmap::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        impl_->image = QImage();
        return;
    }
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFFu);
    impl_->image = img;
}

uint32_t TBitmap::Pixel(int x, int y) const { return impl_->image.pixel(x, y); }
void TBitmap::SetPixel(int x, int y, uint32_t argb) { impl_->image.setPixel(x, y, argb); }
QImage& TBitmap::Image() { return impl_->image; }
const QImage& TBitmap::Image() const { return impl_->image; }

// The top byte is widened before its shift, because a value of 0x80 or more shifted by 24 would
// not fit a signed int.
static uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
static uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Adds the offset of the pixel data to its size. For 24 bits, width 3 and height 2 with the pixels
// at 54, a row is (72 + 31) / 32 * 4 = 12 bytes and the answer is 54 + 24 = 78.
int64_t BmpFileLength(const uint8_t* head, size_t headSize) {
    if (headSize < 18 || head[0] != 'B' || head[1] != 'M') return 0;
    uint32_t offBits = Le32(head + 10);
    uint32_t infoSize = Le32(head + 14);
    // This header has unsigned 16-bit sides and no image size field, so the length comes from the
    // row size alone.
    if (infoSize == 12) { // OS/2 core header
        if (headSize < 26) return 0;
        int64_t w = Le16(head + 18), h = Le16(head + 20), bits = Le16(head + 24);
        int64_t stride = ((w * bits + 31) / 32) * 4;
        return int64_t(offBits) + stride * h;
    }
    if (infoSize < 40 || headSize < 54) return 0;
    // The sides are signed here: a negative height marks rows stored top down and only its
    // magnitude counts, while a negative width is refused.
    int64_t w = static_cast<int32_t>(Le32(head + 18));
    int64_t h = static_cast<int32_t>(Le32(head + 22));
    int64_t bits = Le16(head + 28);
    uint32_t compression = Le32(head + 30);
    int64_t sizeImage = Le32(head + 34);
    if (w < 0) return 0;
    if (h < 0) h = -h;
    // A hostile header must not overflow the sum: bit counts above 64 are no
    // BMP, and a size that does not fit is answered as not a BMP.
    if (bits > 64) return 0;
    int64_t stride = ((w * bits + 31) / 32) * 4;
    (void)compression;
    // Divides instead of multiplying, so that the test cannot overflow itself: a row can reach
    // about 2^34 bytes and the height 2^31.
    if (sizeImage == 0 && h != 0 && stride > (INT64_MAX - int64_t(offBits)) / h) return 0;
    // A declared image size wins, since the length of compressed rows cannot be worked out from
    // width and depth.
    int64_t bitsSize = sizeImage != 0 ? sizeImage : stride * h;
    return int64_t(offBits) + bitsSize;
}

namespace bitmapio {

// Qt's own cap on what a reader may allocate, for every reader of the process.
void SetAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The limit is given in megabytes: 2^26 pixels of 4 bytes are 256, and the extra one
        // leaves room for a picture of exactly MaxPixels.
        QImageReader::setAllocationLimit(static_cast<int>(TBitmap::MaxPixels * 4 / (1024 * 1024)) + 1);
    });
}

// Decodes with Qt's reader for the named format after checking the size its
// header declares; false with a reason when it cannot.
bool ReadWithQt(const uint8_t* data, size_t size, const char* format, QImage& out, std::string& error) {
    SetAllocationLimit();
    // Wraps the caller's bytes without copying them, so they must stay alive until the read below
    // is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    // Some formats cannot tell their size before decoding and answer an invalid one. Those pass
    // here and are caught by the second check after the read.
    QSize declared = reader.size();
    if (declared.isValid() &&
        (declared.width() <= 0 || declared.height() <= 0 ||
         int64_t(declared.width()) * int64_t(declared.height()) > TBitmap::MaxPixels)) {
        error = "picture too large";
        return false;
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        error = reader.errorString().toStdString();
        return false;
    }
    if (int64_t(img.width()) * int64_t(img.height()) > TBitmap::MaxPixels) {
        error = "picture too large";
        return false;
    }
    out = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

// Accepts a path, a bare extension or one with its dot: "x.TGA", ".tga" and "tga" all give "tga".
// When the last separator is a slash, as in "a.b/c", the name has no extension and the result is
// empty.
std::string LowerExtension(const std::string& name) {
    size_t dot = name.find_last_of("./\\");
    std::string ext = dot == std::string::npos ? name : name[dot] == '.' ? name.substr(dot + 1) : std::string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// Qt reads uncompressed true-colour TGA only; run-length coded ones (type 10)
// are expanded into that form first. Empty when the bytes are not such a
// file or do not hold all the pixels their header declares.
std::string ExpandRleTga(const uint8_t* data, size_t size) {
    if (size < 18 || data[1] != 0 || data[2] != 10) return "";
    int depth = data[16];
    if (depth != 16 && depth != 24 && depth != 32) return "";
    int64_t w = Le16(data + 12), h = Le16(data + 14);
    if (w < 1 || h < 1 || w * h > TBitmap::MaxPixels) return "";
    size_t bpp = static_cast<size_t>(depth / 8);
    // The byte at 0 is the length of an optional identification field that follows the 18 fixed
    // bytes. It is copied along, since the first byte of the output still announces it.
    const size_t headerLength = 18 + size_t(data[0]);
    if (headerLength > size) return "";
    size_t pos = headerLength;
    std::string out(reinterpret_cast<const char*>(data), headerLength);
    // Type 2 marks uncompressed true colour; the rest of the header stays valid for the expanded
    // pixels.
    out[2] = 2;
    const size_t total = static_cast<size_t>(w * h) * bpp;
    out.reserve(headerLength + total);
    while (out.size() - headerLength < total) {
        if (pos >= size) return "";
        uint8_t head = data[pos++];
        // The low seven bits hold the pixel count less one, so 0x82 is a run of 3 and 0x02 is 3
        // literal pixels.
        size_t n = static_cast<size_t>(head & 0x7F) + 1;
        // A packet may not run past the declared picture.
        n = std::min(n, (total - (out.size() - headerLength)) / bpp);
        // With the high bit set a single stored pixel is repeated n times; otherwise n pixels
        // follow as they are. Both bounds tests subtract from size, which cannot wrap because pos
        // never exceeds it.
        if (head & 0x80) {
            if (bpp > size - pos) return "";
            for (size_t i = 0; i < n; ++i) out.append(reinterpret_cast<const char*>(data + pos), bpp);
            pos += bpp;
        } else {
            if (n * bpp > size - pos) return "";
            out.append(reinterpret_cast<const char*>(data + pos), n * bpp);
            pos += n * bpp;
        }
    }
    // Holds exactly the header and the declared pixels. Whatever followed them, such as a footer,
    // is dropped, and LoadFromBytes appends a new one.
    return out;
}

} // namespace bitmapio

// Checks the sides in the raw header before Qt sees the data. 26 bytes are enough to reach them in
// both header layouts, and 64-bit arithmetic keeps the negation and the product from overflowing.
bool TBitmap::LoadFromBmpBytes(const uint8_t* data, size_t size) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
    int64_t w = 0, h = 0;
    uint32_t infoSize = Le32(data + 14);
    if (infoSize == 12) {
        w = Le16(data + 18);
        h = Le16(data + 20);
    } else if (size >= 26) {
        w = static_cast<int32_t>(Le32(data + 18));
        h = static_cast<int32_t>(Le32(data + 22));
    }
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0 || w * h > MaxPixels) return false;
    QImage img;
    std::string error;
    if (!bitmapio::ReadWithQt(data, size, "BMP", img, error)) return false;
    impl_->image = img;
    return true;
}

// Content goes before the hint, so PNG bytes in a file named .tga are still "png". Each length
// test must stay ahead of its comparison, as the data may be shorter than the signature.
std::string TBitmap::DetectFormat(const uint8_t* data, size_t size, const std::string& formatHint) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return "bmp";
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return "jpeg";
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
    if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) return "tiff";
    std::string hint = bitmapio::LowerExtension(formatHint);
    if (hint == "tga" || hint == "targa") return "tga";
    return "";
}

void TBitmap::LoadFromBytes(const uint8_t* data, size_t size, const std::string& formatHint) {
    std::string format = DetectFormat(data, size, formatHint);
    if (format.empty()) throw EPictureError("Unknown picture file format");
    if (format == "jpeg") {
        jpegcodec::TRgbImage rgb;
        try {
            rgb = jpegcodec::Decode(data, size, MaxPixels);
        } catch (const EJpegError& e) {
            throw EPictureError(e.what());
        }
        // The decoder delivers tightly packed RGB triples; qRgb sets the alpha of each pixel to
        // 255.
        QImage img(rgb.Width, rgb.Height, QImage::Format_ARGB32);
        for (int y = 0; y < rgb.Height; ++y) {
            const uint8_t* src = rgb.Rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(rgb.Width) * 3;
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < rgb.Width; ++x, src += 3) dst[x] = qRgb(src[0], src[1], src[2]);
        }
        impl_->image = img;
        return;
    }
    if (format == "bmp") {
        // Scene files carry BMPs: the same checks as for those.
        if (!LoadFromBmpBytes(data, size)) throw EPictureError("Bitmap image is not valid");
        return;
    }
    QImage img;
    std::string error;
    // Owns the rewritten TGA bytes that data points to from then on, so it has to outlive the call
    // to ReadWithQt.
    std::string withFooter;
    static const char kTgaSignature[] = "TRUEVISION-XFILE.";
    if (format == "tga") {
        std::string expanded = bitmapio::ExpandRleTga(data, size);
        // An empty result means the file is not run-length coded or is damaged; the original bytes
        // then go on to Qt, which decides.
        if (!expanded.empty()) {
            withFooter = std::move(expanded);
            data = reinterpret_cast<const uint8_t*>(withFooter.data());
            size = withFooter.size();
        }
    }
    // The 18 bytes compared are the 17 characters of the signature and its closing zero.
    if (format == "tga" && (size < 18 || std::memcmp(data + size - 18, kTgaSignature, 18) != 0)) {
        // Qt's TGA reader knows the format only by the footer of version 2.0;
        // a version 1.0 file is the same without it, and the caller already
        // named the format, so it gets an empty footer.
        if (withFooter.empty()) withFooter.assign(reinterpret_cast<const char*>(data), size);
        withFooter.append(8, '\0');
        withFooter.append(kTgaSignature, 18);
        // Taken again after the appends, which may have moved the string's storage.
        data = reinterpret_cast<const uint8_t*>(withFooter.data());
        size = withFooter.size();
    }
    if (!bitmapio::ReadWithQt(data, size, format.c_str(), img, error)) throw EPictureError(format + ": " + error);
    impl_->image = img;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EPictureError("Cannot open file \"" + fileName + "\"");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EPictureError("Cannot read file \"" + fileName + "\"");
    LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fileName);
}

// The format may be a whole file name, as SaveToFile passes it: "photo.JPG" is reduced to "jpg".
std::string TBitmap::SaveToBytes(const std::string& format, int jpegQuality) const {
    std::string fmt = bitmapio::LowerExtension(format);
    if (impl_->image.isNull()) throw EPictureError("cannot save an empty picture");
    if (fmt == "bmp") return SaveToBmpBytes();
    if (fmt == "jpg" || fmt == "jpeg") {
        jpegcodec::TRgbImage rgb;
        rgb.Width = Width();
        rgb.Height = Height();
        rgb.Rgb.resize(static_cast<size_t>(rgb.Width) * static_cast<size_t>(rgb.Height) * 3);
        uint8_t* dst = rgb.Rgb.data();
        for (int y = 0; y < rgb.Height; ++y) {
            const uint32_t* src = ScanLine(y);
            for (int x = 0; x < rgb.Width; ++x, dst += 3) {
                // Takes red, green and blue out of 0xAARRGGBB; JPEG has no place for the alpha, so
                // it is dropped.
                dst[0] = static_cast<uint8_t>(src[x] >> 16);
                dst[1] = static_cast<uint8_t>(src[x] >> 8);
                dst[2] = static_cast<uint8_t>(src[x]);
            }
        }
        try {
            return jpegcodec::Encode(rgb, jpegQuality);
        } catch (const EJpegError& e) {
            throw EPictureError(e.what());
        }
    }
    const char* qtFormat = fmt == "png" ? "PNG" : (fmt == "tif" || fmt == "tiff") ? "TIFF" : nullptr;
    if (!qtFormat) throw EPictureError("cannot write pictures of the format \"" + format + "\"");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (!writer.write(impl_->image)) throw EPictureError(writer.errorString().toStdString());
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TBitmap::SaveToFile(const std::string& fileName, int jpegQuality) const {
    // Encoding comes before the file is opened, because opening truncates it: a picture that
    // cannot be encoded leaves an existing file as it was.
    std::string bytes = SaveToBytes(fileName, jpegQuality);
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EPictureError("Cannot create file \"" + fileName + "\"");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test after it also catches errors such as a full disk
    // that show up only then.
    out.close();
    if (!out) throw EPictureError("Cannot write file \"" + fileName + "\"");
}

// This bitmap keeps its size and the source is scaled to it regardless of proportions. Pixels are
// replaced, alpha included, not blended. If either picture is empty nothing happens.
void TBitmap::StretchDraw(const TBitmap& source) {
    if (impl_->image.isNull() || source.impl_->image.isNull()) return;
    impl_->image = source.impl_->image
                       .scaled(impl_->image.width(), impl_->image.height(), Qt::IgnoreAspectRatio,
                               Qt::FastTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
}

const uint32_t* TBitmap::ScanLine(int y) const {
    return reinterpret_cast<const uint32_t*>(impl_->image.constScanLine(y));
}

// Converting to RGB32 leaves the alpha out of the file. An empty picture gives an empty string
// here, whereas SaveToBytes throws before it gets this far.
std::string TBitmap::SaveToBmpBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    impl_->image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
