// Fuzz target: the LZRW1/KH block decoder on arbitrary blocks, and the
// coder's round trip on the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/archive/LZR.h"
#include "platform/ZvAssert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65535) return 0;
    static TLZR coder;
    std::vector<uint8_t> out(32768);
    coder.DecompressBlock(data, out.data(), static_cast<uint32_t>(size), static_cast<uint32_t>(out.size()));

    std::vector<uint8_t> coded(size + 1);
    uint32_t n = coder.CompressBlock(data, coded.data(), static_cast<uint32_t>(size));
    ZV_ASSERT(n <= size + 1, "coded block too long");
    std::vector<uint8_t> back(size + 1);
    int32_t m = coder.DecompressBlock(coded.data(), back.data(), n, static_cast<uint32_t>(size));
    ZV_ASSERT(m == static_cast<int32_t>(size) && (size == 0 || std::memcmp(back.data(), data, size) == 0),
              "round trip differs");
    return 0;
}
