#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "roads/RoadGeometry.h"

// One edge of road surface that an obstruction covers, handed over by the road's chunks.
struct CoveredEdgeType {
    int32_t lane = 0;
    bool leftCarriageway = false;
    ZvPointType a, b;
    float texA[2] = {0, 0};
    float texB[2] = {0, 0};
    TextureClass* texture = nullptr;
};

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
    // Indexed by lane position -12 .. 12 (place lane + 12).
    struct BlockedLanesType {
        std::array<bool, 25> left{};
        std::array<bool, 25> right{};
    } blockedLanes;
    ObstructionDisplayType displayType = ObstructionDisplayType::_DiaplayDefaultHole;
    // Its lane curves and merge pathfinders are built.
    bool lanesBuilt = false;
    // The first and last station whose quads enter and leave it, written by the chunks as they draw.
    int32_t firstCoveredModel = 0;
    int32_t lastCoveredModel = 0;
    // 1-based. A chunk drawn in immediate mode hands its edges over on every draw; an edge the
    // obstruction already holds is not added again, so the list never outgrows the road surface.
    std::vector<CoveredEdgeType> coveredEdges{CoveredEdgeType{}};

    void AddCoveredQuad(const QuadType& quad, const ZvPointType& a, const ZvPointType& b,
                        TextureClass* texture, const float (&texA)[2], const float (&texB)[2]);
    // Drops the covered edges; the road does so when it marks its chunks stale.
    void ClearCoveredEdges() { coveredEdges.resize(1); }
    bool HasBlockedLeftLanes() const;
    bool HasBlockedRightLanes() const;
    // Whether the table of that side holds the lane; lanes outside -12 .. 12 are never blocked.
    bool IsLaneBlocked(bool left, int32_t lane) const;
    // Shown in the view set the user chose (0 shows every set).
    virtual bool IsDisplayedInCurrentView() const;

    // The shown state it was last built with.
    bool shownState = false;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

    // Lane closures, merge pathfinders and geometry come with the traffic subsystem; until then an
    // obstruction has none of them, so there is nothing to remove, clear or rebuild.
    virtual void ValidatePlacement() {}
    virtual void RemoveMergePathfinders() {}
    virtual void ClearLaneCurveDrivers() {}
    // Its own geometry comes with the traffic subsystem; the covered edges are what it holds now.
    virtual void InvalidateDisplayList() { ClearCoveredEdges(); }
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
