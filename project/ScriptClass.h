#pragma once
#include "foundation/objectmodel/DBObject.h"

// A presentation script of the scene. Its actions and their engine come with the control host;
// the project keeps the scripts it reads.
class ScriptClass : public DBObjectClass {
    ZV_DECLARE_CLASS(ScriptClass)
public:
    using DBObjectClass::DBObjectClass;
};
