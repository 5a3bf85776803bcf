#pragma once
#include <memory>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"

// The object a scene file gives for a field, which must be of class T.
template <class T> std::unique_ptr<T> TakeImportedObject(ImportVariantClass& value) {
    std::unique_ptr<DBObjectClass> object = value.AsObject();
    if (!ZvAs<T>(object.get())) throw EInvalidCast();
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

// The same, taken as read into owner's keeping: references it still holds by number stay pending.
template <class T> std::unique_ptr<T> TakeImportedObject(ImportVariantClass& value, TObject* owner) {
    std::unique_ptr<T> object = TakeImportedObject<T>(value);
    static_cast<InterfacedObjectClass*>(object.get())->SetOwner(owner);
    return object;
}
