/*
 * Checks how a loaded scene is tied together: places, IDs and names stored in scene text must
 * become pointers to the right textures, models, poles and curves, while unusable entries are
 * dropped, left without a target or end the loading. Small helpers build the scene text from
 * pieces, ReadProject or Open turns it into a project, and each test then looks into the project's
 * lists. Items are asked for by places counted from 1, so an array holding n of them has size n +
 * 1. The numbers tried are often 0, -1, the first place or one past the last, where a lookup that
 * is one off shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "intersections/IntersectionBase.h"
#include "models/instances/ModelInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ProgramFolder.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/RoadObstructionClass.h"
#include "alignment/sections/Section.h"
#include "scenery/MarkClass.h"
#include "scenery/PowerLineClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "scenery/SkyClass.h"
#include "terrain/StreetMap.h"
#include "tests/project/SceneText.h"
#include "tests/support/TempFolder.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"
#include "alignment/curves/FlightPath.h"
#include "alignment/curves/Path.h"
#include "project/CrossSectionClass.h"
#include "platform/Stream.h"
#include "view/opengl/Texture.h"

namespace project_test {

namespace {

// A category filled from place `start` on with textures holding a picture. The set-up key starts the
// texture lists afresh: only the first category of a scene gives it.
std::string CategoryText(int category, int start, const std::vector<std::string>& files, bool first = true) {
    // The size key holds the last place, not the number of files: two files from place 2 on give
    // size 2 + 2 - 1 = 3.
    std::string text = std::string(first ? "  textureList.setup = 1\n" : "") +
                       "  textureList.list = " + std::to_string(category) +
                       "\n  textureList.start = " + std::to_string(start) +
                       "\n  textureList.size = " + std::to_string(start + int(files.size()) - 1) + "\n";
    for (size_t i = 0; i < files.size(); ++i)
        text += "  textureList[" + std::to_string(start + int(i)) + "] = " + TextureWithImage(files[i]);
    return text;
}

// Scene text of a curve with vertices at 0 and 30, the second nested in the first as its
// downstream vertex. Two vertices are the fewest a backdrop may have without being dropped. `body`
// goes in front of them and has to bring its own indentation and line ends.
std::string TwoVertexCurve(const std::string& key, const std::string& cls, const std::string& name = "",
                           const std::string& body = "") {
    return "  " + key + " = " + cls + "\n" + (name.empty() ? "" : "    name = \"" + name + "\"\n") + body +
           "    FirstVertex = PiecewiseHermiteCurveKnotClass\n      Position0 = 0\n"
           "      DownstreamVertex = PiecewiseHermiteCurveKnotClass\n        Position0 = 30\n"
           "      end PiecewiseHermiteCurveKnotClass\n    end PiecewiseHermiteCurveKnotClass\n  end " +
           cls + "\n";
}

// Scene text of a path with turning points at 100 and 200 in the first coordinate and the same `y`
// in the second, so it is 100 long whatever `y` is. A key without a place in brackets adds another
// item each time it is repeated, which is how a scene gets several rivers.
std::string TwoPointPath(const std::string& key, const std::string& cls, int y, const std::string& name = "",
                         const std::string& body = "") {
    std::string text = "  " + key + " = " + cls + "\n" +
                       (name.empty() ? "" : "    name = \"" + name + "\"\n") + body +
                       "    turningPoint.size = 2\n";
    for (int i = 1; i <= 2; ++i)
        text += "    turningPoint[" + std::to_string(i) +
                "] = TurningPointTCTClass\n      p_number = " + std::to_string(i) +
                "\n      p_point[1] = " + std::to_string(i * 100) +
                "\n      p_point[2] = " + std::to_string(y) + "\n    end TurningPointTCTClass\n";
    return text + "  end " + cls + "\n";
}

// Wraps ready-made keys into one object; an empty `body` gives an object with nothing stored, such
// as a backdrop without vertices.
std::string Record(const std::string& key, const std::string& cls, const std::string& body = "") {
    return "  " + key + " = " + cls + "\n" + body + "  end " + cls + "\n";
}

} // namespace

// Unnamed curves of every list take their list's name and place; backdrops of fewer than two vertices
// go as the 3D flight paths do.
TEST(ProjectSetup2, UnnamedCurvesAreNamedByTheirListAndPlace) {
    // The bare backdrop stands before the other two, and the one after it is expected as "Backdrop
    // 1". That holds only if short curves are dropped before the rest are named.
    auto p = ReadProject(
        CategoryText(ProjectClass::WavesTextureCategory, 1, {"surf.bmp"}) +
        TwoPointPath("river", "RiverClass", 0) + TwoPointPath("river", "RiverClass", 10, "Avon") +
        TwoPointPath("river", "RiverClass", 20) + TwoPointPath("flightPath", "FlightPathClass", 0) +
        TwoVertexCurve("shoreline", "ShorelineClass") + Record("backdrop", "BackdropClass") +
        TwoVertexCurve("backdrop", "BackdropClass") + TwoVertexCurve("backdrop", "BackdropClass", "Hills"));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->rivers->Count(), 3);
    // The place counts, not how many curves came without a name: the third river is the second
    // unnamed one and still becomes River 3.
    EXPECT_EQ(p->rivers->Items(1)->FriendlyName, "River 1");
    EXPECT_EQ(p->rivers->Items(2)->FriendlyName, "Avon");
    EXPECT_EQ(p->rivers->Items(3)->FriendlyName, "River 3");
    EXPECT_EQ(p->flightPaths->Items(1)->FriendlyName, "Flightpath 1");
    EXPECT_EQ(p->shorelines->Items(1)->FriendlyName, "Shoreline 1");
    ASSERT_EQ(p->backdrops->Count(), 2) << "the one-vertex backdrop is dropped";
    EXPECT_EQ(p->backdrops->Items(1)->FriendlyName, "Backdrop 1");
    EXPECT_EQ(p->backdrops->Items(2)->FriendlyName, "Hills");
}

// A stored time of 0, or the wish for the current time, becomes now; any other stored time stays.
TEST(ProjectSetup2, TheSceneTimeIsNowOnlyWhenUnsetOrAskedFor) {
    struct Case {
        const char* keys;
        bool now;
    } cases[] = {{"  dateTime = 0\n", true},
                 {"  dateTime = 40000.5\n", false},
                 {"  dateTime = 40000.5\n  useCurrentTime = 1\n", true}};
    for (const Case& c : cases) {
        // The clock runs on between the loading and the check, so the current time is compared
        // with a tolerance. A stored time must come back exactly; 40000.5 has an exact binary
        // form.
        auto p = ReadProject(c.keys);
        if (c.now)
            EXPECT_NEAR(p->dateTime, ProjectClass::NowAsDateTime(), 0.01) << c.keys;
        else
            EXPECT_DOUBLE_EQ(p->dateTime, 40000.5) << c.keys;
    }
}

// Every category, the first and the last too, has its missing files looked for under the program's
// folder; a file that exists keeps its path.
TEST(ProjectSetup2, MissingTextureFilesAreLookedForInTheProgramsFolders) {
    test_support::TempFolder folder;
    // One letter is enough as content, because what matters here is that the path exists on disk.
    const std::string here = folder.Path() + "/here.bmp";
    std::ofstream(here) << "x";
    // `expected` is the part after the program's folder; empty means that the path must stay as
    // stored. Backslashes are doubled once for C++ and once for the scene text, so the project
    // sees C:\old\sky.bmp. Only the file name of it survives, under a folder that depends on the
    // category.
    struct Case {
        int category;
        std::string file;
        std::string expected;
    } cases[] = {
        {ProjectClass::CloudsTextureCategory, "C:\\\\old\\\\sky.bmp", "/Textures/Clouds/sky.bmp"},
        {ProjectClass::ObstructionTextureCategory, "C:\\\\old\\\\cone.bmp",
         "/Textures/Road/Obstruction/cone.bmp"},
        {ProjectClass::SignTextureCategory, here, ""},
    };
    for (const Case& c : cases) {
        auto p = ReadProject(CategoryText(c.category, 1, {c.file}));
        const TextureArrayType& places = p->TextureCategory(c.category).Textures;
        ASSERT_EQ(places.size(), 2u) << c.category;
        EXPECT_EQ(places[1]->fileName, c.expected.empty() ? here : platform::ProgramFolder() + c.expected);
    }
}

// The lower cloud layer takes Clouds place n from 1 on, else the last "cloud001.bmp" of the category; the
// upper one takes its place when the category has it.
TEST(ProjectSetup2, SkyCloudsTakeTheirPlaceOrTheLastDefaultCloud) {
    // The default cloud's name stands at places 2 and 3, in different letter case, so the fallback
    // shows both that the last one wins and that case does not matter.
    const std::string clouds = CategoryText(ProjectClass::CloudsTextureCategory, 1,
                                            {"puffs.bmp", "a\\\\cloud001.bmp", "b\\\\Cloud001.bmp", "c.bmp"});
    // In {0, 2, 3, 2} the lower number 0 falls back to the default cloud at place 3 and the upper
    // layer takes place 2. In {4, 5, 4, 0} the upper number 5 is beyond the four textures and
    // merely leaves that layer without one. A lower -1 falls back as 0 does.
    struct Case {
        int lower, upper;
        int lowerPlace, upperPlace; // 0: none
    } cases[] = {{1, 0, 1, 0}, {0, 2, 3, 2}, {4, 5, 4, 0}, {-1, 4, 3, 4}, {2, 1, 2, 1}};
    for (const Case& c : cases) {
        auto p = ReadProject(clouds + Record("sky", "SkyClass",
                                             "    cloudTexture = " + std::to_string(c.lower) +
                                                 "\n    cloudTexture2 = " + std::to_string(c.upper) + "\n"));
        ASSERT_TRUE(p && p->sky);
        const TextureArrayType& places = p->TextureCategory(ProjectClass::CloudsTextureCategory).Textures;
        ASSERT_EQ(places.size(), 5u);
        EXPECT_EQ(p->sky->lowerCloudTexture, places[size_t(c.lowerPlace)]) << c.lower;
        EXPECT_EQ(p->sky->upperCloudTexture, c.upperPlace ? places[size_t(c.upperPlace)] : nullptr)
            << c.upper;
        EXPECT_TRUE(p->skyNeedsUpdate);
    }
    // A lower layer beyond the category ends the loading.
    EXPECT_THROW(ReadProject(clouds + Record("sky", "SkyClass", "    cloudTexture = 5\n")), ERangeError);
}

// The stored cockpit numbers (read as one more) name places of the Cockpit category; others leave none.
TEST(ProjectSetup2, CockpitsTakeTheirPlaceOrNone) {
    // The pictures start at place 2, so place 1 is left unfilled and can be tried as well as
    // places outside the list.
    const std::string cockpits =
        CategoryText(ProjectClass::CockpitTextureCategory, 2, {"car.bmp", "heli.bmp"});
    // Stored n means place n + 1, so 1 gives place 2 and 2 gives place 3. The others must leave no
    // texture without failing: -1 gives 0, which is no place, 0 gives the unfilled place 1, and 3
    // gives place 4, past the end of an array of size 4.
    struct Case {
        int stored;
        int place; // 0: none
    } cases[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 3}, {3, 0}};
    for (const Case& c : cases) {
        auto p = ReadProject(cockpits + "  cockpitCarTexture = " + std::to_string(c.stored) +
                             "\n  cockpitPlaneTexture = " + std::to_string(c.stored) + "\n");
        const TextureArrayType& places = p->TextureCategory(ProjectClass::CockpitTextureCategory).Textures;
        ASSERT_EQ(places.size(), 4u);
        TextureClass* expected = c.place ? places[size_t(c.place)] : nullptr;
        EXPECT_EQ(p->carCockpitTexture, expected) << c.stored;
        EXPECT_EQ(p->planeCockpitTexture, expected) << c.stored;
    }
}

// Two categories are filled in one scene, so the second is written with `first` false to keep the
// first. The mark's 3 and the river's 2 are places in their lists as they stand, without the shift
// by one that cockpits have.
TEST(ProjectSetup2, MarksAndRiversTakeThePlaceOfTheirNumber) {
    auto p = ReadProject(
        CategoryText(ProjectClass::MarkingTextureCategory, 2, {"arrow.bmp", "stop.bmp"}) +
        CategoryText(ProjectClass::RiverTextureCategory, 1, {"mud.bmp", "clear.bmp"}, false) +
        "  roadMark.size = 1\n" + Record("roadMark[1]", "MarkClass", "    texture.indexOf = 3\n") +
        TwoPointPath("river", "RiverClass", 0, "", "    texture = 2\n"));
    ASSERT_TRUE(p);
    auto* mark = ZvAs<MarkClass>(p->roadMarks[1]);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->Texture, p->TextureCategory(ProjectClass::MarkingTextureCategory).Textures[3]);
    EXPECT_EQ(p->rivers->Items(1)->texture,
              p->TextureCategory(ProjectClass::RiverTextureCategory).Textures[2]);
    // A number its category lacks is counted and leaves the mark without a texture, as for sections.
    auto q = ReadProject("  roadMark.size = 1\n" +
                         Record("roadMark[1]", "MarkClass", "    texture.indexOf = 2\n"));
    ASSERT_TRUE(q);
    // This scene fills no category, so number 2 names nothing. Unlike a lower cloud or an
    // obstruction out of range, that must not end the loading.
    EXPECT_EQ(ZvAs<MarkClass>(q->roadMarks[1])->Texture, nullptr);
    EXPECT_EQ(q->badTextureCount, 1);
}

// Models are searched in their order and the last that matches wins; cars match by ID or, without
// one, by name, planes by ID only.
TEST(ProjectSetup2, MovingObjectsFindTheirModelsCarsByNamePlanesOnlyByID) {
    // The buses at places 2 and 3 tell the searches apart: by name both match and place 3, the
    // last, wins. The second car has ID 5 besides the name "bus" and gets the van at place 1, so
    // an ID outranks a name. The first plane names a model that exists and must still stay without
    // one.
    auto p = ReadProject(
        "  modelList.size = 3\n" + ModelText(1, 5, "van") + ModelText(2, 6, "bus") + ModelText(3, 7, "bus") +
        "  model.size = 1\n" + Record("model[1]", "ModelInstanceClass", "    model = \"bus\"\n") +
        "  movingObject.size = 4\n" + Record("movingObject[1]", "CarInstanceClass", "    model = \"bus\"\n") +
        Record("movingObject[2]", "CarInstanceClass", "    modelID = 5\n    model = \"bus\"\n") +
        Record("movingObject[3]", "PlaneInstanceClass", "    model = \"van\"\n") +
        Record("movingObject[4]", "PlaneInstanceClass", "    modelID = 6\n"));
    ASSERT_TRUE(p);
    // `Model` is turned into a DBObjectClass pointer so that it can be compared with the entries
    // of modelList. A place without an ObjectInstanceClass gives null instead of being read
    // through.
    auto modelOf = [&](const DBObjectArray& array, size_t i) {
        auto* instance = ZvAs<ObjectInstanceClass>(array.at(i));
        return instance ? static_cast<DBObjectClass*>(instance->Model) : nullptr;
    };
    EXPECT_EQ(modelOf(p->ModelInstances, 1), p->modelList[3]);
    EXPECT_EQ(modelOf(p->movingObjects, 1), p->modelList[3]);
    EXPECT_EQ(modelOf(p->movingObjects, 2), p->modelList[1]);
    EXPECT_EQ(modelOf(p->movingObjects, 3), nullptr);
    EXPECT_EQ(modelOf(p->movingObjects, 4), p->modelList[2]);
}

// Both models are asked for in turn, since one ID alone could be met by a lookup that just takes
// the first or the last. IDs 5 and 6 also differ from places 1 and 2, so a lookup by place would
// not pass.
TEST(ProjectSetup2, AnIntersectionsReplacementModelIsFoundByID) {
    for (auto [id, place] : {std::pair{6, 2}, {5, 1}}) {
        auto p =
            ReadProject("  modelList.size = 2\n" + ModelText(1, 5, "hut") + ModelText(2, 6, "kiosk") +
                        "  intersection.size = 1\n" +
                        Record("intersection[1]", "IntersectionClass",
                               "    _3DSReplace = ModelInstanceClass\n      modelID = " + std::to_string(id) +
                                   "\n    end ModelInstanceClass\n"));
        ASSERT_TRUE(p);
        ASSERT_EQ(p->GetIntersectionCount(), 1);
        IntersectionBaseClass* x = p->GetIntersection(1);
        ASSERT_TRUE(x && x->ReplacementModel);
        EXPECT_EQ(x->ReplacementModel->Model, p->modelList[size_t(place)]) << id;
    }
}

// Grids without a map go, the first and the last too; the maps move down with their grids.
TEST(ProjectSetup2, StreetMapGridsWithoutAMapAreDropped) {
    // Only grids 2 and 3 of the four have a map. Their minX values 7 and 9 mark them, so that the
    // test can tell where each one went.
    auto p = ReadProject("  streetMapGrid.size = 4\n  streetMapGrid.minX[2] = 7\n"
                         "  streetMapGrid.map[2] = StreetMapDMClass\n  end StreetMapDMClass\n"
                         "  streetMapGrid.minX[3] = 9\n"
                         "  streetMapGrid.map[3] = StreetMapDMClass\n  end StreetMapDMClass\n");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->MapGridArray.size(), 3u);
    ASSERT_EQ(p->streetMaps.size(), 3u);
    // A grid holds a plain pointer to a map that streetMaps owns, and the two arrays run in step.
    // Removing a place from one array but not from the other would leave grid i beside another
    // grid's map.
    for (size_t i = 1; i <= 2; ++i) {
        EXPECT_TRUE(p->MapGridArray[i].map) << i;
        EXPECT_EQ(p->MapGridArray[i].map, p->streetMaps[i].get()) << i;
    }
    EXPECT_DOUBLE_EQ(p->MapGridArray[1].minX, 7);
    EXPECT_DOUBLE_EQ(p->MapGridArray[2].minX, 9);
}

// A pole of type 1 is a road model, any other a placed model, each by its place.
TEST(ProjectSetup2, PowerLineEndsFindTheirPolesByType) {
    const std::string poles = "  modelList.size = 1\n" + ModelText(1, 5, "pole") + "  model.size = 2\n" +
                              Record("model[1]", "ModelInstanceClass", "    modelID = 5\n") +
                              Record("model[2]", "ModelInstanceClass", "    modelID = 5\n") +
                              "  roadModel.size = 1\n" +
                              Record("roadModel[1]", "RoadModelInstanceClass", "    modelID = 5\n");
    auto p = ReadProject(poles + "  powerLine.size = 1\n" +
                         Record("powerLine[1]", "PowerLineClass",
                                "    powerPole.type[1] = 1\n    powerPole.index[1] = 1\n"
                                "    powerPole.type[2] = 2\n    powerPole.index[2] = 2\n"));
    ASSERT_TRUE(p);
    auto* line = ZvAs<PowerLineClass>(p->powerLines[1]);
    ASSERT_TRUE(line);
    // The text counts the ends from 1 and the array from 0, so powerPole 1 is pole[0]. Type 1 with
    // index 1 gives road model 1, type 2 with index 2 gives placed model 2.
    EXPECT_EQ(line->pole[0], p->RoadModelInstances[1]);
    EXPECT_EQ(line->pole[1], p->ModelInstances[2]);
    // There is one road model, so index 2 is past its list. A placed model 2 does exist, so the
    // error also shows that the index is held only against the list its type selects.
    EXPECT_THROW(ReadProject(poles + "  powerLine.size = 1\n" +
                             Record("powerLine[1]", "PowerLineClass",
                                    "    powerPole.type[1] = 1\n    powerPole.index[1] = 2\n")),
                 ERangeError);
}

namespace {

// Loads `keys` through ProjectClass::OpenScene, which refuses a scene without terrain; that is why
// kTerrain goes in front of them. The text refers to classes by name, so these are registered
// before it is read.
std::unique_ptr<ProjectClass> Open(const std::string& keys) {
    EnsureSceneClassesRegistered();
    TMemoryStream scene("product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n" +
                        kTerrain + keys + "end ProjectClass\n");
    return ProjectClass::OpenScene(scene);
}

} // namespace

// Every shoreline takes its Waves place when that holds a picture, else the placeholder.
TEST(ProjectSetup2, ShorelinesTakeTheirWaves) {
    auto shoreline = [](int waves) {
        return TwoVertexCurve("shoreline", "ShorelineClass", "",
                              "    waveTexture = " + std::to_string(waves) + "\n");
    };
    // The shorelines at places 1, 2 and 3 ask for 2, 1 and 0, so a texture chosen by the
    // shoreline's own place would be wrong each time.
    auto p = ReadProject(CategoryText(ProjectClass::WavesTextureCategory, 1, {"calm.bmp", "surf.bmp"}) +
                         shoreline(2) + shoreline(1) + shoreline(0));
    ASSERT_TRUE(p);
    const TextureArrayType& waves = p->TextureCategory(ProjectClass::WavesTextureCategory).Textures;
    ASSERT_EQ(p->shorelines->Count(), 3);
    EXPECT_EQ(p->shorelines->Items(1)->waveTexture, waves[2]);
    EXPECT_EQ(p->shorelines->Items(2)->waveTexture, waves[1]);
    EXPECT_EQ(p->shorelines->Items(3)->waveTexture, p->NoTextureIfMade());
    // Needed beside the comparison above, which would also hold if no placeholder had been made
    // and both sides were null.
    EXPECT_NE(p->shorelines->Items(3)->waveTexture, nullptr);
}

// Every flight path and river is laid out once the scene is in, the last ones too.
TEST(ProjectSetup2, FlightPathsAndRiversAreLaidOutOnceLoaded) {
    auto p = ReadProject(TwoPointPath("flightPath", "FlightPathClass", 0) +
                         TwoPointPath("flightPath", "FlightPathClass", 50) +
                         TwoPointPath("river", "RiverClass", 0) + TwoPointPath("river", "RiverClass", 50));
    ASSERT_TRUE(p);
    // Both lists are viewed as ObjectListClass to share one loop. The cast to PathClass below is
    // unchecked, so another list may join only if its items derive from PathClass.
    for (ObjectListClass* list : {static_cast<ObjectListClass*>(p->flightPaths.get()),
                                  static_cast<ObjectListClass*>(p->rivers.get())}) {
        ASSERT_EQ(list->Count(), 2);
        for (int32_t i = 1; i <= 2; ++i) {
            auto* path = static_cast<PathClass*>(list->GetItem(i));
            // More than two draw points means that points were added to the two turning points;
            // from 100 to 200 at the same y the length is 100.
            EXPECT_GT(path->drawpoints.size(), 2u) << i;
            EXPECT_NEAR(path->Length, 100, 1e-6) << i;
        }
    }
}

// After the reader: the first item of every list is set up too, and objects on curves find each
// family by its number.
TEST(ProjectSetup2, AfterLoadSetsUpEveryListFromItsFirstItem) {
    // Families 2 to 7 go to waypoints 1 to 6. Each asks for path 1, the only item of its list,
    // which a set-up loop that starts one place late would miss.
    std::string waypoints = "  waypoint.size = 6\n";
    for (int family = 2; family <= 7; ++family)
        waypoints += Record("waypoint[" + std::to_string(family - 1) + "]", "WaypointClass",
                            "    attachedToWhat = " + std::to_string(family) + "\n    path = 1\n");
    auto p =
        Open(CategoryText(ProjectClass::WavesTextureCategory, 1, {"surf.bmp"}) + "  modelList.size = 1\n" +
             ModelText(1, 5, "van") +
             Record("trafficProfile", "TrafficProfileClass",
                    "    option = TrafficProfileOptionClass\n      model = 1\n"
                    "    end TrafficProfileOptionClass\n") +
             TwoPointPath("flightPath", "FlightPathClass", 0) +
             TwoVertexCurve("flightPath3D", "FlightPath3DClass") + TwoPointPath("river", "RiverClass", 0) +
             Record("crossSection", "CrossSectionClass", "    FNumberOfPoints = 2\n") +
             TwoVertexCurve("backdrop", "BackdropClass") + TwoVertexCurve("shoreline", "ShorelineClass") +
             waypoints);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->GetTrafficProfileCount(), 1);
    // The option's model number 1 is a place in modelList and not an ID: the van standing there
    // has ID 5.
    EXPECT_EQ(p->GetTrafficProfile(1)->GetOption(1)->model, p->modelList[1]);
    // The order carries the meaning of the numbers: a waypoint's family minus 2 is the index here,
    // so 2 stands for flight paths, 3 for 3D flight paths and so on up to 7 for shorelines.
    // Reordering the entries would change what the test expects.
    const ObjectListClass* lists[] = {p->flightPaths.get(),   p->flightPaths3D.get(), p->rivers.get(),
                                      p->crossSections.get(), p->backdrops.get(),     p->shorelines.get()};
    for (int family = 2; family <= 7; ++family) {
        auto* waypoint = ZvAs<WaypointClass>(p->waypoints[size_t(family - 1)]);
        ASSERT_TRUE(waypoint);
        ASSERT_EQ(lists[family - 2]->Count(), 1) << family;
        EXPECT_EQ(waypoint->path, lists[family - 2]->GetItem(1)) << family;
    }
}

// An obstruction's number from 1 on names its Road\Obstruction place; one without a picture shows the
// placeholder, number 0 none.
TEST(ProjectSetup2, RoadObstructionsTakeTheirTextureOrThePlaceholder) {
    auto obstruction = [](int n) {
        return Record("obstruction", "RoadObstructionClass",
                      "      texture.indexOf = " + std::to_string(n) + "\n");
    };
    // Written out by hand because CategoryText gives its textures a picture, and the second one
    // here must have none.
    const std::string textures =
        "  textureList.setup = 1\n  textureList.list = 21\n  textureList.start = 1\n"
        "  textureList.size = 2\n  textureList[1] = " +
        TextureWithImage("cone.bmp") +
        "  textureList[2] = TextureClass\n    fileName = \"lost.bmp\"\n  end TextureClass\n";
    auto p = ReadProject(textures + TwoPointPath("road", "RoadClass", 0, "",
                                                 obstruction(1) + obstruction(2) + obstruction(0)));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->GetRoadCount(), 1);
    RoadClass& road = *p->GetRoad(1);
    ASSERT_EQ(road.GetObstructionCount(), 3);
    ASSERT_TRUE(road.GetObstruction(1)->Texture);
    // Loading replaces the path of a texture file it cannot find, so the test looks for the file
    // name within the path instead of comparing the whole.
    EXPECT_NE(road.GetObstruction(1)->Texture->fileName.find("cone.bmp"), std::string::npos);
    EXPECT_EQ(road.GetObstruction(2)->Texture, ProjectClass::NoTextureIfMade());
    EXPECT_NE(road.GetObstruction(2)->Texture, nullptr);
    EXPECT_EQ(road.GetObstruction(3)->Texture, nullptr);
    // Number 3 is past the category's two places and ends the loading, while a place without a
    // picture, such as 2, only brings the placeholder.
    EXPECT_THROW(ReadProject(textures + TwoPointPath("road", "RoadClass", 0, "", obstruction(3))),
                 ERangeError);
}

// A 3D tree names its species by place; a place the species list lacks ends the loading.
TEST(ProjectSetup2, ThreeDTreesOfMissingSpeciesEndTheLoading) {
    // The scene has no species, so -1 lies before the start of the list and 1 past its end; both
    // bounds have to be checked.
    for (int species : {-1, 1})
        EXPECT_THROW(
            ReadProject("  tree3D.size = 1\n" + Record("tree3D[1]", "Tree3DInstanceclass",
                                                       "    treeIndex = " + std::to_string(species) + "\n")),
            ERangeError)
            << species;
}

// Renumbering gives every object of every list its place, the first ones too.
TEST(ProjectSetup2, RenumberGivesEveryObjectItsPlace) {
    auto p = ReadProject(TwoPointPath("river", "RiverClass", 0) + TwoPointPath("river", "RiverClass", 10) +
                         "  sign.size = 2\n" + Record("sign[1]", "SignInstanceClass") +
                         Record("sign[2]", "SignInstanceClass") + "  movingObject.size = 2\n" +
                         Record("movingObject[1]", "CarInstanceClass") +
                         Record("movingObject[2]", "CarInstanceClass"));
    ASSERT_TRUE(p);
    // These sections are added after the loading, so its set-up has not touched them. They are
    // read below as places 1 and 2, which relies on place 0 being taken already.
    for (int i = 0; i < 2; ++i)
        p->sectionList.push_back(std::make_unique<SectionClass>(p.get()));
    std::vector<std::pair<DBObjectClass*, int32_t>> objects;
    for (int32_t i = 1; i <= 2; ++i) {
        objects.emplace_back(p->rivers->Items(i), i);
        objects.emplace_back(p->SignInstances[size_t(i)], i);
        objects.emplace_back(p->movingObjects[size_t(i)], i);
        objects.emplace_back(p->sectionList[size_t(i)].get(), i);
    }
    // 99 is no place in these lists, so an object that Renumber skips is caught even if the
    // loading had already numbered it correctly.
    for (auto& [object, place] : objects)
        object->Index = 99;
    p->Renumber();
    for (auto& [object, place] : objects)
        EXPECT_EQ(object->Index, place) << object->ClassName();
}

} // namespace project_test
