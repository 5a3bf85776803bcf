/*
 * Loads default sections, cockpit pictures and a default car, and checks what a project does when
 * the source is absent, damaged or incomplete. Sections and cockpit pictures come from a zip
 * package named after the project's country and looked up in its program folder; the car comes
 * from the program's own resources. Tests point a FolderProject either at the real program folder
 * or at a temporary one holding crafted packages, then call the project's loading methods and
 * inspect its lists. An absent package is passed over quietly, whereas a missing resource inside a
 * present package throws, and whatever was added before the throw stays.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alignment/sections/Section.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/store/MeshStore.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/IniSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/CountryPackages.h"
#include "project/ProjectClass.h"
#include "scenery/SectionGroupClass.h"
#include "terrain/TerrainClass.h"
#include "tests/archive/ArchiveTestUtil.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TempFolder.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficProfileClass.h"

using namespace project_test;

namespace {

// Starts at 1 because place 0 holds no section. Names keep the list order, so comparing with
// DefaultSections checks the order too.
std::vector<std::string> SectionNames(const ProjectClass& project) {
    std::vector<std::string> names;
    for (size_t i = 1; i < project.sectionList.size(); ++i)
        names.push_back(project.sectionList[i]->name);
    return names;
}

const std::vector<std::string> DefaultSections = {"Two Lane Road", "Single Lane Each Way",
                                                  "Four Lane Divided Road", "One Lane Road"};

// "Japanese" gives JapaneseResource.bpl in the program folder.
std::string Package(const std::string& country) {
    return platform::ProgramFolder() + "/" + country + "Resource.bpl";
}

// A package of crafted members in folder, under the Japanese file name.
void WritePackage(const std::string& folder, const std::vector<archive_test::CraftedMember>& members) {
    // The file name is fixed because a FolderProject whose country was never set looks for the
    // Japanese package. Tests call this repeatedly on one folder and rely on the new file
    // replacing the old one.
    archive_test::WriteFileBytes(folder + "/JapaneseResource.bpl", archive_test::MakeZip(members));
}

// Gives an empty string when the package cannot be loaded, so a caller has to check for that
// before using the text as a member.
std::string Member(const std::string& country, const std::string& name) {
    auto package = PackageModuleClass::Load(Package(country));
    return package ? package->Read("RT_RCDATA", name) : "";
}

// The body goes between the header and the end line as it is, so it must bring its own final
// newline.
std::string ModelText(const std::string& body) {
    return "product = \"KavroRoad\"\nversion = \"2.00.43\"\nmodel = ThreeDeeStudioClass\n" + body +
           "end ThreeDeeStudioClass\n";
}

} // namespace

class PackageTest : public ::testing::Test {
protected:
    // The reader creates objects by class name, so the classes must be registered before any test
    // reads a section or a model. Resetting the mesh stores keeps one test from starting with what
    // another left there.
    void SetUp() override {
        EnsureSceneClassesRegistered();
        ResetMeshStores();
    }
};

TEST_F(PackageTest, EveryShippedPackageGivesTheDefaultSectionsAndCockpits) {
    for (auto country : {TrafficControlCountryType::_Japan, TrafficControlCountryType::_NewZealand,
                         TrafficControlCountryType::_Korea, TrafficControlCountryType::_China}) {
        // A fresh project for each country, on the real program folder, so that the shipped
        // packages themselves are read.
        FolderProject project(platform::ProgramFolder());
        project.SetTrafficCountry(country);
        SCOPED_TRACE(CountryPackageFileName(country));
        project.CreateDefaultSections();
        EXPECT_EQ(SectionNames(project), DefaultSections);
        // Unlike the sections, groups count from 0: the one group is at place 0, which is the
        // groupID each section is checked for below.
        ASSERT_EQ(project.sectionGroupList.size(), 1u);
        EXPECT_EQ(GroupAt(project, 0)->name, "Default Section Group");
        for (size_t i = 1; i < project.sectionList.size(); ++i) {
            const SectionClass& s = *project.sectionList[i];
            EXPECT_EQ(s.groupID, 0);
            EXPECT_GE(s.CarriagewayCount(), 1);
            EXPECT_GE(s.LeftLaneCount() + s.RightLaneCount(), 1);
            // The lone carriageway is the left one exactly where traffic keeps left.
            if (s.CarriagewayCount() == 1) {
                // A left carriageway index of 0 means there is none, and the right one is looked
                // at instead. Where traffic keeps left, DrivesOnRight is false and the point's
                // left flag must be true.
                EXPECT_EQ(s.points[size_t(s.LeftCarriagewayIndex() ? s.LeftCarriagewayIndex()
                                                                   : s.RightCarriagewayIndex())]
                              .left,
                          !project.DrivesOnRight());
            }
        }

        // Category 0 already covers the cockpit category, so the second call meets pictures that
        // are there and must not add them again.
        project.AddDefaultCockpitTextures(0);
        project.AddDefaultCockpitTextures(ProjectClass::CockpitTextureCategory);
        const TextureArrayType& cockpit =
            project.TextureCategory(ProjectClass::CockpitTextureCategory).Textures;
        ASSERT_EQ(cockpit.size(), 4u) << "added twice, held once";
        // The car is added first, yet it ends up last: each built-in picture is put in front of
        // the others at place 2, so the helicopter pushes the car on to place 3.
        EXPECT_EQ(cockpit[2]->fileName, platform::ProgramFolder() + "/Textures/Cockpit/Heli001.bmp");
        EXPECT_EQ(cockpit[3]->fileName, platform::ProgramFolder() + "/Textures/Cockpit/Car001.bmp");
        // indexOf stays one below the place: 1 at place 2, and 2 at place 3.
        EXPECT_EQ(cockpit[2]->indexOf, 1);
        EXPECT_EQ(cockpit[3]->indexOf, 2);
        EXPECT_NE(cockpit[3]->GetThumbnail(), nullptr);
        EXPECT_GT(cockpit[3]->imageWidth, 0);
    }
}

TEST_F(PackageTest, AProjectLooksOnlyForItsOwnCountrysPackage) {
    test_support::TempFolder folder;
    // The folder holds the Japanese package alone, so a New Zealand project that wrongly fell back
    // to another country's file would come out with sections.
    std::filesystem::copy_file(Package("Japanese"), folder.Path() + "/JapaneseResource.bpl");
    FolderProject zealand(folder.Path());
    zealand.SetTrafficCountry(TrafficControlCountryType::_NewZealand);
    zealand.InitNewProject(false);
    EXPECT_TRUE(SectionNames(zealand).empty());
    // Two entries are just the leading ones of the category; no cockpit picture was added.
    EXPECT_EQ(zealand.TextureCategory(ProjectClass::CockpitTextureCategory).Textures.size(), 2u);
    ASSERT_NE(zealand.terrain, nullptr);
    EXPECT_EQ(zealand.terrain->viewDistance, 2500);

    // A new scene takes its street-map background from the user's setting.
    test_support::TempFolder config;
    // Redirects the settings to a temporary folder before any are written, so the test neither
    // changes nor depends on the real user's settings.
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    platform::TIniSettings().WriteInteger("Display", "StreetmapBackgroundColour", 0x336699);
    // A value unlike the setting, so that finding 0x336699 afterwards proves InitNewProject read
    // it.
    ProjectClass::StreetmapBackgroundColourOfScene = 0xFFFFFF;
    FolderProject japan(folder.Path());
    japan.InitNewProject(false);
    EXPECT_EQ(ProjectClass::StreetmapBackgroundColourOfScene, 0x336699u);
    // The colour is a static shared by all projects, so it is set back for the tests that follow.
    ProjectClass::StreetmapBackgroundColourOfScene = 0xFFFFFF;
    EXPECT_EQ(SectionNames(japan), DefaultSections);
    EXPECT_EQ(japan.TextureCategory(ProjectClass::CockpitTextureCategory).Textures.size(), 4u);
    // Categories count from 1. FirstIndex equals the number of leading entries, so a size equal to
    // it means that the category has no picture of its own.
    for (int k = 1; k <= ProjectClass::TextureCategoryCount; ++k) {
        const TextureListType& category = japan.TextureCategory(k);
        if (k != ProjectClass::CockpitTextureCategory) {
            EXPECT_EQ(category.Textures.size(), size_t(category.FirstIndex)) << k;
        }
    }
    // Other categories ask the package in vain.
    japan.AddDefaultCockpitTextures(ProjectClass::WavesTextureCategory);
    EXPECT_EQ(japan.TextureCategory(ProjectClass::WavesTextureCategory).Textures.size(), 1u);

    // A country the project does not know has no package.
    FolderProject nowhere(folder.Path());
    nowhere.trafficCountry = TrafficControlCountryType(255);
    std::unique_ptr<ResourceModuleClass> package;
    // An unknown country is reported by the return value and not by an exception, and the pointer
    // stays null. Callers can therefore skip the defaults without handling an error.
    EXPECT_FALSE(nowhere.LoadCountryPackage(package));
    EXPECT_EQ(package, nullptr);
    EXPECT_NO_THROW(nowhere.AddDefaultCockpitTextures(0));
}

TEST_F(PackageTest, DamagedPackages) {
    test_support::TempFolder folder;
    // Real section text from the shipped package, so that the good member is accepted and the
    // damaged one can fail for no reason but its checksum.
    const std::string section = Member("Japanese", "KavroRoadDefaultSection");
    ASSERT_FALSE(section.empty());
    using archive_test::CraftedMember;
    // A member is named by resource type, slash and resource name, the two parts that Read takes
    // separately.
    CraftedMember good{"RT_RCDATA/KavroRoadDefaultSection", section};
    CraftedMember corrupt{"RT_RCDATA/KavroRoadDefaultSection2", section};
    corrupt.corruptCrc = true;
    // The type is written in lower case on purpose: the lookup has to find it as BITMAP all the
    // same.
    CraftedMember picture{"bitmap/KavroRoadCarCockpitTexture", Picture(0xFF00FF00).SaveToBmpBytes()};
    CraftedMember brokenPicture{"BITMAP/KavroRoadPlaneCockpitTexture", "BM not really"};

    // A file that is no archive is no package at all.
    archive_test::WriteFileBytes(folder.Path() + "/JapaneseResource.bpl", "not a zip archive");
    FolderProject none(folder.Path());
    std::unique_ptr<ResourceModuleClass> module;
    EXPECT_FALSE(none.LoadCountryPackage(module));
    EXPECT_EQ(module, nullptr);
    // Without a package there is nothing to report: the call returns normally and leaves the list
    // without sections.
    none.CreateDefaultSections();
    EXPECT_TRUE(SectionNames(none).empty());

    // A damaged or missing section list adds nothing; the good one still comes in. A missing resource
    // of any other kind ends the operation.
    WritePackage(folder.Path(), {good, corrupt, picture});
    FolderProject project(folder.Path());
    EXPECT_THROW(project.CreateDefaultSections(), EResNotFound) << "no KavroRoadDefaultSectionSingle";
    // The good list had been added before the missing one threw. The operation is not rolled back,
    // so a caller that catches the exception keeps a partly filled project.
    EXPECT_EQ(SectionNames(project), (std::vector<std::string>{"Two Lane Road"}));
    // The car picture is added before the plane picture is looked for, which leaves the two
    // leading entries and the car: 3.
    EXPECT_THROW(project.AddDefaultCockpitTextures(0), EResNotFound) << "no plane cockpit";
    EXPECT_EQ(project.TextureCategory(ProjectClass::CockpitTextureCategory).Textures.size(), 3u)
        << "the car cockpit, whose member name differs in letter case, came first";

    WritePackage(folder.Path(), {picture, brokenPicture});
    // The member begins with the BM signature of a bitmap but has no valid header behind it. It is
    // found and read intact, so the failure is one of decoding, unlike the missing and damaged
    // cases.
    EXPECT_THROW(project.AddDefaultCockpitTextures(0), EPictureError);
    // The bytes are still section text, but the bad checksum is noticed before they are decoded,
    // hence EResDamaged and not EPictureError. A damaged picture throws, while a damaged section
    // list is skipped.
    corrupt.name = "BITMAP/KavroRoadCarCockpitTexture";
    WritePackage(folder.Path(), {corrupt});
    EXPECT_THROW(project.AddDefaultCockpitTextures(0), EResDamaged);
}

TEST_F(PackageTest, ABuiltInPictureComesFirstInItsCategory) {
    FolderProject project(platform::ProgramFolder());
    TextureArrayType& cockpit = project.TextureCategory(ProjectClass::CockpitTextureCategory).Textures;
    TextureClass* a = TextureWithPicture("a.bmp");
    TextureClass* b = TextureWithPicture("b.bmp");
    // The numbers 1 and 2 fit the places 2 and 3 that the textures get, the state that insertion
    // has to preserve.
    a->indexOf = 1;
    b->indexOf = 2;
    cockpit.insert(cockpit.end(), {a, b});
    auto package = PackageModuleClass::Load(Package("Japanese"));
    ASSERT_NE(package, nullptr);
    project.AddResourceTexture(*package, "KavroRoadCarCockpitTexture", "C:\\x\\Car001.BMP",
                               ProjectClass::CockpitTextureCategory);
    // Inserting at place 2 moves a to 3 and b to 4, and their numbers rise with them from 1 and 2
    // to 2 and 3. Model groups find textures by number plus one, so a number left behind would
    // lead to the wrong picture.
    ASSERT_EQ(cockpit.size(), 5u);
    EXPECT_EQ(cockpit[2]->fileName, "C:\\x\\Car001.BMP");
    EXPECT_EQ(cockpit[2]->indexOf, 1);
    EXPECT_EQ(cockpit[3], a);
    EXPECT_EQ(a->indexOf, 2);
    EXPECT_EQ(cockpit[4], b);
    EXPECT_EQ(b->indexOf, 3);
    // The same picture under a name differing only in letter case is the same texture.
    project.AddResourceTexture(*package, "KavroRoadCarCockpitTexture", "car001.bmp",
                               ProjectClass::CockpitTextureCategory);
    // The folder does not count either: "C:\x\Car001.BMP" and "car001.bmp" are taken as one
    // texture, so nothing is inserted and no number moves.
    EXPECT_EQ(cockpit.size(), 5u);

    EXPECT_THROW(project.AddResourceTexture(*package, "KavroRoadCarCockpitTexture", "car.png", 3),
                 EAssertionFailed);
    // The two types fail differently: PNG is refused as an argument, whereas JPEG is accepted and
    // then no resource of that type is found.
    EXPECT_THROW(LoadResourceBitmap(*package, "KavroRoadCarCockpitTexture", "PNG"), EAssertionFailed);
    EXPECT_THROW(LoadResourceBitmap(*package, "KavroRoadCarCockpitTexture", "JPEG"), EResNotFound);
}

TEST_F(PackageTest, TheDefaultCarIsTheProgramsOwnWithItsLampsAndAProfile) {
    // The default folder of FolderProject does not exist, so a car that arrives here cannot have
    // come from a country package.
    FolderProject project;
    // The next ID handed out is the counter plus one, so 42 shows that the car got a new ID in
    // this project.
    ModelIDCounter = 41;
    project.AddDefaultCar();
    ASSERT_EQ(project.modelList.size(), 2u);
    const ThreeDeeStudioClass& car = *ModelAt(project, 1);
    EXPECT_EQ(car.Name, "Small Car");
    EXPECT_EQ(car.ID, 42) << "never the stored ID";
    EXPECT_EQ(car.Owner(), &project);
    EXPECT_EQ(car.ModelGroup, ModelGroupType::_VehicleModel);
    EXPECT_GT(car.PolygonCount, 0);
    std::vector<CarLightModels> lamps;
    // Groups count from 1. Collecting the lamps in group order lets the comparison check their
    // order and that there are no others.
    for (size_t g = 1; g < car.Groups.size(); ++g)
        if (car.Groups[g].CarLightType != CarLightModels::_NotLightModel)
            lamps.push_back(car.Groups[g].CarLightType);
    EXPECT_EQ(lamps, (std::vector<CarLightModels>{CarLightModels::_LeftIndicatorModel,
                                                  CarLightModels::_RightIndicatorModel,
                                                  CarLightModels::_BrakeLightModel}));
    ASSERT_EQ(project.trafficProfiles->Count(), 1);
    auto* profile = static_cast<TrafficProfileClass*>(project.trafficProfiles->GetItem(1));
    EXPECT_EQ(profile->name, "Traffic Profile 1");
    ASSERT_EQ(profile->GetOptionCount(), 1);
    EXPECT_EQ(profile->GetOption(1)->model, &car);
    // The model number is the place in modelList, and it has to agree with the pointer checked
    // just before.
    EXPECT_EQ(profile->GetOption(1)->modelNumber, 1);
    EXPECT_EQ(profile->GetOption(1)->trailer, nullptr);
    EXPECT_EQ(profile->GetTotalWeight(), 1);

    // The program's own resources follow the same rule as a package: a name that is not there
    // throws.
    EXPECT_THROW(project.AddResourceModel(ProgramModuleClass(), "KavroRoadBigTruck", "Truck"), EResNotFound);
}

// Cars are drawn with +z along their travel, and the driver model takes their bumpers from the z
// extents: the default car lies along z, its front and rear extents add up to its modelled length, its
// brake lights at the back and its left indicators on its left (+x, facing +z with y up).
TEST_F(PackageTest, TheDefaultCarLiesAlongZ) {
    FolderProject project;
    project.AddDefaultCar();
    ThreeDeeStudioClass& car = *ModelAt(project, 1);
    // ComputeBounds overwrites Minimum and Maximum, so the stored bounds are copied first and then
    // compared with those worked out from the vertices.
    const ZvPointType storedMin = car.Minimum, storedMax = car.Maximum;
    // The bounds of its vertices.
    car.ComputeBounds();
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR((&storedMin.x)[a], (&car.Minimum.x)[a], 1e-4) << a;
        EXPECT_NEAR((&storedMax.x)[a], (&car.Maximum.x)[a], 1e-4) << a;
    }
    const float length = car.Maximum.z - car.Minimum.z, width = car.Maximum.x - car.Minimum.x;
    EXPECT_NEAR(length, 3.64, 1e-3);
    EXPECT_NEAR(width, 1.5, 1e-3);
    CarInstanceClass instance(nullptr);
    instance.Model = &car;
    // The two extents add up to the length and are equal, so the car is centred on its origin:
    // about 3.64 / 2 = 1.82 each way.
    EXPECT_NEAR(instance.GetFrontExtent() + instance.GetRearExtent(), length, 1e-4);
    EXPECT_NEAR(instance.GetFrontExtent(), instance.GetRearExtent(), 1e-4);
    for (const MeshGroupType& g : car.Groups) {
        if (g.CarLightType == CarLightModels::_BrakeLightModel) {
            // The foremost point of the lamp has to be within 0.1 of the rear end. With the rear
            // at about -1.82, the whole group lies below about -1.72.
            EXPECT_LT(g.Maximum[2], car.Minimum.z + 0.1);
        }
        if (g.CarLightType == CarLightModels::_LeftIndicatorModel) {
            // Testing the minimum puts the whole group on the +x side, not just part of it; the
            // right indicators are tested by their maximum for the same reason.
            EXPECT_GT(g.Minimum[0], 0);
        }
        if (g.CarLightType == CarLightModels::_RightIndicatorModel) {
            EXPECT_LT(g.Maximum[0], 0);
        }
    }
}

TEST_F(PackageTest, TheDefaultProfileTakesTheFirstModelNamedCar) {
    struct Case {
        std::vector<std::string> models;
        int32_t expected;
    };
    // "Car" may be any part of the name, so "Sports Car" at place 2 wins over the later "Car".
    // Letter case counts: "car" does not match, and the choice falls back to place 1. With no
    // models at all the default car is added and becomes place 1.
    for (const Case& c : {Case{{"Bus", "Sports Car", "Car"}, 2}, Case{{"Car", "Sports Car"}, 1},
                          Case{{"bus", "car"}, 1}, Case{{}, 1}}) {
        FolderProject project;
        for (const std::string& name : c.models) {
            project.modelList.push_back(new ThreeDeeStudioClass(&project));
            ModelAt(project, project.modelList.size() - 1)->Name = name;
        }
        project.AddDefaultTrafficProfile();
        // The second call shows that the profile names count up, and that a scene without models
        // gets one default car and not two.
        project.AddDefaultTrafficProfile();
        ASSERT_EQ(project.trafficProfiles->Count(), 2);
        auto* second = static_cast<TrafficProfileClass*>(project.trafficProfiles->GetItem(2));
        EXPECT_EQ(second->name, "Traffic Profile 2");
        EXPECT_EQ(second->GetOption(1)->modelNumber, c.expected);
        EXPECT_EQ(second->GetOption(1)->model, project.modelList[size_t(c.expected)]);
        // The filler plus the models given, or the filler plus the one added car.
        EXPECT_EQ(project.modelList.size(), c.models.empty() ? 2u : c.models.size() + 1);
    }
}

TEST_F(PackageTest, ModelTexturesMoveIntoTheModelCategories) {
    // Group 1 uses both pictures, group 2 the wall alone. The numbers here are places in the
    // model's own texture list and must be turned into textures of the project's categories.
    const std::string texture =
        " texture.size = 2\n texture[1] = TextureClass\n  fileName = \"a\\\\Wall.bmp\"\n"
        " end TextureClass\n texture[2] = TextureClass\n  fileName = \"Lamp.bmp\"\n"
        " end TextureClass\n group.size = 2\n group.texture.index[1] = 1\n"
        " group.texture2.index[1] = 2\n group.texture.index[2] = 1\n";
    FolderProject project;
    TMemoryStream plain(ModelText(" name = \"Hut\"\n" + texture));
    ThreeDeeStudioClass* hut = project.AddModelFromStream(plain);
    // The same textures again, but simple = 1 sends the wall picture to the building category
    // instead of the model category.
    TMemoryStream simple(ModelText(" name = \"Shed\"\n simple = 1\n" + texture));
    ThreeDeeStudioClass* shed = project.AddModelFromStream(simple);
    const TextureArrayType& models = project.TextureCategory(ProjectClass::ModelTextureCategory).Textures;
    const TextureArrayType& buildings =
        project.TextureCategory(ProjectClass::BuildingTextureCategory).Textures;
    const TextureArrayType& lighting =
        project.TextureCategory(ProjectClass::LightingTextureCategory).Textures;
    ASSERT_EQ(models.size(), 3u) << "two groups of one picture: one texture";
    EXPECT_EQ(hut->Groups[1].Texture, models[2]);
    EXPECT_EQ(hut->Groups[2].Texture, models[2]);
    EXPECT_EQ(models[2]->indexOf, 1);
    ASSERT_EQ(buildings.size(), 3u);
    EXPECT_EQ(shed->Groups[1].Texture, buildings[2]);
    // Both models' lamp pictures are one texture (no picture, equal sizes and checksums).
    ASSERT_EQ(lighting.size(), 3u);
    EXPECT_EQ(hut->Groups[1].Texture2, lighting[2]);
    EXPECT_EQ(shed->Groups[1].Texture2, lighting[2]);
    // The textures now belong to the project's categories, so the model's own list has to let go
    // of them.
    EXPECT_TRUE(hut->Textures.empty());
    EXPECT_EQ(project.modelList, (DBObjectArray{nullptr, hut, shed}));

    TMemoryStream notAModel(
        "product = \"KavroRoad\"\nversion = \"2.00.43\"\nx = SectionClass\nend SectionClass\n");
    // The text reads without error, but its top object is a section and not a model, so the cast
    // is what fails.
    EXPECT_THROW(project.AddModelFromStream(notAModel), EInvalidCast);
    EXPECT_FALSE(ReadingResourceModel);
    TMemoryStream broken(ModelText(" group.size = -1\n"));
    EXPECT_ANY_THROW(project.AddModelFromStream(broken));
    EXPECT_FALSE(ReadingResourceModel) << "the switch is off again after a failed read";
    // Neither failed read left an entry behind: still the filler, hut and shed.
    EXPECT_EQ(project.modelList.size(), 3u);
}
