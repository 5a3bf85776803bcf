/*
 * Fetches scene packages over HTTP and from file addresses, then checks what is reported and what
 * stays on disk. The fixture gives each of its tests a fresh temporary root, points the temporary
 * and settings folders below it, and takes a listing that later checks are compared with. Packages
 * are written to the served folder and fetched through one of two local servers, started on first
 * use, or through a file address; the result's status, detail text and folder are then examined.
 * Most failure cases also require that the work folder is left as it was. The last two tests need
 * no fixture, since they check how addresses and progress figures are turned into text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/archive/ScenePackage.h"
#include "foundation/archive/Unzip.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/Download.h"
#include "tests/archive/ArchiveTestUtil.h"
#include "tests/download/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using archive_test::CraftedMember;
using archive_test::MakeZip;
using archive_test::ReadFileBytes;
using archive_test::WriteFileBytes;
using download_test::ServerProcess;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace {

const std::string kScene = "version 2.00.43\nProjectClass\nend ProjectClass\n";
// Made once and shared, so the bytes packed by GoodPackage are the same ones the unpacked bitmap
// is compared with.
const std::string kGround = archive_test::SampleRandom(3000);

// Built anew on each call. Tests compare a downloaded file with a second call, so MakeZip has to
// give identical bytes for identical members. The folder entry counts as a member of its own,
// which makes three.
std::string GoodPackage() {
    return MakeZip({{"demo.rd", kScene}, {"Textures/", ""}, {"Textures/ground.bmp", kGround}});
}

// Every file and folder below dir, relative to it.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    // Errors end the walk instead of throwing. A folder that does not exist therefore lists as
    // empty, just like one with nothing in it.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.insert(fs::relative(it->path(), dir).string());
    return names;
}

class FetchPackageTest : public ::testing::Test {
protected:
    // The order matters: the environment is set before GetWorkFolder is asked, so that the work
    // folder lands below tmp_, and the listing is taken last, so that whatever GetWorkFolder made
    // already belongs to the baseline.
    void SetUp() override {
        // A dot in a folder above must not be taken for the package's extension.
        tmp_ = root_.Path() + "/tmp.d";
        served_ = root_.Path() + "/served";
        fs::create_directories(tmp_);
        fs::create_directories(served_);
        ::chmod(tmp_.c_str(), 0700);
        env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", tmp_.c_str()));
        // The config folder is not created here, so the limits in force are the built-in ones
        // until a test writes a settings file below it.
        env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (root_.Path() + "/config").c_str()));
        // The servers are local; a proxy of the environment must not see the requests.
        env_.push_back(std::make_unique<ScopedEnv>("no_proxy", "*"));
        env_.push_back(std::make_unique<ScopedEnv>("NO_PROXY", "*"));
        ASSERT_TRUE(GetWorkFolder(work_));
        WriteFileBytes(served_ + "/demo.zip", GoodPackage());
        // What a redirect to a file address would reach.
        WriteFileBytes(served_ + "/secret.zip", GoodPackage());
        tmpBefore_ = Listing(tmp_);
    }

    // Started on first use and kept for the rest of the test, so tests that use file addresses
    // alone start no process. Port 0 lets the system choose, and http.server prints the "port N"
    // that ServerProcess waits for.
    const ServerProcess& Web() {
        if (!web_)
            web_ = std::make_unique<ServerProcess>(std::vector<std::string>{
                "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", served_});
        return *web_;
    }
    // The script has to print its "silent N" no later than its "port N": ServerProcess stops
    // reading once the port is known, and SilentPort would then stay 0.
    const ServerProcess& Bad() {
        if (!bad_)
            bad_ = std::make_unique<ServerProcess>(std::vector<std::string>{
                std::string(KAVRO_TEST_DATA) + "/../download/misbehaving_server.py", served_});
        return *bad_;
    }

    // Whatever the outcome, nothing appeared beside the work folder and no partial or unpacking file stayed.
    void ExpectOnlyWorkFolderTouched() {
        for (const auto& name : Listing(tmp_)) {
            if (tmpBefore_.count(name)) continue;
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // prefix test: "KavroWork/a" gives 0, while "other/KavroWork/a" gives npos and fails.
            EXPECT_EQ(name.rfind("KavroWork/", 0), 0u) << name << " was written outside the work folder";
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
            EXPECT_EQ(name.find(".unpack-"), std::string::npos) << name;
        }
    }

    // Members are destroyed in reverse order, so keep this one first and the servers last: the
    // child processes are stopped and reaped before the environment and the folder they serve go
    // away.
    TempFolder root_;
    std::string tmp_, served_, work_;
    std::set<std::string> tmpBefore_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<ServerProcess> web_, bad_;
};

TEST_F(FetchPackageTest, GoodPackageOverHttpIsUnpackedIntoTheWorkFolder) {
    std::vector<std::pair<int64_t, int64_t>> seen;
    platform::TDownloadOptions options;
    options.OnProgress = [&](int64_t now, int64_t total) { seen.emplace_back(now, total); };
    const auto r = FetchScenePackage(Web().Url(), "demo.zip", options);
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    // The folder's full name differs from one opening to the next, so the test can fix no more
    // than its prefix.
    EXPECT_EQ(r.Folder.rfind(work_ + "/Package-", 0), 0u) << r.Folder;
    EXPECT_EQ(r.SceneFile, r.Folder + "/demo.rd");
    EXPECT_EQ(r.PackageFile, r.Folder + "/demo.zip");
    // The scene, the bitmap and the entry for the Textures folder: folder members are counted too.
    EXPECT_EQ(r.Extracted, 3);
    EXPECT_EQ(ReadFileBytes(r.SceneFile), kScene);
    EXPECT_EQ(ReadFileBytes(r.Folder + "/Textures/ground.bmp"), kGround);
    EXPECT_EQ(ReadFileBytes(r.PackageFile), GoodPackage());
    EXPECT_TRUE(r.Detail.empty());
    ASSERT_FALSE(seen.empty());
    const int64_t size = static_cast<int64_t>(GoodPackage().size());
    // The last report has to carry the final figures, with received and total both equal to the
    // package size. A progress display that stops at the last call then shows a finished download.
    EXPECT_EQ(seen.back(), std::make_pair(size, size));
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, AddressIsTheUrlWithTheFileGluedOn) {
    // No separator is put between the two: the prefix's last segment takes the file name.
    WriteFileBytes(served_ + "/packs-demo.zip", MakeZip({{"demo.rd", "glued"}}));
    // The request goes to "packs-demo.zip", but the package keeps the name "demo.zip", so the
    // scene is still looked for as demo.rd.
    const auto r = FetchScenePackage(Web().Url() + "packs-", "demo.zip");
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_EQ(ReadFileBytes(r.SceneFile), "glued");
}

TEST_F(FetchPackageTest, LocalPackageAsFileAddress) {
    // The served path is absolute, so the address gets three slashes in a row and an empty host.
    // No server is started for it.
    const auto r = FetchScenePackage("file://" + served_ + "/", "demo.zip");
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_EQ(ReadFileBytes(r.SceneFile), kScene);
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, RedirectToAnotherWebAddressIsFollowed) {
    // Counterpart of the to-file.zip row in the fault table below: a redirect that stays on the
    // web is followed, one to a file address is refused.
    const auto r = FetchScenePackage(Bad().Url() + "to-http/", "demo.zip");
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_EQ(ReadFileBytes(r.SceneFile), kScene);
}

TEST_F(FetchPackageTest, EachOpeningHasAFolderOfItsOwnThatGoesWithIt) {
    // Lies directly in the work folder under the name of the package's scene. Both openings unpack
    // into folders of their own, so it must still hold its old text afterwards.
    WriteFileBytes(work_ + "/demo.rd", "old scene");
    const auto first = FetchScenePackage(Web().Url(), "demo.zip");
    const auto second = FetchScenePackage(Web().Url(), "demo.zip");
    ASSERT_EQ(first.Status, TScenePackageStatus::Ready) << first.Detail;
    ASSERT_EQ(second.Status, TScenePackageStatus::Ready) << second.Detail;
    EXPECT_NE(first.Folder, second.Folder);
    EXPECT_EQ(ReadFileBytes(first.SceneFile), kScene);
    EXPECT_EQ(ReadFileBytes(second.SceneFile), kScene);
    EXPECT_EQ(ReadFileBytes(work_ + "/demo.rd"), "old scene");
    // The mask keeps the permission bits proper, and what remains must be exactly 0700: nobody but
    // the owner may look into the folder.
    EXPECT_EQ(fs::status(first.Folder).permissions() & fs::perms::all, fs::perms::owner_all);
    {
        // Owns the folder for the length of this block and removes it at the end. The second
        // opening's folder has no such owner yet and must survive.
        TScenePackageFolder owner(first.Folder);
    }
    EXPECT_FALSE(fs::exists(first.Folder));
    EXPECT_TRUE(fs::exists(second.SceneFile));
}

// Runs of one user that open one package at the same moment: each gets the whole scene.
TEST_F(FetchPackageTest, OnePackageOpenedByManyProcessesAtOnce) {
    // Large enough that the downloads and unpackings overlap.
    const std::string big = archive_test::SampleRandom(4 << 20);
    WriteFileBytes(served_ + "/big.zip", MakeZip({{"big.rd", kScene}, {"Textures/big.bmp", big}}));
    // With a file address the children read the package straight from disk, so no server process
    // stands between them to put the downloads in sequence.
    const std::string address = "file://" + served_ + "/";
    constexpr int kRuns = 8;
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> runs;
        for (int k = 0; k < kRuns; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The inner block is needed because _exit runs no destructors: the folder's owner
                // has to go out of scope before it, or the folder would stay and the final check
                // for an empty work folder would fail. _exit in turn keeps the child from running
                // the parent's fixture teardown and deleting the shared root.
                bool whole = false;
                {
                    const auto r = FetchScenePackage(address, "big.zip");
                    const TScenePackageFolder done(r.Folder);
                    // Replacing the file name turns "<folder>/big.rd" into
                    // "<folder>/Textures/big.bmp". The files are read only when the status is
                    // Ready.
                    whole = r.Status == TScenePackageStatus::Ready && ReadFileBytes(r.SceneFile) == kScene &&
                            ReadFileBytes(fs::path(r.SceneFile).replace_filename("Textures/big.bmp")) == big;
                }
                ::_exit(whole ? 0 : 1);
            }
            runs.push_back(pid);
        }
        int failed = 0;
        for (const pid_t pid : runs) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // A child killed by a signal has no exit code, so it is counted as failed before the
            // code is looked at.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        EXPECT_EQ(failed, 0) << "round " << round;
    }
    // Every run took its folder with it.
    EXPECT_TRUE(Listing(work_).empty());
}

// One file name asked of the misbehaving server, and a piece of text the failure detail must
// contain.
struct ServerFault {
    const char* file;
    int64_t cap; // 0: the setting
    const char* says;
};

TEST_F(FetchPackageTest, ServerFaultsFailTheDownloadAndLeaveNothing) {
    const ServerFault faults[] = {
        {"missing.zip", 0, "HTTP status 404"},
        {"truncated.zip", 0, "before the whole file arrived"},
        {"endless.zip", 1 << 20, "size cap of 1048576 bytes"},
        {"huge.zip", 1 << 20, "size cap"},
        {"to-file.zip", 0, "not http or https"},
        {"choices.zip", 0, "HTTP status 300"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.file);
        // Planted before the listing is taken, so it belongs to both sides of the comparison and
        // shows that a failed download does not replace a file of the same name.
        WriteFileBytes(work_ + "/" + f.file, "earlier download");
        platform::TDownloadOptions options;
        // A cap of 0 leaves the limit to the settings, while 1 << 20 is the 1048576 bytes that the
        // endless.zip row expects to read in the message.
        options.MaxBytes = f.cap;
        const auto before = Listing(work_);
        const auto r = FetchScenePackage(Bad().Url(), f.file, options);
        EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
        EXPECT_NE(r.Detail.find(f.says), std::string::npos) << r.Detail;
        EXPECT_TRUE(r.SceneFile.empty());
        // An earlier file is left whole; nothing half-written stays.
        EXPECT_EQ(ReadFileBytes(work_ + "/" + f.file), "earlier download");
        EXPECT_EQ(Listing(work_), before);
    }
    EXPECT_FALSE(fs::exists(work_ + "/demo.rd")) << "the redirect reached a local file";
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, CancelStopsAnEndlessDownload) {
    std::atomic<bool> cancel{false};
    int64_t last = 0;
    platform::TDownloadOptions options;
    options.Cancel = &cancel;
    options.OnProgress = [&](int64_t now, int64_t) {
        last = now;
        // The flag goes up after 262144 bytes, so the cancel meets a transfer in full flow and not
        // one that has yet to start. The default size cap is far higher and cannot end the
        // download first.
        if (now >= (256 << 10)) cancel = true;
    };
    const auto r = FetchScenePackage(Bad().Url(), "endless.zip", options);
    EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
    EXPECT_NE(r.Detail.find("cancelled"), std::string::npos) << r.Detail;
    EXPECT_GE(last, 256 << 10);
    EXPECT_FALSE(fs::exists(work_ + "/endless.zip"));
    ExpectOnlyWorkFolderTouched();
}

// Has no time limit of its own, so a condition must also come true when the fetch fails. That is
// why the callers all test Done().
template <class Condition> void WaitUntil(const Condition& condition) {
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Each row sets one of the two time limits to 1 s and the other to 120 s, so the expected text
// tells which of them ended the transfer.
struct Stall {
    const char* what;
    std::string url, file;
    int64_t connectSeconds, lowSpeedSeconds;
    const char* says;
};

TEST_F(FetchPackageTest, ServersThatStallEndTheDownloadAndLeaveNothing) {
    const std::string silent = "127.0.0.1:" + std::to_string(Bad().SilentPort()) + "/";
    // Headers do not count as received data, hence "after 0 bytes" in the first row. The last two
    // rows use the same silent port: over http the connection itself succeeds and the stall limit
    // has to end it, while over https the handshake is still part of connecting, so the connect
    // limit applies.
    const Stall stalls[] = {
        {"headers and then nothing", Bad().Url(), "stall.zip", 120, 1,
         "stalled: fewer than 1024 bytes a second came for 1 s, after 0 bytes."},
        {"a byte now and then", Bad().Url(), "drip.zip", 120, 1, "stalled: fewer than 1024 bytes a second"},
        {"no answer to the request", Bad().Url(), "silent.zip", 120, 1, "stalled"},
        {"a connection and never a word", "http://" + silent, "x.zip", 120, 1, "stalled"},
        {"no TLS handshake", "https://" + silent, "x.zip", 1, 120, "did not connect within 1 s."},
    };
    // A limit missing would leave the transfer waiting for good: the server ends then, and the test fails.
    const download_test::ServerWatchdog watchdog(Bad());
    for (const auto& stall : stalls) {
        SCOPED_TRACE(stall.what);
        platform::TDownloadOptions options;
        options.ConnectTimeoutSeconds = stall.connectSeconds;
        options.LowSpeedBytes = 1024;
        options.LowSpeedSeconds = stall.lowSpeedSeconds;
        const auto r = FetchScenePackage(stall.url, stall.file, options);
        EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
        EXPECT_NE(r.Detail.find(stall.says), std::string::npos) << r.Detail;
        EXPECT_TRUE(Listing(work_).empty());
    }
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, ASlowButSteadyServerIsNotCutOff) {
    // Some 4 s at about 800 bytes a second: longer than the stall window, well above its floor.
    platform::TDownloadOptions options;
    // Sets the floor well below the server's pace. With the 1024 bytes a second used in the stall
    // test, this same transfer would count as stalled.
    options.LowSpeedBytes = 100;
    options.LowSpeedSeconds = 2;
    const auto r = FetchScenePackage(Bad().Url() + "steady/", "demo.zip", options);
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_EQ(ReadFileBytes(r.PackageFile), GoodPackage());
    const TScenePackageFolder done(r.Folder);
}

TEST_F(FetchPackageTest, AFetchOnItsOwnThreadShowsItsFiguresAndHandsOverItsResult) {
    const int64_t size = static_cast<int64_t>(GoodPackage().size());
    TScenePackageFetch fetch(Web().Url(), "demo.zip", {});
    // Waits for the fetch to end, so Done() and the figures can be checked right after it without
    // polling.
    const auto r = fetch.Result();
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_TRUE(fetch.Done());
    EXPECT_EQ(fetch.Received(), size);
    EXPECT_EQ(fetch.Expected(), size);
    EXPECT_EQ(r.Received, size);
    EXPECT_EQ(ReadFileBytes(r.SceneFile), kScene);
    { const TScenePackageFolder owner(r.Folder); }
    // The fetch object is still alive here, yet the folder is gone: once the result has been
    // taken, the folder belongs to the caller, whose owner removed it.
    EXPECT_TRUE(Listing(work_).empty());
}

TEST_F(FetchPackageTest, CancelFromAnotherThreadEndsAStalledFetch) {
    platform::TDownloadOptions options;
    // Only the cancel is to end it.
    options.LowSpeedSeconds = 120;
    TScenePackageFetch fetch(Bad().Url(), "stall.zip", options);
    // The headers are in; the server says nothing more.
    WaitUntil([&] { return fetch.Done() || fetch.Expected() > 0; });
    EXPECT_FALSE(fetch.Done());
    // The length announced in the server's headers for stall.zip. It must be changed together with
    // the server script.
    EXPECT_EQ(fetch.Expected(), 90859);
    EXPECT_EQ(fetch.Received(), 0);
    bool partial = false;
    // Matched as a substring because the listing gives paths relative to the work folder, and the
    // partial file may lie in a subfolder or have more after ".part". It has to exist although no
    // byte of the body has come.
    for (const auto& name : Listing(work_))
        partial = partial || name.find("stall.zip.part") != std::string::npos;
    EXPECT_TRUE(partial);
    fetch.Cancel();
    const auto r = fetch.Result();
    EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
    EXPECT_NE(r.Detail.find("was cancelled"), std::string::npos) << r.Detail;
    EXPECT_TRUE(Listing(work_).empty());
    ExpectOnlyWorkFolderTouched();
}

// Covers both moments at which a fetch can be dropped: in mid-transfer, where the destructor has
// to end a download that the 120 s limit would let go on, and after completion, where an unpacked
// folder that nobody took over has to be removed.
TEST_F(FetchPackageTest, AFetchGoneBeforeItsResultWasTakenLeavesNothing) {
    platform::TDownloadOptions options;
    options.LowSpeedSeconds = 120;
    {
        TScenePackageFetch stalled(Bad().Url(), "stall.zip", options);
        WaitUntil([&] { return stalled.Done() || stalled.Expected() > 0; });
        EXPECT_FALSE(stalled.Done());
    }
    EXPECT_TRUE(Listing(work_).empty());
    {
        TScenePackageFetch finished(Web().Url(), "demo.zip", {});
        WaitUntil([&] { return finished.Done(); });
        // Shows that there is something to remove; without it, the check after the block would
        // prove nothing.
        EXPECT_FALSE(Listing(work_).empty());
    }
    EXPECT_TRUE(Listing(work_).empty());
}

// The cap is inclusive: a package of size bytes passes with a cap of size and fails with size - 1.
// Web and file addresses have to agree on this.
TEST_F(FetchPackageTest, PackageOfExactlyTheCapIsAccepted) {
    const int64_t size = static_cast<int64_t>(GoodPackage().size());
    for (const std::string& address : {Web().Url(), "file://" + served_ + "/"}) {
        SCOPED_TRACE(address);
        platform::TDownloadOptions options;
        options.MaxBytes = size;
        auto r = FetchScenePackage(address, "demo.zip", options);
        EXPECT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
        options.MaxBytes = size - 1;
        r = FetchScenePackage(address, "demo.zip", options);
        EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
        EXPECT_NE(r.Detail.find("size cap"), std::string::npos) << r.Detail;
    }
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, ThrowingProgressCallbackFailsTheDownload) {
    platform::TDownloadOptions options;
    options.OnProgress = [](int64_t now, int64_t) {
        // Throws once data has arrived, so the exception is raised in the middle of a transfer. It
        // must not leave FetchScenePackage; its text becomes the whole detail.
        if (now > 0) throw std::runtime_error("status bar gone");
    };
    const auto r = FetchScenePackage(Bad().Url(), "endless.zip", options);
    EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
    EXPECT_EQ(r.Detail, "status bar gone");
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, LimitsComeFromTheSettings) {
    struct Case {
        const char* ini; // nullptr: no settings file
        int64_t cap, connect, lowBytes, lowSeconds;
    };
    // The 64-bit type is needed for the rows below: 5000 << 20 is 5242880000, which does not fit
    // in 32 bits. The default, 1024 << 20, is 1073741824.
    const int64_t cap = int64_t(1024) << 20;
    // Zero, negative and non-numeric values all fall back to the defaults, so a settings file
    // cannot switch a limit off. A larger value is taken as given, as the 5000 MB row shows.
    const Case cases[] = {
        {nullptr, cap, 30, 1024, 30},
        {"[Download]\nMaxSizeMB=1\nConnectTimeoutS=5\nLowSpeedBytes=10\nLowSpeedSeconds=2\n",
         int64_t(1) << 20, 5, 10, 2},
        {"[Download]\nMaxSizeMB=5000\n", int64_t(5000) << 20, 30, 1024, 30},
        {"[Download]\nMaxSizeMB=0\nConnectTimeoutS=0\nLowSpeedBytes=0\nLowSpeedSeconds=0\n", cap, 30, 1024,
         30},
        {"[Download]\nMaxSizeMB=-3\nConnectTimeoutS=-1\nLowSpeedBytes=-1\nLowSpeedSeconds=-1\n", cap, 30,
         1024, 30},
        {"[Download]\nMaxSizeMB=lots\nConnectTimeoutS=soon\nLowSpeedBytes=x\nLowSpeedSeconds=y\n", cap, 30,
         1024, 30},
    };
    const std::string folder = root_.Path() + "/config/KavroRoad";
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "none");
        // Clears the previous row's file; removing one that is not there is no error. As the file
        // changes within one process, the settings have to be read again on each call and not
        // remembered.
        fs::remove(folder + "/KavroRoad.ini");
        if (c.ini) WriteFileBytes(folder + "/KavroRoad.ini", c.ini);
        EXPECT_EQ(platform::DownloadSizeCap(), c.cap);
        platform::TDownloadOptions options;
        platform::FillDownloadLimits(options);
        EXPECT_EQ(options.MaxBytes, c.cap);
        EXPECT_EQ(options.ConnectTimeoutSeconds, c.connect);
        EXPECT_EQ(options.LowSpeedBytes, c.lowBytes);
        EXPECT_EQ(options.LowSpeedSeconds, c.lowSeconds);
        // Limits given are kept.
        platform::TDownloadOptions given;
        // 7 appears nowhere among the expected values, so a given limit overwritten by a setting
        // or a default would show.
        given.MaxBytes = given.ConnectTimeoutSeconds = given.LowSpeedBytes = given.LowSpeedSeconds = 7;
        platform::FillDownloadLimits(given);
        EXPECT_EQ(std::vector<int64_t>({given.MaxBytes, given.ConnectTimeoutSeconds, given.LowSpeedBytes,
                                        given.LowSpeedSeconds}),
                  std::vector<int64_t>(4, 7));
    }
    // The activation's own download keeps to them.
    WriteFileBytes(folder + "/KavroRoad.ini", "[Download]\nMaxSizeMB=1\nLowSpeedSeconds=1\n");
    // No options are passed, so the 1 MB cap can have come from the settings file alone.
    auto r = FetchScenePackage(Bad().Url(), "endless.zip");
    EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
    EXPECT_NE(r.Detail.find("size cap of 1048576 bytes"), std::string::npos) << r.Detail;
    // Keeps nothing but the server's process id, so it must not outlive the server. As a local it
    // is joined before the fixture stops and reaps that process.
    const download_test::ServerWatchdog watchdog(Bad());
    r = FetchScenePackage(Bad().Url(), "stall.zip");
    EXPECT_NE(r.Detail.find("for 1 s"), std::string::npos) << r.Detail;
}

TEST_F(FetchPackageTest, DataFileMustBeABareFileName) {
    const std::string outside = root_.Path() + "/outside.zip";
    // This is what the name "x\0y" would reach if it were cut at its zero byte. That string is
    // built with an explicit length of 3, because the literal alone would end at the zero and give
    // the valid name "x".
    WriteFileBytes(served_ + "/x", GoodPackage());
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("../x"), std::string("..\\x"),
          outside, std::string("sub/x"), std::string("sub\\x"), std::string("x\0y", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsBareFileName(name));
        const auto r = FetchScenePackage("file://" + served_ + "/", name);
        EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
        EXPECT_NE(r.Detail.find("not a bare file name"), std::string::npos) << r.Detail;
    }
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(Listing(work_).empty());
    ExpectOnlyWorkFolderTouched();
    // Dots are refused only when they are the whole name, "." or ".."; inside a longer name they
    // are ordinary characters.
    for (const char* name : {"demo.zip", "..zip", "a..b", "scene"})
        EXPECT_TRUE(IsBareFileName(name)) << name;
}

TEST_F(FetchPackageTest, OtherAddressesFail) {
    // An unsupported scheme, a file address that ends up at the absent "nothing-demo.zip", and an
    // empty prefix that leaves "demo.zip" with no scheme at all.
    for (const std::string& address :
         {std::string("ftp://127.0.0.1/"), std::string("file://" + served_ + "/nothing-"), std::string()}) {
        SCOPED_TRACE(address);
        const auto r = FetchScenePackage(address, "demo.zip");
        EXPECT_EQ(r.Status, TScenePackageStatus::DownloadFailed);
        EXPECT_FALSE(r.Detail.empty());
    }
    EXPECT_TRUE(Listing(work_).empty());
}

TEST_F(FetchPackageTest, LinkAtThePartialNameIsNotFollowed) {
    const std::string victim = root_.Path() + "/victim";
    WriteFileBytes(victim, "keep me");
    // Writing through this link would overwrite the victim. The occupied name must not make the
    // fetch fail either: the package still arrives whole.
    ASSERT_EQ(::symlink(victim.c_str(), (work_ + "/demo.zip.part").c_str()), 0);
    const auto r = FetchScenePackage(Web().Url(), "demo.zip");
    EXPECT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_EQ(ReadFileBytes(r.PackageFile), GoodPackage());
}

struct BadPackage {
    const char* name;
    std::string bytes;
    const char* says; // in the detail
};

TEST_F(FetchPackageTest, PackagesThatDoNotUnpackWholeLeaveTheWorkFolderAsItWas) {
    // Packed behind two sound members, so the CRC error turns up at the end of the package, and
    // the members before it must not stay behind.
    CraftedMember broken{"Textures/road.bmp", "road", 0, 0, true};
    const std::string data = archive_test::SampleRandom(3000);
    // Most rows put a good scene in front of the bad member, which shows that one bad member
    // refuses the whole package. In the control.zip row, \a is the byte 7, and the message shows
    // it as the four visible characters \x07 instead of passing it on.
    const BadPackage packages[] = {
        {"not-a-zip.zip", "version 2.00.43\n", "It is not a ZIP file."},
        {"empty.zip", MakeZip({}), "It is not a ZIP file."},
        {"climbs.zip", MakeZip({{"climbs.rd", kScene}, {"../escaped.txt", "out"}}),
         "The member \"../escaped.txt\" was refused: its name leaves the target folder."},
        {"absolute.zip", MakeZip({{"absolute.rd", kScene}, {"/tmp/escaped.txt", "out"}}),
         "The member \"/tmp/escaped.txt\" was refused: its name is an absolute path."},
        {"drive.zip", MakeZip({{"drive.rd", kScene}, {"C:\\escaped.txt", "out"}}),
         // Named with the separators the unpacking reads.
         "The member \"C:/escaped.txt\" was refused: its name begins with a drive letter."},
        {"control.zip", MakeZip({{"control.rd", kScene}, {"bell\aname.txt", "out"}}),
         "The member \"bell\\x07name.txt\" was refused: its name holds a control character."},
        {"overlap.zip", MakeZip({{"overlap.rd", data}, {"again.rd", "x", 0, 0, false, false, 100}}),
         "The package was refused: the data of the member \"overlap.rd\" and the member \"again.rd\" "
         "overlap."},
        {"broken.zip", MakeZip({{"broken.rd", kScene}, {"Textures/ground.bmp", kGround}, broken}),
         "Nothing was extracted: Error in CRC."},
    };
    for (const auto& p : packages) {
        SCOPED_TRACE(p.name);
        WriteFileBytes(served_ + "/" + p.name, p.bytes);
        const auto r = FetchScenePackage(Web().Url(), p.name);
        EXPECT_EQ(r.Status, TScenePackageStatus::NothingExtracted) << r.Detail;
        // Lets a negative count through as well as 0; either way nothing was extracted.
        EXPECT_LE(r.Extracted, 0);
        EXPECT_TRUE(r.SceneFile.empty());
        EXPECT_EQ(r.Detail, p.says);
        // The user gave the package, not its copy in the work folder.
        EXPECT_EQ(r.Detail.find(work_), std::string::npos) << r.Detail;
        // The opening's folder went with the package in it.
        EXPECT_TRUE(Listing(work_).empty());
    }
    // From the opening's folder, "../escaped.txt" would land in the work folder, which the loop
    // already found empty. These two checks look further up.
    EXPECT_FALSE(fs::exists(root_.Path() + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(tmp_ + "/escaped.txt"));
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, TooManyMembersAreRefusedWithTheLimitNamed) {
    const TUnzipLimits saved = GetUnzipLimits();
    // The limits are shared by the whole process, so the old ones are put back right after the
    // fetch, before any expectation is checked. The package has three members against a limit of
    // 2.
    SetUnzipLimits({2, saved.MaxTotalSize, saved.MaxRatio});
    WriteFileBytes(served_ + "/many.zip", MakeZip({{"many.rd", kScene}, {"a.txt", "a"}, {"b.txt", "b"}}));
    const auto r = FetchScenePackage(Web().Url(), "many.zip");
    SetUnzipLimits(saved);
    EXPECT_EQ(r.Status, TScenePackageStatus::NothingExtracted);
    EXPECT_EQ(r.Detail, "The package was refused: it has more than 2 members.");
    EXPECT_TRUE(Listing(work_).empty());
}

TEST_F(FetchPackageTest, MemberInThePackagesWayExtractsNothing) {
    // A folder of the package's own name would take the package's place.
    WriteFileBytes(served_ + "/self.zip", MakeZip({{"self.rd", kScene}, {"self.zip/", ""}, {"self.zip/x", "x"}}));
    const auto r = FetchScenePackage(Web().Url(), "self.zip");
    EXPECT_EQ(r.Status, TScenePackageStatus::NothingExtracted);
    // The package and its unpacked members share one folder, so this name is taken. The message
    // gives the member without its trailing slash.
    EXPECT_EQ(r.Detail,
              "Nothing was extracted: its member \"self.zip\" is in the way of the package itself.");
    EXPECT_TRUE(Listing(work_).empty());
    ExpectOnlyWorkFolderTouched();
}

TEST_F(FetchPackageTest, LinksInTheWorkFolderAreNeverWrittenThrough) {
    const std::string outside = root_.Path() + "/outside";
    fs::create_directories(outside);
    WriteFileBytes(root_.Path() + "/victim", "keep me");
    // Both links sit at names the package also uses, a folder and the scene. They would be
    // followed if members were unpacked straight into the work folder instead of a folder of the
    // opening's own.
    ASSERT_EQ(::symlink(outside.c_str(), (work_ + "/Textures").c_str()), 0);
    ASSERT_EQ(::symlink((root_.Path() + "/victim").c_str(), (work_ + "/demo.rd").c_str()), 0);
    const auto r = FetchScenePackage(Web().Url(), "demo.zip");
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_TRUE(Listing(outside).empty());
    EXPECT_FALSE(fs::is_symlink(r.SceneFile));
    EXPECT_EQ(ReadFileBytes(r.SceneFile), kScene);
    EXPECT_EQ(ReadFileBytes(root_.Path() + "/victim"), "keep me");
}

TEST_F(FetchPackageTest, SceneIsThePackageNameWithTheExtensionReplaced) {
    // Only the last extension is replaced, whatever its case, and a name without one gets ".rd"
    // added. For "scene", a search for the dot through the whole path would hit the "tmp.d" folder
    // from SetUp. The packages hold demo.rd alone, so the other rows check the name and not that
    // the scene exists.
    const std::pair<const char*, const char*> names[] = {
        {"demo.zip", "demo.rd"}, {"a.b.zip", "a.b.rd"}, {"scene", "scene.rd"}, {"x.RD", "x.rd"}};
    for (const auto& [package, scene] : names) {
        SCOPED_TRACE(package);
        WriteFileBytes(served_ + "/" + package, GoodPackage());
        const auto r = FetchScenePackage("file://" + served_ + "/", package);
        ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
        EXPECT_EQ(r.SceneFile, r.Folder + "/" + scene);
        EXPECT_EQ(r.PackageFile, r.Folder + "/" + package);
    }
}

TEST_F(FetchPackageTest, PackageWithoutTheSceneStillNamesIt) {
    // Opening reports the missing scene; unpacking only says where it would be.
    WriteFileBytes(served_ + "/other.zip", MakeZip({{"demo.rdc", "compressed"}}));
    const auto r = FetchScenePackage(Web().Url(), "other.zip");
    ASSERT_EQ(r.Status, TScenePackageStatus::Ready) << r.Detail;
    EXPECT_EQ(r.SceneFile, r.Folder + "/other.rd");
    EXPECT_FALSE(fs::exists(r.SceneFile));
    EXPECT_TRUE(fs::exists(r.Folder + "/demo.rdc"));
}

// What the recent files keep and what the messages show of a package.
TEST(ScenePackageNames, AddressesSplitAndShowAsTheUserGaveThem) {
    struct Case {
        std::string text;
        bool address;
        std::string dataUrl, dataFile, shown;
    };
    // The split is at the last slash. The front part stays encoded, while the file name is
    // decoded: "%2050%25%20%232" becomes " 50% #2". For display a web address is encoded again, so
    // the invalid escapes in "%zz%4" come out as "%25zz%254", whereas a file address with no host
    // or with localhost is shown as a plain decoded path.
    const Case cases[] = {
        {"http://host/packs/Ground%2050%25%20%232.zip", true, "http://host/packs/", "Ground 50% #2.zip",
         "http://host/packs/Ground%2050%25%20%232.zip"},
        {"file:///my%20scenes%20%231/a%20b.zip", true, "file:///my%20scenes%20%231/", "a b.zip",
         "/my scenes #1/a b.zip"},
        {"FILE://localhost/srv/p.zip", true, "FILE://localhost/srv/", "p.zip", "/srv/p.zip"},
        // Not of this machine: shown as the address it is.
        {"file://server/share/p.zip", true, "file://server/share/", "p.zip", "file://server/share/p.zip"},
        {"https://h/%zz%4", true, "https://h/", "%zz%4", "https://h/%25zz%254"},
        {"svn+ssh.x-y://h/p.zip", true, "svn+ssh.x-y://h/", "p.zip", "svn+ssh.x-y://h/p.zip"},
        {"/home/me/p.zip", false, "", "", ""},
        {"://h/p.zip", false, "", "", ""},
        {"1http://h/p.zip", false, "", "", ""},
        {"ht tp://h/p.zip", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A scheme has to start with a letter and may go on with digits, "+", "." and "-". An
        // empty one, one that starts with a digit or one with a space makes the text a plain path.
        EXPECT_EQ(IsScenePackageAddress(c.text), c.address);
        // Plain paths are never split, so their remaining columns are empty and not compared.
        if (!c.address) continue;
        std::string dataUrl, dataFile;
        SplitScenePackageAddress(c.text, dataUrl, dataFile);
        EXPECT_EQ(dataUrl, c.dataUrl);
        EXPECT_EQ(dataFile, c.dataFile);
        EXPECT_EQ(ScenePackageShownName(dataUrl, dataFile), c.shown);
    }
}

TEST(DownloadProgressText, RunsTheFiguresTogether) {
    // The exact text is fixed, including the missing separator between the first figure and
    // "ProgressMax" and the space on one side of a colon only.
    EXPECT_EQ(DownloadProgressText(1024, 4096), "Progress :1024ProgressMax : 4096");
    EXPECT_EQ(DownloadProgressText(0, 0), "Progress :0ProgressMax : 0");
}

} // namespace
