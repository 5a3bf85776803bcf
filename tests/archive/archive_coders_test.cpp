/*
 * Exercises the two packers, TLZR and TLZH, on their own and then the TZvCompress container built
 * on them. The helpers hide the buffer and callback plumbing, so a test hands over a string and
 * gets a string back. Block and container bytes are also written by hand, which pins the stored
 * format as well as the round trip. The container tests cover stream mode, where most failures
 * return a count without raising, and file mode, where they raise ELzrw1Exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "ArchiveTestUtil.h"
#include "foundation/archive/Compress.h"
#include "foundation/archive/LZH.h"
#include "foundation/archive/LZR.h"

using namespace archive_test;
namespace fs = std::filesystem;

namespace {

// The output buffer has one byte more than the input, because a block that does not shrink is
// stored as a flag byte followed by the input itself.
std::string LzrCode(TLZR& coder, const std::string& s) {
    std::string out(s.size() + 1, '\0');
    uint32_t n = coder.CompressBlock(reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<uint8_t*>(out.data()),
                                     static_cast<uint32_t>(s.size()));
    out.resize(n);
    return out;
}

// A negative result becomes the text "<corrupt>", so a refused block can be told from one that
// expands to nothing. The output buffer is exactly as large as the capacity passed on, and the
// default equals the longest block these tests pack.
std::string LzrExpand(TLZR& coder, const std::string& coded, uint32_t capacity = 65535) {
    std::string out(capacity, '\0');
    int32_t n = coder.DecompressBlock(reinterpret_cast<const uint8_t*>(coded.data()), reinterpret_cast<uint8_t*>(out.data()),
                                      static_cast<uint32_t>(coded.size()), capacity);
    if (n < 0) return "<corrupt>";
    out.resize(static_cast<size_t>(n));
    return out;
}

// The reader callback returns 1 with a byte or 0 at the end of input, which is how the coder
// learns where to stop. The coder adds up the bytes it took in count, so a wrong total shows here
// in whichever test called.
std::string LzhEncode(const std::string& s) {
    TLZH coder;
    std::string out;
    size_t pos = 0;
    int64_t count = 0;
    coder.Encode(count, [&](uint8_t b) { out += static_cast<char>(b); }, [&](uint8_t& b) {
        if (pos >= s.size()) return 0;
        b = static_cast<uint8_t>(s[pos++]);
        return 1;
    });
    EXPECT_EQ(count, static_cast<int64_t>(s.size()));
    return out;
}

// The coded stream does not carry its length, so the caller gives the size to produce. The counter
// goes up before the end check, so it also counts requests that find no input left.
std::string LzhDecode(const std::string& coded, int64_t size, int* reads = nullptr) {
    TLZH coder;
    std::string out;
    size_t pos = 0;
    coder.Decode(size, [&](uint8_t b) { out += static_cast<char>(b); }, [&](uint8_t& b) {
        if (reads) ++*reads;
        if (pos >= coded.size()) return 0;
        b = static_cast<uint8_t>(coded[pos++]);
        return 1;
    });
    return out;
}

// Works bit by bit from the low end: the register moves right and 0xA001 is mixed in whenever a 1
// falls out. For the single byte 0x01 the steps run 0xA001, 0xF001, 0xD801 and so on to 0xC0C1.
uint16_t Crc16Arc(const std::string& s) {
    uint16_t crc = 0;
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// A level-0 LHA archive holding one "-lh1-" member.
std::string LhaWrap(const std::string& name, const std::string& original, const std::string& coded) {
    // The header body is built first, since the two bytes in front of it, its length and its
    // checksum, depend on the finished text. For "data.txt" the body is 22 + 8 = 30 bytes; both
    // lengths are single bytes, so the name has to stay short.
    std::string h = "-lh1-";
    Put32(h, static_cast<uint32_t>(coded.size()));
    Put32(h, static_cast<uint32_t>(original.size()));
    Put32(h, 0x5A8C6000);
    h += '\x20';
    h += '\0';
    h += static_cast<char>(name.size());
    h += name;
    // The CRC covers the original bytes, not the coded ones, so an extractor can check its own
    // result after expanding.
    Put16(h, Crc16Arc(original));
    uint8_t sum = 0;
    // The sum wraps at 256 and leaves out the length and checksum bytes themselves.
    for (unsigned char c : h) sum = static_cast<uint8_t>(sum + c);
    std::string out;
    out += static_cast<char>(h.size());
    out += static_cast<char>(sum);
    // The closing zero byte stands where the next header's length would be and ends the archive.
    return out + h + coded + std::string(1, '\0');
}

} // namespace

TEST(ArchiveLzr, EdgeBlocks) {
    TLZR coder;
    // Flag 0x80 marks a stored block, so empty input is the flag alone.
    EXPECT_EQ(LzrCode(coder, ""), std::string(1, '\x80'));
    EXPECT_EQ(LzrExpand(coder, std::string(1, '\x80')), "");
    // Runs of 16 or more equal bytes are one run item per 4,095 bytes.
    std::string run(10000, 'z');
    std::string coded = LzrCode(coder, run);
    EXPECT_EQ(coded[0], '\x40');
    // The 3 bytes are the 0x40 flag and a 16-bit control word. 10,000 bytes split into runs of
    // 4,095, 4,095 and 1,810, each a four-byte item, which makes 15 bytes in all.
    EXPECT_EQ(coded.size(), 3u + 3 * 4);
    EXPECT_EQ(LzrExpand(coder, coded), run);
    // 15 equal bytes: a literal and copies, no run.
    std::string fifteen(15, 'q');
    coded = LzrCode(coder, fifteen + "0123456789abcdef");
    // The first item sits at index 3, behind the flag and the control word. A run item starts with
    // a zero offset field, which a real copy cannot have, so two zero bytes there would mean a run
    // was used.
    EXPECT_NE(coded.substr(3, 2), std::string("\0\0", 2));
    EXPECT_EQ(LzrExpand(coder, coded), fifteen + "0123456789abcdef");
    // Incompressible data is stored, one byte longer.
    std::string noise = SampleRandom(30000);
    coded = LzrCode(coder, noise);
    EXPECT_EQ(coded.size(), noise.size() + 1);
    EXPECT_EQ(coded[0], '\x80');
    EXPECT_EQ(LzrExpand(coder, coded), noise);
}

TEST(ArchiveLzr, OverlappingCopyRepeatsThePattern) {
    TLZR coder;
    // Control word 0b01..: a literal 'a' then a copy at offset 1 of length 18.
    std::string block = {'\x40', '\x40', '\x00', 'a', '\x00', '\x1F'};
    // The item 00 1F holds the offset in its upper 12 bits, 1, and the length less 3 in the low
    // four, 15 + 3 = 18. Source and target overlap, so the copy has to go forward byte by byte,
    // reading what it has just written.
    EXPECT_EQ(LzrExpand(coder, block), std::string(19, 'a'));
}

TEST(ArchiveLzr, CorruptBlocksStayInBounds) {
    TLZR coder;
    // The first case asks for offset 0x010 = 16 with nothing written yet; the copy cut short has
    // one of its two bytes. Lengths are passed to the string constructor because the blocks
    // contain zero bytes, and the last literal is split so that "abcdef" is not read as part of
    // the hex escape.
    struct Case {
        const char* what;
        std::string block;
        uint32_t capacity;
    } cases[] = {
        {"offset before the start", std::string("\x40\x80\x00\x01\x05", 5), 100},
        {"run past the buffer", std::string("\x40\x80\x00\x00\x0F\xFF\x41", 7), 100},
        {"stored past the buffer", std::string("\x80") + std::string(200, 'x'), 100},
        {"copy item cut short", std::string("\x40\x40\x00\x61\x00", 5), 100},
        {"literal past the buffer", std::string("\x40\x00\x00" "abcdef", 9), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(LzrExpand(coder, c.block, c.capacity), "<corrupt>") << c.what;
}

TEST(ArchiveLzr, RoundTripsLongerBlocks) {
    TLZR coder;
    // One coder serves blocks of very different lengths in turn, so whatever it keeps from a long
    // block must not disturb the short ones after it.
    for (const std::string& s : {SampleText(32768), SampleText(65535), SampleText(1) , SampleText(17)}) {
        std::string coded = LzrCode(coder, s);
        EXPECT_LE(coded.size(), s.size() + 1);
        EXPECT_EQ(LzrExpand(coder, coded), s);
    }
}

TEST(ArchiveLzh, RoundTripsAndEdgeCases) {
    EXPECT_EQ(LzhEncode(""), "");
    int reads = 0;
    EXPECT_EQ(LzhDecode("", 0, &reads), "");
    // A size of 0 has to return before the first byte is requested, as an empty member has no
    // coded data to read.
    EXPECT_EQ(reads, 0);
    // Blanks at the start match the blank-filled window at once.
    std::string blanks(200, ' ');
    EXPECT_LT(LzhEncode(blanks).size(), 10u);
    // Longer than the window (tree deletion) and long repetitive input (rescaling).
    for (const std::string& s : {blanks, SampleText(50000), SampleRandom(9000), std::string(300000, 'x') + SampleText(3000)}) {
        std::string coded = LzhEncode(s);
        EXPECT_EQ(LzhDecode(coded, static_cast<int64_t>(s.size())), s);
    }
}

// The size asked for is 2^30 bytes, far beyond the text, so the decoder can end only because the
// reader reports no more input. What was decoded up to that point has to be correct and kept.
TEST(ArchiveLzh, TruncatedStreamStopsEarly) {
    std::string s = SampleText(20000);
    std::string coded = LzhEncode(s);
    std::string out = LzhDecode(coded.substr(0, coded.size() / 2), 1 << 30);
    EXPECT_LT(out.size(), s.size());
    EXPECT_EQ(out.substr(0, 1000), s.substr(0, 1000));
}

// An independent extractor confirms the bit stream, which a round trip through one class cannot
// do: an error made alike in both directions would cancel out.
TEST(ArchiveLzh, LhasaRestoresOurStream) {
    if (std::system("command -v lhasa > /dev/null 2>&1") != 0) GTEST_SKIP() << "lhasa is not installed";
    fs::path dir = fs::temp_directory_path() / ("kavro-lha-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string original = SampleText(150000) + SampleRandom(5000) + std::string(70000, ' ');
    WriteFileBytes((dir / "t.lzh").string(), LhaWrap("data.txt", original, LzhEncode(original)));
    // The shell changes folder first because lhasa writes the member into the current one.
    std::string cmd = "cd '" + dir.string() + "' && lhasa -xq t.lzh > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 225,000 bytes.
    EXPECT_TRUE(ReadFileBytes((dir / "data.txt").string()) == original);
    fs::remove_all(dir);
}

namespace {

// Three outcomes stay apart: -1 means an exception was raised, 0 a quiet failure or empty content,
// and a positive value the bytes written. The output is copied after the try block, so partial
// output can be examined even when decoding raised.
int64_t Expand(const std::string& container, std::string& out, std::string* error = nullptr) {
    TMemoryStream in(container), result;
    TZvCompress c;
    c.UseStream = true;
    c.InputStream = &in;
    c.OutputStream = &result;
    int64_t n = -1;
    try {
        n = c.Decompress();
    } catch (const ELzrw1Exception& e) {
        if (error) *error = e.what();
    }
    out = result.AsString();
    return n;
}

std::string Pack(const std::string& data, TCompressMode mode) { return PackContainer(data, mode); }

} // namespace

TEST(ArchiveCompress, RoundTripsBothMethods) {
    for (auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
        for (const std::string& s : {std::string(), SampleText(100000), SampleRandom(70000)}) {
            std::string packed = Pack(s, mode);
            EXPECT_EQ(packed.substr(0, 4), mode == TCompressMode::Fast ? "WRZL" : "!HZL");
            // The header is 8 bytes: four letters that name the method, then the original size,
            // low byte first.
            EXPECT_EQ(Le32(packed, 4), s.size());
            std::string back;
            EXPECT_EQ(Expand(packed, back), static_cast<int64_t>(s.size()));
            EXPECT_TRUE(back == s);
        }
    }
}

TEST(ArchiveCompress, FastBlockLayout) {
    // After the 8 header bytes comes one block: its length as two bytes, low byte first, here 1,
    // and the stored flag 0x80 with no data.
    EXPECT_EQ(Pack("", TCompressMode::Fast), std::string("WRZL\0\0\0\0\x01\0\x80", 11));
    std::string packed = Pack(SampleText(65536), TCompressMode::Fast);
    // Two full blocks, then one that codes 0 bytes.
    EXPECT_EQ(packed.substr(packed.size() - 3), std::string("\x01\0\x80", 3));
    std::string noise = SampleRandom(32768 * 2 + 5);
    // Each stored block costs 3 bytes, two for the length and one for the flag. The input makes
    // blocks of 32,768, 32,768 and 5 bytes; the last is short, so no empty block follows it.
    EXPECT_EQ(Pack(noise, TCompressMode::Fast).size(), 8 + 3 * 2 + noise.size() + 3);
}

TEST(ArchiveCompress, FailuresInStreamModeEndQuietly) {
    std::string out, error;
    EXPECT_EQ(Expand("XXXX\0\0\0\0", out, &error), 0);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(out, "");
    std::string packed = Pack(SampleText(70000), TCompressMode::Fast);
    // Cut inside the third block's length: the first two blocks stand.
    size_t first = 8 + 2 + Le16(packed, 8);
    // Each step skips a two-byte length and the block it announces. Cutting at second + 1 leaves
    // one byte of the third length, and 2 * 32,768 = 65,536 bytes stand.
    size_t second = first + 2 + Le16(packed, first);
    EXPECT_EQ(Expand(packed.substr(0, second + 1), out), 65536);
    EXPECT_EQ(out, SampleText(65536));
    // A length past the buffer, or a block expanding past 32,768 bytes, is corrupt.
    std::string bad = std::string("WRZL\x10\0\0\0", 8) + std::string("\xFF\xFF", 2) + std::string(70000, 'a');
    EXPECT_EQ(Expand(bad, out), 0);
    std::string run = std::string("WRZL\x10\0\0\0", 8) + std::string("\x09\0\x40\xC0\0\0\x7F\xFF\x61\0\x7F", 11);
    EXPECT_EQ(Expand(run, out), 0);
    // A size that does not match what the body gives.
    std::string lzh = Pack("hello", TCompressMode::Good);
    // Changes the declared size from 5 to 9 while the body still codes five bytes.
    lzh[4] = 9;
    EXPECT_NE(Expand(lzh, out, &error), 9);
    EXPECT_EQ(out.substr(0, 5), "hello");
}

// A small file must not expand into a large one: blocks beyond the size the file declares are not
// written, and a declared size beyond what the caller allows is refused before anything is expanded,
// in stream mode too.
TEST(ArchiveCompress, ExpansionStopsAtTheDeclaredSizeAndTheCallersLimit) {
    const std::string text = SampleText(200000);
    std::string packed = Pack(text, TCompressMode::Fast), out;
    // The size is little-endian, so the low byte takes 100 and the other three are cleared. The
    // first block expands to 32,768 bytes, already over 100, and is dropped whole, not cut to fit.
    packed[4] = 100, packed[5] = packed[6] = packed[7] = 0;
    TMemoryStream in(packed), result;
    TZvCompress c;
    c.UseStream = true;
    c.InputStream = &in;
    c.OutputStream = &result;
    EXPECT_EQ(c.Decompress(), 0);
    EXPECT_EQ(result.Size(), 0) << "nothing beyond the 100 bytes declared";
    // Stream mode raises nothing here, so QuietFailure is where a caller finds the reason.
    EXPECT_EQ(c.QuietFailure, "Lzrw1 (decompression LZRW1/KH) : Original and compressed sizes do not match !");
    for (auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
        TMemoryStream whole(Pack(text, mode)), expanded;
        TZvCompress limited;
        limited.UseStream = true;
        limited.InputStream = &whole;
        limited.OutputStream = &expanded;
        limited.MaxOutputBytes = 199999;
        EXPECT_THROW(limited.Decompress(), ELzrw1Exception);
        EXPECT_EQ(expanded.Size(), 0);
        // The refused attempt has already read the header, so the stream is rewound before the
        // second one. The limit is inclusive: 199,999 is refused and 200,000 passes.
        whole.Seek(0, TSeekOrigin::soBeginning);
        limited.MaxOutputBytes = 200000;
        EXPECT_EQ(limited.Decompress(), 200000);
        EXPECT_EQ(limited.QuietFailure, "");
    }
    // A scene's expansion raises what stream mode would end quietly with: a cut scene is not read.
    TMemoryStream cut(Pack(text, TCompressMode::Fast).substr(0, 1000)), partial;
    // The limit of 1,048,576 bytes is well above the text, so the exception comes from the cut.
    EXPECT_THROW(TZvCompress::ExpandScene(cut, partial, 1 << 20), ELzrw1Exception);
    TMemoryStream packedScene(Pack(text, TCompressMode::Good)), scene;
    TZvCompress::ExpandScene(packedScene, scene, 1 << 20);
    EXPECT_TRUE(scene.AsString() == text);
}

TEST(ArchiveCompress, FileModeRaisesAndDeletesTheOutput) {
    fs::path dir = fs::temp_directory_path() / ("kavro-compress-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string in = (dir / "bad.rdc").string(), out = (dir / "out.file").string();
    WriteFileBytes(in, "NOPE1234");
    TZvCompress c;
    c.InputFile = in;
    c.OutputFile = out;
    try {
        c.Decompress();
        ADD_FAILURE() << "no exception";
    } catch (const ELzrw1Exception& e) {
        // File mode puts the input path in front of the message.
        EXPECT_EQ(std::string(e.what()), in + " : Lzrw1 decompression : this file has no valid header !");
    }
    EXPECT_FALSE(fs::exists(out));
    c.InputFile = (dir / "missing.rdc").string();
    EXPECT_THROW(c.Decompress(), ELzrw1Exception);
    // File mode round trip with progress to 100.
    WriteFileBytes(in, SampleText(200000));
    c.InputFile = in;
    c.OutputFile = (dir / "packed.rdc").string();
    c.CompressMode = TCompressMode::Fast;
    std::vector<std::pair<TNotifyActionType, int32_t>> notes;
    c.OnNotify = [&](TNotifyActionType a, int32_t p) { notes.push_back({a, p}); };
    c.Compress();
    EXPECT_EQ(notes.back(), std::make_pair(_Done, 100));
    c.InputFile = c.OutputFile;
    c.OutputFile = out;
    EXPECT_EQ(c.Decompress(), 200000);
    EXPECT_EQ(ReadFileBytes(out), SampleText(200000));
    fs::remove_all(dir);
}

TEST(ArchiveCompress, FileModeFailureKeepsWhatWasThere) {
    fs::path dir = fs::temp_directory_path() / ("kavro-compress-keep-" + std::to_string(::getpid()));
    // The folder has to start empty, since its complete list of names is compared below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string out = (dir / "decompressed.file").string();
    for (auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
        // Cut after a few blocks: decoding fails after output was written.
        std::string packed = Pack(SampleRandom(200000), mode);
        const std::string in = (dir / "cut.rdc").string();
        // For the fast method the noise is stored, so half the file holds three whole blocks and
        // part of a fourth.
        WriteFileBytes(in, packed.substr(0, packed.size() / 2));
        WriteFileBytes(out, "the earlier scene");
        TZvCompress c;
        c.InputFile = in;
        c.OutputFile = out;
        EXPECT_THROW(c.Decompress(), ELzrw1Exception);
        EXPECT_EQ(ReadFileBytes(out), "the earlier scene");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"cut.rdc", "decompressed.file"}))
            << "no temporary file is left";
    }
    fs::remove_all(dir);
}

TEST(ArchiveCompress, AdviseSamplesOnlyLargeInputs) {
    TZvCompress c;
    c.UseStream = true;
    c.CompressMode = TCompressMode::Fast;
    // 98,303 is one byte below 3 * 32,768. Under that size the answer is Good whatever the
    // content, and Advise also stores it in CompressMode.
    TMemoryStream small(SampleText(98303));
    c.InputStream = &small;
    EXPECT_EQ(c.Advise(), TCompressMode::Good);
    EXPECT_EQ(c.CompressMode, TCompressMode::Good);
    TMemoryStream text(std::string(98304, 'a'));
    // Sampling moves through the stream, so Advise has to put the caller's position back.
    text.SetPosition(77);
    c.InputStream = &text;
    c.CompressMode = TCompressMode::Fast;
    EXPECT_EQ(c.Advise(), TCompressMode::Fast);
    EXPECT_EQ(text.Position(), 77);
    TMemoryStream noise(SampleRandom(200000));
    c.InputStream = &noise;
    EXPECT_EQ(c.Advise(), TCompressMode::Good);
}
