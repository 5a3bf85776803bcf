/*
 * Exercises the base of the scene objects: class lookup by name, the owner chain, interface
 * queries, the import of common keys, plug-in data, cloning and renumbering. The tests build
 * objects directly, each constructed with its owner or with null, and feed keys through
 * ImportField without a file reader. Tests that use TestRoadClass or TestNodeClass also call
 * RegisterTestSceneClasses, which therefore has to bear being called repeatedly in one process.
 */
#include <gtest/gtest.h>

#include "SceneTestClasses.h"
#include "foundation/objectmodel/ObjectList.h"
#include "project/ProjectClass.h"

TEST(SceneClassRegistry, FindsClassesWithoutRegardToCase) {
    for (const char* name : {"ProjectClass", "projectclass", "PROJECTCLASS"})
        EXPECT_EQ(DBObjectClass::FindClass(name), &ProjectClass::Class) << name;
    // The old name is rewritten by the reader, never registered.
    EXPECT_EQ(DBObjectClass::FindClass("PathClass"), nullptr);
    // An empty name is answered with null like an unknown one, not with an exception.
    EXPECT_EQ(DBObjectClass::FindClass(""), nullptr);
}

TEST(SceneClassRegistry, RegisteredClassesCreateFromTheirOwner) {
    ProjectClass owner(nullptr);
    for (const auto& entry : SceneClassRegistry()) {
        // The unique_ptr deletes each object at the end of its turn, so none outlives the owner it
        // points to.
        std::unique_ptr<InterfacedObjectClass> obj(entry.ClassReference->Create(&owner));
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->ClassType(), entry.ClassReference);
        EXPECT_EQ(obj->Owner(), &owner);
    }
}

TEST(FindOwner, WalksTheOwnerChainFromTheOwner) {
    RegisterTestSceneClasses();
    ProjectClass project(nullptr);
    TestRoadClass outerRoad(&project);
    TestRoadClass road(&outerRoad);
    // The chain upwards is now lane, road, outerRoad, project. Locals are destroyed in reverse
    // order, so each object goes before its owner.
    TestNodeClass lane(&road);

    // The search stops at the nearest match: road answers, although outerRoad further up is of the
    // same class.
    EXPECT_EQ(lane.FindOwner(&TestRoadClass::Class), &road);
    EXPECT_EQ(road.FindOwner(&TestRoadClass::Class), &outerRoad) << "never the object itself";
    EXPECT_EQ(outerRoad.FindOwner(&TestRoadClass::Class), nullptr);
    EXPECT_EQ(lane.FindOwner<ProjectClass>(), &project);
    // A derived class answers a lookup for its base.
    EXPECT_EQ(lane.FindOwner(&TestNodeClass::Class), &road);

    // A chain through an owner that is not a scene object ends there.
    ObjectListClass list(false);
    TestRoadClass detachedRoad(&project);
    TestNodeClass underList(&list);
    EXPECT_EQ(underList.FindOwner<ProjectClass>(), nullptr);
}

TEST(DBObject, FreshObjectDefaults) {
    DBObjectClass obj(nullptr);
    EXPECT_EQ(obj.Index, 0);
    EXPECT_EQ(obj.VisibilityGroup, 0);
    EXPECT_TRUE(obj.PlugInData.empty());
    // Valid places run from 0 to 19. The two calls after the loop step just past either end.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(obj.IsDisplayedIn(i));
    EXPECT_THROW(obj.IsDisplayedIn(20), ERangeError);
    EXPECT_THROW(obj.IsDisplayedIn(-1), ERangeError);
}

TEST(DBObject, InterfacesAndProject) {
    ProjectClass project(nullptr);
    TestNodeClass node(&project);
    RegisterTestSceneClasses();

    auto* obj = ZvQuery<IZvObject>(static_cast<IZvDBObject*>(&node));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetObject(), &node);
    EXPECT_EQ(obj->GetOwner(), &project);
    // Both sides come from a query, so the IZvProject pointers themselves are compared. The
    // address of the object could differ from that of one of its interfaces.
    EXPECT_EQ(obj->GetProject(), ZvQuery<IZvProject>(static_cast<IZvDBObject*>(static_cast<DBObjectClass*>(&project))));
    EXPECT_NE(obj->GetProject(), nullptr);
    EXPECT_NE(ZvQuery<IZvDBObject>(obj), nullptr);
    EXPECT_EQ(ZvQuery<IZvProject>(obj), nullptr);
    // Starts out non-null, so that the null found below proves a failed query clears the result.
    void* out = &node;
    EXPECT_EQ(obj->QueryInterface(TGUID{1, 2, 3, {4}}, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The project's own GetProject looks above it: it has no owner.
    EXPECT_EQ(static_cast<DBObjectClass&>(project).GetProject(), nullptr);
    // A true count would reach 2 here. Both calls answer a constant 1, and the release must not
    // delete the node, which lives on the stack.
    EXPECT_EQ(obj->_AddRef(), 1);
    EXPECT_EQ(obj->_Release(), 1);
}

// Sends one numeric key through ImportField and requires that the key is recognised, which is what
// a result of true means.
static void ImportOne(DBObjectClass& obj, const std::string& name, ImportIndexList indices, long double number) {
    ImportVariantClass v;
    v.SetNumber(number);
    EXPECT_TRUE(obj.ImportField(name, indices, v)) << name;
}

TEST(DBObject, DisplayedInKey) {
    DBObjectClass obj(nullptr);
    // Place 25 lies beyond 0 to 19: the key still counts as handled, but no flag changes.
    ImportOne(obj, "displayedIn", {25}, 0);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(obj.IsDisplayedIn(i));
    ImportOne(obj, "displayedIn", {3}, 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(obj.IsDisplayedIn(i), i != 3) << i;

    ImportVariantClass v;
    v.SetNumber(1);
    // Unlike an index that is too high, a negative or absent one throws.
    EXPECT_THROW(obj.ImportField("displayedIn", {-1}, v), ERangeError);
    EXPECT_THROW(obj.ImportField("displayedIn", {}, v), ERangeError);
    EXPECT_FALSE(obj.ImportField("noSuchKey", {}, v));
    // The word that closes an object counts as a known key and needs no index.
    EXPECT_TRUE(obj.ImportField("end", {}, v));
}

TEST(DBObject, PlugInData) {
    DBObjectClass obj(nullptr);
    // Both lists arrive under key 7. Each import appends an entry of its own instead of merging,
    // hence the two entries below.
    for (const char* text : {"colour=red\nsize=2", "colour=blue"}) {
        ImportVariantClass v;
        auto list = std::make_unique<TStringList>();
        list->SetText(text);
        v.SetStringList(std::move(list));
        EXPECT_TRUE(obj.ImportField("plugInData", {7}, v));
    }
    ASSERT_EQ(obj.PlugInData.size(), 2u);
    EXPECT_EQ(obj.PlugInData[1].Key, 7);
    // The first entry with the key answers, so the result is red and not the blue of the second.
    // Names match without regard to case, and a missing name or key gives an empty string.
    EXPECT_EQ(obj.GetPlugInData(7, "COLOUR"), "red");
    EXPECT_EQ(obj.GetPlugInData(7, "missing"), "");
    EXPECT_EQ(obj.GetPlugInData(8, "colour"), "");

    obj.SetPlugInData(7, "size", "3");
    EXPECT_EQ(obj.GetPlugInData(7, "size"), "3");
    // An empty value removes the line: the first list goes from colour=red and size=3 to
    // colour=red alone.
    obj.SetPlugInData(7, "size", "");
    EXPECT_EQ(obj.PlugInData[0].Values->Strings, std::vector<std::string>{"colour=red"});

    // A key not yet present gets its entry even though the empty value puts no line into it.
    obj.SetPlugInData(5, "x", "");
    ASSERT_EQ(obj.PlugInData.size(), 3u);
    EXPECT_EQ(obj.PlugInData[2].Key, 5);
    EXPECT_EQ(obj.PlugInData[2].Values->Count(), 0);
}

TEST(DBObject, CloneCopiesIndexFlagsAndPlugInsButNotTheGroup) {
    RegisterTestSceneClasses();
    ProjectClass owner(nullptr), other(nullptr);
    TestNodeClass source(&owner);
    source.Index = 4;
    source.VisibilityGroup = 9;
    source.DisplayedIn[2] = false;
    source.SetPlugInData(1, "a", "1");

    // Null arguments fall back on the source, whose class and owner the copy takes.
    auto copy = source.Clone(nullptr, false, nullptr);
    EXPECT_EQ(copy->ClassType(), &TestNodeClass::Class);
    EXPECT_EQ(copy->Owner(), &owner);
    EXPECT_EQ(copy->Index, 4);
    EXPECT_EQ(copy->VisibilityGroup, 0);
    EXPECT_FALSE(copy->IsDisplayedIn(2));
    // The copy has string lists of its own. If it shared them, this change would show up in the
    // source.
    copy->SetPlugInData(1, "a", "changed");
    EXPECT_EQ(source.GetPlugInData(1, "a"), "1");

    // This variant carries the group over as well, here while changing both the owner and the
    // class.
    auto grouped = source.CloneWithGroup(&other, &TestRoadClass::Class);
    EXPECT_EQ(grouped->ClassType(), &TestRoadClass::Class);
    EXPECT_EQ(grouped->Owner(), &other);
    EXPECT_EQ(grouped->VisibilityGroup, 9);
    EXPECT_EQ(grouped->Index, 4);
}

TEST(DBObject, IndexOrDefaultAndRenumberObjectArray) {
    DBObjectClass a(nullptr), b(nullptr);
    EXPECT_EQ(IndexOrDefault(nullptr, 0), 0);
    a.Index = 7;
    EXPECT_EQ(IndexOrDefault(&a, 0), 7);
    DBObjectArray array{nullptr, &a, nullptr, &b};
    // Each object gets its position counted from 0, and null places use up a number too: a goes
    // from 7 to 1, b gets 3.
    RenumberObjectArray(array);
    EXPECT_EQ(a.Index, 1);
    EXPECT_EQ(b.Index, 3);
}
