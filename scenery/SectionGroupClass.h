#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"

// A named, numbered group of road cross-sections; a section names its group by the number.
class SectionGroupClass : public DBObjectClass {
    ZV_DECLARE_CLASS(SectionGroupClass)
public:
    // As the scene reader makes it: no name, number 0 until the keys arrive.
    explicit SectionGroupClass(TObject* owner);
    // "Default Section Group" for number 0, else "Section Group <number>".
    SectionGroupClass(TObject* owner, int32_t id);

    std::string name;
    int32_t ID = 0;

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
