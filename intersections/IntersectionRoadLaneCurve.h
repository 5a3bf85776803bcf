#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "alignment/lanes/RoadLaneCurve.h"
#include "intersections/IntersectionDrivepath.h"

// The lane curve of a drive path: the copied approach stretch and then the path's own draw points. Hands
// out the path's relations as distances on lane curves.
class IntersectionRoadLaneCurveClass : public RoadLaneCurveClass, public IZvDrivableIntersectionCurve {
    ZV_DECLARE_CLASS(IntersectionRoadLaneCurveClass)
public:
    explicit IntersectionRoadLaneCurveClass(TObject* owner);

    // Distance on this curve of the drive path's start.
    float DistanceOffset = 0;

    IntersectionDrivepathClass* Drivepath() const;
    void SetDistanceOffset(float value) { DistanceOffset = value; }
    void DrapeOnTriangles(const TTrianglesArray& triangles, int32_t firstIndex);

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
};
