#pragma once
#include <cstdint>

#include "foundation/objectmodel/DBObjectArray.h"
#include "intersections/Intersection.h"

class ProjectClass;
class RoadClass;

// The project's intersections of crossing roads, 1-based.
class IntersectionTycoonClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(IntersectionTycoonClass)
public:
    explicit IntersectionTycoonClass(TObject* owner);
    ClassRef ElementClass() const override { return &IntersectionClass::Class; }

    IntersectionClass* Intersection(int32_t i) const;
    // Stores element i; the list owns it from now on and frees what stood there.
    void SetIntersection(int32_t i, IntersectionClass* intersection);
    bool SetFirstRoadSection(const RoadClass* road, int32_t section, double distance);
    bool SetFinalRoadSection(const RoadClass* road, int32_t section, double distance);
    bool IsRoadEndInIntersection(const RoadClass* road, bool atStart) const;
    // Frees every intersection that contains the road; the project's other roads it contained are
    // marked for a new build.
    void DeleteIntersectionsOfRoad(const RoadClass* road, ProjectClass& project);
};
