// Fuzz target: the implode decoder. The first byte gives the member flags,
// the next two the uncompressed size in KiB.
#include <cstdint>
#include <string>

#include "foundation/archive/ZipDecoder.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    TMemoryStream input(std::string(reinterpret_cast<const char*>(data + 3), size - 3));
    TMemoryStream output;
    TZipDecoder decoder(input, output);
    decoder.Flags = data[0];
    decoder.UncompressedSize = (int64_t(data[1]) << 8 | data[2]) * 16;
    decoder.CompressedSize = static_cast<int64_t>(size - 3);
    decoder.ZipDecodeImploded();
    return 0;
}
