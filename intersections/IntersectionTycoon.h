#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/objectmodel/DBObjectArray.h"
#include "intersections/Intersection.h"

class IZvProgress;
class ObjectListClass;
class RoadClass;

// Intersections taken out of the list for recycling, 1-based (place 0 empty); the array owns them until
// they are recycled or freed.
using TIntersectionArray = std::vector<std::unique_ptr<IntersectionClass>>;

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

    // Empties the list into the array, last element first, each with its lanes released.
    void TakeAllForRecycling(TIntersectionArray& old);
    // Fills the empty list from the roads' crossings (each crossing once, an old intersection near it the
    // template) and merges crossings whose road parts overlap.
    void FindIntersections(const ObjectListClass& roads, const TIntersectionArray& old,
                           IZvProgress* progress);
    void MergeIntersections();
    // Old intersections read from a file take the place of their rebuilt twins; the rest are freed.
    void RecycleIntersections(TIntersectionArray& old);
    // Frees every intersection on the road; their other roads are to be built again.
    void DeleteIntersectionsOfRoad(const RoadClass* road);
    void LinkLanes();
    void InvalidateDisplayLists();
};
