/*
 * Keeps the name and number of a group of road cross-sections. A group is made either blank, to be
 * filled key by key through ImportField, or complete from its number.
 */
#include "scenery/SectionGroupClass.h"

#include "foundation/objectmodel/Import.h"

ZV_DEFINE_CLASS(SectionGroupClass, DBObjectClass)

SectionGroupClass::SectionGroupClass(TObject* owner) : DBObjectClass(owner) {}

SectionGroupClass::SectionGroupClass(TObject* owner, int32_t id)
    : DBObjectClass(owner), name(id == 0 ? "Default Section Group" : "Section Group " + std::to_string(id)),
      ID(id) {}

std::unique_ptr<DBObjectClass> SectionGroupClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    // The base makes the copy; name and number are added here, so the copy carries the same ID as
    // its source.
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* group = ZvAs<SectionGroupClass>(copy.get())) {
        group->name = name;
        group->ID = ID;
    }
    return copy;
}

bool SectionGroupClass::ImportField(const std::string& key, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (key == "name") {
        name = value.AsString();
    } else if (key == "ID") {
        ID = value.AsInteger();
    } else {
        // Other keys, the closing one included, are left to the base and its answer is passed on.
        return DBObjectClass::ImportField(key, indices, value);
    }
    return true;
}
