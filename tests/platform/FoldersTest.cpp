/*
 * Checks how the per-user temporary folder is created, reused or refused, and how scene paths with
 * backslashes and any letter case are matched to real files. Each test works in its own fresh
 * folder from the fixture, and the expected paths are built from that folder and the user id.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Folders.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class FoldersTest : public ::testing::Test {
protected:
    // Must stay declared before root_: members are initialised in this order, and root_ takes its
    // path from temp_.
    test_support::TempFolder temp_;
    fs::path root_{temp_.Path()};
};

mode_t FoldersModeOf(const fs::path& p) {
    // Zeroed first, so a failed lstat yields mode 0 and not stack garbage.
    struct stat st {};
    lstat(p.c_str(), &st);
    // Drops the file type bits: a folder's 040700 becomes 0700.
    return st.st_mode & 0777;
}

TEST_F(FoldersTest, TempFolderIsPrivateAndOurs) {
    std::string folder = platform::UserTempFolderIn(root_.string());
    EXPECT_EQ(folder, (root_ / ("kavroroad-" + std::to_string(getuid()))).string() + "/");
    EXPECT_EQ(FoldersModeOf(folder), 0700u);
    // Found again: the same folder; opened up by someone: made private again.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(platform::UserTempFolderIn(root_.string()), folder);
    EXPECT_EQ(FoldersModeOf(folder), 0700u);
}

TEST_F(FoldersTest, TempFolderOfAnotherUserOrALinkIsRefused) {
    fs::path mine = root_ / ("kavroroad-" + std::to_string(getuid()));
    // The link leads to a folder that this test owns, so the refusal has to come from the link
    // itself.
    fs::create_directory_symlink(root_, mine);
    EXPECT_THROW(platform::UserTempFolderIn(root_.string()), EFolderError);
    fs::remove(mine);
    std::ofstream(mine.string()) << "x";
    EXPECT_THROW(platform::UserTempFolderIn(root_.string()), EFolderError);
    fs::remove(mine);
    if (getuid() == 0) {
        // Only root can hand a folder to someone else.
        fs::create_directory(mine);
        ASSERT_EQ(chown(mine.c_str(), 54321, 54321), 0);
        EXPECT_THROW(platform::UserTempFolderIn(root_.string()), EFolderError);
    }
}

TEST_F(FoldersTest, TmpdirWins) {
    test_support::ScopedEnv tmpdir("TMPDIR", root_.c_str());
    // The TMPDIR folder is used as it is, without the "kavroroad-" subfolder that UserTempFolderIn
    // adds.
    EXPECT_EQ(platform::UserTempFolder(), root_.string() + "/");
}

TEST_F(FoldersTest, ScenePathsResolveRegardlessOfCase) {
    fs::create_directories(root_ / "Textures" / "Roads");
    std::ofstream((root_ / "Textures" / "Roads" / "Asphalt.BMP").string()) << "x";
    std::ofstream((root_ / "Textures" / "sky.bmp").string()) << "x";
    // Together with sky.bmp this makes two names that differ only in case. 'K' (0x4B) sorts before
    // 'k' (0x6B), so "Sky.BMP", which matches neither exactly, resolves to SKY.bmp.
    std::ofstream((root_ / "Textures" / "SKY.bmp").string()) << "x";
    std::string base = root_.string();
    struct Case {
        std::string in, want;
    } cases[] = {
        {"textures\\roads\\asphalt.bmp", base + "/Textures/Roads/Asphalt.BMP"},
        {"TEXTURES\\ROADS\\", base + "/Textures/Roads/"},
        {"Textures/Roads/Asphalt.BMP", base + "/Textures/Roads/Asphalt.BMP"},
        {"textures\\Sky.BMP", base + "/Textures/SKY.bmp"}, // two candidates: the first in byte order
        {"textures\\sky.bmp", base + "/Textures/sky.bmp"}, // an exact match wins
        {"textures\\missing\\Asphalt.bmp", base + "/Textures/missing/Asphalt.bmp"},
        {"C:\\Data\\road.bmp", base + "/C:/Data/road.bmp"},
    };
    // Once a part has no match, the rest keeps its spelling: "textures\missing\Asphalt.bmp" gets
    // its "Textures" corrected, while "missing/Asphalt.bmp" stays as written. "C:" counts as an
    // ordinary folder name below the base.
    for (const auto& c : cases)
        EXPECT_EQ(platform::ResolveScenePath(c.in, base), c.want) << c.in;
    EXPECT_EQ(platform::ResolveScenePath(base + "\\TEXTURES\\roads\\ASPHALT.bmp"),
              base + "/Textures/Roads/Asphalt.BMP");
    EXPECT_EQ(platform::ResolveScenePath("a\\b.txt"), "a/b.txt");
}

} // namespace
