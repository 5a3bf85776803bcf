#include "intersections/IntersectionTycoon.h"

#include <memory>

#include "platform/ZvAssert.h"
// The project holds the roads whose builds an intersection that goes away must redo.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

ZV_DEFINE_CLASS(IntersectionTycoonClass, DBObjectArrayClass)

IntersectionTycoonClass::IntersectionTycoonClass(TObject* owner) : DBObjectArrayClass(owner) {}

IntersectionClass* IntersectionTycoonClass::Intersection(int32_t i) const {
    auto* intersection = ZvAs<IntersectionClass>(GetItem(i));
    ZV_ASSERT(intersection, "intersection of the wrong class");
    return intersection;
}

void IntersectionTycoonClass::SetIntersection(int32_t i, IntersectionClass* intersection) {
    std::unique_ptr<DBObjectClass> previous(i >= 1 && i <= GetCount() ? GetItem(i) : nullptr);
    SetItem(i, intersection);
}

bool IntersectionTycoonClass::SetFirstRoadSection(const RoadClass* road, int32_t section, double distance) {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Intersection(i)->SetFirstRoadSection(road, section, distance)) return true;
    return false;
}

bool IntersectionTycoonClass::SetFinalRoadSection(const RoadClass* road, int32_t section, double distance) {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Intersection(i)->SetFinalRoadSection(road, section, distance)) return true;
    return false;
}

bool IntersectionTycoonClass::IsRoadEndInIntersection(const RoadClass* road, bool atStart) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Intersection(i)->RoadEndInIntersection(road, atStart)) return true;
    return false;
}

void IntersectionTycoonClass::DeleteIntersectionsOfRoad(const RoadClass* road, ProjectClass& project) {
    for (int32_t k = GetCount(); k >= 1; --k) {
        IntersectionClass* x = Intersection(k);
        if (!x || !x->ContainsRoad(road)) continue;
        for (int32_t r = 1; r <= project.GetRoadCount(); ++r) {
            RoadClass* other = project.GetRoad(r);
            if (other != road && x->ContainsRoad(other)) other->built = false;
        }
        std::unique_ptr<DBObjectClass> freed(Extract(k));
    }
}
