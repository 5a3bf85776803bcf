/*
 * Runs the TZipDecoder methods directly on member data in memory, without the extraction code
 * around them. FirstMember or MemberData takes a member out of a real archive, while BitWriter and
 * DynamicHeader build deflate streams that no ordinary packer would write. Decode sets the
 * decoder's fields, calls the chosen method and gathers its result, output and CRC. The corrupt
 * streams are judged by the result code alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "foundation/archive/Crc32.h"
#include "foundation/archive/ZipDecoder.h"

using namespace archive_test;

namespace {

struct LocalMember {
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0, csize = 0, usize = 0;
    std::string data;
};

// Reads the fixed 30-byte local header, whose name and extra field lengths at 26 and 28 tell where
// the data starts. The data is not cut at the member's end, so the decoder has to go by
// CompressedSize. The sizes must stand in the header itself, not in a descriptor behind the data.
LocalMember FirstMember(const std::string& zip) {
    LocalMember m;
    m.flags = Le16(zip, 6);
    m.method = Le16(zip, 8);
    m.crc = Le32(zip, 14);
    m.csize = Le32(zip, 18);
    m.usize = Le32(zip, 22);
    size_t start = 30 + Le16(zip, 26) + Le16(zip, 28);
    m.data = zip.substr(start);
    return m;
}

struct Decoded {
    int32_t result;
    std::string out;
    uint32_t crc;
    std::vector<int64_t> pieces;
};

// The flags and both sizes have to be set before the method runs, and the CRC is read after it.
// Taking the method as a member pointer lets one helper serve the shrunk, imploded and deflated
// decoders.
Decoded Decode(const LocalMember& m, int32_t (TZipDecoder::*method)()) {
    TMemoryStream in(m.data), out;
    TZipDecoder d(in, out);
    d.Flags = m.flags;
    d.CompressedSize = m.csize;
    d.UncompressedSize = m.usize;
    Decoded r;
    d.OnWrite = [&](int64_t n) { r.pieces.push_back(n); };
    r.result = (d.*method)();
    r.out = out.AsString();
    r.crc = d.Crc();
    return r;
}

} // namespace

TEST(ArchiveDecoders, Crc32OfKnownText) {
    const std::string s = "123456789";
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(ZipCrc32(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0xCBF43926u);
}

TEST(ArchiveDecoders, LegacyFixturesDecodeToTheirContent) {
    const std::string dir = KAVRO_TEST_DATA "/legacyzip/";
    const std::string expected = ReadFileBytes(dir + "first.txt");
    struct Case {
        const char* file;
        uint16_t method;
        int32_t (TZipDecoder::*decode)();
    } cases[] = {{"shrink.zip", 1, &TZipDecoder::ZipDecodeShrunk}, {"implode.zip", 6, &TZipDecoder::ZipDecodeImploded}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LocalMember m = FirstMember(ReadFileBytes(dir + c.file));
        // Stops if the fixture holds another method, since the decoder called below would then be
        // the wrong one for its data.
        ASSERT_EQ(m.method, c.method);
        Decoded r = Decode(m, c.decode);
        EXPECT_EQ(r.result, kZipOk);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.crc, m.crc);
    }
}

namespace {

// Writes a deflate bit stream: values least significant bit first, Huffman
// codes most significant bit first.
struct BitWriter {
    std::string bytes;
    uint32_t acc = 0;
    int n = 0;
    // Put(1, 1) and then Put(2, 2) send the bits 1, 0, 1, which fill the byte from its low end to
    // 0b101 = 5.
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) Bit((value >> i) & 1);
    }
    void Code(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    // Between calls n stays within 0 to 7, the number of bits waiting in acc; a full byte moves to
    // bytes at once.
    void Bit(uint32_t b) {
        acc |= b << n;
        if (++n == 8) {
            bytes += static_cast<char>(acc);
            acc = 0;
            n = 0;
        }
    }
    // Pads the last byte with zero bits. The waiting bits are not cleared, so this is called once,
    // at the end.
    std::string Done() {
        if (n) bytes += static_cast<char>(acc);
        return bytes;
    }
};

// A dynamic block header whose code-length code has two one-bit codes, for
// the two symbols given (in the order 16, 17, 18).
BitWriter DynamicHeader(bool use16, bool use17, bool use18) {
    BitWriter w;
    // In order: last block, type 2, then three zero counts that mean 257 literal/length codes, 1
    // distance code and 4 code-length entries. The 258 lengths are what the repeat symbols have to
    // fill.
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(0, 5);
    w.Put(0, 5);
    w.Put(0, 4);
    // A length of 1 puts the symbol in use and 0 leaves it out. Of two symbols in use the lower
    // takes code 0, so 17 and 18 get 0 and 1.
    w.Put(use16, 3);
    w.Put(use17, 3);
    w.Put(use18, 3);
    w.Put(0, 3);
    return w;
}

// The CRC and original size stay 0, and a sound stream still returns kZipOk, so the decode method
// itself does not judge by them.
int32_t InflateRaw(const std::string& data) {
    LocalMember m;
    m.data = data;
    m.csize = static_cast<uint32_t>(data.size());
    return Decode(m, &TZipDecoder::ZipDecodeDeflated).result;
}

// A member's raw data found by name in an archive without descriptors.
std::string MemberData(const std::string& zip, const std::string& name) {
    size_t at = 0;
    // Moves from one local header to the next by the sizes it reads; the central directory's
    // different signature ends the loop. An unknown name gives an empty string.
    while (at + 30 <= zip.size() && Le32(zip, at) == 0x04034B50u) {
        size_t nameLen = Le16(zip, at + 26), extra = Le16(zip, at + 28);
        uint32_t csize = Le32(zip, at + 18);
        if (zip.compare(at + 30, nameLen, name) == 0) return zip.substr(at + 30 + nameLen + extra, csize);
        at += 30 + nameLen + extra + csize;
    }
    return {};
}

} // namespace

TEST(ArchiveDecoders, CorruptDeflateStreams) {
    // Symbol 18 repeats zero 11 + value times: 138 + 119 = 257. Symbol 17 with 7 then adds 10,
    // where one length is left.
    BitWriter past = DynamicHeader(false, true, true); // 17 -> "0", 18 -> "1"
    past.Code(1, 1);
    past.Put(127, 7);
    past.Code(1, 1);
    past.Put(108, 7); // 257 zeros so far, one length left
    past.Code(0, 1);
    past.Put(7, 3); // ten more zeros: past the end
    BitWriter pastLong = DynamicHeader(false, true, true);
    pastLong.Code(1, 1);
    pastLong.Put(127, 7);
    pastLong.Code(1, 1);
    // Two repeats of 138 make 276, past the 258 lengths.
    pastLong.Put(127, 7);
    BitWriter firstRepeat = DynamicHeader(true, true, false);
    // Code 0 is symbol 16 here, which repeats the previous length, and there is none yet.
    firstRepeat.Code(0, 1);
    firstRepeat.Put(0, 2);
    BitWriter far; // fixed block: 'a', then a copy from 7 bytes back
    far.Put(1, 1);
    far.Put(1, 2);
    far.Code(0x30 + 'a', 8);
    // Seven-bit code 1 is length symbol 257, three bytes. Distance symbol 5 with extra bit 0 means
    // 7 back, when one byte has been written.
    far.Code(1, 7);
    far.Code(5, 5);
    far.Put(0, 1);
    far.Code(0, 7);

    const std::string text = ReadFileBytes(KAVRO_TEST_DATA "/archive/python.zip");
    const std::string level9 = MemberData(text, "maps/level9.txt");
    // Guards the cases below against a member that was not found.
    ASSERT_GT(level9.size(), 1000u);
    struct Case {
        const char* what;
        std::string data;
        int32_t result;
    } cases[] = {
        {"block type 3", std::string("\x07", 1), kZipCorrupt},
        {"stored length check", std::string("\x01\x05\x00\x00\x00hello", 10), kZipCorrupt},
        {"zero repeat runs past the end", past.Done(), 1},
        {"long zero repeat runs past the end", pastLong.Done(), kZipCorrupt},
        {"repeat with nothing before", firstRepeat.Done(), kZipCorrupt},
        {"distance before the start", far.Done(), kZipCorrupt},
        {"data ends before the last block", level9.substr(0, level9.size() / 2), kZipReadError},
        {"empty", std::string(), kZipReadError},
        {"whole stream", level9, kZipOk},
    };
    for (const auto& c : cases) EXPECT_EQ(InflateRaw(c.data), c.result) << c.what;
}
