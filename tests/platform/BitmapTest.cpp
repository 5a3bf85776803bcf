/*
 * Checks reading, writing and refusing picture data in TBitmap, the JPEG codec and the BMP length
 * function. Good fixtures are compared pixel by pixel, against a 5 by 3 pattern computed here or
 * against reference decodes stored beside them. Writers are tested by loading their own output
 * again. Much of the damaged data is made by cutting or patching good fixtures in memory, and a
 * refused load has to throw and leave the bitmap's size as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Bitmap.h"
#include "platform/JpegCodec.h"

namespace {

const std::string kPictures = std::string(KAVRO_TEST_DATA) + "/pictures/";

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The colours the fixture generator paints; pixel (x, y) of the 5 x 3 pattern.
const uint32_t kPalette[16] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                               0x00FFFF, 0xFF00FF, 0x800000, 0x008000, 0x000080, 0x808000,
                               0x008080, 0x800080, 0xC0C0C0, 0x404040};
// The 15 pixels take palette entries 0 to 14 row by row, so (4, 2) uses 4 + 10 = 14, and swapped
// axes or rows would show. Two-colour pictures alternate black and white by x + y. Alpha is
// opaque, as Pixel is expected to return it.
uint32_t PatternPixel(int x, int y, bool twoColours) {
    return 0xFF000000u | kPalette[twoColours ? (x + y) % 2 : (x + 5 * y) % 16];
}

TEST(BitmapPictures, EveryLayoutDecodesToThePattern) {
    const char* files[] = {"bits1.bmp",          "bits4.bmp",   "bits8.bmp",       "bits24.bmp",
                           "bits24_topdown.bmp", "bits32.bmp",  "rle4.bmp",        "rle8.bmp",
                           "pattern.png",        "pattern.tga", "pattern_rle.tga", "pattern.tif"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        TBitmap bitmap;
        ASSERT_NO_THROW(bitmap.LoadFromFile(kPictures + name));
        ASSERT_EQ(bitmap.Width(), 5);
        ASSERT_EQ(bitmap.Height(), 3);
        bool two = std::string(name) == "bits1.bmp";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(bitmap.Pixel(x, y), PatternPixel(x, y, two)) << x << "," << y;
    }
}

// Reference decodes made with djpeg; ours must match them byte for byte.
TEST(BitmapPictures, JpegMatchesReferenceDecoder) {
    for (const char* base : {"quads", "quads_progressive", "quads_gray"}) {
        SCOPED_TRACE(base);
        TBitmap bitmap;
        ASSERT_NO_THROW(bitmap.LoadFromFile(kPictures + base + ".jpg"));
        std::string ref = ReadFileBytes(kPictures + base + ".ref.pnm");
        bool gray = ref.compare(0, 2, "P5") == 0;
        // The header length is found from the end: 256 pixels take 256 bytes in gray (P5) or 768
        // in colour, and what is left in front is the header.
        size_t header = ref.size() - 16 * 16 * (gray ? 1 : 3);
        ASSERT_EQ(bitmap.Width(), 16);
        ASSERT_EQ(bitmap.Height(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const auto* p =
                    reinterpret_cast<const uint8_t*>(ref.data()) + header + (y * 16 + x) * (gray ? 1 : 3);
                // Multiplying by 0x010101 copies the gray level into red, green and blue: 0x80
                // gives 0x808080.
                uint32_t want =
                    gray ? 0xFF000000u | p[0] * 0x010101u : 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
                ASSERT_EQ(bitmap.Pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(BitmapPictures, RoundTripThroughEveryWriter) {
    TBitmap source;
    source.LoadFromFile(kPictures + "bits24.bmp");
    for (const char* format : {"bmp", "png", "tif"}) {
        SCOPED_TRACE(format);
        std::string bytes = source.SaveToBytes(format);
        TBitmap back;
        // No hint is passed, so each writer's output must be recognised by its content.
        back.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_EQ(back.Width(), 5);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(back.Pixel(x, y), source.Pixel(x, y));
    }
    // JPEG is lossy: flat quadrants come back within a few levels.
    TBitmap quads;
    quads.LoadFromFile(kPictures + "quads.jpg");
    auto dir = std::filesystem::temp_directory_path() / ("kavro_bitmap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The upper-case extension has to select the JPEG writer too. The process id in the folder
    // name keeps parallel runs apart.
    std::string file = (dir / "Quads.JPG").string();
    quads.SaveToFile(file, 95);
    TBitmap back;
    back.LoadFromFile(file);
    ASSERT_EQ(back.Width(), 16);
    // Points 3 and 12 lie well inside the 8-pixel quadrants, away from their edges.
    for (int y : {3, 12})
        for (int x : {3, 12})
            for (int shift : {0, 8, 16}) {
                int a = (quads.Pixel(x, y) >> shift) & 0xFF, b = (back.Pixel(x, y) >> shift) & 0xFF;
                EXPECT_NEAR(a, b, 6);
            }
    std::filesystem::remove_all(dir);
}

TEST(BitmapPictures, RefusesWhatItCannotRead) {
    struct Case {
        std::string bytes, hint;
    } cases[] = {
        {ReadFileBytes(kPictures + "hostile_huge.bmp"), ""},
        {ReadFileBytes(kPictures + "hostile_negative.bmp"), ""},
        {"GIF89a\x01\x00\x01\x00", ""},
        {"", ""},
        {ReadFileBytes(kPictures + "quads.jpg").substr(0, 40), ""},
        {ReadFileBytes(kPictures + "pattern.png").substr(0, 30), ""},
        // Run-length coded TGA that ends before its last pixel.
        {ReadFileBytes(kPictures + "pattern_rle.tga").substr(0, 70), "tga"},
        {std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\x18\x20", 18), "TGA"},
    };
    for (const auto& c : cases) {
        TBitmap bitmap;
        // A size set beforehand makes it visible if a failed load resized the bitmap.
        bitmap.SetSize(2, 2);
        EXPECT_THROW(
            bitmap.LoadFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.hint),
            EPictureError);
        EXPECT_EQ(bitmap.Width(), 2); // unchanged
    }
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromFile(kPictures + "no_such_file.bmp"), EPictureError);
    EXPECT_THROW(bitmap.SaveToBytes("png"), EPictureError); // empty picture
    // The picture must not be empty here, or that alone would explain the exception.
    bitmap.SetSize(1, 1);
    EXPECT_THROW(bitmap.SaveToBytes("xyz"), EPictureError);
}

// A JPEG header that declares 60000 x 60000 pixels is refused before any
// pixel memory is taken, with an exception rather than the library's exit.
TEST(BitmapPictures, JpegSizeCheckedBeforeDecoding) {
    std::string bytes = ReadFileBytes(kPictures + "quads.jpg");
    // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow the
    // marker, so the height starts at 5 and the width at 7, high byte first: EA 60 is 60000.
    size_t sof = bytes.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    bytes[sof + 5] = char(0xEA), bytes[sof + 6] = char(0x60); // height 60000
    bytes[sof + 7] = char(0xEA), bytes[sof + 8] = char(0x60); // width 60000
    int w = 0, h = 0;
    ASSERT_TRUE(jpegcodec::ReadSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h));
    EXPECT_EQ(w, 60000);
    EXPECT_THROW(
        jpegcodec::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), TBitmap::MaxPixels),
        EJpegError);
    // Truncated data is an error too, never an exit.
    std::string full = ReadFileBytes(kPictures + "quads.jpg");
    std::string cut = full.substr(0, full.size() - 20);
    // Losing the last 20 bytes is tolerated and Decode returns; the four bytes below hold no frame
    // header at all and must throw.
    EXPECT_NO_THROW(jpegcodec::Decode(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), 1 << 20));
    EXPECT_THROW(jpegcodec::Decode(reinterpret_cast<const uint8_t*>("\xFF\xD8\xFF\xFF"), 4, 1 << 20),
                 EJpegError);
}

TEST(BitmapPictures, BmpFileLengthOfHostileHeaders) {
    std::string bytes = ReadFileBytes(kPictures + "bits24.bmp");
    auto length = [](const std::string& b) {
        return BmpFileLength(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    };
    EXPECT_EQ(length(bytes), static_cast<int64_t>(bytes.size()));
    std::string huge = bytes;
    // width and height 0x7FFFFFFF, 32 bits, no image size: the sum must not overflow
    for (int at : {18, 22})
        huge[at] = '\xff', huge[at + 1] = '\xff', huge[at + 2] = '\xff', huge[at + 3] = '\x7f';
    // With the image size zero, the length has to come from the dimensions: 4 * 2147483647 *
    // 2147483647 is about 1.8e19, more than int64 can hold. A wrapped product could look like a
    // small, believable length, hence the check for 0 or more than 2^40.
    huge[28] = 32, huge[34] = huge[35] = huge[36] = huge[37] = 0;
    int64_t n = length(huge);
    EXPECT_TRUE(n == 0 || n > int64_t(1) << 40);
    huge[28] = char(0xff), huge[29] = char(0xff); // 65535 bits a pixel is no BMP
    EXPECT_EQ(length(huge), 0);
}

// A signature in the bytes outranks the hint, so BM with x.png is a bmp. TGA has no signature at
// its start and needs the hint, whose extension is read without regard to case and from the last
// path part, so a folder named dir.tga does not count. The TIFF signatures carry an explicit
// length because a NUL would end a plain literal.
TEST(BitmapPictures, DetectsFormatByContentAndHint) {
    struct Case {
        std::string bytes, hint, want;
    } cases[] = {{"BM....", "x.png", "bmp"},
                 {"\xFF\xD8\xFF\xE0", "", "jpeg"},
                 {"\x89PNG\r\n\x1a\n", "", "png"},
                 {std::string("II*\0", 4), "", "tiff"},
                 {std::string("MM\0*", 4), "", "tiff"},
                 {"\0\0\2", "C:\\Pics\\SKY.TGA", "tga"},
                 {"\0\0\2", ".tga", "tga"},
                 {"\0\0\2", "dir.tga\\file", ""},
                 {"\0\0\2", "", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(
            TBitmap::DetectFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.hint),
            c.want)
            << c.hint;
}

} // namespace
