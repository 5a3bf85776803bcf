#include "traffic/TrafficGeneratorClass.h"

ZV_DEFINE_CLASS(TrafficGeneratorClass, DBObjectClass)

TrafficGeneratorClass::TrafficGeneratorClass(TObject* owner) : DBObjectClass(owner) {}

std::unique_ptr<DBObjectClass> TrafficGeneratorClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                            ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* generator = ZvAs<TrafficGeneratorClass>(copy.get())) generator->enabled = enabled;
    return copy;
}
