/*
 * Tests extraction from zip archives end to end: the directory walk, name and link checks, limits,
 * reports, callbacks, cancelling and error texts. Archives come from fixtures or are crafted in
 * memory by MakeZip, and the fixture's Unzip helper extracts them below a folder of the test's
 * own. Results are judged by the return code, which is a member count on success, by the sequence
 * of reports and by what lies on disk. Limits, the no-recurse switch and the debug sink are shared
 * settings, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>
#include <sys/stat.h>

#include "ArchiveTestUtil.h"
#include "foundation/archive/Unzip.h"
#include "foundation/archive/ZvUnzip.h"
#include "platform/DebugLog.h"

using namespace archive_test;
namespace fs = std::filesystem;

namespace {
const std::string kFixtures = KAVRO_TEST_DATA "/archive/";
} // namespace

class ArchiveUnzip : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        root = fs::temp_directory_path() / ("kavro-unzip-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The target folder is named but not created, so a test can tell whether an extraction
        // made it.
        out = (root / "out").string();
    }
    // Owner rights are added back before deleting, because a test may leave files without write
    // permission.
    void TearDown() override {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string p = (root / name).string();
        WriteFileBytes(p, bytes);
        return p;
    }
    // Unzips and collects the reports as (retcode, status, file) lines.
    int32_t Unzip(const std::string& zip, std::vector<std::pair<int32_t, ReportRec>>* reports = nullptr,
                  const std::string& spec = "*.*") {
        // No question callback is given, so existing files are not asked about.
        return UnzipMatching(
            zip, out, spec, {},
            [&](int32_t code, pReportRec rec) {
                // The record is copied, since the pointer is only handed to the callback while the
                // report is made.
                if (reports) reports->push_back({code, *rec});
            },
            nullptr);
    }
    fs::path root;
    std::string out;
};

namespace {
// Every member as `unzip -p` gives it: the external check of what we write.
std::map<std::string, std::string> InfoZipContents(const std::string& zip) {
    // The name list and the member scratch file are written beside the archive, so its folder has
    // to be writable.
    std::map<std::string, std::string> files;
    std::string list = zip + ".list";
    std::string cmd = "unzip -Z1 '" + zip + "' > '" + list + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string names = ReadFileBytes(list);
    size_t start = 0;
    while (start < names.size()) {
        size_t nl = names.find('\n', start);
        std::string name = names.substr(start, nl - start);
        start = nl + 1;
        // Names that end in a slash are folders and have no content to compare.
        if (name.empty() || name.back() == '/') continue;
        std::string tmp = zip + ".member";
        std::string p = "unzip -p '" + zip + "' '" + name + "' > '" + tmp + "'";
        EXPECT_EQ(std::system(p.c_str()), 0);
        files[name] = ReadFileBytes(tmp);
    }
    return files;
}

} // namespace

TEST_F(ArchiveUnzip, FixturesMatchInfoZip) {
    // Info-ZIP and zipfile archives: folders, stored and deflated members, comments,
    // and data descriptors with and without their signature.
    for (const char* name : {"infozip.zip", "infozip_stream.zip", "python.zip", "python_stream.zip"}) {
        SCOPED_TRACE(name);
        // Without this, files of the previous archive could pass for those of the current one.
        fs::remove_all(out);
        const std::string zip = kFixtures + name;
        auto expected = InfoZipContents(zip);
        int32_t r = Unzip(zip);
        ZipDirectory walker;
        ASSERT_EQ(OpenZipDirectory(zip, walker), kZipOk);
        int32_t entries = 0;
        // The first entry is already loaded when opening succeeds, so counting starts before the
        // first NextZipEntry.
        for (int32_t n = kZipOk; n == kZipOk; n = NextZipEntry(walker))
            ++entries;
        // The return value counts folder entries too, as the walker does, and so can exceed the
        // number of files compared.
        EXPECT_EQ(r, entries);
        for (const auto& [member, bytes] : expected) {
            std::string got = ReadFileBytes(out + "/" + member);
            EXPECT_EQ(got.size(), bytes.size()) << member;
            EXPECT_TRUE(got == bytes) << member;
        }
        if (std::string(name) == "infozip.zip") {
            EXPECT_TRUE(fs::is_directory(out + "/empty_dir"));
        }
    }
}

// Shrink and implode are old methods; these archives go through the whole extraction, where the
// name's letter case is kept as the archive has it.
TEST_F(ArchiveUnzip, LegacyMethodsExtract) {
    const std::string dir = KAVRO_TEST_DATA "/legacyzip/";
    const std::string expected = ReadFileBytes(dir + "first.txt");
    EXPECT_EQ(Unzip(dir + "shrink.zip"), 1);
    EXPECT_EQ(ReadFileBytes(out + "/FIRST.TXT"), expected);
    EXPECT_EQ(Unzip(dir + "implode.zip"), 1);
    EXPECT_EQ(ReadFileBytes(out + "/first.txt"), expected);
}

TEST_F(ArchiveUnzip, UnsafeNamesAreRefusedAndReported) {
    struct Case {
        const char* name;
        const char* escape; // what must not appear
        const char* why;    // the refusal the user is shown
    } cases[] = {
        {"../evil.txt", "evil.txt",
         "The member \"../evil.txt\" was refused: its name leaves the target folder."},
        {"/tmp/abs.txt", "abs.txt", "The member \"/tmp/abs.txt\" was refused: its name is an absolute path."},
        {"C:/drive.txt", "drive.txt", "its name begins with a drive letter."},
        {"c:drive2.txt", "drive2.txt", "its name begins with a drive letter."},
        {"a//b.txt", "a/b.txt", "its name has an empty folder part."},
        {"dir\\..\\..\\up.txt", "up.txt",
         "The member \"dir/../../up.txt\" was refused: its name leaves the target folder."},
        {"ctl\x01name.txt", "ctl\x01name.txt",
         "The member \"ctl\\x01name.txt\" was refused: its name holds a control character."},
        {"del\x7Fname.txt", "del\x7Fname.txt",
         "\"del\\x7Fname.txt\" was refused: its name holds a control character."},
        {"tab\tname.txt", "tab\tname.txt", "its name holds a control character."},
        {"\\rooted.txt", "rooted.txt", "its name is an absolute path."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        // The good member comes first, so its file must exist although the call as a whole returns
        // kZipRefused.
        std::string zip = Write("crafted.zip", MakeZip({{"ok.txt", "fine"}, {c.name, "payload"}}));
        std::vector<std::pair<int32_t, ReportRec>> reports;
        EXPECT_EQ(Unzip(zip, &reports), kZipRefused);
        EXPECT_NE(UnzipRefusal().find(c.why), std::string::npos) << UnzipRefusal();
        bool reported = false;
        for (auto& [code, rec] : reports)
            if (code == kZipRefused && rec.Status == kUnzipFailure) reported = true;
        EXPECT_TRUE(reported);
        EXPECT_EQ(ReadFileBytes(out + "/ok.txt"), "fine");
        // Looks both beside the target folder, where a climbing name would land, and inside it,
        // where a name trimmed to something harmless would.
        EXPECT_FALSE(fs::exists(root / c.escape));
        EXPECT_FALSE(fs::exists(fs::path(out) / c.escape));
    }
}

TEST_F(ArchiveUnzip, SymbolicLinksAreNeverFollowed) {
    fs::create_directories(out);
    fs::create_directories(root / "outside");
    // Two links are planted, one in the place of a folder and one in the place of the file itself.
    // Both the path and its last part therefore have to be opened without following links.
    fs::create_directory_symlink(root / "outside", fs::path(out) / "link");
    WriteFileBytes((root / "outside" / "victim.txt").string(), "original");
    fs::create_symlink(root / "outside" / "victim.txt", fs::path(out) / "file_link");
    for (const char* name : {"link/new.txt", "file_link"}) {
        SCOPED_TRACE(name);
        std::string zip = Write("links.zip", MakeZip({{name, "attack"}}));
        // A planted link is a write error, not a refusal: the member's name is acceptable and only
        // the disk stands in the way.
        EXPECT_EQ(Unzip(zip), kZipWriteError);
    }
    EXPECT_FALSE(fs::exists(root / "outside" / "new.txt"));
    EXPECT_EQ(ReadFileBytes((root / "outside" / "victim.txt").string()), "original");
}

TEST_F(ArchiveUnzip, ReadOnlyFilesAreNotOverwritten) {
    fs::create_directories(out);
    std::string target = out + "/locked.txt";
    WriteFileBytes(target, "keep");
    ::chmod(target.c_str(), 0444);
    std::string zip = Write("ro.zip", MakeZip({{"locked.txt", "replace"}}));
    // access succeeds for the superuser in spite of mode 0444, and then the content is left open.
    // The mode is checked in both cases.
    if (::access(target.c_str(), W_OK) == 0) {
        // Rights that ignore file modes may write, but the protection stays.
        Unzip(zip);
    } else {
        EXPECT_EQ(Unzip(zip), kZipWriteError);
        EXPECT_EQ(ReadFileBytes(target), "keep");
    }
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(ArchiveUnzip, CrcFailureDeletesTheFileAndEndsTheWalk) {
    // The fifth field of a crafted member makes its stored CRC wrong.
    std::string zip =
        Write("crc.zip", MakeZip({{"a.txt", "first"}, {"b.txt", "second", 0, 0, true}, {"c.txt", "third"}}));
    std::vector<std::pair<int32_t, ReportRec>> reports;
    EXPECT_EQ(Unzip(zip, &reports), kZipCrcError);
    EXPECT_EQ(ReadFileBytes(out + "/a.txt"), "first");
    EXPECT_FALSE(fs::exists(out + "/b.txt"));
    EXPECT_FALSE(fs::exists(out + "/c.txt"));
    ASSERT_FALSE(reports.empty());
    // A CRC error ends the walk, but the closing report for the archive is still made.
    EXPECT_EQ(reports.back().first, kUnzipZipDone);
}

TEST_F(ArchiveUnzip, StoredMemberIsWrittenInWindowPieces) {
    std::string data = SampleRandom(70000);
    std::string zip = Write("big.zip", MakeZip({{"big.bin", data}}));
    std::vector<std::pair<int32_t, ReportRec>> reports;
    EXPECT_EQ(Unzip(zip, &reports), 1);
    std::vector<int32_t> pieces;
    for (auto& [code, rec] : reports)
        if (rec.Status == kUnzipContinue) pieces.push_back(code);
    // In a continue report the code is the number of bytes just written: 32,768 + 32,768 + 4,464 =
    // 70,000.
    EXPECT_EQ(pieces, (std::vector<int32_t>{32768, 32768, 4464}));
    std::vector<int32_t> codes;
    for (auto& r : reports)
        if (r.second.Status != kUnzipContinue) codes.push_back(r.first);
    // Without the progress pieces, a single good member gives exactly this order of reports.
    EXPECT_EQ(codes, (std::vector<int32_t>{kUnzipNewZip, kUnzipBegin, kUnzipCompleted, kUnzipZipDone}));
    EXPECT_EQ(ReadFileBytes(out + "/big.bin"), data);
}

TEST_F(ArchiveUnzip, DescriptorsWithAndWithoutSignature) {
    // Stored members whose sizes follow the data: the central directory gives them.
    std::string zip = Write("dd.zip", MakeZip({{"a.bin", SampleRandom(5000), 0, 0, false, true}}));
    EXPECT_EQ(Unzip(zip), 1);
    // SampleRandom returns the same bytes for the same size, so a second call rebuilds the
    // expected content.
    EXPECT_EQ(ReadFileBytes(out + "/a.bin"), SampleRandom(5000));
}

TEST_F(ArchiveUnzip, CapsRefuseOversizedPackages) {
    // The limits stay in force until they are set again, so the old ones are kept and restored at
    // the end.
    TUnzipLimits saved = GetUnzipLimits();
    // The fields are member count, total size and ratio. Three members pass a count limit of 3 and
    // fail one of 2. The stored members have a ratio of 1, so a ratio limit of 50 does not touch
    // them.
    struct Case {
        TUnzipLimits limits;
        int32_t expected;
    } cases[] = {
        {{2, saved.MaxTotalSize, saved.MaxRatio}, kZipRefused},
        {{3, saved.MaxTotalSize, saved.MaxRatio}, 3},
        {{saved.MaxMembers, 10000, saved.MaxRatio}, kZipRefused},
        // The members declare 20,002 bytes: exactly the limit is allowed.
        {{saved.MaxMembers, 20001, saved.MaxRatio}, kZipRefused},
        {{saved.MaxMembers, 20002, saved.MaxRatio}, 3},
        {{saved.MaxMembers, saved.MaxTotalSize, 50}, 3},
        {saved, 3},
    };
    std::string crafted =
        Write("caps.zip", MakeZip({{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", std::string(20000, 'x')}}));
    for (const auto& c : cases) {
        fs::remove_all(out);
        SetUnzipLimits(c.limits);
        EXPECT_EQ(Unzip(crafted), c.expected);
    }
    // 200,000 zero bytes deflate to about 200 bytes: a ratio near 1,000.
    SetUnzipLimits({saved.MaxMembers, saved.MaxTotalSize, 50});
    fs::remove_all(out);
    EXPECT_EQ(Unzip(kFixtures + "infozip_stream.zip"), kZipRefused);
    // The member that breaks the ratio must not leave a partial file.
    EXPECT_FALSE(fs::exists(out + "/textures/sub/zeros.raw"));
    SetUnzipLimits(saved);
}

TEST_F(ArchiveUnzip, MatchesFileSpecRules) {
    // "*.*" and an empty spec also match names without a dot. Case is ignored, and both wildcards
    // match a separator, so "*" reaches into folders.
    struct Case {
        const char* spec;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},      {"", "x", true},
        {"*.TXT", "notes.txt", true}, {"*.txt", "notes.bin", false},
        {"a?b", "a/b", true},         {"a?b", "a\\b", true},
        {"*", "any/thing", true},     {"maps\\*", "maps\\x.rd", true},
        {"x*y", "xaay", true},        {"x*y", "xaaz", false},
        {"abc", "ab", false},         {"ab", "abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileSpec(c.spec, c.name), c.match) << c.spec << " " << c.name;
}

TEST_F(ArchiveUnzip, IsZipFileNeedsADotAndNoExe) {
    std::string bytes = MakeZip({{"a.txt", "a"}});
    // The same bytes are a zip file or not depending on the name: it needs a dot and must not
    // contain ".exe". The content decides as well, as plain.txt shows.
    EXPECT_TRUE(IsZipFile(Write("pkg.zip", bytes)));
    EXPECT_FALSE(IsZipFile(Write("pkgzip", bytes)));
    EXPECT_FALSE(IsZipFile(Write("setup.exe.zip", bytes)));
    EXPECT_FALSE(IsZipFile(Write("plain.txt", "hello")));
    fs::create_directories(root / "folder.zip");
    EXPECT_FALSE(IsZipFile((root / "folder.zip").string() + "/"));
    // The name rule holds for extraction too. An empty archive or target path is reported as a
    // missing parameter instead.
    EXPECT_EQ(UnzipMatching(Write("notzip", bytes), out, "*.*", {}, {}, nullptr), kZipNotZip);
    EXPECT_EQ(UnzipMatching("", out, "*.*", {}, {}, nullptr), kZipMissingParameter);
    EXPECT_EQ(UnzipMatching(Write("p.zip", bytes), "", "*.*", {}, {}, nullptr), kZipMissingParameter);
}

TEST_F(ArchiveUnzip, EndRecordFoundBehindLongComments) {
    // The end record is 22 bytes, so a comment of 4,074 just fits a 4,096-byte window, and 65,000
    // is close to the limit of the 16-bit length field.
    for (size_t len : {size_t(0), size_t(4000), size_t(4074), size_t(5000), size_t(65000)}) {
        SCOPED_TRACE(len);
        std::string zip = Write("c.zip", MakeZip({{"a.txt", "abc"}}, std::string(len, 'c')));
        ZipDirectory w;
        EXPECT_EQ(OpenZipDirectory(zip, w), kZipOk);
        EXPECT_EQ(w.Name, "a.txt");
    }
    // The file begins like a zip but has no end record, which is a bad directory and not "not a
    // zip file".
    EXPECT_EQ(UnzipMatching(Write("broken.zip", "PK\x03\x04 but nothing else"), out, "*.*", {}, {}, nullptr),
              kZipBadDirectory);
}

TEST_F(ArchiveUnzip, ExtractionIntoAStreamAppends) {
    std::string zip = Write("m.zip", MakeZip({{"dir/a.txt", "alpha"}, {"b.txt", "beta"}}));
    TMemoryStream stream(std::string("head:"));
    TZvUnzip unzip;
    unzip.ZipFileName = zip;
    unzip.FilesToExtract = "b.txt";
    // With a stream as the target no folder is needed, and the member's bytes go behind what the
    // stream already holds.
    unzip.TargetStream = &stream;
    EXPECT_EQ(unzip.Unzip(), 1);
    EXPECT_EQ(stream.AsString(), "head:beta");
    unzip.TargetStream = nullptr;
    // With the stream taken away and no folder set there is nowhere to write.
    EXPECT_EQ(unzip.Unzip(), kZipMissingParameter);
    EXPECT_STREQ(TZvUnzip::ErrorText(kZipCrcError).c_str(), "Error in CRC");
    EXPECT_STREQ(TZvUnzip::ErrorText(12345).c_str(), "Unknown Error");
    // A refusal has no text of its own here and shares the one for a bad header.
    EXPECT_STREQ(TZvUnzip::ErrorText(kZipRefused).c_str(), "Error in zip header");
}

TEST_F(ArchiveUnzip, QuestionCanDeclineAnExistingFile) {
    fs::create_directories(out);
    WriteFileBytes(out + "/a.txt", "old");
    std::string zip = Write("q.zip", MakeZip({{"a.txt", "new"}}));
    std::vector<std::pair<int32_t, ReportRec>> reports;
    int32_t r = UnzipMatching(
        zip, out, "*.*", [](pReportRec) { return false; },
        [&](int32_t code, pReportRec rec) {
            reports.push_back({code, *rec});
        },
        nullptr);
    // A declined member still counts as handled, so the result is 1 although nothing was written.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ReadFileBytes(out + "/a.txt"), "old");
    bool declined = false;
    // Method 9 in a continue report marks the member the question callback turned down.
    for (auto& [code, rec] : reports)
        if (rec.Method == 9 && rec.Status == kUnzipContinue) declined = true;
    EXPECT_TRUE(declined);
}

TEST_F(ArchiveUnzip, NoRecurseFlattensAndSkipsFolders) {
    std::string zip = Write("n.zip", MakeZip({{"deep/", ""}, {"deep/er/x.txt", "x"}}));
    // The switch outlives the call and returns its old value, which is put back before the checks.
    bool was = SetNoRecurse(true);
    std::vector<std::pair<int32_t, ReportRec>> reports;
    // Both entries count, although the folder is skipped and the file loses its path.
    EXPECT_EQ(Unzip(zip, &reports), 2);
    SetNoRecurse(was);
    EXPECT_EQ(ReadFileBytes(out + "/x.txt"), "x");
    EXPECT_FALSE(fs::exists(out + "/deep"));
    for (auto& r : reports)
        EXPECT_FALSE(r.second.IsDirectory && r.second.Status == kUnzipBegin);
}

TEST_F(ArchiveUnzip, CancelFlagAbortsALargeMember) {
    std::string data = SampleRandom(400000);
    std::string zip = Write("cancel.zip", MakeZip({{"big.bin", data}}));
    // The flag is set before the call, so extraction has to stop at its first check and leave no
    // partial file.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(UnzipMatching(zip, out, "*.*", {}, {}, nullptr, &cancel), kZipAborted);
    EXPECT_FALSE(fs::exists(out + "/big.bin"));
    int calls = 0;
    // The progress callback aborts by setting its argument below zero, here on the third call. The
    // count must stay at 3: after the abort the callback is not called again.
    EXPECT_EQ(UnzipMember(zip, out, "big.bin", 0, [&](int32_t& p) { p = ++calls == 3 ? -1 : p; }),
              kZipAborted);
    EXPECT_EQ(calls, 3);
}

TEST_F(ArchiveUnzip, UnsupportedAndEncryptedMembers) {
    // The third field is the flags and the fourth the method. Method 12 is one the decoder does
    // not know, and flag bit 0 marks an encrypted member.
    CraftedMember bzip{"a.bz2", "xx", 0, 12};
    CraftedMember secret{"s.txt", "xx", 1, 0};
    EXPECT_EQ(Unzip(Write("u.zip", MakeZip({bzip}))), kZipUnsupported);
    EXPECT_EQ(Unzip(Write("e.zip", MakeZip({secret}))), kZipEncrypted);
    EXPECT_FALSE(fs::exists(out + "/a.bz2"));
}

TEST_F(ArchiveUnzip, ViewListsMembersAndSizes) {
    std::string zip = Write("v.zip", MakeZip({{"a.txt", "abc"}, {"d/", ""}, {"d/b.txt", "hello"}}));
    std::vector<std::string> names;
    int32_t last = 0;
    EXPECT_EQ(ViewZipEntries(zip, "*.*",
                             [&](int32_t code, pReportRec rec) {
                                 if (rec->Status == kUnzipContinue) names.push_back(rec->FileName);
                                 last = code;
                             }),
              3);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "d/", "d/b.txt"}));
    // The closing report of a listing carries the number of entries, folders included.
    EXPECT_EQ(last, 3);
    int64_t compressed = 0;
    // 3 + 5 bytes, as the folder adds nothing. The members are stored, so the compressed total is
    // the same.
    EXPECT_EQ(ZipContentSizes(zip, compressed), 8);
    EXPECT_EQ(compressed, 8);
    std::string plain = Write("plain.dat", "0123456789");
    // A file that is not a zip counts as its own length for both sizes.
    EXPECT_EQ(ZipContentSizes(plain, compressed), 10);
    EXPECT_EQ(compressed, 10);
}

TEST_F(ArchiveUnzip, SecondExtractionWhileOneRunsIsRefused) {
    std::string zip = Write("busy.zip", MakeZip({{"big.bin", SampleRandom(200000)}}));
    int32_t inner = 0;
    EXPECT_EQ(UnzipMember(zip, out, "big.bin", 0,
                          [&](int32_t&) {
                              // Starts a second extraction from inside the first one's progress
                              // callback, once, while inner is still 0. The inner call must be
                              // turned away without disturbing the outer one, whose file is
                              // compared below.
                              if (!inner) inner = UnzipMember(zip, out, "again.bin", 0);
                          }),
              kZipOk);
    EXPECT_EQ(inner, kZipInUse);
    EXPECT_EQ(ReadFileBytes(out + "/big.bin"), SampleRandom(200000));
}

// The guard is against re-entry from a callback: an extraction on another thread is none.
TEST_F(ArchiveUnzip, AnExtractionOnAnotherThreadIsNoReentry) {
    std::string zip = Write("busy.zip", MakeZip({{"big.bin", SampleRandom(200000)}}));
    std::string other = Write("other.zip", MakeZip({{"other.bin", "other"}}));
    const std::string elsewhere = (root / "elsewhere").string();
    // The value 1 means the second extraction has not run yet, so later progress calls do not
    // start another.
    int32_t beside = 1;
    EXPECT_EQ(UnzipMember(zip, out, "big.bin", 0,
                          [&](int32_t&) {
                              if (beside == 1)
                                  std::thread([&] {
                                      // The thread is joined inside the callback, so the first
                                      // extraction is certain to be in progress for the whole of
                                      // the second.
                                      beside = UnzipMember(other, elsewhere, "other.bin", 0);
                                  }).join();
                          }),
              kZipOk);
    EXPECT_EQ(beside, kZipOk);
    EXPECT_EQ(ReadFileBytes(elsewhere + "/other.bin"), "other");
}

namespace {
// Kept global because the sink is a plain function, which cannot carry a reference to a local
// list. No lock guards it, so lines are expected from one thread.
std::vector<std::string> gDebugLines;
void CaptureDebugLine(const std::string& line) {
    gDebugLines.push_back(line);
}

// Debug lines of one call, with the sink restored afterwards.
struct DebugCapture {
    DebugCapture() {
        // The lines of an earlier capture are dropped here, not in the destructor, so each capture
        // starts empty.
        gDebugLines.clear();
        platform::SetDebugSink(&CaptureDebugLine);
    }
    ~DebugCapture() { platform::SetDebugSink(nullptr); }
    bool Saw(const std::string& text) const {
        for (const auto& l : gDebugLines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
} // namespace

TEST_F(ArchiveUnzip, ErrorTextOfEveryCode) {
    // Success, positive values and the gaps between the ranges, such as -15, -99 and -1006, share
    // the unknown text. The progress texts are returned with their %s still in place.
    const std::pair<int32_t, const char*> texts[] = {
        {0, "Unknown Error"},
        {-1, "Error in CRC"},
        {-2, "Error writing"},
        {-3, "Error reading"},
        {-4, "Error in Zip file"},
        {-5, "User Abort"},
        {-6, "Error option not supported"},
        {-7, "Error encrypted"},
        {-8, "Error in usage"},
        {-9, "Error in zip format"},
        {-10, "Error, no more items"},
        {-11, "Error, file error"},
        {-12, "Error, not a zip file"},
        {-13, "Error in zip header"},
        {-14, "Error, can't open zip file"},
        {-100, "Error, serious error"},
        {-500, "Error, missing parameter"},
        {-1000, "beginning the unzip process; %s"},
        {-1001, "continuing the unzip process; %s"},
        {-1002, "completed the unzip process; %s"},
        {-1003, "failure in unzipping file; %s"},
        {-1004, "starting with a new ZIP file; %s"},
        {-1005, "completed this ZIP file; %s"},
        {1, "Unknown Error"},
        {-15, "Unknown Error"},
        {-99, "Unknown Error"},
        {-1006, "Unknown Error"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(TZvUnzip::ErrorText(code), text) << code;
}

TEST_F(ArchiveUnzip, FatalFailuresReportSeriousAndEndWithoutTheEndReport) {
    std::string badHeader = MakeZip({{"a.txt", "first"}, {"b.txt", "second"}});
    // a.txt takes 30 header bytes, 5 of name and 5 of data, so the next header starts at 40 and
    // its fourth signature byte is at 43.
    badHeader[30 + 5 + 5 + 3] = 0x05; // b.txt's local header signature PK 03 05
    // Method 8 with 0xFF bytes reads as a last block of type 3, which deflate does not have.
    std::string corrupt = MakeZip({{"a.txt", "first"}, {"b.txt", "\xff\xff\xff\xff", 0, 8}});
    for (const auto& bytes : {badHeader, corrupt}) {
        fs::remove_all(out);
        std::vector<std::pair<int32_t, ReportRec>> reports;
        EXPECT_EQ(Unzip(Write("fatal.zip", bytes), &reports), kZipCorrupt);
        EXPECT_EQ(ReadFileBytes(out + "/a.txt"), "first");
        EXPECT_FALSE(fs::exists(out + "/b.txt"));
        ASSERT_FALSE(reports.empty());
        // A corrupt archive ends with a serious report whose Status holds the actual error and
        // whose FileName is the target path. No closing report follows, unlike after a CRC error.
        EXPECT_EQ(reports.back().first, kZipSerious);
        EXPECT_EQ(reports.back().second.Status, kZipCorrupt);
        EXPECT_EQ(reports.back().second.FileName, out + "/b.txt");
    }
}

TEST_F(ArchiveUnzip, EndRecordBehindCommentsJustPastOneWindow) {
    // The first window of 4,096 bytes holds end records with comments up to
    // 4,074 bytes; longer ones are found by the next, overlapping window.
    for (size_t len = 4074; len <= 4096; ++len) {
        // At length 4,075 the record starts 4,097 bytes from the end, so its first byte lies just
        // outside the first window. A next window that did not overlap would see that byte alone
        // and miss the signature.
        SCOPED_TRACE(len);
        std::string zip = Write("c.zip", MakeZip({{"a.txt", "abc"}}, std::string(len, 'c')));
        ZipDirectory w;
        EXPECT_EQ(OpenZipDirectory(zip, w), kZipOk);
        EXPECT_EQ(w.Name, "a.txt");
    }
}

TEST_F(ArchiveUnzip, EndRecordInTheFirst46Bytes) {
    std::string endRecord;
    Put32(endRecord, 0x06054B50);
    // With the 4 signature bytes this is the full 22-byte record, with its counts, directory
    // offset and comment length all zero.
    endRecord += std::string(18, '\0');
    // One central entry without a name at offset 0: the smallest directory there is.
    std::string entry;
    Put32(entry, 0x02014B50);
    entry += std::string(42, '\0');
    // A central entry takes at least 46 bytes, so an end record at offset 0 or 45 leaves no room
    // for one. At 46 the entry fits and is accepted although the record counts no entries.
    struct Case {
        std::string bytes;
        int32_t expected;
    } cases[] = {
        {endRecord, kZipBadDirectory},
        {std::string(45, 'x') + endRecord, kZipBadDirectory},
        {entry + endRecord, kZipOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        ZipDirectory w;
        EXPECT_EQ(OpenZipDirectory(Write("e.zip", c.bytes), w), c.expected);
    }
}

TEST_F(ArchiveUnzip, RatioScalesLargeSizesDownByAHundred) {
    // The expected ratio is 100 less compressed * 100 / size, cut to a whole number. 21,474,836 *
    // 100 still fits a signed 32-bit value and 21,474,837 * 100 does not. Scaled down, both sizes
    // of the fourth case become 214,748, so the ratio is 0 instead of 1; a size of 0 gives 0 and
    // no division.
    struct Case {
        int64_t size, compressed;
        uint8_t ratio;
    } cases[] = {
        {1000, 250, 75},
        {0, 10, 0},
        // 21,474,836 and below are taken as they are ...
        {21474899, 21474836, 1},
        // ... above it both sizes lose two digits first.
        {21474899, 21474837, 0},
        {2000000000, 21474837, 99},
    };
    // Listing reads the declared sizes from the directory, so the members need no data behind
    // them.
    std::vector<CraftedMember> members;
    for (const auto& c : cases)
        members.push_back({"m" + std::to_string(members.size()) + ".bin", "", 0, 0, false, false, -1, c.size,
                           c.compressed});
    std::vector<uint8_t> ratios;
    ViewZipEntries(Write("r.zip", MakeZip(members)), "*.*", [&](int32_t, pReportRec rec) {
        if (rec->Status == kUnzipContinue) ratios.push_back(rec->Ratio);
    });
    ASSERT_EQ(ratios.size(), std::size(cases));
    for (size_t i = 0; i < ratios.size(); ++i)
        EXPECT_EQ(ratios[i], cases[i].ratio) << cases[i].compressed;
}

TEST_F(ArchiveUnzip, RetcodesOfDeclinedAndListedMembersAndTheEndReport) {
    fs::create_directories(out);
    WriteFileBytes(out + "/a.txt", "old");
    std::string zip = Write("q.zip", MakeZip({{"a.txt", "newer"}, {"b.txt", "bee"}}));
    std::vector<std::pair<int32_t, ReportRec>> reports;
    std::vector<std::string> asked;
    int32_t r = UnzipMatching(
        zip, out, "*.*",
        [&](pReportRec rec) {
            asked.push_back(rec->FileName);
            return false;
        },
        [&](int32_t code, pReportRec rec) {
            reports.push_back({code, *rec});
        },
        nullptr);
    // The declined member is part of the count, so the result is 2.
    EXPECT_EQ(r, 2);
    // Only the file that exists is asked about; b.txt is written without a question.
    EXPECT_EQ(asked, (std::vector<std::string>{out + "/a.txt"}));
    EXPECT_EQ(ReadFileBytes(out + "/a.txt"), "old");
    EXPECT_EQ(ReadFileBytes(out + "/b.txt"), "bee");
    int declined = 0;
    for (auto& [code, rec] : reports)
        if (rec.Method == 9) {
            ++declined;
            EXPECT_EQ(rec.Status, kUnzipContinue);
            EXPECT_EQ(code, 5) << "the declined member's size";
        }
    EXPECT_EQ(declined, 1);
    ASSERT_FALSE(reports.empty());
    const ReportRec& end = reports.back().second;
    EXPECT_EQ(reports.back().first, kUnzipZipDone);
    EXPECT_EQ(end.Time, -1);
    EXPECT_EQ(end.Attributes, -1);
    EXPECT_EQ(end.Method, 0);
    // The end report adds up both members, 5 + 3, the declined one included. Time and Attributes
    // are -1 because the record stands for the archive and not for a member.
    EXPECT_EQ(end.Size, 8);
    EXPECT_EQ(end.FileName, zip);

    std::vector<std::pair<int32_t, ReportRec>> listed;
    EXPECT_EQ(ViewZipEntries(zip, "*.*",
                             [&](int32_t code, pReportRec rec) {
                                 listed.push_back({code, *rec});
                             }),
              2);
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        // Listing gives code 0 for an entry, where extraction gives a byte count. Its last report
        // has the number of entries as the code and kUnzipZipDone in Status, where extraction has
        // kUnzipZipDone in both.
        EXPECT_EQ(listed[i].first, 0);
        EXPECT_EQ(listed[i].second.Status, kUnzipContinue);
    }
    EXPECT_EQ(listed[2].first, 2);
    EXPECT_EQ(listed[2].second.Time, -1);
    EXPECT_EQ(listed[2].second.Attributes, -1);
    EXPECT_EQ(listed[2].second.Status, kUnzipZipDone);
}

TEST_F(ArchiveUnzip, FileSpecsTakeEitherSeparator) {
    // Slash and backslash are equal on both sides, and case is ignored in folder names too. The
    // last case has 13 stars against 200 equal letters: a matcher that tried each split again for
    // each star would not finish in reasonable time.
    struct Case {
        const char* spec;
        std::string name;
        bool match;
    } cases[] = {
        {"D\\*", "D/x.rd", true},
        {"d\\sub\\*.RD", "D/SUB/a.rd", true},
        {"d/sub/*.rd", "d\\sub\\a.rd", true},
        {"D\\*", "E/x.rd", false},
        {"textures\\?.bmp", "textures/a.bmp", true},
        // A trailing "*" matches nothing at the end of a name, "**" does not.
        {"a*", "a", true},
        {"a**", "a", false},
        {"a**", "ab", true},
        {"*", "", true},
        {"**", "", false},
        {"a*b*", "ab", true},
        {"a?", "a", false},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileSpec(c.spec, c.name), c.match) << c.spec << " " << c.name;
}

TEST_F(ArchiveUnzip, DirectoryIsCheckedBeforeAnythingIsWritten) {
    const TUnzipLimits saved = GetUnzipLimits();
    const std::string data = SampleRandom(3000);
    // The last three fields of a crafted member are the offset of its local header, with -1 for
    // its own, and the declared size and compressed size. Two entries at offset 0 thus share
    // a.bin's data, and offset 100 falls inside its 3,000 bytes. Each 3,000,000,000 fits 32 bits
    // but their sum does not, so the total has to be kept in a wider type.
    struct Case {
        const char* what;
        std::vector<CraftedMember> members;
        TUnzipLimits limits;
        const char* rule; // in the debug line
    } cases[] = {
        {"entries sharing one member's data",
         {{"a.bin", data}, {"b.bin", data, 0, 0, false, false, 0}, {"c.bin", data, 0, 0, false, false, 0}},
         saved,
         "overlap"},
        {"an entry inside another's data",
         {{"a.bin", data}, {"b.bin", "x", 0, 0, false, false, 100}},
         saved,
         "overlap"},
        {"data running into the central directory",
         {{"a.bin", data}, {"b.bin", "short", 0, 0, false, false, -1, 5, 4000}},
         saved,
         "the central directory overlap"},
        {"more members than the limit",
         {{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", "3"}},
         {2, saved.MaxTotalSize, saved.MaxRatio},
         "more than 2 members"},
        {"declared sizes over the total",
         {{"a.bin", "1", 0, 0, false, false, -1, 3000000000},
          {"b.bin", "2", 0, 0, false, false, -1, 3000000000}},
         saved,
         "declare 6000000000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        SetUnzipLimits(c.limits);
        std::vector<std::pair<int32_t, ReportRec>> reports;
        // Made anew in each round, so a line logged for one case cannot satisfy the next.
        DebugCapture debug;
        const std::string zip = Write("bomb.zip", MakeZip(c.members));
        EXPECT_EQ(Unzip(zip, &reports), kZipRefused);
        EXPECT_TRUE(debug.Saw(c.rule)) << (gDebugLines.empty() ? "" : gDebugLines.back());
        EXPECT_EQ(UnzipRefusal().rfind("The package was refused: ", 0), 0u) << UnzipRefusal();
        EXPECT_NE(UnzipRefusal().find(c.rule), std::string::npos) << UnzipRefusal();
        // The target folder itself must be missing, which shows that the check comes before the
        // first write.
        EXPECT_FALSE(fs::exists(out)) << "nothing is written";
        std::vector<std::pair<int32_t, int32_t>> codes;
        for (auto& [code, rec] : reports)
            codes.push_back({code, rec.Status});
        // The refusal stands between the opening and closing reports, with no begin report, as no
        // member was started.
        EXPECT_EQ(codes, (std::vector<std::pair<int32_t, int32_t>>{{kUnzipNewZip, kUnzipNewZip},
                                                                   {kZipRefused, kUnzipFailure},
                                                                   {kUnzipZipDone, kUnzipZipDone}}));
        ASSERT_EQ(reports.size(), 3u);
        // The refusal names the archive, since it concerns the package and not one member.
        EXPECT_EQ(reports[1].second.FileName, zip);
    }
    SetUnzipLimits(saved);
}

TEST_F(ArchiveUnzip, WritingLimitsNameTheirRule) {
    const TUnzipLimits saved = GetUnzipLimits();
    // These rules take effect at a member, after the directory as a whole has passed. That is why
    // the texts begin with "The member" and not "The package".
    struct Case {
        const char* what;
        std::string zip;
        TUnzipLimits limits;
        const char* rule;
    } cases[] = {
        // Declares 100 bytes but holds 20,000: the running total stops it.
        {"a member larger than declared",
         MakeZip({{"a.bin", SampleRandom(20000), 0, 0, false, false, -1, 100}}),
         {saved.MaxMembers, 10000, saved.MaxRatio},
         "bytes left of the total limit"},
        {"an unsafe name", MakeZip({{"../up.txt", "x"}}), saved, "leaves the target folder"},
        {"the ratio",
         ReadFileBytes(kFixtures + "infozip_stream.zip"),
         {saved.MaxMembers, saved.MaxTotalSize, 50},
         "more than 50 bytes per compressed byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        SetUnzipLimits(c.limits);
        DebugCapture debug;
        EXPECT_EQ(Unzip(Write("w.zip", c.zip)), kZipRefused);
        EXPECT_TRUE(debug.Saw(c.rule)) << (gDebugLines.empty() ? "" : gDebugLines.back());
        EXPECT_EQ(UnzipRefusal().rfind("The member ", 0), 0u) << UnzipRefusal();
        EXPECT_NE(UnzipRefusal().find(c.rule), std::string::npos) << UnzipRefusal();
        // The next extraction starts with no refusal of its own.
        EXPECT_EQ(Unzip(Write("fine.zip", MakeZip({{"fine.txt", "x"}}))), 1);
        EXPECT_EQ(UnzipRefusal(), "");
    }
    EXPECT_FALSE(fs::exists(out + "/a.bin"));
    SetUnzipLimits(saved);
}

TEST_F(ArchiveUnzip, ExtractedFilesTakeTheMembersTime) {
    // The crafted members are dated 2025-04-12 12:00:00, local time.
    ASSERT_EQ(Unzip(Write("t.zip", MakeZip({{"a.txt", "dated"}}))), 1);
    struct stat st {};
    ASSERT_EQ(::stat((out + "/a.txt").c_str(), &st), 0);
    std::tm t{};
    ASSERT_NE(::localtime_r(&st.st_mtime, &t), nullptr);
    EXPECT_EQ(t.tm_year + 1900, 2025);
    EXPECT_EQ(t.tm_mon + 1, 4);
    EXPECT_EQ(t.tm_mday, 12);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_min, 0);
    EXPECT_EQ(t.tm_sec, 0);
}
