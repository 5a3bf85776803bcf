// Fuzz target: the LZH decoder on arbitrary streams (the first two bytes give
// the output size), and the coder's round trip on the same bytes.
#include <cstdint>
#include <vector>

#include "foundation/archive/LZH.h"
#include "platform/ZvAssert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    TLZH coder;
    size_t pos = 2;
    int64_t want = int64_t(data[0]) << 8 | data[1];
    int64_t got = 0;
    coder.Decode(want, [&](uint8_t) { ++got; }, [&](uint8_t& b) {
        if (pos >= size) return 0;
        b = data[pos++];
        return 1;
    });

    std::vector<uint8_t> coded, back;
    size_t in = 0;
    int64_t count = 0;
    coder.Encode(count, [&](uint8_t b) { coded.push_back(b); }, [&](uint8_t& b) {
        if (in >= size) return 0;
        b = data[in++];
        return 1;
    });
    size_t cpos = 0;
    coder.Decode(count, [&](uint8_t b) { back.push_back(b); }, [&](uint8_t& b) {
        if (cpos >= coded.size()) return 0;
        b = coded[cpos++];
        return 1;
    });
    ZV_ASSERT(back == std::vector<uint8_t>(data, data + size), "round trip differs");
    return 0;
}
