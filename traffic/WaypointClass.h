#pragma once
#include <cstdint>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"

// A command trigger at a distance along a lane. Its commands come with the
// traffic subsystem; lanes only ask it to run them.
class WaypointClass : public DBObjectClass {
    ZV_DECLARE_CLASS(WaypointClass)
public:
    explicit WaypointClass(TObject* owner);
    virtual void ExecuteCommands(bool forward, int32_t lane, bool includeLookAt,
                                 ISupportWaypointCommands* receiver);
};
