/*
 * Holds object pointers in two containers with places counted from 1: a list in the order given,
 * which may own its objects, and a set of references sorted by address. Both refuse an object that
 * is not an ItemClass: the list in Add, Insert and SetItem, the set in Add. Spare capacity is made
 * of nullptr elements in the vector, so Count, not the vector's size, bounds what may be read.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/ClassInfo.h"
#include "foundation/objectmodel/Errors.h"

class DBObjectClass;

class ESetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Growable 1-based list of objects of one class, optionally owning them.
class ObjectListClass : public TObject {
    ZV_DECLARE_CLASS(ObjectListClass)
public:
    static constexpr int32_t MaxCapacity = 134217727;

    explicit ObjectListClass(bool ownsObjects);
    ~ObjectListClass() override;
    ObjectListClass(ObjectListClass&& other) noexcept;
    ObjectListClass(const ObjectListClass&) = delete;
    ObjectListClass& operator=(const ObjectListClass&) = delete;

    // Checked only as an item comes in; changing it later does not test the items already held.
    ClassRef ItemClass = &TObject::Class;
    // Read at the moment an item is dropped, so a change affects the objects already in the list.
    bool OwnsObjects = false;

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }

    // An override must throw as well, because callers index items_ right after it.
    [[noreturn]] virtual void RangeError() const;
    virtual void Grow();
    virtual int32_t Add(TObject* item);
    virtual void Clear();
    virtual void Delete(int32_t index);
    virtual void Exchange(int32_t index1, int32_t index2);
    virtual void Insert(int32_t index, TObject* item);
    virtual int32_t Remove(TObject* item);

    TObject* GetItem(int32_t index) const;
    void SetItem(int32_t index, TObject* item);
    TObject* operator[](int32_t index) const { return GetItem(index); }
    void MoveItem(int32_t from, int32_t to);
    int32_t IndexOf(const TObject* item) const;
    void SetCapacity(int32_t n);
    void SetCount(int32_t n);
    void CheckItemClass(const TObject* item) const;

protected:
    std::vector<TObject*> items_; // place i of the list is element i - 1
    int32_t count_ = 0;
};

// Owning list of scene objects.
class DBObjectListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(DBObjectListClass)
public:
    DBObjectListClass();
    DBObjectClass* Item(int32_t index) const;
    std::string GetIndexText(const std::string& separator) const;
};

void RenumberObjectList(ObjectListClass& list);

// Set of references kept in ascending address order; never owns its items.
class ObjectSetClass : public TObject {
    ZV_DECLARE_CLASS(ObjectSetClass)
public:
    ObjectSetClass() = default;
    ~ObjectSetClass() override;
    ObjectSetClass(const ObjectSetClass&) = delete;
    ObjectSetClass& operator=(const ObjectSetClass&) = delete;

    ClassRef ItemClass = &TObject::Class;

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
    virtual void Clear();
    void Add(TObject* item);
    bool Contains(const TObject* item) const { return IndexOf(item) != 0; }
    int32_t IndexOf(const TObject* item) const;
    TObject* GetItem(int32_t index) const;
    TObject* operator[](int32_t index) const { return GetItem(index); }
    // The caller must pick a place that keeps the addresses ascending and without duplicates,
    // since IndexOf searches by halving; Add works out that place itself.
    void Insert(int32_t index, TObject* item);
    void SetCapacity(int32_t n);

private:
    void Grow();
    std::vector<TObject*> items_;
    int32_t count_ = 0;
};
