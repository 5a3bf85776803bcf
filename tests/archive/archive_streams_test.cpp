/*
 * Checks the file streams on real files in a temporary folder: line reading, creating, resizing
 * and copying with TZvFileStream, and the forward-only TZvAsyncFileReadStream. The fixture's Write
 * puts down the input and returns the path that the stream constructors take. Streams are local to
 * each test body and so are closed before TearDown removes the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "ArchiveTestUtil.h"
#include "foundation/archive/AsyncFileReadStream.h"
#include "foundation/archive/ZvStream.h"

using namespace archive_test;
namespace fs = std::filesystem;

class ArchiveStreams : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kavro-streams-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string p = (dir / name).string();
        WriteFileBytes(p, bytes);
        return p;
    }
    fs::path dir;
};

TEST_F(ArchiveStreams, ReadLineSplitsOnCarriageReturns) {
    TZvFileStream f(Write("lines.txt", "abc\r\n\r\nxyz"), 0);
    std::string line;
    std::vector<std::string> lines;
    while (!f.IsEOF()) {
        f.ReadLine(line);
        lines.push_back(line);
    }
    // The line feed after each carriage return is swallowed, an empty line is kept, and the last
    // line counts although no carriage return ends it.
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "", "xyz"}));
    // More than 1,000 characters continue as the next line.
    TZvFileStream g(Write("long.txt", std::string(1500, 'a') + "\r\n"), 0);
    g.ReadLine(line);
    EXPECT_EQ(line.size(), 1000u);
    g.ReadLine(line);
    EXPECT_EQ(line.size(), 500u);
}

TEST_F(ArchiveStreams, FileStreamCreatesWritesAndCopies) {
    std::string path = (dir / "made.bin").string();
    {
        // The inner scope closes the stream before the file is read back.
        TZvFileStream f(path, TZvFileStream::fmCreate);
        f.WriteString("hello world");
        EXPECT_EQ(f.GetSize(), 11);
        f.SetSize(5);
        EXPECT_EQ(f.GetSize(), 5);
    }
    EXPECT_EQ(ReadFileBytes(path), "hello");
    TZvFileStream src(path, 0);
    // The position of 3 is there to be ignored: a copy with count 0 starts over at the beginning
    // and so returns 5, not 2.
    src.Seek(3, TSeekOrigin::soBeginning);
    TZvFileStream dst((dir / "copy.bin").string(), TZvFileStream::fmCreate);
    // Count 0 copies the whole source from its start.
    EXPECT_EQ(dst.CopyFrom(src, 0), 5);
    EXPECT_EQ(ReadFileBytes((dir / "copy.bin").string()), "hello");
    EXPECT_THROW(TZvFileStream((dir / "missing").string(), 0), EStreamError);
    char buf[4];
    // ReadBuffer has to fill the whole request; after the copy the source has fewer than 4 bytes
    // left, so it raises.
    EXPECT_THROW(src.ReadBuffer(buf, 4), EStreamError);
}

TEST_F(ArchiveStreams, ReadAheadDeliversEveryByteOnce) {
    const int64_t mb = TZvAsyncFileReadStream::kBufferSize;
    // The sizes lie on the buffer edges: nothing, one byte, exactly one and two buffers, and many
    // buffers with 7 bytes over.
    for (int64_t size : {int64_t(0), int64_t(1), mb, 2 * mb, 25 * mb + 7}) {
        SCOPED_TRACE(size);
        std::string data = SampleRandom(static_cast<size_t>(size), static_cast<uint32_t>(size));
        TZvAsyncFileReadStream s(Write("ra.bin", data));
        EXPECT_EQ(s.Size(), size);
        std::string got;
        std::vector<char> buf(300000);
        int64_t n;
        if (size == 0) {
            // For an empty file even asking for the position raises.
            EXPECT_THROW(s.Seek(0, TSeekOrigin::soCurrent), EStreamError);
        }
        while ((n = s.Read(buf.data(), static_cast<int64_t>(buf.size()))) > 0) {
            got.append(buf.data(), static_cast<size_t>(n));
            // A seek by 0 from the current position is how the position is asked for; it has to
            // follow the bytes delivered, not those read ahead.
            EXPECT_EQ(s.Seek(0, TSeekOrigin::soCurrent), static_cast<int64_t>(got.size()));
        }
        EXPECT_EQ(s.Read(buf.data(), 10), 0);
        EXPECT_TRUE(got == data);
    }
    TZvAsyncFileReadStream s(Write("x.bin", "abc"));
    // Moving the position and writing are both refused.
    EXPECT_THROW(s.Seek(1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_THROW(s.Write("a", 1), EStreamError);
    // A missing file does not raise in the constructor; it reads as empty.
    TZvAsyncFileReadStream missing((dir / "nothing").string());
    char c;
    EXPECT_EQ(missing.Read(&c, 1), 0);
}
