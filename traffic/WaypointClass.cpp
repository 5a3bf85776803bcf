#include "traffic/WaypointClass.h"

ZV_DEFINE_ABSTRACT_CLASS(WaypointClass, DBObjectClass)

WaypointClass::WaypointClass(TObject* owner) : DBObjectClass(owner) {}

void WaypointClass::ExecuteCommands(bool, int32_t, bool, ISupportWaypointCommands*) {}

bool WaypointClass::HasCommandFor(bool, int32_t) {
    return false;
}
