// Texture folders beside the program and in the network folder of the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/IniSettings.h"
#include "project/ProjectClass.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TempFolder.h"

namespace texture_folders_test {

// Checks that scanning a texture category reads the program's Textures folder first and the
// network folder after it when the settings switch is on. Small pictures are written to temporary
// folders, and the settings are kept under a temporary XDG_CONFIG_HOME, so the user's own are left
// alone. One project is scanned with the switch off and then on. The settings must be written
// before a scan, which picks up the current value.
void WritePictureFile(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    project_test::Picture(0xFF808080).SaveToFile(path);
}

std::string FileNamePartOf(const TextureClass* texture) {
    return texture ? std::filesystem::path(texture->fileName).filename().string() : "";
}

TEST(TextureFolders, TheNetworkFolderIsScannedAfterTheProgramsOnlyWhenSwitchedOn) {
    test_support::TempFolder config, program, network;
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    WritePictureFile(program.Path() + "/Textures/Sign/stop.bmp");
    WritePictureFile(network.Path() + "/Sign/stop.bmp");
    WritePictureFile(network.Path() + "/Sign/yield.bmp");
    WritePictureFile(network.Path() + "/Tree/pine.bmp");
    {
        platform::TIniSettings settings;
        settings.WriteBool("Settings", "useNetworkTexturePath", false);
        settings.WriteString("Settings", "networkTexturePath", network.Path());
    }
    project_test::FolderProject project(program.Path());
    const TextureArrayType& signs = project.TextureCategory(ProjectClass::SignTextureCategory).Textures;
    project.ScanTextureFolder(ProjectClass::SignTextureCategory);
    // Category 0 holds the trees: its pictures turn up as tree types in treeList.
    project.ScanTextureFolder(0);
    // Place 0 is taken before the first picture, so one file gives a size of 2.
    ASSERT_EQ(signs.size(), 2u) << "switched off: the program's folder only";
    EXPECT_EQ(project.treeList.size(), 1u);

    platform::TIniSettings().WriteBool("Settings", "useNetworkTexturePath", true);
    project.ScanTextureFolder(ProjectClass::SignTextureCategory);
    project.ScanTextureFolder(0);
    // Scanning again adds yield.bmp alone. Both stop.bmp files share a name, so the entry from the
    // program's folder stays at place 1.
    ASSERT_EQ(signs.size(), 3u) << "the network's stop.bmp is the program's, found by name";
    EXPECT_EQ(signs[1]->fileName, program.Path() + "/Textures/Sign/stop.bmp");
    EXPECT_EQ(FileNamePartOf(signs[2]), "yield.bmp");
    EXPECT_EQ(signs[2]->indexOf, 2);
    ASSERT_EQ(project.treeList.size(), 2u) << "trees from the network's Tree folder";
    EXPECT_EQ(FileNamePartOf(project_test::TreeType(project, 1)->texture.get()), "pine.bmp");
}

} // namespace texture_folders_test
