#pragma once
#include <cstdint>
#include <memory>
#include <string>

class QImage;

// A picture held in memory, 32 bits a pixel. Loads and saves Windows BMP bytes.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);

    int Width() const;
    int Height() const;
    void SetSize(int width, int height);
    // 0xAARRGGBB; coordinates must lie inside the picture.
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);

    // False, leaving the picture unchanged, when the bytes are not a BMP that decodes within the caps.
    bool LoadFromBmpBytes(const uint8_t* data, size_t size);
    std::string SaveToBmpBytes() const;

    // Largest picture accepted from outside data, in pixels.
    static constexpr int64_t MaxPixels = int64_t(1) << 26;

    struct Impl;
    Impl& impl() { return *impl_; }
    // The picture itself, for the platform's canvas.
    QImage& Image();
    const QImage& Image() const;

private:
    std::unique_ptr<Impl> impl_;
};

// Length of a BMP file from its own headers, given at least its first 54 bytes
// (fewer: 0). Answers 0 when the headers are not those of a BMP.
int64_t BmpFileLength(const uint8_t* head, size_t headSize);
