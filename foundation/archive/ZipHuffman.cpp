/*
 * Turns a list of code lengths into a lookup table that decodes a prefix code with one read, or
 * two for codes longer than the root width. Build counts the lengths, checks that they form a
 * code, sorts the symbols by length and then hands out codes in increasing order while filling the
 * table. Codes are stored bit-reversed, because the decoder takes its index from the low end of
 * the bit buffer.
 */
#include "foundation/archive/ZipHuffman.h"

#include <cstddef>

namespace zip_huffman {

namespace {
constexpr int kMaxLen = 16;

uint32_t ReverseBits(uint32_t code, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}
} // namespace

bool THuffmanTable::Build(const uint8_t* lengths, int count, int rootBits, const SymbolInfo* info) {
    root_ = rootBits;
    int counts[kMaxLen + 1] = {};
    int used = 0;
    for (int s = 0; s < count; ++s) {
        if (lengths[s] > kMaxLen) return false;
        ++counts[lengths[s]];
        if (lengths[s]) ++used;
    }
    // Kraft sum: over-subscribed codes are refused; incomplete ones only when a
    // single symbol is coded (deflate allows one distance code).
    int64_t left = 1;
    for (int len = 1; len <= kMaxLen; ++len) {
        // Counts the codes still free at each length: lengths 1, 2, 2 give 1, then 0, which is a
        // full code.
        left = (left << 1) - counts[len];
        if (left < 0) return false;
    }
    if (left > 0 && used > 1) return false;

    int offsets[kMaxLen + 2] = {};
    for (int len = 1; len <= kMaxLen; ++len) offsets[len + 1] = offsets[len] + counts[len];
    std::vector<uint16_t> sorted(static_cast<size_t>(used));
    for (int s = 0; s < count; ++s)
        if (lengths[s]) sorted[static_cast<size_t>(offsets[lengths[s]]++)] = static_cast<uint16_t>(s);

    const uint32_t rootSize = 1u << rootBits;
    table_.assign(rootSize, Entry(1, kInvalid, 0, 0));
    const uint32_t rootMask = rootSize - 1;
    uint32_t code = 0;
    size_t idx = 0;
    int64_t curPrefix = -1;
    uint32_t subStart = 0, subBits = 0;
    // Lengths 2, 1, 3, 3 for symbols 0 to 3 give the codes 10, 0, 110 and 111.
    for (int len = 1; len <= kMaxLen; ++len, code <<= 1) {
        for (int k = counts[len]; k > 0; --k, ++code) {
            int sym = sorted[idx++];
            uint32_t e = Entry(static_cast<uint32_t>(len), info[sym].kind, info[sym].extra, info[sym].value);
            uint32_t rev = ReverseBits(code, len);
            if (len <= rootBits) {
                // A short code owns each index whose low bits match it: 110 reversed is 3, so
                // entries 3, 11, 19 and so on are filled.
                for (uint32_t j = rev; j < rootSize; j += 1u << len) table_[j] = e;
            } else {
                uint32_t prefix = rev & rootMask;
                if (prefix != curPrefix) {
                    // Width of the sub-table: grow while the codes that share the
                    // prefix still fill it.
                    int cur = len - rootBits;
                    int64_t room = int64_t(1) << cur;
                    while (cur + rootBits < kMaxLen) {
                        // counts holds only the codes not yet placed, thanks to the decrement
                        // below. With 8 root bits and one 9-bit and two 10-bit codes left, room
                        // goes 2, 1, 2, 0 and the sub-table gets 2 bits.
                        room -= counts[cur + rootBits];
                        if (room <= 0) break;
                        ++cur;
                        room <<= 1;
                    }
                    subBits = static_cast<uint32_t>(cur);
                    subStart = static_cast<uint32_t>(table_.size());
                    if (subStart > 0xFFFF - (1u << subBits)) return false;
                    table_.resize(subStart + (1u << subBits), Entry(len, kInvalid, 0, 0));
                    table_[prefix] = Entry(static_cast<uint32_t>(rootBits), kLink, subBits, subStart);
                    curPrefix = prefix;
                }
                for (uint32_t j = rev >> rootBits; j < (1u << subBits); j += 1u << (len - rootBits))
                    table_[subStart + j] = e;
            }
            --counts[len];
        }
    }
    return true;
}

} // namespace zip_huffman
