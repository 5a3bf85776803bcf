/*
 * Loads a file into a byte string and parses it into a tree of Chunk values that can be searched
 * by id. ParseChunk reads a six-byte header, asks DataSize where the chunk's own data stops and
 * calls itself for what follows. The tree holds copies, so the byte string may go once parsing is
 * done.
 */
#pragma once
// Reads 3DS chunk trees back for the tests.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace export3dstest {

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Low byte first: bytes 34 12 give 0x1234. The uint8_t casts stop a signed char from spreading its
// sign bit, and at() throws when the read runs past the end.
inline uint16_t Word(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b.at(at)) | uint8_t(b.at(at + 1)) << 8);
}
inline uint32_t Int(const std::string& b, size_t at) {
    return uint32_t(Word(b, at)) | uint32_t(Word(b, at + 2)) << 16;
}
inline float Float(const std::string& b, size_t at) {
    const uint32_t bits = Int(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

struct Chunk {
    uint16_t id = 0;
    size_t start = 0, length = 0;
    std::string data; // bytes before the first sub-chunk
    std::vector<Chunk> children;

    // Looks at direct children only; the pointer is good as long as this chunk is alive and its
    // children unchanged.
    const Chunk* Find(uint16_t want) const {
        for (const Chunk& c : children)
            if (c.id == want) return &c;
        return nullptr;
    }
    std::vector<const Chunk*> All(uint16_t want) const {
        std::vector<const Chunk*> out;
        for (const Chunk& c : children)
            if (c.id == want) out.push_back(&c);
        return out;
    }
    std::vector<uint16_t> Ids() const {
        std::vector<uint16_t> ids;
        for (const Chunk& c : children)
            ids.push_back(c.id);
        return ids;
    }
};

// How many data bytes a chunk of this id has before its sub-chunks; -1 when it has none.
inline size_t DataSize(uint16_t id, const std::string& b, size_t at, size_t end) {
    switch (id) {
    case 0x4D4D:
    case 0x3D3D:
    case 0xAFFF:
    case 0xA010:
    case 0xA020:
    case 0xA030:
    case 0xA040:
    case 0xA050:
    case 0xA200:
    case 0x4100:
        return 0;
    case 0x4000:
        // A zero-terminated name, its terminator counted: "Box" takes 4 bytes.
        return b.find('\0', at) - at + 1;
    case 0x4120:
        // A 16-bit count, then 8 bytes per entry: a count of 2 gives 18.
        return 2 + size_t(Word(b, at)) * 8;
    default:
        return end - at;
    }
}

inline Chunk ParseChunk(const std::string& b, size_t at) {
    Chunk c;
    c.id = Word(b, at);
    c.start = at;
    c.length = Int(b, at + 2);
    // The length includes the header, so less than 6 is impossible; rejecting it also keeps a zero
    // length from stalling the child loop below.
    if (c.length < 6 || at + c.length > b.size()) throw std::runtime_error("bad chunk length");
    const size_t end = at + c.length;
    const size_t data = DataSize(c.id, b, at + 6, end);
    c.data = b.substr(at + 6, data);
    for (size_t p = at + 6 + data; p < end;) {
        c.children.push_back(ParseChunk(b, p));
        p += c.children.back().length;
    }
    return c;
}

} // namespace export3dstest
