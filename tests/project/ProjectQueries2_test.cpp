// Which array each look-up and list of placed objects reads, in which order, and what plug-ins get back
// through the project's interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "alignment/curves/CurveBasics.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/ObjectInstanceList.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryObjects.h"
#include "scenery/ShorelineClass.h"
#include "scenery/Tree3DInstance.h"
#include "terrain/TerrainClass.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace project_queries2_test {

// Two objects in each of the seven arrays of placed objects, in a project that is current (placed
// objects take themselves out of its arrays when freed).
struct PlacedObjects {
    ProjectClass project{nullptr};
    struct Array {
        const char* className;
        DBObjectArray* array;
    };
    std::vector<Array> arrays;

    PlacedObjects() {
        CurrentProject = &project;
        arrays = {{"ModelInstanceClass", &project.ModelInstances},
                  {"RoadModelInstanceClass", &project.RoadModelInstances},
                  {"TreeInstanceClass", &project.TreeInstances},
                  {"RoadTreeInstanceClass", &project.RoadTreeInstances},
                  {"Tree3DInstanceclass", &project.Tree3DInstances},
                  {"FlagInstanceClass", &project.FlagInstances},
                  {"SignInstanceClass", &project.SignInstances}};
        for (int n = 0; n < 2; ++n) {
            project.ModelInstances.push_back(new ModelInstanceClass(&project));
            project.RoadModelInstances.push_back(new RoadModelInstanceClass(&project));
            project.TreeInstances.push_back(new TreeInstanceClass(&project));
            project.RoadTreeInstances.push_back(new RoadTreeInstanceClass(&project));
            project.Tree3DInstances.push_back(new Tree3DInstanceclass(&project));
            project.FlagInstances.push_back(new FlagInstanceClass(&project));
            project.SignInstances.push_back(new SignInstanceClass(&project));
        }
    }
    ~PlacedObjects() {
        if (CurrentProject == &project) CurrentProject = nullptr;
    }
    ObjectInstanceClass* At(size_t array, size_t place) const {
        return ZvAs<ObjectInstanceClass>((*arrays[array].array)[place]);
    }
};

TEST(ProjectQueries2, ObjectInstancesAreFoundByTheExactClassNameOfTheirArray) {
    PlacedObjects placed;
    for (size_t a = 0; a < placed.arrays.size(); ++a) {
        const std::string name = placed.arrays[a].className;
        EXPECT_EQ(placed.project.GetObjectInstance(name, 2), placed.At(a, 2)) << name;
        EXPECT_EQ(placed.project.GetObjectInstance(name, 1), placed.At(a, 1)) << name;
        EXPECT_THROW(placed.project.GetObjectInstance(name, 3), ERangeError) << name;
        EXPECT_THROW(placed.project.GetObjectInstance(name, -1), ERangeError) << name;
    }
    // The 3D trees' name is spelt as scene files spell it; the usual spelling names nothing.
    for (const char* other : {"Tree3DInstanceClass", "flagInstanceClass", "SIGNINSTANCECLASS", ""}) {
        try {
            placed.project.GetObjectInstance(other, 1);
            ADD_FAILURE() << other << " was accepted";
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find("Unexpected classname in ProjectClass.GetObjectInstance: '" +
                                                 std::string(other) + "'"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Plug-ins walk the scriptable objects of all seven arrays, array by array.
TEST(ProjectQueries2, TheInstanceListTakesTheScriptableObjectsOfEveryArrayInOrder) {
    PlacedObjects placed;
    std::vector<IZvInstance*> expected;
    for (size_t a = 0; a < placed.arrays.size(); ++a) {
        placed.At(a, 2)->Scriptable = true;
        expected.push_back(placed.At(a, 2));
    }
    placed.project.BuildInstanceList();
    EXPECT_EQ(placed.project.PlugInInstances.size(), expected.size() + 1);
    std::vector<IZvInstance*> walked;
    IZvInstance* next = nullptr;
    do {
        placed.project.GetNextScriptableInstance(walked.empty() ? nullptr : walked.back(), next);
        if (next) walked.push_back(next);
    } while (next && walked.size() <= expected.size());
    EXPECT_EQ(walked, expected);
}

TEST(ProjectQueries2, IDsAreLookedUpInThePlacedModelsFirstThenInTheRoadModels) {
    PlacedObjects placed;
    ObjectInstanceClass* model = placed.At(0, 2);
    ObjectInstanceClass* roadModel = placed.At(1, 1);
    ObjectInstanceClass* tree = placed.At(2, 1);
    model->ID = 5;
    roadModel->ID = 5;
    placed.At(1, 2)->ID = 6;
    tree->ID = 7;
    struct Case {
        int32_t id;
        ObjectInstanceClass* found;
    } cases[] = {{5, model}, {6, placed.At(1, 2)}, {7, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(placed.project.FindInstanceByID(c.id), c.found) << c.id;
}

std::vector<IZvInstance*> ListItems(IZvEnumerator* list) {
    std::vector<IZvInstance*> items;
    IZvInstance* item = nullptr;
    for (list->First(item); item; list->Next(item))
        items.push_back(item);
    FreeEnumerator(list);
    return items;
}

// Models, then road models; a group other than 0 keeps those whose model is of that group.
TEST(ProjectQueries2, InstanceListsTakeModelsThenRoadModelsOfTheGroupAsked) {
    PlacedObjects placed;
    ThreeDeeStudioClass building(nullptr), replace(nullptr);
    building.ModelGroup = ModelGroupType::_BuildingModel;
    replace.ModelGroup = ModelGroupType::_ReplaceModel;
    ObjectInstanceClass* m1 = placed.At(0, 1);
    ObjectInstanceClass* m2 = placed.At(0, 2);
    ObjectInstanceClass* r1 = placed.At(1, 1);
    ObjectInstanceClass* r2 = placed.At(1, 2);
    m1->Model = &replace;
    m2->Model = &building;
    r1->Model = &building;
    // r2 has no model: only the list of every group takes it.
    struct Case {
        ModelGroupType group;
        std::vector<IZvInstance*> expected;
    } cases[] = {{ModelGroupType::_AllModel, {m1, m2, r1, r2}},
                 {ModelGroupType::_BuildingModel, {m2, r1}},
                 {ModelGroupType::_ReplaceModel, {m1}},
                 {ModelGroupType::_PlantModel, {}}};
    for (const Case& c : cases) {
        IZvEnumerator* list = nullptr;
        placed.project.GetInstanceList(uint8_t(c.group), 0, 0, list);
        EXPECT_EQ(ListItems(list), c.expected) << int(c.group);
    }
    for (ObjectInstanceClass* m : {m1, m2, r1})
        m->Model = nullptr;
}

// The rectangle comes as lowest z, lowest x, highest z, highest x; each bound holds to a micrometre.
TEST(ProjectQueries2, TheRectangleBoundsXAndZByTheirOwnFields) {
    PlacedObjects placed;
    struct Case {
        double x, z;
        bool inside;
    } cases[] = {
        {0.25, 1.5, true},       {1.5, 0.25, false},      {0.5000005, 1.5, true}, {-0.0000005, 1.5, true},
        {0.25, 0.9999995, true}, {0.25, 2.0000005, true}, {0.50001, 1.5, false},  {-0.00001, 1.5, false},
        {0.25, 0.99999, false},  {0.25, 2.00001, false},
    };
    std::vector<IZvInstance*> expected;
    DBObjectArray& models = placed.project.ModelInstances;
    for (const Case& c : cases) {
        auto* m = new ModelInstanceClass(&placed.project);
        m->Centre = {float(c.x), 0, float(c.z), 1};
        m->Position = m->Centre;
        models.push_back(m);
        if (c.inside) expected.push_back(m);
    }
    // The placed objects of the fixture stand at the origin, outside.
    for (size_t k = 1; k <= 2; ++k) {
        placed.At(0, k)->Centre = {-50, 0, -50, 1};
        placed.At(1, k)->Centre = {-50, 0, -50, 1};
    }
    IZvEnumerator* list = nullptr;
    placed.project.GetInstancesInRect(0, PlanRectType{1, 0, 2, 0.5}, list);
    EXPECT_EQ(ListItems(list), expected);
}

// Each kind frees the selected objects of its own array only; kind 0 frees them all.
TEST(ProjectQueries2, DeletingTheSelectionOfAKindTakesOnlyThatKindsArray) {
    struct Case {
        int32_t kind;
        // models, trees, flags, 3D trees: whether the selected one goes
        bool gone[4];
    } cases[] = {{1, {true, false, false, false}},
                 {2, {false, true, false, false}},
                 {3, {false, false, true, false}},
                 {4, {false, false, false, true}},
                 {0, {true, true, true, true}}};
    for (const Case& c : cases) {
        PlacedObjects placed;
        ProjectClass& p = placed.project;
        const size_t arrays[] = {0, 2, 5, 4};
        int32_t* counts[] = {&p.SelectedModelCount, &p.SelectedTreeCount, &p.SelectedFlagCount,
                             &p.SelectedTree3DCount};
        p.SelectionMark = 3;
        std::vector<ObjectInstanceClass*> selected, kept;
        for (size_t k = 0; k < 4; ++k) {
            ObjectInstanceClass* one = placed.At(arrays[k], 1);
            one->SelectNumber = 3;
            placed.At(arrays[k], 2)->SelectNumber = 2;
            selected.push_back(one);
            kept.push_back(placed.At(arrays[k], 2));
            ++*counts[k];
            ++p.SelectedCount;
        }
        p.DeleteSelectedInstances(c.kind);
        for (size_t k = 0; k < 4; ++k) {
            const DBObjectArray& array = *placed.arrays[arrays[k]].array;
            const bool present = std::find(array.begin(), array.end(), selected[k]) != array.end();
            EXPECT_EQ(present, !c.gone[k])
                << "kind " << c.kind << ", array " << placed.arrays[arrays[k]].className;
            EXPECT_EQ(*counts[k], c.gone[k] ? 0 : 1) << "kind " << c.kind << ", array " << k;
            EXPECT_NE(std::find(array.begin(), array.end(), kept[k]), array.end())
                << "an earlier selection stays";
        }
        EXPECT_EQ(p.SelectedCount, 4 - int32_t(std::count(std::begin(c.gone), std::end(c.gone), true)));
    }
}

// What plug-ins get through the project's interface: the interfaces of the curves and roads, nil places
// as nil, and range errors past the ends.
TEST(ProjectQueries2, ThePlugInInterfaceHandsOutTheInterfacesOfItsCurves) {
    ProjectClass p(nullptr);
    CurrentProject = &p;
    CurveBasicsClass* path = p.AddCurve(3);
    CurveBasicsClass* shore = p.AddCurve(7);
    auto* road = new RoadClass(&p);
    p.roads.Add(road);
    IZvProject& plugIn = p;
    EXPECT_EQ(ZvQuery<IZvProject>(static_cast<IZvDBObject*>(static_cast<DBObjectClass*>(&p))), &plugIn);
    EXPECT_EQ(plugIn.GetFlightPath3DCount(), 1);
    IZvInstance* instance = nullptr;
    plugIn.GetFlightPath3D(1, instance);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance, ZvQuery<IZvInstance>(static_cast<IZvDBObject*>(path)));
    EXPECT_EQ(plugIn.GetShorelineCount(), 1);
    IInterface* shoreline = nullptr;
    plugIn.GetShoreline(1, shoreline);
    EXPECT_EQ(shoreline, static_cast<IZvShoreline*>(static_cast<ShorelineClass*>(shore)));
    IZvRoad* r = nullptr;
    EXPECT_EQ(plugIn.GetRoadCount(), 1);
    plugIn.GetRoad(1, r);
    EXPECT_EQ(r, static_cast<IZvRoad*>(road));
    EXPECT_THROW(plugIn.GetFlightPath3D(2, instance), std::exception);
    EXPECT_THROW(plugIn.GetShoreline(2, shoreline), std::exception);
    CurrentProject = nullptr;
}

// Every action of every script is prepared, the last ones too.
TEST(ProjectQueries2, PreparingScriptsReachesTheLastActionOfTheLastScript) {
    ProjectClass p(nullptr);
    CurrentProject = &p;
    ModelInstanceClass seven(&p), eight(&p);
    seven.ID = 7;
    eight.ID = 8;
    p.PlugInInstances = {nullptr, &seven, &eight};
    auto record = [](uint8_t code, bool b, int32_t i) {
        ScriptRecord a;
        a.action = code;
        a.boolArg = b;
        a.intArg = i;
        return a;
    };
    auto* first = new ScriptClass(&p);
    auto* last = new ScriptClass(&p);
    p.scriptList.push_back(first);
    p.scriptList.push_back(last);
    first->AddAction(record(_saOrbitInstance, false, 8));
    first->AddAction(record(_saSnowByBool, true, 0));
    last->AddAction(record(_saFog, true, 8));
    last->AddAction(record(_saPointToInstance, false, 7));
    last->AddAction(record(_saInstanceCommand, false, 8));
    last->AddAction(record(_saAllInstancesCommand, false, 7));
    last->AddAction(record(_saSnowByBool, false, 4));
    p.PrepareScriptActions();
    EXPECT_EQ(first->Action(1).instance, static_cast<IZvInstance*>(&eight));
    EXPECT_EQ(first->Action(2).action, _saSnow);
    EXPECT_EQ(first->Action(2).intArg, 1);
    EXPECT_EQ(last->Action(1).action, _saFog);
    EXPECT_EQ(last->Action(1).instance, nullptr) << "other actions are left as they are";
    EXPECT_EQ(last->Action(2).instance, static_cast<IZvInstance*>(&seven));
    EXPECT_EQ(last->Action(3).instance, static_cast<IZvInstance*>(&eight));
    EXPECT_EQ(last->Action(4).instance, static_cast<IZvInstance*>(&seven));
    EXPECT_EQ(last->Action(5).action, _saSnow);
    EXPECT_EQ(last->Action(5).intArg, 0);
    p.PlugInInstances = {nullptr};
    CurrentProject = nullptr;
}

// Group names from place 0 ("Default Group"), variant names from 0 ("Now") to 19.
TEST(ProjectQueries2, GroupAndVariantNamesAreIndexedFromZero) {
    ProjectClass p(nullptr);
    const int32_t groups = p.GetVisibilityGroupHighIndex();
    EXPECT_EQ(groups, int32_t(p.visibilityGroups.size()) - 1);
    std::string name;
    EXPECT_THROW(p.GetVisibilityGroupName(groups + 1, name), ERangeError);
    struct Case {
        int32_t i;
        const char* name;
    } cases[] = {{0, "Now"}, {2, "After"}, {19, ""}};
    for (const Case& c : cases) {
        name = "?";
        p.GetVisibilityVariantName(c.i, name);
        EXPECT_EQ(name, c.name) << c.i;
    }
    EXPECT_THROW(p.GetVisibilityVariantName(20, name), ERangeError);
    EXPECT_THROW(p.GetVisibilityVariantName(-1, name), ERangeError);
}

// Raising reaches the vertices one short of the far edges in both directions, never the edges.
TEST(ProjectQueries2, RaisingTheTerrainStopsOneShortOfBothFarEdges) {
    std::unique_ptr<ProjectClass> project =
        terrain_test::ReadProject(terrain_test::GridKeys(5, 5, 10, 10, [](int, int) { return 100; }));
    ASSERT_TRUE(project && project->terrain);
    CurrentProject = project.get();
    TerrainClass& terrain = *project->terrain;
    const float before = terrain.Vertex(1, 1).position.y;
    struct Case {
        int32_t i, j;
        bool raised;
    } cases[] = {{1, 1, true}, {4, 4, true}, {3, 4, true}, {4, 2, true}, {3, 5, false}, {5, 2, false}};
    for (const Case& c : cases)
        terrain.Vertex(c.i, c.j).selection = 1;
    project->RaiseTerrain(true, 2);
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(terrain.Vertex(c.i, c.j).position.y, c.raised ? before + 2 : before)
            << c.i << ", " << c.j;
    CurrentProject = nullptr;
}

// The plan's y runs north, against z: a point's latitude is that of the plan position (x, depth - z).
TEST(ProjectQueries2, LatitudeAndLongitudeAreThoseOfThePlanPosition) {
    // At least 200 rows, so that the latitude changes along z.
    std::unique_ptr<ProjectClass> project =
        terrain_test::ReadProject(terrain_test::GridKeys(5, 201, 10, 10, [](int, int) { return 0; }));
    ASSERT_TRUE(project && project->terrain);
    CurrentProject = project.get();
    double lat = 0, lon = 0;
    project->ToLatLong(ZvPointType{30, 5, 250, 1}, lat, lon);
    TDMSRecord dmsLat, dmsLon;
    project->terrain->ToLatLong(30, TerrainPlanDepth - 250, dmsLat, dmsLon);
    EXPECT_DOUBLE_EQ(lat, DMSToDegrees(dmsLat));
    EXPECT_DOUBLE_EQ(lon, DMSToDegrees(dmsLon));
    project->terrain->ToLatLong(30, 250, dmsLat, dmsLon);
    EXPECT_NE(lat, DMSToDegrees(dmsLat)) << "z is not the plan's y";
    CurrentProject = nullptr;
}

// Whole degrees, and seconds that round up to a whole minute, carry as the text shows them.
TEST(ProjectQueries2, LatLongTextCarriesRoundedSecondsIntoMinutesAndDegrees) {
    ProjectClass p(nullptr);
    struct Case {
        double lat, lon;
        const char* text;
    } cases[] = {
        {36, 140, "36\xC2\xB0 0' N, 140\xC2\xB0 0' E"},
        {35.9999999, 139 + 59.9999999 / 60, "36\xC2\xB0 0' N, 140\xC2\xB0 0' E"},
        {-12.5, 0.5 + 0.06 / 3600, "-12\xC2\xB0 30' N, 0\xC2\xB0 30' 0.1\" E"},
        // Within a degree of zero the sign has no whole degrees to stand on; nothing shown, no sign.
        {-0.5, -(0.25 + 1.5 / 3600), "-0\xC2\xB0 30' N, -0\xC2\xB0 15' 1.5\" E"},
        {-0.00001, 0, "0\xC2\xB0 0' N, 0\xC2\xB0 0' E"},
    };
    for (const Case& c : cases) {
        std::string text;
        p.FormatLatLong(text, c.lat, c.lon);
        EXPECT_EQ(text, c.text) << c.lat << " " << c.lon;
    }
    // Records as the terrain's position text hands them: seconds that show as 60.0 are the next minute,
    // and a minute more may make the next degree; the sign stays with the degrees.
    std::string text;
    p.FormatDMS(TDMSRecord{35, 59, 59.96}, TDMSRecord{-139, 44, 59.97}, text);
    EXPECT_EQ(text, "36\xC2\xB0 0' N, -139\xC2\xB0 45' E");
    p.FormatDMS(TDMSRecord{35, 40, 59.94}, TDMSRecord{139, 45, 0.04}, text);
    EXPECT_EQ(text, "35\xC2\xB0 40' 59.9\" N, 139\xC2\xB0 45' 0.0\" E");
}

} // namespace project_queries2_test
