/*
 * Defines the root class record, whose null parent ends an InheritsFrom walk.
 */
#include "foundation/objectmodel/ClassInfo.h"

const ClassInfo TObject::Class{"TObject", nullptr, nullptr};
