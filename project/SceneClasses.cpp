#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/DBObjectArray.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

// Every scene class of the program, registered in one place so that static
// linking drops none. New scene classes are added here.
void RegisterSceneClasses() {
    DBObjectClass::RegisterClass(&DBObjectArrayClass::Class);
    DBObjectClass::RegisterClass(&ProjectClass::Class);
    DBObjectClass::RegisterClass(&ThreeDeeStudioClass::Class);
    DBObjectClass::RegisterClass(&TextureClass::Class);
}
