#include "scenery/SceneryObjects.h"

#include <stdexcept>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(FlagInstanceClass, ObjectInstanceClass)
ZV_DEFINE_CLASS(RoadModelInstanceClass, ObjectInstanceClass)
ZV_DEFINE_CLASS(CharacterInstanceClass, MovingObjectInstanceClass)
ZV_DEFINE_ABSTRACT_CLASS(CharacterInstanceListClass, ObjectListClass)
ZV_DEFINE_CLASS(PlaneInstanceClass, MovingObjectInstanceClass)

// Placed objects leave the project's arrays as they go, so that no place points at a freed one.
FlagInstanceClass::~FlagInstanceClass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->FlagInstances, this);
}
RoadModelInstanceClass::~RoadModelInstanceClass() {
    if (CurrentProject) CurrentProject->RemovePowerLinesOf(this);
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->RoadModelInstances, this);
}

CharacterInstanceListClass::CharacterInstanceListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &CharacterInstanceClass::Class;
}

void CharacterInstanceClass::Move(int32_t, const MoveTime&) {
    throw std::logic_error("Characters cannot walk in this build");
}
