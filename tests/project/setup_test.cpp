/*
 * Checks what happens to a scene between its text and a usable project: fix-ups that depend on the
 * file's version, lookups by ID or name, repaired and dropped textures, defaults for what is
 * absent, and the conditions for opening at all. ReadProject takes the keys and, where given, a
 * version; tests of the whole opening build their own stream and call ProjectClass::OpenScene. The
 * global CurrentProject is shared by all loading, so tests that check it set it to null first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ProgramFolder.h"
#include "platform/Stream.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "tests/project/SceneText.h"
#include "traffic/CarInstanceClass.h"
#include "view/opengl/Texture.h"

namespace project_test {

// std::to_string writes the offset with six decimals, so 2 stands in the text as 2.000000. The
// place is part of the key, and the caller sets sign.size to cover it.
std::string Sign(int place, int placement, double boardOffset, int poleColour) {
    return "  sign[" + std::to_string(place) +
           "] = SignInstanceClass\n    placement = " + std::to_string(placement) +
           "\n    boardOffset = " + std::to_string(boardOffset) +
           "\n    poleColour = " + std::to_string(poleColour) + "\n  end SignInstanceClass\n";
}

TEST(ProjectSetup, VersionFixUpsOfSignsFollowTheirThresholds) {
    // Korea turns the offset at placement 0 and Japan at placement 3, so each is also tried with
    // the other's placement, where 2 must stay 2. The threshold version itself already counts as
    // new: 1.05.43 and 1.03.00 leave the sign as stored. 16777215 is 0xFFFFFF, full in all three
    // colour channels.
    struct Case {
        const char* version;
        const char* country;
        int placement;
        double boardOffset;
        uint32_t poleColour;
    } cases[] = {
        // Before 1.05.43 the offset was kept for the other driving side.
        {"1.05.42", "_Korea", 0, -2, 0},
        {"1.05.43", "_Korea", 0, 2, 0},
        {"1.05.42", "_Korea", 3, 2, 0},
        {"1.05.42", "_Japan", 3, -2, 0},
        {"1.05.42", "_Japan", 0, 2, 0},
        // Before 1.03.00 a black pole was white.
        {"1.02.99", "_Japan", 1, 2, 16777215},
        {"1.03.00", "_Japan", 1, 2, 0},
    };
    for (const Case& c : cases) {
        // The scene gets a model because a file older than 1.03.00 without models fails to load,
        // which would end the 1.02.99 case before its sign is looked at.
        auto p =
            ReadProject(std::string("  trafficCountry = \"") + c.country + "\"\n" + "  modelList.size = 1\n" +
                            ModelText(1, 1, "m") + "  sign.size = 1\n" + Sign(1, c.placement, 2, 0),
                        c.version);
        ASSERT_TRUE(p);
        auto* sign = ZvAs<SignInstanceClass>(p->SignInstances[1]);
        ASSERT_TRUE(sign);
        EXPECT_DOUBLE_EQ(sign->BoardOffset, c.boardOffset) << c.version << c.country << c.placement;
        EXPECT_EQ(sign->PoleColour, c.poleColour) << c.version;
    }
}

// Before 1.03.00 an empty scene throws, and stored model IDs give way to the places in the list:
// 70 and 90 become 1 and 2.
TEST(ProjectSetup, OldFilesWithoutModelsFailAndTheirModelsGetNewIDs) {
    EXPECT_THROW(ReadProject("", "1.02.99"), ERangeError);
    EXPECT_NO_THROW(ReadProject("", "1.03.00"));
    auto p = ReadProject("  modelList.size = 2\n" + ModelText(1, 70, "a") + ModelText(2, 90, "b"), "1.02.99");
    auto* a = ZvAs<ThreeDeeStudioClass>(p->modelList[1]);
    auto* b = ZvAs<ThreeDeeStudioClass>(p->modelList[2]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ID, 1);
    EXPECT_EQ(b->ID, 2);
}

// The scene has a car but no road. At 1.07.00 the car goes and size 1 is left for place 0 alone;
// at 1.07.01 it stays, giving size 2.
TEST(ProjectSetup, MovingObjectsOfOldFilesWithoutRoadsAreDropped) {
    const std::string cars =
        "  movingObject.size = 1\n  movingObject[1] = CarInstanceClass\n  end CarInstanceClass\n";
    EXPECT_EQ(ReadProject(cars, "1.07.00")->movingObjects.size(), 1u);
    EXPECT_EQ(ReadProject(cars, "1.07.01")->movingObjects.size(), 2u);
}

// ID 6 finds the tower at place 2, so IDs are not places. ID 0 counts as having none, so the
// second instance falls back to its name and finds the house at place 1.
TEST(ProjectSetup, PlacedModelsFindTheirModelByIDOrByNameOnlyWithoutID) {
    auto p = ReadProject("  modelList.size = 2\n" + ModelText(1, 5, "house") + ModelText(2, 6, "tower") +
                         "  model.size = 3\n"
                         "  model[1] = ModelInstanceClass\n    modelID = 6\n  end ModelInstanceClass\n"
                         "  model[2] = ModelInstanceClass\n    modelID = 0\n    model = \"house\"\n"
                         "  end ModelInstanceClass\n"
                         "  model[3] = ModelInstanceClass\n    modelID = 9\n    model = \"house\"\n"
                         "  end ModelInstanceClass\n");
    auto model = [&](int i) { return ZvAs<ModelInstanceClass>(p->ModelInstances[size_t(i)])->Model; };
    EXPECT_EQ(model(1), p->modelList[2]);
    EXPECT_EQ(model(2), p->modelList[1]);
    // An ID that no model has is never matched by name.
    EXPECT_EQ(model(3), nullptr);
}

// followWho holds the leader's ID, 11, while the leader stands at place 1, so a lookup by place
// would not find it.
TEST(ProjectSetup, FollowersFindTheirLeaderByID) {
    auto p = ReadProject("  movingObject.size = 2\n"
                         "  movingObject[1] = CarInstanceClass\n    ID = 11\n  end CarInstanceClass\n"
                         "  movingObject[2] = CarInstanceClass\n    ID = 12\n    followWho = 11\n"
                         "  end CarInstanceClass\n");
    auto* leader = ZvAs<MovingObjectInstanceClass>(p->movingObjects[1]);
    auto* follower = ZvAs<MovingObjectInstanceClass>(p->movingObjects[2]);
    ASSERT_TRUE(leader && follower);
    EXPECT_EQ(follower->Followed, leader);
    EXPECT_EQ(leader->Followed, nullptr);
}

// The list starts at place 2, so the texture at place 1 lies before the range that is repaired. Of
// the path at place 2 only the file name is kept, under the category's own folder.
TEST(ProjectSetup, TexturePathsAreRepairedFromTheCategoryFirstIndexOn) {
    auto p = ReadProject("  textureList.setup = 1\n  textureList.list = 5\n  textureList.start = 2\n"
                         "  textureList.size = 2\n"
                         "  textureList[1] = TextureClass\n    fileName = \"D:\\\\old\\\\before.bmp\"\n"
                         "  end TextureClass\n"
                         "  textureList[2] = " +
                         TextureWithImage("D:\\\\old\\\\wall.bmp"));
    const TextureArrayType& models = p->TextureCategory(ProjectClass::ModelTextureCategory).Textures;
    ASSERT_EQ(models.size(), 3u);
    // The one before the first index is left as it is.
    ASSERT_TRUE(models[1] && models[2]);
    EXPECT_EQ(models[1]->fileName, "D:\\old\\before.bmp");
    EXPECT_EQ(models[2]->fileName, platform::ProgramFolder() + "/Textures/Model/3DS/wall.bmp");
}

// Signs count their textures by place, the building category from 0; an object bound to a dropped
// texture keeps a live one.
TEST(ProjectSetup, LoadingDropsTexturesWithoutAPictureAndNumbersTheRestByPlace) {
    auto p = ReadProject(kTerrain +
                         "  textureList.setup = 1\n  textureList.list = 14\n  textureList.start = 1\n"
                         "  textureList.size = 3\n  textureList[1] = " +
                         TextureWithImage("stop.bmp") +
                         "  textureList[2] = TextureClass\n    fileName = \"lost.bmp\"\n  end TextureClass\n"
                         "  textureList[3] = " +
                         TextureWithImage("yield.bmp") +
                         "  textureList.list = 6\n  textureList.start = 1\n  textureList.size = 2\n"
                         "  textureList[1] = " +
                         TextureWithImage("brick.bmp") + "  textureList[2] = " + TextureWithImage("roof.bmp") +
                         "  textureList.list = 4\n  textureList.start = 1\n  textureList.size = 1\n"
                         "  textureList[1] = TextureClass\n    fileName = \"torn.bmp\"\n  end TextureClass\n"
                         "  flag.size = 1\n  flag[1] = FlagInstanceClass\n    texture.indexOf = 1\n"
                         "  end FlagInstanceClass\n");
    ASSERT_TRUE(p);
    // lost.bmp has no picture and goes, so yield.bmp moves from place 3 to place 2. Its indexOf
    // has to follow, since a number left at 3 would lie past the end of an array of size 3.
    const TextureArrayType& signs = p->TextureCategory(ProjectClass::SignTextureCategory).Textures;
    ASSERT_EQ(signs.size(), 3u);
    EXPECT_NE(signs[2]->fileName.find("yield.bmp"), std::string::npos);
    EXPECT_EQ(signs[1]->indexOf, 1);
    EXPECT_EQ(signs[2]->indexOf, 2);
    const TextureArrayType& buildings = p->TextureCategory(ProjectClass::BuildingTextureCategory).Textures;
    ASSERT_EQ(buildings.size(), 3u);
    // Here indexOf is the place less one: brick.bmp at place 1 has 0 and roof.bmp at place 2 has
    // 1.
    EXPECT_EQ(buildings[1]->indexOf, 0);
    EXPECT_EQ(buildings[2]->indexOf, 1);
    // The category has lost its only texture, yet the flag bound to it can still read its name:
    // dropping a texture from its category must not leave the flag with a dangling pointer.
    EXPECT_EQ(p->TextureCategory(ProjectClass::FlagTextureCategory).Textures.size(), 1u);
    auto* flag = ZvAs<FlagInstanceClass>(p->FlagInstances[1]);
    ASSERT_TRUE(flag && flag->Texture);
    EXPECT_NE(flag->Texture->fileName.find("torn.bmp"), std::string::npos);
}

// Curves are read with their updates held back; once the scene is in, a 3D flight path has its points.
TEST(ProjectSetup, ThreeDFlightPathsAreSampledOnceLoaded) {
    auto p = ReadProject("  flightPath3D.size = 1\n  flightPath3D[1] = FlightPath3DClass\n"
                         "    FirstVertex = PiecewiseHermiteCurveKnotClass\n      Position0 = 0\n"
                         "      DownstreamVertex = PiecewiseHermiteCurveKnotClass\n        Position0 = 30\n"
                         "      end PiecewiseHermiteCurveKnotClass\n    end PiecewiseHermiteCurveKnotClass\n"
                         "  end FlightPath3DClass\n");
    ASSERT_EQ(p->flightPaths3D->Count(), 1);
    FlightPath3DClass* path = p->flightPaths3D->Items(1);
    // A path whose updates are still held back would not follow later changes, so the flag must be
    // down again. The last draw point at 30 is the second vertex, so the sampling reached the end
    // of the curve.
    EXPECT_FALSE(path->updatesSuspended);
    ASSERT_FALSE(path->drawpoints.empty());
    EXPECT_NEAR(path->drawpoints.back().point.x, 30, 1e-3);
}

// A 3D flight path of fewer than two vertices is dropped wherever it stands, the last one too; those
// kept are named by the place they end up in.
TEST(ProjectSetup, ShortThreeDFlightPathsAreDroppedAndTheRestNamedByPlace) {
    auto path = [](int place, bool twoVertices) {
        const std::string second = twoVertices
                                       ? "      DownstreamVertex = PiecewiseHermiteCurveKnotClass\n"
                                         "        Position0 = 30\n      end PiecewiseHermiteCurveKnotClass\n"
                                       : "";
        return "  flightPath3D[" + std::to_string(place) + "] = FlightPath3DClass\n" +
               "    FirstVertex = PiecewiseHermiteCurveKnotClass\n      Position0 = 0\n" + second +
               "    end PiecewiseHermiteCurveKnotClass\n  end FlightPath3DClass\n";
    };
    // The short paths at places 1 and 3 surround the good one, so removal is tried at both ends.
    // The path from place 2 is expected as number 1, which needs the naming to come after the
    // dropping.
    auto p = ReadProject("  flightPath3D.size = 3\n" + path(1, false) + path(2, true) + path(3, false));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->flightPaths3D->Count(), 1);
    EXPECT_EQ(p->flightPaths3D->Items(1)->FriendlyName, "3D Flightpath 1");
    EXPECT_EQ(p->flightPaths3D->Items(1)->VertexCount(), 2);
}

// Section groups count from 0, so size 1 means one group, the default. The arrays checked below
// hold their items from place 1 on, so for them size 1 means empty.
TEST(ProjectSetup, EmptyArraysAndSectionGroupsGetTheirDefaults) {
    auto p = ReadProject("");
    ASSERT_EQ(p->sectionGroupList.size(), 1u);
    auto* group = ZvAs<SectionGroupClass>(p->sectionGroupList[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Default Section Group");
    for (DBObjectArray* array : {&p->SignInstances, &p->FlagInstances, &p->powerLines, &p->Tree3DInstances})
        EXPECT_EQ(array->size(), 1u);
}

TEST(ProjectSetup, OpeningNeedsTerrainAndGivesADefaultSky) {
    EnsureSceneClassesRegistered();
    TMemoryStream bare(
        "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\nend ProjectClass\n");
    // EXPECT_THROW does not compare the message, so the exception is caught by hand, and FAIL
    // covers the case that nothing is thrown.
    try {
        ProjectClass::OpenScene(bare);
        FAIL() << "a scene without terrain opened";
    } catch (const EImportError& e) {
        EXPECT_STREQ(e.what(), "The scene has no terrain");
    }
    // The header matches the other scenes, but the object in it is a texture and not a project,
    // which must be refused as well.
    TMemoryStream notAScene(
        "product = \"KavroRoad\"\nversion = \"2.00.43\"\nx = TextureClass\nend TextureClass\n");
    EXPECT_THROW(ProjectClass::OpenScene(notAScene), EImportError);
    TMemoryStream scene("product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n" +
                        kTerrain + "end ProjectClass\n");
    std::unique_ptr<ProjectClass> p = ProjectClass::OpenScene(scene);
    ASSERT_TRUE(p && p->terrain);
    // The text has no sky key, so this sky was made during the opening.
    EXPECT_TRUE(p->sky);
}

// Starting the signals lights the lamps by the opened scene's own rules: it is current while it is set
// up, and the one current before is given back.
TEST(ProjectSetup, OpeningStartsTheSignalsWithTheScenesRules) {
    EnsureSceneClassesRegistered();
    const std::string signalled =
        "  intersection.size = 1\n  intersection[1] = IntersectionClass\n"
        "    typeOfTrafficControl = \"_itcSignals\"\n    trafficController = TrafficControllerClass\n"
        "      phase = TrafficPhaseClass\n        signalSetting = TrafficPhaseSignalSettingClass\n"
        "          setting = \"_sdMainLight/_scGreenOn\"\n        end TrafficPhaseSignalSettingClass\n"
        "      end TrafficPhaseClass\n    end TrafficControllerClass\n  end IntersectionClass\n";
    TMemoryStream scene("product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n" +
                        kTerrain + signalled + "end ProjectClass\n");
    // Another test may have left a value in this global. With null before the opening, null
    // afterwards shows that the old value was restored and not replaced by the scene that p owns.
    CurrentProject = nullptr;
    std::unique_ptr<ProjectClass> p = ProjectClass::OpenScene(scene);
    EXPECT_EQ(CurrentProject, nullptr);
    ASSERT_EQ(p->GetIntersectionCount(), 1);
    auto* x = ZvAs<IntersectionDriveBaseClass>(p->GetIntersection(1));
    ASSERT_TRUE(x && x->SignalController());
    ASSERT_EQ(x->SignalController()->PhaseCount(), 1);
    EXPECT_EQ(x->SignalController()->Phase(1)->State(), SignalTimeType::_stGreen);
}

// The first project is not kept, so a CurrentProject still naming it would point at a destroyed
// object. Version 1.00.00 without models throws during the set-up, so the old value must also be
// restored when an exception leaves it, not only after a normal run.
TEST(ProjectSetup, TheCurrentProjectIsTheOneBeingSetUpAndGivenBackAfterwards) {
    CurrentProject = nullptr;
    ReadProject("");
    EXPECT_EQ(CurrentProject, nullptr);
    // A failing set-up gives the current project back too.
    EXPECT_THROW(ReadProject("", "1.00.00"), ERangeError);
    EXPECT_EQ(CurrentProject, nullptr);
}

} // namespace project_test
