/*
 * Implements the balanced tree over pool memory: a slot from NewRecord holds a Node followed
 * directly by the copied record. Add and Find descend by the codes of Compare, InsertNode links a
 * node and rotates on the way back up, and Rebuild links the same nodes afresh after their keys
 * changed. Single records are not removed; Clear releases the records and then frees the blocks
 * together.
 */
#include "foundation/helpers/ZvAVLTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(AVLTree, ZvHeapManagerClass)
ZV_DEFINE_ABSTRACT_CLASS(AVLTreeEx, AVLTree)

int32_t AVLTree::HeightOf(const Node* node) {
    if (!node) return 0;
    return 1 + std::max(HeightOf(node->left), HeightOf(node->right));
}

AVLTree::AVLTree(size_t recordSize, uint8_t category) : ZvHeapManagerClass(category) {
    SetSizes(sizeof(Node), recordSize);
}

AVLTree::~AVLTree() {
    // Subclasses are gone by now; release without their overrides.
    root_ = nullptr;
    ZvHeapManagerClass::Clear();
}

// Clear calls this for each record while its memory is still valid, so an override can let go of
// what the record refers to.
void AVLTree::ReleaseRecord(void*) {
    --liveCount_;
}

// Classic recursive insertion; answers whether the subtree grew in height.
bool AVLTree::InsertNode(Node*& at, Node* node, Node*& found) {
    if (!at) {
        at = node;
        node->left = node->right = nullptr;
        node->balance = 1;
        found = node;
        return true;
    }
    // On 1 the recursion unwinds with no link or balance changed, and found names the equal node
    // already in the tree.
    int32_t c = Compare(Data(node), Data(at));
    if (c == 1) {
        found = at;
        return false;
    }
    if (c == 0) {
        if (!InsertNode(at->left, node, found)) return false;
        // The left side has grown: a right-heavy node evens out and stops the growth, a balanced
        // one turns left-heavy and passes the growth on to its parent.
        if (at->balance == 2) {
            at->balance = 1;
            return false;
        }
        if (at->balance == 1) {
            at->balance = 0;
            return true;
        }
        // at was left-heavy already and is now two levels out. The rotation brings the subtree
        // back to its former height, hence false below. As at refers to the parent's link (or
        // root_), assigning it hangs in the new top. Keys 3, 2, 1 take the single rotation, keys
        // 3, 1, 2 the double one; both end with 2 on top.
        Node* l = at->left;
        if (l->balance == 0) { // single right rotation
            at->left = l->right;
            l->right = at;
            at->balance = l->balance = 1;
            at = l;
        } else { // double rotation
            Node* lr = l->right;
            l->right = lr->left;
            lr->left = l;
            at->left = lr->right;
            lr->right = at;
            // The halves of lr are shared out: its left went to l, its right to at. If lr was
            // left-heavy, at received the shorter half and becomes right-heavy.
            at->balance = lr->balance == 0 ? 2 : 1;
            l->balance = lr->balance == 2 ? 0 : 1;
            lr->balance = 1;
            at = lr;
        }
        return false;
    }
    if (!InsertNode(at->right, node, found)) return false;
    if (at->balance == 0) {
        at->balance = 1;
        return false;
    }
    if (at->balance == 1) {
        at->balance = 2;
        return true;
    }
    // Mirror image of the left case: keys 1, 2, 3 rotate once, keys 1, 3, 2 twice.
    Node* r = at->right;
    if (r->balance == 2) { // single left rotation
        at->right = r->left;
        r->left = at;
        at->balance = r->balance = 1;
        at = r;
    } else {
        Node* rl = r->left;
        r->left = rl->right;
        rl->right = r;
        at->right = rl->left;
        rl->left = at;
        at->balance = rl->balance == 2 ? 0 : 1;
        r->balance = rl->balance == 0 ? 2 : 1;
        rl->balance = 1;
        at = rl;
    }
    return false;
}

void* AVLTree::Add(const void* record, int32_t mode) {
    // Compare first so that an equal record costs no pool space.
    for (Node* n = root_; n;) {
        int32_t c = Compare(record, Data(n));
        if (c == 1) {
            // Overwriting in place keeps the node's position and address, which holds because the
            // new key compares equal to the old one.
            if (mode == 1) std::memcpy(Data(n), record, RecordSize());
            return Data(n);
        }
        n = c == 0 ? n->left : n->right;
    }
    auto* node = reinterpret_cast<Node*>(NewRecord());
    std::memcpy(Data(node), record, RecordSize());
    Node* found = nullptr;
    InsertNode(root_, node, found);
    return Data(found);
}

void* AVLTree::Find(const void* key) const {
    for (Node* n = root_; n;) {
        int32_t c = Compare(key, Data(n));
        if (c == 1) return Data(n);
        n = c == 0 ? n->left : n->right;
    }
    return nullptr;
}

void AVLTree::ForEach(void* param, bool rebuild, ForEachProc callback, void* context) {
    // The walk follows links and not keys, so callbacks may change keys during it; without rebuild
    // they must leave the order intact, since Add and Find rely on it.
    InOrder(root_, [&](Node* n) { callback(context, Data(n), param); });
    if (rebuild) Rebuild();
}

void AVLTree::Rebuild() {
    // The nodes are listed first because InsertNode overwrites their links. Only links change, so
    // record addresses survive.
    std::vector<Node*> nodes;
    nodes.reserve(size_t(std::max(liveCount_, 0)));
    InOrder(root_, [&](Node* n) { nodes.push_back(n); });
    struct Links {
        Node* left;
        Node* right;
        uint8_t balance;
    };
    std::vector<Links> saved;
    saved.reserve(nodes.size());
    for (Node* n : nodes)
        saved.push_back({n->left, n->right, n->balance});
    Node* oldRoot = root_;
    root_ = nullptr;
    for (Node* n : nodes) {
        Node* found = nullptr;
        InsertNode(root_, n, found);
        if (found != n) {
            // Put every record back where it was, so none is lost, then report.
            for (size_t i = 0; i < nodes.size(); ++i) {
                nodes[i]->left = saved[i].left;
                nodes[i]->right = saved[i].right;
                nodes[i]->balance = saved[i].balance;
            }
            root_ = oldRoot;
            ZvAssertFail("ZvAVLTree internalInsertTreeNode: nodes equal!", "ZvAVLTree", __LINE__);
        }
    }
}

int32_t AVLTree::Height() const {
    return HeightOf(root_);
}

int32_t AVLTree::HeightDifference() const {
    if (!root_) return 0;
    return HeightOf(root_->left) - HeightOf(root_->right);
}

void AVLTree::Clear() {
    // Must come before the blocks are freed, as nodes and records live inside them.
    InOrder(root_, [&](Node* n) { ReleaseRecord(Data(n)); });
    root_ = nullptr;
    ZvHeapManagerClass::Clear();
}

void AVLTree::Dump(TStringList& lines) const {
    char head[128];
    std::snprintf(head, sizeof head, "Count = %d Height = %d  Height Difference = %d", liveCount_, Height(),
                  HeightDifference());
    lines.Add(head);
    InOrder(root_, [&](Node* n) {
        std::string text;
        RecordText(Data(n), text);
        lines.Add(text);
    });
}

void* AVLTreeEx::GetItem(int32_t i) {
    if (index_.empty()) {
        index_.push_back(nullptr); // place 0 unused
        InOrder(root_, [&](Node* n) { index_.push_back(Data(n)); });
    }
    if (i < 1 || size_t(i) >= index_.size()) return nullptr;
    return index_[size_t(i)];
}

void AVLTreeEx::Clear() {
    // The index would point into freed blocks.
    ClearIndex();
    AVLTree::Clear();
}
