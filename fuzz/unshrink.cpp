// Fuzz target: the shrink (LZW) decoder on arbitrary member data.
#include <cstdint>
#include <string>

#include "foundation/archive/ZipDecoder.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream input(std::string(reinterpret_cast<const char*>(data), size));
    TMemoryStream output;
    TZipDecoder decoder(input, output);
    decoder.CompressedSize = static_cast<int64_t>(size);
    decoder.MaxOutput = 8 << 20;
    decoder.ZipDecodeShrunk();
    return 0;
}
