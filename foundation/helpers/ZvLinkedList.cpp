/*
 * Keeps copies of fixed-size records in insertion or sorted order by threading previous/next links
 * through nodes taken from the heap manager. Every insertion ends in Append or InsertBefore, which
 * link the node and then call the RecordAdded hook. The derived class numbers the records from 1
 * through an index that, once built, stays until ClearIndex or Clear, so clear it after adding
 * records.
 */
#include "foundation/helpers/ZvLinkedList.h"

#include <cstring>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(ZvLinkedListClass, ZvHeapManagerClass)
ZV_DEFINE_ABSTRACT_CLASS(ZvLinkedListExClass, ZvLinkedListClass)

ZvLinkedListClass::ZvLinkedListClass(size_t recordSize, uint8_t category) : ZvHeapManagerClass(category) {
    SetSizes(sizeof(Node), recordSize);
}

ZvLinkedListClass::~ZvLinkedListClass() {
    first_ = last_ = nullptr;
    ZvHeapManagerClass::Clear();
}

ZvLinkedListClass::Node* ZvLinkedListClass::Append(const void* record) {
    ZV_ASSERT((first_ == nullptr) == (last_ == nullptr), "ZvLinkedList Append: broken first/last links");
    auto* node = reinterpret_cast<Node*>(NewRecord());
    std::memcpy(DataOf(node), record, RecordSize());
    node->previous = last_;
    node->next = nullptr;
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    // Called once the links are complete, so an override already finds the record in the list.
    RecordAdded(DataOf(node));
    return node;
}

ZvLinkedListClass::Node* ZvLinkedListClass::InsertBefore(const void* record, Node* before) {
    ZV_ASSERT(before || (!first_ && !last_),
              "ZvLinkedList InsertBefore: no node given for a list that is not empty");
    ZV_ASSERT((first_ == nullptr) == (last_ == nullptr),
              "ZvLinkedList InsertBefore: broken first/last links");
    // Append calls RecordAdded itself, so returning here keeps it to one call per record.
    if (!before) return Append(record);
    auto* node = reinterpret_cast<Node*>(NewRecord());
    std::memcpy(DataOf(node), record, RecordSize());
    node->next = before;
    node->previous = before->previous;
    if (before->previous) {
        before->previous->next = node;
    } else {
        ZV_ASSERT(first_ == before, "ZvLinkedList InsertBefore: node without predecessor is not the first");
        first_ = node;
    }
    before->previous = node;
    RecordAdded(DataOf(node));
    return node;
}

void* ZvLinkedListClass::AddSorted(const void* record) {
    // Compare's 2 means the stored record belongs after the new one. If equal records give another
    // value, adding 20 to 10, 20, 30 stops at 30 and lands behind the existing 20.
    for (Node* n = first_; n; n = n->next)
        if (Compare(DataOf(n), record) == 2) return DataOf(InsertBefore(record, n));
    return AppendRecord(record);
}

void ZvLinkedListClass::ForEach(void* param, ForEachProc callback, void* userData) {
    bool stop = false;
    for (Node* n = first_; n && !stop;) {
        // Read before the callback, which may therefore invalidate its own node; a record appended
        // while the last one is visited is not reached.
        Node* next = n->next;
        callback(userData, DataOf(n), stop, param);
        n = next;
    }
}

void ZvLinkedListClass::Clear() {
    first_ = last_ = nullptr;
    ZvHeapManagerClass::Clear();
}

void ZvLinkedListClass::ReleaseRecord(void*) {
    // Both ends are dropped together because Append asserts that they are either both null or both
    // set.
    if (--liveCount_ <= 0) {
        liveCount_ = 0;
        first_ = last_ = nullptr;
    }
}

int32_t ZvLinkedListClass::Compare(const void*, const void*) const {
    ZvAssertFail("implement the required behaviour inthe subclass", "ZvLinkedList", __LINE__);
}

bool ZvLinkedListClass::CheckRecord(const void*) const {
    ZvAssertFail("implement the required behaviour inthe subclass", "ZvLinkedList", __LINE__);
}

void ZvLinkedListClass::RecordAdded(void*) {}

void* ZvLinkedListExClass::GetItem(int32_t i) {
    if (index_.empty()) {
        index_.push_back(nullptr);
        for (Node* n = First(); n; n = n->next)
            index_.push_back(DataOf(n));
    }
    // Place 0 is a filler: three records give size 4, so 1 to 3 are valid while 0 and 4 give null.
    if (i < 1 || size_t(i) >= index_.size()) return nullptr;
    return index_[size_t(i)];
}

void ZvLinkedListExClass::Clear() {
    ClearIndex();
    ZvLinkedListClass::Clear();
}
