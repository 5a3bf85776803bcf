/*
 * Exercises an index-checked object list, an address-ordered object set built on the same kind of
 * interface, and an array of scene objects that can be read from text and cloned. Places count
 * from 1 throughout, so 0 and Count + 1 are the edges probed. Ownership is followed by tallies:
 * ListItem bumps a counter supplied by the test, while TestNodeClass::Alive is compared with a
 * value taken at the start. The array tests register the scene classes before they build or read
 * anything.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SceneTestClasses.h"
#include "foundation/objectmodel/ObjectList.h"
#include "platform/UserMessage.h"

namespace {

// Counts its own destruction.
class ListItem : public TObject {
public:
    explicit ListItem(int* freed = nullptr) : freed_(freed) {}
    ~ListItem() override {
        // Items made without a counter, such as those on the stack, skip the tally. A supplied
        // counter must outlive the item, because it is written during destruction.
        if (freed_) ++*freed_;
    }

private:
    int* freed_;
};

// Runs f and turns a list or set error into its message, so a test can compare text. If nothing is
// thrown the result is "", which fails a comparison with an expected message; other exception
// types pass through to the test framework.
const char* ListErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EListError& e) {
        // Static storage keeps the returned pointer valid after the handler ends. The next error
        // caught by the same handler overwrites it, so compare the text before calling again.
        static std::string text;
        text = e.what();
        return text.c_str();
    } catch (const ESetError& e) {
        static std::string text;
        text = e.what();
        return text.c_str();
    }
    return "";
}

} // namespace

TEST(ObjectList, AddInsertAndRangeErrors) {
    // Passing false leaves ownership with the test, which matters because the items live on the
    // stack and must not be deleted by the list.
    ObjectListClass list(false);
    ListItem a, b, c;
    EXPECT_EQ(list.Add(&a), 1);
    EXPECT_EQ(list.Add(nullptr), 2) << "nil is stored";
    list.Insert(3, &b); // Count + 1 appends
    list.Insert(1, &c);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list[2], &a);
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list[4], &b);
    // With four entries, Insert accepts 1 to 5 and GetItem 1 to 4, so the calls sit just outside
    // those ranges. Exchange has one good and one bad index, and SetCapacity(3) would not hold the
    // four entries.
    for (auto bad : {std::function<void()>([&] { list.Insert(0, &a); }), std::function<void()>([&] { list.Insert(6, &a); }),
                     std::function<void()>([&] { list.GetItem(0); }), std::function<void()>([&] { list.GetItem(5); }),
                     std::function<void()>([&] { list.Exchange(1, 5); }), std::function<void()>([&] { list.Delete(5); }),
                     std::function<void()>([&] { list.SetCount(-1); }), std::function<void()>([&] { list.SetCapacity(3); })})
        EXPECT_STREQ(ListErrorText(bad), "List index out of range error");
    EXPECT_EQ(list.Count(), 4) << "a failed check changes nothing";
    EXPECT_EQ(list.IndexOf(&b), 4);
    EXPECT_EQ(list.IndexOf(nullptr), 3);
    // The order goes from c, a, nil, b to b, a, nil, c. Moving place 1 to place 3 then gives a,
    // nil, b, c: the entries between shift down by one.
    list.Exchange(1, 4);
    EXPECT_EQ(list[1], &b);
    list.MoveItem(1, 3);
    EXPECT_EQ(list[3], &b);
    EXPECT_EQ(list[1], &a);
}

TEST(ObjectList, ItemClassIsChecked) {
    ObjectListClass list(false);
    list.ItemClass = &DBObjectClass::Class;
    DBObjectClass ok(nullptr);
    ListItem wrong;
    list.Add(&ok);
    // A null entry has no class to compare and is accepted even with ItemClass set.
    list.Add(nullptr);
    EXPECT_STREQ(ListErrorText([&] { list.Add(&wrong); }), "Adding object of incorrect class to list");
    EXPECT_STREQ(ListErrorText([&] { list.SetItem(1, &wrong); }), "Adding object of incorrect class to list");
    EXPECT_EQ(list[1], &ok);
}

TEST(ObjectList, OwnershipOnDeleteRemoveReplaceAndShrink) {
    int freed = 0;
    {
        ObjectListClass list(true);
        auto* a = new ListItem(&freed);
        auto* b = new ListItem(&freed);
        list.Add(a);
        list.Add(b);
        EXPECT_EQ(list.Remove(a), 1);
        EXPECT_EQ(freed, 0) << "Remove never frees";
        EXPECT_EQ(list.Remove(a), -1);
        delete a;
        // The manual delete has just counted a, so the tally restarts here and the later totals
        // cover only what the list frees.
        freed = 0;
        list.Delete(1);
        EXPECT_EQ(freed, 1);

        // Growing the count leaves empty places; filling them in the loop below frees nothing, so
        // the tally is still 1 afterwards.
        list.SetCount(5);
        EXPECT_EQ(list.Count(), 5);
        for (int i = 1; i <= 5; ++i) list.SetItem(i, new ListItem(&freed));
        // Storing the item already at that place must not free it, or the list would keep a
        // dangling pointer.
        list.SetItem(1, list[1]); // same item: kept
        EXPECT_EQ(freed, 1);
        list.SetItem(1, new ListItem(&freed));
        EXPECT_EQ(freed, 2);
        // Shrinking from 5 to 2 frees the three items cut off, taking the tally from 2 to 5. The
        // two left are freed with the list, giving 7.
        list.SetCount(2);
        EXPECT_EQ(freed, 5);
    }
    EXPECT_EQ(freed, 7) << "the destructor frees the rest";
}

TEST(ObjectList, ClearEmptiesAndReleasesTheCapacity) {
    ObjectListClass list(false);
    ListItem a;
    // The same pointer is added twenty times: unlike the set, the list keeps duplicates.
    for (int i = 0; i < 20; ++i)
        list.Add(&a);
    ASSERT_GE(list.Capacity(), 20);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(ObjectList, GrowthSteps) {
    // Each pair is a starting capacity and the capacity after one Grow. The step is 4 from 0 and 8
    // but 16 from 9, so 8 and 9 straddle a change of step; 64 and 65 both still gain 16.
    const std::pair<int, int> steps[] = {{0, 4}, {8, 12}, {9, 25}, {64, 80}, {65, 81}};
    for (auto [from, to] : steps) {
        ObjectListClass list(false);
        list.SetCapacity(from);
        list.Grow();
        EXPECT_EQ(list.Capacity(), to) << from;
    }
}

TEST(ObjectList, RenumberAndIndexText) {
    DBObjectListClass list;
    list.Add(new DBObjectClass(nullptr));
    list.Add(new DBObjectClass(nullptr));
    list.Add(nullptr);
    // The empty place is removed before renumbering, leaving two real objects that receive 1 and
    // 2.
    list.Delete(3);
    RenumberObjectList(list);
    EXPECT_EQ(list.Item(2)->Index, 2);
    EXPECT_EQ(list.GetIndexText(","), "1,2");

    ObjectListClass plain(true);
    plain.Add(new ListItem());
    // Renumbering needs DBObjectClass entries, so a list holding a plain TObject descendant fails
    // with a cast error.
    EXPECT_THROW(RenumberObjectList(plain), EInvalidCast);
}

TEST(ObjectSet, KeepsAddressOrderWithoutDuplicates) {
    std::vector<ListItem> items(40);
    std::vector<TObject*> order;
    for (auto& i : items) order.push_back(&i);
    // A fixed shuffle, with repeats.
    std::vector<TObject*> adds;
    // 17 and 40 share no factor, so the first 40 steps visit each index once, starting 5, 22, 39,
    // 16, and the next 40 repeat them. The set gets 80 adds in mixed order and must keep 40.
    for (size_t k = 0; k < order.size() * 2; ++k) adds.push_back(order[(k * 17 + 5) % order.size()]);
    ObjectSetClass set;
    set.Add(nullptr);
    for (auto* p : adds) set.Add(p);
    ASSERT_EQ(set.Count(), 40);
    // std::less is used because it gives a total order on pointers, which the built-in < does not
    // promise for unrelated objects. The loop stops before Count since it also reads i + 1.
    for (int i = 1; i < set.Count(); ++i) EXPECT_TRUE(std::less<TObject*>()(set[i], set[i + 1]));
    for (int i = 1; i <= set.Count(); ++i) EXPECT_EQ(set.IndexOf(set[i]), i);
    ListItem stranger;
    EXPECT_FALSE(set.Contains(&stranger));
    // The null added earlier was not stored, and a failed set lookup gives 0, whereas Remove on a
    // list gives -1.
    EXPECT_EQ(set.IndexOf(nullptr), 0);

    // Absent items whose addresses lie between those of the set's items.
    ObjectSetClass evens;
    for (size_t k = 0; k < items.size(); k += 2)
        evens.Add(&items[k]);
    ASSERT_EQ(evens.Count(), 20);
    for (size_t k = 1; k < items.size() - 1; k += 2) {
        EXPECT_EQ(evens.IndexOf(&items[k]), 0) << k;
        EXPECT_FALSE(evens.Contains(&items[k])) << k;
        // An even index n sits at place n / 2 + 1. For k = 3 the neighbour is items[4], at place
        // 3, which equals 3 / 2 + 2 in integer division.
        EXPECT_EQ(evens.IndexOf(&items[k + 1]), int32_t(k / 2) + 2) << k + 1;
    }

    // The class limit is set while the set already holds ListItem objects; the check applies to
    // the item being added.
    set.ItemClass = &DBObjectClass::Class;
    EXPECT_STREQ(ListErrorText([&] { set.Add(&stranger); }), "Adding object of incorrect class to set");
    EXPECT_STREQ(ListErrorText([&] { set.GetItem(41); }), "List index out of range error");
    DBObjectClass member(nullptr);
    // Insert takes places 1 to Count + 1, so 0 and Count + 2 are the nearest bad ones. The member
    // has the required class, leaving the index as the only thing wrong.
    for (int32_t bad : {0, set.Count() + 2})
        EXPECT_STREQ(ListErrorText([&] { set.Insert(bad, &member); }), "List index out of range error")
            << bad;
    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.Capacity(), 0);
}

TEST(DBObjectArray, CountItemsAndExtract) {
    RegisterTestSceneClasses();
    DBObjectArrayClass array(nullptr, &TestNodeClass::Class);
    int before = TestNodeClass::Alive;
    array.SetCount(3);
    EXPECT_EQ(TestNodeClass::Alive, before + 3);
    // Place 0 reads as null instead of raising an error, while a place past the end throws.
    EXPECT_EQ(array.GetItem(0), nullptr);
    EXPECT_EQ(array.GetItem(2)->Owner(), &array);
    EXPECT_THROW(array.GetItem(4), ERangeError);
    DBObjectClass* first = array.GetItem(1);
    DBObjectClass* second = array.GetItem(2);
    DBObjectClass* third = array.GetItem(3);
    // Extract hands the element to the caller, so the unique_ptr must free it. The later elements
    // move down one place.
    std::unique_ptr<DBObjectClass> extracted(array.Extract(1));
    EXPECT_EQ(extracted.get(), first);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetItem(1), second);
    EXPECT_EQ(array.GetItem(2), third);
    // The elements end up numbered by their own places, 1 and 2; the 5 passed in does not appear
    // in their Index values.
    array.SetIndex(5);
    EXPECT_EQ(second->Index, 1);
    EXPECT_EQ(third->Index, 2);
    // This frees third, so that pointer must not be used afterwards. The two nodes still alive are
    // second and the extracted one.
    array.SetCount(1);
    EXPECT_EQ(TestNodeClass::Alive, before + 2);

    std::string shown;
    // A static pointer lets the lambda reach the string without capturing anything. The old
    // handler goes back before the string leaves scope.
    static std::string* sink;
    sink = &shown;
    auto old = platform::SetUserMessageHandler([](const std::string& t) { *sink = t; });
    // The node has no owner, which triggers the message, yet it is stored and the array grows from
    // 1 to 3.
    array.SetItem(3, new TestNodeClass(nullptr));
    platform::SetUserMessageHandler(old);
    EXPECT_EQ(shown, "Sorry - array element must have array as parent");
    EXPECT_EQ(array.GetCount(), 3) << "stored all the same";
}

TEST(DBObjectArray, ReadFromASceneFileAndCloned) {
    RegisterTestSceneClasses();
    auto top = ReadScene("product = \"KavroRoad\"\n"
                         "project = DBObjectArrayClass\n"
                         "  arrayCount = 3\n"
                         "  arrayItem[1] = TestRoadClass\n  end TestRoadClass\n"
                         "  arrayItem[2] = TestSkyClass\n  end TestSkyClass\n"
                         "  arrayItem[3] = TestNodeClass\n   number = 3\n  end TestNodeClass\n"
                         "end DBObjectArrayClass\n");
    auto* array = ZvAs<DBObjectArrayClass>(top.get());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetCount(), 3);
    EXPECT_EQ(array->GetItem(1)->ClassType(), &TestRoadClass::Class);
    EXPECT_EQ(array->GetItem(2)->ClassType(), &TestSkyClass::Class);
    EXPECT_EQ(array->GetItem(3)->Owner(), array);

    auto copy = array->Clone(nullptr, true, nullptr);
    auto* arrayCopy = ZvAs<DBObjectArrayClass>(copy.get());
    ASSERT_NE(arrayCopy, nullptr);
    ASSERT_EQ(arrayCopy->GetCount(), 3);
    // The clone holds its own elements, of the same classes and owned by the new array, not shared
    // pointers to the originals.
    EXPECT_NE(arrayCopy->GetItem(2), array->GetItem(2));
    EXPECT_EQ(arrayCopy->GetItem(2)->ClassType(), &TestSkyClass::Class);
    EXPECT_EQ(arrayCopy->GetItem(2)->Owner(), arrayCopy);

    // With arrayCount at 3, these cover one past the end, zero, a negative index and no index at
    // all.
    const std::string bad[] = {"  arrayItem[4] = TestNodeClass\n  end TestNodeClass\n",
                               "  arrayItem[0] = TestNodeClass\n  end TestNodeClass\n",
                               "  arrayItem[-1] = TestNodeClass\n  end TestNodeClass\n",
                               "  arrayItem = TestNodeClass\n  end TestNodeClass\n"};
    for (const auto& lines : bad)
        EXPECT_THROW(ReadScene("product = \"KavroRoad\"\nproject = DBObjectArrayClass\n  arrayCount = 3\n" + lines +
                               "end DBObjectArrayClass\n"),
                     ERangeError)
            << lines;
    EXPECT_THROW(ReadScene("product = \"KavroRoad\"\nproject = DBObjectArrayClass\n arrayCount = 100000000\n"),
                 EImportError);
}

TEST(DBObjectArray, ReplacedElementsPassToTheCaller) {
    RegisterTestSceneClasses();
    const int before = TestNodeClass::Alive;
    {
        DBObjectArrayClass array(nullptr, &TestNodeClass::Class);
        array.SetCount(3);
        DBObjectClass* first = array.GetItem(1);
        DBObjectClass* second = array.GetItem(2);
        // For a moment both places hold second and first is reachable only through the local
        // pointer. The swap works because SetItem does not free what it replaces.
        array.SetItem(1, second);
        array.SetItem(2, first);
        EXPECT_EQ(TestNodeClass::Alive, before + 3) << "a swap frees nothing";
        EXPECT_EQ(array.GetItem(1), second);
        EXPECT_EQ(array.GetItem(2), first);

        // The old element is taken before the overwrite, since afterwards the array no longer
        // refers to it and nobody else would free it.
        std::unique_ptr<DBObjectClass> replaced(array.GetItem(3));
        array.SetItem(3, new TestNodeClass(&array));
        EXPECT_EQ(TestNodeClass::Alive, before + 4) << "the caller frees what it replaced";
        replaced.reset();

        // Going from 3 to 5 creates an element for place 4 only; place 5 takes the given node, so
        // the live count rises by two.
        array.SetItem(5, new TestNodeClass(&array));
        EXPECT_EQ(array.GetCount(), 5);
        EXPECT_NE(array.GetItem(4), nullptr) << "a grown place gets a new element";
        EXPECT_EQ(TestNodeClass::Alive, before + 5);

        // This node is on the stack, so it relies on the refusal: an array that stored it would
        // later delete it.
        TestNodeClass refused(&array);
        EXPECT_THROW(array.SetItem(0, &refused), ERangeError);
        EXPECT_THROW(array.Extract(0), ERangeError);
        EXPECT_EQ(array.GetItem(0), nullptr) << "place 0 stays empty";
        EXPECT_EQ(array.GetItem(1), second);
    }
    EXPECT_EQ(TestNodeClass::Alive, before) << "the array frees exactly what it holds";
}

TEST(DBObjectArray, ClonesKeepTheirElementClassAndLoadingReachesTheElements) {
    RegisterTestSceneClasses();
    DBObjectArrayClass array(nullptr, &TestSkyClass::Class);
    array.SetCount(2);
    std::unique_ptr<DBObjectClass> taken(array.GetItem(2));
    // The place is emptied while taken keeps the old element alive, giving the clone a gap to
    // reproduce.
    array.SetItem(2, nullptr);
    auto copy = array.Clone(nullptr, false, nullptr);
    auto* arrayCopy = ZvAs<DBObjectArrayClass>(copy.get());
    ASSERT_NE(arrayCopy, nullptr);
    EXPECT_EQ(arrayCopy->ElementClassRef(), &TestSkyClass::Class);
    EXPECT_EQ(arrayCopy->GetItem(2), nullptr);
    arrayCopy->SetCount(3);
    EXPECT_EQ(arrayCopy->GetItem(3)->ClassType(), &TestSkyClass::Class);

    // The call reaches each element once and passes over the empty place 2. The source array's
    // element stays at 0, showing that the counters are separate.
    arrayCopy->AfterLoad();
    EXPECT_EQ(static_cast<TestNodeClass*>(arrayCopy->GetItem(1))->AfterLoads, 1);
    EXPECT_EQ(static_cast<TestNodeClass*>(arrayCopy->GetItem(3))->AfterLoads, 1);
    EXPECT_EQ(static_cast<TestNodeClass*>(array.GetItem(1))->AfterLoads, 0);
}
