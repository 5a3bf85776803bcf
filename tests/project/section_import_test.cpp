/*
 * Checks how ImportSectionList merges a list of road sections into a project, and how
 * ResolveSectionTextures turns a section's texture numbers into textures. Section and List build
 * scene text in memory; a test either writes it to a temporary folder and imports it by path, or
 * wraps it in a stream, and then reads the result back through Names and the project's group list.
 * Places count from 1 in the section list, so a size of 1 means no sections. The last test needs
 * no scene text: it fills the texture categories by hand and follows each number to its place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alignment/sections/Section.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "scenery/SectionGroupClass.h"
#include "tests/archive/ArchiveTestUtil.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace project_test;

namespace {

// Points x = -5, -3.5, 3.5, 5: bit 2 the one carriageway, unless noRoad leaves it without one.
std::string Section(int i, const std::string& name, bool noRoad = false) {
    return " section[" + std::to_string(i) + "] = SectionClass\n  name = \"" + name +
           "\"\n  points.size = 4\n  points.point[1][1] = -5\n  points.point[2][1] = -3.5\n"
           "  points.point[3][1] = 3.5\n  points.point[4][1] = 5\n" +
           (noRoad ? "" : "  points.isRoad[2] = 1\n  points.numberOfLanes[2] = 2\n") + " end SectionClass\n";
}

// The name "no road" is a switch: it yields a section without a carriageway. Another root than the
// default gives text that is well formed but is not a section list.
std::string List(const std::vector<std::string>& names, const std::string& root = "SectionListClass") {
    std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = " + root +
                       "\n section.size = " + std::to_string(names.size()) + "\n";
    // The vector counts from 0 and the scene text from 1, so names[0] is written as section[1].
    for (size_t i = 0; i < names.size(); ++i)
        text += Section(int(i) + 1, names[i], names[i] == "no road");
    return text + "end " + root + "\n";
}

// An empty place is kept as "<empty>", so that a comparison also proves the position of each
// section.
std::vector<std::string> Names(const ProjectClass& project) {
    std::vector<std::string> names;
    for (size_t i = 1; i < project.sectionList.size(); ++i)
        names.push_back(project.sectionList[i] ? project.sectionList[i]->name : "<empty>");
    return names;
}

} // namespace

class ImportTest : public ::testing::Test {
protected:
    // Place 0 of the group list is filled beforehand, so the first group an import adds lands at
    // place 1 and its ID can equal its place.
    void SetUp() override {
        EnsureSceneClassesRegistered();
        project.sectionGroupList.push_back(new SectionGroupClass(&project, 0));
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder.Path() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps packed data unaltered.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test_support::TempFolder folder;
    FolderProject project;
};

TEST_F(ImportTest, FileImportsGoIntoNewLoadedGroupsUnderUniqueNames) {
    const std::string file = Write("two.rsl", List({"Two lanes", "Wide", "Two lanes"}));
    project.ImportSectionList(file, nullptr);
    project.ImportSectionList(file, nullptr);
    // Names must be unique against the project and within the file itself. The first import
    // already meets "Two lanes" twice, so its third section becomes "Two lanes (1)"; the second
    // import then continues with (2) and (3), while "Wide" has its own count and gets (1).
    EXPECT_EQ(Names(project), (std::vector<std::string>{"Two lanes", "Wide", "Two lanes (1)", "Two lanes (2)",
                                                        "Wide (1)", "Two lanes (3)"}));
    ASSERT_EQ(project.sectionGroupList.size(), 3u);
    EXPECT_EQ(GroupAt(project, 1)->name, "Loaded");
    EXPECT_EQ(GroupAt(project, 2)->name, "Loaded_1");
    for (size_t g = 1; g <= 2; ++g) {
        EXPECT_EQ(GroupAt(project, g)->ID, int32_t(g));
        EXPECT_EQ(GroupAt(project, g)->Owner(), &project);
    }
    for (size_t i = 1; i < project.sectionList.size(); ++i) {
        const SectionClass& s = *project.sectionList[i];
        // Each import appends three sections: places 1 to 3 belong to the first group, 4 to 6 to
        // the second.
        EXPECT_EQ(s.groupID, i <= 3 ? 1 : 2) << i;
        EXPECT_EQ(s.Owner(), &project);
        // The lone carriageway of a left-driving project is the left one: the sides were set.
        EXPECT_TRUE(s.points[2].left) << i;
    }
}

TEST_F(ImportTest, ANameTakenPlainAndNumberedGetsTheNextNumber) {
    for (const char* name : {"Road", "Road (1)"}) {
        project.sectionList.push_back(std::make_unique<SectionClass>(&project));
        project.sectionList.back()->name = name;
    }
    project.sectionList.emplace_back(); // an empty place is passed over
    TMemoryStream stream(List({"Road", "New"}));
    project.ImportSectionList("", &stream);
    // The search tries "Road", then "Road (1)", and settles on "Road (2)". New sections go after
    // the empty place 3 and do not fill it.
    EXPECT_EQ(Names(project), (std::vector<std::string>{"Road", "Road (1)", "<empty>", "Road (2)", "New"}));
}

TEST_F(ImportTest, StreamImportsKeepNewNamesInGroupZeroAndFixCarriageways) {
    TMemoryStream stream(List({"One", "no road"}));
    project.ImportSectionList("", &stream);
    EXPECT_EQ(Names(project), (std::vector<std::string>{"One", "no road"}));
    EXPECT_EQ(project.sectionGroupList.size(), 1u) << "no group for a stream";
    EXPECT_EQ(project.sectionList[1]->groupID, 0);
    EXPECT_EQ(project.sectionList[2]->groupID, 0);
    // Without a carriageway the middle point (place 4 div 2) becomes one, with a lane.
    const SectionBitType& middle = project.sectionList[2]->points[2];
    EXPECT_EQ(middle.designation, 1);
    EXPECT_EQ(middle.numberOfLanes, 1);
}

TEST_F(ImportTest, UnreadableListsChangeNothing) {
    const std::string packed = archive_test::PackContainer(List({"A"}), TCompressMode::Good);
    std::string damaged = packed;
    // Every third byte from offset 12 is inverted; the beginning stays intact, so the damage lies
    // further inside the packed data.
    for (size_t i = 12; i < damaged.size(); i += 3)
        damaged[i] = char(~damaged[i]);
    const std::vector<std::string> files = {
        Write("damaged.RSC", damaged),
        Write("truncated.rsc", packed.substr(0, packed.size() / 2)),
        Write("packed.txt", packed),
        Write("section.rsl", List({"A"}, "SectionClass")),
        Write("garbage.rsl", "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = SectionListClass\n "
                             "section.size = -4\n"),
        folder.Path() + "/missing.rsl",
    };
    // Noted so that both the working directory and the import folder can be searched for a
    // left-over unpacked file.
    const std::filesystem::path before = std::filesystem::current_path();
    for (const std::string& file : files) {
        EXPECT_NO_THROW(project.ImportSectionList(file, nullptr)) << file;
        // All files go into the same project, so anything a failed import left behind would also
        // show in the later rounds.
        EXPECT_EQ(project.sectionList.size(), 1u) << file;
        EXPECT_EQ(CurrentProject, &project);
    }
    EXPECT_EQ(project.sectionGroupList.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(before / "decompressed.file"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/decompressed.file"));

    // A compressed list with its extension in lower case is expanded.
    project.ImportSectionList(Write("good.rsc", packed), nullptr);
    // The plain name, without a number, also shows that none of the failed imports left an "A"
    // behind.
    EXPECT_EQ(Names(project), (std::vector<std::string>{"A"}));
}

TEST_F(ImportTest, GivingBothOrNeitherSourceIsAnAssertion) {
    TMemoryStream stream(List({"A"}));
    // A missing file alone is passed over without an exception, as the test above shows, so this
    // throw comes from giving two sources at once.
    EXPECT_THROW(project.ImportSectionList("x.rsl", &stream), EAssertionFailed);
    EXPECT_THROW(project.ImportSectionList("", nullptr), EAssertionFailed);
}

TEST(SectionTextures, NumbersNamePlaceOnePastThemInTheRoadCategories) {
    FolderProject project;
    auto fill = [&](int k, int count) {
        TextureArrayType& t = project.TextureCategory(k).Textures;
        for (int i = 0; i < count; ++i)
            t.push_back(TextureWithPicture("t" + std::to_string(k) + "_" + std::to_string(i) + ".bmp"));
        // Returns a copy of the list, whose entries are the same texture pointers, so the checks
        // below compare identity and not just equal pictures.
        return t;
    };
    const TextureArrayType slopes = fill(ProjectClass::CuttingBankingTextureCategory, 2); // places 2, 3
    const TextureArrayType carriageway = fill(ProjectClass::CarriagewayTextureCategory, 2);
    const TextureArrayType surface = fill(ProjectClass::SurfaceTextureCategory, 1);
    const TextureArrayType bridge = fill(ProjectClass::BridgeTextureCategory, 1);
    const TextureArrayType tunnel = fill(ProjectClass::TunnelTextureCategory, 1);

    SectionClass s(&project);
    s.points.resize(4);
    // The designation decides the category: point 2 looks its number up among the carriageway
    // textures, points 1 and 3 among the surface ones.
    s.points[2].designation = 1;
    s.points[1].textureIndex = 1;
    s.points[2].textureIndex = 2;
    s.points[3].textureIndex = 5; // beyond Road\Surface: counted, left empty
    s.bridgePoints.resize(2);
    s.bridgePoints[1].textureIndex = 1;
    s.tunnelPoints.resize(2);
    s.tunnelPoints[1].textureIndex = 1;
    s.bermTextureBanking = 2;
    s.bermTextureCutting = 1;
    s.leftBankingTextureIndex = 1;
    s.rightCuttingTextureIndex = 3; // beyond: counted
    // Four items, high index 3, are enough for the detail to keep its own numbers; one with a high
    // index below 2 would be laid out afresh from its carriageway.
    s.leftDetails.itemTextures.assign(4, nullptr);
    // Number 2 leads to place 3, the last carriageway texture; 9 would need place 10 and is
    // counted as bad. A 0 means no texture and is not counted.
    s.leftDetails.itemTextureIndices = {0, 2, 0, 9};
    // The count is added to, so it starts from 0 here to hold this call's misses alone.
    project.badTextureCount = 0;
    project.ResolveSectionTextures(&s);

    EXPECT_EQ(s.bermBankingTexture, slopes[3]);
    EXPECT_EQ(s.bermCuttingTexture, slopes[2]);
    EXPECT_EQ(s.leftBankingTexture, slopes[2]);
    EXPECT_EQ(s.rightBankingTexture, nullptr);
    EXPECT_EQ(s.rightCuttingTexture, nullptr);
    EXPECT_EQ(s.points[1].texture, surface[2]);
    EXPECT_EQ(s.points[2].texture, carriageway[3]);
    EXPECT_EQ(s.points[3].texture, nullptr);
    EXPECT_EQ(s.bridgePoints[1].texture, bridge[2]);
    EXPECT_EQ(s.tunnelPoints[1].texture, tunnel[2]);
    EXPECT_EQ(s.leftDetails.itemTextures[1], carriageway[3]);
    EXPECT_EQ(s.leftDetails.itemTextures[3], nullptr);
    // The three are point 3 (number 5), the right cutting (3) and the left detail's last item (9).
    // The right banking, left at 0, is empty without being counted.
    EXPECT_EQ(project.badTextureCount, 3);
    EXPECT_THROW(project.ResolveSectionTextures(nullptr), EAssertionFailed);
}
