/*
 * Keeps an ordered, 1-based list of references to placed instances and a cursor for walking it.
 * While a scene is read, ImportField fills pending_ with class names and index numbers; AfterLoad
 * looks the pairs up in the owning project and adds the instances it finds. Clone goes the
 * opposite way when references are wanted as indices, turning instances back into pending pairs.
 * Changing the list moves the cursor that Current reads.
 */
#include "intersections/ObjectInstanceList.h"

#include <string>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/instances/ObjectInstance.h"
#include "platform/ZvAssert.h"
// The references resolve through the owning project's instance lists.
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(ObjectInstanceListManagerClass, DBObjectClass)

ObjectInstanceListManagerClass::ObjectInstanceListManagerClass(TObject* owner) : DBObjectClass(owner) {
    instances_.ItemClass = &ObjectInstanceClass::Class;
}

ObjectInstanceListManagerClass::~ObjectInstanceListManagerClass() = default;

void* ObjectInstanceListManagerClass::GetInterface(const TGUID& iid) {
    if (iid == IZvEnumerator::IID) return static_cast<IZvEnumerator*>(this);
    return DBObjectClass::GetInterface(iid);
}

ObjectInstanceClass* ObjectInstanceListManagerClass::Item(int32_t i) const {
    return static_cast<ObjectInstanceClass*>(instances_.GetItem(i));
}

void ObjectInstanceListManagerClass::SetPendingCount(int32_t n) {
    // -1 is allowed because the size is n + 1: -1 gives an empty vector, 0 gives the unused
    // element 0 alone, and 5 gives places 1 to 5.
    if (n < -1 || n > MaxReferences)
        throw ERangeError("Instance reference " + std::to_string(n) + " out of range");
    pending_.resize(static_cast<size_t>(n + 1));
}

void ObjectInstanceListManagerClass::Add(IZvInstance* instance) {
    ZV_ASSERT(instance, "Adding no instance");
    instances_.Add(instance->GetObject());
    cursor_ = instances_.Count();
}

void ObjectInstanceListManagerClass::Clear() {
    instances_.Clear();
    cursor_ = 0;
}

void ObjectInstanceListManagerClass::Remove(ObjectInstanceClass* instance) {
    if (instances_.IndexOf(instance) < 0) return;
    instances_.Remove(instance);
    // The last instance becomes current; when none is left the count is 0 and so is the cursor.
    cursor_ = instances_.Count();
}

void ObjectInstanceListManagerClass::Current(IZvInstance*& item) const {
    item = cursor_ == 0 ? nullptr : static_cast<IZvInstance*>(Item(cursor_));
}

void ObjectInstanceListManagerClass::First(IZvInstance*& item) {
    cursor_ = instances_.Count() > 0 ? 1 : 0;
    Current(item);
}

void ObjectInstanceListManagerClass::Next(IZvInstance*& item) {
    // Past the end the cursor rests at 0, so one more Next starts again at the first.
    ++cursor_;
    if (cursor_ > instances_.Count()) cursor_ = 0;
    Current(item);
}

// Index 0 is refused too, since element 0 is never used, and emptiness is tested first so that
// indices[0] is not read from an empty list. The pending list is then resized to end at this
// index, so references have to arrive in ascending order.
ImportItemType& ObjectInstanceListManagerClass::PendingAt(const ImportIndexList& indices) {
    if (indices.empty() || indices[0] < 1 || indices[0] > MaxReferences)
        throw ERangeError("Instance reference " +
                          (indices.empty() ? std::string("without index") : std::to_string(indices[0])) +
                          " out of range");
    SetPendingCount(indices[0]);
    return pending_[static_cast<size_t>(indices[0])];
}

bool ObjectInstanceListManagerClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                                 ImportVariantClass& value) {
    if (name == "Classname") {
        // The value is converted before PendingAt touches the list, so a conversion that throws
        // leaves the list as it was.
        const std::string className = value.AsString();
        PendingAt(indices).className = className;
    } else if (name == "ExportID") {
        const int32_t number = value.AsInteger();
        PendingAt(indices).exportNumber = number;
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void ObjectInstanceListManagerClass::AfterLoad() {
    if (pending_.empty()) return;
    auto* project = FindOwner<ProjectClass>();
    // Starts at 1, past the unused element. Without a project nothing is looked up, and a
    // reference that finds no instance is skipped.
    for (size_t i = 1; project && i < pending_.size(); ++i) {
        auto* instance = ZvAs<ObjectInstanceClass>(
            project->GetObjectInstance(pending_[i].className, pending_[i].exportNumber));
        if (instance) instances_.Add(instance);
    }
    // Leaves element 0 alone, so a second call finds nothing to add.
    SetPendingCount(0);
}

std::unique_ptr<DBObjectClass>
ObjectInstanceListManagerClass::Clone(TObject* newOwner, bool referencesAsIndices, ClassRef classRef) {
    auto base = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<ObjectInstanceListManagerClass>(base.get());
    ZV_ASSERT(copy, "Clone: not an instance list");
    if (!referencesAsIndices) {
        for (int32_t i = 1; i <= Count(); ++i)
            copy->instances_.Add(Item(i));
        return base;
    }
    // A list copied before its references were resolved (an intersection read from a file is copied
    // into the project's list) hands them on still pending.
    const int32_t unresolved = pending_.empty() ? 0 : static_cast<int32_t>(pending_.size()) - 1;
    // With 3 instances and 2 pending pairs the copy gets 6 elements: 1 to 3 come from the
    // instances, 4 and 5 from the pending pairs, and written ends at 5. More than MaxReferences in
    // total throws.
    copy->SetPendingCount(Count() + unresolved);
    int32_t written = 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        copy->pending_[static_cast<size_t>(i)] = {Item(i)->ClassType()->Name, Item(i)->Index};
        ++written;
    }
    for (int32_t i = 1; i <= unresolved; ++i)
        copy->pending_[static_cast<size_t>(++written)] = pending_[static_cast<size_t>(i)];
    ZV_ASSERT(written == static_cast<int32_t>(copy->pending_.size()) - 1, "Clone: pending references lost");
    return base;
}
