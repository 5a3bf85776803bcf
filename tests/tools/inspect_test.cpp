#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <QString>

#include "tests/support/TempFolder.h"

namespace {

struct RunResult {
    std::string out;
    int status = -1;
};

RunResult RunInspect(const std::string& args, const std::string& program = KAVRO_INSPECT) {
    RunResult r;
    std::string cmd = "'" + program + "'";
    cmd += " ";
    cmd += args;
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

const std::string kScenes = std::string(KAVRO_TEST_DATA) + "/scenes/";

} // namespace

TEST(KavroInspectRead, PrintsTheRootVersionAndObjectTree) {
    auto r = RunInspect("read " + kScenes + "small.rd");
    EXPECT_EQ(r.status, 0);
    // The unregistered object and everything in it are skipped; the list dropped by the project still
    // shows. The project's own counts follow the tree; the scene has no traffic profile, so the default
    // one brings the program's small car.
    EXPECT_EQ(r.out, "ok ProjectClass version=1.03.28\n"
                     "ProjectClass\n"
                     "  DBObjectArrayClass\n"
                     "    DBObjectArrayClass\n"
                     "project roads=0 intersections=0 models=1 textures=0\n");
}

TEST(KavroInspectRead, ReportsErrorsWithStatusOne) {
    auto r = RunInspect("read " + kScenes + "truncated.rd");
    EXPECT_EQ(r.status, 1);
    // Where the read failed comes first.
    EXPECT_EQ(r.out, "error: end of file, ProjectClass: invalid file\n");
    r = RunInspect("read " + kScenes + "no-such-file.rd");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
    r = RunInspect("");
    EXPECT_EQ(r.status, 2);
}

// An empty file holds no object, as the window reads it too ("The file holds no scene").
TEST(KavroInspectRead, AnEmptyFileHoldsNothing) {
    test_support::TempFolder tmp;
    const std::string empty = tmp.Path() + "/empty.rd";
    std::ofstream(empty).close();
    const auto r = RunInspect("read " + empty);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ok none version=0.00.00\n");
}

// The tool copied out of the build folder, away from the resources placed beside it there.
TEST(KavroInspectRead, ACopyWithoutTheProgramsResourcesSaysWhatItLacksAndWhere) {
    namespace fs = std::filesystem;
    test_support::TempFolder tmp;
    const fs::path build = fs::path(KAVRO_INSPECT).parent_path();
    const std::string copy = tmp.Path() + "/a tool";
    fs::create_directories(copy);
    for (const char* program : {"kavro-inspect", "kavro-inspect-scene"})
        fs::copy_file(build / program, fs::path(copy) / program);
    const std::string expected = "error: the program's resources are missing from " + copy +
                                 " (the tool's folder): JapaneseResource.bpl, NewZealandResource.bpl, "
                                 "KoreanResource.bpl, ChineseResource.bpl, Textures/; run the tool from the "
                                 "build folder, or copy them beside it\n";
    for (const std::string& command : {"read " + kScenes + "small.rd", "roads " + kScenes + "small.rd",
                                       "render " + kScenes + "small.rd " + tmp.Path() + "/out.png",
                                       "traffic " + kScenes + "small.rd --seconds 1"}) {
        SCOPED_TRACE(command);
        const RunResult r = RunInspect(command, copy + "/kavro-inspect");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, expected);
    }
    // One missing is named alone; with all of them beside it the copy reads as the build's tool does.
    for (const char* name : {"JapaneseResource.bpl", "NewZealandResource.bpl", "KoreanResource.bpl"})
        fs::copy_file(build / name, fs::path(copy) / name);
    fs::copy(build / "Textures", fs::path(copy) / "Textures", fs::copy_options::recursive);
    RunResult r = RunInspect("read " + kScenes + "small.rd", copy + "/kavro-inspect");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("): ChineseResource.bpl; run"), std::string::npos) << r.out;
    fs::copy_file(build / "ChineseResource.bpl", fs::path(copy) / "ChineseResource.bpl");
    r = RunInspect("read " + kScenes + "small.rd", copy + "/kavro-inspect");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, RunInspect("read " + kScenes + "small.rd").out);
    // The archive commands need none of them.
    EXPECT_EQ(RunInspect("unzip " + tmp.Path() + "/none.zip " + tmp.Path(), copy + "/kavro-inspect").out,
              RunInspect("unzip " + tmp.Path() + "/none.zip " + tmp.Path()).out);
}

// Each opening writes the scene's pictures to the temporary folder; what an opening wrote goes when the
// scene closes, so opening a package again and again leaves nothing behind.
TEST(KavroInspectRender, OpeningAPackageAgainAndAgainLeavesNoTemporaryFilesBehind) {
    namespace fs = std::filesystem;
    test_support::TempFolder tmp;
    test_support::ScopedEnv env("TMPDIR", (tmp.Path() + "/").c_str());
    const std::string package = std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip";
    const fs::path temporary = fs::path(tmp.Path()) / "KavroWork" / "TemporaryFiles";
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        const RunResult r = RunInspect("render " + package + " " + tmp.Path() + "/out.png");
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(fs::is_directory(temporary)) << "the pictures went through it";
        const auto left =
            std::distance(fs::recursive_directory_iterator(temporary), fs::recursive_directory_iterator());
        EXPECT_EQ(left, 0) << "files or folders left in " << temporary;
    }
}

// A scene with 3D tree types and no tree pictures of its own opens when the program's tree folders are
// missing or empty: the trees take the program's plain pictures, and a line names the folders looked in.
TEST(KavroInspectRead, TreeTypesOpenWithoutTheProgramsTreePictures) {
    namespace fs = std::filesystem;
    test_support::TempFolder tmp;
    const fs::path build = fs::path(KAVRO_INSPECT).parent_path();
    const std::string copy = tmp.Path() + "/tool";
    fs::create_directories(copy);
    for (const char* file : {"kavro-inspect", "kavro-inspect-scene", "JapaneseResource.bpl",
                             "NewZealandResource.bpl", "KoreanResource.bpl", "ChineseResource.bpl"})
        fs::copy_file(build / file, fs::path(copy) / file);
    fs::copy(build / "Textures", fs::path(copy) / "Textures", fs::copy_options::recursive);
    const std::string scene = tmp.Path() + "/Trees.rd";
    std::ofstream(scene) << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
                            "  terrain = TerrainClass\n    gridDeltaX = 10\n    gridDeltaZ = 10\n"
                            "    GridSizeX = 3\n    GridSizeZ = 3\n  end TerrainClass\n"
                            "  tree3DList.size = 1\n  tree3DList[1] = Tree3DClass\n  end Tree3DClass\n"
                            "  tree3D.size = 1\n  tree3D[1] = Tree3DInstanceclass\n    treeIndex = 1\n"
                            "    seed = 7\n    displayAge = 5\n    position[1] = 10\n    position[3] = 10\n"
                            "  end Tree3DInstanceclass\n"
                            "end ProjectClass\n";
    test_support::ScopedEnv debug("KAVROROAD_DEBUG", "1");
    for (const char* state : {"missing", "empty"}) {
        SCOPED_TRACE(state);
        fs::remove_all(fs::path(copy) / "Textures" / "Tree");
        if (std::string(state) == "empty")
            for (const char* sub : {"Leaves", "Bark", "Blossom"})
                fs::create_directories(fs::path(copy) / "Textures" / "Tree" / sub);
        const RunResult r = RunInspect("read " + scene, copy + "/kavro-inspect");
        EXPECT_EQ(r.status, 0) << r.out;
        for (const char* sub : {"Leaves", "Bark", "Blossom"})
            EXPECT_NE(r.out.find("3D trees: no pictures in " + copy + "/Textures/Tree/" + sub +
                                 "/; the trees take the program's plain one"),
                      std::string::npos)
                << sub << ": " << r.out;
    }
    // Drawn against the sky, its leaves are green.
    const std::string picture = tmp.Path() + "/trees.png";
    const RunResult r =
        RunInspect("render " + scene + " " + picture + " --size 160x160 --eye 10,3,2 --at 10,4.5,10",
                   copy + "/kavro-inspect");
    ASSERT_EQ(r.status, 0) << r.out;
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    int leaves = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            leaves += c.green() > c.red() + 30 && c.green() > c.blue() + 30;
        }
    EXPECT_GT(leaves, 100);
}
