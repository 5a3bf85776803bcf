// What we write, read back by lib3ds's 3dsdump and by assimp; the JPEG files by djpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ExportTestModels.h"
#include "models/store/ModelExport.h"
#include "tests/support/TempFolder.h"

using namespace export3dstest;
namespace fs = std::filesystem;

namespace {

// The status stays -1 if the command could not be started. Otherwise it is what pclose returns, in
// which the exit code is encoded, so the tests compare it with 0 alone.
struct ToolResult {
    int status = -1;
    std::string out;
};

// Error output is merged into the result so that a failed check can show it. The output is
// appended by length, which keeps NUL bytes and lets binary pictures through, and is read to its
// end before pclose waits for the tool.
ToolResult RunTool(const std::string& command) {
    ToolResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

// "command -v" is answered by the shell that popen starts, with status 0 when the name is found.
bool HaveTool(const std::string& name) {
    return RunTool("command -v " + name).status == 0;
}

// The export folder is called "Model 1", so its path has a space and needs quoting. The path
// itself must hold no single quote.
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// One triangle as its corners (position and texture coordinate), rounded, started at its
// smallest corner so that readers that rotate the corners compare equal.
using Corner = std::array<long, 5>;
using Triangle = std::array<Corner, 3>;

// Rounding to whole thousandths lets values that went through floats, text and a scale be compared
// exactly: 0.25 and 0.2500001 both give 250.
Corner MakeCorner(double x, double y, double z, double u, double v) {
    auto r = [](double a) { return std::lround(a * 1000); };
    return {r(x), r(y), r(z), r(u), r(v)};
}

// Rotates the corners and does not sort them, so the turning direction still counts: (b, c, a)
// becomes (a, b, c), but (a, c, b) stays different. Corners compare by x first, then y, z, u and
// v.
Triangle Canonical(Triangle t) {
    const auto first = std::min_element(t.begin(), t.end()) - t.begin();
    std::rotate(t.begin(), t.begin() + first, t.end());
    return t;
}

// Triangles per material name, sorted.
using TrianglesByMaterial = std::map<std::string, std::vector<Triangle>>;

// Readers may list the triangles of a material in another order, so order is removed from the
// comparison.
void SortAll(TrianglesByMaterial& m) {
    for (auto& [name, list] : m)
        std::sort(list.begin(), list.end());
}

// The scene puts the harder cases into one file: a texture seam, a wall of two triangles sharing a
// diagonal, a transparent group with the wall's colour, and a name longer than 15 characters. The
// textures are borrowed, so the caller must keep them alive as long as the groups are used.
std::vector<TestGroup> Groups(TextureClass* grass, TextureClass* bark) {
    TestTriangle a{TestCorner{0, 0, 0, 0, 0}, TestCorner{1, 0, 0, 1, 0}, TestCorner{1, 0, -1, 1, 1}};
    TestTriangle b{TestCorner{1, 0, 0, 0, 0}, TestCorner{2, 0, 0, 1, 0},
                   TestCorner{1, 0, -1, 0, 1}}; // seam at x = 1
    TestTriangle w1{TestCorner{0, 0, 2}, TestCorner{3, 0, 2}, TestCorner{3, 2.5f, 2}};
    TestTriangle w2{TestCorner{0, 0, 2}, TestCorner{3, 2.5f, 2}, TestCorner{0, 2.5f, 2}};
    TestTriangle r1{TestCorner{0, 2.5f, 2}, TestCorner{3, 2.5f, 2}, TestCorner{1.5f, 4, 1}};
    TestTriangle g1{TestCorner{5, 0, 0}, TestCorner{6, 0, 0}, TestCorner{5, 1, 0}};
    TestTriangle t1{TestCorner{-1, 0, 0, 0.25f, 0.5f}, TestCorner{-1, 3, 0, 0.25f, 2},
                    TestCorner{-2, 0, 0, 0.75f, 0.5f}};
    return {{"Lawn", {a, b}, 0, false, false, grass},
            {"Wall", {w1, w2}, 0x2040C0},
            {"Roof", {r1}, 0xC08000},
            {"Glass", {g1}, 0x2040C0, false, true},
            {"Trunk of the old oak", {t1}, 0, false, false, bark}};
}

} // namespace

// Every test starts from a fresh export of the same scene and hands the files to one outside
// program. Expected gives the answer computed from the scene itself, so the reader's result is
// compared with the input and not with our own parser.
class ExternalReadersTest : public ::testing::Test {
protected:
    // The model is gone when this returns; the tests work from the files and from groups_. If the
    // file is missing, the fatal assertion keeps the test body from running.
    void SetUp() override {
        grass_ = SolidTexture(0xFF20C040, "C:\\Scenes\\Textures\\Grass.bmp");
        bark_ = SolidTexture(0xFF804020, "textures/Bark.png");
        groups_ = Groups(grass_.get(), bark_.get());
        auto model = BuildModel(groups_);
        model->ExportTo3DS();
        folder_ = model->ExportFolder;
        file_ = folder_ + "KavroRoad.3ds";
        ASSERT_TRUE(fs::is_regular_file(file_));
    }
    // Materials are named in the order the groups first ask for them; the wall and the glass share one.
    static std::map<std::string, std::string> MaterialOfGroup() {
        // Keyed by the name as the file holds it, cut to 15 characters, which is why the last key
        // is shorter than the group's name.
        return {{"Lawn", "Material 1"},
                {"Wall", "Material 2"},
                {"Roof", "Material 3"},
                {"Glass", "Material 2"},
                {"Trunk of the ol", "Material 4"}};
    }
    // What the model holds, in model coordinates, by material.
    TrianglesByMaterial Expected(const std::map<std::string, std::string>& materialOfGroup) const {
        // The key is cut the same way as in the file, and at() throws if a group has no entry.
        // Wall and Glass end up in one list of three triangles under "Material 2".
        TrianglesByMaterial m;
        for (const TestGroup& g : groups_) {
            const std::string& material = materialOfGroup.at(g.name.substr(0, 15));
            for (const TestTriangle& t : g.triangles) {
                Triangle tri;
                for (int k = 0; k < 3; ++k) {
                    const TestCorner& c = t[static_cast<size_t>(k)];
                    // Groups without a texture have no coordinates in the file, and the assimp
                    // test reads a missing coordinate as 0, so 0 is expected here.
                    tri[static_cast<size_t>(k)] =
                        MakeCorner(c.x, c.y, c.z, g.texture ? c.u : 0, g.texture ? c.v : 0);
                }
                m[material].push_back(Canonical(tri));
            }
        }
        SortAll(m);
        return m;
    }

    test_support::TempFolder tmp_;
    test_support::ScopedEnv env_{"TMPDIR", tmp_.Path().c_str()};
    // These own the textures that groups_ points to, so they must live as long as it does.
    std::unique_ptr<TextureClass> grass_, bark_;
    std::vector<TestGroup> groups_;
    std::string folder_, file_;
};

// 3dsdump prints the structure, materials and meshes as lib3ds reads them; texture
// coordinates it does not print, so those are left to assimp.
TEST_F(ExternalReadersTest, Lib3dsReadsMeshesAndMaterials) {
    if (!HaveTool("3dsdump")) GTEST_SKIP() << "3dsdump missing (Debian package lib3ds-dev)";
    const ToolResult r = RunTool("3dsdump -u -s -m -t " + Quoted(file_));
    ASSERT_EQ(r.status, 0) << r.out;
    // Leaving out the first letter matches both "Unknown" and "unknown".
    EXPECT_EQ(r.out.find("nknown"), std::string::npos) << r.out;

    std::istringstream in(r.out);
    std::string line;
    std::map<std::string, std::string> textureOf; // material -> texture
    std::map<std::string, std::string> diffuseOf; // material -> diffuse text
    std::map<std::string, std::string> materialOfGroup;
    std::vector<std::string> meshNames;
    TrianglesByMaterial read;
    std::string material, section;
    std::vector<std::array<double, 3>> points;
    std::string mesh;
    while (std::getline(in, line)) {
        // A "Dumping" line selects how the lines after it are read; the text before the first one
        // belongs to no section and is skipped.
        if (line.rfind("Dumping ", 0) == 0) section = line;
        if (section == "Dumping materials:") {
            // Indentation tells the names apart: two spaces for the material, four for its texture
            // map. The material name is remembered, because the diffuse and texture lines that
            // follow do not repeat it.
            if (line.rfind("  name:", 0) == 0) material = line.substr(line.find_first_not_of(' ', 7));
            if (line.rfind("  diffuse:", 0) == 0) diffuseOf[material] = line.substr(line.find('('));
            if (line.rfind("    name:", 0) == 0) {
                const size_t at = line.find_first_not_of(' ', 9);
                textureOf[material] = at == std::string::npos ? "" : line.substr(at);
            }
        } else if (section == "Dumping meshes:") {
            // Starts a new mesh. Vertex numbers begin at 0 again in each mesh, so the points
            // collected so far are dropped.
            if (line.find(" vertices=") != std::string::npos) {
                mesh = line.substr(2, line.find(" vertices=") - 2);
                meshNames.push_back(mesh);
                points.clear();
                continue;
            }
            double x, y, z;
            int a, b, c;
            // One more than the 63 characters sscanf may store, leaving room for the NUL.
            char name[64];
            // A face line also begins with three numbers, so lines containing "smoothing" are kept
            // out here and left to the next branch. There the starred fields are not counted,
            // which makes a full match 4.
            if (line.rfind("    ", 0) == 0 && line.find("smoothing") == std::string::npos &&
                std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z) == 3) {
                points.push_back({x, y, z});
            } else if (std::sscanf(line.c_str(), "%d %d %d smoothing:%*d flags:%*d material:\"%63[^\"]\"", &a,
                                   &b, &c, name) == 4) {
                Triangle t;
                const int idx[3] = {a, b, c};
                for (int k = 0; k < 3; ++k) {
                    // Guards the lookup below; a negative index turns into a huge unsigned value
                    // and fails here too.
                    ASSERT_LT(static_cast<size_t>(idx[k]), points.size());
                    const auto& p = points[static_cast<size_t>(idx[k])];
                    // Back from the file's z-up to the model's y-up: (x, -z, y) was written.
                    t[static_cast<size_t>(k)] = MakeCorner(p[0], p[2], -p[1], 0, 0);
                }
                read[name].push_back(Canonical(t));
                materialOfGroup[mesh] = name;
            }
        }
    }
    // lib3ds lists meshes by name.
    std::sort(meshNames.begin(), meshNames.end());
    EXPECT_EQ(meshNames, (std::vector<std::string>{"Glass", "Lawn", "Roof", "Trunk of the ol", "Wall"}));
    EXPECT_EQ(materialOfGroup, MaterialOfGroup()) << r.out;
    EXPECT_EQ(textureOf,
              (std::map<std::string, std::string>{{"Material 1", "Grass.JPG"}, {"Material 4", "Bark.JPG"}}));
    EXPECT_EQ(diffuseOf.size(), 4u);
    // Windows colours hold red in the low byte: 0x2040C0 is red 0xC0, green 0x40, blue 0x20.
    EXPECT_EQ(diffuseOf["Material 2"], "(0.752941, 0.250980, 0.125490)");
    EXPECT_EQ(diffuseOf["Material 1"], "(1.000000, 1.000000, 1.000000)");

    // Positions only here: texture coordinates of the expectation set to 0.
    TrianglesByMaterial want = Expected(MaterialOfGroup());
    for (auto& [name, list] : want)
        for (Triangle& t : list)
            for (Corner& c : t)
                c[3] = c[4] = 0;
    // The texture coordinates took part in the ordering, so after they are set to 0 the triangles
    // are brought into order again.
    for (auto& [name, list] : want) {
        for (Triangle& t : list)
            t = Canonical(t);
        std::sort(list.begin(), list.end());
    }
    SortAll(read);
    EXPECT_EQ(read, want);
}

// assimp applies the master scale (1 / 0.0254) and turns z-up back to y-up.
TEST_F(ExternalReadersTest, AssimpReadsPositionsTextureCoordinatesAndMaterials) {
    if (!HaveTool("assimp")) GTEST_SKIP() << "assimp missing (Debian package assimp-utils)";
    // The .obj ending selects the output format, and assimp puts the materials beside it in
    // read.mtl.
    const std::string obj = tmp_.Path() + "/read.obj";
    const ToolResult r = RunTool("assimp export " + Quoted(file_) + " " + Quoted(obj));
    ASSERT_EQ(r.status, 0) << r.out;
    // Checked besides the status, so that a message containing "Error" or "error" fails the test
    // even when the program ends with 0.
    ASSERT_EQ(r.out.find("rror"), std::string::npos) << r.out;

    std::ifstream in(obj);
    std::string line, material;
    std::vector<std::array<double, 3>> v, vt;
    TrianglesByMaterial read;
    // About 39.37. A wall corner at x = 3 arrives as roughly 118.11 and is divided back to 3
    // before rounding.
    const double scale = 1 / 0.0254;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        // Tags are compared whole, so "vn" lines fall through. A "vt" line with two numbers leaves
        // the third at 0.
        if (tag == "v" || tag == "vt") {
            std::array<double, 3> p{0, 0, 0};
            ls >> p[0] >> p[1] >> p[2];
            (tag == "v" ? v : vt).push_back(p);
        } else if (tag == "usemtl") {
            material = line.substr(7);
        } else if (tag == "f") {
            Triangle t;
            std::string corner;
            for (int k = 0; k < 3 && ls >> corner; ++k) {
                int vi = 0, ti = 0;
                // A corner may read "7", "7/3" or "7/3/2". In "7//2" the second number does not
                // match, and ti stays 0, meaning no texture coordinate. The numbers count from 1,
                // hence the subtraction below, and at() throws for one that is out of range.
                ASSERT_GE(std::sscanf(corner.c_str(), "%d/%d", &vi, &ti), 1) << line;
                const auto& p = v.at(static_cast<size_t>(vi - 1));
                const auto uv = ti > 0 ? vt.at(static_cast<size_t>(ti - 1)) : std::array<double, 3>{0, 0, 0};
                t[static_cast<size_t>(k)] =
                    MakeCorner(p[0] / scale, p[1] / scale, p[2] / scale, uv[0], uv[1]);
            }
            read[material].push_back(Canonical(t));
        }
    }
    EXPECT_EQ(read, Expected(MaterialOfGroup()));

    // The material library: diffuse colours and the texture names.
    std::ifstream mtl(tmp_.Path() + "/read.mtl");
    std::map<std::string, std::string> kd, map;
    while (std::getline(mtl, line)) {
        // As in the .obj file, the lines that follow belong to the material last named.
        if (line.rfind("newmtl ", 0) == 0) material = line.substr(7);
        if (line.rfind("Kd ", 0) == 0) kd[material] = line.substr(3);
        if (line.rfind("map_Kd ", 0) == 0) map[material] = line.substr(7);
    }
    EXPECT_EQ(map,
              (std::map<std::string, std::string>{{"Material 1", "Grass.JPG"}, {"Material 4", "Bark.JPG"}}));
    // A material without a Kd line leaves the components at -1, which no expected colour comes
    // near.
    auto rgb = [&](const std::string& m) {
        std::array<double, 3> c{-1, -1, -1};
        std::istringstream(kd[m]) >> c[0] >> c[1] >> c[2];
        return c;
    };
    // The group colours again with red in the low byte: 0xC08000 is red 0, green 0x80, blue 0xC0.
    const struct {
        const char* material;
        std::array<double, 3> want;
    } colours[] = {{"Material 1", {1, 1, 1}},
                   {"Material 2", {0xC0 / 255.0, 0x40 / 255.0, 0x20 / 255.0}},
                   {"Material 3", {0, 0x80 / 255.0, 0xC0 / 255.0}}};
    for (const auto& c : colours)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb(c.material)[static_cast<size_t>(i)], c.want[static_cast<size_t>(i)], 1e-5)
                << c.material;
}

// The textures are one solid colour, so the first pixel stands for the picture. The values are
// those given in SetUp, where 0xFF20C040 holds red 0x20, green 0xC0 and blue 0x40.
TEST_F(ExternalReadersTest, DjpegDecodesTheTextures) {
    if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg missing (Debian package libjpeg-turbo-progs)";
    const struct {
        const char* file;
        int r, g, b;
    } cases[] = {{"Grass.JPG", 0x20, 0xC0, 0x40}, {"Bark.JPG", 0x80, 0x40, 0x20}};
    for (const auto& c : cases) {
        const ToolResult r = RunTool("djpeg -pnm " + Quoted(folder_ + c.file));
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.out;
        // The header of a binary PPM picture: 16 by 16 pixels, 255 as the highest value.
        const std::string header = "P6\n16 16\n255\n";
        ASSERT_EQ(r.out.substr(0, header.size()), header) << c.file;
        // Three bytes per pixel make 768 after the header. The exact size also catches a warning
        // mixed into the picture, since error output goes into the same string.
        ASSERT_EQ(r.out.size(), header.size() + 16 * 16 * 3);
        const auto* px = reinterpret_cast<const uint8_t*>(r.out.data() + header.size());
        // JPEG changes values slightly, so each channel may be off by up to 4.
        EXPECT_NEAR(px[0], c.r, 4) << c.file;
        EXPECT_NEAR(px[1], c.g, 4) << c.file;
        EXPECT_NEAR(px[2], c.b, 4) << c.file;
    }
}
