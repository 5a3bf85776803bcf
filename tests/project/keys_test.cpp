/*
 * Reads short scene fragments with ReadProject and checks the project they produce, or the
 * exception that ends the reading. Keys take effect in the order they are written, so sizes come
 * before the records they make room for and a texture category is chosen before it is filled. The
 * later tests carry whole sound and video files inside the scene and look at what reaches the
 * disk; their fixture points TMPDIR at a directory of its own for each test. Some state is global,
 * namely the display switches, the street map background colour, the environment and the file-size
 * limit, and can carry over from one test to the next.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/TrafficRules.h"
#include "models/instances/SignInstance.h"
#include "platform/ZvAssert.h"
#include "project/CrossSectionClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "scenery/SkyClass.h"
#include "traffic/TrafficProfileClass.h"
#include "tests/project/SceneText.h"
#include "view/opengl/Texture.h"

namespace project_test {

// Two keys are spelled differently from the fields they fill: occlusionTexting sets
// occlusionTesting and chageOverTime sets changeOverTime. The reader matches the spelling in the
// scene, so it must not be tidied up here.
TEST(ProjectKeys, SettingsFillTheirFields) {
    auto p = ReadProject(
        "  name = \"Harbour\"\n  creditString = \"by us\"\n  performance = 0\n"
        "  performanceValue = 0.5\n  occlusionTexting = 1\n  occlusionMinModelSize = 7\n"
        "  numberOfStars = 12\n  GMT = 12\n  daylightSaving = 1\n  dateTime = 40000.5\n"
        "  positionSunAndMoon = 1\n  useCurrentTime = 0\n  chageOverTime = 1\n"
        "  trafficSignalDefaultGreenTime = 11\n  trafficSignalDefaultYellowTime = 4\n"
        "  trafficSignalDefaultRedTime = 3\n  trafficSignalDefaultLeadinRedAmberTime = 1.5\n"
        "  trafficSignalDefaultGreenFlashingTime = 2.5\n  visibilitySelectionList[3] = \"Later\"\n"
        "  visibilitySelectionList[25] = \"ignored\"\n  streetMapQuality = 3\n  tag = \"x\"\n"
        "  useHighResolutionStreetMap = 0\n  useQualityStreetMap = 1\n  importRoadBuildData = 0\n"
        "  defaultStreetmapBackgroundColour = 255\n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Harbour");
    EXPECT_EQ(p->creditString, "by us");
    EXPECT_FALSE(p->performance);
    EXPECT_DOUBLE_EQ(p->performanceValue, 0.5);
    EXPECT_TRUE(p->occlusionTesting);
    EXPECT_EQ(p->occlusionMinModelSize, 7);
    EXPECT_EQ(p->numberOfStars, 12);
    EXPECT_EQ(p->GMT, 12);
    EXPECT_EQ(p->daylightSaving, 1);
    EXPECT_DOUBLE_EQ(p->dateTime, 40000.5);
    EXPECT_TRUE(p->positionSunAndMoon);
    EXPECT_TRUE(p->changeOverTime);
    // The five times are stored in a fixed order: green, yellow, red, lead-in red and amber,
    // flashing green. All the values are exact as floats, so they can be compared with ==.
    EXPECT_EQ(p->signalDefaultTimes, (std::array<float, 5>{11, 4, 3, 1.5f, 2.5f}));
    // Entry 0 was not given and keeps its default. Index 25 lies beyond the list and is skipped
    // without an error, unlike a negative index, which ends the reading.
    EXPECT_EQ(p->visibilitySelectionList[0], "Now");
    EXPECT_EQ(p->visibilitySelectionList[3], "Later");
    // The old yes/no key is translated into a resolution: 0 gives 2 here, and 1 gives 1.
    EXPECT_EQ(p->streetMapTileResolution, 2);
    EXPECT_TRUE(p->useQualityStreetMap);
    // The key alone says the scene carries a road build, whatever its value.
    EXPECT_TRUE(p->importRoadBuildData);
    // A static member, so the colour belongs to the class and stays set after this project is
    // gone.
    EXPECT_EQ(ProjectClass::StreetmapBackgroundColourOfScene, 255u);
}

// No scene is read here; all the values come from the constructor alone. They are what a scene
// gets when it leaves the keys out.
TEST(ProjectKeys, ANewProjectHasThePartsDefaults) {
    ProjectClass p(nullptr);
    EXPECT_TRUE(p.performance);
    EXPECT_NEAR(p.performanceValue, 0.0034906585, 1e-10);
    EXPECT_EQ(p.occlusionMinModelSize, 5000);
    EXPECT_EQ(p.numberOfStars, 100);
    EXPECT_EQ(p.GMT, 9);
    EXPECT_EQ(p.frameNumber, 1);
    // Just a lower bound, so the test does not depend on the exact date a new project starts with.
    EXPECT_GT(p.dateTime, 40000);
    // The default group sits at place 0, so the groups a scene brings start at 1.
    ASSERT_EQ(p.visibilityGroups.size(), 1u);
    // ZvAs gives null for an object of another class, which is why the pointer is checked before
    // its name is read.
    auto* group = ZvAs<VisibilityGroupClass>(p.visibilityGroups[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Default Group");
    EXPECT_TRUE(p.sun && p.moon && p.pilot && p.weather && p.intersections);
    // Family 0 is accepted and counts nothing, while 8, one past the last family, is a failed
    // assertion.
    EXPECT_EQ(p.GetCurveCount(0), 0);
    EXPECT_THROW(p.GetCurveCount(8), EAssertionFailed);
    // Bit 7 of the family code is not part of it.
    EXPECT_EQ(p.GetCurveCount(0x81), 0);
}

// The country can come from a driving-side flag (1 gives Korea, 0 Japan), from a number or from a
// name. None outranks the others: in the last case the name says Korea, but the number 1 follows
// and gives New Zealand. Names are matched regardless of case, as "_CHINA" shows.
TEST(ProjectKeys, CountryKeysOfThreeGenerationsTheLastWins) {
    struct Case {
        const char* keys;
        TrafficControlCountryType country;
    } cases[] = {
        {"", TrafficControlCountryType::_Japan},
        {"  DrivingOnTheWrongSideOfTheRoad = 1\n", TrafficControlCountryType::_Korea},
        {"  DrivingOnTheWrongSideOfTheRoad = 0\n", TrafficControlCountryType::_Japan},
        {"  trafficControlCountry = 1\n", TrafficControlCountryType::_NewZealand},
        {"  trafficCountry = \"_CHINA\"\n", TrafficControlCountryType::_China},
        {"  trafficCountry = \"_Korea\"\n  trafficControlCountry = 1\n",
         TrafficControlCountryType::_NewZealand},
    };
    for (const Case& c : cases) {
        auto p = ReadProject(c.keys);
        ASSERT_TRUE(p) << c.keys;
        EXPECT_EQ(p->trafficCountry, c.country) << c.keys;
        // The signal times are those of the constructor's country, even for China.
        EXPECT_EQ(p->signalDefaultTimes, (std::array<float, 5>{10, 3, 2, 0, 0})) << c.keys;
    }
    // A number that belongs to no country ends the reading instead of falling back to the default.
    EXPECT_THROW(ReadProject("  trafficControlCountry = 4\n"), std::exception);
    // A name that is no country's is refused where it is read: the message says where, not which line of
    // the program found it.
    try {
        ReadProject("  name = \"x\"\n  trafficCountry = \"Atlantis\"\n");
        FAIL() << "bad country accepted";
    } catch (const EAssertionFailed& e) {
        // Handlers are tried in order, so this one stands before the general one; otherwise an
        // assertion message could be taken for the reader's error.
        FAIL() << "an internal message: " << e.what();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "line 5, ProjectClass key \"trafficCountry\": bad country code!!!!");
    }
    // Reading sets the country; the rules are looked at only after AfterLoad, which this test has
    // to call itself.
    auto china = ReadProject("  trafficCountry = \"_China\"\n");
    china->AfterLoad();
    // Compares the address of the class record, so exactly this class is required and a derived
    // one would not pass.
    EXPECT_EQ(china->TrafficRules()->ClassType(), &TrafficRulesChinaClass::Class);
    EXPECT_TRUE(china->DrivesOnRight());
}

// A size of 0 turns the display off and a size above 0 turns it on. The third case differs from
// the second only in the key that follows, and expects the display to be off again.
TEST(ProjectKeys, ShorelineSizeSwitchesTheShorelineDisplay) {
    struct Case {
        const char* keys;
        bool shown;
    } cases[] = {{"  shoreline.size = 0\n", false},
                 {"  shoreline.size = 2\n", true},
                 {"  shoreline.size = 2\n  name = \"later\"\n", false}};
    for (const Case& c : cases) {
        // The switch is global and would keep the value of the case before. Starting from the
        // opposite of what is expected means that a key that changes nothing fails the test.
        DisplaySwitches[_Shoreline] = !c.shown;
        auto p = ReadProject(c.keys);
        EXPECT_EQ(p->hasShorelines, c.shown) << c.keys;
        EXPECT_EQ(DisplaySwitches[_Shoreline], c.shown) << c.keys;
    }
}

// With two indices, the first picks the record and the second the part inside it, both counted
// from 1: eye[1, 2] is the y of position 1 and viewPoint[2, 4] the w of position 2.
TEST(ProjectKeys, RecordsCameraPositionsMessagesAndCockpits) {
    auto p = ReadProject("  cameraPosition.size = 2\n  cameraPosition.eye[1, 2] = 7.5\n"
                         "  cameraPosition.viewPoint[2, 4] = 1\n  cameraPosition.name[2] = \"Gate\"\n"
                         "  cameraPosition.bSatelliteCamera[2] = 1\n  cameraPosition.bCameraInTunnel[1] = 1\n"
                         "  scriptMessageList.size = 1\n  scriptMessageList.name[1] = \"Hello\"\n"
                         "  scriptMessageList.line[1, 10] = \"last\"\n  scriptMessageList.width[1] = 30\n"
                         "  scriptMessageList.position[1] = 2\n  scriptMessageList.fontStyle.fsBold[1] = 1\n"
                         "  scriptMessageList.fontStyle.fsItalic[1] = 0\n  cockpitCarTexture = 0\n"
                         "  cockpitPlaneTexture = 4\n");
    // Size 2 gives three entries because place 0 is there but not used.
    ASSERT_EQ(p->cameraPositions.size(), 3u);
    EXPECT_FLOAT_EQ(p->cameraPositions[1].eye.y, 7.5f);
    EXPECT_FLOAT_EQ(p->cameraPositions[2].viewPoint.w, 1);
    EXPECT_EQ(p->cameraPositions[2].name, "Gate");
    EXPECT_TRUE(p->cameraPositions[2].bSatelliteCamera);
    EXPECT_TRUE(p->cameraPositions[1].bCameraInTunnel);
    // Unnamed positions are named by their place.
    EXPECT_EQ(p->cameraPositions[1].name, "Camera Position 1");
    ASSERT_EQ(p->scriptMessageList.size(), 2u);
    EXPECT_EQ(p->scriptMessageList[1].lines[10], "last");
    EXPECT_EQ(p->scriptMessageList[1].width, 30);
    EXPECT_EQ(p->scriptMessageList[1].position, 2);
    EXPECT_TRUE(p->scriptMessageList[1].fontStyle.Contains(TFontStyle::fsBold));
    // The key with value 0 leaves the style off; its mere presence does not switch it on, unlike
    // importRoadBuildData.
    EXPECT_FALSE(p->scriptMessageList[1].fontStyle.Contains(TFontStyle::fsItalic));
    // The stored number plus one: 0 refers to place 1 of the Cockpit category.
    EXPECT_EQ(p->cockpitCarTexture, 1);
    EXPECT_EQ(p->cockpitPlaneTexture, 5);
}

TEST(ProjectKeys, IndicesOutsideTheirRangeEndTheReading) {
    // Each text first makes its index nearly valid and then steps just outside, for example
    // component 5 of 4, or camera 2 when the size is 1. Category 22 is accepted by
    // textureList.list itself, and the error comes from the start key after it. Place 0 is refused
    // for sections, though section groups have one.
    const char* bad[] = {
        "  cameraPosition.size = 1\n  cameraPosition.eye[1, 5] = 1\n",
        "  cameraPosition.size = 1\n  cameraPosition.name[2] = \"x\"\n",
        "  scriptMessageList.size = 1\n  scriptMessageList.line[1, 11] = \"x\"\n",
        "  visibilitySelectionList[-1] = \"x\"\n",
        "  textureList.setup = 1\n  textureList.list = 22\n  textureList.start = 1\n",
        "  skyTexture[0] = TextureClass\n  end TextureClass\n",
        "  skyTexture[7] = TextureClass\n  end TextureClass\n",
        "  sign.size = 1\n  sign[2] = SignInstanceClass\n  end SignInstanceClass\n",
        "  sign.size = -1\n",
        "  sectionList.size = 1\n  sectionList[0] = SectionClass\n  end SectionClass\n",
        "  crossSection = CrossSectionClass\n    FNumberOfPoints = 3\n  end CrossSectionClass\n",
        "  crossSection = CrossSectionClass\n    FNumberOfPoints = -1\n  end CrossSectionClass\n",
        "  crossSection = CrossSectionClass\n    point[3, 1] = 1\n  end CrossSectionClass\n",
    };
    // Any exception derived from std::exception will do: what counts is that the reading ends, not
    // which type reports it.
    for (const char* keys : bad)
        EXPECT_THROW(ReadProject(keys), std::exception) << keys;
    // A record of another class than the key expects.
    EXPECT_THROW(ReadProject("  sign.size = 1\n  sign[1] = TextureClass\n  end TextureClass\n"),
                 std::exception);
}

TEST(ProjectKeys, CrossSectionsTakeNoneToTwoPoints) {
    // 0 and 2 are the ends of the permitted range; -1 and 3 are among the refused texts above.
    for (int n : {0, 1, 2}) {
        auto p =
            ReadProject("  crossSection = CrossSectionClass\n    FNumberOfPoints = " + std::to_string(n) +
                        "\n  end CrossSectionClass\n");
        ASSERT_TRUE(p);
        // Items counts from 1, so this is the one cross section the text holds.
        EXPECT_EQ(p->crossSections->Items(1)->numberOfPoints, n);
    }
}

TEST(ProjectKeys, ListsAndArraysTakeTheirRecords) {
    // One text mixes three ways of filling: sized arrays with places (sign, sectionGroupList),
    // lists that append a record without an index (trafficProfile, crossSection), and visibility
    // groups, which are made by their name key alone.
    auto p =
        ReadProject("  road.size = 5\n  visibilityGroup.size = 2\n  visibilityGroup.name[2] = \"Trees\"\n"
                    "  sign.size = 2\n  sign[2] = SignInstanceClass\n  end SignInstanceClass\n"
                    "  sectionGroupList.size = 1\n  sectionGroupList[0] = SectionGroupClass\n"
                    "    name = \"Mine\"\n  end SectionGroupClass\n"
                    "  trafficProfile = TrafficProfileClass\n    name = \"Rush\"\n  end TrafficProfileClass\n"
                    "  crossSection = CrossSectionClass\n    FNumberOfPoints = 2\n    point[2, 3] = 4\n"
                    "  end CrossSectionClass\n");
    // road.size = 5 creates no roads, so without a road record the count is 0.
    EXPECT_EQ(p->GetRoadCount(), 0);
    // Size 2 keeps the default group at 0 and adds places 1 and 2. The text names only group 2, so
    // place 1 stays null and code that walks the array has to expect gaps.
    ASSERT_EQ(p->visibilityGroups.size(), 3u);
    EXPECT_EQ(ZvAs<VisibilityGroupClass>(p->visibilityGroups[0])->name, "Default Group");
    EXPECT_EQ(p->visibilityGroups[1], nullptr);
    // The scene gives no number; the group got it from its place.
    EXPECT_EQ(ZvAs<VisibilityGroupClass>(p->visibilityGroups[2])->number, 2);
    ASSERT_EQ(p->SignInstances.size(), 3u);
    EXPECT_EQ(p->SignInstances[1], nullptr);
    EXPECT_TRUE(ZvAs<SignInstanceClass>(p->SignInstances[2]));
    // Size 1 gives places 0 and 1, and here 0 is a real place that takes the record.
    ASSERT_EQ(p->sectionGroupList.size(), 2u);
    EXPECT_EQ(ZvAs<SectionGroupClass>(p->sectionGroupList[0])->name, "Mine");
    EXPECT_EQ(p->GetTrafficProfileCount(), 1);
    EXPECT_EQ(p->GetTrafficProfile(1)->name, "Rush");
    EXPECT_EQ(p->GetCurveCount(5), 1);
    // Unnamed curves are named by their place.
    EXPECT_EQ(p->crossSections->Items(1)->FriendlyName, "Cross Section 1");
    // point[2, 3] is the third component of point 2, its z. Points are counted from 1 in the array
    // as well.
    EXPECT_FLOAT_EQ(p->crossSections->Items(1)->points[2].z, 4);
}

TEST(ProjectKeys, OldTextureArraysFillEveryCategoryTheyStandFor) {
    // cloudTextureArray.size comes first because it sets up all the categories again; after the
    // road textures it would throw them away.
    auto p = ReadProject(
        "  cloudTextureArray.size = 0\n  roadTextureArray.size = 3\n"
        "  roadTextureArray[1] = " +
        TextureWithImage("gravel.bmp") + "  roadTextureArray[2] = " + TextureWithImage("sett.bmp") +
        "  roadTextureArray[3] = " + TextureWithImage("asphalt.bmp") + "  modelTextureArray.size = 1\n  modelTextureArray[1] = " +
        TextureWithImage("brick.bmp"));
    ASSERT_TRUE(p);
    // Collects addresses, not names, so two categories sharing one object would make the set
    // smaller than five.
    std::set<const TextureClass*> seen;
    for (int c : {ProjectClass::CarriagewayTextureCategory, ProjectClass::SurfaceTextureCategory,
                  ProjectClass::CuttingBankingTextureCategory, ProjectClass::BridgeTextureCategory,
                  ProjectClass::TunnelTextureCategory}) {
        const TextureArrayType& places = p->TextureCategory(c).Textures;
        // Size 3 gives entries 0 to 3, so asphalt.bmp, the third texture, is at place 3.
        ASSERT_EQ(places.size(), 4u) << c;
        ASSERT_TRUE(places[3]) << c;
        // Only part of the name is compared, so a folder in front of it makes no difference.
        EXPECT_NE(places[3]->fileName.find("asphalt.bmp"), std::string::npos);
        seen.insert(places[3]);
    }
    // Five distinct texture objects for the one picture.
    EXPECT_EQ(seen.size(), 5u);
    // The one record of modelTextureArray goes into both the model and the building category, as
    // two separate objects.
    ASSERT_TRUE(p->TextureCategory(ProjectClass::ModelTextureCategory).Textures[1]);
    EXPECT_NE(p->TextureCategory(ProjectClass::ModelTextureCategory).Textures[1],
              p->TextureCategory(ProjectClass::BuildingTextureCategory).Textures[1]);
}

TEST(ProjectKeys, NewTextureListFillsTheCurrentCategory) {
    // The order is part of the format: set up the categories, choose number 14, set its first
    // index and its last, then hand over the records. Each key after list works on the category
    // chosen there.
    auto p =
        ReadProject("  textureList.setup = 1\n  textureList.list = 14\n  textureList.start = 1\n"
                    "  textureList.size = 2\n  textureList[1] = " +
                    TextureWithImage("give-way.bmp") + "  textureList[2] = " + TextureWithImage("stop.bmp"));
    const TextureListType& signs = p->TextureCategory(ProjectClass::SignTextureCategory);
    ASSERT_EQ(signs.Textures.size(), 3u);
    EXPECT_TRUE(signs.Textures[2]);
    EXPECT_EQ(signs.FolderName, "\\Sign\\");
    // Counts the textures that were read, over all the categories; the unused place 0 of the signs
    // is not among them.
    EXPECT_EQ(p->TextureCount(), 2);
}

// A smaller size frees only the places beyond it; a sky takes its first and its sixth face.
TEST(ProjectKeys, ShrunkenTextureListsKeepTheirFirstPlacesAndSkiesTakeFacesOneToSix) {
    // The second textureList.size still applies to category 14, as no other list was chosen in
    // between. It drops stop.bmp at place 2 and keeps give-way.bmp at place 1.
    auto p =
        ReadProject("  textureList.setup = 1\n  textureList.list = 14\n  textureList.start = 1\n"
                    "  textureList.size = 2\n  textureList[1] = " +
                    TextureWithImage("give-way.bmp") + "  textureList[2] = " + TextureWithImage("stop.bmp") +
                    "  textureList.size = 1\n  skyTexture[1] = " + TextureWithImage("front.bmp") +
                    "  skyTexture[6] = " + TextureWithImage("down.bmp"));
    ASSERT_TRUE(p);
    const TextureArrayType& signs = p->TextureCategory(ProjectClass::SignTextureCategory).Textures;
    ASSERT_EQ(signs.size(), 2u);
    ASSERT_TRUE(signs[1]);
    EXPECT_NE(signs[1]->fileName.find("give-way.bmp"), std::string::npos);
    // The text has no sky record, so the skyTexture keys alone must leave the project with a sky.
    ASSERT_TRUE(p->sky);
    ASSERT_TRUE(p->sky->skyTextures[1] && p->sky->skyTextures[6]);
    EXPECT_NE(p->sky->skyTextures[1]->fileName.find("front.bmp"), std::string::npos);
    EXPECT_NE(p->sky->skyTextures[6]->fileName.find("down.bmp"), std::string::npos);
}

// Gives each test a temporary directory of its own, so the work folder starts empty. This matters
// because an embedded file is not written over one that is already there.
class EmbeddedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Copied at once, since the pointer from getenv may no longer be valid after setenv.
        // hadTmp tells an empty TMPDIR from a missing one.
        saved = old ? old : "";
        hadTmp = old != nullptr;
        // Has to run before TMPDIR is changed, because temp_directory_path reads that variable.
        // The process number and the test name keep parallel runs apart.
        dir = std::filesystem::temp_directory_path() /
              ("kavro-embedded-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are used again, so an earlier run that broke off may have left a
        // directory of the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Replaces the permissions, leaving access to the owner alone.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    // Runs after a failed ASSERT too, so the environment is put back for the tests that follow. A
    // variable that was not set before is removed, not set to an empty text.
    void TearDown() override {
        if (hadTmp)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::filesystem::remove_all(dir);
    }
    // A failure is recorded but does not stop the test; the folder is then whatever GetWorkFolder
    // left in the string.
    std::string Work() const {
        std::string work;
        EXPECT_TRUE(GetWorkFolder(work));
        return work;
    }
    // A file that cannot be opened reads as empty text. The tests compare with text that is not
    // empty, so a missing file fails the comparison.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string saved;
    bool hadTmp = false;
};

TEST_F(EmbeddedFiles, GoIntoTheWorkFolderAsBareNamesAtMostTheBlocksLength) {
    // The four keys belong together in this order: name, size, data, end. Both names carry
    // folders, one in Windows style and one climbing upwards, and just the last part of each may
    // be used.
    auto p = ReadProject("  sound.fileName = \"C:\\\\Program Files\\\\Kavro\\\\Sounds\\\\horn.wav\"\n"
                         "  sound.fileSize = 100\n  sound.file = *\n" +
                         Payload("HORN") +
                         "  sound.fileEnd = 0\n"
                         "  scriptVideo.fileName = \"../../intro.avi\"\n  scriptVideo.fileSize = 2\n"
                         "  scriptVideo.file = *\n" +
                         Payload("VIDEO") + "  scriptVideo.fileEnd = 0\n");
    ASSERT_TRUE(p);
    const std::string work = Work();
    // The size the file claims is cut to the block it carries.
    EXPECT_EQ(Contents(work + "/Sounds/horn.wav"), "HORN");
    // The size also works the other way: VIDEO has five bytes, but 2 are claimed, so VI is
    // written. For the horn, 100 are claimed and the block's four are written.
    EXPECT_EQ(Contents(work + "/Video/intro.avi"), "VI");
    EXPECT_FALSE(std::filesystem::exists(dir / "intro.avi"));
    // The end key clears the name, so it cannot carry over to the next embedded file.
    EXPECT_TRUE(p->embeddedFileName.empty());
    // When the name is nothing but a step upwards, no file name is left, and the empty path says
    // so.
    EXPECT_EQ(ProjectClass::EmbeddedFilePath("Sounds", ".."), "");
}

TEST_F(EmbeddedFiles, AnExistingFileIsNotOverwritten) {
    const std::string work = Work();
    std::filesystem::create_directories(work + "/Sounds");
    // The stream is a temporary and closes at the end of this statement, so the text is on the
    // disk before the scene is read.
    std::ofstream(work + "/Sounds/bell.wav") << "mine";
    ReadProject(
        "  scriptSound.fileName = \"bell.wav\"\n  scriptSound.fileSize = 3\n  scriptSound.file = *\n" +
        Payload("new") + "  scriptSound.fileEnd = 0\n");
    EXPECT_EQ(Contents(work + "/Sounds/bell.wav"), "mine");
}

TEST_F(EmbeddedFiles, SoundsGoToSoundsAndVideosToVideo) {
    struct Case {
        const char* prefix;
        const char* folder;
        const char* other;
    } cases[] = {{"sound.", "Sounds", "Video"}, {"scriptSound.", "Sounds", "Video"}, {"scriptVideo.", "Video", "Sounds"}};
    const std::string work = Work();
    for (const Case& c : cases) {
        // The file name contains the prefix, as in sound.bin and scriptSound.bin. Two of the cases
        // share the Sounds folder, and with equal names the second would find the first one's file
        // and leave it.
        const std::string p = c.prefix, name = p + "bin";
        ASSERT_TRUE(ReadProject("  " + p + "fileName = \"" + name + "\"\n  " + p + "fileSize = 1\n  " + p +
                                "file = *\n" + Payload("x") + "  " + p + "fileEnd = 0\n"));
        EXPECT_EQ(Contents(work + "/" + c.folder + "/" + name), "x") << name;
        // Also looks in the other folder, so that a file written to both would be noticed.
        EXPECT_FALSE(std::filesystem::exists(work + "/" + c.other + "/" + name)) << name;
    }
}

// A write cut off by the file-size limit leaves no part of the file behind, so the next reading of
// the scene writes it whole instead of keeping the fragment for good.
TEST_F(EmbeddedFiles, AFileCutOffByAWriteErrorIsNotLeftBehind) {
    const std::string keys = "  sound.fileName = \"horn.wav\"\n  sound.fileSize = 4\n  sound.file = *\n" +
                             Payload("HORN") + "  sound.fileEnd = 0\n";
    // The path is worked out before the limit is lowered, so the limit affects nothing but the
    // reading itself.
    const std::string path = Work() + "/Sounds/horn.wav";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error instead, and that is the case to be tested.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Two bytes are fewer than the four of HORN, so the write breaks off partway. Only the soft
    // limit is lowered; the hard one stays, which allows the old value to be set again without
    // special rights.
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto cut = ReadProject(keys);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Checked after the limit and the handler are back, because a failing ASSERT leaves the test
    // at once and would otherwise leave both changed for the tests after it. The reading itself
    // must succeed despite the lost file.
    ASSERT_TRUE(cut);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The second reading finds no file in the way and writes all four bytes. A leftover HO would
    // have been kept as an existing file.
    ASSERT_TRUE(ReadProject(keys));
    EXPECT_EQ(Contents(path), "HORN");
}

} // namespace project_test
