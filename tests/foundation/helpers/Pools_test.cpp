/*
 * Exercises the balanced tree, the vertex tree built for sharing nearby points, and the linked
 * list, all of which store records of raw bytes. Small subclasses supply the ordering and count
 * the hooks the containers call, so the tests can see how often records are added and released.
 * Add copies the record, so the callers pass locals that end with each loop turn. Changing keys in
 * place breaks the order until a rebuild, and several tests follow what happens when that rebuild
 * meets equal records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <random>

#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvAVLTree.h"
#include "foundation/helpers/ZvLinkedList.h"
#include "platform/ZvAssert.h"

namespace poolstest {
// Only key takes part in the ordering; payload shows whether a stored record was kept or
// overwritten.
struct Rec {
    int32_t key;
    int32_t payload;
};

class IntTree : public AVLTreeEx {
public:
    IntTree() : AVLTreeEx(sizeof(Rec)) {}
    // Clear has to run here. Once the base destructor starts, virtual calls no longer reach this
    // class, and its ReleaseRecord would be passed over.
    ~IntTree() override { AVLTreeEx::Clear(); }
    int32_t released = 0;
    void ReleaseRecord(void* r) override {
        ++released;
        // Counts first and then hands the record on, so that the base class still does its own
        // release.
        AVLTreeEx::ReleaseRecord(r);
    }
    // The result is 0 for less, 1 for equal and 2 for greater, not the usual negative, zero and
    // positive. Comparing instead of subtracting also avoids overflow for keys far apart.
    int32_t Compare(const void* a, const void* b) const override {
        int32_t x = static_cast<const Rec*>(a)->key, y = static_cast<const Rec*>(b)->key;
        return x < y ? 0 : x == y ? 1 : 2;
    }
    void RecordText(const void* r, std::string& text) const override {
        text = std::to_string(static_cast<const Rec*>(r)->key);
    }
    // Every node balanced within one level, in order.
    bool Valid() const {
        // The first key must be greater than this start value, so a tree holding INT32_MIN itself
        // would count as invalid.
        int32_t previous = INT32_MIN;
        bool ok = true;
        InOrder(root_, [&](Node* n) {
            auto* r = static_cast<Rec*>(Data(n));
            ok = ok && r->key > previous;
            previous = r->key;
            // Heights are worked out afresh from the links, which makes this an independent check
            // of the stored balance: 0 when the left side is one higher, 1 when level, 2 when the
            // right side is one higher.
            int d = HeightOfNode(n->left) - HeightOfNode(n->right);
            ok = ok && d >= -1 && d <= 1 && n->balance == (d == 1 ? 0 : d == 0 ? 1 : 2);
        });
        return ok;
    }
    // An empty subtree has height 0 and a leaf height 1.
    static int HeightOfNode(const Node* n) {
        return n ? 1 + std::max(HeightOfNode(n->left), HeightOfNode(n->right)) : 0;
    }
};

class IntList : public ZvLinkedListExClass {
public:
    IntList() : ZvLinkedListExClass(sizeof(int32_t)) {}
    int32_t added = 0;
    int32_t Compare(const void* a, const void* b) const override {
        int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
        return x < y ? 0 : x == y ? 1 : 2;
    }
    // Called for sorted and direct insertion alike, which the count of six in the list test relies
    // on.
    void RecordAdded(void*) override { ++added; }
    std::vector<int32_t> Values() {
        std::vector<int32_t> v;
        for (Node* n = First(); n; n = n->next)
            v.push_back(*static_cast<int32_t*>(DataOf(n)));
        return v;
    }
};
} // namespace poolstest
using poolstest::IntList;
using poolstest::IntTree;
using poolstest::Rec;

TEST(ZvAVLTree, StaysBalancedAndOrdered) {
    IntTree tree;
    std::mt19937 rng(5);
    // Stands as the model: 2000 draws from 5000 values include repeats, and both the set and the
    // tree must keep one record per key.
    std::set<int32_t> keys;
    for (int i = 0; i < 2000; ++i) {
        Rec r{int32_t(rng() % 5000), i};
        keys.insert(r.key);
        tree.Add(&r);
    }
    EXPECT_EQ(tree.Count(), int32_t(keys.size()));
    EXPECT_TRUE(tree.Valid());
    // For 2000 keys the bound is about 1.44 * 10.97 = 15.8, so 15 whole levels.
    EXPECT_LE(tree.Height(), 15); // 1.44 log2(n)
    Rec key{*keys.begin(), 0};
    ASSERT_NE(tree.Find(&key), nullptr);
    // Drawn keys are never negative, so -1 cannot be present.
    Rec missing{-1, 0};
    EXPECT_EQ(tree.Find(&missing), nullptr);
    // Ascending input is the classic worst case for an unbalanced tree.
    IntTree ascending;
    // 1023 is 2^10 - 1, exactly enough to fill ten levels, which is why the height is 10 with no
    // difference between the sides.
    for (int i = 0; i < 1023; ++i) {
        Rec r{i, 0};
        ascending.Add(&r);
    }
    EXPECT_EQ(ascending.Height(), 10);
    EXPECT_EQ(ascending.HeightDifference(), 0);
    EXPECT_TRUE(ascending.Valid());
}

TEST(ZvAVLTree, AddModes) {
    IntTree tree;
    Rec a{7, 1}, b{7, 2};
    void* first = tree.Add(&a);
    // Mode 0 leaves the stored record alone and mode 1 overwrites its bytes. Both return the
    // existing node's data, so pointers held by callers stay good.
    EXPECT_EQ(tree.Add(&b, 0), first);
    EXPECT_EQ(static_cast<Rec*>(first)->payload, 1);
    EXPECT_EQ(tree.Add(&b, 1), first); // same node, new bytes
    EXPECT_EQ(static_cast<Rec*>(first)->payload, 2);
    EXPECT_EQ(tree.Count(), 1);
}

TEST(ZvAVLTree, PoolBlocksAndClear) {
    IntTree tree;
    // One record more than a single block can take, so a second one is needed.
    for (int i = 0; i < 21; ++i) {
        Rec r{i, 0};
        tree.Add(&r);
    }
    EXPECT_EQ(tree.BlockCount(), 2);
    tree.Clear();
    // Each record is released exactly once before the blocks themselves are given back.
    EXPECT_EQ(tree.released, 21);
    EXPECT_EQ(tree.BlockCount(), 0);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Height(), 0);
}

TEST(ZvAVLTree, DumpAndIndex) {
    IntTree tree;
    TStringList lines;
    tree.Dump(lines);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Strings[0], "Count = 0 Height = 0  Height Difference = 0");
    for (int k : {5, 3, 9}) {
        Rec r{k, 0};
        tree.Add(&r);
    }
    lines.Clear();
    tree.Dump(lines);
    EXPECT_EQ(lines.Text(), "Count = 3 Height = 2  Height Difference = 0\r\n3\r\n5\r\n9\r\n");
    // Positions count from 1 in key order. This first call sets up the index that later calls
    // reuse.
    EXPECT_EQ(static_cast<Rec*>(tree.GetItem(1))->key, 3);
    Rec r{1, 0};
    tree.Add(&r);
    // Still the old index until it is cleared.
    EXPECT_EQ(static_cast<Rec*>(tree.GetItem(1))->key, 3);
    // The tree now holds four records, but the index still knows three.
    EXPECT_EQ(tree.GetItem(4), nullptr);
    tree.ClearIndex();
    EXPECT_EQ(static_cast<Rec*>(tree.GetItem(1))->key, 1);
    EXPECT_EQ(static_cast<Rec*>(tree.GetItem(4))->key, 9);
    EXPECT_EQ(tree.GetItem(0), nullptr);
    tree.Clear();
    EXPECT_EQ(tree.GetItem(1), nullptr); // no stale index into freed blocks
}

TEST(ZvAVLTree, RebuildAfterKeysChanged) {
    IntTree tree;
    for (int k = 1; k <= 50; ++k) {
        Rec r{k, 0};
        tree.Add(&r);
    }
    // Negating reverses the order of all keys, so the tree is wrong until ForEach, told to by its
    // second argument, rebuilds it after the visits.
    auto negate = [](void*, void* rec, void*) { static_cast<Rec*>(rec)->key = -static_cast<Rec*>(rec)->key; };
    tree.ForEach(nullptr, true, negate, nullptr);
    EXPECT_TRUE(tree.Valid());
    Rec key{-17, 0};
    EXPECT_NE(tree.Find(&key), nullptr);
}

TEST(ZvAVLTree, RebuildWithEqualNodesIsReportedAndKeepsRecords) {
    IntTree tree;
    for (int k = 1; k <= 10; ++k) {
        Rec r{k, 0};
        tree.Add(&r);
    }
    // Integer division makes neighbours collide: 2 and 3 both become 1, 4 and 5 both become 2.
    auto halve = [](void*, void* rec, void*) { static_cast<Rec*>(rec)->key /= 2; };
    try {
        tree.ForEach(nullptr, true, halve, nullptr);
        FAIL() << "equal nodes must be reported";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "ZvAVLTree internalInsertTreeNode: nodes equal!");
    }
    // Walks the links without a rebuild, so it counts the records that can still be reached and
    // not a stored total.
    int count = 0;
    tree.ForEach(
        nullptr, false, [](void* c, void*, void*) { ++*static_cast<int*>(c); }, &count);
    EXPECT_EQ(count, 10);
    tree.Clear();
    // Releasing all ten shows that the failed rebuild neither lost a record nor linked one twice.
    EXPECT_EQ(tree.released, 10);
}

TEST(VertexTree, SharesNearbyVertices) {
    VertexTreeClass tree;
    TPoint2D* a = tree.AddVertex({1.000, 2.000});
    // Off by 0.009 on both axes and still shared, whereas 0.011 on one axis below is enough for a
    // new vertex.
    EXPECT_EQ(tree.AddVertex({1.009, 2.009}), a);
    TPoint2D* b = tree.AddVertex({1.011, 2.000});
    EXPECT_NE(b, a);
    // The first and third components are used and the 99 between them is ignored. This point is
    // also close enough to b, yet a is the one expected.
    EXPECT_EQ(tree.AddPoint({1.005f, 99, 1.995f, 1}), a);
    // Sharing does not move the stored vertex towards the later points.
    EXPECT_EQ(a->x, 1.0);
    std::string text;
    tree.RecordText(a, text);
    EXPECT_EQ(text, "(  1.000,  2.000 )");
    ReplaceGlobalVertexTree();
    EXPECT_EQ(GlobalVertexTree().Count(), 0);
    GlobalVertexTree().AddVertex({0, 0});
    EXPECT_EQ(GlobalVertexTree().Count(), 1);
}

TEST(VertexTree, RebuildOnToleranceChainIsReported) {
    // The per-axis tolerance is not a strict weak ordering: x values 0.008 apart
    // chain into "equal" neighbours. Moving every vertex onto one spot through a
    // rebuild reaches the equal-nodes assertion, which must reach the caller.
    VertexTreeClass tree;
    for (int i = 0; i < 8; ++i)
        tree.AddVertex({i * 0.02, 0});
    // Rounds to tenths: 0, 0.02 and 0.04 become 0 and the other five become 0.1, so eight vertices
    // fall onto two spots.
    auto squash = [](void*, void* rec, void*) {
        static_cast<TPoint2D*>(rec)->x = std::round(static_cast<TPoint2D*>(rec)->x * 10) / 10;
    };
    EXPECT_THROW(tree.ForEach(nullptr, true, squash, nullptr), EAssertionFailed);
    EXPECT_EQ(tree.Count(), 8);
    // Five vertices a few millimetres apart: insertion order lets two records that
    // compare equal both be stored, and a rebuild without any key change meets them.
    VertexTreeClass chain;
    for (TPoint2D p :
         {TPoint2D{0.002, 0.007}, {0.024, 0.009}, {0.013, 0.030}, {0.022, 0.014}, {0.030, 0.009}})
        chain.AddVertex(p);
    int32_t before = chain.Count();
    EXPECT_THROW(chain.ForEach(
                     nullptr, true, [](void*, void*, void*) {}, nullptr),
                 EAssertionFailed);
    int32_t walked = 0;
    chain.ForEach(
        nullptr, false, [](void* c, void*, void*) { ++*static_cast<int32_t*>(c); }, &walked);
    EXPECT_EQ(walked, before);
    TPoint2D probe{0.013, 0.030};
    EXPECT_NE(chain.Find(&probe), nullptr); // the tree is still usable afterwards
    // Points a tolerance apart in x but distinct in z survive a plain rebuild.
    VertexTreeClass scene;
    // x cycles through 1.000, 1.006 and 1.012, where neighbours are within the tolerance but the
    // ends are not. The z values differ by at least 0.5, so no two vertices compare equal.
    for (int i = 0; i < 30; ++i)
        scene.AddVertex({1.0 + (i % 3) * 0.006, i * 0.5});
    EXPECT_NO_THROW(scene.ForEach(
        nullptr, true, [](void*, void*, void*) {}, nullptr));
}

TEST(ZvLinkedList, AppendInsertSorted) {
    IntList list;
    // After the 5, the 1 has to go in at the head and the 9 at the end; 3 and 7 then fall between.
    for (int v : {5, 1, 9})
        list.AddSorted(&v);
    int three = 3, seven = 7;
    list.AddSorted(&three);
    list.AddSorted(&seven);
    EXPECT_EQ(list.Values(), (std::vector<int32_t>{1, 3, 5, 7, 9}));
    int zero = 0;
    list.InsertBefore(&zero, list.First());
    EXPECT_EQ(list.Values().front(), 0);
    EXPECT_EQ(list.added, 6);
    EXPECT_EQ(*static_cast<int32_t*>(list.GetItem(2)), 1);
    EXPECT_EQ(list.GetItem(7), nullptr);
    // With records present, a null position is an error and does not mean the end of the list.
    EXPECT_THROW(list.InsertBefore(&zero, nullptr), EAssertionFailed);
    int sum = 0;
    list.ForEach(
        nullptr,
        [](void* user, void* rec, bool& stop, void*) {
            *static_cast<int*>(user) += *static_cast<int32_t*>(rec);
            // The flag is read after the visit, so the 5 that sets it is still added, while 7 and
            // 9 are not reached.
            stop = *static_cast<int32_t*>(rec) >= 5;
        },
        &sum);
    EXPECT_EQ(sum, 0 + 1 + 3 + 5);
    list.Clear();
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.GetItem(1), nullptr);
    list.InsertBefore(&seven, nullptr); // allowed on an empty list
    EXPECT_EQ(list.Values(), (std::vector<int32_t>{7}));
}
