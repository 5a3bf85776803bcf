#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/IntersectionBase.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/SignalInterfaces.h"

struct PathCrossingType;
class TrafficControllerClass;
class TrafficPhaseClass;
class TZvPaintBox;
class TZvOpenGL;

// One boundary of a road part as recycling compares it: its road, side, lane counts and place.
struct IntersectionRoadPartSummaryType {
    IntersectionRoadClass* Part = nullptr;
    bool AtStart = true;
    int32_t Entries = 0;
    int32_t Exits = 0;
    ZvPointType Point{0, 0, 0, 1};
    bool Matched = false;
};
// Per road part of an intersection (1-based), the matching road part of its rebuilt twin.
using IntersectionRoadMapType = std::vector<IntersectionRoadClass*>;

// The part of an intersection that traffic uses: the road parts that pass through it and the kind of
// traffic control. Drive paths, entry and exit points and signals join it with the traffic network.
class IntersectionDriveBaseClass : public IntersectionBaseClass, public IZvDrivepathSet {
    ZV_DECLARE_CLASS(IntersectionDriveBaseClass)
public:
    explicit IntersectionDriveBaseClass(TObject* owner);
    ~IntersectionDriveBaseClass() override;

    std::unique_ptr<IntersectionRoadsClass> intersectionRoads;
    std::unique_ptr<IntersectionDrivePathsClass> intersectionDrivepaths;
    std::unique_ptr<IntersectionEntrypointsClass> intersectionEntrypoints;
    std::unique_ptr<IntersectionExitpointsClass> intersectionExitpoints;
    IntersectionTrafficControlType typeOfTrafficControl = IntersectionTrafficControlType::_itcNoSignals;
    // Made when the intersection first becomes signalled (or read); kept while it is not, for a return.
    std::unique_ptr<TrafficControllerClass> trafficController;
    bool HasController() const { return trafficController != nullptr; }
    int32_t ControllerPhaseCount() const;

    IntersectionTrafficControlType TypeOfTrafficControl() const { return typeOfTrafficControl; }
    // Becoming signalled the first time gives the intersection a controller with the default plan.
    void SetTypeOfTrafficControl(IntersectionTrafficControlType value);
    // The controller while the intersection is signalled, else nullptr.
    TrafficControllerClass* SignalController() const;
    // Starts the controller of a signalled intersection (after a scene is read).
    void ResetSignals();
    virtual void DefaultSignalPlan(TrafficControllerClass& controller) = 0;

    int32_t RoadCount() const { return intersectionRoads->GetCount(); }
    void SetRoadCount(int32_t n);
    IntersectionRoadsClass& Roads() override { return *intersectionRoads; }
    bool ContainsRoad(const RoadClass* road) const { return intersectionRoads->ContainsRoad(road); }
    bool GetRoadPartRange(const RoadClass* road, int32_t i, double* start, double* end) const {
        return intersectionRoads->GetRoadPartRange(road, i, start, end);
    }
    bool RoadEndInIntersection(const RoadClass* road, bool atStart) const {
        return intersectionRoads->RoadEndAtBoundary(road, atStart);
    }
    int32_t BoundaryCount() const { return 2 * RoadCount(); }
    IntersectionRoadBoundaryClass& Boundary(int32_t k) const;
    // A road part of that road whose start (end) lies within 1 m of the distance takes the station.
    bool SetFirstRoadSection(const RoadClass* road, int32_t modelIndex, double distance) {
        return SetRoadSection(0, road, modelIndex, distance);
    }
    bool SetFinalRoadSection(const RoadClass* road, int32_t modelIndex, double distance) {
        return SetRoadSection(1, road, modelIndex, distance);
    }
    void AddRoadPartFrom(const IntersectionRoadClass& part);
    // Whether a crossing record of two roads is this intersection seen from the other road.
    bool MatchesCrossing(const PathCrossingType& crossing) const;

    // Recycling: an intersection read from a file takes the geometry of its rebuilt twin and keeps its
    // own drive paths, priorities and signals.
    IntersectionRoadPartSummaryType RoadPartSummary(int32_t i, bool forwards) const;
    bool MatchForRecycling(const IntersectionDriveBaseClass& other, IntersectionRoadMapType& roadMap) const;
    virtual void AdoptFrom(IntersectionDriveBaseClass& rebuilt, const IntersectionRoadMapType& roadMap);
    // What an approach holds of its own, for the rebuilt part (1-based place) of its road and side.
    struct KeptApproach {
        int32_t part = 0;
        uint8_t side = 0;
        IntersectionDrivePathPriorityType priority = IntersectionDrivePathPriorityType::_ippUncontrolled;
        std::vector<ObjectInstanceClass*> models;
    };
    std::vector<KeptApproach> KeptApproaches(const IntersectionDriveBaseClass& rebuilt,
                                             const IntersectionRoadMapType& roadMap) const;
    // An instance that is going away leaves every approach's signal models.
    void ForgetSignalModel(ObjectInstanceClass* instance);
    void MarkRoadsForRebuild();

    void InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                          const std::vector<IntersectionCrossingEntryType>& entries) override;
    void MarkForRemake() override;
    // A new model in place of the surface: the lane curves are draped on it and the shape made again.
    void SetReplacementModel(std::unique_ptr<ModelInstanceClass> instance) override;
    void SetRebuildRequested(bool value) override;
    // Terminals of every lane, one drive path per pair, classified, weighted and related.
    void BuildDrivepaths(IntersectionMakeLogClass* log) override;
    IntersectionEntrypointClass* FirstEntrypoint() const;
    int32_t DrivepathCount() const { return intersectionDrivepaths->GetCount(); }
    int32_t IndexOfDrivepath(const IntersectionDrivepathClass* path) const;
    // Hooks the entry points into the approach lanes and builds the lane curves that cars follow.
    void LinkLanes();
    void UnlinkLanes();
    void RefreshDirections();
    void BuildRelations();
    // What the geometry of each pair of weighted drive paths gave, and the draw points it was taken from.
    struct RelationsMemo {
        struct Path {
            const IntersectionDrivepathClass* path = nullptr;
            uint64_t stamp = 0;
        };
        struct Pair {
            bool known = false;
            bool sameEntry = false, sharedEnd = false;
            bool apart = false;
            bool cross = false, touching = false;
            int32_t side = 0;
            // A shared start's walk: its end; a shared end's: where it starts on either path.
            bool walked = false;
            float a = 0, b = 0;
            uint32_t firstZone = 0, zoneCount = 0;
        };
        // Place of each list place's path among the weighted ones, -1 for the others.
        std::vector<int32_t> slotOf;
        std::vector<Path> paths;
        // slots x slots, this path's row and the other's column.
        std::vector<Pair> pairs;
        std::vector<IntersectionDrivepathClass::Zone> zones;
        // The pair's record when both paths are the ones it was taken from with the same draw points.
        const Pair* Find(int32_t i, const IntersectionDrivepathClass& p, int32_t j,
                         const IntersectionDrivepathClass& q) const;
    };
    // Relations again, the geometry of each pair taken from reuse where its draw points are the same;
    // what the geometry gave goes to record (each may be null).
    void BuildRelations(const RelationsMemo* reuse, RelationsMemo* record);
    void BuildAllLaneCurves(const TTrianglesArray& surface);
    void DrapeLaneCurves();
    void DrapeLaneCurves(const TTrianglesArray& triangles);
    void ClearTraffic();

    void Renumber() override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    // Plan view of the traffic structure: approaches with their stop lines and signal models, the
    // phase-input widgets of a phase, the drive paths. Every element is also a click region.
    static constexpr int32_t EntryArrowClickList = 51;
    static constexpr int32_t StopLineClickList = 53;
    static constexpr int32_t SignalFootprintClickList = 54;
    void DrawPlanSignals(TZvPaintBox& box, IZvDrivepathSet* selection, IZvEnumerator* instances);
    void DrawPlanApproach(IntersectionEntrypointClass& firstEntry, IntersectionEntrypointClass& lastEntry,
                          bool selected, TZvPaintBox& box);
    void DrawPlanPhaseInputs(TZvPaintBox& box, TrafficPhaseClass* phase);
    void DrawPlanPhaseInput(IntersectionEntrypointClass& entry, TZvPaintBox& box, TrafficPhaseClass* phase);
    void DrawPlanDrivepaths(TZvPaintBox& box, IZvDrivepathSet* paths, int32_t flags,
                            IZvDrivepathSet* selection);
    void DrawPlanDrivepath(IntersectionDrivepathClass& path, bool highlighted, IZvDrivepathSet* selection,
                           TZvPaintBox& box);
    // Every boundary's phase-input widget turns its lamps toward the approach, or back.
    void SetPhaseInputOrientation(bool on);
    // Runs of entry points at one boundary, in list order: (first lane-1 entry, last entry).
    std::vector<std::pair<IntersectionEntrypointClass*, IntersectionEntrypointClass*>> Approaches() const;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(IntersectionBaseClass)

    // IZvDrivepathSet: the intersection's drive paths
    int32_t DrivepathCount() override { return intersectionDrivepaths->GetCount(); }
    void Drivepath(int32_t i, IZvIntersectionDrivepath*& path) override;
    IZvRoadBoundary* RelatedSet() override { return nullptr; }
    bool Contains(IZvIntersectionDrivepath* path) override;

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    // IZvIntersection for plug-ins. A face of its own: the interface's SignalController and the class's
    // answer different types under one name.
    class PlugInFace final : public IZvIntersection {
    public:
        explicit PlugInFace(IntersectionDriveBaseClass& x) : x_(x) {}
        TObject* GetObject() override { return x_.GetObject(); }
        IZvProject* GetProject() override { return x_.GetProject(); }
        TObject* GetOwner() override { return x_.GetOwner(); }
        int32_t QueryInterface(const TGUID& iid, void** obj) override { return x_.QueryInterface(iid, obj); }
        int32_t _AddRef() override { return 1; }
        int32_t _Release() override { return 1; }
        void SetPhaseInputOrientation(bool on) override { x_.SetPhaseInputOrientation(on); }
        void RenderViewToPaintBox(TZvPaintBox* box, TZvOpenGL* view, bool render) override {
            x_.RenderViewToPaintBox(box, view, render);
        }
        void DrawPlanSignals(TZvPaintBox* box, IZvDrivepathSet* selection, IZvEnumerator* instances) override;
        void DrawPlanPhaseInputs(TZvPaintBox* box, TrafficPhaseClass* phase) override;
        void DrawPlanDrivepaths(TZvPaintBox* box, IZvDrivepathSet* paths, int32_t flags,
                                IZvDrivepathSet* selection) override;
        IZvTrafficController* SignalController() override;
        IntersectionTrafficControlType TypeOfTrafficControl() override { return x_.TypeOfTrafficControl(); }
        void SetTypeOfTrafficControl(IntersectionTrafficControlType value) override {
            x_.SetTypeOfTrafficControl(value);
        }

    private:
        IntersectionDriveBaseClass& x_;
    };
    PlugInFace plugInFace_{*this};

    // From the relations of the last drive-path build to the lanes' linking, which relates them again.
    std::unique_ptr<RelationsMemo> relationsMemo_;

    bool SetRoadSection(uint8_t side, const RoadClass* road, int32_t modelIndex, double distance);
    IntersectionRoadClass& OlderFilePart(const ImportIndexList& indices);
};
