#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class QImage;

// A picture that cannot be read or written.
class EPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

    // Pictures from files and bytes: BMP (1 to 32 bits, RLE, either row
    // order), JPEG, PNG, TGA and TIFF, told apart by their content; TGA has
    // no signature and needs the hint "tga" (a file extension, any case,
    // with or without the dot). Throw EPictureError, leaving the picture as
    // it was, for unknown formats, broken files and pictures over MaxPixels.
    void LoadFromFile(const std::string& fileName);
    void LoadFromBytes(const uint8_t* data, size_t size, const std::string& formatHint = "");
    // The format is named by the extension: bmp, jpg or jpeg, png, tif or tiff.
    void SaveToFile(const std::string& fileName, int jpegQuality = 90) const;
    std::string SaveToBytes(const std::string& format, int jpegQuality = 90) const;
    // "bmp", "jpeg", "png", "tga", "tiff" or "" for what the bytes (and hint) hold.
    static std::string DetectFormat(const uint8_t* data, size_t size, const std::string& formatHint = "");

    // The whole source drawn over the whole picture, nearest pixel, so that
    // pure colours stay pure.
    void StretchDraw(const TBitmap& source);

    // Row y (0 at the top) as Width() pixels 0xAARRGGBB.
    const uint32_t* ScanLine(int y) const;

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
