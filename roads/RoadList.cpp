// The typed road list and set, and the small operations through which others reach a road.
#include "roads/RoadList.h"

#include "alignment/curves/VerticalCurve.h"
#include "foundation/objectmodel/Errors.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainHeight.h"
#include "traffic/RoadObstructionClass.h"

// Restricts the road containers to RoadClass items and implements small RoadClass operations on
// its obstructions, display lists and first vertical curve. Obstructions and chunks are walked
// from index 1. Alignment changes only clear the built flag here; no model is rebuilt on the spot.
ZV_DEFINE_ABSTRACT_CLASS(RoadListClass, ObjectListClass)
ZV_DEFINE_ABSTRACT_CLASS(RoadSetClass, ObjectSetClass)

RoadListClass::RoadListClass(bool ownsItems) : ObjectListClass(ownsItems) {
    ItemClass = &RoadClass::Class;
}

RoadClass* RoadListClass::GetRoad(int32_t index) const {
    auto* road = ZvAs<RoadClass>(GetItem(index));
    // Callers get a road or an exception, never null.
    if (!road) throw EInvalidCast();
    return road;
}

RoadSetClass::RoadSetClass() {
    ItemClass = &RoadClass::Class;
}

void* RoadClass::GetInterface(const TGUID& iid) {
    // The cast comes before the conversion to void*, so the caller receives the address of the
    // IZvRoad part, which may differ from this.
    if (iid == IZvRoad::IID) return static_cast<IZvRoad*>(this);
    return PathClass::GetInterface(iid);
}

int32_t RoadClass::GetObstructionCount() const {
    return obstructions->Count();
}

RoadObstructionClass* RoadClass::GetObstruction(int32_t index) const {
    return obstructions->GetItem(index);
}

void RoadClass::ResetObstructions() {
    for (int32_t i = 1; i <= obstructions->Count(); ++i)
        obstructions->GetItem(i)->ValidatePlacement();
}

void RoadClass::InvalidateDisplayLists() {
    for (int32_t i = 1; i <= ChunkCount(); ++i)
        chunks[size_t(i)]->InvalidateDisplayList();
    for (int32_t i = 1; i <= obstructions->Count(); ++i)
        obstructions->GetItem(i)->InvalidateDisplayList();
}

void RoadClass::UpdateObstructionsForView() {
    // A road without obstructions keeps its chunk display lists too.
    if (obstructions->Count() == 0) return;
    InvalidateDisplayLists();
    for (int32_t i = 1; i <= obstructions->Count(); ++i) {
        RoadObstructionClass* obstruction = obstructions->GetItem(i);
        if (obstruction->shownState != obstruction->IsDisplayedInCurrentView()) obstruction->Rebuild();
    }
}

void RoadClass::EnsureVerticalCurve() {
    if (verticalCurve) return;
    if (TurningPointCount() < 1) throw ERangeError();
    auto curve = std::make_unique<VerticalCurveClass>(this);
    // Both ends sit 0.5 above the terrain: ground at 12 gives 12.5. With a single turning point
    // both heights are equal.
    curve->InitTwoPoints(Length, TerrainHeightAtPoint(TurningPoints(1)->position) + 0.5,
                         TerrainHeightAtPoint(TurningPoints(TurningPointCount())->position) + 0.5);
    // Stored only once initialised, so a throw above leaves the road without a curve and a later
    // call tries again.
    verticalCurve = std::move(curve);
    RoadThingType thing;
    thing.what = 2;
    thing.sectionIndex = 1;
    // Discards earlier things; element 0 is a placeholder, so the new one gets index 1.
    things.assign(1, RoadThingType{});
    things.push_back(thing);
}

void RoadClass::AlignmentChanged() {
    PathClass::AlignmentChanged();
    built = false;
}
