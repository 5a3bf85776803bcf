#pragma once
#include <cstdint>
#include <string>

#include "foundation/objectmodel/DBObject.h"

// A named, numbered view group; the project's list holds "Default Group" at place 0.
class VisibilityGroupClass : public DBObjectClass {
    ZV_DECLARE_CLASS(VisibilityGroupClass)
public:
    explicit VisibilityGroupClass(TObject* owner);
    VisibilityGroupClass(TObject* owner, int32_t number, const std::string& name);

    int32_t number = 0;
    std::string name;
};
