#include "traffic/RoadObstructionClass.h"

ZV_DEFINE_CLASS(RoadObstructionClass, DBObjectClass)

RoadObstructionClass::RoadObstructionClass(TObject* owner) : DBObjectClass(owner) {}

std::unique_ptr<DBObjectClass> RoadObstructionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                           ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* obstruction = ZvAs<RoadObstructionClass>(copy.get())) {
        obstruction->StartObstruction = StartObstruction;
        obstruction->EndObstruction = EndObstruction;
        obstruction->LeadIn = LeadIn;
        obstruction->LeadOut = LeadOut;
    }
    return copy;
}

ZV_DEFINE_ABSTRACT_CLASS(RoadObstructionListClass, ObjectListClass)

RoadObstructionListClass::RoadObstructionListClass() : ObjectListClass(true) {
    ItemClass = &RoadObstructionClass::Class;
}

RoadObstructionClass* RoadObstructionListClass::GetItem(int32_t index) const {
    return static_cast<RoadObstructionClass*>(ObjectListClass::GetItem(index));
}
