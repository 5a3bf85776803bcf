#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "intersections/IntersectionDrivepath.h"

namespace intersection_lane_curve {
// Whether a plan point lies so far outside a triangle that the angle-sum test cannot hold it: it
// never answers true where that test finds the point inside. What it needs of the triangle is worked
// out once, for every point tried against it.
class OutsideTest {
public:
    OutsideTest() = default;
    OutsideTest(const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2);
    // With the box already found: the least and greatest of the corners.
    OutsideTest(const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2, double x0, double x1, double z0,
                double z1);
    bool ClearlyOutside(const TPoint2D& p) const {
        return p.x < x0_ || p.x > x1_ || p.y < z0_ || p.y > z1_ || FarBeyondAnEdge(p);
    }
    // The same test without the box, for a point already found in it.
    bool FarBeyondAnEdge(const TPoint2D& p) const {
        for (int32_t i = 0; i < edgeCount_; ++i) {
            const Edge& e = edges_[i];
            // The point's side of the edge, turned so that the far side from the third corner counts up.
            const double point = e.sign * (e.ex * (p.y - e.az) - e.ez * (p.x - e.ax));
            if (point > e.limit) return true;
        }
        return false;
    }

private:
    struct Edge {
        double ax, az, ex, ez, limit, sign;
    };
    double x0_ = 0, x1_ = 0, z0_ = 0, z1_ = 0;
    Edge edges_[3] = {};
    int32_t edgeCount_ = 0;
};

bool ClearlyOutside(const TPoint2D& p, const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2);

// Whether a plan point lies so far inside a triangle that the angle-sum test surely holds it: it never
// answers true where that test finds the point outside. Near an edge, a corner or in a sliver it
// answers false and leaves the point to that test.
bool ClearlyInside(const TPoint2D& p, const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2);
} // namespace intersection_lane_curve

// An intersection's surface triangles sorted into plan cells by their boxes: a point tries only the
// triangles whose box can hold it. Built once for all the lane curves draped on one surface, and held
// in the scene's budget while it lives, since the surface may come from a scene's model.
class SurfacePlanIndex {
public:
    // what names the surface in the budget's refusal.
    SurfacePlanIndex(const TTrianglesArray& triangles, const std::string& what);

    // Calls visit(t) for the triangles whose box holds the plan point, in list order, until it returns
    // true. A point outside a triangle's box is never inside it, so the first holder found is the first
    // of the whole list.
    template <class Visit> void ForEachCandidate(double x, double z, Visit&& visit) const {
        if (side_ == 0 || !(x >= x0_ && x <= x1_ && z >= z0_ && z <= z1_)) return;
        const size_t cell = size_t(Cell(z, z0_, sz_)) * size_t(side_) + size_t(Cell(x, x0_, sx_));
        const uint32_t* a = entries_.data() + cellStart_[cell];
        const uint32_t* const aEnd = entries_.data() + cellStart_[cell + 1];
        // A cell is wider than most of its triangles: their boxes, read from one packed list, pass most of
        // them over before their corners are read.
        const auto offer = [&](uint32_t t) {
            const Box& box = boxes_[t];
            return !(x < box.x0 || x > box.x1 || z < box.z0 || z > box.z1) && visit(size_t(t));
        };
        // Without large triangles the cell's own list is the whole, already in list order.
        if (large_.empty()) {
            for (; a != aEnd; ++a)
                if (offer(*a)) return;
            return;
        }
        const uint32_t* b = large_.data();
        const uint32_t* const bEnd = b + large_.size();
        while (a != aEnd || b != bEnd)
            if (offer((b == bEnd || (a != aEnd && *a < *b)) ? *a++ : *b++)) return;
    }

    // The cheap test of triangle t, one the index holds, for a point ForEachCandidate offered it: the
    // box is passed already.
    bool ClearlyOutsideOffered(size_t t, const TPoint2D& p) const { return outside_[t].FarBeyondAnEdge(p); }
    // Triangle t's signed plan area (0 for none worth the name) and, where it has one, its normal.
    float PlanArea(size_t t) const { return planes_[t].area; }
    // Triangle t's plan area, edge by edge as the shoelace sum takes it: corner 0 to 1, 1 to 2, 2 to 0.
    const std::array<double, 3>& PlanAreaTerms(size_t t) const { return planes_[t].terms; }
    const ZvPointType& Normal(size_t t) const { return planes_[t].normal; }

    // What the index holds in the scene's budget.
    int64_t HeldBytes() const { return memory_.Bytes(); }

private:
    // Monotone in v, so a value inside a box falls in one of the box's cells. Below 1 (and NaN) is the
    // first cell, so truncating is flooring here.
    int32_t Cell(double v, double origin, double scale) const {
        const double at = (v - origin) * scale;
        return at >= side_ - 1 ? side_ - 1 : at >= 1 ? int32_t(at) : 0;
    }

    // Corners are floats, so their least and greatest are exact as floats.
    struct Box {
        float x0, x1, z0, z1;
    };

    double x0_ = 0, x1_ = 0, z0_ = 0, z1_ = 0, sx_ = 0, sz_ = 0;
    int32_t side_ = 0;
    // Each cell's triangles are entries_[cellStart_[c], cellStart_[c + 1]).
    std::vector<uint32_t> cellStart_;
    std::vector<uint32_t> entries_;
    // Triangles whose box spans many cells are listed once here instead of in every cell.
    std::vector<uint32_t> large_;
    // By triangle number, for the indexed triangles only.
    std::vector<Box> boxes_;
    std::vector<intersection_lane_curve::OutsideTest> outside_;
    // Worked out once for all the points that land on each triangle.
    struct Plane {
        float area = 0;
        ZvPointType normal{};
        std::array<double, 3> terms{};
    };
    std::vector<Plane> planes_;
    SceneMemoryHold memory_;
};

// What a car's crossing check reads of an intersection curve, read once for the whole check: the curves
// given way to with the relation to each, the conflicts and the merges, and the intersection the curve
// belongs to.
struct CrossingRelationsTable {
    struct GiveWayType {
        IZvDrivableIntersectionCurve* other = nullptr;
        bool related = false;
        ZvDrivableIntersectionCurveMergeConflictType relation;
    };
    std::vector<GiveWayType> giveWays;
    std::vector<ZvDrivableIntersectionCurveMergeConflictType> conflicts, merges;
    TObject* intersection = nullptr;
    // Through the interface, so that a plug-in's curve is read as our own. Once grown, it allocates
    // nothing.
    void Read(IZvDrivableIntersectionCurve& curve);
};

// The lane curve of a drive path: the copied approach stretch and then the path's own draw points. Hands
// out the path's relations as distances on lane curves.
class IntersectionRoadLaneCurveClass : public RoadLaneCurveClass, public IZvDrivableIntersectionCurve {
    ZV_DECLARE_CLASS(IntersectionRoadLaneCurveClass)
public:
    explicit IntersectionRoadLaneCurveClass(TObject* owner);

    // Distance on this curve of the drive path's start.
    float DistanceOffset = 0;

    IntersectionDrivepathClass* Drivepath() const;
    void SetDistanceOffset(float value) {
        DistanceOffset = value;
        intersection_relations::Changed();
    }
    // The relations as CrossingRelationsTable::Read finds them, read again only after a drive path's
    // relations or lane curve have changed. For the traffic step only: the reading writes.
    const CrossingRelationsTable& HeldRelations() {
        if (heldGeneration_ != intersection_relations::Generation()) ReadHeldRelations();
        return held_;
    }
    void DrapeOnTriangles(const TTrianglesArray& triangles, int32_t firstIndex);
    void DrapeOnTriangles(const TTrianglesArray& triangles, const SurfacePlanIndex& index,
                          int32_t firstIndex);

    std::string RoadName() override { return ""; }
    int32_t LaneAt(float) override { return 0; }
    float RoadDistanceAt(float) override { return 0; }
    bool RoadFlagAt(float) override { return false; }
    float RoadLength() override { return 0; }
    std::unique_ptr<RoadLaneCurveClass> Clone() override;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(InterfacedObjectClass)

    // IZvDrivableCurve, as the road lane curve answers it
    void GetFirstPathfinder(float& distance, IZvPathfinder*& pathfinder) override {
        RoadLaneCurveClass::GetFirstPathfinder(distance, pathfinder);
    }
    void NextPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) override {
        RoadLaneCurveClass::NextPathfinder(foundDistance, pathfinder, distance);
    }
    void PreviousPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) override {
        RoadLaneCurveClass::PreviousPathfinder(foundDistance, pathfinder, distance);
    }
    void PositionAt(ZvPointType& position, double distance) override {
        RoadLaneCurveClass::PositionAt(position, distance);
    }
    void DirectionAt(ZvPointType& direction, double distance) override {
        RoadLaneCurveClass::DirectionAt(direction, distance);
    }
    float CurvatureAt(double distance) override { return RoadLaneCurveClass::CurvatureAt(distance); }
    float CurveSpeedAt(float distance) override { return RoadLaneCurveClass::CurveSpeedAt(distance); }
    float Length() override { return RoadLaneCurveClass::Length(); }
    float BankAngleAt(float distance) override { return RoadLaneCurveClass::BankAngleAt(distance); }
    void* FirstDriver() override { return RoadLaneCurveClass::FirstDriver(); }
    void SetFirstDriver(void* driver) override { RoadLaneCurveClass::SetFirstDriver(driver); }
    void TriggerWaypoints(ISupportWaypointCommands* instance, float fromDistance, float toDistance) override {
        RoadLaneCurveClass::TriggerWaypoints(instance, fromDistance, toDistance);
    }
    void RoadName(std::string& name) override { name = RoadName(); }
    float CurveDistanceAtRoadDistance(float roadDistance) override {
        return RoadLaneCurveClass::CurveDistanceAtRoadDistance(roadDistance);
    }
    bool IsForwards() override { return RoadLaneCurveClass::IsForwards(); }
    int32_t StartLane() override { return RoadLaneCurveClass::StartLane(); }
    int32_t EndLane() override { return RoadLaneCurveClass::EndLane(); }

    // IZvDrivableIntersectionCurve
    IntersectionDrivePathPriorityType Priority() override;
    int32_t SignalState() override;
    float StoppingPoint() override;
    int32_t GiveWayCount() override;
    void GiveWay(int32_t index, IZvDrivableIntersectionCurve*& curve) override;
    bool RelationWith(IZvDrivableIntersectionCurve* curve,
                      ZvDrivableIntersectionCurveMergeConflictType& relation) override;
    int32_t MergeCount() override;
    void Merge(int32_t index, ZvDrivableIntersectionCurveMergeConflictType& merge) override;
    int32_t ConflictCount() override;
    void Conflict(int32_t index, ZvDrivableIntersectionCurveMergeConflictType& conflict) override;
    IntersectionDrivePathDirectionType Direction() override;

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    void ReadHeldRelations();
    CrossingRelationsTable held_;
    uint64_t heldGeneration_ = 0;
};
