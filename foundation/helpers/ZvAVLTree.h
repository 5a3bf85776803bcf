#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/helpers/ZvHeapManager.h"
#include "platform/StringList.h"

// Height-balanced search tree of copied fixed-size records; subclasses order
// them with Compare (0 = a before b, 1 = equal, 2 = a after b).
class AVLTree : public ZvHeapManagerClass {
    ZV_DECLARE_CLASS(AVLTree)
public:
    using ForEachProc = void (*)(void* context, void* record, void* param);

    // recordSize: bytes copied per record.
    explicit AVLTree(size_t recordSize, uint8_t category = 1);
    ~AVLTree() override;

    // Stores a copy unless an equal record is stored; mode 1 overwrites the equal one.
    void* Add(const void* record, int32_t mode = 0);
    void* Find(const void* key) const;
    // In-order walk; with rebuild set the tree is rebuilt afterwards for callbacks
    // that changed keys. If the changed keys leave two records equal, the tree keeps
    // its old shape and EAssertionFailed reaches the caller.
    void ForEach(void* param, bool rebuild, ForEachProc callback, void* context);
    int32_t Height() const;
    int32_t HeightDifference() const;
    void Clear() override;
    void Dump(TStringList& lines) const;
    int32_t Count() const { return liveCount_; }

    virtual void ReleaseRecord(void* record);
    virtual int32_t Compare(const void* a, const void* b) const = 0;
    virtual void RecordText(const void* record, std::string& text) const = 0;

protected:
    struct Node {
        Node* left;
        Node* right;
        uint8_t balance; // 0 left higher, 1 balanced, 2 right higher
    };
    void* Data(Node* node) const {
        return node ? const_cast<AVLTree*>(this)->DataOf(reinterpret_cast<uint8_t*>(node)) : nullptr;
    }
    template <class F> void InOrder(Node* node, F&& f) const {
        if (!node) return;
        InOrder(node->left, f);
        f(node);
        InOrder(node->right, f);
    }
    Node* root_ = nullptr;

private:
    static int32_t HeightOf(const Node* node);
    bool InsertNode(Node*& at, Node* node, Node*& found);
    void Rebuild();
};

// Adds 1-based access in key order through an index built on demand; the index
// is not updated by later additions until ClearIndex.
class AVLTreeEx : public AVLTree {
    ZV_DECLARE_CLASS(AVLTreeEx)
public:
    using AVLTree::AVLTree;
    ~AVLTreeEx() override { ClearIndex(); }
    // nullptr outside 1..indexed count.
    void* GetItem(int32_t i);
    void ClearIndex() { index_.clear(); }
    void Clear() override;

private:
    std::vector<void*> index_;
};
