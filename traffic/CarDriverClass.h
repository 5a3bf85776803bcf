#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/helpers/StringRingBuffer.h"
#include "foundation/objectmodel/ClassInfo.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "foundation/plugins/PluginInterfaces.h"

class CarInstanceClass;
class CarDriverClass;
class DrivingCurveDetailsClass;
struct CrossingRelationsTable;

// Lets a plug-in pick the route at a pathfinder; a route index of 0 leaves the choice to the driver.
using CarDriverRouteChoiceEvent =
    std::function<void(CarDriverClass* driver, IZvPathfinder* pathfinder, int32_t& route)>;

// Writes every driver's trace lines into its log ring. Off unless a developer switches it on.
extern std::atomic<bool> TrafficTraceEnabled;

// The model that drives one traffic car along its chain of lane curves. Runs inside the traffic step;
// the user-interface thread only reads it through the queries, which take the spin lock.
class CarDriverClass : public TObject {
    ZV_DECLARE_CLASS(CarDriverClass)
public:
    CarDriverClass(TObject* car, float startDistance, IZvDrivableCurve* curve);
    ~CarDriverClass() override;
    CarDriverClass(const CarDriverClass&) = delete;
    CarDriverClass& operator=(const CarDriverClass&) = delete;

    // Driver states, the kind of the route entry the car is on.
    static constexpr uint8_t _onRoad = 0, _inTransition = 1, _inIntersection = 2, _noSpeedRule = 3,
                             _mustStop = 4;

    // What a walk along a queue reads of every car it passes, in one cache line: the queue links ([0] on
    // the current curve, [1] on the second curve), the curves, the distance, the extents, the speeds and
    // the crossing flags.
    alignas(64) CarDriverClass* carAhead[2] = {nullptr, nullptr};

private:
    IZvDrivableCurve* linkedCurve_[2] = {nullptr, nullptr};
    // The car's model is fixed for its whole drive.
    float frontExtent_ = 0, rearExtent_ = 0;

public:
    float distanceAlongPath = 0;
    // Read by the user-interface thread while the step writes it.
    std::atomic<float> p_speed{0};
    float p_accel = 0;
    uint8_t givingWay = 0;
    // In a crossing and past the point where it could still stop or give way: it goes through.
    uint8_t committed = 0;
    CarDriverClass* carBehind[2] = {nullptr, nullptr};

    CarDriverRouteChoiceEvent OnChooseRoute;
    alignas(4) std::atomic<int32_t> spinLock{0};
    // Read by the user-interface thread when it frees finished cars.
    std::atomic<uint8_t> Finished{0};
    CarInstanceClass* Car = nullptr;
    float StartSpeed = 0;
    float p_targetSpeed = 0;
    // The step's own; after every move the body and aim points are the points it published. The front
    // point is the car's place on its path; the body point where its model stands, the front point but for
    // a car carried by two points of its path (see DoPhysics).
    ZvPointType frontPoint, bodyPoint, aimPoint, bodyDirection;
    std::atomic<float> BankAngle{0};
    DrivingCurveDetailsClass* previousEntry = nullptr;
    DrivingCurveDetailsClass* currentEntry = nullptr;
    DrivingCurveDetailsClass* lastEntry = nullptr;
    double speedCheckTimer = 0;
    std::atomic<uint8_t> DriverState{_onRoad};
    uint8_t indicatorCancelArmed = 0;
    float steeringAngle = 0;
    float steeringExtreme = 0;
    IZvDrivableCurve* secondCurve = nullptr;
    std::unique_ptr<StringRingBufferClass> log;
    std::string Name;
    uint8_t debug = 0;
    uint8_t ShowName = 0;

    // Asks for the driver's lines ahead of its move (see MovingObjectInstanceClass::PrefetchLinks).
    void PrefetchForStep() const {
        const char* bytes = reinterpret_cast<const char*>(this);
        for (size_t at = 0; at < sizeof(CarDriverClass); at += 64)
            __builtin_prefetch(bytes + at);
    }

    // Following and physics
    void Move(double dT);
    void DoPhysics(double dT);
    // A vehicle without a wheel base rides on two points of its path about the middle of its model, as
    // a railway car on its bogies, with a wheel base taken from its length: sets the body and aim points.
    // False for a car without a model length (it looks 3 m ahead).
    bool CarryOnTwoPathPoints();
    void SpeedCheck();
    void SetSpeedLimit(int32_t kmh);
    float GapTime(bool useAcceleration, float gap);
    static float DecelerationToStop(float speed, float targetSpeed, float distance);
    CarDriverClass* FindVehicleInFront(float& distance);
    // A car whose transition ends on another lane's curve follows the cars of that lane that are ahead of
    // it short of the join, and gives way, at the line where the two lanes come too close to pass, to
    // those that would reach it before it has joined.
    CarDriverClass* FindCarAheadOnJoinedLane(float& distance);
    void GiveWayOnJoinedLane();
    float MergeLine();
    void CheckForOnRoadCollision();
    void ApplyFuzzyRules(bool useAcceleration, float deltaSpeed, float gap);

    // Queues on the lane curves
    // Inline: every walk along a queue asks these of every car it passes.
    int32_t CurveLinkIndex(IZvDrivableCurve* curve) const {
        if (curve && curve == linkedCurve_[0]) return 0;
        if (curve && curve == linkedCurve_[1]) return 1;
        NotLinkedTo();
    }
    float DistanceOnCurve(IZvDrivableCurve* curve) {
        return CurveLinkIndex(curve) == 0 ? distanceAlongPath : DistanceOnSecondCurve(curve);
    }
    CarDriverClass* NextCarOn(IZvDrivableCurve* curve) const { return carAhead[CurveLinkIndex(curve)]; }
    void SetCarAheadOn(IZvDrivableCurve* curve, CarDriverClass* driver);
    void SetCarBehindOn(IZvDrivableCurve* curve, CarDriverClass* driver);
    void LinkIntoCurve(IZvDrivableCurve* curve, int32_t linkSet, float distance);
    void UnlinkFromCurve(IZvDrivableCurve* curve, int32_t linkSet);
    // Walks the queue ahead of this driver (which must have no car behind); returns the last car and the
    // last unfinished one.
    void CheckDriverOrder(CarDriverClass*& last, CarDriverClass*& lastUnfinished);

    // Read by the user-interface thread
    bool IsInTunnel();
    double GetRoadLength();
    double GetRoadDistance();
    std::string GetRoadName();
    int32_t GetLane();
    bool IsForward();
    bool IsInIntersection() const { return DriverState.load() == _inIntersection; }
    int32_t GetSpeedKmh() const;

    // Routes, transitions and intersections
    // Moves (commit) or looks (else) the distance along the route; fills only the results asked for. A
    // look may bring its own interval hint, so that it does not move the one the car's own position keeps.
    void Advance(ZvPointType* point, ZvPointType* direction, bool commit, float* curveSpeed, float distance,
                 int32_t* hint = nullptr);
    DrivingCurveDetailsClass* ChooseRoute(IZvPathfinder* pathfinder);
    DrivingCurveDetailsClass* AppendRouteEntry(IZvDrivableCurve* curve, uint8_t kind,
                                               IZvPathfinder* nextPathfinder, bool lookUpEnd, float end,
                                               float start);
    void CheckIntersection();
    IZvDrivableCurve* FindTransitionTarget();
    void CompleteLaneTransition();
    void FreePreviousEntry();
    // The lanes, crossings and pathfinders are about to be made again: the car leaves every queue, drops
    // its route and is finished. Not on the traffic worker.
    void LeaveLaneNetwork();
    bool SameIntersection(CarDriverClass* other);
    DrivingCurveDetailsClass* TruncateRouteAfter(DrivingCurveDetailsClass* entry);
    DrivingCurveDetailsClass* AccountForPathfinderAheadDisplaced(float delta);
    DrivingCurveDetailsClass* AccountForPathfinderBehindDisplaced(float delta);

    // The points published for drawing, copied under their lock: the step writes them while the
    // user-interface thread draws.
    ZvPointType GetFrontPoint() const;
    ZvPointType GetAimPoint() const;
    void SetPoints(const ZvPointType& front, const ZvPointType& aim);
    // Both points under one lock.
    void GetPoints(ZvPointType& front, ZvPointType& aim) const;

    // The curve each link set is in, nil while not queued there.
    IZvDrivableCurve* LinkedCurve(int32_t linkSet) const { return linkedCurve_[linkSet]; }

private:
    struct RouteLock {
        std::atomic<int32_t>& lock;
        explicit RouteLock(std::atomic<int32_t>& l);
        ~RouteLock();
    };
    // The check inline: a step passes hundreds of trace points per car, nearly always with tracing off.
    template <typename... Args> void Trace(const char* format, Args... args) {
        if (debug || TrafficTraceEnabled.load(std::memory_order_relaxed)) TraceOut(format, args...);
    }
    void TraceOut(const char* format, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] static void NotLinkedTo();
    float DistanceOnSecondCurve(IZvDrivableCurve* curve);
    // Without the cars to let by on a joined lane when letCarsBy is false: what another car asks, so that
    // two cars never let each other by.
    CarDriverClass* FindVehicleInFront(float& distance, bool letCarsBy);
    bool KeepsBehind(CarDriverClass* other);
    // The curve this car's transition ends on, when another; the car's place on it.
    IZvDrivableCurve* JoinedCurve() const;
    float PlaceOnJoinedCurve();
    bool PastMergeLine();
    float FrontExtent() const { return frontExtent_; }
    float RearExtent() const { return rearExtent_; }
    // Leaves both queues and frees the whole chain: the route has ended.
    void DropRoute();
    void FreeChainFrom(DrivingCurveDetailsClass* entry);
    void StartIntersectionIndicator();
    // Brakes to stay out of every conflict zone of the curve that a car of the other path is in or, while
    // this car can still give way, that a car which can no longer stop is bound for.
    void KeepOutOfOccupiedZones(const CrossingRelationsTable& table, bool canGiveway);
    // Whether the front reaches into a zone of the curve that starts at or beyond the line.
    bool NoseInZoneBeyond(const CrossingRelationsTable& table, float line, float front);
    // The relations of the entry's curve: held by our own curves, else read into the given table.
    static const CrossingRelationsTable& RelationsOf(DrivingCurveDetailsClass* entry,
                                                     IZvDrivableIntersectionCurve& curve,
                                                     CrossingRelationsTable& read);
    void LinkIntoTransitionTarget(float newPosition);
    // The route of a pathfinder whose first segment lies on the curve; nil when none does.
    static IZvPathProbability* RouteOnto(IZvPathfinder* pathfinder, IZvDrivableCurve* curve,
                                         PathDefinitionType& segment);
    void Probe(float distance, ZvPointType& point);
    // The i-th look ahead of the speed check, which comes back about the same distance ahead each time.
    float ProbeCurveSpeed(int32_t i, float distance);
    static void Sample(DrivingCurveDetailsClass* entry, float distance, ZvPointType* point,
                       ZvPointType* direction, float* curveSpeed, int32_t* hint = nullptr);
    float GetRoadDistanceUnlocked();

    // The first car of the curve's queue at or beyond the distance, other than this driver.
    CarDriverClass* FirstCarAtOrBeyond(IZvDrivableCurve* curve, float from);
    // A walk up a queue to a distance starts from the car that the last walk to that distance found,
    // not from the rearmost car: the queue of a long road can hold hundreds of cars behind the crossing
    // a walk starts at. The rearmost car of a queue holds its marks (for each of its link sets) and hands
    // them on as cars join and leave, so every mark is a car of that queue.
    struct QueueMarksType {
        static constexpr int32_t kCount = 16;
        float from[kCount] = {};
        CarDriverClass* car[kCount] = {};
        int32_t next = 0;
    };
    std::unique_ptr<QueueMarksType> queueMarks_[2];
    // This driver has just become the rearmost car of the curve: the marks come from the car ahead.
    void TakeQueueMarks(IZvDrivableCurve* curve, int32_t linkSet);
    // This driver has just left the curve's queue.
    void HandOnQueueMarks(IZvDrivableCurve* curve, int32_t linkSet, CarDriverClass* behind,
                          CarDriverClass* ahead);
    // Where each look ahead of the speed check found its interval last time (any value is safe).
    int32_t probeHints_[6] = {-1, -1, -1, -1, -1, -1};
    struct MergeLineKey {
        IZvDrivableCurve *curve = nullptr, *joined = nullptr;
        float start = 0, end = 0;
        bool operator==(const MergeLineKey&) const = default;
    };
    MergeLineKey mergeLineKey_;
    float mergeLine_ = 0;
    mutable std::mutex pointLock_;
    ZvPointType publishedFront_, publishedAim_;
};
