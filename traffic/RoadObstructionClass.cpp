#include "traffic/RoadObstructionClass.h"

ZV_DEFINE_ABSTRACT_CLASS(RoadObstructionClass, DBObjectClass)

RoadObstructionClass::RoadObstructionClass(TObject* owner) : DBObjectClass(owner) {}
