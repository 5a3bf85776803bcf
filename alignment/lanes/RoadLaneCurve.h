#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "platform/ZvAssert.h"

class RoadClass;
class WaypointClass;

struct RoadLaneCurveWaypointDataType {
    float WaypointDistance = 0;
    WaypointClass* Waypoint = nullptr;
};
using RoadLaneCurveWaypointDataArray = std::vector<RoadLaneCurveWaypointDataType>;

struct RoadLaneCurveDataType {
    ZvPointType Position;
    float Curvature = 0;
    float CurveSpeed = 0;
    float BankAngle = 0;
    float Distance = 0;
    int32_t RoadModelIndex = 0;
    int32_t Lane = 0;
    IZvPathfinder* Pathfinder = nullptr;
    RoadLaneCurveWaypointDataArray Waypoints;
};

// 500 km/h: no limit.
constexpr float LaneCurveNoSpeedLimit = 138.88889f;

// The centre line of one traffic lane. Built on the user-interface thread;
// while traffic runs only the first-driver field changes, so queries take no lock.
class RoadLaneCurveClass : public InterfacedObjectClass, public IZvDrivableCurve {
    ZV_DECLARE_CLASS(RoadLaneCurveClass)
public:
    explicit RoadLaneCurveClass(TObject* owner);
    ~RoadLaneCurveClass() override;
    // Owned by a road or by something of a road (an obstruction's merge curves).
    static std::unique_ptr<RoadLaneCurveClass> CreateOnRoad(TObject* owner, uint8_t forwards);

    // Answered by the owning road; intersection lane curves answer them without a road.
    virtual std::string RoadName();
    virtual int32_t LaneAt(float distance) override;
    virtual float RoadDistanceAt(float distance) override;
    virtual bool RoadFlagAt(float distance) override;
    virtual float RoadLength() override;
    virtual std::unique_ptr<RoadLaneCurveClass> Clone();
    virtual float CurveDistanceAtRoadDistance(float roadDistance) override;

    // Building
    // Room for this many more points, so that adding them allocates once.
    void Reserve(int32_t count);
    void AddPoint(const ZvPointType& point, int32_t lane, float bankAngle, int32_t roadModelIndex);
    void AppendPointOf(const RoadLaneCurveClass& other, int32_t index);
    void PrependPointFrom(const RoadLaneCurveClass& other, int32_t index);
    void MergePoint(int32_t index, const ZvPointType& point, int32_t lane);
    void SetPointHeight(int32_t index, float height) {
        At(index).Position.y = height;
        SampleChanged(index);
    }
    void SetPointBankAngle(int32_t index, float bankAngle) {
        At(index).BankAngle = bankAngle;
        SampleChanged(index);
    }
    void Clear();

    // Point access
    int32_t FirstPointIndex() const { return first_; }
    int32_t LastPointIndex() const { return last_; }
    float PointDistance(int32_t index) const;
    RoadLaneCurveDataType GetPointData(int32_t index) const { return At(index); }
    ZvPointType LastPoint() const;

    // Pathfinder placement
    void SetPathfinderAt(int32_t index, IZvPathfinder* pathfinder, bool link);
    void SetEndPathfinder(IZvPathfinder* pathfinder);
    IZvPathfinder* StartPathfinder() const;
    IZvPathfinder* LastPathfinder() const;
    TObject* DetachLastPathfinder();
    void MovePathfinder(int32_t fromIndex, int32_t toIndex, IZvPathfinder* pathfinder);
    void MovePathfinderToPrevious(int32_t index, IZvPathfinder* pathfinder);
    void MovePathfinderTo(int32_t index, IZvPathfinder* pathfinder);
    int32_t PullPathfinderBack(int32_t index, IZvPathfinder* pathfinder, float maximumDistance);
    void RemoveForeignPathfinders();

    // Waypoints and crossings
    void AddWaypoint(WaypointClass* waypoint, float distance);
    bool CrossesLineAfter(const ZvPointType& linePoint1, const ZvPointType& linePoint2, int32_t startIndex,
                          bool wholeLine, ZvPointType& crossing) const;
    bool CrossesLineBefore(const ZvPointType& linePoint1, const ZvPointType& linePoint2, int32_t startIndex,
                           bool wholeLine, ZvPointType& crossing) const;

    // Interval search: at point lower when upper is -1, else inside (lower, lower + 1).
    // A hint (the caller's last answer, any value) starts the search near it and is set to the interval
    // found; the answer is always the bisection's.
    void FindInterval(double distance, int32_t& lower, int32_t& upper, int32_t* hint = nullptr) const;
    // PositionAt, DirectionAt and CurveSpeedAt from one search, each only where its pointer is set: a
    // moving car asks for them many times a step.
    void SampleAt(double distance, ZvPointType* position, ZvPointType* direction, float* curveSpeed,
                  int32_t* hint = nullptr) const;
    // BankAngleAt from a search that starts at the hint.
    float BankAngleNear(double distance, int32_t& hint) const;
    // DirectionAt at point index's own distance.
    void DirectionAtPoint(int32_t index, ZvPointType& direction);

    // IInterface and IZvObject, answered once for both bases
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return InterfacedObjectClass::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    TObject* GetObject() override { return InterfacedObjectClass::GetObject(); }
    IZvProject* GetProject() override { return InterfacedObjectClass::GetProject(); }
    TObject* GetOwner() override { return InterfacedObjectClass::GetOwner(); }

    // IZvDrivableCurve
    void GetFirstPathfinder(float& distance, IZvPathfinder*& pathfinder) override;
    void NextPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) override;
    void PreviousPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) override;
    void PositionAt(ZvPointType& position, double distance) override;
    void DirectionAt(ZvPointType& direction, double distance) override;
    float CurvatureAt(double distance) override;
    float CurveSpeedAt(float distance) override;
    float Length() override;
    float BankAngleAt(float distance) override;
    void* FirstDriver() override { return firstDriver_; }
    void SetFirstDriver(void* driver) override { firstDriver_ = driver; }
    void TriggerWaypoints(ISupportWaypointCommands* instance, float fromDistance, float toDistance) override;
    void RoadName(std::string& name) override { name = RoadName(); }
    bool IsForwards() override { return forwards_ != 0; }
    int32_t StartLane() override;
    int32_t EndLane() override;

protected:
    void* GetInterface(const TGUID& iid) override;
    // Copies points, driver, direction and indices into a fresh curve of the caller's class.
    void CopyInto(RoadLaneCurveClass& target) const;
    RoadClass* Road() const;

private:
    void ComputeCurvature(int32_t index);
    // Inline: every point read and written comes through here.
    const RoadLaneCurveDataType& At(int32_t index) const {
        ZV_ASSERT(index >= 0 && index < static_cast<int32_t>(points_.size()),
                  "lane curve point index out of range");
        return points_[size_t(index)];
    }
    RoadLaneCurveDataType& At(int32_t index) {
        ZV_ASSERT(index >= 0 && index < static_cast<int32_t>(points_.size()),
                  "lane curve point index out of range");
        return points_[size_t(index)];
    }
    // The search's checks of the curve and of the distance asked for.
    void CheckSearch(double distance) const;
    bool FindIntervalNear(double distance, int32_t& lower, int32_t& upper, int32_t& hint) const;
    // Every edit of a point distance from index on ends here, but for AddPoint's, which does the same
    // for the one point it adds.
    void DistancesChanged(int32_t from);
    // And every other edit of a point's position or curve speed. Inline, as every point's edit ends here.
    void SampleChanged(int32_t index) {
        const RoadLaneCurveDataType& p = At(index);
        Sample& sample = samples_[size_t(index)];
        sample.CurveSpeed = p.CurveSpeed;
        sample.Position = p.Position;
        sample.Curvature = p.Curvature;
        sample.BankAngle = p.BankAngle;
    }

    std::vector<RoadLaneCurveDataType> points_;
    // What a moving car asks of each point, again and side by side: the search and the sample read one or
    // two cache lines, not the large point records.
    struct Sample {
        float Distance = 0;
        float CurveSpeed = 0;
        ZvPointType Position;
        float Curvature = 0;
        float BankAngle = 0;
    };
    std::vector<Sample> samples_;
    float InterpolatedValue(double distance, float Sample::*field, int32_t* hint = nullptr) const;
    // No distance falls and none is NaN: only then can a search start anywhere and still find the
    // bisection's answer.
    bool ordered_ = true;
    // Waypoints held by the points.
    int32_t waypointCount_ = 0;
    int32_t first_ = 1;
    int32_t last_ = 0;
    // The distances of the first and last points, beside the indices: every search reads both.
    float firstDistance_ = 0;
    float lastDistance_ = 0;
    void* firstDriver_ = nullptr;
    uint8_t forwards_ = 0;
    double solveRadius_ = 0;
    double solveBankTerm_ = 0;
};

using RoadLaneCurveArray = std::vector<RoadLaneCurveClass*>;

// An owning scene list of lane curves.
class RoadLaneCurveListClass : public DBObjectListClass {
    ZV_DECLARE_CLASS(RoadLaneCurveListClass)
public:
    RoadLaneCurveListClass();
    RoadLaneCurveClass* Item(int32_t index) const;
};
