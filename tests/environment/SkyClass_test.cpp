/*
 * Checks the sky from its scene keys to its textures: reading and defaults, twilight shading, the
 * placing of cloud quads, the search for the six face pictures and the binding of cloud textures
 * by a project. Scene tests build a project text around a few sky keys and inspect the result,
 * while the others set fields on a SkyClass directly. Cloud placement depends on the global
 * terrain grid size, so its fixture saves and restores that. The face tests work in temporary
 * folders and collect debug lines in a shared list, which must be cleared before each count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/DebugLog.h"
#include "platform/IniSettings.h"
#include "platform/ProgramFolder.h"
#include "project/ProjectClass.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "tests/environment/SkyTestSupport.h"
#include "tests/project/SceneText.h"
#include "tests/support/ProgramStartEnvironment.h"
#include "view/opengl/Texture.h"

namespace sky_test {
namespace {

// Kept at namespace scope because the debug sink is installed as a plain function, which has no
// object in which to store the lines.
std::vector<std::string> logLines;
void CollectLine(const std::string& line) {
    logLines.push_back(line);
}

// A Clouds category of three pictures, "cloud001.bmp" to "cloud003.bmp".
std::string CloudCategory() {
    std::string text = "  cloudTextureArray.size = 3\n";
    for (int i = 1; i <= 3; ++i)
        text += "  cloudTextureArray[" + std::to_string(i) +
                "] = " + project_test::TextureWithImage("cloud00" + std::to_string(i) + ".bmp");
    return text;
}

// The cloud category is put ahead of the sky so that cloud texture numbers 1 to 3 have pictures to
// refer to. The keys go in just before the end line and must bring their own newlines.
std::unique_ptr<ProjectClass> ReadSky(const std::string& skyKeys) {
    return project_test::ReadProject(project_test::kTerrain + CloudCategory() + "  sky = SkyClass\n" +
                                     skyKeys + "  end SkyClass\n");
}

TEST(Sky, ANewSkyHoldsItsDefaults) {
    // Built without a project and with no load step after it, so the values below come from
    // construction alone and no cloud texture is bound yet.
    SkyClass sky(nullptr);
    EXPECT_EQ(sky.colour, 16483878u);
    EXPECT_EQ(sky.nightColour, 0u);
    EXPECT_FALSE(sky.twoCloudLayers);
    EXPECT_FALSE(sky.changed);
    EXPECT_EQ(sky.height, 800);
    EXPECT_EQ(sky.heightPlusOrMinus, 20);
    EXPECT_EQ(sky.density, 4);
    EXPECT_EQ(sky.randomness, 500);
    EXPECT_EQ(sky.size, 1500);
    EXPECT_EQ(sky.height2, 1000);
    EXPECT_EQ(sky.heightPlusOrMinus2, 0);
    EXPECT_EQ(sky.fogMode, 2);
    EXPECT_EQ(sky.fogColour, 11763840u);
    EXPECT_DOUBLE_EQ(sky.fogDensity, 0.0005);
    EXPECT_DOUBLE_EQ(sky.fogStart, 1800);
    EXPECT_DOUBLE_EQ(sky.fogEnd, 2700);
    EXPECT_EQ(sky.textureName, "_Default_");
    EXPECT_TRUE(sky.smoothSky);
    EXPECT_FALSE(sky.compressTexture);
    EXPECT_EQ(sky.lowerCloudTexture, nullptr);
}

TEST(Sky, TheSceneKeysFillTheirFields) {
    // The values differ from the defaults tested above, so a key that is dropped or stored in a
    // neighbouring field shows. The unknown key at the end must not stop the reading.
    auto p = ReadSky("    colour = 255\n    nightColour = 65280\n    changed = 1\n    twoCloudLayers = 1\n"
                     "    cloudTexture = 2\n    height = 700\n    heightPlusOrMinus = 5\n    density = 3\n"
                     "    randomness = 40\n    size = 900\n    cloudTexture2 = 3\n    height2 = 1200\n"
                     "    heightPlusOrMinus2 = 6\n    density2 = 2\n    randomness2 = 30\n    size2 = 800\n"
                     "    fogMode = 1\n    fogColour = 16711680\n    fogDensity = 0.002\n    fogStart = 100\n"
                     "    fogEnd = 900\n    textureName = \"Dusk\"\n    unknownKey = 4\n");
    ASSERT_TRUE(p && p->sky);
    const SkyClass& s = *p->sky;
    EXPECT_EQ(s.colour, 255u);
    EXPECT_EQ(s.nightColour, 65280u);
    EXPECT_TRUE(s.twoCloudLayers);
    EXPECT_EQ(s.cloudTexture, 2);
    EXPECT_EQ(s.height, 700);
    EXPECT_EQ(s.heightPlusOrMinus, 5);
    EXPECT_EQ(s.density, 3);
    EXPECT_EQ(s.randomness, 40);
    EXPECT_EQ(s.size, 900);
    EXPECT_EQ(s.cloudTexture2, 3);
    EXPECT_EQ(s.height2, 1200);
    EXPECT_EQ(s.heightPlusOrMinus2, 6);
    EXPECT_EQ(s.density2, 2);
    EXPECT_EQ(s.randomness2, 30);
    EXPECT_EQ(s.size2, 800);
    EXPECT_EQ(s.fogMode, 1);
    EXPECT_EQ(s.fogColour, 16711680u);
    EXPECT_DOUBLE_EQ(s.fogDensity, 0.002);
    EXPECT_DOUBLE_EQ(s.fogStart, 100);
    EXPECT_DOUBLE_EQ(s.fogEnd, 900);
    EXPECT_EQ(s.textureName, "Dusk");
    // The scene's flag stands until the first rebuild clears it.
    EXPECT_TRUE(s.changed);
}

TEST(Sky, FaceTexturesAreReadByTheirPlace) {
    // Places count from 1: the first is the front face and the sixth the down face. The left face
    // is not mentioned and must stay empty.
    auto p = ReadSky("    texture[1] = " + project_test::TextureWithImage("a.bmp") +
                     "    texture[6] = " + project_test::TextureWithImage("b.bmp"));
    ASSERT_TRUE(p && p->sky);
    ASSERT_TRUE(p->sky->skyTextures[SkyClass::faceFront]);
    EXPECT_EQ(p->sky->skyTextures[SkyClass::faceFront]->fileName, "a.bmp");
    ASSERT_TRUE(p->sky->skyTextures[SkyClass::faceDown]);
    EXPECT_FALSE(p->sky->skyTextures[SkyClass::faceLeft]);
}

TEST(Sky, BadValuesEndTheReading) {
    // Face places outside 1 to 6 and densities outside 0 to 100 are refused for both layers. The
    // limit matters because a layer has density plus one quads a side: 100 already makes 101 times
    // 101, or 10201 quads.
    for (const std::string keys :
         {"    texture[0] = TextureClass\n    end TextureClass\n",
          "    texture[7] = TextureClass\n    end TextureClass\n", "    density = -1\n",
          "    density = 101\n", "    density2 = 100000000\n"}) {
        SCOPED_TRACE(keys);
        EXPECT_ANY_THROW(ReadSky(keys));
    }
    // Both ends of the density range are themselves allowed.
    EXPECT_NO_THROW(ReadSky("    density = 100\n    density2 = 0\n"));
}

TEST(Sky, TheTwilightBandIsOpenAtBothEnds) {
    struct Case {
        double elevation;
        bool night;
        double box, clouds;
    };
    // Inside the band the shade falls in a straight line from 5 degrees down to -5. At 4.5 degrees
    // a twentieth of the way is gone, so the box has 1 - 0.05 * 0.9 = 0.955; at 0 it is half way,
    // at 0.55. Outside the band the night flag alone decides: at -5 the shade is 0.1 by night but
    // 1 by day.
    for (const Case& c : {Case{5, false, 1, 1}, Case{-5, true, 0.1, 0.2}, Case{-5, false, 1, 1},
                          Case{0, true, 0.55, 0.6}, Case{4.5, false, 1 - 0.05 * 0.9, 1 - 0.05 * 0.8},
                          Case{-4.5, true, 1 - 0.95 * 0.9, 1 - 0.95 * 0.8}, Case{30, false, 1, 1}}) {
        SCOPED_TRACE(c.elevation);
        // Exactly 5 and -5 no longer count as twilight.
        EXPECT_EQ(SkyClass::InTwilight(c.elevation), c.elevation > -5 && c.elevation < 5);
        EXPECT_NEAR(SkyClass::Shade(c.elevation, c.night, 0.9, 0.1), c.box, 1e-12);
        EXPECT_NEAR(SkyClass::Shade(c.elevation, c.night, 0.8, 0.2), c.clouds, 1e-12);
    }
}

class CloudLayers : public ::testing::Test {
protected:
    // The grid sizes are globals shared with the rest of the program, so they are put back after
    // each test; otherwise later tests would see a foreign terrain.
    void SetUp() override {
        savedX = GridSizeX;
        savedZ = GridSizeZ;
    }
    void TearDown() override {
        GridSizeX = savedX;
        GridSizeZ = savedZ;
    }
    int32_t savedX = 0, savedZ = 0;
    SkyClass sky{nullptr};
};

TEST_F(CloudLayers, TheQuadsCoverTheTerrainByDensity) {
    struct Case {
        int32_t gridX, gridZ, density;
        size_t quads;
        int32_t spacing;
    };
    // 101 vertices a side are 100 cells: 5000 m; with density 4 one quad every 1000 m.
    for (const Case& c : {Case{101, 101, 4, 25, 1000}, Case{101, 41, 0, 1, 5000}, Case{21, 201, 1, 4, 5000},
                          Case{0, 0, 3, 16, 0}, Case{1, 1, 2, 9, 0}}) {
        SCOPED_TRACE(c.density);
        GridSizeX = c.gridX;
        GridSizeZ = c.gridZ;
        sky.density = c.density;
        // Preset shifts must come through unchanged, as the false passed to LayerQuads asks for no
        // new random ones.
        sky.layer1Offset = 7;
        sky.layer1Lift = 3;
        const auto quads = sky.LayerQuads(1, false);
        ASSERT_EQ(quads.size(), c.quads);
        const int32_t n = c.density + 1;
        for (size_t k = 0; k < quads.size(); ++k) {
            // Quads are listed along z first, then x. With density 4, quad 7 is in x row 1 and z
            // row 2, so it lies at 1007 and 2007 with the offset of 7. Its height is 800 plus the
            // lift of 3.
            EXPECT_EQ(quads[k].x, int32_t(k) / n * c.spacing + 7);
            EXPECT_EQ(quads[k].z, int32_t(k) % n * c.spacing + 7);
            EXPECT_DOUBLE_EQ(quads[k].y, 803);
            EXPECT_EQ(quads[k].size, 1500);
        }
    }
}

TEST_F(CloudLayers, RandomShiftsStayInTheirRangesAndAreKept) {
    GridSizeX = GridSizeZ = 101;
    sky.heightPlusOrMinus = 3;
    sky.randomness = 4;
    // A fixed seed makes the draws repeatable. Twenty rounds of 25 quads give 500 samples, plenty
    // for each of the few possible values to turn up.
    zvrandom::SetRandSeed(12345);
    std::set<int32_t> offsets;
    std::set<double> lifts;
    std::vector<SkyClass::CloudQuadType> quads;
    for (int round = 0; round < 20; ++round) {
        quads = sky.LayerQuads(1, true);
        for (size_t k = 0; k < quads.size(); ++k) {
            const int32_t spacing = 1000;
            // Taking off the quad's grid place leaves only its random shift. The next line demands
            // that x and z share the same shift, so quads move diagonally.
            offsets.insert(quads[k].x - int32_t(k) / 5 * spacing);
            EXPECT_EQ(quads[k].z - int32_t(k) % 5 * spacing, quads[k].x - int32_t(k) / 5 * spacing);
            lifts.insert(quads[k].y - 800);
        }
    }
    // The ranges leave out their upper end: a randomness of 4 gives 0 to 3, and a spread of 3
    // gives -3 to 2.
    EXPECT_EQ(offsets, (std::set<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(lifts, (std::set<double>{-3, -2, -1, 0, 1, 2}));
    // The last quad's shifts stay with the layer for the rebuilds that do not draw anew.
    EXPECT_EQ(sky.layer1Offset, quads.back().x - 4 * 1000);
    EXPECT_DOUBLE_EQ(sky.layer1Lift, quads.back().y - 800);
    // Without new draws the stored shift applies to the whole layer, so even the first quad
    // carries what the last one drew.
    const auto again = sky.LayerQuads(1, false);
    EXPECT_EQ(again.front().x, sky.layer1Offset);
    EXPECT_DOUBLE_EQ(again.front().y, 800 + sky.layer1Lift);
}

TEST_F(CloudLayers, NoSpreadOrRandomnessGivesNoShift) {
    // Eleven vertices are 500 m, so the lower layer at its default density of 4 has a quad every
    // 100 m and any stray offset would leave a remainder.
    GridSizeX = GridSizeZ = 11;
    for (int32_t layer : {1, 2}) {
        SCOPED_TRACE(layer);
        sky.heightPlusOrMinus = sky.heightPlusOrMinus2 = 0;
        sky.randomness = sky.randomness2 = 0;
        // New shifts are asked for on purpose: a range of zero must yield zero, not an error or a
        // leftover value.
        for (const auto& q : sky.LayerQuads(layer, true)) {
            EXPECT_EQ(q.x % 100, 0);
            EXPECT_DOUBLE_EQ(q.y, layer == 1 ? 800 : 1000);
        }
    }
}

TEST_F(CloudLayers, TheUpperLayerUsesItsOwnFields) {
    GridSizeX = GridSizeZ = 101;
    sky.density2 = 1;
    sky.size2 = 300;
    sky.layer2Offset = 9;
    sky.layer2Lift = -4;
    // Density 1 gives two rows a side, 2500 m apart. Quad 3 is in the second row, at 2500 + 9, and
    // its height is the upper layer's default 1000 less 4.
    const auto quads = sky.LayerQuads(2, false);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[3].x, 2500 + 9);
    EXPECT_DOUBLE_EQ(quads[3].y, 996);
    EXPECT_EQ(quads[3].size, 300);
}

// The settings folder is redirected to a temporary one, so the tester's own settings cannot affect
// the search. The order of the members matters: config has to exist before xdg takes its path, and
// folder before the project is made from it.
class SkyFaces : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDebugSink(&CollectLine);
        logLines.clear();
        project = std::make_unique<FolderProject>(folder.Path());
    }
    // The sink is taken out again so that later tests do not go on filling the shared list.
    void TearDown() override { platform::SetDebugSink(nullptr); }
    int LoadedFaces(const SkyClass& sky) const {
        int n = 0;
        // Slot 0 is skipped, since faces are numbered from 1.
        for (int i = 1; i <= 6; ++i)
            n += sky.skyTextures[size_t(i)] != nullptr;
        return n;
    }
    std::string FaceFile(const SkyClass& sky, int i) const {
        const auto& t = sky.skyTextures[size_t(i)];
        // A missing face gives an empty string, so a comparison fails readably where following a
        // null pointer would crash.
        return t ? std::filesystem::path(t->fileName).filename().string() : "";
    }
    test_support::TempFolder folder;
    test_support::TempFolder config;
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    std::unique_ptr<FolderProject> project;
};

TEST_F(SkyFaces, ABareNameIsFoundWhateverItsLetterCase) {
    WriteSkySet(folder.Path(), "DUSK");
    SkyClass sky(project.get());
    sky.textureName = "dusk";
    // Passing false leaves the down face out, hence five faces. The later call with true adds it,
    // and the loaded names keep the spelling on disk, not that of textureName.
    sky.LoadMissingFaces(false);
    EXPECT_EQ(LoadedFaces(sky), 5);
    EXPECT_EQ(FaceFile(sky, SkyClass::faceLeft), "DUSKLF.bmp");
    EXPECT_FALSE(sky.skyTextures[SkyClass::faceDown]);
    sky.LoadMissingFaces(true);
    EXPECT_EQ(FaceFile(sky, SkyClass::faceDown), "DUSKDN.bmp");
    EXPECT_TRUE(logLines.empty());
}

TEST_F(SkyFaces, ANameThatIsNoBareNameFallsBackToTheDefaultSky) {
    WriteSkySet(folder.Path(), "_Default_");
    // A set beside the sky folder that a path could reach.
    for (const FaceColour& face : kFaceColours)
        WriteSolidPicture(folder.Path() + "/Textures/Evil" + face.suffix + ".bmp", face.rgb);
    // Relative, absolute and backslashed names are all refused, and so is the empty one. Each case
    // uses a new sky, because the message is given once per sky.
    for (const std::string name : {"../Evil", "..", "Sky/../Evil", "sub\\Evil", "/tmp/Evil", ""}) {
        SCOPED_TRACE(name);
        logLines.clear();
        SkyClass sky(project.get());
        sky.textureName = name;
        sky.LoadMissingFaces(true);
        EXPECT_EQ(LoadedFaces(sky), 6);
        EXPECT_EQ(FaceFile(sky, SkyClass::faceUp), "_Default_UP.bmp");
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("default sky"), std::string::npos);
        // Said once, not on every frame that searches again.
        sky.skyTextures[SkyClass::faceUp].reset();
        sky.LoadMissingFaces(true);
        EXPECT_EQ(logLines.size(), 1u);
    }
}

TEST_F(SkyFaces, TheLeftFaceChoosesTheExtensionAndTheDownFaceMustExist) {
    WriteSkySet(folder.Path(), "Mixed", "bmp");
    // The full set exists as bmp, but only the left and front faces also as jpg. Choosing the
    // extension face by face would fill all six; here just those two load.
    WriteSolidPicture(folder.Path() + "/Textures/Sky/MixedLF.jpg", 0x00FF00);
    WriteSolidPicture(folder.Path() + "/Textures/Sky/MixedFT.jpg", 0xFF0000);
    SkyClass sky(project.get());
    sky.textureName = "Mixed";
    sky.LoadMissingFaces(true);
    // jpg is tried first and the left face decides: faces without a jpg stay empty.
    EXPECT_EQ(FaceFile(sky, SkyClass::faceLeft), "MixedLF.jpg");
    EXPECT_EQ(FaceFile(sky, SkyClass::faceFront), "MixedFT.jpg");
    EXPECT_FALSE(sky.skyTextures[SkyClass::faceBack]);
    EXPECT_FALSE(sky.skyTextures[SkyClass::faceDown]);
    EXPECT_FALSE(logLines.empty()); // the faces it could not read
}

TEST_F(SkyFaces, AMissingSetLeavesTheFacesEmptyUntilItAppears) {
    SkyClass sky(project.get());
    sky.textureName = "Later";
    sky.LoadMissingFaces(true);
    EXPECT_EQ(LoadedFaces(sky), 0);
    // The pictures turn up only after a failed search. A failure must not be remembered, or the
    // second call would find nothing.
    WriteSkySet(folder.Path(), "Later");
    sky.LoadMissingFaces(true);
    EXPECT_EQ(LoadedFaces(sky), 6);
}

TEST_F(SkyFaces, TheNetworkFolderIsSearchedAfterTheProgramFolder) {
    test_support::TempFolder network;
    WriteSkySet(network.Path(), "Remote");
    {
        // The inner block ends the settings object's life before the sky searches. The stored path
        // names the Textures folder itself, one level below the root passed to WriteSkySet.
        platform::TIniSettings settings;
        settings.WriteBool("Settings", "useNetworkTexturePath", true);
        settings.WriteString("Settings", "networkTexturePath", network.Path() + "/Textures");
    }
    SkyClass sky(project.get());
    sky.textureName = "Remote";
    sky.LoadMissingFaces(false);
    // The set exists only in the network folder, so five loaded faces prove that this folder was
    // searched.
    EXPECT_EQ(LoadedFaces(sky), 5);
}

TEST(SkyProgramFolder, TheProgramShipsADefaultSky) {
    // A plain project is used here in place of FolderProject, so the search runs on the program's
    // real folder with the default texture name.
    ProjectClass project(nullptr);
    SkyClass sky(&project);
    sky.LoadMissingFaces(true);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(sky.skyTextures[size_t(i)]);
        // A width above 0 shows that the picture was really read, not just that its file name was
        // found.
        EXPECT_GT(sky.skyTextures[size_t(i)]->imageWidth, 0);
    }
}

TEST(SkySetup, TheSetUpBindsBothCloudLayersAndAScenelessSkyGetsTheDefault) {
    const std::string clouds = CloudCategory();
    auto p = ReadSky("    cloudTexture = 2\n    cloudTexture2 = 3\n");
    ASSERT_TRUE(p && p->sky);
    ASSERT_TRUE(p->sky->lowerCloudTexture && p->sky->upperCloudTexture);
    EXPECT_EQ(std::filesystem::path(p->sky->lowerCloudTexture->fileName).filename(), "cloud002.bmp");
    EXPECT_EQ(std::filesystem::path(p->sky->upperCloudTexture->fileName).filename(), "cloud003.bmp");
    // Loading leaves the project's update flag set, so the sky still has to be rebuilt before it
    // is current.
    EXPECT_TRUE(p->skyNeedsUpdate);

    auto bare = project_test::ReadProject(project_test::kTerrain + clouds);
    ASSERT_TRUE(bare);
    // CurrentProject is set for the length of AfterLoad and cleared before the next assertion; a
    // failed ASSERT returns at once and would otherwise leave the global pointing at a destroyed
    // project.
    CurrentProject = bare.get();
    bare->AfterLoad();
    CurrentProject = nullptr;
    ASSERT_TRUE(bare->sky);
    ASSERT_TRUE(bare->sky->lowerCloudTexture);
    // The sky made for a scene without one takes the first cloud picture for its lower layer and
    // none for its upper.
    EXPECT_EQ(std::filesystem::path(bare->sky->lowerCloudTexture->fileName).filename(), "cloud001.bmp");
    EXPECT_FALSE(bare->sky->upperCloudTexture);

    // A lower number beyond the category ends the reading; an upper one only goes without.
    EXPECT_THROW(ReadSky("    cloudTexture = 4\n"), ERangeError);
    auto beyond = ReadSky("    cloudTexture2 = 4\n");
    ASSERT_TRUE(beyond && beyond->sky);
    EXPECT_FALSE(beyond->sky->upperCloudTexture);
}

} // namespace
} // namespace sky_test
