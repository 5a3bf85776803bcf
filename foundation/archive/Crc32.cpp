/*
 * Advances a CRC-32 register over a buffer, eight bytes per step through eight lookup tables and
 * the remainder bytewise. The tables are built on first use and shared by later calls.
 */
#include "foundation/archive/Crc32.h"

#include <array>

namespace crc32_tables {

// Slicing by eight: the CRC is checked over every byte an archive unpacks, so
// it must not be the slow part of extraction.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        // t[s][i] is the effect of byte i followed by s zero bytes, each table being derived from
        // the one before.
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

const Tables& Get() {
    static const Tables tables;
    return tables;
}

} // namespace crc32_tables

uint32_t ZipCrc32Update(uint32_t reg, const uint8_t* data, size_t count) {
    const auto& t = crc32_tables::Get().t;
    while (count >= 8) {
        uint32_t lo = reg ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                             uint32_t(data[3]) << 24);
        uint32_t hi = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                      uint32_t(data[7]) << 24;
        // The first byte has seven more behind it, hence t[7]; the last uses t[0]. The old
        // register only affects the first four.
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        count -= 8;
    }
    while (count--) reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xFF];
    return reg;
}
