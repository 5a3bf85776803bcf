#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

class ELzrw1KHCompressor : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// LZRW1/KH: one block of at most 65,535 bytes, coded independently of others.
class TLZR {
public:
    TLZR();
    // Codes SourceLength bytes into Dest, which has room for SourceLength + 1
    // bytes; answers the coded length.
    uint32_t CompressBlock(const uint8_t* Source, uint8_t* Dest, uint32_t SourceLength);
    // Expands a coded block into Dest (DestCapacity bytes); answers the number
    // of bytes written, or -1 when the block is corrupt or would not fit.
    int32_t DecompressBlock(const uint8_t* Source, uint8_t* Dest, uint32_t SourceLength, uint32_t DestCapacity);
    bool GetMatch(const uint8_t* Source, uint32_t Position, uint32_t& MatchPosition, uint32_t& MatchLength,
                  uint32_t SourceLength);

private:
    std::vector<int32_t> hash_;
    std::vector<uint8_t> scratch_;
};
