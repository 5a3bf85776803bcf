// Fuzz target: the PNG, TGA and TIFF readers; the first byte picks the format hint.
#include <cstdint>
#include <exception>

#include "platform/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const hints[] = {"png", "tga", "tif"};
    TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(data + 1, size - 1, hints[data[0] % 3]);
    } catch (const std::exception&) {
    }
    return 0;
}
