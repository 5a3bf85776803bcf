#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/objectmodel/DBObjectArray.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/ObjectInstanceList.h"
#include "intersections/SignalInterfaces.h"
#include "roads/RoadModel.h"

class RoadClass;
class IntersectionMakeLogClass;
class IntersectionDrivepathClass;
class IntersectionDrivepathListClass;
class TrafficLightsPhaseInputClass;
class TZvPaintBox;
class TrafficPhaseSignalSettingClass;

// One sampled point of a road edge inside an intersection, or a crossing of two such edges.
struct IntersectionPointType {
    // Moved outward by an end extension (first or last record only).
    bool Extended = false;
    ZvPointType Point{0, 0, 0, 1};
    int32_t OtherPart = 0;
    uint8_t OtherSide = 0;
    double Distance = 0;
    double OtherDistance = 0;
};
// 1-based; element 0 stays empty.
using TIntersectionPointsForOneCurve = std::vector<IntersectionPointType>;
// One edge list per road part, 1-based.
using IntersectionPointsListType = std::vector<TIntersectionPointsForOneCurve>;
// 0 left edge, 1 median line, 2 right edge.
using IntersectionPointsListsType = std::array<IntersectionPointsListType, 3>;

// A line across the carriageway, from its outer edge toward the median, where the intersection's surface
// begins.
struct TrimLineType {
    bool Valid = false;
    ZvPointType EdgePoint{0, 0, 0, 1};
    ZvPointType MedianPoint{0, 0, 0, 1};
};

// One approach of an intersection: where a road part begins or ends.
class IntersectionRoadBoundaryClass : public DBObjectClass, public IZvDrivepathSet, public IZvRoadBoundary {
    ZV_DECLARE_CLASS(IntersectionRoadBoundaryClass)
public:
    explicit IntersectionRoadBoundaryClass(TObject* owner);
    ~IntersectionRoadBoundaryClass() override;

    float Distance = 0;
    bool AtRoadEnd = false;
    int32_t BoundaryNumber = 0;
    IntersectionDrivePathPriorityType Priority = IntersectionDrivePathPriorityType::_ippUncontrolled;
    // 0 the left side of the road (seen in its direction), 1 the right.
    std::array<TrimLineType, 2> TrimLines{};
    int32_t ModelIndex = 0;
    // The placed signal models of this approach.
    std::unique_ptr<ObjectInstanceListManagerClass> SignalModels;

    IntersectionDrivePathPriorityType EffectivePriority() const;
    // Every signal model of the approach shows the command on that head.
    void SetSignal(SignalDirectionType direction, SignalCommandType command);
    // Turns the models not yet oriented to face traffic arriving at the approach's entry point of lane 1;
    // an approach without one is an error.
    void OrientSignalModels() override;
    // The same for traffic arriving in that plan direction (x, z).
    void OrientSignalModelsAlong(const ZvPointType& laneDirection);
    // The model angle, in degrees, that faces traffic moving in that direction.
    static double SignalModelAngle(const ZvPointType& laneDirection);
    void ForgetSignalModel(ObjectInstanceClass* instance);
    // Unmarks the models: they no longer need to take themselves out of this approach.
    void ReleaseSignalModels();

    // The widget of this approach's lights, of the project's country, made on first use.
    TrafficLightsPhaseInputClass& PhaseInput();
    bool HasPhaseInput() const { return phaseInput_ != nullptr; }
    // The intersection's drive paths that enter here, in its order; i is 1-based.
    int32_t DrivepathCount() override;
    IZvIntersectionDrivepath* Drivepath(int32_t i);
    bool ContainsDrivepath(const IntersectionDrivepathClass* path) const;
    // The paths entering here whose direction the setting releases under the country's lamps (every
    // direction without useSetting). Does not own them.
    std::unique_ptr<IntersectionDrivepathListClass>
    ReleasedDrivepaths(bool useSetting, TrafficPhaseSignalSettingClass* setting);

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    // Resolves the signal models and marks them, so that a model destroyed later takes itself out.
    void AfterLoad() override;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(DBObjectClass)

    // IZvDrivepathSet
    void Drivepath(int32_t i, IZvIntersectionDrivepath*& path) override { path = Drivepath(i); }
    IZvRoadBoundary* RelatedSet() override { return this; }
    bool Contains(IZvIntersectionDrivepath* path) override;

    // IZvRoadBoundary
    IZvEnumerator* GetSignalModels() override { return SignalModels.get(); }
    IntersectionDrivePathPriorityType EffectivePriority() override;
    void SetPriority(IntersectionDrivePathPriorityType value) override { Priority = value; }

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    std::unique_ptr<TrafficLightsPhaseInputClass> phaseInput_;
};

// The stretch of one road that lies inside an intersection.
class IntersectionRoadClass : public DBObjectClass {
    ZV_DECLARE_CLASS(IntersectionRoadClass)
public:
    explicit IntersectionRoadClass(TObject* owner);
    ~IntersectionRoadClass() override;

    int32_t RoadID = 0;
    RoadClass* Road = nullptr;
    std::unique_ptr<IntersectionRoadBoundaryClass> BoundaryClosestToRoadStart;
    std::unique_ptr<IntersectionRoadBoundaryClass> BoundaryClosestToRoadEnd;

    void Init(RoadClass* road, double distance, int32_t extent);
    void InitFromCrossingEntry(RoadClass* road, double distance, int32_t extent) {
        Init(road, distance, extent);
    }
    void AdoptFrom(const IntersectionRoadClass& other);

    // Side 0 the start boundary, 1 the end boundary; only the low 7 bits of a side are used.
    IntersectionRoadBoundaryClass& Boundary(uint8_t side) const;
    float BoundaryDistance(uint8_t side) const { return Boundary(side).Distance; }
    void SetBoundaryDistance(uint8_t side, float value) { Boundary(side).Distance = value; }
    int32_t ModelIndexAt(uint8_t side) const { return Boundary(side).ModelIndex; }
    void SetModelIndex(uint8_t side, int32_t value) { Boundary(side).ModelIndex = value; }
    bool AtRoadEnd(uint8_t side) const { return Boundary(side).AtRoadEnd; }
    void SetAtRoadEnd(uint8_t side, bool value) { Boundary(side).AtRoadEnd = value; }
    bool TrimLine(uint8_t side, int index, ZvPointType* edge, ZvPointType* median) const;
    void SetTrimLine(uint8_t side, int index, const ZvPointType& edge, const ZvPointType& median);
    void ResetTrimLines();

    bool LanesAt(bool roadSide, uint8_t side, CarriagewayLaneInfoArray& lanes) const;
    bool LaneAt(bool roadSide, uint8_t side, int32_t lane, CarriagewayLaneInfoType& laneInfo) const;
    int32_t LaneCountAt(uint8_t side, bool leftCarriageway) const;
    // The lateral offset of the median's centre at the boundary's station.
    float MedianOffset(uint8_t side) const;
    IntersectionDrivePathPriorityType EffectivePriority(uint8_t side) const {
        return std::as_const(Boundary(side)).EffectivePriority();
    }
    // One terminal per lane into the list (of entry or exit points): entries of forwards traffic at the
    // start boundary and of backwards traffic at the end, exits the other way round.
    void CollectTerminals(DBObjectArrayClass& list, bool forEntries);

    void Renumber() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

private:
    // The road's own lane list for LanesAt and LaneAt; null where they find none.
    const CarriagewayLaneInfoArray* LaneList(bool roadSide, uint8_t side) const;
};

// The road parts of an intersection, 1-based.
class IntersectionRoadsClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(IntersectionRoadsClass)
public:
    explicit IntersectionRoadsClass(TObject* owner);
    ClassRef ElementClass() const override { return &IntersectionRoadClass::Class; }

    IntersectionRoadClass* Item(int32_t i) const;
    int32_t FindRoad(const RoadClass* road, int32_t from) const;
    bool ContainsRoad(const RoadClass* road) const { return FindRoad(road, 1) > 0; }
    bool RoadEndAtBoundary(const RoadClass* road, bool atStart) const;
    bool GetRoadPartRange(const RoadClass* road, int32_t i, double* start, double* end) const;
    void ResetTrimLines();
    void CollectTerminals(DBObjectArrayClass& entries, DBObjectArrayClass& exits);

    // Samples every station of every part into the three lists; intruding ramps, bridges and tunnels
    // are faults in the log.
    void SampleCarriagewayEdges(IntersectionPointsListsType& lists, ZvPointType& min, ZvPointType& max,
                                IntersectionMakeLogClass* log);
    // kind 2 the sidewalk edges, 3 the ground lines, into lists 0 and 2.
    void SampleOuterEdges(IntersectionPointsListsType& lists, int kind, IntersectionMakeLogClass* log);
    // Every part's road draws its plan outline; the box keeps none of their click regions.
    void DrawPlanRoads(TZvPaintBox& box);
};
