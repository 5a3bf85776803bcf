/*
 * Keeps object pointers in a vector whose size is the capacity, while count_ says how many leading
 * places are in use; places past the count hold nullptr. Callers count places from 1, the vector
 * from 0. The list keeps the order it is given and, when it owns its objects, deletes what is
 * dropped or replaced, except through Remove. The set instead sorts by address, which lets Add and
 * IndexOf search by halving, and it never deletes.
 */
#include "foundation/objectmodel/ObjectList.h"

#include <algorithm>

#include "foundation/objectmodel/DBObject.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(ObjectListClass, TObject)
ZV_DEFINE_ABSTRACT_CLASS(DBObjectListClass, ObjectListClass)
ZV_DEFINE_ABSTRACT_CLASS(ObjectSetClass, TObject)

static const char* const kListIndexError = "List index out of range error";

// Small capacities grow by 4 or 16 places, larger ones by a quarter: from empty the capacity goes
// 4, 8, 12, 28, 44, 60, 76, 95.
static int32_t GrowDelta(int32_t capacity) { return capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4; }

ObjectListClass::ObjectListClass(bool ownsObjects) : OwnsObjects(ownsObjects) {}

ObjectListClass::ObjectListClass(ObjectListClass&& other) noexcept
    : TObject(), ItemClass(other.ItemClass), OwnsObjects(other.OwnsObjects), items_(std::move(other.items_)),
      count_(other.count_) {
    // The source must end up empty, or its destructor would delete the objects that now belong
    // here.
    other.count_ = 0;
    other.items_.clear();
}

ObjectListClass::~ObjectListClass() { Clear(); }

void ObjectListClass::RangeError() const { throw EListError(kListIndexError); }

void ObjectListClass::Grow() { SetCapacity(std::min<int64_t>(MaxCapacity, int64_t(Capacity()) + GrowDelta(Capacity()))); }

void ObjectListClass::CheckItemClass(const TObject* item) const {
    if (item && !item->InheritsFrom(ItemClass)) throw EListError("Adding object of incorrect class to list");
}

TObject* ObjectListClass::GetItem(int32_t index) const {
    if (index < 1 || index > count_) RangeError();
    return items_[index - 1];
}

void ObjectListClass::SetItem(int32_t index, TObject* item) {
    if (index < 1 || index > count_) RangeError();
    CheckItemClass(item);
    TObject* old = items_[index - 1];
    items_[index - 1] = item;
    // Storing the object already at this place again must not delete it.
    if (OwnsObjects && old != item) delete old;
}

int32_t ObjectListClass::Add(TObject* item) {
    CheckItemClass(item);
    if (count_ == Capacity()) Grow();
    items_[count_++] = item;
    return count_;
}

void ObjectListClass::Insert(int32_t index, TObject* item) {
    if (index < 1 || index > count_ + 1) RangeError();
    CheckItemClass(item);
    if (count_ == Capacity()) Grow();
    // Moves from the back, since the ranges overlap: with A B C and index 2, C goes to place 4,
    // then B to 3, and place 2 is free.
    std::move_backward(items_.begin() + (index - 1), items_.begin() + count_, items_.begin() + count_ + 1);
    items_[index - 1] = item;
    ++count_;
}

void ObjectListClass::Delete(int32_t index) {
    if (index < 1 || index > count_) RangeError();
    TObject* item = items_[index - 1];
    std::move(items_.begin() + index, items_.begin() + count_, items_.begin() + (index - 1));
    items_[--count_] = nullptr;
    // Deleted last, so a destructor that looks at the list finds the gap already closed.
    if (OwnsObjects) delete item;
}

// Hands the object back undeleted even when the list owns its objects, and returns the place it
// had, or -1 when absent.
int32_t ObjectListClass::Remove(TObject* item) {
    int32_t index = IndexOf(item);
    if (index > 0) {
        std::move(items_.begin() + index, items_.begin() + count_, items_.begin() + (index - 1));
        items_[--count_] = nullptr;
    }
    return index;
}

void ObjectListClass::Exchange(int32_t index1, int32_t index2) {
    if (index1 < 1 || index1 > count_ || index2 < 1 || index2 > count_) RangeError();
    std::swap(items_[index1 - 1], items_[index2 - 1]);
}

// The target is the place after the move: A B C D with from 1 and to 3 becomes B C A D. Erasing
// and inserting one element leaves the capacity as it was.
void ObjectListClass::MoveItem(int32_t from, int32_t to) {
    if (from == to) return;
    if (from < 1 || from > count_ || to < 1 || to > count_) RangeError();
    TObject* item = items_[from - 1];
    items_.erase(items_.begin() + (from - 1));
    items_.insert(items_.begin() + (to - 1), item);
}

int32_t ObjectListClass::IndexOf(const TObject* item) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == item) return i + 1;
    return -1;
}

void ObjectListClass::SetCapacity(int32_t n) {
    if (n < count_ || n > MaxCapacity) RangeError();
    items_.resize(static_cast<size_t>(n), nullptr);
}

// Raising the count exposes nullptr places; lowering it drops the tail, deleting it if owned.
// count_ changes only after the loop, so a destructor run here still sees the old count, with
// nullptr in the places already dropped.
void ObjectListClass::SetCount(int32_t n) {
    if (n < 0 || n > MaxCapacity) RangeError();
    if (n > Capacity()) SetCapacity(n);
    if (n < count_) {
        for (int32_t i = n; i < count_; ++i) {
            TObject* item = items_[i];
            items_[i] = nullptr;
            if (OwnsObjects) delete item;
        }
    }
    count_ = n;
}

void ObjectListClass::Clear() {
    // The count goes first, because SetCapacity refuses a capacity below it.
    SetCount(0);
    SetCapacity(0);
}

DBObjectListClass::DBObjectListClass() : ObjectListClass(true) { ItemClass = &DBObjectClass::Class; }

DBObjectClass* DBObjectListClass::Item(int32_t index) const { return static_cast<DBObjectClass*>(GetItem(index)); }

std::string DBObjectListClass::GetIndexText(const std::string& separator) const {
    ZV_ASSERT(ItemClass->InheritsFrom(&DBObjectClass::Class), "GetIndexText: items are not scene objects");
    std::string out;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (i > 1) out += separator;
        out += std::to_string(IndexOrDefault(Item(i), 0));
    }
    return out;
}

// An item that fails the cast stops the run with EInvalidCast, leaving the earlier ones
// renumbered.
void RenumberObjectList(ObjectListClass& list) {
    for (int32_t i = 1; i <= list.Count(); ++i) {
        auto* obj = ZvAs<DBObjectClass>(list.GetItem(i));
        if (!obj) throw EInvalidCast();
        obj->SetIndex(i);
    }
}

// --- sets

ObjectSetClass::~ObjectSetClass() { Clear(); }

void ObjectSetClass::Clear() {
    count_ = 0;
    items_.clear();
    items_.shrink_to_fit();
}

void ObjectSetClass::Grow() {
    int32_t cap = Capacity();
    SetCapacity(static_cast<int32_t>(std::min<int64_t>(ObjectListClass::MaxCapacity, int64_t(cap) + GrowDelta(cap))));
}

void ObjectSetClass::SetCapacity(int32_t n) {
    if (n < count_ || n > ObjectListClass::MaxCapacity) throw ESetError(kListIndexError);
    items_.resize(static_cast<size_t>(n), nullptr);
}

TObject* ObjectSetClass::GetItem(int32_t index) const {
    if (index < 1 || index > count_) throw ESetError(kListIndexError);
    return items_[index - 1];
}

void ObjectSetClass::Insert(int32_t index, TObject* item) {
    if (index < 1 || index > count_ + 1) throw ESetError(kListIndexError);
    if (count_ == Capacity()) Grow();
    std::move_backward(items_.begin() + (index - 1), items_.begin() + count_, items_.begin() + count_ + 1);
    items_[index - 1] = item;
    ++count_;
}

void ObjectSetClass::Add(TObject* item) {
    if (!item) return;
    if (count_ == 0) {
        if (!item->InheritsFrom(ItemClass)) throw ESetError("Adding object of incorrect class to set");
        Insert(1, item);
        return;
    }
    // std::less orders pointers to unrelated objects consistently, which the built-in comparison
    // does not promise.
    auto less = std::less<const TObject*>();
    const TObject* first = items_[0];
    const TObject* last = items_[count_ - 1];
    if (item == first || item == last) return;
    if (!item->InheritsFrom(ItemClass)) throw ESetError("Adding object of incorrect class to set");
    if (less(item, first)) return Insert(1, item);
    if (less(last, item)) return Insert(count_ + 1, item);
    // The item now lies strictly between places lo and hi, and halving keeps it so until they are
    // neighbours. With addresses 10, 20, 30, 40 and item 25, lo becomes 2, hi becomes 3, and the
    // item goes in at place 3.
    int32_t lo = 1, hi = count_, mid = (count_ + 1) / 2;
    while (lo < mid) {
        const TObject* m = items_[mid - 1];
        if (m == item) return;
        if (less(m, item))
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    Insert(hi, item);
}

// Absence is 0 here, not the list's -1. The ends are tested before the loop because it only looks
// at places strictly between lo and hi.
int32_t ObjectSetClass::IndexOf(const TObject* item) const {
    if (count_ == 0 || !item) return 0;
    auto less = std::less<const TObject*>();
    if (less(item, items_[0]) || less(items_[count_ - 1], item)) return 0;
    if (item == items_[0]) return 1;
    if (item == items_[count_ - 1]) return count_;
    int32_t lo = 1, hi = count_, mid = (count_ + 1) / 2;
    while (lo < mid) {
        const TObject* m = items_[mid - 1];
        if (m == item) return mid;
        if (less(m, item))
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    return 0;
}
