// The two legacy ZIP methods: imploded (Shannon-Fano coded LZ77) and shrunk
// (LZW with partial clearing).
#include <cstring>

#include "foundation/archive/ZipDecoder.h"

namespace zip_explode {

using namespace zip_huffman;

// Maps each index to itself as a plain value. All three implode trees share it; the length and
// distance trees use just the first 64 entries.
const SymbolInfo* Values() {
    static const auto table = [] {
        static SymbolInfo v[256];
        for (int i = 0; i < 256; ++i) v[i] = {kValue, 0, static_cast<uint16_t>(i)};
        return v;
    }();
    return table;
}

// Implode codes are stored with their bits inverted.
inline uint32_t LookupInverted(const THuffmanTable& t, uint64_t bits) {
    uint64_t inv = ~bits;
    const uint32_t* table = t.Data();
    int root = t.RootBits();
    // The low root bits pick an entry. A link entry gives the offset of a second table and the
    // number of further bits that index it: with a root of 9 and 3 extra bits, bits 9 to 11 are
    // added to the offset. The caller drops the code's bits.
    uint32_t e = table[inv & ((1u << root) - 1)];
    if (EntryKind(e) == kLink) e = table[EntryValue(e) + ((inv >> root) & ((1u << EntryExtra(e)) - 1))];
    return e;
}

constexpr int kShrinkCodes = 8192;
// Parent entries keep a 13-bit code in the low bits, so this marker and the flag below lie outside
// kShrinkMask and cannot be mistaken for a code.
constexpr uint16_t kShrinkFree = 0x2000;
constexpr uint16_t kShrinkHasChild = 0x4000;
constexpr uint16_t kShrinkMask = 0x1FFF;

} // namespace zip_explode

// Making room first leaves at most one window in the buffer, so a piece of up to 32768 bytes fits.
// The largest caller passes 8192.
int32_t TZipDecoder::PutBytes(const uint8_t* p, size_t n) {
    if (op_ + n > 2 * kWindow)
        if (int32_t r = FlushFull()) return r;
    std::memcpy(out_.data() + op_, p, n);
    op_ += n;
    while (op_ - wpos_ >= chunk_)
        if (int32_t r = ZipFlushWindow(chunk_)) return r;
    return kZipOk;
}

// Reads a run-length coded list of code lengths. The first byte is the number of runs less one; in
// each run byte the high half is the repeat count less one and the low half the length less one,
// so 0x35 gives four codes of 6 bits. The runs must add up to exactly count.
int32_t TZipDecoder::ExplodeTree(zip_huffman::THuffmanTable& table, int count, int rootBits) {
    using namespace zip_explode;
    if (!ZipNeedBits(8)) return InputFailure();
    int bytes = static_cast<int>(Bits(8)) + 1;
    ZipDropBits(8);
    uint8_t lens[256];
    int n = 0;
    for (int i = 0; i < bytes; ++i) {
        if (!ZipNeedBits(8)) return InputFailure();
        uint32_t b = Bits(8);
        ZipDropBits(8);
        int reps = static_cast<int>(b >> 4) + 1;
        if (n + reps > count) return kZipCorrupt;
        std::memset(lens + n, static_cast<int>((b & 15) + 1), static_cast<size_t>(reps));
        n += reps;
    }
    // Tested before the count, so that input ending inside the list is reported as a read error
    // and not as corrupt data.
    if (overrun_ * 8 > bitCount_) return kZipReadError;
    if (n != count) return kZipCorrupt;
    return table.Build(lens, count, rootBits, Values()) ? kZipOk : kZipCorrupt;
}

int32_t TZipDecoder::ZipDecodeImploded() {
    using namespace zip_explode;
    chunk_ = kWindow;
    // The flags decide how the data is laid out: a literal tree comes first if present and raises
    // the shortest copy from 2 to 3, and lowBits sets the reach of copies, 4096 or 8192 bytes.
    const bool literalTree = (Flags & 4) != 0;
    const unsigned lowBits = (Flags & 2) ? 7 : 6;
    const uint32_t minLength = literalTree ? 3 : 2;
    THuffmanTable lit, len, dist;
    if (literalTree)
        if (int32_t r = ExplodeTree(lit, 256, 9)) return r;
    if (int32_t r = ExplodeTree(len, 64, 7)) return r;
    if (int32_t r = ExplodeTree(dist, 64, CompressedSize > 200000 ? 8 : 7)) return r;

    uint8_t* out = out_.data();
    int64_t produced = 0;
    while (produced < UncompressedSize) {
        if (op_ >= 2 * kWindow)
            if (int32_t r = FlushFull()) return r;
        // 48 bits cover the longest copy token: 1 flag bit, 7 low distance bits, two codes of up
        // to 16 bits and 8 extra length bits. No further refill is needed until the next round.
        if (bitCount_ < 48 && !Refill()) return InputFailure();
        uint32_t flag = Bits(1);
        ZipDropBits(1);
        if (flag) {
            uint32_t value;
            if (literalTree) {
                uint32_t e = LookupInverted(lit, bitBuf_);
                if (EntryKind(e) != kValue) return kZipCorrupt;
                ZipDropBits(EntryLen(e));
                value = EntryValue(e);
            } else {
                value = Bits(8);
                ZipDropBits(8);
            }
            out[op_++] = static_cast<uint8_t>(value);
            ++produced;
        } else {
            uint32_t distance = Bits(lowBits);
            ZipDropBits(lowBits);
            uint32_t e = LookupInverted(dist, bitBuf_);
            if (EntryKind(e) != kValue) return kZipCorrupt;
            ZipDropBits(EntryLen(e));
            // With 6 low bits, tree value 2 and low bits 5 give (2 * 64 + 5) + 1 = 134.
            distance = (EntryValue(e) << lowBits | distance) + 1;
            e = LookupInverted(len, bitBuf_);
            if (EntryKind(e) != kValue) return kZipCorrupt;
            ZipDropBits(EntryLen(e));
            uint32_t length = EntryValue(e) + minLength;
            // The top length symbol adds another byte. The longest copy is thus 63 + 3 + 255 = 321
            // bytes, which fits the 1024 spare bytes of out_ even when op_ starts just below two
            // windows.
            if (EntryValue(e) == 63) {
                length += Bits(8);
                ZipDropBits(8);
            }
            // Copies from before the start of the data give zeros.
            for (uint32_t i = 0; i < length; ++i, ++op_)
                out[op_] = distance <= op_ ? out[op_ - distance] : 0;
            produced += length;
        }
        if (overrun_ * 8 > bitCount_) return kZipReadError;
    }
    return FinishOutput();
}

int32_t TZipDecoder::ZipDecodeShrunk() {
    using namespace zip_explode;
    // The end of shrunk data is found by counting its bits, so the compressed size must be known.
    if (CompressedSize == kZipUnknownSize) return kZipUnsupported;
    chunk_ = 767;
    std::vector<uint16_t> parent(kShrinkCodes);
    std::vector<uint8_t> value(kShrinkCodes);
    std::vector<uint8_t> stack(kShrinkCodes);
    for (int c = 0; c < 256; ++c) {
        value[c] = static_cast<uint8_t>(c);
        // 256 ends each parent chain; it is a control code and never stands for a string.
        parent[c] = 256;
    }
    for (int c = 257; c < kShrinkCodes; ++c) parent[c] = kShrinkFree;

    int64_t bitsLeft = CompressedSize * 8;
    unsigned codeSize = 9;
    int32_t status = kZipOk;
    // False at the end of the member's data, or with status set on a failure.
    auto readCode = [&](uint32_t& code) {
        // Leftover bits too few for a code are the normal end: 10 bytes hold eight 9-bit codes and
        // 8 unused bits.
        if (bitsLeft < codeSize) return false;
        if (!ZipNeedBits(codeSize)) {
            status = InputFailure();
            return false;
        }
        code = Bits(codeSize);
        ZipDropBits(codeSize);
        bitsLeft -= codeSize;
        return true;
    };

    uint32_t oldCode = 0, code = 0;
    if (!readCode(oldCode)) return status ? status : FinishOutput();
    uint8_t finalValue = static_cast<uint8_t>(oldCode);
    if (int32_t r = PutBytes(&finalValue, 1)) return r;
    uint32_t lastFree = 256;
    for (;;) {
        if (!readCode(code)) break;
        if (code == 256) {
            if (!readCode(code)) break;
            if (code == 1) {
                if (++codeSize > 13) return kZipCorrupt;
            } else if (code == 2) {
                // Partial clearing: every code that is no other code's prefix is freed.
                for (uint32_t c = 257; c <= lastFree && c < kShrinkCodes; ++c) {
                    // Marks must be complete before anything is freed. With 258 built on 257 and
                    // 259 on 258, only 259 goes; 258 stays although it has just lost its child.
                    // Free entries mask to 0 and mark nothing.
                    uint32_t p = parent[c] & kShrinkMask;
                    if (p > 256) parent[p] |= kShrinkHasChild;
                }
                for (uint32_t c = 257; c <= lastFree && c < kShrinkCodes; ++c) {
                    if (parent[c] & kShrinkHasChild)
                        parent[c] &= static_cast<uint16_t>(~kShrinkHasChild);
                    else
                        parent[c] = kShrinkFree;
                }
                lastFree = 256;
            } else {
                return kZipCorrupt;
            }
            continue;
        }
        // Walking the parents yields the string's last byte first, so the stack is filled from its
        // end downwards.
        size_t top = kShrinkCodes;
        uint32_t current = code;
        // If the previous string was "ab", an undefined code pushes 'a' and then expands "ab",
        // giving "aba".
        if (parent[code] == kShrinkFree) {
            // The code being defined: the previous string plus its first byte.
            stack[--top] = finalValue;
            code = oldCode;
        }
        while (code != 256) {
            // The test of top also ends a chain that loops back on itself, which would otherwise
            // run off the stack.
            if (top == 0 || parent[code] == kShrinkFree) return kZipCorrupt;
            stack[--top] = value[code];
            code = parent[code] & kShrinkMask;
        }
        finalValue = stack[top];
        if (int32_t r = PutBytes(stack.data() + top, kShrinkCodes - top)) return r;

        // The search steps over codes that survived a partial clearing.
        uint32_t c = lastFree + 1;
        while (c < kShrinkCodes && parent[c] != kShrinkFree) ++c;
        if (c >= kShrinkCodes) return kZipCorrupt;
        lastFree = c;
        // The new code is the previous string plus the first byte of this one: after 'a' and 'b',
        // 257 stands for "ab".
        value[c] = finalValue;
        parent[c] = static_cast<uint16_t>(oldCode);
        // The walk has overwritten code, so the code as read was kept in current.
        oldCode = current;
    }
    if (status) return status;
    if (overrun_ * 8 > bitCount_) return kZipReadError;
    return FinishOutput();
}
