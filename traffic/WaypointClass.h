#pragma once
#include <cstdint>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"

class RoadClass;

// A command trigger at a distance along a lane. Its commands come with the
// traffic subsystem; lanes only ask it to run them.
class WaypointClass : public DBObjectClass {
    ZV_DECLARE_CLASS(WaypointClass)
public:
    explicit WaypointClass(TObject* owner);
    // The road it is placed on (not owned) and its distance along it.
    RoadClass* road = nullptr;
    double distance = 0;
    // Whether one of its commands applies to that direction and lane; it has no commands yet.
    virtual bool HasCommandFor(bool forward, int32_t lane);
    virtual void ExecuteCommands(bool forward, int32_t lane, bool includeLookAt,
                                 ISupportWaypointCommands* receiver);
};
