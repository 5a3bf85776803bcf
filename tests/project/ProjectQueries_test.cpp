/*
 * Checks how a project answers queries and edits: signal times, coordinate text, instance lists,
 * textures, selections and terrain changes. The tests set the project's public fields and arrays
 * directly, call one method and compare the result with hand-worked values. Project arrays such as
 * the models, trees, signs and textures are counted from 1, so a list assigned whole starts with a
 * null at place 0. Where instances are made, CurrentProject points at the project and is cleared
 * before that project is destroyed. Models and textures owned by a test are taken out of the
 * project's lists before the project goes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficRules.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "terrain/TerrainPolygon.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace {

// A project that is current while the test runs, as instances expect of their project.
struct CurrentProjectScope {
    ProjectClass project{nullptr};
    // The member is built before this body runs, so the pointer never shows a half-made project.
    // In the destructor the body runs first, so the pointer is already null while the project
    // frees its instances.
    CurrentProjectScope() { CurrentProject = &project; }
    // The project frees the instances it holds.
    ~CurrentProjectScope() { CurrentProject = nullptr; }
    // The project owns the new model, so the returned pointer must not be deleted by the test.
    // Position and Centre get the same point, so a query gives the same answer whichever of the
    // two it goes by. The first model added lands at place 1.
    ModelInstanceClass* AddModel(float x, float z, bool scriptable = false, bool marked = false) {
        auto* m = new ModelInstanceClass(&project);
        m->Position = {x, 0, z, 1};
        m->Centre = m->Position;
        m->Scriptable = scriptable;
        m->Marked = marked;
        project.ModelInstances.push_back(m);
        return m;
    }
};

// Collects the items in list order, which lets the tests compare order as well as content. The end
// is marked by a null item. The enumerator is not freed here; the caller does that with
// FreeEnumerator once the items are copied out.
std::vector<IZvInstance*> Items(IZvEnumerator* list) {
    std::vector<IZvInstance*> items;
    IZvInstance* item = nullptr;
    for (list->First(item); item; list->Next(item))
        items.push_back(item);
    return items;
}

} // namespace

TEST(ProjectSignalTiming, DefaultsComeFromTheCountryAndTheCycleCountsGreenYellowRed) {
    ProjectClass project(nullptr);
    auto* timing = ZvQuery<IZvSignalTiming>(static_cast<IZvDBObject*>(static_cast<DBObjectClass*>(&project)));
    // Stops the test when the project does not offer the interface, as each later line goes
    // through this pointer.
    ASSERT_NE(timing, nullptr);
    // Indexed by signal kind. The first three, 10 + 3 + 2, make the cycle of 15 checked below.
    const float expected[] = {10, 3, 2, 0, 0};
    // With nothing overridden, the effective time and the project's own time must agree for each
    // kind.
    for (uint8_t kind = 0; kind < 5; ++kind) {
        EXPECT_EQ(timing->GetPartTime(SignalTimeType(kind)), expected[kind]) << int(kind);
        EXPECT_EQ(timing->GetOwnPartTime(SignalTimeType(kind)), expected[kind]) << int(kind);
        EXPECT_FALSE(timing->IsPartTimeOverridden(SignalTimeType(kind)));
    }
    EXPECT_EQ(timing->GetCycleLength(), 15);
    // Lead-in and flashing times never count, even where the country uses them.
    project.SetTrafficCountry(TrafficControlCountryType::_China);
    timing->SetPartTime(SignalTimeType::_stLeadinRedAmber, 2);
    timing->SetPartTime(SignalTimeType::_stGreenFlashing, 2);
    // 0x1F has the five low bits set, as many as there are kinds. The two times of 2 set above
    // would make 19 if they counted, yet the cycle stays at 15.
    EXPECT_EQ(project.UsedSignalTimes(), 0x1F);
    EXPECT_EQ(timing->GetCycleLength(), 15);
    // 0x81 masked with 0x7F leaves 1, the yellow kind. The cycle then becomes 10 + 4.5 + 2 = 16.5.
    timing->SetPartTime(SignalTimeType(0x80 | 1), 4.5f);
    EXPECT_EQ(timing->GetPartTime(SignalTimeType::_stYellow), 4.5f) << "the kind is masked with 0x7F";
    EXPECT_EQ(timing->GetCycleLength(), 16.5f);
    // Kind 5 is the first past the end and gives a range error. Asking the project to stop
    // overriding green is refused with an assertion instead, so callers must expect two different
    // exception types.
    EXPECT_THROW(timing->GetPartTime(SignalTimeType(5)), ERangeError);
    EXPECT_THROW(timing->SetPartTimeOverridden(SignalTimeType::_stGreen, false), EAssertionFailed);
}

TEST(ProjectSignalTiming, ALaterCountryKeepsTheTimesOfTheFirst) {
    ProjectClass project(nullptr);
    // The previous test shows this country using all five kinds, yet the defaults for kinds 3 and
    // 4 stay at the 0 a new project starts with.
    project.SetTrafficCountry(TrafficControlCountryType::_China);
    EXPECT_EQ(project.GetSignalDefaultTime(3), 0);
    EXPECT_EQ(project.GetSignalDefaultTime(4), 0);
}

TEST(ProjectLatLong, TextShowsSecondsOnlyWhenThereAreAny) {
    ProjectClass project(nullptr);
    // A southern latitude keeps its minus sign and still gets the letter N. Seconds are printed
    // with one decimal, so 30 gives 30.0. Sums such as 35 + 40 / 60.0 are not exact in a double,
    // so a tiny remainder must not show up as seconds.
    struct Case {
        double lat, lon;
        // The two escaped bytes are the degree sign in UTF-8. The space after them also ends the
        // hex escape, which would otherwise swallow the digits that follow.
        const char* text;
    } cases[] = {
        {35 + 40 / 60.0, 139.75, "35\xC2\xB0 40' N, 139\xC2\xB0 45' E"},
        {35 + 40 / 60.0 + 12.3 / 3600, 139.75, "35\xC2\xB0 40' 12.3\" N, 139\xC2\xB0 45' E"},
        {-(33 + 52 / 60.0), 151 + 12 / 60.0 + 30 / 3600.0, "-33\xC2\xB0 52' N, 151\xC2\xB0 12' 30.0\" E"},
    };
    for (const Case& c : cases) {
        std::string text;
        project.FormatLatLong(text, c.lat, c.lon);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ProjectLatLong, DMSRoundTripsThroughDecimalDegrees) {
    ProjectClass project(nullptr);
    // The angles cover a negative value, a whole degree and one below a degree. For example,
    // 12.5125 is 12 degrees, 30 minutes and 45 seconds, and the minus sign has to survive the trip
    // both ways.
    for (double angle : {35.6789, -12.5125, 139.0, 0.25}) {
        TDMSRecord dms;
        DegreesToDMS(angle, dms);
        EXPECT_NEAR(DMSToDegrees(dms), angle, 1e-12) << angle;
    }
    std::string text;
    // The text is the last argument here but the first in FormatLatLong. Zero seconds are left out
    // in the same way by both.
    project.FormatDMS(TDMSRecord{35, 40, 0}, TDMSRecord{139, 45, 0}, text);
    EXPECT_EQ(text, "35\xC2\xB0 40' N, 139\xC2\xB0 45' E");
    double lat = 0, lon = 0;
    EXPECT_THROW(project.ToLatLong(ZvPointType{}, lat, lon), EAssertionFailed) << "no terrain";
}

TEST(ProjectQueries, InstanceListsFilterByRequiredAndExcludedProperties) {
    CurrentProjectScope scope;
    ModelInstanceClass* plain = scope.AddModel(0, 0);
    ModelInstanceClass* scriptable = scope.AddModel(1, 0, true);
    ModelInstanceClass* both = scope.AddModel(2, 0, true, true);
    ModelInstanceClass* marked = scope.AddModel(3, 0, false, true);
    // Required flags match when an instance has at least one of them, and 0 asks for nothing.
    // Excluded flags drop an instance only when it has all of them: excluding scriptable and
    // marked together removes just the model with both, while excluding marked alone also removes
    // the model that is only marked.
    struct Case {
        InstancePropertySetType required, excluded;
        std::vector<ModelInstanceClass*> expected;
    } cases[] = {
        {0, 0, {plain, scriptable, both, marked}},
        {ipScriptable, 0, {scriptable, both}},
        {ipScriptable | ipMarked, 0, {scriptable, both, marked}},
        {0, ipScriptable | ipMarked, {plain, scriptable, marked}},
        {ipScriptable, ipMarked, {scriptable}},
    };
    for (const Case& c : cases) {
        IZvEnumerator* list = nullptr;
        scope.project.GetInstanceList(0, c.required, c.excluded, list);
        std::vector<IZvInstance*> expected;
        // Converted to the interface type, because the enumerator hands out IZvInstance pointers
        // and the vectors must hold the same type to be compared.
        for (auto* m : c.expected)
            expected.push_back(m);
        EXPECT_EQ(Items(list), expected) << int(c.required) << " " << int(c.excluded);
        // Frees the enumerator, not the instances in it; those stay with the project for the next
        // case.
        FreeEnumerator(list);
    }
}

TEST(ProjectQueries, RectangleIncludesCentresWithinAMicrometreOfABound) {
    CurrentProjectScope scope;
    // The nearest float lies just under a millionth past the bound of 10, so it still counts, and
    // z is exactly on its bound of 5. The next model is 0.01 past and is left out.
    ModelInstanceClass* inside = scope.AddModel(10.000001f, 5);
    scope.AddModel(10.01f, 5);
    ModelInstanceClass* corner = scope.AddModel(0, 0);
    IZvEnumerator* list = nullptr;
    // The third value bounds z and the fourth bounds x: the model at x 10, z 5 would fall outside
    // if they were swapped.
    scope.project.GetInstancesInRect(0, PlanRectType{0, 0, 5, 10}, list);
    EXPECT_EQ(Items(list), (std::vector<IZvInstance*>{inside, corner}));
    FreeEnumerator(list);
}

TEST(ProjectQueries, FindsInstancesByIDAndClassName) {
    CurrentProjectScope scope;
    ModelInstanceClass* a = scope.AddModel(0, 0);
    ModelInstanceClass* b = scope.AddModel(0, 0);
    a->ID = 7;
    b->ID = 9;
    EXPECT_EQ(scope.project.FindInstanceByID(9), b);
    EXPECT_EQ(scope.project.FindInstanceByID(8), nullptr);
    // The number counts from 1 within the class, so 2 is the second model added and 3 is out of
    // range. The class name is compared with letter case, and a name that does not match raises an
    // assertion, not a range error.
    EXPECT_EQ(scope.project.GetObjectInstance("ModelInstanceClass", 2), b);
    EXPECT_THROW(scope.project.GetObjectInstance("ModelInstanceClass", 3), ERangeError);
    EXPECT_THROW(scope.project.GetObjectInstance("modelInstanceClass", 1), EAssertionFailed);
}

TEST(ProjectQueries, ScriptableInstancesAreWalkedInOrderAndEndWithNil) {
    CurrentProjectScope scope;
    // Starts as a real, non-scriptable model, so the null checked below can only have been written
    // by the call.
    IZvInstance* next = scope.AddModel(0, 0);
    scope.project.GetNextScriptableInstance(nullptr, next);
    EXPECT_EQ(next, nullptr) << "an empty list gives nil";
    ModelInstanceClass* first = scope.AddModel(0, 0, true);
    ModelInstanceClass* stranger = scope.AddModel(0, 0);
    ModelInstanceClass* second = scope.AddModel(0, 0, true);
    // Built after the models are added and before the walk, which needs the list to be filled.
    scope.project.BuildInstanceList();
    std::vector<IZvInstance*> walked;
    IZvInstance* at = nullptr;
    // A null start asks for the first instance, and each answer is then passed back as the next
    // start. The loop relies on a null after the last one to end.
    do {
        scope.project.GetNextScriptableInstance(at, next);
        if (next) walked.push_back(next);
        at = next;
    } while (next);
    EXPECT_EQ(walked, (std::vector<IZvInstance*>{first, second}));
    // The stranger was added between the two scriptable models, but it is not in the list itself,
    // so the walk ends instead of going on to the second.
    scope.project.GetNextScriptableInstance(stranger, next);
    EXPECT_EQ(next, nullptr);
}

TEST(ProjectQueries, ReplaceModelsAreFoundAfterPlaceOneOnly) {
    ProjectClass project(nullptr);
    ThreeDeeStudioClass one(nullptr), two(nullptr), three(nullptr), outsider(nullptr);
    one.ModelGroup = ModelGroupType::_ReplaceModel;
    three.ModelGroup = ModelGroupType::_ReplaceModel;
    ThreeDeeStudioClass* model = nullptr;
    project.modelList = {nullptr, &one};
    project.GetNextReplaceModel(model);
    EXPECT_EQ(model, nullptr) << "place 1 is never returned";
    // The second model keeps its default group and is passed over, so a search from null reaches
    // place 3.
    project.modelList = {nullptr, &one, &two, &three};
    project.GetNextReplaceModel(model);
    EXPECT_EQ(model, &three);
    project.GetNextReplaceModel(model);
    EXPECT_EQ(model, nullptr);
    // A start that is not in the list gives null; the search does not begin again from the front.
    model = &outsider;
    project.GetNextReplaceModel(model);
    EXPECT_EQ(model, nullptr);
    // The search goes on after the given model, also when that stands at place 1.
    model = &one;
    project.GetNextReplaceModel(model);
    EXPECT_EQ(model, &three);
    project.modelList.assign(1, nullptr); // the models are the test's, not the project's
}

TEST(ProjectQueries, CommandNamesStartWithResetAndAreListedOnce) {
    ProjectClass project(nullptr);
    TStringList names;
    // Must be gone after the call, which shows that the list is replaced and not added to.
    names.Add("old");
    project.GetCommandNames(names);
    EXPECT_EQ(names.Strings, std::vector<std::string>{"* RESET *"});
    ThreeDeeStudioClass a(nullptr), b(nullptr);
    // Commands are counted from 1 too: place 0 keeps an empty name that must not be listed. Names
    // appear in the order they are first met, so the second model's Open adds nothing.
    a.Commands.resize(3);
    a.Commands[1].Name = "Open";
    a.Commands[2].Name = "Close";
    b.Commands.resize(2);
    b.Commands[1].Name = "Open";
    project.modelList = {nullptr, &a, &b};
    project.GetCommandNames(names);
    EXPECT_EQ(names.Strings, (std::vector<std::string>{"* RESET *", "Open", "Close"}));
    project.modelList.assign(1, nullptr);
}

TEST(ProjectQueries, ListsAnswerCountsItemsAndRangeErrors) {
    ProjectClass project(nullptr);
    ScriptMessageType message;
    message.name = "Welcome";
    project.AddScriptMessage(message);
    EXPECT_EQ(project.GetScriptMessageCount(), 1);
    ScriptMessageType copy;
    project.GetScriptMessage(1, copy);
    EXPECT_EQ(copy.name, "Welcome");
    // Both ends are checked: 0 and one past the count raise assertions, whereas textures and signs
    // raise range errors below.
    EXPECT_THROW(project.GetScriptMessage(2, copy), EAssertionFailed);
    EXPECT_THROW(project.GetScriptMessage(0, copy), EAssertionFailed);
    project.ClearScriptMessages();
    EXPECT_EQ(project.GetScriptMessageCount(), 0);

    project.cameraPositions.push_back({"Gate", {}, {}, false, false});
    project.cameraPositions.push_back({"Bridge", {}, {}, false, false});
    EXPECT_EQ(project.GetCameraPositionCount(), 2);
    // The result is a place counted from 1, and -1 means not found. Letter case matters here as
    // well.
    EXPECT_EQ(project.FindCameraPosition("Bridge"), 2);
    EXPECT_EQ(project.FindCameraPosition("bridge"), -1);
    std::string name;
    project.GetVisibilityVariantName(1, name);
    EXPECT_EQ(name, "Before");
    EXPECT_EQ(project.GetVisibilityVariantHighIndex(), 19);

    IZvTexture* texture = nullptr;
    EXPECT_THROW(project.GetTexture(0, 1, texture), ERangeError);
    EXPECT_THROW(project.GetTexture(22, 1, texture), ERangeError);
    // One past the highest index of a valid category is refused, just as categories 0 and 22 are
    // above.
    EXPECT_THROW(project.GetTexture(1, project.GetTextureHighIndex(1) + 1, texture), ERangeError);
    IZvSignInstance* sign = nullptr;
    EXPECT_EQ(project.GetSignCount(), 0);
    EXPECT_THROW(project.GetSign(1, sign), ERangeError);
}

TEST(ProjectQueries, DeletingTheSelectionFreesOnlySelectedObjectsOfTheKind) {
    CurrentProjectScope scope;
    ProjectClass& project = scope.project;
    ModelInstanceClass* kept = scope.AddModel(0, 0);
    ModelInstanceClass* chosen = scope.AddModel(0, 0);
    auto* tree = new TreeInstanceClass(&project);
    project.TreeInstances.push_back(tree);
    // An object is selected when its SelectNumber equals this mark. The counts are kept
    // separately, so a test that marks objects by hand has to set them to match: one model and one
    // tree make 2.
    project.SelectionMark = 4;
    chosen->SelectNumber = 4;
    tree->SelectNumber = 4;
    project.SelectedCount = 2;
    project.SelectedModelCount = 1;
    project.SelectedTreeCount = 1;
    project.DeleteSelectedInstances(1);
    // Freed objects leave their places empty at the end; the arrays keep their lengths.
    EXPECT_EQ(project.ModelInstances, (DBObjectArray{nullptr, kept, nullptr}));
    EXPECT_EQ(project.TreeInstances, (DBObjectArray{nullptr, tree})) << "kind 1 leaves the trees";
    // Kind 0 takes in the remaining kinds, so the tree goes now. The total has then dropped from 2
    // by one for each freed object.
    project.DeleteSelectedInstances(0);
    EXPECT_EQ(project.TreeInstances, (DBObjectArray{nullptr, nullptr}));
    EXPECT_EQ(project.SelectedCount, 0);
    // A count out of step with the marks is a fault.
    project.SelectedModelCount = 1;
    EXPECT_THROW(project.DeleteSelectedInstances(1), EAssertionFailed);
}

TEST(ProjectQueries, DroppingToTheGroundSkipsLevelKeptObjectsAndObjectsOffTheTerrain) {
    std::unique_ptr<ProjectClass> project = terrain_test::ReadProject(
        terrain_test::GridKeys(5, 5, 10, 10, [](int i, int j) { return 20 + 10 * i + 5 * j; }));
    ASSERT_TRUE(project && project->terrain);
    // Set only after the assertion above, since a failed ASSERT leaves the test at once and would
    // skip the reset at the end.
    CurrentProject = project.get();
    // The grid spans 0 to 40 each way. The first tree stands on it and drops, the second stands on
    // it but keeps its level, and the last two lie outside it.
    struct Case {
        float x, z;
        bool keepLevel, moves;
    } cases[] = {
        {15, 15, false, true}, {15, 25, true, false}, {-30, 15, false, false}, {500, 500, false, false}};
    std::vector<TreeInstanceClass*> trees;
    for (const Case& c : cases) {
        auto* m = new TreeInstanceClass(project.get());
        m->Position = {c.x, -7, c.z, 1};
        // Deliberately out of step with the position, so a changed Centre shows that the bounds
        // were worked out again.
        m->Centre = {0, 0, 0, 1};
        m->KeepLevel = c.keepLevel;
        project->TreeInstances.push_back(m);
        trees.push_back(m);
    }
    project->DropInstancesToGround();
    for (size_t k = 0; k < trees.size(); ++k) {
        const Case& c = cases[k];
        if (c.moves) {
            EXPECT_NEAR(trees[k]->Position.y, TerrainHeightAt(*project->terrain, c.x, c.z), 1e-4) << k;
            EXPECT_GT(trees[k]->Position.y, 0) << k;
            EXPECT_NE(trees[k]->Centre.y, 0) << "bounds follow the new height";
        } else {
            EXPECT_EQ(trees[k]->Position.y, -7) << k;
            EXPECT_EQ(trees[k]->Centre.y, 0) << "bounds untouched " << k;
        }
    }
    CurrentProject = nullptr;
}

TEST(ProjectQueries, AddedSignsGoAtTheEndOfTheSigns) {
    CurrentProjectScope scope;
    IZvSignInstance* first = nullptr;
    IZvSignInstance* second = nullptr;
    scope.project.AddSign(first);
    scope.project.AddSign(second);
    ASSERT_EQ(scope.project.GetSignCount(), 2);
    IZvSignInstance* got = nullptr;
    scope.project.GetSign(2, got);
    EXPECT_EQ(got, second);
    EXPECT_NE(first, second);
    // A new sign starts with the shared placeholder texture. Place 1 is the first sign added.
    EXPECT_EQ(ZvAs<SignInstanceClass>(scope.project.SignInstances[1])->Texture,
              ProjectClass::EnsureUnknownTexture());
}

TEST(ProjectQueries, InvalidatingDisplayListsRedrawsButRemakesNothing) {
    ProjectClass project(nullptr);
    ThreeDeeStudioClass model(nullptr);
    project.modelList = {nullptr, &model};
    auto* x = new IntersectionClass(project.intersections.get());
    project.intersections->SetIntersection(1, x);
    // Cleared first so that the call is seen to set it. The rebuild flag is recorded instead of
    // assumed, because only its staying the same matters.
    x->DisplayListStale = false;
    const bool remake = x->RebuildRequested;
    project.InvalidateDisplayLists();
    EXPECT_TRUE(project.roadsRebuildPending);
    EXPECT_TRUE(model.NeedsCompile);
    EXPECT_TRUE(x->DisplayListStale);
    EXPECT_EQ(x->RebuildRequested, remake) << "display only";
    project.modelList.assign(1, nullptr);
}

TEST(ProjectQueries, RaisingTheTerrainMovesTheSelectedVerticesAndDropsObjectsOntoThem) {
    std::unique_ptr<ProjectClass> project =
        terrain_test::ReadProject(terrain_test::GridKeys(5, 5, 10, 10, [](int, int) { return 200; }));
    ASSERT_TRUE(project && project->terrain);
    CurrentProject = project.get();
    TerrainClass& terrain = *project->terrain;
    // The four corners of cell (2, 2), plus one vertex in the last column to show that being
    // selected is not enough there.
    for (auto [i, j] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}, {5, 3}})
        terrain.Vertex(i, j).selection = 1;
    auto* tree = new TreeInstanceClass(project.get());
    tree->Position = {15, 0, 15, 1}; // the middle of cell (2, 2), all of whose corners are selected
    project->TreeInstances.push_back(tree);

    // With true the amount is added, so 20 becomes 25. The later call with false sets the height
    // itself: 25 becomes 3, not 28 or 22.
    project->RaiseTerrain(true, 5);
    EXPECT_FLOAT_EQ(terrain.Vertex(2, 2).position.y, 25);
    EXPECT_FLOAT_EQ(terrain.Vertex(3, 3).position.y, 25);
    EXPECT_FLOAT_EQ(terrain.Vertex(4, 4).position.y, 20) << "not selected";
    EXPECT_FLOAT_EQ(terrain.Vertex(5, 3).position.y, 20) << "the last column is never raised";
    EXPECT_NEAR(tree->Position.y, 25, 1e-4) << "placed objects drop onto the raised ground";
    EXPECT_NEAR(TerrainHeightAt(terrain, 15, 15), 25, 1e-4);

    project->RaiseTerrain(false, 3);
    EXPECT_FLOAT_EQ(terrain.Vertex(2, 3).position.y, 3);
    EXPECT_NEAR(tree->Position.y, 3, 1e-4);
    CurrentProject = nullptr;
}

TEST(ProjectQueries, TexturesAreFoundInTheirCategoryByNameOrInterface) {
    ProjectClass project(nullptr);
    CurrentProject = &project;
    TextureArrayType& cockpits = project.CategoryTextures(ProjectClass::CockpitTextureCategory);
    // Remembered so that the list can be cut back to this length before the project is destroyed,
    // leaving no pointers to the test's textures.
    const size_t emptyPlaces = cockpits.size();
    // The test owns its textures; the category only points at them.
    std::unique_ptr<TextureClass> heliTexture(
        project_test::TextureWithPicture("C:\\Textures\\Cockpit\\Heli001.bmp"));
    std::unique_ptr<TextureClass> carTexture(project_test::TextureWithPicture("Car001.bmp"));
    TextureClass* heli = heliTexture.get();
    TextureClass* car = carTexture.get();
    // An empty place ahead of the textures, which the searches have to step over.
    cockpits.push_back(nullptr);
    cockpits.push_back(heli);
    cockpits.push_back(car);
    EXPECT_EQ(project.FindTextureInCategory(ProjectClass::CockpitTextureCategory, "x/Heli001.bmp"), heli)
        << "folders do not count";
    EXPECT_EQ(project.FindTextureInCategory(ProjectClass::CockpitTextureCategory, "heli001.bmp"), nullptr)
        << "letter case counts";
    EXPECT_EQ(project.FindTextureInCategory(ProjectClass::FlagTextureCategory, "Car001.bmp"), nullptr);
    // Looks up the object behind an interface pointer, but only within the given category: the
    // same car is not found among the flags.
    EXPECT_EQ(
        project.FindTextureByInterface(static_cast<IZvTexture*>(car), ProjectClass::CockpitTextureCategory),
        car);
    EXPECT_EQ(
        project.FindTextureByInterface(static_cast<IZvTexture*>(car), ProjectClass::FlagTextureCategory),
        nullptr);
    for (int32_t category : {0, 22}) {
        EXPECT_THROW(project.FindTextureInCategory(category, "Car001.bmp"), ERangeError) << category;
        // The category is checked even when the texture is null, so a bad category is a range
        // error and not a plain miss.
        EXPECT_THROW(project.FindTextureByInterface(nullptr, category), ERangeError) << category;
    }

    // Cockpits the scene gives stay; missing ones and the placeholder are looked up.
    TextureClass own(nullptr);
    struct Case {
        TextureClass* plane;
        TextureClass* expected;
    } cases[] = {{nullptr, heli}, {ProjectClass::EnsureNoTextureTexture(), heli}, {&own, &own}};
    for (const Case& c : cases) {
        project.planeCockpitTexture = c.plane;
        // Reset in each round, as the round before has filled it and a texture already present
        // would be kept.
        project.carCockpitTexture = nullptr;
        project.ResolveCockpitTextures();
        EXPECT_EQ(project.planeCockpitTexture, c.expected);
        EXPECT_EQ(project.carCockpitTexture, car);
    }
    // The car stands two places after the original end, so a list of two can no longer hold it.
    cockpits.resize(2);
    project.carCockpitTexture = nullptr;
    project.ResolveCockpitTextures();
    EXPECT_EQ(project.carCockpitTexture, nullptr) << "none there: none taken";
    cockpits.resize(emptyPlaces);
    // Still points at the local texture from the last case, which is destroyed before the project
    // is.
    project.planeCockpitTexture = nullptr;
    CurrentProject = nullptr;
}
