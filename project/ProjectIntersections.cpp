#include <exception>
#include <memory>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionTycoon.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"

int32_t ProjectClass::GetIntersectionCount() const {
    return intersections ? intersections->GetCount() : 0;
}

IntersectionBaseClass* ProjectClass::GetIntersection(int32_t i) const {
    if (i < 1 || i > GetIntersectionCount()) throw ERangeError();
    return intersections->Intersection(i);
}

bool ProjectClass::IsRoadEndInIntersection(const RoadClass* road, bool atStart) const {
    return intersections && intersections->IsRoadEndInIntersection(road, atStart);
}

bool ProjectClass::SetFirstRoadSection(const RoadClass* road, int32_t station, double distance) {
    return intersections && intersections->SetFirstRoadSection(road, station, distance);
}

bool ProjectClass::SetFinalRoadSection(const RoadClass* road, int32_t station, double distance) {
    return intersections && intersections->SetFinalRoadSection(road, station, distance);
}

bool ProjectClass::ImportIntersectionField(const std::string& name, const ImportIndexList& indices,
                                           ImportVariantClass& value) {
    if (name == "intersection.size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxListSize) throw ERangeError();
        intersections->SetCount(n);
        return true;
    }
    if (name == "intersection") {
        if (indices.empty() || indices[0] < 1 || indices[0] > MaxListSize) throw ERangeError();
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<IntersectionClass>(object.get())) throw EInvalidCast();
        auto copy = object->Clone(intersections.get(), true, nullptr);
        intersections->SetIntersection(indices[0], static_cast<IntersectionClass*>(copy.release()));
        return true;
    }
    if (name == "intersections") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<IntersectionTycoonClass>(object.get())) throw EInvalidCast();
        static_cast<InterfacedObjectClass*>(object.get())->SetOwner(this);
        intersections.reset(static_cast<IntersectionTycoonClass*>(object.release()));
        return true;
    }
    return false;
}

void ProjectClass::MakeIntersections(IZvProgress* progress) {
    const int32_t count = GetIntersectionCount();
    for (int32_t i = 1; i <= count; ++i) {
        IntersectionBaseClass* intersection = GetIntersection(i);
        if (intersection->IsIgnored()) continue;
        intersection->Make(progress, i, count);
        if (!intersection->MakeSucceeded())
            for (int32_t k = 0; k < intersection->MakeLog->Lines().Count(); ++k)
                DebugLog("Intersection " + std::to_string(i) + ": " +
                         intersection->MakeLog->Lines().Strings[size_t(k)]);
    }
}

void ProjectClass::UpdateGroundVisibility(IZvProgress* progress) {
    if (!terrain) return;
    // The vertex tree is not replaced here: road footprints and intersection ground triangles hold its
    // records; a generation starts with a new one.
    terrain->ResetCellFaces(progress);
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->CutIntoTerrain(nullptr, 0, 0);
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        IntersectionBaseClass* intersection = GetIntersection(i);
        if (intersection->IsIgnored() || !intersection->MakeSucceeded()) continue;
        intersection->CutIntoTerrain(nullptr, 0, 0);
        intersection->TessellateGround();
    }
    terrain->UpdateCoveredFlags();
}
