// Fuzz target: the JPEG decoder on arbitrary bytes.
#include <cstdint>
#include <exception>

#include "platform/Bitmap.h"
#include "platform/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int w = 0, h = 0;
    jpegcodec::ReadSize(data, size, w, h);
    try {
        // A smaller cap than the program's keeps each run quick.
        jpegcodec::Decode(data, size, int64_t(1) << 22);
    } catch (const std::exception&) {
    }
    return 0;
}
