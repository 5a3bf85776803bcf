#pragma once
#include <cstdint>
#include <vector>

#include "foundation/helpers/ZvHeapManager.h"

// Doubly linked list of copied fixed-size records in pooled memory.
class ZvLinkedListClass : public ZvHeapManagerClass {
    ZV_DECLARE_CLASS(ZvLinkedListClass)
public:
    struct Node {
        Node* previous;
        Node* next;
    };
    using ForEachProc = void (*)(void* userData, void* record, bool& stop, void* param);

    explicit ZvLinkedListClass(size_t recordSize, uint8_t category = 0);
    ~ZvLinkedListClass() override;

    Node* Append(const void* record);
    // A null node is allowed only for an empty list.
    Node* InsertBefore(const void* record, Node* node);
    void* AppendRecord(const void* record) { return DataOf(Append(record)); }
    // Before the first stored record that Compare puts after the new one, else at the end.
    void* AddSorted(const void* record);
    void ForEach(void* param, ForEachProc callback, void* userData);
    void Clear() override;

    Node* First() const { return first_; }
    Node* Last() const { return last_; }
    void* DataOf(Node* node) { return ZvHeapManagerClass::DataOf(reinterpret_cast<uint8_t*>(node)); }
    int32_t Count() const { return liveCount_; }

    virtual void ReleaseRecord(void* record);
    virtual int32_t Compare(const void* a, const void* b) const;
    virtual bool CheckRecord(const void* record) const;
    virtual void RecordAdded(void* record);

private:
    Node* first_ = nullptr;
    Node* last_ = nullptr;
};

// Adds 1-based access in list order through an index built on demand.
class ZvLinkedListExClass : public ZvLinkedListClass {
    ZV_DECLARE_CLASS(ZvLinkedListExClass)
public:
    using ZvLinkedListClass::ZvLinkedListClass;
    void* GetItem(int32_t i);
    void ClearIndex() { index_.clear(); }
    void Clear() override;

private:
    std::vector<void*> index_;
};
