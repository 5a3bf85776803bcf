// Fuzz target: BMP length and decoding as the scene reader and the picture loader use them.
#include <cstdint>
#include <exception>

#include "platform/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BmpFileLength(data, size);
    TBitmap bitmap;
    if (bitmap.LoadFromBmpBytes(data, size) && bitmap.Width() > 0) bitmap.Pixel(0, 0);
    return 0;
}
