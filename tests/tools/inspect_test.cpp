#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
    std::string out;
    int status = -1;
};

RunResult RunInspect(const std::string& args) {
    RunResult r;
    std::string cmd = KAVRO_INSPECT;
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
