#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alignment/curves/PiecewiseBezierCurve.h"
#include "foundation/objectmodel/DBObjectArray.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/SurfaceTriangles.h"

class IntersectionDriveBaseClass;
class IntersectionEntrypointClass;
class IntersectionExitpointClass;
class IntersectionTerminalClass;
class IntersectionRoadLaneCurveClass;
class RoadLaneCurveClass;
class SurfacePlanIndex;
class TZvPaintBox;
class IntersectionDrivepathClass;

namespace intersection_relations {
// Counts the changes of any drive path's relations or lane curve, so that what was read of them earlier
// (IntersectionRoadLaneCurveClass::HeldRelations) is known to be stale. Code that edits the relation
// lists other than through the drive path's own functions calls Changed() itself.
void Changed();
uint64_t Generation();
} // namespace intersection_relations

// A zone that two drive paths share, in metres from each path's start.
struct IntersectionDrivepathMergeConflictType {
    IntersectionDrivepathClass* Other = nullptr;
    float ThisStart = 0;
    float ThisEnd = 0;
    float OtherStart = 0;
    float OtherEnd = 0;
};
using IntersectionDrivepathMergeConflictArray = std::vector<IntersectionDrivepathMergeConflictType>;

// One way through an intersection, from an entry point to an exit point, as Bezier pieces in the plan.
class IntersectionDrivepathClass : public PiecewiseBezierCurveClass,
                                   public IZvIntersectionDrivepath,
                                   public IZvPathProbability {
    ZV_DECLARE_CLASS(IntersectionDrivepathClass)
public:
    explicit IntersectionDrivepathClass(TObject* owner);
    ~IntersectionDrivepathClass() override;

    int32_t entrypointID = 0;
    IntersectionEntrypointClass* Entrypoint = nullptr;
    int32_t exitpointID = 0;
    IntersectionExitpointClass* Exitpoint = nullptr;
    bool AngleKnown = false;
    float Angle = 0;
    IntersectionDrivePathDirectionType direction = IntersectionDrivePathDirectionType::_awayFromMedian;
    bool directionAlreadyCalculated = false;
    int32_t weight = 0;
    RoadLaneCurveClass* ExitCurve = nullptr;
    float ExitDistance = 0;
    float StopPoint = 0;
    float userDefinedStoppingPoint = 0;
    bool useUserDefinedStoppingPoint = false;
    std::vector<IntersectionDrivepathClass*> GiveWays;
    IntersectionDrivepathMergeConflictArray Merges;
    IntersectionDrivepathMergeConflictArray Conflicts;
    std::unique_ptr<IntersectionRoadLaneCurveClass> LaneCurve;
    int32_t FirstOwnPoint = 0;
    bool overridePriority = false;
    IntersectionDrivePathPriorityType userPriority = IntersectionDrivePathPriorityType::_ippUncontrolled;
    // Written by the signal controller on the traffic worker while cars read it.
    std::atomic<uint8_t> SignalState{2};

    IntersectionDriveBaseClass* Intersection() const;

    // Geometry and classification
    // What a path takes from its entry or exit point: the same for every path through that point.
    struct TerminalEnd {
        ZvPointType point{}, handle{}, crossing{}, direction{};
        bool crosses = false;
    };
    static TerminalEnd EndAt(const IntersectionTerminalClass& terminal, bool entering, bool drivesOnRight);
    void Build(IntersectionEntrypointClass* entry, IntersectionExitpointClass* exit, const TerminalEnd& from,
               const TerminalEnd& to);
    float HeadingChange();
    void SetDirection(float referenceAngle);
    float Length();
    float StoppingPoint() const;
    IntersectionDrivePathPriorityType EffectivePriority() const;

    // Relations with the other driven paths
    void BeginStopPoint();
    void FinishStopPoint();
    void ClearRelations();
    // The walks of IsNear along this path and another.
    struct WalkHints {
        WalkHints(IntersectionDrivepathClass& path, IntersectionDrivepathClass& other)
            : mine(path), theirs(other) {}
        Walk mine, theirs;
    };
    static bool IsNear(WalkHints& walks, float dThis, float dOther);
    bool CrossesPath(IntersectionDrivepathClass& other, bool& sideFlag);
    void AddGiveWays(IntersectionDrivepathClass& other);
    void MeasureSharedStart(IntersectionDrivepathClass& other);
    void MeasureSharedEnd(IntersectionDrivepathClass& other);
    // The two halves of each: the walk along both paths (geometry only), then its record.
    float WalkSharedStart(IntersectionDrivepathClass& other);
    void RecordSharedStart(IntersectionDrivepathClass& other, float end);
    std::pair<float, float> WalkSharedEnd(IntersectionDrivepathClass& other);
    void RecordSharedEnd(IntersectionDrivepathClass& other, std::pair<float, float> start);
    // A shared start or end is the same stretch walked from either path: once other has measured it
    // with this path, this path takes other's record mirrored (and, for an end, its stop point from it).
    // False when other holds no such record.
    bool MirrorSharedZone(IntersectionDrivepathClass& other, bool sharedEnd);
    void MeasureCrossings(IntersectionDrivepathClass& other);
    // The same, from this path's plan crossings with other (FindIntersections2D) found once for both.
    // touching: the paths do not cross but come nearer than a lane's width (NearestApproach), so the
    // cars on them share a zone all the same.
    void AddGiveWays(IntersectionDrivepathClass& other, bool cross, bool sideFlag, bool touching = false);
    // What the give-way rule reads of a path: the same for every pair it is in.
    struct GiveWayFacts {
        IntersectionDrivePathPriorityType priority{};
        int32_t lanes = 0;
        // Of the scene the path is in: its country's rules.
        bool turnersVariant = false, drivesOnRight = false;
    };
    GiveWayFacts GiveWayFactsOf() const;
    // The same, with the facts of both paths read once for all their pairs.
    void AddGiveWays(IntersectionDrivepathClass& other, bool cross, bool sideFlag, bool touching,
                     const GiveWayFacts& mine, const GiveWayFacts& theirs);
    // Where two paths that do not cross come nearest, when that is nearer than they may pass: one entry,
    // as a crossing, at the two draw points. False (and nothing added) when they stay apart.
    bool NearestApproach(IntersectionDrivepathClass& other, PiecewiseBezierCurve2DIntersectionArray& out);
    // A path's plan box, and the boxes of runs of its draw points in order: the pair tests of all an
    // intersection's paths then look only at the points of runs that can come near.
    struct NearIndex {
        double x0 = 0, x1 = 0, z0 = 0, z1 = 0;
        // Whether every coordinate is finite; else every pair is tried.
        bool finite = true;
        // For the plan crossings and the nearest approach.
        PlanRuns runs;
    };
    NearIndex MakeNearIndex();
    // Whether the paths' plan boxes lie too far apart for any two of their points to be near.
    static bool FarApart(const NearIndex& a, const NearIndex& b);
    bool NearestApproach(IntersectionDrivepathClass& other, const NearIndex& mine, const NearIndex& theirs,
                         PiecewiseBezierCurve2DIntersectionArray& out);
    void MeasureCrossings(IntersectionDrivepathClass& other,
                          PiecewiseBezierCurve2DIntersectionArray crossings);
    // The zone walked out from each crossing (geometry only), one per crossing in their order, which
    // AddConflict then records.
    struct Zone {
        float pLo, pHi, qLo, qHi;
    };
    void WalkCrossingZones(IntersectionDrivepathClass& other,
                           const PiecewiseBezierCurve2DIntersectionArray& crossings,
                           std::vector<Zone>& zones);
    void AddConflict(IntersectionDrivepathClass& other, float pLo, float pHi, float qLo, float qHi);
    int32_t GiveWayCount() const { return int32_t(GiveWays.size()); }
    IntersectionDrivepathClass* GiveWay(int32_t i) const;
    int32_t MergeCount() const { return int32_t(Merges.size()); }
    IntersectionDrivepathMergeConflictType Merge(int32_t i) const;
    int32_t ConflictCount() const { return int32_t(Conflicts.size()); }
    IntersectionDrivepathMergeConflictType Conflict(int32_t i) const;

    // Plan drawing: the pen width follows the path's share of its entry's weight; the stop marks show
    // where cars stop, the user's point clickable.
    void DrawPlanWeighted(TZvPaintBox& box);
    void DrawPlanStopPoints(TZvPaintBox& box);
    static constexpr int32_t StopMarkClickList = 55;

    // The lane curve that cars follow
    bool PrepareLaneCurve();
    void AppendPathPoints();
    void DrapeOnSurface(const TTrianglesArray& triangles, const SurfacePlanIndex& index);
    void ReleaseLaneCurve();
    void ClearTraffic();

    bool GetVertexLocked(int32_t) override { return false; }
    void SetVertexLocked(int32_t, bool) override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(InterfacedObjectClass)

    // IZvIntersectionDrivepath
    bool HasUserPriority() override { return overridePriority; }
    IntersectionDrivePathPriorityType UserPriority() override { return userPriority; }
    void SetOverridePriority(bool value) override { overridePriority = value; }
    void SetUserPriority(IntersectionDrivePathPriorityType value) override { userPriority = value; }

    // IZvPathProbability
    int32_t Weight() override { return weight; }
    int32_t SegmentCount() override { return weight > 0 ? 2 : 0; }
    void GetSegment(int32_t index, PathDefinitionType& segment) override;
    void SetOnlyOneCurve() override;

protected:
    void* GetInterface(const TGUID& iid) override;
};

// The intersection's drive paths, 1-based: entry e and exit x at (e - 1) * X + x.
class IntersectionDrivePathsClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(IntersectionDrivePathsClass)
public:
    explicit IntersectionDrivePathsClass(TObject* owner);
    ClassRef ElementClass() const override { return &IntersectionDrivepathClass::Class; }
    IntersectionDrivepathClass* Item(int32_t i) const;
};

// A list of drive paths that a traffic phase releases; owns them unless told otherwise.
class IntersectionDrivepathListClass : public DBObjectListClass {
    ZV_DECLARE_CLASS(IntersectionDrivepathListClass)
public:
    IntersectionDrivepathListClass();
    IntersectionDrivepathClass* Item(int32_t i) const;
};
