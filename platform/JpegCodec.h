#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class EJpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// JPEG through libjpeg. Its errors come back as EJpegError: the library's
// own error handler would end the process.
namespace jpegcodec {

struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb; // 3 bytes a pixel, rows top first, packed
};

// Reads the header only; false when it is not a JPEG header.
bool ReadSize(const uint8_t* data, size_t size, int& width, int& height);
// Refuses pictures of more than maxPixels before any pixel memory is taken.
TRgbImage Decode(const uint8_t* data, size_t size, int64_t maxPixels);
// quality 1..100
std::string Encode(const TRgbImage& image, int quality);

} // namespace jpegcodec
