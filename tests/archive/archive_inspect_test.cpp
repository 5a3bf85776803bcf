/*
 * Tests the built kavro-inspect program from outside, through the shell. RunInspect starts it and
 * returns its exit status and printed text, and the tests compare these with the files found on
 * disk afterwards. The last test also looks at which libraries the program is linked to and at
 * commands outside the archive code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "ArchiveTestUtil.h"
#include "foundation/archive/Compress.h"

using namespace archive_test;
namespace fs = std::filesystem;

namespace {
// The status is -1 when the program could not be started or did not exit normally, which no
// expected exit code equals.
struct RunResult {
    int status;
    std::string out;
};

// Error output is merged into the text, so messages on either stream can be checked. The arguments
// go to the shell as they are, so a path with a blank in it would be split.
RunResult RunInspect(const std::string& args) {
    std::string cmd = std::string(KAVRO_INSPECT) + " " + args + " 2>&1";
    RunResult r{-1, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    // Reads up to the end of the output before pclose; closing earlier could stop the program in
    // the middle of writing.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
} // namespace

TEST(ArchiveInspect, UnzipListsMembersAndStatus) {
    fs::path dir = fs::temp_directory_path() / ("kavro-inspect-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each member gets a line with its name and result code, followed by the total.
    RunResult ok = RunInspect("unzip " KAVRO_TEST_DATA "/archive/python_stream.zip " + (dir / "a").string());
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "stream_deflated.txt 0\nstream_stored.bin 0\nextracted 2 of 2\n");

    std::string bad = (dir / "bad.zip").string();
    WriteFileBytes(bad, MakeZip({{"good.txt", "g"}, {"../escape.txt", "e"}, {"later.txt", "l"}}));
    RunResult refused = RunInspect("unzip " + bad + " " + (dir / "b").string());
    EXPECT_EQ(refused.status, 1);
    // The refused name ends the walk, so later.txt gets no line, yet the total still counts all
    // three members. The code -13 is the extraction's refusal, while the program itself exits with
    // 1.
    EXPECT_EQ(refused.out, "good.txt 0\n../escape.txt -13\nextracted 1 of 3\n");
    fs::remove_all(dir);
}

TEST(ArchiveInspect, ExpandWritesTheOriginal) {
    fs::path dir = fs::temp_directory_path() / ("kavro-expand-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string text = SampleText(100000);
    for (auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
        std::string packed = PackContainer(text, mode);
        WriteFileBytes((dir / "scene.rdc").string(), packed);
        RunResult r = RunInspect("expand " + (dir / "scene.rdc").string() + " " + (dir / "out.rd").string());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(ReadFileBytes((dir / "out.rd").string()) == text);
        // A truncated container fails, and leaves no output behind: neither a
        // partial file nor its temporary, and an earlier file stays whole.
        std::string cut = packed.substr(0, packed.size() / 2);
        WriteFileBytes((dir / "cut.RSC").string(), cut);
        // The first attempt writes to a name that does not exist and the second to the good out.rd
        // of this round. Together they show that a failure neither creates an output nor replaces
        // one.
        r = RunInspect("expand " + (dir / "cut.RSC").string() + " " + (dir / "out2.rd").string());
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(dir / "out2.rd"));
        r = RunInspect("expand " + (dir / "cut.RSC").string() + " " + (dir / "out.rd").string());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ReadFileBytes((dir / "out.rd").string()) == text);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir))
            files += e.is_regular_file();
        // The second mode writes over the same names, so the count is 3 in both rounds. A leftover
        // temporary would make it 4.
        EXPECT_EQ(files, 3u) << "scene.rdc, cut.RSC and out.rd only";
    }
    fs::remove_all(dir);
}

// Unpacking runs on the archive code alone: the program loads none of the libraries the scene needs (Qt,
// GL, sound, downloads), whose loading alone took longer than unpacking a package; the other commands
// are handed on to the scene program and answer as before.
TEST(ArchiveInspect, ArchiveCommandsLoadNoSceneLibraryAndTheRestAreHandedOn) {
    RunResult libraries{-1, ""};
    {
        FILE* p = ::popen(("ldd " + std::string(KAVRO_INSPECT)).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            libraries.out.append(buf, n);
        ::pclose(p);
    }
    // Without this check an ldd that printed nothing would let the searches below pass, as they
    // only ask that names are absent.
    ASSERT_NE(libraries.out.find("libc.so"), std::string::npos) << libraries.out;
    for (const char* scene : {"Qt6", "libGL", "libEGL", "openal", "curl", "jpeg"})
        EXPECT_EQ(libraries.out.find(scene), std::string::npos) << scene << " in\n" << libraries.out;
    RunResult usage = RunInspect("no-such-command");
    // An unknown command answers with the usage text and status 2, apart from the 1 of a failed
    // extraction.
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.out.find("usage: kavro-inspect read FILE"), std::string::npos) << usage.out;
    RunResult read = RunInspect("read " KAVRO_TEST_DATA "/scenes/small.rd");
    EXPECT_EQ(read.status, 0);
    // rfind with position 0 tests for a prefix, so the answer has to begin with these words.
    EXPECT_EQ(read.out.rfind("ok ProjectClass", 0), 0u) << read.out;
}
