/*
 * Checks how a project keeps its textures in numbered categories, fills them from folders and
 * renumbers them. A category is a vector whose first one or two places are empty, with FirstIndex
 * marking where real textures begin; the project owns the raw pointers in it. Scanning matches
 * files to held textures by name and appends the rest, while renumbering drops entries without a
 * picture and derives indexOf from the place. Tree types live apart in treeList, which folder
 * number 0 fills, and follow the same pattern with place 0 kept in front.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "project/ProjectClass.h"
#include "project/TextureCategories.h"
#include "scenery/TreeClass.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace project_test;

namespace {

// Creates missing parent folders first; existing ones are left as they are, so several pictures
// can share a folder.
void WritePicture(const std::string& path, uint32_t argb = 0xFF808080) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Picture(argb).SaveToFile(path);
}

} // namespace

TEST(TextureCategories, NewProjectHasEveryCategoryEmptyToItsFirstIndex) {
    FolderProject project;
    struct Case {
        int k;
        const char* folder;
        size_t places;
        int32_t mode;
    };
    // The five road folders, and a neighbour on each side whose numbering differs.
    for (const Case& c :
         {Case{7, "\\River\\", 1, umCompressed}, Case{8, "\\Road\\Carriageway\\", 2, umAutoTransparent},
          Case{9, "\\Road\\Surface\\", 2, umAutoTransparent},
          Case{10, "\\Road\\CuttingBanking\\", 2, umCompressed},
          Case{11, "\\Road\\Bridge\\", 2, umAutoTransparent},
          Case{12, "\\Road\\Tunnel\\", 2, umAutoTransparent},
          Case{13, "\\Road\\Marking\\", 2, umTransparentClamped}, Case{1, "\\Clouds\\", 1, umBrightnessAlpha},
          Case{16, "\\Tree\\Leaves\\", 1, umTransparentMaxLevel4},
          Case{21, "\\Road\\Obstruction\\", 1, umCompressed},
          // The rest of the table, with the upload modes as numbers.
          Case{2, "\\Backdrop\\", 1, 6}, Case{3, "\\Cockpit\\", 2, 4}, Case{4, "\\Flag\\", 1, 8},
          Case{5, "\\Model\\3DS\\", 2, 7}, Case{6, "\\Model\\Building\\", 2, 7}, Case{14, "\\Sign\\", 1, 8},
          Case{15, "\\Terrain\\Ground\\", 1, 2}, Case{17, "\\Tree\\Bark\\", 1, 2},
          Case{18, "\\Tree\\Blossom\\", 1, 7}, Case{19, "\\Waves\\", 1, 2},
          Case{20, "\\Model\\Lighting\\", 2, 7}}) {
        // Size and FirstIndex are equal in an empty category, so the first push_back lands exactly
        // at FirstIndex. Valid numbers run from 1 to 21; the loop at the end tries both neighbours
        // of that range.
        const TextureListType& category = project.TextureCategory(c.k);
        EXPECT_EQ(category.FolderName, c.folder) << c.k;
        EXPECT_EQ(category.Textures.size(), c.places) << c.k;
        EXPECT_EQ(size_t(category.FirstIndex), c.places) << c.k;
        EXPECT_EQ(category.UploadMode, c.mode) << c.k;
        for (TextureClass* t : category.Textures)
            EXPECT_EQ(t, nullptr);
    }
    for (int k : {0, 22, -1})
        EXPECT_THROW(project.TextureCategory(k), ERangeError) << k;
}

TEST(TextureCategories, InitFreesWhatTheCategoriesHeld) {
    FolderProject project;
    TextureArrayType& signs = project.TextureCategory(ProjectClass::SignTextureCategory).Textures;
    signs.push_back(TextureWithPicture("a.bmp"));
    signs.push_back(TextureWithPicture("b.bmp"));
    // The reference signs stays in use after this call, so the test also relies on the category's
    // vector being refilled in place, not replaced by another object.
    project.InitTextureCategories();
    EXPECT_EQ(signs.size(), 1u); // a leak shows under the sanitizers
}

TEST(TextureCategories, RenumberNumbersEachCategoryByItsRule) {
    FolderProject project;
    for (int k = 1; k <= ProjectClass::TextureCategoryCount; ++k) {
        TextureArrayType& textures = project.TextureCategory(k).Textures;
        textures.push_back(TextureWithPicture("first.bmp"));
        textures.push_back(TextureWithPicture("second.bmp"));
        // A stale number that the renumbering has to overwrite.
        textures.back()->indexOf = 77;
    }
    project.RenumberTextures();
    // Categories whose indexOf is the place minus one: in category 3 the first texture sits at
    // place 2 and gets 1. The number of empty places does not decide this. Category 13 also starts
    // at place 2 but is not in the list, so its first texture gets 2.
    const std::vector<int> fromZero = {3, 5, 6, 8, 9, 10, 11, 12, 20};
    for (int k = 1; k <= ProjectClass::TextureCategoryCount; ++k) {
        const TextureListType& category = project.TextureCategory(k);
        const bool minusOne = std::find(fromZero.begin(), fromZero.end(), k) != fromZero.end();
        ASSERT_EQ(category.Textures.size(), size_t(category.FirstIndex) + 2) << k;
        for (size_t p = size_t(category.FirstIndex); p < category.Textures.size(); ++p)
            EXPECT_EQ(category.Textures[p]->indexOf, int32_t(p) - (minusOne ? 1 : 0)) << k << " place " << p;
    }
}

TEST(TextureCategories, RenumberDropsTexturesWithoutPicture) {
    FolderProject project;
    TextureArrayType& cockpit = project.TextureCategory(ProjectClass::CockpitTextureCategory).Textures;
    TextureClass* c2 = TextureWithPicture("c2.bmp");
    TextureClass* c4 = TextureWithPicture("c4.bmp");
    // c3 sits at place 3 and is dropped, so c4 moves from place 4 to 3 and its number becomes 3 -
    // 1 = 2. No pointer to c3 is kept, since the renumbering removes it.
    cockpit.insert(cockpit.end(), {c2, TextureWithoutPicture("c3.bmp"), c4});
    TextureArrayType& signs = project.TextureCategory(ProjectClass::SignTextureCategory).Textures;
    TextureClass* s1 = TextureWithPicture("s1.bmp");
    TextureClass* s3 = TextureWithPicture("s3.bmp");
    // An empty place inside the category goes the way of a texture without picture.
    signs.insert(signs.end(), {s1, TextureWithoutPicture("s2.bmp"), nullptr, s3});
    project.RenumberTextures();
    EXPECT_EQ(cockpit, (TextureArrayType{nullptr, nullptr, c2, c4}));
    EXPECT_EQ(c2->indexOf, 1);
    EXPECT_EQ(c4->indexOf, 2);
    // The empty place 0 survives although the empty place between s2 and s3 goes: entries before
    // FirstIndex are not candidates for dropping.
    EXPECT_EQ(signs, (TextureArrayType{nullptr, s1, s3}));
    EXPECT_EQ(s1->indexOf, 1);
    EXPECT_EQ(s3->indexOf, 2);
}

TEST(TextureCategories, TreeTypesAreDroppedRenumberedAndFoundByTextureNumber) {
    FolderProject project;
    auto tree = [&](TextureClass* texture, int32_t number) {
        auto t = std::make_unique<TreeClass>(&project);
        t->texture.reset(texture);
        t->texture->indexOf = number;
        project.treeList.push_back(t.release());
    };
    tree(TextureWithoutPicture("bare.bmp"), 5);
    tree(TextureWithPicture("oak.bmp"), 7);
    tree(TextureWithPicture("pine.bmp"), 5);
    project.treeList.push_back(
        std::make_unique<TreeClass>(&project).release()); // read without a picture block
    // Both bare and pine carry number 5. Bare, at place 1, is passed over for want of a picture,
    // so pine at place 3 is the answer.
    EXPECT_EQ(project.FindTreeTypeByTextureNumber(5), 3) << "the first one with a picture";
    EXPECT_EQ(project.FindTreeTypeByTextureNumber(9), 9) << "none: the number itself";

    project.RenumberTextures();
    // The three are the leading place 0, oak and pine. Bare and the tree type made without a
    // texture are both dropped, which moves oak from place 2 to 1.
    ASSERT_EQ(project.treeList.size(), 3u);
    EXPECT_EQ(TreeType(project, 1)->texture->fileName, "oak.bmp");
    EXPECT_EQ(TreeType(project, 1)->texture->indexOf, 1);
    EXPECT_EQ(TreeType(project, 2)->texture->indexOf, 2);
    EXPECT_EQ(project.FindTreeTypeByTextureNumber(2), 2);
    TreeType(project, 1)->texture->indexOf = 9;
    EXPECT_EQ(project.FindTreeTypeByTextureNumber(9), 1) << "the search starts at place 1";
}

TEST(TextureCategories, ScanAddsEachPictureOnceAndLoadsTexturesWithoutPicture) {
    test_support::TempFolder program;
    const std::string folder = program.Path() + "/Textures/Road/Carriageway/";
    WritePicture(folder + "asphalt.bmp");
    WritePicture(folder + "lines.bmp");
    WritePicture(folder + "kerb.bmp");
    {
        // The inner block closes the stream, so the text is on disk before the scan opens the
        // file. The name looks like a picture's, and just the content fails to load.
        std::ofstream broken(folder + "broken.bmp");
        broken << "not a picture";
    }
    std::ofstream(folder + "notes.txt") << "not a picture file name";
    FolderProject project(program.Path());
    TextureArrayType& roads = project.TextureCategory(ProjectClass::CarriagewayTextureCategory).Textures;
    // Names a folder that differs from the scanned one, so the match with kerb.bmp has to rest on
    // the file name without its path.
    TextureClass* held = TextureWithoutPicture("C:\\old\\kerb.bmp");
    roads.push_back(held);

    project.ScanTextureFolder(ProjectClass::CarriagewayTextureCategory);
    ASSERT_EQ(roads.size(), 5u) << "kerb loaded in place, the other two appended, the broken one passed over";
    // The same object must remain at place 2, since loading in place keeps pointers to it valid.
    // Asphalt and lines follow at places 3 and 4 and get 2 and 3, the place minus one, as in a
    // renumbering.
    EXPECT_EQ(roads[2], held);
    EXPECT_NE(held->GetThumbnail(), nullptr);
    EXPECT_EQ(roads[3]->fileName, folder.substr(0, folder.size() - 1) + "/asphalt.bmp");
    EXPECT_EQ(roads[3]->indexOf, 2);
    EXPECT_EQ(roads[4]->indexOf, 3);
    EXPECT_EQ(roads[3]->Owner(), &project);
    EXPECT_EQ(project.TextureCategory(ProjectClass::CockpitTextureCategory).Textures.size(), 2u);

    project.ScanTextureFolder(ProjectClass::CarriagewayTextureCategory);
    EXPECT_EQ(roads.size(), 5u) << "a second scan finds every file by name";
    EXPECT_THROW(project.ScanTextureFolder(22), ERangeError);
}

TEST(TextureCategories, ScanNumbersPlacesOfCategoriesCountedFromOne) {
    test_support::TempFolder program;
    WritePicture(program.Path() + "/Textures/Sign/stop.bmp");
    FolderProject project(program.Path());
    project.ScanTextureFolder(ProjectClass::SignTextureCategory);
    project.ScanTextureFolder(ProjectClass::FlagTextureCategory); // no folder: nothing happens
    const TextureArrayType& signs = project.TextureCategory(ProjectClass::SignTextureCategory).Textures;
    ASSERT_EQ(signs.size(), 2u);
    // Signs count from the place itself, so place 1 gets 1; in the carriageway category the same
    // place rule would subtract one.
    EXPECT_EQ(signs[1]->indexOf, 1);
    EXPECT_EQ(project.TextureCategory(ProjectClass::FlagTextureCategory).Textures.size(), 1u);
}

TEST(TextureCategories, TreeFolderMakesTreeTypesOncePerProject) {
    test_support::TempFolder program;
    WritePicture(program.Path() + "/Textures/Tree/oak.bmp");
    FolderProject project(program.Path());
    auto bare = std::make_unique<TreeClass>(&project);
    bare->texture.reset(TextureWithoutPicture("D:\\trees\\oak.bmp"));
    project.treeList.push_back(bare.release());

    // Number 0 selects the tree folder here, although TextureCategory(0) throws. The size of 2 is
    // place 0 plus the one tree type, so oak was not added a second time.
    project.ScanTextureFolder(0);
    ASSERT_EQ(project.treeList.size(), 2u) << "oak is loaded into the tree type that names it";
    EXPECT_NE(TreeType(project, 1)->texture->GetThumbnail(), nullptr);

    // Written after the first scan on purpose: the next call leaves the list as it is, and a new
    // project is needed to pick pine up.
    WritePicture(program.Path() + "/Textures/Tree/pine.bmp");
    project.ScanTextureFolder(0);
    EXPECT_EQ(project.treeList.size(), 2u) << "the folder was scanned already";

    FolderProject fresh(program.Path());
    fresh.ScanTextureFolder(0);
    // Place 0 plus one tree type for oak and one for pine. A tree type made by the scan takes its
    // place as its number and starts with heights 3 to 5.
    ASSERT_EQ(fresh.treeList.size(), 3u);
    EXPECT_EQ(TreeType(fresh, 2)->texture->indexOf, 2);
    EXPECT_EQ(TreeType(fresh, 2)->minHeight, 3);
    EXPECT_EQ(TreeType(fresh, 2)->maxHeight, 5);
}

TEST(TextureCategories, EqualTextureNeedsNameSizeAndChecksum) {
    FolderProject project;
    TextureListType& cockpit = project.TextureCategory(ProjectClass::CockpitTextureCategory);
    TextureClass* held = TextureWithPicture("C:\\x\\Car001.BMP", 0xFF112233);
    cockpit.Textures.push_back(held);
    struct Case {
        const char* name;
        uint32_t colour;
        int size;
        bool equal;
    };
    // The first two cases differ from the held name in folder and letter case and still match. The
    // others change one thing apiece: the name, the last digit of the colour, or the size.
    for (const Case& c : {Case{"car001.bmp", 0xFF112233, 4, true},
                          Case{"\\Textures\\Cockpit\\Car001.bmp", 0xFF112233, 4, true},
                          Case{"car002.bmp", 0xFF112233, 4, false}, Case{"car001.bmp", 0xFF112234, 4, false},
                          Case{"car001.bmp", 0xFF112233, 8, false}}) {
        // The test keeps ownership of the candidate, as the search returns the held texture and
        // does not take the candidate in.
        std::unique_ptr<TextureClass> candidate(TextureWithPicture(c.name, c.colour, c.size));
        EXPECT_EQ(ProjectClass::FindEqualTexture(cockpit, 2, *candidate), c.equal ? held : nullptr) << c.name;
    }
    std::unique_ptr<TextureClass> same(TextureWithPicture("Car001.bmp", 0xFF112233));
    // This texture would match at place 2; starting at 3, past the last entry, finds nothing.
    EXPECT_EQ(ProjectClass::FindEqualTexture(cockpit, 3, *same), nullptr) << "the search starts at its place";
}
