#include "traffic/TrafficProfileClass.h"

#include "foundation/objectmodel/Import.h"

ZV_DEFINE_CLASS(TrafficProfileClass, DBObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(TrafficProfileListClass, ObjectListClass)

TrafficProfileClass::TrafficProfileClass(TObject* owner) : DBObjectClass(owner) {}

bool TrafficProfileClass::ImportField(const std::string& fieldName, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (fieldName == "name") {
        name = value.AsString();
        return true;
    }
    return DBObjectClass::ImportField(fieldName, indices, value);
}

TrafficProfileListClass::TrafficProfileListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &TrafficProfileClass::Class;
}

TrafficProfileClass* TrafficProfileListClass::Items(int32_t i) const {
    return static_cast<TrafficProfileClass*>(GetItem(i));
}
