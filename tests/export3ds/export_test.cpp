/*
 * Exports small in-memory models with ExportTo3DS and checks what lands on disk: the numbered
 * folder, the JPEG textures beside KavroRoad.3ds, and the chunks inside that file. TMPDIR is
 * pointed at a temporary folder before a model is built, so the tests can predict the path of the
 * n-th export. The file is then parsed back into a tree of chunks, and names, counts and floats
 * are read from the raw chunk data at fixed offsets. Names, folders and failures are also tried
 * directly through the modelexport functions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChunkReader.h"
#include "ExportTestModels.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "models/store/ModelExport.h"
#include "platform/JpegCodec.h"
#include "tests/support/TempFolder.h"

using namespace export3dstest;
namespace fs = std::filesystem;

class ModelExportTest : public ::testing::Test {
protected:
    // Ends in a slash, so a file name can be appended directly and the result compares equal to
    // the path NewModelExportFolder returns.
    std::string Folder(int n) const {
        return tmp_.Path() + "/KavroWork/Models/Model " + std::to_string(n) + "/";
    }
    // Returns the editor chunk by value, because the parsed main chunk that holds it dies with
    // this call. The file must contain an editor chunk, since the result of Find is dereferenced
    // unchecked. The length check holds because the main chunk counts its own header and so spans
    // the whole file.
    Chunk Editor(int n) const {
        const std::string b = ReadFileBytes(Folder(n) + "KavroRoad.3ds");
        Chunk main = ParseChunk(b, 0);
        EXPECT_EQ(main.length, b.size());
        return *main.Find(0x3D3D);
    }
    // Cuts at the first NUL, dropping whatever binary data follows a name in the same chunk.
    // Without a NUL, find gives npos and the whole string comes back.
    static std::string Str(const std::string& s) { return s.substr(0, s.find('\0')); }
    static std::vector<std::string> ObjectNames(const Chunk& editor) {
        std::vector<std::string> names;
        for (const Chunk* o : editor.All(0x4000))
            names.push_back(Str(o->data));
        return names;
    }
    // A material without a texture map adds nothing, so the list can be shorter than the list of
    // materials.
    static std::vector<std::string> TextureNames(const Chunk& editor) {
        std::vector<std::string> names;
        for (const Chunk* m : editor.All(0xAFFF))
            if (const Chunk* map = m->Find(0xA200)) names.push_back(Str(map->Find(0xA300)->data));
        return names;
    }
    // Must be declared before env_, whose initializer already asks it for the path.
    test_support::TempFolder tmp_;
    test_support::ScopedEnv env_{"TMPDIR", tmp_.Path().c_str()};
};

TEST_F(ModelExportTest, GroupsBecomeObjectsInANewNumberedFolder) {
    auto grass = SolidTexture(0xFF00FF00, "C:\\Textures\\Grass.bmp");
    // After the triangles come the colour, the invisible flag, the transparent flag and the
    // textures. Wall and Glass differ in the transparent flag but share the colour 0x0000FF, which
    // is what lets them share a material below.
    auto model = BuildModel({{"Lawn", {FlatTriangle(0)}, 0, false, false, grass.get()},
                             {"Wall", {FlatTriangle(2)}, 0x0000FF},
                             {"Hidden", {FlatTriangle(4)}, 0x00FF00, true},
                             {"Glass", {FlatTriangle(6)}, 0x0000FF, false, true}});
    model->ExportTo3DS();
    EXPECT_FALSE(model->ExportMode);
    EXPECT_TRUE(fs::is_regular_file(Folder(1) + "KavroRoad.3ds"));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Folder(1)))
        files.push_back(e.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Grass.JPG", "KavroRoad.3ds"}));

    const Chunk editor = Editor(1);
    EXPECT_EQ(ObjectNames(editor), (std::vector<std::string>{"Lawn", "Wall", "Glass"}))
        << "the invisible group is left out, the transparent one is not";
    ASSERT_EQ(editor.All(0xAFFF).size(), 2u) << "the two red groups share a material";
    EXPECT_EQ(TextureNames(editor), (std::vector<std::string>{"Grass.JPG"}));
    // These pointers lead into editor, which therefore has to outlive them.
    const auto objects = editor.All(0x4000);
    EXPECT_TRUE(objects[0]->Find(0x4100)->Find(0x4140)) << "textured: texture coordinates";
    EXPECT_FALSE(objects[1]->Find(0x4100)->Find(0x4140));
    // The first child of the face chunk is the material group: the material's name, then the
    // numbers of its faces. Str reduces both groups to the name before they are compared.
    const std::string wallGroup = objects[1]->Find(0x4100)->Find(0x4120)->children.at(0).data;
    const std::string glassGroup = objects[2]->Find(0x4100)->Find(0x4120)->children.at(0).data;
    EXPECT_EQ(Str(wallGroup), Str(glassGroup));

    // The green picture comes back green.
    const std::string jpeg = ReadFileBytes(Folder(1) + "Grass.JPG");
    const auto image = jpegcodec::Decode(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), 1 << 20);
    ASSERT_EQ(image.Width, 16);
    // JPEG is lossy, so the channels are held to bounds near 0 and 255 and not to exact values.
    EXPECT_LT(image.Rgb[0], 16);
    EXPECT_GT(image.Rgb[1], 240);

    static_cast<IZvModel*>(model.get())->ExportTo3DS(); // as plug-ins call it
    EXPECT_TRUE(fs::is_regular_file(Folder(2) + "KavroRoad.3ds"))
        << "a second export goes to the next folder";
}

// A model point (x, y, z) is written as (x, -z, y), so the corner (1, 2, 3) becomes (1, -3, 2).
// The group's Dx and Dy are added to the texture coordinates: 0.5 + 1 = 1.5 and 0.25 + 2 = 2.25.
TEST_F(ModelExportTest, PositionsTurnToZUpAndTextureCoordinatesShift) {
    auto tex = SolidTexture(0xFFFFFFFF, "t.bmp");
    TestTriangle tri{TestCorner{1, 2, 3, 0.5f, 0.25f}, TestCorner{4, 2, 3, 1, 0}, TestCorner{1, 5, 3, 0, 1}};
    auto model = BuildModel({{"Textured", {tri}, 0, false, false, tex.get()}});
    // The first group handed to BuildModel sits at index 1, not 0.
    model->Groups[1].Dx = 1;
    model->Groups[1].Dy = 2;
    model->ExportTo3DS();
    const Chunk first = Editor(1);
    const Chunk& mesh = *first.Find(0x4000)->Find(0x4100);
    const std::string& verts = mesh.Find(0x4110)->data;
    // The vertex data is a 16-bit count followed by three 4-byte floats per vertex, so the first
    // vertex lies at offsets 2, 6 and 10. The texture coordinates have the same count but two
    // floats per vertex.
    ASSERT_EQ(Word(verts, 0), 3);
    // Sorted by x then y: (1,-3,2) before (1,-3,5) before (4,-3,2).
    EXPECT_EQ(Float(verts, 2), 1.0f);
    EXPECT_EQ(Float(verts, 6), -3.0f);
    EXPECT_EQ(Float(verts, 10), 2.0f);
    const std::string& uv = mesh.Find(0x4140)->data;
    EXPECT_EQ(Float(uv, 2), 1.5f);
    EXPECT_EQ(Float(uv, 6), 2.25f);

    // The texture passes give coordinates, the others zeros.
    const uint8_t saved = CurrentRenderPass;
    const struct {
        uint8_t pass;
        float u, v;
    } passes[] = {{6, 1.5f, 2.25f}, {3, 0, 0}, {1, 0, 0}};
    for (int n = 0; n < 3; ++n) {
        CurrentRenderPass = passes[n].pass;
        model->ExportTo3DS();
        // The export above took folder 1, so these three go to folders 2, 3 and 4.
        const Chunk editor = Editor(2 + n);
        const std::string& uv2 = editor.Find(0x4000)->Find(0x4100)->Find(0x4140)->data;
        EXPECT_EQ(Float(uv2, 2), passes[n].u) << int(passes[n].pass);
        EXPECT_EQ(Float(uv2, 6), passes[n].v) << int(passes[n].pass);
    }
    // The render pass is global state outside the fixture, so the value found is put back for the
    // tests that follow.
    CurrentRenderPass = saved;
}

// Six corners go in per group. With a texture, (1,0,0) and (1,1,0) each occur with u = 1 and u =
// 0, so all six stay. Without one the position alone counts, the coordinates given are ignored,
// and the two shared corners weld, leaving four.
TEST_F(ModelExportTest, TextureSeamKeepsBothCoordinates) {
    auto tex = SolidTexture(0xFFFFFFFF, "seam.bmp");
    // Two triangles meet on the edge x = 1; the texture wraps there: u is 1 on one side, 0 on the other.
    TestTriangle left{TestCorner{0, 0, 0, 0, 0}, TestCorner{1, 0, 0, 1, 0}, TestCorner{1, 1, 0, 1, 1}};
    TestTriangle right{TestCorner{1, 0, 0, 0, 0}, TestCorner{2, 0, 0, 1, 0}, TestCorner{1, 1, 0, 0, 1}};
    TestTriangle plainLeft = left, plainRight = right;
    auto model = BuildModel(
        {{"Seam", {left, right}, 0, false, false, tex.get()}, {"Plain", {plainLeft, plainRight}, 0x0000FF}});
    model->ExportTo3DS();
    const Chunk editor = Editor(1);
    const auto objects = editor.All(0x4000);
    EXPECT_EQ(Word(objects[0]->Find(0x4100)->Find(0x4110)->data, 0), 6) << "seam corners stay apart";
    EXPECT_EQ(Word(objects[1]->Find(0x4100)->Find(0x4110)->data, 0), 4) << "shared edge welded";
}

// Names are cut to 15 characters, and a clash is resolved by shortening further to fit a suffix:
// 13 characters plus "~2" is again 15. The lower-case name gets "~3", so the comparison ignores
// case. An empty name stays empty the first time and becomes "~2" the second.
TEST_F(ModelExportTest, ObjectNamesCutAndUnique) {
    auto model = BuildModel({{"SeventeenCharsXY", {FlatTriangle(0)}},
                             {"FifteenCharsAbcDE", {FlatTriangle(1)}},
                             {"FifteenCharsAbcFG", {FlatTriangle(2)}},
                             {"fifteencharsabc", {FlatTriangle(3)}},
                             {"", {FlatTriangle(4)}},
                             {"", {FlatTriangle(5)}}});
    model->ExportTo3DS();
    EXPECT_EQ(ObjectNames(Editor(1)),
              (std::vector<std::string>{"SeventeenCharsX", "FifteenCharsAbc", "FifteenCharsA~2",
                                        "fifteencharsa~3", "", "~2"}));
}

// Files are told apart by texture, not by name: the red texture used by two groups gives one file,
// while the blue one, whose name differs from it only in case and extension, gets "_2".
TEST_F(ModelExportTest, TexturesWithTheSameNameGetTheirOwnFiles) {
    auto red = SolidTexture(0xFFFF0000, "C:\\Roads\\Road.bmp");
    auto blue = SolidTexture(0xFF0000FF, "D:\\Other\\road.png");
    auto overlay = SolidTexture(0xFF808080, "Overlay.tga");
    auto model = BuildModel({{"A", {FlatTriangle(0)}, 0, false, false, red.get(), overlay.get()},
                             {"B", {FlatTriangle(2)}, 0, false, false, blue.get()},
                             {"C", {FlatTriangle(4)}, 0, false, false, red.get()}});
    // Longer than a name may be, so both stems are cut: 116 + 4 for ".JPG" is 120, and 114 + 6 for
    // "_2.JPG" is 120 too.
    const std::string longStem(130, 'x');
    auto long1 = SolidTexture(0xFF000000, "a/" + longStem + ".bmp");
    auto long2 = SolidTexture(0xFF000000, "b/" + longStem + ".bmp");
    // Copies of group C become indexes 4 and 5 and are then given the long-named textures.
    model->Groups.push_back(model->Groups[3]);
    model->Groups.push_back(model->Groups[3]);
    model->Groups[4].Texture = long1.get();
    model->Groups[5].Texture = long2.get();
    model->ExportTo3DS();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Folder(1)))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // Names the material can hold whole: 120 characters at most.
    EXPECT_EQ(files, (std::vector<std::string>{"KavroRoad.3ds", "Overlay.JPG", "Road.JPG", "road_2.JPG",
                                               longStem.substr(0, 114) + "_2.JPG",
                                               longStem.substr(0, 116) + ".JPG"}));
    // Materials sort by texture name; the second texture has none.
    EXPECT_EQ(TextureNames(Editor(1)),
              (std::vector<std::string>{"Road.JPG", "road_2.JPG", longStem.substr(0, 114) + "_2.JPG",
                                        longStem.substr(0, 116) + ".JPG"}));
    const std::string jpeg = ReadFileBytes(Folder(1) + "road_2.JPG");
    const auto image = jpegcodec::Decode(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), 1 << 20);
    EXPECT_GT(image.Rgb[2], 240) << "the blue one";
}

// The part after the last slash or backslash is kept and its last extension replaced, so "a.b.c"
// gives "a.b.JPG". If that part is empty, "." or "..", an error is raised, which keeps the file
// inside the export folder.
TEST_F(ModelExportTest, JpegNamesAreBareFileNames) {
    const struct {
        const char* texture;
        const char* jpeg;
    } cases[] = {
        {"C:\\Textures\\Grass.bmp", "Grass.JPG"},
        {"textures/sub/Sky.png", "Sky.JPG"},
        {"..\\..\\..\\etc\\evil.bmp", "evil.JPG"},
        {"NoExtension", "NoExtension.JPG"},
        {"a.b.c", "a.b.JPG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelexport::JpegNameOf(c.texture), c.jpeg) << c.texture;
    for (const char* bad : {"", ".", "..", "C:\\Textures\\", "dir/..", "x\\."})
        EXPECT_THROW(modelexport::JpegNameOf(bad), EModelExportError) << bad;

    // The same refusal reached through a whole export, which must also leave ExportMode cleared
    // when it throws.
    auto dots = SolidTexture(0xFFFFFFFF, "textures\\..");
    auto model = BuildModel({{"A", {FlatTriangle(0)}, 0, false, false, dots.get()}});
    EXPECT_THROW(model->ExportTo3DS(), EModelExportError);
    EXPECT_FALSE(model->ExportMode);
}

TEST_F(ModelExportTest, TakenFolderNumbersAreSkipped) {
    fs::create_directories(tmp_.Path() + "/KavroWork/Models/Model 1");
    // A plain file blocks the number as well. The temporary stream closes at the end of this
    // statement, so the file is on disk before the next call.
    std::ofstream(tmp_.Path() + "/KavroWork/Models/Model 2") << "a file, not a folder";
    EXPECT_EQ(modelexport::NewModelExportFolder(), Folder(3));
    // Gives 4 because the call before it created folder 3 and did not merely name it.
    EXPECT_EQ(modelexport::NewModelExportFolder(), Folder(4));
    EXPECT_TRUE(fs::is_directory(Folder(4)));
}
