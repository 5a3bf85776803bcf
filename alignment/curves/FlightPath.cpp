#include "alignment/curves/FlightPath.h"

#include "foundation/objectmodel/Errors.h"

ZV_DEFINE_CLASS(FlightPathClass, PathClass)
const ClassInfo FlightPathListClass::Class{"FlightPathListClass", &ObjectListClass::Class, nullptr};

std::vector<double> FlightPathClass::MarkerDistances() const {
    std::vector<double> result;
    for (int i = 0; i * MarkerSpacing < Length; ++i)
        result.push_back(i * MarkerSpacing);
    return result;
}

FlightPathListClass::FlightPathListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &FlightPathClass::Class;
}

FlightPathClass* FlightPathListClass::Items(int32_t i) const {
    TObject* item = GetItem(i);
    if (item && !item->InheritsFrom(&FlightPathClass::Class)) throw EInvalidCast();
    return static_cast<FlightPathClass*>(item);
}
