#include "scenery/SceneryObjects.h"

#include <stdexcept>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(CharacterInstanceClass, MovingObjectInstanceClass)
ZV_DEFINE_ABSTRACT_CLASS(CharacterInstanceListClass, ObjectListClass)
ZV_DEFINE_CLASS(PlaneInstanceClass, MovingObjectInstanceClass)

CharacterInstanceListClass::CharacterInstanceListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &CharacterInstanceClass::Class;
}

void CharacterInstanceClass::Move(int32_t, const MoveTime&) {
    throw std::logic_error("Characters cannot walk in this build");
}
