/*
 * Supplies archive tests with raw material: whole-file reads and writes, little-endian decoding,
 * repeatable sample data, hand-made ZIP images and packed containers. MakeZip writes local records
 * into one string while collecting the central directory in another, then appends the directory
 * and the end record. The fields of CraftedMember let a test make the two disagree with each other
 * or with the data. Everything works on byte strings, so results can be altered before being
 * written out or opened.
 */
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace archive_test {

inline std::string ReadFileBytes(const std::string& path) {
    // Binary mode keeps line endings as they are on Windows. A file that cannot be opened gives an
    // empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t Le32(const std::string& s, size_t at) {
    // Each char passes through uint8_t first, or a byte from 0x80 up would be sign-extended and
    // spoil the higher bits. The bytes 50 4B 03 04 give 0x04034B50. The caller must make sure at +
    // 3 lies inside the string.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
inline uint16_t Le16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

// Deterministic test data: text-like and incompressible.
inline std::string SampleText(size_t n) {
    static const char* words[] = {"road ", "lane ", "curve ",      "signal ", "bridge ", "river ",
                                  "tree ", "car ",  "section\r\n", "1.250 ",  "-3.5 ",   "Intersection "};
    std::string s;
    uint32_t x = 12345;
    while (s.size() < n) {
        x = x * 134775813u + 1;
        // The word is chosen by the high bits, as the low bits of such a generator repeat after
        // short periods. The sequence is fixed, so a shorter text is a prefix of a longer one.
        s += words[(x >> 16) % 12];
    }
    // The last word usually overshoots and is cut to the requested size.
    s.resize(n);
    return s;
}
inline std::string SampleRandom(size_t n, uint32_t seed = 7) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return s;
}

} // namespace archive_test

#include <vector>

#include "foundation/archive/Crc32.h"

namespace archive_test {

// A minimal ZIP writer for crafted archives: stored members only.
struct CraftedMember {
    std::string name;
    std::string data;
    // Written as given, with bit 3 added when descriptor is set.
    uint16_t flags = 0;
    // Goes into the headers alone; the data is not compressed whatever the method says.
    uint16_t method = 0;
    bool corruptCrc = false;
    bool descriptor = false; // sizes and CRC after the data, with its signature
    // Central entry only, pointing at this offset (the entries' own data when
    // -1): how members that share data are made.
    int64_t centralOffset = -1;
    // Sizes the central directory declares instead of the data's own.
    int64_t declaredSize = -1, declaredCompressed = -1;
};

// Low byte first; bits above the 16th are dropped.
inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

inline std::string MakeZip(const std::vector<CraftedMember>& members, const std::string& comment = "") {
    std::string out, central;
    for (const auto& m : members) {
        uint32_t crc = ZipCrc32(reinterpret_cast<const uint8_t*>(m.data.data()), m.data.size());
        // Flipping one bit makes the checksum wrong for certain, and the same wrong value goes
        // into the local and central records.
        if (m.corruptCrc) crc ^= 1;
        uint16_t flags = static_cast<uint16_t>(m.flags | (m.descriptor ? 8 : 0));
        // Taken before the local header is appended, so out.size() is where that header will
        // start.
        uint32_t offset = static_cast<uint32_t>(m.centralOffset >= 0 ? m.centralOffset : out.size());
        const uint32_t size = static_cast<uint32_t>(m.declaredSize >= 0 ? m.declaredSize : m.data.size());
        const uint32_t compressed =
            static_cast<uint32_t>(m.declaredCompressed >= 0 ? m.declaredCompressed : m.data.size());
        // A member with an offset of its own gets no local record; its data still supplies the
        // checksum and sizes of the central entry.
        if (m.centralOffset < 0) {
            Put32(out, 0x04034B50);
            Put16(out, 20);
            Put16(out, flags);
            Put16(out, m.method);
            Put32(out, 0x5A8C6000); // 2025-04-12 12:00
            // With a descriptor the local header holds zeros, and the checksum and sizes follow
            // the data, so a reader has to take them from there or from the central directory.
            Put32(out, m.descriptor ? 0 : crc);
            Put32(out, m.descriptor ? 0 : static_cast<uint32_t>(m.data.size()));
            Put32(out, m.descriptor ? 0 : static_cast<uint32_t>(m.data.size()));
            Put16(out, static_cast<uint32_t>(m.name.size()));
            Put16(out, 0);
            out += m.name + m.data;
            if (m.descriptor) {
                Put32(out, 0x08074B50);
                Put32(out, crc);
                Put32(out, static_cast<uint32_t>(m.data.size()));
                Put32(out, static_cast<uint32_t>(m.data.size()));
            }
        }
        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, m.method);
        Put32(central, 0x5A8C6000);
        Put32(central, crc);
        Put32(central, compressed);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(m.name.size()));
        // Extra length, comment length, disk number and internal attributes, followed by the
        // 32-bit external attributes.
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += m.name;
    }
    // Must be read before the directory is appended, because the end record stores where the
    // directory begins.
    uint32_t cdStart = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // The entry count is written twice, for this disk and in total; both fields hold 16 bits.
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, cdStart);
    Put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}

} // namespace archive_test

#include "foundation/archive/Compress.h"

namespace archive_test {

// The container of the given bytes, made in memory.
inline std::string PackContainer(const std::string& data, TCompressMode mode) {
    TMemoryStream in(data), out;
    // Declared after the streams and so destroyed before them, since it is given pointers to both.
    TZvCompress c;
    c.UseStream = true;
    c.CompressMode = mode;
    c.InputStream = &in;
    c.OutputStream = &out;
    int64_t n = c.Compress();
    // If the returned count differs from the bytes written, the result is an empty string, which
    // callers can take as failure.
    return n == out.Size() ? out.AsString() : std::string();
}

} // namespace archive_test
