/*
 * Codes one block at a time as groups of up to 16 items, each group led by a 16-bit control word
 * whose bits tell literals from copies and runs. CompressBlock works in scratch_ and falls back to
 * storing the block plainly when coding does not pay. DecompressBlock needs no tables and checks
 * its reads and writes against the given lengths.
 */
#include "foundation/archive/LZR.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kLzrHashSize = 4096;
constexpr uint8_t kLzrCoded = 64;
constexpr uint8_t kLzrStored = 128;
} // namespace

TLZR::TLZR() {
    try {
        hash_.resize(kLzrHashSize);
        // The coded form may run a few items past the input's length before
        // the coder falls back to the stored form.
        scratch_.resize(65535 + 16);
    } catch (const std::bad_alloc&) {
        throw ELzrw1KHCompressor("LZRW1KH : no memory for HASH table");
    }
}

// Looks up the last position with the same hash and always replaces it with the current one.
// Different strings can share an entry, so the bytes themselves are compared.
bool TLZR::GetMatch(const uint8_t* Source, uint32_t Position, uint32_t& MatchPosition, uint32_t& MatchLength,
                    uint32_t SourceLength) {
    // Fewer than three bytes left cannot match; the table entry it would set
    // is never read again.
    if (Position + 3 > SourceLength) return false;
    uint32_t h = ((((uint32_t(Source[Position]) << 4) ^ Source[Position + 1]) << 4) ^ Source[Position + 2]) * 40543u;
    int32_t& entry = hash_[(h >> 4) & 0xFFF];
    bool found = false;
    // Distances below 4096 fit the 12 bits of a copy item, and lengths 3 to 18 fit its 4 bits.
    if (entry != -1 && Position - static_cast<uint32_t>(entry) < 4096) {
        uint32_t q = 0;
        while (q < 18 && Position + q < SourceLength && Source[entry + q] == Source[Position + q]) ++q;
        if (q >= 3) {
            MatchPosition = static_cast<uint32_t>(entry);
            MatchLength = q;
            found = true;
        }
    }
    entry = static_cast<int32_t>(Position);
    return found;
}

uint32_t TLZR::CompressBlock(const uint8_t* Source, uint8_t* Dest, uint32_t SourceLength) {
    // Positions from an earlier block would be meaningless here, as each block is decoded on its
    // own.
    std::fill(hash_.begin(), hash_.end(), -1);
    uint8_t* out = scratch_.data();
    out[0] = kLzrCoded;
    uint32_t controlPos = 1, o = 3, i = 0;
    uint32_t control = 0, bits = 0;
    while (i < SourceLength && o <= SourceLength) {
        if (bits == 16) {
            out[controlPos] = static_cast<uint8_t>(control >> 8);
            out[controlPos + 1] = static_cast<uint8_t>(control);
            controlPos = o;
            o += 2;
            control = 0;
            bits = 0;
        }
        uint32_t k = 1;
        while (k < 4095 && i + k < SourceLength && Source[i + k] == Source[i]) ++k;
        uint32_t matchPos = 0, matchLen = 0;
        // A run is marked by a zero distance, which no copy has. The cap of 4095 on k keeps k - 16
        // at 4079 or less, so the upper four bits of the second byte stay zero as well.
        if (k >= 16) {
            out[o++] = 0;
            out[o++] = static_cast<uint8_t>((k - 16) >> 8);
            out[o++] = static_cast<uint8_t>(k - 16);
            out[o++] = Source[i];
            control = (control << 1) | 1;
            i += k;
        } else if (GetMatch(Source, i, matchPos, matchLen, SourceLength)) {
            // Distance 100 and length 5 give 1602, bytes 0x06 and 0x42; the decoder gets back 6 *
            // 16 + 4 and 2 + 3.
            uint32_t item = (i - matchPos) * 16 + (matchLen - 3);
            out[o++] = static_cast<uint8_t>(item >> 8);
            out[o++] = static_cast<uint8_t>(item);
            control = (control << 1) | 1;
            i += matchLen;
        } else {
            out[o++] = Source[i++];
            control <<= 1;
        }
        ++bits;
    }
    // The stored form takes SourceLength + 1 bytes, the most this method writes to Dest.
    if (o > SourceLength) {
        Dest[0] = kLzrStored;
        if (SourceLength) std::memcpy(Dest + 1, Source, SourceLength);
        return SourceLength + 1;
    }
    // The decoder takes flags from the top bit, so a last group of 5 items is shifted up by 11.
    control <<= (16 - bits);
    out[controlPos] = static_cast<uint8_t>(control >> 8);
    out[controlPos + 1] = static_cast<uint8_t>(control);
    std::memcpy(Dest, out, o);
    return o;
}

// Answers the number of bytes expanded, or -1 for corrupt input. A one-byte block, which is how an
// empty one is coded, gives 0.
int32_t TLZR::DecompressBlock(const uint8_t* Source, uint8_t* Dest, uint32_t SourceLength, uint32_t DestCapacity) {
    if (SourceLength < 2) return 0;
    if (Source[0] == kLzrStored) {
        uint32_t n = SourceLength - 1;
        if (n > DestCapacity) return -1;
        std::memcpy(Dest, Source + 1, n);
        return static_cast<int32_t>(n);
    }
    if (SourceLength < 3) return 0;
    uint32_t control = uint32_t(Source[1]) << 8 | Source[2];
    uint32_t bits = 16, p = 3, o = 0;
    while (p < SourceLength) {
        if (bits == 0) {
            if (p + 2 > SourceLength) return -1;
            control = uint32_t(Source[p]) << 8 | Source[p + 1];
            p += 2;
            bits = 16;
            if (p >= SourceLength) break;
        }
        bool item = (control & 0x8000) != 0;
        control = (control << 1) & 0xFFFF;
        --bits;
        if (!item) {
            if (o >= DestCapacity) return -1;
            Dest[o++] = Source[p++];
            continue;
        }
        if (p + 2 > SourceLength) return -1;
        uint32_t offset = uint32_t(Source[p]) * 16 + (Source[p + 1] >> 4);
        if (offset == 0) {
            if (p + 4 > SourceLength) return -1;
            uint32_t count = (uint32_t(Source[p + 1]) << 8 | Source[p + 2]) + 16;
            if (count > DestCapacity - o) return -1;
            std::memset(Dest + o, Source[p + 3], count);
            o += count;
            p += 4;
        } else {
            uint32_t len = (Source[p + 1] & 15u) + 3;
            // A copy may not reach back before the start of the block.
            if (offset > o || len > DestCapacity - o) return -1;
            // Goes byte by byte because a distance shorter than the length repeats bytes just
            // written.
            for (uint32_t k = 0; k < len; ++k, ++o) Dest[o] = Dest[o - offset];
            p += 2;
        }
    }
    return static_cast<int32_t>(o);
}
