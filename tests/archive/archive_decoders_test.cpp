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
    EXPECT_EQ(ZipCrc32(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0xCBF43926u);
}

TEST(ArchiveDecoders, LegacyFixturesDecodeToTheirContent) {
    const std::string dir = KAVRO_SHARED_FIXTURES "/zip/";
    const std::string expected = ReadFileBytes(dir + "first.txt");
    struct Case {
        const char* file;
        uint16_t method;
        int32_t (TZipDecoder::*decode)();
    } cases[] = {{"shrink.zip", 1, &TZipDecoder::ZipDecodeShrunk}, {"implode.zip", 6, &TZipDecoder::ZipDecodeImploded}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LocalMember m = FirstMember(ReadFileBytes(dir + c.file));
        ASSERT_EQ(m.method, c.method);
        Decoded r = Decode(m, c.decode);
        EXPECT_EQ(r.result, kZipOk);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.crc, m.crc);
    }
}
