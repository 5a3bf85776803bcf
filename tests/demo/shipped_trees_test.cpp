// Scenes with 3D tree types that carry no tree textures open with the textures the program ships.
#include <gtest/gtest.h>

#include <QColor>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/Bitmap.h"
#include "platform/ProgramFolder.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "scenery/Tree3DClass.h"
#include "scenery/Tree3DInstance.h"
#include "tests/demo/DemoOpening.h"
#include "tests/project/SceneText.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"
#include "tests/treedrawing/TreeTestSupport.h"
#include "view/opengl/Texture.h"

namespace shipped_trees {

const std::string kTreesSourceRoot = std::string(KAVRO_TEST_DATA) + "/../..";
constexpr int kTreeCategories[] = {ProjectClass::TreeLeavesTextureCategory,
                                   ProjectClass::TreeBarkTextureCategory,
                                   ProjectClass::TreeBlossomTextureCategory};

std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Every file below folder, by its path relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

// One tree type that names no textures and one tree of it, on a flat 20 x 20 m ground.
std::string TreeSceneKeys() {
    return project_test::kTerrain +
           "  tree3DList.size = 1\n"
           "  tree3DList[1] = Tree3DClass\n    description = \"Oak\"\n  end Tree3DClass\n"
           "  tree3D.size = 1\n"
           "  tree3D[1] = Tree3DInstanceclass\n    treeIndex = 1\n    seed = 7\n    displayAge = 5\n"
           "    position[1] = 10\n    position[2] = 0\n    position[3] = 10\n  end Tree3DInstanceclass\n";
}

class ShippedTrees : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramOffscreen(); }
    void TearDown() override { CurrentProject = nullptr; }
    test_support::TempFolder work;
};

} // namespace shipped_trees

using shipped_trees::ShippedTrees;

// The tree folders are what the maker script writes, byte for byte, and hold nothing else.
TEST_F(ShippedTrees, TexturesAreWhatTheScriptWrites) {
    const std::string copy = work.Path() + "/maker";
    std::filesystem::create_directories(copy + "/tools");
    for (const char* script : {"tools/make_tree_textures.py", "tools/make_resources.py"})
        std::filesystem::copy_file(shipped_trees::kTreesSourceRoot + "/" + script, copy + "/" + script);
    ASSERT_EQ(std::system(("python3 " + copy + "/tools/make_tree_textures.py").c_str()), 0);
    const std::string made = copy + "/data/Textures/Tree";
    const std::string committed = shipped_trees::kTreesSourceRoot + "/data/Textures/Tree";
    const std::set<std::string> files = shipped_trees::FilesBelow(made);
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files, shipped_trees::FilesBelow(committed));
    for (const std::string& file : files)
        EXPECT_TRUE(shipped_trees::FileBytes(made + "/" + file) ==
                    shipped_trees::FileBytes(committed + "/" + file))
            << "data/Textures/Tree/" << file
            << " differs from what tools/make_tree_textures.py writes: run it";
}

// Opened as the control opens a scene: the type gets place 1 of each category, the first shipped file
// of its folder, and the tree shows green leaves against the sky. Leaves without a texture are grey.
TEST_F(ShippedTrees, ASceneWithoutTreeTexturesOpensAndDrawsTheShippedLeaves) {
    const std::string scene = work.Path() + "/Trees.rd";
    {
        std::ofstream out(scene, std::ios::binary);
        out << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
            << shipped_trees::TreeSceneKeys() << "end ProjectClass\n";
    }
    std::unique_ptr<ProjectClass> project = demo_scene::OpenAndGenerate(scene);
    auto* type = ZvAs<Tree3DClass>(project->tree3DList.at(1));
    ASSERT_TRUE(type);
    const std::string shipped = platform::ProgramFolder() + "/Textures/Tree/";
    const struct {
        int category;
        TextureClass* texture;
        const char* file;
    } expected[] = {
        {ProjectClass::TreeLeavesTextureCategory, type->leafTexture, "Leaves/Leaf01.bmp"},
        {ProjectClass::TreeBarkTextureCategory, type->barkTexture, "Bark/Bark01.bmp"},
        {ProjectClass::TreeBlossomTextureCategory, type->blossomTexture, "Blossom/Blossom01.bmp"}};
    for (const auto& e : expected) {
        const TextureArrayType& textures = project->TextureCategories[size_t(e.category)].Textures;
        ASSERT_EQ(textures.size(), 3u) << e.file;
        EXPECT_EQ(e.texture, textures[1]) << e.file;
        ASSERT_TRUE(e.texture) << e.file;
        EXPECT_EQ(e.texture->fileName, shipped + e.file);
        EXPECT_EQ(e.texture->indexOf, 1);
        EXPECT_EQ(textures[2]->indexOf, 2);
    }

    ProjectSnapshotOptions options;
    options.width = 160;
    options.height = 160;
    options.eye = ZvPointType{10, 3, 2, 1};
    options.at = ZvPointType{10, 4.5, 10, 1};
    // The control switches trees on from its settings; the snapshot draws what is switched on.
    const bool treesShown = DisplaySwitches[_Trees];
    DisplaySwitches[_Trees] = true;
    auto leafPixels = [&] {
        TBitmap picture;
        RenderProjectSnapshot(*project, options, picture);
        int n = 0;
        for (int y = 0; y < options.height; ++y)
            for (int x = 0; x < options.width; ++x)
                if (tree_test::IsLeaf(tree_test::Rgb{int((picture.Pixel(x, y) >> 16) & 0xFF),
                                                     int((picture.Pixel(x, y) >> 8) & 0xFF),
                                                     int(picture.Pixel(x, y) & 0xFF)}))
                    ++n;
        return n;
    };
    const int withTexture = leafPixels();
    EXPECT_GT(withTexture, 100);
    // The placed tree draws its own copy of the type.
    auto* placed = ZvAs<Tree3DInstanceclass>(project->Tree3DInstances.at(1));
    ASSERT_TRUE(placed && placed->tree);
    EXPECT_EQ(placed->tree->leafTexture, expected[0].texture);
    placed->tree->leafTexture = nullptr;
    project->TextureCategories[ProjectClass::TreeLeavesTextureCategory].Textures[1] = nullptr;
    const int without = leafPixels();
    project->TextureCategories[ProjectClass::TreeLeavesTextureCategory].Textures[1] = expected[0].texture;
    DisplaySwitches[_Trees] = treesShown;
    EXPECT_LT(without, withTexture / 10);
}

// Numbers within the shipped places are kept; 0 or one above the last place becomes 1.
TEST_F(ShippedTrees, TypesNumbersPickAmongTheShippedTextures) {
    auto project = project_test::ReadProject(
        project_test::kTerrain +
        "  tree3DList.size = 1\n  tree3DList[1] = Tree3DClass\n    leafTextureIndex = 3\n"
        "    barkTextureIndex = 2\n    blossomTextureIndex = 0\n  end Tree3DClass\n");
    ASSERT_TRUE(project);
    auto* type = ZvAs<Tree3DClass>(project->tree3DList.at(1));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->leafTextureIndex, 1);
    EXPECT_EQ(type->barkTextureIndex, 2);
    EXPECT_EQ(type->blossomTextureIndex, 1);
    ASSERT_TRUE(type->leafTexture && type->barkTexture && type->blossomTexture);
    EXPECT_EQ(ExtractFileName(type->leafTexture->fileName), "Leaf01.bmp");
    EXPECT_EQ(ExtractFileName(type->barkTexture->fileName), "Bark02.bmp");
    EXPECT_EQ(ExtractFileName(type->blossomTexture->fileName), "Blossom01.bmp");
    CurrentProject = nullptr;
}

// Only an empty tree category is filled, and only for a scene that has tree types.
TEST_F(ShippedTrees, OnlyEmptyCategoriesOfSceneWithTreeTypesTakeTheShippedTextures) {
    struct Case {
        const char* name;
        std::string keys;
        size_t places;
    } cases[] = {
        {"types, no textures", shipped_trees::TreeSceneKeys(), 3},
        {"types with their own textures", tree_test::TreeCategoriesText() + shipped_trees::TreeSceneKeys(),
         2},
        {"no types", project_test::kTerrain, 1},
    };
    for (const Case& c : cases) {
        auto project = project_test::ReadProject(c.keys);
        ASSERT_TRUE(project) << c.name;
        for (int k : shipped_trees::kTreeCategories)
            EXPECT_EQ(project->TextureCategories[size_t(k)].Textures.size(), c.places) << c.name << " " << k;
        CurrentProject = nullptr;
    }
}
