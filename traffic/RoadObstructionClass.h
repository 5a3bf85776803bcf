#pragma once
#include <memory>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"

// A closure of some lanes of a road. Only the span that its pathfinders
// cover is here yet; the rest comes with the traffic subsystem.
class RoadObstructionClass : public DBObjectClass {
    ZV_DECLARE_CLASS(RoadObstructionClass)
public:
    explicit RoadObstructionClass(TObject* owner);

    double StartObstruction = 0;
    double EndObstruction = 0;
    double LeadIn = 0;
    double LeadOut = 0;

    // The shown state it was last built with.
    bool shownState = false;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

    // Lane closures, merge pathfinders and geometry come with the traffic subsystem; until then an
    // obstruction has none of them, so there is nothing to remove, clear or rebuild.
    virtual void ValidatePlacement() {}
    virtual void RemoveMergePathfinders() {}
    virtual void ClearLaneCurveDrivers() {}
    virtual void InvalidateDisplayList() {}
    virtual bool IsDisplayedInCurrentView() { return shownState; }
    virtual void Rebuild() {
        RemoveMergePathfinders();
        ValidatePlacement();
    }
};

// The obstructions of one road, owned by it.
class RoadObstructionListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(RoadObstructionListClass)
public:
    RoadObstructionListClass();
    RoadObstructionClass* GetItem(int32_t index) const;
};
