/*
 * Checks a list of object instances in two roles: as an enumerator driven by one cursor, and as a
 * set of references read from scene text. References wait in Pending as a class name and a number
 * until AfterLoad looks them up in a project's arrays and adds the instances found. Scene supplies
 * such a project, Read parses text into a list that is still unresolved, and Walk collects what
 * the cursor meets, in order. A Scene is declared ahead of the lists that refer to its instances,
 * so those lists are destroyed first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/ObjectInstanceList.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "tests/instances/InstanceTestScenes.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace instancelisttest {

using isect_test::Reference;

// A project with three model instances and one sign, each at the place its Index names.
struct Scene {
    // Declared first, so it is constructed before the instances that take its address and
    // destroyed after them.
    ProjectClass project{nullptr};
    std::vector<std::unique_ptr<ModelInstanceClass>> models;
    std::unique_ptr<SignInstanceClass> sign;
    Scene() {
        for (int i = 1; i <= 3; ++i) {
            models.push_back(std::make_unique<ModelInstanceClass>(&project));
            // Index has to equal the place in the project's array: copying by index writes it out
            // as the export number, and resolving uses that number as a place.
            models.back()->Index = i;
            project.ModelInstances.push_back(models.back().get());
        }
        sign = std::make_unique<SignInstanceClass>(&project);
        sign->Index = 1;
        project.SignInstances.push_back(sign.get());
    }
    // The project owns what its arrays hold: these leave them before it goes.
    ~Scene() {
        // CurrentProject must be set while the instances are destroyed, which is why they are
        // cleared here and not left to the member destructors, which run after it is null again.
        CurrentProject = &project;
        models.clear();
        sign.reset();
        CurrentProject = nullptr;
    }
    // Counts from 1 like Index, so Model(3) is models[2].
    ModelInstanceClass* Model(int i) { return models[static_cast<size_t>(i - 1)].get(); }
};

// The references in the result are only pending: it needs an owner project and then AfterLoad
// before Count rises above 0.
std::unique_ptr<ObjectInstanceListManagerClass> Read(const std::string& body) {
    return instancetest::ReadInstance<ObjectInstanceListManagerClass>(body, "2.00.43");
}

// The instances met by the owners' idiom: First, then Next until nil.
std::vector<IZvInstance*> Walk(IZvEnumerator& e) {
    std::vector<IZvInstance*> seen;
    IZvInstance* item = nullptr;
    // The bound of ten ends a walk that does not reach nil, because Next starts again after the
    // end; the lists here hold three at most. The walk moves the list's own cursor.
    for (e.First(item); item && seen.size() < 10; e.Next(item))
        seen.push_back(item);
    return seen;
}

// Converts to the interface type, so that expectations compare pointers of the same type as the
// enumerator hands out.
IZvInstance* AsInstance(ObjectInstanceClass* o) {
    return o;
}
} // namespace instancelisttest
using namespace instancelisttest;

TEST(ObjectInstanceList, CursorWalk) {
    Scene s;
    ObjectInstanceListManagerClass list(nullptr);
    // Starts non-null, so the nil below proves that First writes its argument even when the list
    // is empty.
    IZvInstance* item = AsInstance(s.Model(1));
    list.First(item);
    EXPECT_EQ(item, nullptr) << "an empty list";
    list.Next(item);
    EXPECT_EQ(item, nullptr);

    IZvEnumerator& e = list;
    e.Add(s.Model(1));
    EXPECT_EQ(list.Cursor(), 1);
    e.Add(s.Model(2));
    EXPECT_EQ(list.Cursor(), 2) << "on the new last instance";
    e.Next(item);
    EXPECT_EQ(item, nullptr) << "so Next finds nothing";

    e.First(item);
    EXPECT_EQ(item, AsInstance(s.Model(1)));
    e.Next(item);
    EXPECT_EQ(item, AsInstance(s.Model(2)));
    e.Next(item);
    EXPECT_EQ(item, nullptr);
    // Running off the end puts the cursor at 0, before the first place, and that is why the
    // following Next yields instance 1.
    EXPECT_EQ(list.Cursor(), 0);
    e.Next(item);
    EXPECT_EQ(item, AsInstance(s.Model(1))) << "one more Next starts again";
    list.Current(item);
    EXPECT_EQ(item, AsInstance(s.Model(1)));

    EXPECT_EQ(Walk(e), (std::vector<IZvInstance*>{s.Model(1), s.Model(2)}));
    e.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Cursor(), 0);
    EXPECT_TRUE(Walk(e).empty());
}

TEST(ObjectInstanceList, Remove) {
    Scene s;
    ObjectInstanceListManagerClass list(nullptr);
    list.Add(s.Model(1));
    list.Add(s.Model(2));
    list.Add(s.Model(3));
    IZvInstance* item = nullptr;
    // Puts the cursor on place 1, the instance removed further down.
    list.First(item);

    list.Remove(s.sign.get());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Cursor(), 1) << "an absent instance changes nothing";

    list.Remove(s.Model(1));
    EXPECT_EQ(list.Count(), 2);
    // Two instances remain, so the cursor moves from 1 to 2 and does not stay on the place that
    // was freed.
    EXPECT_EQ(list.Cursor(), 2) << "the cursor goes to the last";
    EXPECT_EQ(Walk(list), (std::vector<IZvInstance*>{s.Model(2), s.Model(3)}));
}

TEST(ObjectInstanceList, AnswersTheEnumeratorAndIsItsObject) {
    ObjectInstanceListManagerClass list(nullptr);
    // Starts from another base of the same object, so the query has to cross over to the
    // enumerator interface and give the very same address.
    IInterface* asDBObject = static_cast<IZvDBObject*>(&list);
    IZvEnumerator* e = ZvQuery<IZvEnumerator>(asDBObject);
    ASSERT_EQ(e, static_cast<IZvEnumerator*>(&list));
    EXPECT_EQ(e->GetObject(), static_cast<TObject*>(&list));
    EXPECT_THROW(e->Add(nullptr), EAssertionFailed);
}

TEST(ObjectInstanceList, SceneKeysAndResolution) {
    Scene s;
    auto list = Read("  Classname[1] = \"ModelInstanceClass\"\n  ExportID[1] = 3\n"
                     "  Classname[2] = \"SignInstanceClass\"\n  ExportID[2] = 1\n");
    ASSERT_TRUE(list);
    // Two references make three elements: place 0 stays unused so that Pending()[n] matches the
    // [n] of the keys.
    ASSERT_EQ(list->Pending().size(), 3u);
    EXPECT_EQ(list->Pending()[1].className, "ModelInstanceClass");
    EXPECT_EQ(list->Pending()[1].exportNumber, 3);
    EXPECT_EQ(list->Pending()[2].className, "SignInstanceClass");
    EXPECT_EQ(list->Pending()[2].exportNumber, 1);
    EXPECT_EQ(list->Count(), 0) << "nothing resolves before the project is loaded";

    // The owner has to be set before AfterLoad, which finds the instances through the project.
    list->SetOwner(&s.project);
    list->AfterLoad();
    EXPECT_EQ(Walk(*list), (std::vector<IZvInstance*>{s.Model(3), s.sign.get()}));
    EXPECT_EQ(list->Pending().size(), 1u) << "a single empty element is left";
}

TEST(ObjectInstanceList, ALaterKeyShrinksThePendingList) {
    auto list = Read("  Classname[1] = \"ModelInstanceClass\"\n  ExportID[1] = 1\n"
                     "  Classname[2] = \"ModelInstanceClass\"\n  ExportID[2] = 2\n  ExportID[1] = 3\n");
    ASSERT_TRUE(list);
    // Each key sizes the list to its own index: ExportID[2] makes three elements, then ExportID[1]
    // cuts them to two. Reference 2 is lost, while reference 1 keeps its class name and takes the
    // new number 3.
    ASSERT_EQ(list->Pending().size(), 2u);
    EXPECT_EQ(list->Pending()[1].className, "ModelInstanceClass");
    EXPECT_EQ(list->Pending()[1].exportNumber, 3);
}

TEST(ObjectInstanceList, EmptyPlacesAreSkippedBadReferencesAreErrors) {
    Scene s;
    s.project.ModelInstances.push_back(nullptr); // place 4 emptied by a deletion
    auto resolve = [&](const std::string& className, int32_t number) {
        ObjectInstanceListManagerClass list(&s.project);
        Reference(list, 1, className, number);
        // A valid second reference shows that resolving goes on after an empty place.
        Reference(list, 2, "ModelInstanceClass", 2);
        list.AfterLoad();
        return Walk(list);
    };
    // The array has four places: 4 exists but is empty and is skipped, while 5 lies outside it and
    // raises an error.
    EXPECT_EQ(resolve("ModelInstanceClass", 4), std::vector<IZvInstance*>{s.Model(2)});
    EXPECT_THROW(resolve("ModelInstanceClass", 5), ERangeError);
    EXPECT_THROW(resolve("ModelInstanceClass", -1), ERangeError);
    EXPECT_THROW(resolve("FlagInstanceClass", 1), ERangeError) << "no flags yet";
    try {
        resolve("modelinstanceclass", 1);
        FAIL() << "letter case counts";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  "Unexpected classname in ProjectClass.GetObjectInstance: 'modelinstanceclass'");
    }
}

TEST(ObjectInstanceList, IndicesFromTheFileAreChecked) {
    struct Case {
        const char* body;
    };
    const Case cases[] = {
        {"  Classname[0] = \"ModelInstanceClass\"\n"},
        {"  Classname[-1] = \"ModelInstanceClass\"\n"},
        {"  ExportID[2000000000] = 1\n"},
        {"  ExportID[10001] = 1\n"},
        {"  ExportID = 1\n"},
    };
    for (const Case& c : cases)
        EXPECT_ANY_THROW(Read(c.body)) << c.body;
    auto most = Read("  ExportID[10000] = 1\n");
    ASSERT_TRUE(most);
    // Index 10000 is the highest accepted, and the unused place 0 makes it 10001 elements.
    EXPECT_EQ(most->Pending().size(), 10001u);

    ObjectInstanceListManagerClass list(nullptr);
    EXPECT_THROW(list.SetPendingCount(-2), ERangeError);
    EXPECT_THROW(list.SetPendingCount(ObjectInstanceListManagerClass::MaxReferences + 1), ERangeError);
    // The lowest count accepted: it removes even place 0, whereas -2 is refused.
    list.SetPendingCount(-1);
    EXPECT_TRUE(list.Pending().empty());
}

TEST(ObjectInstanceList, Clone) {
    Scene s;
    ObjectInstanceListManagerClass list(&s.project);
    list.Add(s.Model(2));
    list.Add(s.sign.get());

    // Without indices the copy takes the instances themselves and is usable at once, with nothing
    // pending.
    auto same = list.Clone(nullptr, false, nullptr);
    auto* sameList = ZvAs<ObjectInstanceListManagerClass>(same.get());
    ASSERT_TRUE(sameList);
    EXPECT_EQ(Walk(*sameList), (std::vector<IZvInstance*>{s.Model(2), s.sign.get()}));
    EXPECT_TRUE(sameList->Pending().empty());

    // With indices the copy holds only class names and Index values, so it stays empty until its
    // own AfterLoad.
    auto byIndex = list.Clone(nullptr, true, nullptr);
    auto* indexed = ZvAs<ObjectInstanceListManagerClass>(byIndex.get());
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->Count(), 0);
    ASSERT_EQ(indexed->Pending().size(), 3u);
    EXPECT_EQ(indexed->Pending()[1].className, "ModelInstanceClass");
    EXPECT_EQ(indexed->Pending()[1].exportNumber, 2);
    EXPECT_EQ(indexed->Pending()[2].className, "SignInstanceClass");
    EXPECT_EQ(indexed->Pending()[2].exportNumber, 1);
    indexed->AfterLoad();
    EXPECT_EQ(Walk(*indexed), (std::vector<IZvInstance*>{s.Model(2), s.sign.get()}));
}

// A list copied with indices before its references were resolved (the project copies an intersection read
// from a file, road boundaries and all) hands its references on, still to be resolved.
TEST(ObjectInstanceList, ACopyMadeBeforeResolutionKeepsTheReferences) {
    Scene s;
    auto read = Read("  Classname[1] = \"ModelInstanceClass\"\n  ExportID[1] = 3\n"
                     "  Classname[2] = \"SignInstanceClass\"\n  ExportID[2] = 1\n");
    ASSERT_TRUE(read);
    // The copy gets the project as its owner here, so it can resolve although the list it came
    // from was not resolved.
    auto copy = read->Clone(&s.project, true, nullptr);
    auto* list = ZvAs<ObjectInstanceListManagerClass>(copy.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Pending().size(), 3u);
    list->AfterLoad();
    EXPECT_EQ(Walk(*list), (std::vector<IZvInstance*>{s.Model(3), s.sign.get()}));
}
