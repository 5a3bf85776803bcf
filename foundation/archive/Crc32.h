#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320). The register is
// passed in and out un-complemented: start with 0xFFFFFFFF, complement at the end.
uint32_t ZipCrc32Update(uint32_t reg, const uint8_t* data, size_t count);

inline uint32_t ZipCrc32(const uint8_t* data, size_t count) {
    return ~ZipCrc32Update(0xFFFFFFFFu, data, count);
}
