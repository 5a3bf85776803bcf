#include "scenery/SceneryObjects.h"

#include <stdexcept>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(Tree3DClass, DBObjectClass)
ZV_DEFINE_CLASS(Tree3DInstanceclass, ObjectInstanceClass)
ZV_DEFINE_CLASS(FlagInstanceClass, ObjectInstanceClass)
ZV_DEFINE_CLASS(RoadModelInstanceClass, ObjectInstanceClass)
ZV_DEFINE_CLASS(PowerLineClass, DBObjectClass)
ZV_DEFINE_CLASS(PlaneInstanceClass, MovingObjectInstanceClass)

// Placed objects leave the project's arrays as they go, so that no place points at a freed one.
Tree3DInstanceclass::~Tree3DInstanceclass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->Tree3DInstances, this);
}
FlagInstanceClass::~FlagInstanceClass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->FlagInstances, this);
}
RoadModelInstanceClass::~RoadModelInstanceClass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->RoadModelInstances, this);
}
PowerLineClass::~PowerLineClass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->powerLines, this);
}

void PlaneInstanceClass::Move(int32_t, const MoveTime&) {
    throw std::logic_error("Planes cannot fly in this build");
}

bool PlaneInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                     ImportVariantClass& value) {
    if (name == "FlightpathType") {
        flightPathType = static_cast<uint8_t>(value.AsInteger());
        return true;
    }
    return MovingObjectInstanceClass::ImportField(name, indices, value);
}
