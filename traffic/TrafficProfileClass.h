#pragma once
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"

// A traffic profile: the mix of cars a generator sends. Its car mix and rates come with the
// traffic issue; it keeps its name so that profiles can be told apart and renamed.
class TrafficProfileClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TrafficProfileClass)
public:
    explicit TrafficProfileClass(TObject* owner);
    std::string name;
    bool ImportField(const std::string& fieldName, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};

class TrafficProfileListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(TrafficProfileListClass)
public:
    explicit TrafficProfileListClass(bool ownsObjects);
    TrafficProfileClass* Items(int32_t i) const;
};
