// Project keys handed one at a time, as the reader hands them: which list, array or category each
// key fills, and the settings the scene-text tests leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/TemporaryFiles.h"
#include "project/CrossSectionClass.h"
#include "project/ProjectClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "scenery/SkyClass.h"
#include "scenery/TreeClass.h"
#include "scenery/ShorelineClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "traffic/PilotClass.h"
#include "tests/project/ProjectTestSupport.h"
#include "view/opengl/Texture.h"

namespace project_keys_test {

// Each call makes one value and hands it with its key and indices straight to ImportField, so no
// scene text is parsed and the order of the calls is the order of the keys. The project is held by
// reference and must outlive the helper. Exceptions from ImportField pass through to the test.
class Keys {
public:
    // Object finds its classes by name through FindClass, so they have to be registered before the
    // first record is made.
    explicit Keys(ProjectClass& project) : project_(project) { EnsureSceneClassesRegistered(); }

    // The result is ImportField's own: true for a key that was taken, false for one that was not.
    // An empty index list stands for a key written without brackets. A long double holds every
    // 32-bit integer exactly, so INT32_MAX arrives unrounded.
    bool Number(const std::string& key, long double n, const ImportIndexList& indices = {}) {
        ImportVariantClass value;
        value.SetNumber(n);
        return project_.ImportField(key, indices, value);
    }
    bool Text(const std::string& key, const std::string& text, const ImportIndexList& indices = {}) {
        ImportVariantClass value;
        value.SetString(text);
        return project_.ImportField(key, indices, value);
    }
    // A new object of the named class, made with the project as owner as the reader makes it.
    DBObjectClass* Object(const std::string& key, const std::string& className,
                          const ImportIndexList& indices = {}) {
        // Both the class and its Create function are needed. If either is missing, the test is
        // marked as failed and null is returned, so callers compare against null instead of
        // running into a null call.
        ClassRef cls = DBObjectClass::FindClass(className);
        if (!cls || !cls->Create) {
            ADD_FAILURE() << "no class " << className;
            return nullptr;
        }
        std::unique_ptr<DBObjectClass> object(static_cast<DBObjectClass*>(cls->Create(&project_)));
        // The plain pointer has to be taken before the move below, which leaves the unique_ptr
        // empty. Tests use it to tell whether a place holds this very object.
        DBObjectClass* raw = object.get();
        ImportVariantClass value;
        value.SetObject(std::move(object));
        EXPECT_TRUE(project_.ImportField(key, indices, value)) << key;
        return raw;
    }

    // Takes a finished object, for records that must be filled in before they are handed over,
    // such as a texture with a picture. The caller gives up ownership, so anything it wants to
    // know about the object must be read beforehand.
    void Give(const std::string& key, std::unique_ptr<DBObjectClass> object, const ImportIndexList& indices) {
        ImportVariantClass value;
        value.SetObject(std::move(object));
        EXPECT_TRUE(project_.ImportField(key, indices, value)) << key;
    }

private:
    ProjectClass& project_;
};

TEST(ProjectKeyTable, EveryArrayKeyFillsItsOwnArray) {
    struct Case {
        const char* key;
        const char* className;
        // A pointer to member, not a reference, because each case runs on a project of its own
        // that does not exist yet when the table is built.
        DBObjectArray ProjectClass::*array;
        // The smallest index the key accepts. With 1, place 0 exists in the array but cannot be
        // filled by a record.
        int32_t lowest;
    };
    const Case cases[] = {
        {"waypoint", "WaypointClass", &ProjectClass::waypoints, 1},
        {"treeList", "TreeClass", &ProjectClass::treeList, 1},
        {"tree", "TreeInstanceClass", &ProjectClass::TreeInstances, 1},
        {"tree3DList", "Tree3DClass", &ProjectClass::tree3DList, 1},
        {"tree3D", "Tree3DInstanceclass", &ProjectClass::Tree3DInstances, 1},
        {"flag", "FlagInstanceClass", &ProjectClass::FlagInstances, 1},
        {"modelList", "ThreeDeeStudioClass", &ProjectClass::modelList, 1},
        {"model", "ModelInstanceClass", &ProjectClass::ModelInstances, 1},
        {"movingObject", "CarInstanceClass", &ProjectClass::movingObjects, 1},
        {"sign", "SignInstanceClass", &ProjectClass::SignInstances, 1},
        {"roadModel", "RoadModelInstanceClass", &ProjectClass::RoadModelInstances, 1},
        {"powerLine", "PowerLineClass", &ProjectClass::powerLines, 1},
        {"roadTree", "RoadTreeInstanceClass", &ProjectClass::RoadTreeInstances, 1},
        {"roadMark", "MarkClass", &ProjectClass::roadMarks, 1},
        // Section groups count from 0: group 0 is a real group.
        {"sectionGroupList", "SectionGroupClass", &ProjectClass::sectionGroupList, 0},
        {"scriptList", "ScriptClass", &ProjectClass::scriptList, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ProjectClass project(nullptr);
        Keys keys(project);
        DBObjectArray& places = project.*c.array;
        // Indices are used directly as positions, so size 2 gives three entries, 0 to 2, and 2 is
        // the highest index rather than the count.
        ASSERT_TRUE(keys.Number(std::string(c.key) + ".size", 2));
        ASSERT_EQ(places.size(), 3u);
        // Fills both ends of the permitted range: places 1 and 2 for most keys, 0 and 2 for
        // section groups.
        DBObjectClass* first = keys.Object(c.key, c.className, {c.lowest});
        DBObjectClass* last = keys.Object(c.key, c.className, {2});
        EXPECT_EQ(places[size_t(c.lowest)], first);
        EXPECT_EQ(places[2], last);
        // One past the end, one before the start (0, or -1 for section groups) and no index at all
        // are all range errors. A record without an index is not put into some default place.
        EXPECT_THROW(keys.Object(c.key, c.className, {3}), ERangeError);
        EXPECT_THROW(keys.Object(c.key, c.className, {c.lowest - 1}), ERangeError);
        EXPECT_THROW(keys.Object(c.key, c.className, {}), ERangeError);
        // TextureClass is a real class, so the lookup in Object succeeds and the refusal comes
        // from the key's own check of the class. The index is valid, which leaves the class as the
        // reason.
        EXPECT_THROW(keys.Object(c.key, "TextureClass", {2}), EInvalidCast);
        EXPECT_EQ(places[2], last) << "a refused record leaves the place as it was";
        // A smaller size frees the places beyond it and keeps the ones before.
        ASSERT_TRUE(keys.Number(std::string(c.key) + ".size", 1));
        // Size 1 leaves entries 0 and 1, so the first record survives whether it sits at 0 or 1.
        // The object behind last is gone from here on and its pointer must not be used again.
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[size_t(c.lowest)], first);
        EXPECT_THROW(keys.Number(std::string(c.key) + ".size", -1), ERangeError);
    }
}

TEST(ProjectKeyTable, CurveKeysAppendInFileOrderAndTheirSizeOnlyReservesRoom) {
    struct Case {
        const char* key;
        const char* className;
        // The number GetCurveCount takes for this kind of curve; the seven cases cover 1 to 7.
        int32_t family;
        // The lists are reached in two ways, roads as a direct member and the others through a
        // pointer, so a single pointer to member would not fit. The lambdas spell out the
        // reference return type because a deduced one would return a copy of the list.
        std::function<ObjectListClass&(ProjectClass&)> list;
    };
    const Case cases[] = {
        {"road", "RoadClass", 1, [](ProjectClass& p) -> ObjectListClass& { return p.roads; }},
        {"flightPath", "FlightPathClass", 2,
         [](ProjectClass& p) -> ObjectListClass& { return *p.flightPaths; }},
        {"flightPath3D", "FlightPath3DClass", 3,
         [](ProjectClass& p) -> ObjectListClass& { return *p.flightPaths3D; }},
        {"river", "RiverClass", 4, [](ProjectClass& p) -> ObjectListClass& { return *p.rivers; }},
        {"crossSection", "CrossSectionClass", 5,
         [](ProjectClass& p) -> ObjectListClass& { return *p.crossSections; }},
        {"backdrop", "BackdropClass", 6, [](ProjectClass& p) -> ObjectListClass& { return *p.backdrops; }},
        {"shoreline", "ShorelineClass", 7, [](ProjectClass& p) -> ObjectListClass& { return *p.shorelines; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ProjectClass project(nullptr);
        Keys keys(project);
        ASSERT_TRUE(keys.Number(std::string(c.key) + ".size", 5));
        // Size 5 adds no entries: the count stays 0 until records arrive. In the array keys above,
        // the same kind of key creates empty places at once.
        EXPECT_EQ(project.GetCurveCount(c.family), 0);
        // The index a record carries is not its place.
        DBObjectClass* first = keys.Object(c.key, c.className, {7});
        // A record without an index is accepted here, whereas the array keys refuse it. The first
        // carried index 7 and still lands at 1, and this one follows at 2.
        DBObjectClass* second = keys.Object(c.key, c.className, {});
        EXPECT_EQ(project.GetCurveCount(c.family), 2);
        // Bit 7 is masked off before the family is looked up: for family 1 the code is 0x81, which
        // still counts the roads.
        EXPECT_EQ(project.GetCurveCount(c.family | 0x80), 2);
        ObjectListClass& list = c.list(project);
        // Items are counted from 1. The cast brings both sides to the same pointer type before
        // they are compared.
        EXPECT_EQ(static_cast<DBObjectClass*>(list.GetItem(1)), first);
        EXPECT_EQ(static_cast<DBObjectClass*>(list.GetItem(2)), second);
        // Although the size only reserves room, a negative one is still refused.
        EXPECT_THROW(keys.Number(std::string(c.key) + ".size", -1), ERangeError);
        EXPECT_THROW(keys.Object(c.key, "TextureClass"), EInvalidCast);
        // A key wired to the wrong list would show up here as a record in some other family.
        for (int32_t other = 1; other <= 7; ++other) {
            if (other == c.family) continue;
            EXPECT_EQ(project.GetCurveCount(other), 0) << other;
        }
    }
}

TEST(ProjectKeyTable, OldTextureArraysSizeAndFillOnlyTheCategoriesTheyStandFor) {
    struct Case {
        const char* key;
        // An ordered set, so begin() is the lowest category. The check below relies on this to
        // know which category holds the record itself.
        std::set<int> categories;
    };
    const Case cases[] = {
        {"cloudTextureArray", {1}},
        {"signTextureArray", {14}},
        {"flagTextureArray", {4}},
        {"backdropTextureArray", {2}},
        {"riverTextureArray", {7}},
        {"terrainTextureArray", {15}},
        {"roadMarkTextureArray", {13}},
        {"cockpitTextureArray", {3}},
        {"roadTextureArray", {8, 9, 10, 11, 12}},
        {"modelTextureArray", {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ProjectClass project(nullptr);
        Keys keys(project);
        // One size key sizes each category the old array stands for: roadTextureArray.size = 3
        // gives categories 8 to 12 four entries each.
        ASSERT_TRUE(keys.Number(std::string(c.key) + ".size", 3));
        DBObjectClass* texture = keys.Object(c.key, "TextureClass", {3});
        for (int k = 1; k <= ProjectClass::TextureCategoryCount; ++k) {
            const TextureListType& category = project.TextureCategory(k);
            if (!c.categories.count(k)) {
                // A category without texture places has exactly as many entries as its first
                // index, which are the unused ones before it. With a first index of 1, that is the
                // single entry 0.
                EXPECT_EQ(category.Textures.size(), size_t(category.FirstIndex)) << k;
                continue;
            }
            ASSERT_EQ(category.Textures.size(), 4u) << k;
            ASSERT_NE(category.Textures[3], nullptr) << k;
            // Compares two yes/no answers, so it fails both when the first category holds a copy
            // and when a later one shares the record. For roadTextureArray only category 8 may
            // hold the record; 9 to 12 need objects of their own.
            EXPECT_EQ(category.Textures[3] == texture, k == *c.categories.begin())
                << k << ": the first category takes the record, the others copies";
        }
        // Index 4 lies just past size 3. The second call has a valid index, so there it is the
        // class that is refused.
        EXPECT_THROW(keys.Object(c.key, "TextureClass", {4}), ERangeError);
        EXPECT_THROW(keys.Object(c.key, "SkyClass", {3}), EInvalidCast);
    }
}

// The size key of the cloud array resets each category before it sizes its own, so in a scene it
// has to come before the other old arrays or it drops what they read.
TEST(ProjectKeyTable, OnlyTheCloudArraySetsTheCategoriesUpAgain) {
    ProjectClass project(nullptr);
    Keys keys(project);
    // These references are kept across the resets below and show each change without a new lookup.
    // That works because the categories are set up again in place and not replaced by new ones.
    const TextureArrayType& signs = project.TextureCategory(ProjectClass::SignTextureCategory).Textures;
    const TextureArrayType& clouds = project.TextureCategory(ProjectClass::CloudsTextureCategory).Textures;
    ASSERT_TRUE(keys.Number("signTextureArray.size", 1));
    keys.Object("signTextureArray", "TextureClass", {1});
    ASSERT_TRUE(keys.Number("flagTextureArray.size", 2));
    // Place 0 and the one sign are still there: sizing the flags does not touch the signs.
    EXPECT_EQ(signs.size(), 2u);
    // The reset comes first and the sizing second: the signs fall back to one entry, while the
    // clouds end with three for size 2.
    ASSERT_TRUE(keys.Number("cloudTextureArray.size", 2));
    EXPECT_EQ(signs.size(), 1u) << "the sign texture read before is gone";
    EXPECT_EQ(clouds.size(), 3u);
    keys.Object("cloudTextureArray", "TextureClass", {2});
    ASSERT_TRUE(keys.Number("riverTextureArray.size", 1));
    EXPECT_EQ(clouds.size(), 3u);
    EXPECT_NE(clouds[2], nullptr);
    // The new layout's set-up key resets the categories too, so the clouds drop from three entries
    // to the one unused entry.
    ASSERT_TRUE(keys.Number("textureList.setup", 1));
    EXPECT_EQ(clouds.size(), 1u);
}

TEST(ProjectKeyTable, TheNewLayoutWorksOnTheCurrentCategoryOnly) {
    ProjectClass project(nullptr);
    Keys keys(project);
    ASSERT_TRUE(keys.Number("textureList.setup", 1));
    // 1 and 21 are the two ends of the valid category numbers; 0 and 22 are tried further down.
    for (int k : {1, 21}) {
        ASSERT_TRUE(keys.Number("textureList.list", k));
        // Start gives the first index in use and size the last one, not a count. With both at 3
        // there are four entries, 0 to 3, and only place 3 is usable.
        ASSERT_TRUE(keys.Number("textureList.start", 3));
        ASSERT_TRUE(keys.Number("textureList.size", 3));
        DBObjectClass* texture = keys.Object("textureList", "TextureClass", {3});
        const TextureListType& category = project.TextureCategory(k);
        EXPECT_EQ(category.FirstIndex, 3) << k;
        ASSERT_EQ(category.Textures.size(), 4u) << k;
        EXPECT_EQ(category.Textures[3], texture) << k;
    }
    // Categories 2 and 20 are the neighbours of the two that were changed and still have the
    // values from the set-up, so the keys did not spill over.
    EXPECT_EQ(project.TextureCategory(2).FirstIndex, 1);
    EXPECT_EQ(project.TextureCategory(20).Textures.size(), 2u);
    // Category 21 is still the current one, with 3 as its last index.
    EXPECT_THROW(keys.Object("textureList", "TextureClass", {4}), ERangeError);
    // Choosing a category outside the range is accepted as such. The number is checked when the
    // next key uses it, so that is where the error appears.
    for (int k : {0, 22}) {
        ASSERT_TRUE(keys.Number("textureList.list", k));
        EXPECT_THROW(keys.Number("textureList.start", 1), ERangeError) << k;
        EXPECT_THROW(keys.Number("textureList.size", 1), ERangeError) << k;
    }
}

TEST(ProjectKeyTable, SettingsTheSceneTextTestsLeaveOut) {
    ProjectClass project(nullptr);
    Keys keys(project);
    struct Case {
        // Gives the key or keys to the project and tells whether they were taken; holds then looks
        // at the result. Keeping the two apart shows which half failed.
        std::function<bool()> key;
        std::function<bool()> holds;
        const char* what;
    };
    ProjectClass& p = project;
    // Filled in by the key functions and read later by the holds functions, both of which capture
    // them by reference. They are therefore declared outside the table and live as long as it
    // does.
    TextureClass* credit = nullptr;
    SkyClass* sky = nullptr;
    PilotClass* pilot = nullptr;
    // The cases share one project and run from top to bottom, so order matters: the sizes of
    // camera positions and messages come before their fields, and the sky record before the key
    // that sets its texture name.
    const Case cases[] = {
        {[&] { return keys.Number("useCurrentTime", 1); }, [&] { return p.useCurrentTime; },
         "useCurrentTime"},
        {[&] { return keys.Number("useHighResolutionStreetMap", 1); },
         [&] { return p.streetMapTileResolution == 1; }, "high resolution street map"},
        {[&] { return keys.Number("streetMapTileResolution", 3); },
         [&] { return p.streetMapTileResolution == 3; }, "streetMapTileResolution"},
        {[&] { return keys.Text("visibilitySelectionList", "Last", {19}); },
         [&] { return p.visibilitySelectionList[19] == "Last"; }, "selection 19"},
        {[&] { return keys.Text("visibilitySelectionList", "Beyond", {20}); },
         [&] { return p.visibilitySelectionList[19] == "Last"; }, "selection 20 ignored"},
        {[&] { return keys.Number("cameraPosition.size", 1); }, [&] { return p.cameraPositions.size() == 2; },
         "camera size"},
        {[&] {
             // The first index is the position, the second the component, counted from 1 for x. So
             // {1, 3} with value 3 sets eye.z, and the y and w of the eye, which no key sets, must
             // stay 0.
             return keys.Number("cameraPosition.eye", 1.5, {1, 1}) &&
                    keys.Number("cameraPosition.eye", 3, {1, 3}) &&
                    keys.Number("cameraPosition.viewPoint", 4, {1, 1}) &&
                    keys.Number("cameraPosition.viewPoint", 5, {1, 2}) &&
                    keys.Number("cameraPosition.viewPoint", 6, {1, 3});
         },
         [&] {
             const CameraPositionType& c = p.cameraPositions[1];
             return c.eye.x == 1.5f && c.eye.y == 0 && c.eye.z == 3 && c.eye.w == 0 && c.viewPoint.x == 4 &&
                    c.viewPoint.y == 5 && c.viewPoint.z == 6;
         },
         "camera components"},
        {[&] { return keys.Number("scriptMessageList.size", 2); },
         [&] { return p.scriptMessageList.size() == 3; }, "message size"},
        {[&] {
             // The indices name message 2, and for line a second one names the line within it. The
             // style keys get 1 and 2 because any value other than 0 switches a style on.
             return keys.Number("scriptMessageList.height", 40, {2}) &&
                    keys.Number("scriptMessageList.colour", 255, {2}) &&
                    keys.Text("scriptMessageList.fontName", "Courier", {2}) &&
                    keys.Number("scriptMessageList.fontSize", 14, {2}) &&
                    keys.Number("scriptMessageList.fontColour", 7, {2}) &&
                    keys.Text("scriptMessageList.line", "first", {2, 1}) &&
                    keys.Number("scriptMessageList.fontStyle.fsUnderline", 1, {2}) &&
                    keys.Number("scriptMessageList.fontStyle.fsStrikeOut", 2, {2});
         },
         [&] {
             // Bold was never given and must be off, and message 1 must not have picked up the
             // font size of message 2.
             const ScriptMessageType& m = p.scriptMessageList[2];
             return m.height == 40 && m.colour == 255 && m.fontName == "Courier" && m.fontSize == 14 &&
                    m.fontColour == 7 && m.lines[1] == "first" &&
                    m.fontStyle.Contains(TFontStyle::fsUnderline) &&
                    m.fontStyle.Contains(TFontStyle::fsStrikeOut) &&
                    !m.fontStyle.Contains(TFontStyle::fsBold) && p.scriptMessageList[1].fontSize != 14;
         },
         "message fields"},
        {[&] {
             // The assignment inside the condition keeps the pointer for the holds function, which
             // checks that the project took this very object. A null pointer counts as a failed
             // key.
             return (credit = static_cast<TextureClass*>(keys.Object("creditTexture", "TextureClass"))) !=
                    nullptr;
         },
         [&] { return p.creditTexture.get() == credit; }, "creditTexture"},
        {[&] { return (sky = static_cast<SkyClass*>(keys.Object("sky", "SkyClass"))) != nullptr; },
         [&] { return p.sky.get() == sky; }, "sky"},
        {[&] { return keys.Text("skyTextureName", "dusk"); },
         [&] { return p.sky.get() == sky && sky->textureName == "dusk"; }, "the sky's texture name"},
        {[&] { return (pilot = static_cast<PilotClass*>(keys.Object("pilot", "PilotClass"))) != nullptr; },
         [&] { return p.pilot.get() == pilot; }, "pilot replaced"},
        {[&] { return keys.Object("terrain", "TerrainClass") != nullptr; },
         [&] { return p.terrain != nullptr; }, "terrain"},
        {[&] { return keys.Object("groundPatchs", "TerrainPatchsClass") != nullptr; },
         [&] { return p.groundPatchs != nullptr; }, "groundPatchs"},
        {[&] { return keys.Number("streetMapQuality", 1) && keys.Text("tag", "x"); }, [] { return true; },
         "accepted without effect"},
        {[&] {
             // Only the effect matters here: "Name" must not be taken for "name". The returned
             // value is dropped and true stands in for it.
             keys.Text("Name", "upper");
             return true;
         },
         [&] { return p.name.empty(); }, "names keep their case"},
    };
    // EXPECT instead of ASSERT, so one failing case does not hide those after it.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.key()) << c.what;
        EXPECT_TRUE(c.holds()) << c.what;
    }
    EXPECT_THROW(keys.Object("sky", "TerrainClass"), EInvalidCast);
    // Components and lines are counted from 1, so 0 is refused in both. Message 3 is one past the
    // size of 2 set in the table.
    EXPECT_THROW(keys.Number("cameraPosition.viewPoint", 1, {1, 0}), ERangeError);
    EXPECT_THROW(keys.Text("scriptMessageList.line", "x", {2, 0}), ERangeError);
    EXPECT_THROW(keys.Text("scriptMessageList.name", "x", {3}), ERangeError);
}

TEST(ProjectKeyTable, ACockpitNumberWithoutASuccessorIsARangeError) {
    ProjectClass project(nullptr);
    Keys keys(project);
    // The project stores the number plus one, and INT32_MAX plus one does not fit into 32 bits.
    // The key has to refuse it before adding, because signed overflow is undefined.
    EXPECT_THROW(keys.Number("cockpitCarTexture", INT32_MAX), ERangeError);
    EXPECT_THROW(keys.Number("cockpitPlaneTexture", INT32_MAX), ERangeError);
    // The largest number that still has a successor: INT32_MAX - 1 is stored as INT32_MAX.
    ASSERT_TRUE(keys.Number("cockpitPlaneTexture", INT32_MAX - 1));
    EXPECT_EQ(project.cockpitPlaneTexture, INT32_MAX);
    ASSERT_TRUE(keys.Number("cockpitCarTexture", -1));
    EXPECT_EQ(project.cockpitCarTexture, 0) << "-1 stands for none";
}

// What a smaller size drops is freed, not only forgotten: a texture gives its picture file up when
// it goes.
TEST(ProjectKeyTable, ASmallerSizeFreesWhatItDrops) {
    ProjectClass project(nullptr);
    Keys keys(project);
    // Wraps the new texture in an owning pointer of the base type, the form in which Give takes
    // records.
    auto pictured = [](const char* name) {
        return std::unique_ptr<DBObjectClass>(project_test::TextureWithPicture(name));
    };
    ASSERT_TRUE(keys.Number("textureList.setup", 1));
    ASSERT_TRUE(keys.Number("textureList.list", ProjectClass::SignTextureCategory));
    ASSERT_TRUE(keys.Number("textureList.size", 3));
    auto sign = pictured("a.bmp");
    // The name must be read now: the texture is handed over in the next line and freed by the
    // shrinking below.
    const std::string signFile = static_cast<TextureClass*>(sign.get())->TempFileName();
    keys.Give("textureList", std::move(sign), {3});
    ASSERT_TRUE(keys.Number("treeList.size", 2));
    // A tree owns its texture, so this also checks that freeing the tree frees what it holds.
    auto tree = std::make_unique<TreeClass>(&project);
    tree->texture.reset(project_test::TextureWithPicture("oak.bmp"));
    const std::string treeFile = tree->texture->TempFileName();
    keys.Give("treeList", std::move(tree), {2});
    // With an empty name the search in the released files would prove nothing.
    ASSERT_FALSE(signFile.empty());
    ASSERT_FALSE(treeFile.empty());
    (void)platform::TakeReleasedTemporaryFiles();
    // The released files were taken just before, so the next list starts empty. Sign category 14
    // is still current: going from 3 to 2 drops sign 3, and going from 2 to 1 drops tree 2.
    ASSERT_TRUE(keys.Number("textureList.size", 2));
    ASSERT_TRUE(keys.Number("treeList.size", 1));
    const std::vector<std::string> released = platform::TakeReleasedTemporaryFiles();
    for (const std::string& file : {signFile, treeFile})
        EXPECT_NE(std::find(released.begin(), released.end(), file), released.end()) << file;
    // The test removes the files it took over from the list, so that none stay on the disk. A
    // failed unlink is ignored.
    for (const std::string& file : released)
        ::unlink(file.c_str());
}

// Names under a known prefix that the project does not know go to the base class, which counts them.
TEST(ProjectKeyTable, UnknownNamesUnderKnownPrefixesAreNotTaken) {
    ProjectClass project(nullptr);
    Keys keys(project);
    // Message 1 has to exist, so that the false results below come from the unknown name and not
    // from an index out of range.
    ASSERT_TRUE(keys.Number("scriptMessageList.size", 1));
    // Each name starts with a prefix the project handles and ends in a part it does not, such as
    // lines for line, or count and length for size. The answer must be false, not an exception.
    for (const char* key :
         {"scriptMessageList.lines", "scriptMessageList.fontStyle.fsShadow", "sound.fileType",
          "scriptVideo.file.size", "textureList.count", "roadTextureArray.length"})
        EXPECT_FALSE(keys.Number(key, 1, {1})) << key;
}

} // namespace project_keys_test
