#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "alignment/curves/Path.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "platform/Font.h"
#include "roads/RoadModel.h"

class IZvDrivableCurve;
class IZvProgress;
class OneRoadIntersectionClass;
class ProjectClass;
class RoadChunkClass;
class RoadLanePathfinderClass;
class RoadObstructionClass;
class RoadObstructionListClass;
class TrafficGeneratorClass;
class TZvOpenGL;
class WaypointClass;

// The road's plug-in interface.
class IZvRoad : public IZvDBObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x15, 0x01}};
    virtual void GetName(std::string& name) = 0;
    virtual double GetLength() = 0;
    virtual void ResetObstructions() = 0;

protected:
    ~IZvRoad() = default;
};

// The road of a scene: an alignment with things along it, built into a chain of stations.
class RoadClass : public PathClass, public IZvRoad {
    ZV_DECLARE_CLASS(RoadClass)
public:
    // A longer road would take 10 million steps per 1,000 km to build; it is refused.
    static constexpr double MaxBuildLength = 1000000.0;
    // The change list is sorted by exchange; a road with more things than this is refused.
    static constexpr int32_t MaxBuildThings = 2500;
    // What building a road takes of the scene's memory budget per station: per point of its profile
    // (the station, its chunk quads) and per lane (lane records, lane curve points). What the heap
    // grows by, measured on networks of narrow and of wide roads (about 350 and 480 bytes), with a
    // tenth more for room: a larger charge would refuse real networks.
    static constexpr int64_t StationPointBytes = 400;
    static constexpr int64_t StationLaneBytes = 520;

    explicit RoadClass(TObject* owner);
    ~RoadClass() override;

    RoadModelArrayType models{1};
    // The built model's share of the scene's memory budget; given back when the model is cleared.
    SceneMemoryHold modelMemory;
    TerrainCrossingsType terrainCrossings;
    // Owned; plain arrays from index 0.
    std::vector<std::unique_ptr<RoadLaneCurveClass>> laneCurves;
    std::vector<std::unique_ptr<RoadLanePathfinderClass>> pathfinders;
    std::unique_ptr<RoadObstructionListClass> obstructions;
    int32_t offRampRoadIndex = 0, leftOffRampRoadIndex = 0, rightOffRampRoadIndex = 0;
    int32_t onRampRoadIndex = 0, leftOnRampRoadIndex = 0, rightOnRampRoadIndex = 0;
    // Written by the edge queries, which cars ask from the traffic worker too; NaN until computed.
    std::atomic<double> leftCrossFall{NAN}, rightCrossFall{NAN};
    int32_t storedModelCount = 0;
    std::vector<uint8_t> storedModelState{0}; // 1-based
    std::vector<float> storedModelData{0};    // 1-based
    int32_t displayOrder = 0;
    bool built = false;
    bool offRamp = false;
    bool leftOffRamp = false, rightOffRamp = false;
    RoadClass* offRampRoad = nullptr;
    RoadClass *leftOffRampRoad = nullptr, *rightOffRampRoad = nullptr;
    int32_t offRampAttachStation = 0;
    bool onRamp = false;
    bool leftOnRamp = false, rightOnRamp = false;
    RoadClass* onRampRoad = nullptr;
    RoadClass *leftOnRampRoad = nullptr, *rightOnRampRoad = nullptr;
    int32_t onRampAttachStation = 0;
    std::string offRampFindSection1, offRampFindSection2, onRampFindSection1, onRampFindSection2;
    // The crossings that may become intersections: none on bridges, in tunnels or end to end.
    PathCrossingArray roadCrossings{PathCrossingType{}};
    std::unique_ptr<TrafficGeneratorClass> trafficGeneratorStart;
    std::unique_ptr<TrafficGeneratorClass> trafficGeneratorFinish;
    // The copies of extra sections that double sections fan out; stations refer to them.
    std::vector<std::unique_ptr<SectionClass>> derivedSections;
    // The drawable pieces of the road, owned, 1-based; element 0 stays empty.
    std::vector<std::unique_ptr<RoadChunkClass>> chunks;
    // Where the traffic of each carriageway goes on at the road's end (entered at the other road's
    // start, driving forward), and the road whose station this road's end joins. Not owned.
    struct CarriagewayContinuationType {
        bool continues = false;
        RoadClass* road = nullptr;
    };
    CarriagewayContinuationType leftContinuation, rightContinuation;
    bool endJoins = false;
    RoadClass* joinedRoad = nullptr;
    int32_t joinStation = 0;

    // Highest station index; 0 without a model.
    int32_t ModelCount() const { return static_cast<int32_t>(models.size()) - 1; }

    // Lifecycle
    void Renumber() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;
    std::unique_ptr<TurningPointClass> NewTurningPoint() override { return NewTurningPoint(false); }
    std::unique_ptr<TurningPointClass> NewTurningPoint(bool freeForm);

    // The terrain cut along the lines where the road's slopes meet the ground: each outline pair as one
    // closed outline, into the cells within MaxWidth / grid spacing (+1) cells of each point. The count
    // of cuts runs on from one road to the next and drives the panel's percent.
    int32_t GetTerrainCrossingPointCount() const;
    int32_t CutIntoTerrain(IZvProgress* progress, int32_t total, int32_t count);
    // The cut radius in grid cells.
    int32_t TerrainCutRadius() const;

    // The project the road belongs to, else the current one; nullptr without either.
    ProjectClass* OwningProject() const;

    // Queries on the stations
    bool IsPointOnRoad(const TPoint2D& point) const;
    int32_t FindModelCarriageways(int32_t station, double& leftStart, double& leftEnd, double& rightStart,
                                  double& rightEnd) const;
    virtual void GetCarriagewayEdgeHeights(int32_t station, double& leftStart, double& leftEnd,
                                           double& rightStart, double& rightEnd) const;
    virtual void GetCarriagewayEdgePoints(int32_t station, ZvPointType& leftStart, ZvPointType& leftEnd,
                                          ZvPointType& rightStart, ZvPointType& rightEnd) const;
    virtual void GetCarriagewayEdges2D(int32_t station, TPoint2D& leftStart, TPoint2D& leftEnd,
                                       TPoint2D& rightStart, TPoint2D& rightEnd) const;
    double GetRoadsideHeight(bool leftSide, double distance) const;
    void GetTransitionSpan(int32_t station, int32_t& a, int32_t& b) const;
    // side 0 the left carriageway, 1 the right; lane 1.5 lies halfway between the centres of 1 and 2.
    float GetLaneOffset(int32_t side, double lane, double distance);
    virtual void MarkLaneChanges();
    // The first station from the second on at or beyond distance, and the one before it.
    virtual RoadmodelNeighboursType FindNeighbourModels(double distance);

    // Queries by distance and lateral offset; a distance off either end reads the end stations.
    int32_t GetModelCount() const { return ModelCount(); }
    double GetSurfaceHeight(float distance, double offset) const;
    // The surface point at a lateral offset from the alignment (positive to the left).
    ZvPointType GetPointAtOffset(double distance, double offset) const;
    double GetEdgeOffset(bool leftSide, double distance) const;
    virtual int32_t GetCarriagewayEdgesAt(bool kerbSnap, double distance, double& leftStart, double& leftEnd,
                                          double& rightStart, double& rightEnd, double& leftLanes,
                                          double& rightLanes);
    virtual int32_t GetCarriagewayEdgesAtEx(bool kerbSnap, double distance, double& leftStart,
                                            double& leftEnd, double& rightStart, double& rightEnd,
                                            double& leftLanes, double& rightLanes, double& leftStartHeight,
                                            double& leftEndHeight, double& rightStartHeight,
                                            double& rightEndHeight);
    double GetCrossSlopeAngle(bool rightSide, double distance);
    double CrossSlopeFromEdges(bool rightSide, double leftStart, double leftEnd, double rightStart,
                               double rightEnd) const;
    int32_t GetCarriagewayCount() const;
    int32_t GetLaneCount(bool forward, float distance) const;
    float GetLaneCountChange(int32_t station, bool forward) const;
    bool IsInTransitionAt(float distance) const;
    virtual bool IsInTunnelAt(double distance);
    void GetLanePointAt(int32_t lane, int32_t carriageway, float distance, ZvPointType& point) const;
    int32_t CurveKind() const { return 1; }
    bool DrivesOnRight() const;

    // Lanes and pathfinders
    void BuildLanes();
    void LinkLanes();
    void RelinkLanes();
    void EnableTrafficGenerators();
    void GetEndLaneCurve(bool atStart, int32_t lane, IZvDrivableCurve*& curve, float& distance) const;
    void ResetTraffic();
    void AttachWaypoint(WaypointClass* waypoint);
    void RemovePathfinder(RoadLanePathfinderClass* pathfinder);
    void DetachForeignPathfinders();
    static void NegativeSideLanePosition(double laneOffset, double edgeStart, double edgeEnd,
                                         double startHeight, double endHeight, double& offset,
                                         double& height);
    static void PositiveSideLanePosition(double laneOffset, double edgeStart, double edgeEnd,
                                         double startHeight, double endHeight, double& offset,
                                         double& height);

    // Crossings
    using PathClass::FindRoadCrossings;
    void FindRoadCrossings(IZvProgress* progress, int32_t roadNumber, int32_t roadCount);
    void FindSelfCrossings() override;
    void CheckLastCrossing() override;
    bool IsOnBridgeThingAt(double distance) const;
    bool IsInTunnelThingAt(double distance) const;
    bool IsNearRoadEnd(double distance) const;
    bool SameTurningPoints(const RoadClass& other) const;

    // Obstructions, one-road intersections and the alignment's hooks
    int32_t GetObstructionCount() const;
    RoadObstructionClass* GetObstruction(int32_t index) const;
    void ResetObstructions() override;
    void InvalidateDisplayLists();
    void UpdateObstructionsForView();
    void EnsureVerticalCurve() override;
    void AlignmentChanged() override;

    // Plan drawing: carriageways, the centre line by element kind, turning points and lane-end markers,
    // with click regions owned by the road.
    static constexpr int32_t TurningPointClickList = 2, CentreLineClickList = 60;
    static constexpr int32_t LaneEndClickLists[4] = {20, 21, 22, 23};
    void DrawPlan(TZvPaintBox& box, TurningPointClass* selected) override;
    void DrawPlanCarriageways(TZvPaintBox& box, TColor colour);
    virtual void DrawPlanLaneEndMarkers(TZvPaintBox& box);

    // IZvRoad, with what every scene object answers
    ZV_FORWARD_IZVDBOBJECT(PathClass)
    void GetName(std::string& name) override { name = FriendlyName; }
    double GetLength() override { return Length; }

    // Building
    // The station where a stretch inside an intersection begins (ends), offered to the intersections.
    void OfferOneRoadSectionStart(int32_t station, double distance);
    void OfferOneRoadSectionEnd(int32_t station, double distance);
    void BuildModel(IZvProgress* progress, int32_t roadIndex, int32_t roadCount);
    // Drops the model, its lane records, footprint and terrain outlines: the road answers as unbuilt.
    void ClearModel();
    // Drops the model because the road cannot be built, with the reason (kept until the next build)
    // and a log line.
    void LeaveOut(const std::string& reason);
    // The same for a failure of its build: the reason is what is wrong, not where the program found it.
    void LeaveOut(const std::exception& failure);
    // Why the last build left the road without a model; empty when it did not.
    const std::string& LeftOutReason() const { return leftOutReason_; }
    void BuildChanges(ChangesType& changes);
    bool ApplyChanges(RoadConstructionStatusType& status, ChangesType& changes,
                      TerrainCrossingsType& crossings);
    void CommitStagedSection(RoadConstructionStatusType& status);
    void BuildLaneRecords();
    void BuildFootprint();
    // Rebuilds every chunk from the stations; a road without stations keeps its chunks.
    void BuildChunks();
    int32_t ChunkCount() const { return chunks.empty() ? 0 : static_cast<int32_t>(chunks.size()) - 1; }

    // The road's one-road intersections, owned, 1-based; element 0 stays empty.
    using OneRoadIntersectionArray = std::vector<std::unique_ptr<OneRoadIntersectionClass>>;
    OneRoadIntersectionArray oneRoadIntersections;
    int32_t OneRoadIntersectionCount() const { return int32_t(oneRoadIntersections.size()) - 1; }
    // Each one set up anew from the old one, the old ones handed back for recycling.
    void RecreateOneRoadIntersections(OneRoadIntersectionArray& previous);
    // Each one made; one read from the file that is still the same takes the new one's shape and its
    // place. Then each is cut into the ground and its ground tessellated. previous is emptied.
    void MakeOneRoadIntersections(IZvProgress* progress, OneRoadIntersectionArray& previous);
    // Each one cut into the ground and its ground tessellated again, as after a fresh ground.
    void CutOneRoadIntersections(IZvProgress* progress);

    // Ramps: this road's start (off-ramp) or end (on-ramp) pulled onto its parent's carriageway edge
    // where the parent's lanes end or begin. True when a ramp end moved by more than 0.1 m.
    bool AttachRamps();
    // The outer carriageway edge (lateral x, height) of the section at the road's start or end; false
    // when no section stands there.
    bool StartSectionOuterEdge(TPoint2D& edge) const;
    bool EndSectionOuterEdge(TPoint2D& edge) const;
    void RampAttachPoint(bool leftSide, const TPoint2D& edge, const RoadClass& parent, int32_t station,
                         TPoint2D& point, double& width, double& heightDifference) const;
    bool OffRampSectionsMatch(bool reversed, int32_t station, int32_t count) const;
    bool OnRampSectionsMatch(bool reversed, int32_t station, int32_t count) const;
    void RegisterAsOffRamp(bool left);
    void RegisterAsOnRamp(bool left);
    // Every run of intersection stations offered to the intersections, start and end.
    void RegisterOneRoadIntersections();

    // The stored model ("p_model.*") made into the stations and all that hangs on them. Data that run
    // out, or name a section or road that does not exist, raise a range error.
    void LoadStoredModel(TZvOpenGL* view);
    void ClearStoredModel();

    // Double sections: the state of an extra section laid beside another; its copies belong to the road.
    DoubleSectionStateType MakeDoubleSectionState(SectionClass* extra, SectionClass* other,
                                                  SectionClass* base, float leadIn, float offset);

protected:
    void* GetInterface(const TGUID& iid) override;
    // The lane flags a road's ends and its lane count changes get, by the side traffic keeps to.
    struct LaneChangeFlags {
        RoadModelFlagsType first, firstOther, last, lastOther;
        RoadModelFlagsType leftGrows, leftShrinks, rightGrows, rightShrinks;
    };
    void MarkLaneChangesWith(const LaneChangeFlags& marks);
    // The markers with the neighbouring station and the apex on the side of left- or right-hand traffic.
    void DrawLaneEndMarkersFor(TZvPaintBox& box, bool rightHand);

private:
    std::string leftOutReason_;
    // The station FindNeighbourModels answers (0 with fewer than two stations), with its offset and gap.
    int32_t NeighbourIndex(double distance, float& offset, float& gap) const;
    // The first station at or beyond distance, or 0.
    int32_t StationAtOrBeyond(double distance) const;
    void MergeLaneEnds(std::vector<RoadLaneCurveClass*>& curves, int32_t step, int32_t first, int32_t target,
                       int32_t limit);
    void FreeLinkedPathfinders();
    void FreeLanes();
    void FillStationLanes(int32_t station, bool left);
    void FillTransitionLanes(int32_t a, int32_t b, bool left);
    bool AttachRampEnd(bool offEnd);
    bool RampSectionsMatch(const std::string& first, const std::string& second, bool reversed,
                           const RoadClass& parent, int32_t station, int32_t count) const;
};

// The station lane offset of a station for (side, lane): lane records blended by the fraction.
float StationLaneOffset(const RoadModelType& station, int32_t side, double lane);

namespace road_queries {
// The lanes of a section on one side; 0 without a section.
int32_t SideLaneCount(const SectionClass* section, bool left);
} // namespace road_queries
