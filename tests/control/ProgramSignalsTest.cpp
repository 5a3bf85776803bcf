// The shipped program asked to end by a signal (a session ending, a service manager, Ctrl+C in a
// terminal) closes as its window does: the folder its package was unpacked into goes with it, and a
// second program's folder stays.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "tests/control/ControlTestSupport.h"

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
        ::kill(pid_t(host.processId()), signal);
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
