// The deflate format: stored, fixed and dynamic Huffman blocks.
#include <cstring>

#include "foundation/archive/ZipDecoder.h"
#include "foundation/archive/ZipHuffman.h"

namespace zip_inflate {

using namespace zip_huffman;

constexpr int kLitBits = 10;
constexpr int kDistBits = 8;

// Length symbol 257 + i means the base plus the extra bits read: symbol 265 has base 11 and one
// extra bit, so it covers 11 and 12.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Symbols {
    SymbolInfo lit[288];
    SymbolInfo dist[32];
    SymbolInfo clen[19];
    Symbols() {
        for (int i = 0; i < 256; ++i) lit[i] = {kLiteral, 0, static_cast<uint16_t>(i)};
        lit[256] = {kEnd, 0, 0};
        for (int i = 0; i < 29; ++i) lit[257 + i] = {kLength, kLengthExtra[i], kLengthBase[i]};
        lit[286] = lit[287] = {kInvalid, 0, 0};
        for (int i = 0; i < 30; ++i) dist[i] = {kLength, kDistExtra[i], kDistBase[i]};
        dist[30] = dist[31] = {kInvalid, 0, 0};
        for (int i = 0; i < 19; ++i) clen[i] = {kValue, 0, static_cast<uint16_t>(i)};
    }
};

const Symbols& Syms() {
    static const Symbols s;
    return s;
}

// The literal lengths fill the code exactly: 152 codes of 8 bits, 112 of 9 and 24 of 7 add up to
// 1, so Build accepts them. Leaving out the invalid symbols 286 and 287 would make the code
// incomplete.
struct FixedTables {
    THuffmanTable lit, dist;
    FixedTables() {
        uint8_t l[288];
        std::memset(l, 8, 144);
        std::memset(l + 144, 9, 112);
        std::memset(l + 256, 7, 24);
        std::memset(l + 280, 8, 8);
        lit.Build(l, 288, kLitBits, Syms().lit);
        uint8_t d[32];
        std::memset(d, 5, 32);
        dist.Build(d, 32, kDistBits, Syms().dist);
    }
};

const FixedTables& Fixed() {
    static const FixedTables t;
    return t;
}

// Indexes the root with the low bits and follows a link into its sub-table when there is one. The
// entry found holds the full code length, root bits included, so the caller drops the bits once: a
// 12-bit code under a 10-bit root drops 12.
inline uint32_t Lookup(const uint32_t* table, int rootBits, uint64_t bits) {
    uint32_t e = table[bits & ((1u << rootBits) - 1)];
    if (EntryKind(e) == kLink) e = table[EntryValue(e) + ((bits >> rootBits) & ((1u << EntryExtra(e)) - 1))];
    return e;
}

} // namespace zip_inflate

int32_t TZipDecoder::InflateStored() {
    // A stored block goes on at a byte boundary, so the rest of the current byte is skipped: with
    // 29 bits left, 5 go.
    ZipDropBits(bitCount_ & 7);
    if (!ZipNeedBits(32)) return InputFailure();
    uint32_t len = Bits(16), nlen = Bits(32) >> 16;
    ZipDropBits(32);
    if (overrun_ * 8 > bitCount_) return kZipReadError;
    // The length comes with its complement: 5 is paired with 0xFFFA. The mask removes the high
    // half that ~ sets in 32 bits.
    if (len != (~nlen & 0xFFFF)) return kZipCorrupt;
    // Whole bytes still in the bit buffer come first, then the input block.
    while (len > 0 && bitCount_ >= 8) {
        if (op_ >= 2 * kWindow)
            if (int32_t r = FlushFull()) return r;
        out_[op_++] = static_cast<uint8_t>(bitBuf_);
        ZipDropBits(8);
        --len;
    }
    if (overrun_ * 8 > bitCount_) return kZipReadError;
    bitBuf_ = 0;
    bitCount_ = 0;
    while (len > 0) {
        if (op_ >= 2 * kWindow)
            if (int32_t r = FlushFull()) return r;
        if (inPos_ == inEnd_ && !ZipReadBlock()) return InputFailure();
        size_t n = std::min<size_t>({len, inEnd_ - inPos_, 2 * kWindow - op_});
        std::memcpy(out_.data() + op_, in_ + inPos_, n);
        op_ += n;
        inPos_ += n;
        len -= static_cast<uint32_t>(n);
    }
    return kZipOk;
}

// Decodes literals and matches into out_ until the end code, a bad code or failing input. The
// tables must have been built with the same root widths that are passed in.
int32_t TZipDecoder::InflateCodes(const uint32_t* lit, int litBits, const uint32_t* dist, int distBits) {
    using namespace zip_inflate;
    // The hot state lives in locals: stores through the byte pointer could
    // alias the members and force a reload after every byte.
    uint8_t* out = out_.data();
    uint64_t bb = bitBuf_;
    unsigned bc = bitCount_;
    size_t op = op_;
    // FlushFull and SlowRefill work on the members, so save must run before them and load after.
    // The exits below save too, so that the next block resumes at the right bit.
    auto save = [&] {
        bitBuf_ = bb;
        bitCount_ = bc;
        op_ = op;
    };
    auto load = [&] {
        bb = bitBuf_;
        bc = bitCount_;
        op = op_;
    };
    auto refill = [&] {
        if (inEnd_ - inPos_ >= 8) {
            uint64_t w;
            std::memcpy(&w, in_ + inPos_, 8);
            // All 64 bits are merged, but only k whole bytes are counted. The bits above bc are
            // read again from the same bytes by the next refill, so the OR leaves them unchanged.
            // With bc at 20, k is 5 and bc becomes 60.
            bb |= w << bc;
            unsigned k = (63 - bc) >> 3;
            inPos_ += k;
            bc += 8 * k;
            return true;
        }
        save();
        bool ok = SlowRefill();
        load();
        return ok;
    };
    for (;;) {
        if (op >= 2 * kWindow) {
            save();
            if (int32_t r = FlushFull()) return r;
            load();
        }
        // 48 bits cover the longest match: 15 for the length code, 5 extra, 15 for the distance
        // code and 13 extra.
        if (bc < 48 && !refill()) return InputFailure();
        uint32_t e = Lookup(lit, litBits, bb);
        uint32_t kind = EntryKind(e);
        bb >>= EntryLen(e);
        bc -= EntryLen(e);
        if (kind == kLiteral) {
            out[op++] = static_cast<uint8_t>(EntryValue(e));
            continue;
        }
        if (kind != kLength) {
            save();
            // Tested before the kind, so that input that ran out is reported as a read error and
            // not as corrupt data.
            if (overrun_ * 8 > bc) return kZipReadError;
            return kind == kEnd ? kZipOk : kZipCorrupt;
        }
        uint32_t extra = EntryExtra(e);
        uint32_t len = EntryValue(e) + static_cast<uint32_t>(bb & ((uint64_t(1) << extra) - 1));
        bb >>= extra;
        bc -= extra;
        uint32_t d = Lookup(dist, distBits, bb);
        if (EntryKind(d) != kLength) {
            save();
            return overrun_ * 8 > bc ? kZipReadError : kZipCorrupt;
        }
        bb >>= EntryLen(d);
        bc -= EntryLen(d);
        extra = EntryExtra(d);
        if (bc < extra && !refill()) return InputFailure();
        uint32_t distance = EntryValue(d) + static_cast<uint32_t>(bb & ((uint64_t(1) << extra) - 1));
        bb >>= extra;
        bc -= extra;
        if (distance > op || distance > kWindow) {
            save();
            return kZipCorrupt;
        }
        uint8_t* dst = out + op;
        const uint8_t* src = dst - distance;
        if (distance >= 8) {
            // Eight bytes at a time; the buffer has slack beyond the 258 bytes.
            uint8_t* end = dst + len;
            // Each read trails the write by at least 8 bytes, so it sees finished data. Up to 7
            // bytes too many are written; later output overwrites them, as op moves by len only.
            do {
                std::memcpy(dst, src, 8);
                dst += 8;
                src += 8;
            } while (dst < end);
        } else if (distance == 1) {
            std::memset(dst, *src, len);
        } else {
            // Distances 2 to 7 overlap the output, so bytes go one by one: distance 3 and length 7
            // after abc give abcabca.
            for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
        }
        op += len;
    }
}

// Walks the blocks until one is marked last, then calls FinishOutput. Matches may reach back into
// earlier blocks, because op_ and out_ carry over from block to block.
int32_t TZipDecoder::ZipDecodeDeflated() {
    using namespace zip_inflate;
    chunk_ = kWindow;
    THuffmanTable litTable, distTable, clenTable;
    for (;;) {
        if (!ZipNeedBits(3)) return InputFailure();
        uint32_t last = Bits(1);
        uint32_t type = (bitBuf_ >> 1) & 3;
        ZipDropBits(3);
        int32_t r = kZipOk;
        if (type == 0) {
            r = InflateStored();
        } else if (type == 1) {
            r = InflateCodes(Fixed().lit.Data(), kLitBits, Fixed().dist.Data(), kDistBits);
        } else if (type == 2) {
            if (!ZipNeedBits(14)) return InputFailure();
            uint32_t nlit = Bits(5) + 257, ndist = ((bitBuf_ >> 5) & 31) + 1, nclen = ((bitBuf_ >> 10) & 15) + 4;
            ZipDropBits(14);
            if (nlit > 288 || ndist > 32) return 1;
            uint8_t clens[19] = {};
            for (uint32_t i = 0; i < nclen; ++i) {
                if (!ZipNeedBits(3)) return InputFailure();
                clens[kClenOrder[i]] = static_cast<uint8_t>(Bits(3));
                ZipDropBits(3);
            }
            if (!clenTable.Build(clens, 19, 7, Syms().clen)) return kZipCorrupt;
            // Literal and distance lengths are decoded as one sequence, since a repeat may run
            // from the first set into the second.
            uint8_t lens[288 + 32] = {};
            uint32_t n = 0, total = nlit + ndist;
            while (n < total) {
                if (!ZipNeedBits(16)) return InputFailure();
                // The code lengths here are 3-bit numbers, at most 7, so the 7-bit root holds each
                // code and no link has to be followed. The 16 bits asked for cover the code and up
                // to 7 repeat bits.
                uint32_t e = clenTable.Data()[Bits(7)];
                if (EntryKind(e) != kValue) return kZipCorrupt;
                ZipDropBits(EntryLen(e));
                uint32_t sym = EntryValue(e);
                if (sym < 16) {
                    lens[n++] = static_cast<uint8_t>(sym);
                    continue;
                }
                uint32_t rep;
                uint8_t value = 0;
                if (sym == 16) {
                    if (n == 0) return kZipCorrupt;
                    value = lens[n - 1];
                    rep = 3 + Bits(2);
                    ZipDropBits(2);
                    if (n + rep > total) return 1;
                } else if (sym == 17) {
                    rep = 3 + Bits(3);
                    ZipDropBits(3);
                    if (n + rep > total) return 1;
                } else {
                    rep = 11 + Bits(7);
                    ZipDropBits(7);
                    if (n + rep > total) return kZipCorrupt;
                }
                std::memset(lens + n, value, rep);
                n += rep;
            }
            if (overrun_ * 8 > bitCount_) return kZipReadError;
            // Without a code for symbol 256 the block could not be ended.
            if (lens[256] == 0) return kZipCorrupt;
            if (!litTable.Build(lens, static_cast<int>(nlit), kLitBits, Syms().lit)) return kZipCorrupt;
            // All-zero distance lengths pass Build too: a block of literals needs none, and a
            // match in it then meets an invalid entry.
            if (!distTable.Build(lens + nlit, static_cast<int>(ndist), kDistBits, Syms().dist)) return kZipCorrupt;
            r = InflateCodes(litTable.Data(), kLitBits, distTable.Data(), kDistBits);
        } else {
            return kZipCorrupt;
        }
        if (r != kZipOk) return r;
        if (last) break;
    }
    return FinishOutput();
}
