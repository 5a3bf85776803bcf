#pragma once
#include "foundation/objectmodel/DBObject.h"

// The automatic flight of the camera. Its flight sequence comes with the traffic issue; the project
// owns one and a scene may replace it ("pilot").
class PilotClass : public DBObjectClass {
    ZV_DECLARE_CLASS(PilotClass)
public:
    using DBObjectClass::DBObjectClass;
};
