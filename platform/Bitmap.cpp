#include "platform/Bitmap.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstring>

struct TBitmap::Impl {
    QImage image;
};

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()) {}
TBitmap::~TBitmap() = default;
TBitmap::TBitmap(const TBitmap& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
    *impl_ = *other.impl_;
    return *this;
}

int TBitmap::Width() const { return impl_->image.width(); }
int TBitmap::Height() const { return impl_->image.height(); }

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

static uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
static uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int64_t BmpFileLength(const uint8_t* head, size_t headSize) {
    if (headSize < 18 || head[0] != 'B' || head[1] != 'M') return 0;
    uint32_t offBits = Le32(head + 10);
    uint32_t infoSize = Le32(head + 14);
    if (infoSize == 12) { // OS/2 core header
        if (headSize < 26) return 0;
        int64_t w = Le16(head + 18), h = Le16(head + 20), bits = Le16(head + 24);
        int64_t stride = ((w * bits + 31) / 32) * 4;
        return int64_t(offBits) + stride * h;
    }
    if (infoSize < 40 || headSize < 54) return 0;
    int64_t w = static_cast<int32_t>(Le32(head + 18));
    int64_t h = static_cast<int32_t>(Le32(head + 22));
    int64_t bits = Le16(head + 28);
    uint32_t compression = Le32(head + 30);
    int64_t sizeImage = Le32(head + 34);
    if (w < 0) return 0;
    if (h < 0) h = -h;
    int64_t stride = ((w * bits + 31) / 32) * 4;
    (void)compression;
    int64_t bitsSize = sizeImage != 0 ? sizeImage : stride * h;
    return int64_t(offBits) + bitsSize;
}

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
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    reader.setAllocationLimit(static_cast<int>(MaxPixels * 4 / (1024 * 1024)) + 1);
    QImage img;
    if (!reader.read(&img) || img.isNull()) return false;
    impl_->image = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

std::string TBitmap::SaveToBmpBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    impl_->image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
