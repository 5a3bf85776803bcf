/*
 * Checks how a section list read from scene text is tied to the current project. The tests put the
 * text together from small pieces, parse it with ReadList and then look in two places: the
 * sections of the list, and the project's texture categories, which the read fills as a side
 * effect. The reader finds the project through the global CurrentProject, so the project has to
 * exist, with its categories prepared, before the read. Arrays count from 1 and keep place 0
 * empty, so a declared size of 2 gives a vector of 3. The last test goes through files and
 * ProjectClass::ReadSectionList instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "alignment/sections/SectionList.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "tests/archive/ArchiveTestUtil.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

namespace {

// A project whose driving side the test chooses. Constructing one also makes it CurrentProject, so
// lists read afterwards put their textures into its categories.
class ListProject : public ProjectClass {
public:
    explicit ListProject(bool right) : ProjectClass(nullptr), right_(right) { CurrentProject = this; }
    bool DrivesOnRight() const override { return right_; }
    // Returns a reference to the project's own array: a test can fill a category before the read
    // and see afterwards what was added.
    TextureArrayType& Category(int c) { return TextureCategories[size_t(c)].Textures; }

private:
    bool right_;
};

// Wraps the body in the header and the end line that make it a whole scene, and reads that from
// memory. The version is a parameter because the reader treats layouts of older files differently.
// Gives null if the root object is not a section list; errors in the body come out as exceptions.
std::unique_ptr<SectionListClass> ReadList(const std::string& body, const char* version = "2.00.43") {
    EnsureSceneClassesRegistered();
    std::string text = std::string("product = \"KavroRoad\"\nversion = \"") + version +
                       "\"\nproject = SectionListClass\n" + body + "end SectionListClass\n";
    TMemoryStream stream(text);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* list = ZvAs<SectionListClass>(top.get());
    if (!list) return nullptr;
    // Ownership moves over only once the cast has succeeded. On the null return above, top still
    // owns the object and frees it.
    top.release();
    return std::unique_ptr<SectionListClass>(list);
}

std::string Texture(int i, const std::string& file) {
    std::string quoted;
    for (char c : file) {
        // A backslash is doubled because the scene text uses it as an escape: x\Kerb.bmp is
        // written as x\\Kerb.bmp and read back with one.
        if (c == '\\') quoted += '\\';
        quoted += c;
    }
    return " texture[" + std::to_string(i) + "] = TextureClass\n  fileName = \"" + quoted +
           "\"\n end TextureClass\n";
}

// Points x = -5, -3.5, 3.5, 5; bit 2 the only carriageway, two lanes.
std::string Section(int i, const std::string& extra) {
    // The size comes before the points, since an index beyond the current size is refused. The
    // extra keys come last, so they can add to the points set up here or overwrite them.
    return " section[" + std::to_string(i) + "] = SectionClass\n" +
           "  points.size = 4\n  points.point[1][1] = -5\n  points.point[2][1] = -3.5\n"
           "  points.point[3][1] = 3.5\n  points.point[4][1] = 5\n  points.isRoad[2] = 1\n"
           "  points.numberOfLanes[2] = 2\n" +
           extra + " end SectionClass\n";
}

// The widths differ, 7 on the left and 4 on the right, so a result shows which side it was copied
// from. Three items are enough for the layout to count as given, so it is not replaced by one
// fitted to the lanes.
const char* const TwoItemLayouts = "  leftDetails.size = 3\n  leftDetails.itemWidth[2] = 7\n"
                                   "  rightDetails.size = 3\n  rightDetails.itemWidth[2] = 4\n";

} // namespace

TEST(SectionList, ResolvesTexturesIntoTheRoadCategories) {
    ListProject project(false);
    auto* existing = new TextureClass(&project);
    existing->fileName = "Kerb.bmp";
    // Place 1 is taken beforehand, so the first texture the read adds to this category lands at
    // place 2.
    project.Category(ProjectClass::CarriagewayTextureCategory) = {nullptr, existing};
    auto list = ReadList(" texture.size = 3\n" + Texture(1, "C:\\a\\Asphalt.bmp") +
                         Texture(2, "D:\\other\\Asphalt.bmp") + Texture(3, "grass.bmp") +
                         " section.size = 2\n" +
                         Section(1, "  points.texture[2] = 1\n  points.texture[1] = 3\n"
                                    "  leftBankingTexture = 3\n  cuttingTexture = 3\n"
                                    "  bridgePoints.size = 2\n  bridgePoints.texture[1] = 3\n"
                                    "  tunnelPoints.size = 1\n  tunnelPoints.texture[1] = 2\n") +
                         Section(2, "  points.texture[2] = 2\n"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->sections.size(), 3u);
    SectionClass& a = *list->sections[1];
    SectionClass& b = *list->sections[2];

    TextureArrayType& roads = project.Category(ProjectClass::CarriagewayTextureCategory);
    // The same file name in two folders gives one category texture.
    ASSERT_EQ(roads.size(), 3u);
    EXPECT_EQ(a.points[2].texture, roads[2]);
    EXPECT_EQ(b.points[2].texture, roads[2]);
    // indexOf is the place less one: place 2 gives 1.
    EXPECT_EQ(roads[2]->indexOf, 1);
    EXPECT_EQ(roads[2]->fileName, "C:\\a\\Asphalt.bmp");
    EXPECT_NE(roads[2], list->textures[1]) << "categories hold clones";
    EXPECT_EQ(a.points[2].textureIndex, 1) << "the index read stays";

    TextureArrayType& surface = project.Category(ProjectClass::SurfaceTextureCategory);
    // A road category starts empty at its first index, place 2, which numbers its texture 1.
    ASSERT_EQ(surface.size(), 3u);
    EXPECT_EQ(surface[1], nullptr);
    EXPECT_EQ(a.points[1].texture, surface[2]);
    EXPECT_EQ(surface[2]->fileName, "grass.bmp");
    EXPECT_EQ(surface[2]->indexOf, 1);
    // Bit 3 names no texture in the text, so it gets none, although its category now holds one.
    EXPECT_EQ(a.points[3].texture, nullptr);

    TextureArrayType& slopes = project.Category(ProjectClass::CuttingBankingTextureCategory);
    ASSERT_EQ(slopes.size(), 3u) << "one texture for the banking and the cutting";
    EXPECT_EQ(a.leftBankingTexture, slopes[2]);
    EXPECT_EQ(a.rightBankingTexture, nullptr);
    EXPECT_EQ(a.leftCuttingTexture, slopes[2]);
    // The single key cuttingTexture fills both sides, while leftBankingTexture above leaves the
    // right banking without a texture.
    EXPECT_EQ(a.rightCuttingTexture, slopes[2]);
    // Bridge and tunnel bits have categories of their own. Both started empty, so their first
    // texture is at place 2, as in the surface category.
    EXPECT_EQ(a.bridgePoints[1].texture, project.Category(ProjectClass::BridgeTextureCategory).at(2));
    EXPECT_EQ(a.tunnelPoints[1].texture, project.Category(ProjectClass::TunnelTextureCategory).at(2));
}

TEST(SectionList, ACategoryTextureAtPlaceOneNeverMatches) {
    ListProject project(false);
    auto* first = new TextureClass(&project);
    first->fileName = "Asphalt.bmp";
    auto* second = new TextureClass(&project);
    second->fileName = "Lines.bmp";
    project.Category(ProjectClass::CarriagewayTextureCategory) = {nullptr, first, second};
    // The section size is given twice, first 1 and then 2. Growing the array keeps the section
    // already read, so both sections are there at the end.
    auto list = ReadList(" texture.size = 2\n" + Texture(1, "x\\Asphalt.bmp") + Texture(2, "x\\Lines.bmp") +
                         " section.size = 1\n" + Section(1, "  points.texture[2] = 1\n") +
                         " section.size = 2\n" + Section(2, "  points.texture[2] = 2\n"));
    ASSERT_TRUE(list);
    TextureArrayType& roads = project.Category(ProjectClass::CarriagewayTextureCategory);
    // Asphalt.bmp sits at place 1, where the search does not find it, so a second one is added at
    // place 3. Lines.bmp at place 2 is found and taken as it is, which makes four places and not
    // five.
    ASSERT_EQ(roads.size(), 4u);
    EXPECT_EQ(list->sections[1]->points[2].texture, roads[3]);
    EXPECT_EQ(roads[3]->indexOf, 2);
    EXPECT_EQ(list->sections[2]->points[2].texture, second);
}

// Whatever a list's section names is marked used in the main view, found in its category or added to
// it: only used textures are uploaded. A category texture no section names stays unused.
TEST(SectionList, TexturesFoundOrAddedAreMarkedUsedInTheMainView) {
    TZvTextureUploader view;
    TZvTextureUploader* const before = TextureMainView;
    // The main view has to be set before the read, because textures are marked while the list is
    // being resolved.
    TextureMainView = &view;
    ListProject project(false);
    auto* first = new TextureClass(&project);
    first->fileName = "Unnamed.bmp";
    auto* kerb = new TextureClass(&project);
    kerb->fileName = "Kerb.bmp";
    project.Category(ProjectClass::CarriagewayTextureCategory) = {nullptr, first, kerb};
    auto list =
        ReadList(" texture.size = 2\n" + Texture(1, "x\\Kerb.bmp") + Texture(2, "x\\New.bmp") +
                 " section.size = 1\n" + Section(1, "  points.texture[2] = 1\n  points.texture[3] = 2\n"));
    // Put back before the first ASSERT: a failing one returns from the test, and the global would
    // then point at a view that no longer exists.
    TextureMainView = before;
    ASSERT_TRUE(list);
    const SectionClass& section = *list->sections[1];
    EXPECT_EQ(section.points[2].texture, kerb) << "found in the carriageway category";
    ASSERT_TRUE(section.points[3].texture);
    EXPECT_EQ(section.points[3].texture, project.Category(ProjectClass::SurfaceTextureCategory).at(2))
        << "added to the surface category";
    EXPECT_TRUE(kerb->IsUsedIn(view));
    EXPECT_TRUE(section.points[3].texture->IsUsedIn(view));
    EXPECT_FALSE(first->IsUsedIn(view));
}

// The flag and the project's driving side together decide whether one layout replaces the other.
// In the first row the left width of 7 becomes the right one's 4. In the last rows, of version
// 1.06.02, the flag has no say: a project driving on the left keeps 7 and 4 even with it set.
TEST(SectionList, MirrorsSingleCarriagewayLayoutsForTheDrivingSide) {
    struct Case {
        const char* version;
        bool wrongSide;
        bool projectRight;
        double left, right; // item width 2 after adoption
    } cases[] = {
        {"1.07.00", true, false, 4, 4},  // laid out for the right, driven on the left: left from right
        {"1.07.00", true, true, 7, 4},   // same side: as read
        {"1.07.00", false, true, 7, 7},  // laid out for the left, driven on the right: right from left
        {"1.06.02", true, false, 7, 4},  // old files only know right-driving projects
        {"1.06.02", false, true, 7, 7},
    };
    for (const Case& c : cases) {
        ListProject project(c.projectRight);
        // The flag stands before the sections, as a key of the list itself; without it the list
        // counts as laid out for the left.
        std::string body = c.wrongSide ? " drivingOnTheWrongSideOfTheRoad = 1\n" : "";
        body += " section.size = 1\n";
        body += Section(1, TwoItemLayouts);
        auto list = ReadList(body, c.version);
        ASSERT_TRUE(list);
        const SectionClass& s = *list->sections[1];
        SCOPED_TRACE(std::string(c.version) + (c.wrongSide ? " wrong side" : "") +
                     (c.projectRight ? " right" : " left"));
        EXPECT_EQ(s.leftDetails.itemWidths.at(2), c.left);
        EXPECT_EQ(s.rightDetails.itemWidths.at(2), c.right);
    }
}

TEST(SectionList, LaneLayouts) {
    ListProject project(false);
    auto* existing = new TextureClass(&project);
    project.Category(ProjectClass::CarriagewayTextureCategory) = {nullptr, existing};
    auto list = ReadList(" texture.size = 2\n" + Texture(1, "road.bmp") + Texture(2, "line.bmp") +
                         " section.size = 3\n" +
                         Section(1, "  points.texture[2] = 1\n  leftDetails.size = 3\n"
                                    "  leftDetails.texture[1] = 2\n  leftDetails.texture[2] = 1\n") +
                         Section(2, "") +
                         Section(3, "  rightDetails.size = 1\n  rightDetails.texture[1] = 2\n"));
    ASSERT_TRUE(list);
    const SectionClass& s = *list->sections[1];
    TextureArrayType& roads = project.Category(ProjectClass::CarriagewayTextureCategory);
    // The places show the order of work: the points come before the layouts. road.bmp, named by
    // bit 2, gets place 2, and line.bmp, named by the layout alone, gets place 3.
    ASSERT_EQ(roads.size(), 4u);
    // A layout with items takes its textures from the carriageway category.
    EXPECT_EQ(s.leftDetails.itemTextures[1], roads[3]);
    EXPECT_EQ(s.leftDetails.itemTextures[2], roads[2]);
    EXPECT_EQ(s.leftDetails.itemTextures[3], nullptr);
    // Lane directions are not set yet, so the only carriageway is the right one.
    EXPECT_EQ(s.rightDetails.lanes, 2);
    // Two lanes make five items, a line on either side of each lane, and with place 0 six places.
    // The lanes are items 2 and 4, and each is 7 / 2 = 3.5 wide, from the carriageway between -3.5
    // and 3.5.
    ASSERT_EQ(s.rightDetails.itemWidths.size(), 6u);
    EXPECT_EQ(s.rightDetails.itemWidths[2], 3.5);
    EXPECT_EQ(s.rightDetails.itemTextures[3], roads[2]);
    // Section 2 has a carriageway without a texture, so the items fitted to it have none either.
    EXPECT_EQ(list->sections[2]->rightDetails.itemTextures[4], nullptr);
    // A layout of one item is none: fitted like a missing one.
    const SectionDetailType& one = list->sections[3]->rightDetails;
    EXPECT_EQ(one.lanes, 2);
    ASSERT_EQ(one.itemWidths.size(), 6u);
    EXPECT_EQ(one.itemWidths[4], 3.5);
}

TEST(SectionList, BadInput) {
    ListProject project(false);
    // A texture outside the declared ones is not taken; a section naming a missing texture gets none.
    auto list = ReadList(" texture.size = 1\n" + Texture(2, "far.bmp") + Texture(0, "zero.bmp") +
                         " section.size = 1\n" +
                         Section(1, "  points.texture[2] = 5\n  leftBankingTexture = 1\n") +
                         " section[1] = TextureClass\n end TextureClass\n");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->textures.size(), 2u);
    EXPECT_EQ(list->textures[1], nullptr);
    EXPECT_EQ(list->sections[1]->points[2].texture, nullptr);
    // The banking names texture 1, which is within the declared size but was not given: an empty
    // place counts as no texture.
    EXPECT_EQ(list->sections[1]->leftBankingTexture, nullptr);
    EXPECT_EQ(project.Category(ProjectClass::CarriagewayTextureCategory).size(), 2u) << "only its empty places";

    // A negative size, one above the limit for sections and one beyond the integer range all have
    // to fail at the size itself. The kind of exception is left open.
    for (const char* size : {" texture.size = -1\n", " section.size = 70000\n", " texture.size = 1e12\n"})
        EXPECT_ANY_THROW(ReadList(size)) << size;
    EXPECT_THROW(ReadList(" section.size = 2\n" + Section(1, "")), EAssertionFailed) << "a missing section";
    // Shrinking the declared textures frees those cut off.
    EXPECT_NO_THROW(ReadList(" texture.size = 2\n" + Texture(2, "a.bmp") + " texture.size = 1\n"));
}

TEST(SectionList, NeedsAProject) {
    // Other tests set this global through ListProject, so it is cleared here. A list with a
    // section cannot be resolved without a project, while an empty list has nothing to resolve and
    // reads without one.
    CurrentProject = nullptr;
    EXPECT_THROW(ReadList(" section.size = 1\n" + Section(1, "")), EAssertionFailed);
    EXPECT_NO_THROW(ReadList(" section.size = 0\n"));
}

TEST(SectionList, ReadFromPlainAndCompressedFiles) {
    namespace fs = std::filesystem;
    ListProject project(false);
    // The process id keeps test programs running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("kavro-sectionlist-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string list = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = SectionListClass\n"
                             " texture.size = 1\n" + Texture(1, "road.bmp") + " section.size = 1\n" +
                             Section(1, "  name = \"Two lanes\"\n  points.texture[2] = 1\n") +
                             "end SectionListClass\n";
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is handed to the reader.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    for (TCompressMode mode : {TCompressMode::Good, TCompressMode::Fast}) {
        const std::string packed = archive_test::PackContainer(list, mode);
        ASSERT_FALSE(packed.empty());
        // The extension decides how a file is read: .RSC is unpacked, in upper or lower case, and
        // .rsl is taken as text. The same list has to come out in all three cases.
        for (const std::string& file : {write("plain.rsl", list), write("packed.RSC", packed),
                                        write("lower.rsc", packed)}) {
            std::unique_ptr<SectionListClass> read = ProjectClass::ReadSectionList(file);
            ASSERT_TRUE(read) << file;
            ASSERT_EQ(read->sections.size(), 2u);
            EXPECT_EQ(read->sections[1]->name, "Two lanes");
            EXPECT_EQ(read->sections[1]->points[2].texture->fileName, "road.bmp");
        }
    }
    // A scene whose root is not a section list is refused; so is a compressed file read as plain text.
    const std::string section = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = SectionClass\n"
                                "end SectionClass\n";
    EXPECT_THROW(ProjectClass::ReadSectionList(write("section.RSC", archive_test::PackContainer(
                                                                        section, TCompressMode::Good))),
                 EImportError);
    EXPECT_ANY_THROW(ProjectClass::ReadSectionList(write("packed.txt", archive_test::PackContainer(
                                                                          list, TCompressMode::Good))));
    EXPECT_ANY_THROW(ProjectClass::ReadSectionList((dir / "missing.RSC").string()));
    fs::remove_all(dir);
}
