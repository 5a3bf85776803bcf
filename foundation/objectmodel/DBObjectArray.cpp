/*
 * Manages the owned children of an array object, stored from place 1 with place 0 null. SetCount
 * is the central step: it deletes what lies beyond the new count and creates elements for new
 * places, and the destructor, SetItem, Extract, Clone and "arrayCount" all go through it. On
 * reading, "arrayCount" therefore has to come before "arrayItem", which replaces the element
 * already made for its place.
 */
#include "foundation/objectmodel/DBObjectArray.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/UserMessage.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(DBObjectArrayClass, DBObjectClass)

DBObjectArrayClass::DBObjectArrayClass(TObject* owner) : DBObjectClass(owner) {}

DBObjectArrayClass::DBObjectArrayClass(TObject* owner, ClassRef elementClass) : DBObjectClass(owner) {
    if (elementClass) elementClassRef_ = elementClass;
}

DBObjectArrayClass::~DBObjectArrayClass() {
    // Shrinking to 0 deletes the elements; it creates none, so no virtual call for the element
    // class is made here.
    SetCount(0);
}

void DBObjectArrayClass::SetCount(int32_t n) {
    int32_t c = GetCount();
    if (n == c) return;
    if (n < 0) throw ERangeError();
    for (int32_t i = n + 1; i <= c; ++i) {
        delete Elements[i];
        Elements[i] = nullptr;
    }
    // New places are null first, so a constructor that throws part-way leaves nothing dangling for
    // the destructor.
    Elements.resize(static_cast<size_t>(n) + 1, nullptr);
    if (n > c) {
        ClassRef cls = ElementClassRef();
        ZV_ASSERT(cls && cls->Create, "array element class cannot be created");
        for (int32_t i = c + 1; i <= n; ++i) Elements[i] = static_cast<DBObjectClass*>(cls->Create(this));
    }
}

DBObjectClass* DBObjectArrayClass::GetItem(int32_t index) const {
    // Index 0 passes and answers the empty place.
    if (index < 0 || index > GetCount()) throw ERangeError();
    return Elements[index];
}

void DBObjectArrayClass::SetItem(int32_t index, DBObjectClass* element) {
    if (index < 1) throw ERangeError(); // place 0 stays empty
    if (element && element->Owner() != this) platform::ShowUserMessage("Sorry - array element must have array as parent");
    if (GetCount() < index) {
        // Grown places before index get new elements; index itself gets this one.
        SetCount(index - 1);
        // With 2 elements and index 5, SetCount(4) creates elements 3 and 4, and place 5 is added
        // empty so that no element is made just to be replaced.
        Elements.push_back(nullptr);
    }
    Elements[index] = element;
}

DBObjectClass* DBObjectArrayClass::Extract(int32_t index) {
    int32_t n = GetCount();
    if (index < 1 || index > n) throw ERangeError();
    DBObjectClass* element = Elements[index];
    for (int32_t i = index; i < n; ++i) Elements[i] = Elements[i + 1];
    // Cleared before shrinking: SetCount deletes the last place, which still points to the element
    // just moved down, or to the extracted one when index is n.
    Elements[n] = nullptr;
    SetCount(n - 1);
    return element;
}

void DBObjectArrayClass::Renumber() {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Elements[i]) Elements[i]->SetIndex(i);
    DBObjectClass::Renumber();
}

void DBObjectArrayClass::Export(ExportClass&) {}

std::unique_ptr<DBObjectClass> DBObjectArrayClass::Clone(TObject* newOwner, bool referencesAsIndices, ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* array = ZvAs<DBObjectArrayClass>(copy.get());
    ZV_ASSERT(array, "Clone of an array into a class that is not an array");
    array->elementClassRef_ = elementClassRef_;
    // Drops whatever the constructor put in; the places are then sized empty and filled with
    // clones, each made by its source element's own class. Null places stay null.
    array->SetCount(0);
    array->Elements.resize(Elements.size(), nullptr);
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Elements[i]) array->Elements[i] = Elements[i]->Clone(array, referencesAsIndices, nullptr).release();
    return copy;
}

bool DBObjectArrayClass::ImportField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value) {
    if (name == "arrayCount") {
        int32_t n = value.AsInteger();
        // Checked before SetCount, which creates an object for each new place.
        if (n < 0 || n > MaxFileCount) throw EImportError("invalid file");
        SetCount(n);
        return true;
    }
    if (name == "arrayItem") {
        if (indices.empty()) throw ERangeError();
        int32_t i = indices[0];
        if (i < 1 || i > GetCount()) throw ERangeError(); // place 0 stays empty
        std::unique_ptr<DBObjectClass> element = value.AsObject();
        element->SetOwner(this);
        // The element that "arrayCount" made for this place is nobody else's.
        if (Elements[i] != element.get()) {
            delete Elements[i];
            Elements[i] = element.release();
        }
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

void DBObjectArrayClass::AfterLoad() {
    // The shared part runs first, then the elements in ascending order.
    DBObjectClass::AfterLoad();
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Elements[i]) Elements[i]->AfterLoad();
}
