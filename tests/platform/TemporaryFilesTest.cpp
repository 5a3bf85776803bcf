// Temporary files of copies of the program that share one folder: each copy writes into a folder of
// its own that it keeps locked while it runs; what no copy uses any more is deleted, what a running copy
// uses never is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/TemporaryFiles.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildShared = "KAVRO_TEMPORARY_FILES_CHILD";

// This test program started again as another copy of the program: it writes one held file into the
// shared folder named by the environment, says which on its standard output, and runs until its
// standard input closes; then it ends as a program ends.
struct ChildCopy {
    ChildCopy() {
        const char* shared = std::getenv(kChildShared);
        if (!shared) return;
        const std::string path = platform::WriteHeldTemporaryFile(shared, "Texture_", ".bmp", "picture");
        std::cout << "FILE " << path << std::endl;
        char c;
        while (read(0, &c, 1) > 0) {
        }
        std::exit(0);
    }
} childCopy;

// Another running copy of the program, started from this test program.
class OtherCopy {
public:
    explicit OtherCopy(const std::string& shared) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::string variable = std::string(kChildShared) + "=" + shared;
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.push_back(variable.data());
        env.push_back(nullptr);
        char program[] = "/proc/self/exe";
        char* argv[] = {program, nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, env.data()) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        // Its word that the file is written is the readiness signal: no waiting on the clock.
        FILE* out = fdopen(fromChild[0], "r");
        char line[4096];
        while (out && std::fgets(line, sizeof line, out))
            if (std::string(line).rfind("FILE ", 0) == 0) {
                file = std::string(line + 5);
                file.pop_back();
                break;
            }
        output_ = out;
    }
    ~OtherCopy() { End(); }
    // Lets it end as a program ends.
    void End() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        Wait();
    }
    // Ends it as a crash does: no clean-up of its own.
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Wait();
    }
    std::string file;

private:
    void Wait() {
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = 0;
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (output_) std::fclose(output_);
        output_ = nullptr;
    }
    pid_t pid_ = 0;
    int input_ = -1;
    FILE* output_ = nullptr;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::string FolderOf(const std::string& file) {
    return fs::path(file).parent_path().string();
}

class TemporaryFilesTest : public ::testing::Test {
protected:
    test_support::TempFolder temp;
    const std::string shared = temp.Path() + "/TemporaryFiles";
};

TEST_F(TemporaryFilesTest, ACopyWritesIntoItsOwnPrivateFolderWhichItKeepsLocked) {
    const std::string path = platform::WriteHeldTemporaryFile(shared, "Texture_", ".bmp", "abc");
    const std::string own = platform::OwnTemporaryFolder(shared);
    EXPECT_EQ(FolderOf(path) + "/", own);
    EXPECT_EQ(FolderOf(FolderOf(path)), shared);
    EXPECT_EQ(fs::path(own).parent_path().filename().string().rfind("Process_", 0), 0u) << own;
    EXPECT_EQ(ModeOf(shared), 0700u);
    EXPECT_EQ(ModeOf(own), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "abc");
    // Another copy cannot take its lock.
    const int fd = open(own.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(fd);
    platform::DropTemporaryFile(path);
    platform::DeleteUnusedTemporaryFiles(shared);
}

// Within one copy: a file goes when nothing holds it any more, however many held it; files lying loose
// in the shared folder are no copy's and stay.
TEST_F(TemporaryFilesTest, OnlyFilesNoOneHoldsAreDeleted) {
    const std::string a = platform::WriteHeldTemporaryFile(shared, "Texture_", ".bmp", "a");
    const std::string b = platform::WriteHeldTemporaryFile(shared, "Streetmap_", ".bmp", "b");
    platform::HoldTemporaryFile(a);
    const std::string stray = platform::OwnTemporaryFolder(shared) + "Texture_99.bmp";
    std::ofstream(stray) << "nobody's";
    const std::string loose = shared + "/Texture_1.bmp";
    std::ofstream(loose) << "an earlier version's";
    platform::DropTemporaryFile(a);
    EXPECT_TRUE(platform::DeleteUnusedTemporaryFiles(shared));
    EXPECT_TRUE(fs::exists(a)) << "still held once";
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(stray)) << "in this copy's folder and held by nothing";
    EXPECT_TRUE(fs::exists(loose));
    platform::DropTemporaryFile(a);
    platform::DropTemporaryFile(b);
    EXPECT_TRUE(platform::DeleteUnusedTemporaryFiles(shared));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(platform::OwnTemporaryFolder(shared))) << "the folder stays while the copy runs";
}

// Three other copies: one that keeps running, one that crashes, one that ends as a program ends.
TEST_F(TemporaryFilesTest, FoldersOfCopiesThatEndedGoAndFilesOfRunningCopiesStay) {
    const std::string mine = platform::WriteHeldTemporaryFile(shared, "Texture_", ".bmp", "mine");
    OtherCopy running(shared), crashed(shared), finished(shared);
    for (const std::string& file : {running.file, crashed.file, finished.file}) {
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_NE(FolderOf(file), FolderOf(mine)) << "each copy writes into its own folder";
    }
    finished.End();
    EXPECT_FALSE(fs::exists(FolderOf(finished.file))) << "a copy that ends takes its folder with it";
    crashed.Kill();
    EXPECT_TRUE(fs::exists(crashed.file)) << "a crash leaves its files behind";

    EXPECT_TRUE(platform::DeleteUnusedTemporaryFiles(shared));
    EXPECT_TRUE(fs::exists(running.file)) << "a running copy's file is never deleted";
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(FolderOf(crashed.file))) << "the folder of a copy that crashed is deleted";

    running.End();
    EXPECT_FALSE(fs::exists(FolderOf(running.file)));
    platform::DropTemporaryFile(mine);
    platform::DeleteUnusedTemporaryFiles(shared);
}

} // namespace
