#pragma once
#include <cstdint>
#include <vector>

// Two-level lookup tables for the prefix codes of deflate and implode.
// An entry packs: bits 0-4 code length (root width for a link), bits 5-7 kind,
// bits 8-12 extra bits (sub-table width for a link), bits 16-31 value.
namespace zip_huffman {

enum Kind : uint32_t { kLiteral = 0, kLength = 1, kEnd = 2, kLink = 3, kInvalid = 4, kValue = 5 };

inline uint32_t Entry(uint32_t len, Kind kind, uint32_t extra, uint32_t value) {
    return len | (uint32_t(kind) << 5) | (extra << 8) | (value << 16);
}
inline uint32_t EntryLen(uint32_t e) { return e & 31; }
inline uint32_t EntryKind(uint32_t e) { return (e >> 5) & 7; }
inline uint32_t EntryExtra(uint32_t e) { return (e >> 8) & 31; }
inline uint32_t EntryValue(uint32_t e) { return e >> 16; }

// What a symbol decodes to: its kind, extra bits and base value.
struct SymbolInfo {
    Kind kind;
    uint8_t extra;
    uint16_t value;
};

class THuffmanTable {
public:
    // Build from code lengths (0 = unused, at most 16). Codes must be complete,
    // except that a code of a single symbol is accepted. Answers false when the
    // lengths do not form a usable code.
    bool Build(const uint8_t* lengths, int count, int rootBits, const SymbolInfo* info);
    const uint32_t* Data() const { return table_.data(); }
    int RootBits() const { return root_; }

private:
    std::vector<uint32_t> table_;
    int root_ = 0;
};

} // namespace zip_huffman
