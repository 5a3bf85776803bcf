#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "models/instances/ObjectInstance.h"
#include "roads/RoadGeometry.h"

class RoadClass;
class IZvTexture;
class TextureClass;
class TZvOpenGL;
class TZvTextureUploader;

// One edge of road surface that an obstruction covers, handed over by the road's chunks. Consecutive
// edges of one side and lane form a strip along the road; a lies on one edge of it, b on the other.
struct CoveredEdgeType {
    int32_t lane = 0;
    bool leftCarriageway = false;
    // Where along the road the edge lies: the quad's station, 0 for its near edge and 1 for its far one.
    int32_t modelIndex = 0;
    uint8_t slot = 0;
    ZvPointType a, b;
    float texA[2] = {0, 0};
    float texB[2] = {0, 0};
    TextureClass* texture = nullptr;
};

// What plug-ins may do with an obstruction.
class IZvRoadObstruction : public IZvDBObject {
public:
    static constexpr TGUID IID{0x3D0B5C71, 0x9E42, 0x4A18, {0xB6, 0x0F, 0x52, 0x7A, 0xC1, 0x3E, 0x88, 0x24}};
    virtual bool SetNameAndPlacement(const std::string& name, double start, double end, double leadIn,
                                     double leadOut) = 0;
    virtual void GetFirstPlacementMessage(std::string& text) = 0;
    virtual bool GetBlockedLane(bool left, int32_t lane) = 0;
    virtual void SetBlockedLane(bool left, int32_t lane, bool blocked) = 0;
    virtual void GetSmallestLaneCounts(int32_t& left, int32_t& right) = 0;
    virtual void SetStart(double value) = 0;
    virtual void SetEnd(double value) = 0;
    virtual void SetLeadIn(double value) = 0;
    virtual void SetLeadOut(double value) = 0;
    virtual void GetName(std::string& name) = 0;
    virtual void SetTexture(IZvTexture* texture) = 0;
    virtual void RebuildObstruction() = 0;

protected:
    ~IZvRoadObstruction() = default;
};

// A closure of some lanes of a road over a stretch: traffic of a closed lane is led along a lead-in
// taper into an open neighbour and back along a lead-out taper; with every lane of a side closed, cars
// stop before it.
class RoadObstructionClass : public ObjectInstanceClass, public IZvRoadObstruction {
    ZV_DECLARE_CLASS(RoadObstructionClass)
public:
    static constexpr int32_t MaxLane = 12;
    static constexpr int32_t VariantCount = 20;
    // Pathfinder kinds of the merge network.
    static constexpr uint8_t kindMergeLane = 0, kindSplitLane = 4, kindClosure = 5, kindStop = 6;

    explicit RoadObstructionClass(TObject* owner);
    ~RoadObstructionClass() override;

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
    // 1-based, sorted by side, lane and place along the road.
    std::vector<CoveredEdgeType> coveredEdges{CoveredEdgeType{}};
    // 0 none yet; negative: stale, recompiled into the same name at the next ordinary draw.
    int32_t displayList = 0;
    // The context that made the list: it is freed there only.
    uint64_t listContext = 0;
    int32_t pickName = 0;

    // The merge and lead-out curves, owned.
    std::unique_ptr<RoadLaneCurveListClass> laneCurves;
    // [side][lane]: side 0 the right lanes, 1 the left ones; lanes 1 .. 12. Owned through pathfinders.
    std::array<std::array<RoadLanePathfinderClass*, MaxLane + 1>, 2> leadInPathfinders{};
    std::array<std::array<RoadLanePathfinderClass*, MaxLane + 1>, 2> closurePathfinders{};
    // Stations of the taper points along increasing distance.
    int32_t leadInStation = 0, closureStartStation = 0, closureEndStation = 0, leadOutStation = 0;
    // 0: the closure spans more than one station gap; 1: one gap; 2: within one gap.
    uint8_t closureClass = 0;
    std::array<bool, VariantCount> placementFault{};
    std::vector<std::string> placementMessages;
    // The shown state it was last built with.
    bool shownState = false;

    std::string GetDescription() override { return Description; }
    void MarkVisible(TZvOpenGL* view) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    RoadClass* Road() const;

    // Placement
    bool HasBlockedLeftLanes() const;
    bool HasBlockedRightLanes() const;
    // Bit 0: a left lane 1 .. 12 is blocked; bit 1: a right one.
    int32_t BlockedSides() const;
    // Whether the table of that side holds the lane; lanes outside -12 .. 12 are never blocked.
    bool IsLaneBlocked(bool left, int32_t lane) const;
    // Shown in the view set the user chose (0 shows every set).
    virtual bool IsDisplayedInCurrentView() const;
    bool PlacementFaultInView() const;
    void GetFirstPlacementMessage(std::string& text) override;
    int32_t StationIndexAt(bool before, double distance) const;
    void ComputeStations();
    virtual void ValidatePlacement();

    // The merge network
    virtual void Rebuild();
    void BuildMergePaths();
    virtual void RemoveMergePathfinders();
    virtual void ClearLaneCurveDrivers();
    // Cars already on the road: those inside a closed lane go, the others choose again at the network.
    void RerouteCars();
    // Cars routed through the network let go of it before it is freed.
    void UnhookCars();
    bool IsLeadIn(IZvPathfinder* pathfinder) const;
    bool IsClosure(IZvPathfinder* pathfinder) const;
    bool IsOwnCurve(IZvDrivableCurve* curve) const;

    // Drawing
    // Keeps the edges of each strip in order along the road, whatever order the chunks draw in; an edge
    // it holds already (a chunk drawn again, or the shared edge of two quads) is not added again.
    void AddCoveredQuad(const QuadType& quad, uint8_t slot, const ZvPointType& a, const ZvPointType& b,
                        TextureClass* texture, const float (&texA)[2], const float (&texB)[2]);
    // Drops the covered edges and marks the list stale; the road does so when it marks its chunks stale.
    virtual void InvalidateDisplayList();
    void Draw(TZvOpenGL& view);
    // The built-in wall and floor pictures of pits, made on first use.
    static TextureClass* WallTexture();
    static TextureClass* FloorTexture();
    // Their names in a rendering context that goes away.
    static void ReleaseBuiltInTextures(TZvTextureUploader& view);

    // IZvRoadObstruction
    bool SetNameAndPlacement(const std::string& name, double start, double end, double leadIn,
                             double leadOut) override;
    bool GetBlockedLane(bool left, int32_t lane) override { return IsLaneBlocked(left, lane); }
    void SetBlockedLane(bool left, int32_t lane, bool blocked) override;
    void GetSmallestLaneCounts(int32_t& left, int32_t& right) override;
    void SetStart(double value) override { StartObstruction = value; }
    void SetEnd(double value) override { EndObstruction = value; }
    void SetLeadIn(double value) override { LeadIn = value; }
    void SetLeadOut(double value) override { LeadOut = value; }
    void GetName(std::string& name) override { name = Description; }
    void SetTexture(IZvTexture* texture) override;
    // A plug-in's rebuild waits for the traffic step, as the program's own rebuilds do.
    void RebuildObstruction() override;
    ZV_FORWARD_IZVDBOBJECT(ObjectInstanceClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    struct Side;
    struct Taper;
    Side SideOf(bool left) const;
    Taper TaperOf(const Side& side) const;
    void RecordForAll(const std::string& message);
    bool CheckSide(bool left);
    void CheckOthers();
    RoadLanePathfinderClass* NewPathfinder(uint8_t kind);
    RoadLaneCurveClass* NewCurve(bool forwards);
    void BuildMergeCurve(const Side& side, int32_t lane, int32_t target, bool split);
    RoadLanePathfinderClass* BuildClosurePathfinder(const Side& side, int32_t lane);
    void BuildStopRoute(const Side& side, int32_t lane);
    void LinkMerges(const Side& side);
    template <class F> void ForEachDriver(F&& f);
    void DrawGeometry(TZvOpenGL& view);

    std::vector<std::unique_ptr<RoadLanePathfinderClass>> pathfinders_;
};

// The obstructions of one road, owned by it.
class RoadObstructionListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(RoadObstructionListClass)
public:
    RoadObstructionListClass();
    RoadObstructionClass* GetItem(int32_t index) const;
};
