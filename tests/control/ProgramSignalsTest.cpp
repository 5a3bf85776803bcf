// The shipped program asked to end by a signal (a session ending, a service manager, Ctrl+C in a
// terminal) closes as its window does: the folder its package was unpacked into goes with it, and a
// second program's folder stays.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/control/ControlTestSupport.h"
#include "tests/download/ServerProcess.h"
#include "tests/support/TempFolder.h"

using namespace control_test;
namespace fs = std::filesystem;

namespace {

const QString ShippedDemo =
    QString::fromStdString(std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip");

std::set<std::string> DemoFolders(const ControlEnvironment& env) {
    std::set<std::string> found;
    for (const std::string& scene : env.Opened("KavroDemo.rd"))
        found.insert(fs::path(scene).parent_path().string());
    return found;
}

class ProgramSignals : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    }

    // Starts the program on the demo package and waits until it has a folder of its own beside those
    // there were; answers it.
    std::string StartHost(QProcess& host) {
        const std::set<std::string> before = DemoFolders(env);
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(KAVRO_HOST, {ShippedDemo});
        std::string mine;
        const bool unpacked = QTest::qWaitFor(
            [&] {
                for (const std::string& folder : DemoFolders(env))
                    if (!before.count(folder)) mine = folder;
                return !mine.empty() || host.state() == QProcess::NotRunning;
            },
            60000);
        EXPECT_TRUE(unpacked && !mine.empty()) << host.readAll().toStdString();
        return mine;
    }

    // Signals the program and answers whether it then ended as a close does.
    static bool EndsByItself(QProcess& host, int signal) {
        // A program that has ended has no id, and signalling id 0 would reach this test's whole group.
        const qint64 pid = host.processId();
        if (pid <= 0) {
            ADD_FAILURE() << "the program had already ended: " << host.readAll().toStdString();
            return false;
        }
        ::kill(pid_t(pid), signal);
        if (!host.waitForFinished(60000)) {
            host.kill();
            host.waitForFinished();
            return false;
        }
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << host.readAll().toStdString();
        EXPECT_EQ(host.exitCode(), 0);
        return host.exitStatus() == QProcess::NormalExit;
    }

    ControlEnvironment env;
};

// The signals of a running process in one of the kernel's sets ("SigIgn", "SigCgt"), a bit each.
uint64_t SignalSet(qint64 pid, const std::string& set) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(set + ":", 0) == 0) return std::stoull(line.substr(set.size() + 1), nullptr, 16);
    ADD_FAILURE() << "no " << set << " for process " << pid;
    return 0;
}

bool InSet(uint64_t set, int signal) {
    return (set >> (signal - 1)) & 1;
}

} // namespace

TEST_F(ProgramSignals, TerminatedTheProgramClosesAndTakesItsPackageFolderAway) {
    QProcess host;
    const std::string folder = StartHost(host);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(EndsByItself(host, SIGTERM));
    EXPECT_FALSE(fs::exists(folder)) << "left behind: " << folder;
}

// Two programs at once: each has its own folder, and the one ended first leaves the other's alone.
TEST_F(ProgramSignals, TheSecondProgramEndedLeavesTheFirstsFolder) {
    QProcess first, second;
    const std::string firstFolder = StartHost(first);
    const std::string secondFolder = StartHost(second);
    ASSERT_FALSE(firstFolder.empty());
    ASSERT_FALSE(secondFolder.empty());
    EXPECT_NE(firstFolder, secondFolder);
    EXPECT_TRUE(EndsByItself(second, SIGINT));
    EXPECT_FALSE(fs::exists(secondFolder));
    EXPECT_TRUE(fs::exists(fs::path(firstFolder) / "KavroDemo.rd"));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(EndsByItself(first, SIGHUP));
    EXPECT_FALSE(fs::exists(firstFolder));
    EXPECT_TRUE(DemoFolders(env).empty());
}

// A server that sends its headers and then nothing: the first signal still closes the program, and
// neither the partial download nor the opening's folder stays.
TEST_F(ProgramSignals, TerminatedDuringAStalledDownloadEndsAndLeavesNothing) {
    const test_support::ScopedEnv noProxy("no_proxy", "*");
    download_test::ServerProcess server(
        {std::string(KAVRO_TEST_DATA) + "/../download/misbehaving_server.py", env.Root()});
    const download_test::ServerWatchdog watchdog(server);
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(KAVRO_HOST, {QString::fromStdString(server.Url() + "stall.zip")});
    std::string part;
    const bool underWay = QTest::qWaitFor(
        [&] {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(env.Work(), ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->path().string().ends_with("stall.zip.part")) part = it->path().string();
            return !part.empty() || host.state() == QProcess::NotRunning;
        },
        120000);
    ASSERT_TRUE(underWay && !part.empty()) << host.readAll().toStdString();
    EXPECT_TRUE(EndsByItself(host, SIGTERM));
    EXPECT_FALSE(fs::exists(fs::path(part).parent_path())) << "left behind: " << part;
}

// Started under nohup: the hang-up it was started ignoring does not close it, and TERM still does.
TEST_F(ProgramSignals, AHangUpIgnoredAtTheStartStaysIgnored) {
    QProcess host;
    host.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    const std::string folder = StartHost(host);
    ASSERT_FALSE(folder.empty());
    // The handlers are in place before the package is unpacked.
    const qint64 pid = host.processId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(InSet(SignalSet(pid, "SigIgn"), SIGHUP));
    EXPECT_FALSE(InSet(SignalSet(pid, "SigCgt"), SIGHUP));
    EXPECT_TRUE(InSet(SignalSet(pid, "SigCgt"), SIGTERM));
    ::kill(pid_t(pid), SIGHUP);
    EXPECT_FALSE(host.waitForFinished(3000)) << "the hang-up closed the program";
    EXPECT_EQ(host.state(), QProcess::Running);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "KavroDemo.rd"));
    EXPECT_TRUE(EndsByItself(host, SIGTERM));
    EXPECT_FALSE(fs::exists(folder)) << "left behind: " << folder;
}
