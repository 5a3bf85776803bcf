/*
 * Declares a pathfinder, which is a decision point placed on a lane curve, and the weighted routes
 * it owns. Routes are built through the pathfinder's Add methods and read back through interfaces.
 * Both classes answer _AddRef and _Release with 1, so holding an interface pointer doesn't keep
 * the object alive: a route lasts as long as its pathfinder, and no pointer to it may be used
 * after that.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginInterfaces.h"

class RoadLaneCurveClass;
class RoadLanePathfinderClass;

// What only road lane pathfinders have: their place on a lane curve and their kind.
class IZvRoadLanePathfinder : public IZvPathfinder {
public:
    static constexpr TGUID IID{0xCF68FB01, 0x5006, 0x4D9C, {0x83, 0x2B, 0xFE, 0xC4, 0x82, 0x82, 0x57, 0x29}};
    virtual void SetLocation(RoadLaneCurveClass* curve, int32_t index) = 0;
    virtual uint8_t Kind() = 0;

protected:
    // Protected and not virtual, so outside code can't delete a pathfinder through this interface.
    ~IZvRoadLanePathfinder() = default;
};

// A stretch of one curve, from startDistance to endDistance. The pointers are plain references: a
// segment deletes neither its curve nor the pathfinder it leads to.
struct RoadLanePathSegmentType {
    RoadLaneCurveClass* curve = nullptr;
    float startDistance = 0;
    float endDistance = 0; // 0 = not set
    TObject* nextPathfinder = nullptr;
    uint8_t flag = 0;
};

// One route of a pathfinder: a weight and the stretches of lane it follows.
class RoadLanePathfinderProbabilityClass : public InterfacedObjectClass, public IZvPathProbability {
    ZV_DECLARE_CLASS(RoadLanePathfinderProbabilityClass)
public:
    explicit RoadLanePathfinderProbabilityClass(TObject* owner);

    void AppendSegment(RoadLaneCurveClass* curve, uint8_t flag, float startDistance);
    void AppendSegmentWithEnd(RoadLaneCurveClass* curve, TObject* nextPathfinder, float startDistance,
                              float endDistance, uint8_t flag);
    RoadLanePathSegmentType SegmentData(int32_t index) const;
    void SetSegmentStart(int32_t index, float startDistance);
    void SetWeight(int32_t weight) { weight_ = weight; }

    // IInterface
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return InterfacedObjectClass::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    // IZvPathProbability
    int32_t Weight() override { return weight_; }
    int32_t SegmentCount() override { return static_cast<int32_t>(segments_.size()); }
    void GetSegment(int32_t index, PathDefinitionType& segment) override;
    void SetOnlyOneCurve() override;

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    // Takes an index from 1 to SegmentCount() and asserts on others, so a route without segments
    // has no valid index.
    RoadLanePathSegmentType& Segment(int32_t index);
    int32_t weight_ = 0;
    std::vector<RoadLanePathSegmentType> segments_;
};

// A decision point on a lane curve, holding the routes a vehicle may take from there.
class RoadLanePathfinderClass : public InterfacedObjectClass, public IZvRoadLanePathfinder {
    ZV_DECLARE_CLASS(RoadLanePathfinderClass)
public:
    // kind is stored as given and handed back by Kind(); nothing in this class acts on it.
    RoadLanePathfinderClass(TObject* owner, uint8_t kind);
    // The object model's constructor from an owner alone must not make one.
    static InterfacedObjectClass* CreateInvalid(TObject* owner);
    ~RoadLanePathfinderClass() override;

    RoadLanePathfinderProbabilityClass* NewRoute();
    RoadLanePathfinderProbabilityClass* AddRoute(RoadLaneCurveClass* curve, int32_t weight,
                                                 float startDistance, uint8_t flag);
    // Gives the route's one segment an explicit end and the pathfinder it leads to, where AddRoute
    // leaves the end not set.
    RoadLanePathfinderProbabilityClass* AddRouteToPathfinder(RoadLaneCurveClass* curve,
                                                             TObject* nextPathfinder, float startDistance,
                                                             float endDistance, int32_t weight, uint8_t flag);
    RoadLanePathfinderProbabilityClass* Routes(int32_t index) const;
    // Needs a location from SetLocation with an index of at least 2; otherwise it returns without
    // a change.
    void StepBackOnePoint();
    RoadLaneCurveClass* LocationCurve() const { return locationCurve_; }
    int32_t LocationIndex() const { return locationIndex_; }

    // IInterface and IZvObject
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return InterfacedObjectClass::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    // The interface side and the base class both have these methods, so one override here serves
    // both and passes the call to the base class.
    TObject* GetObject() override { return InterfacedObjectClass::GetObject(); }
    IZvProject* GetProject() override { return InterfacedObjectClass::GetProject(); }
    TObject* GetOwner() override { return InterfacedObjectClass::GetOwner(); }
    // IZvPathfinder
    int32_t RouteCount() override { return static_cast<int32_t>(routes_.size()); }
    int32_t TotalWeight() override;
    // Hands out a borrowed pointer for an index from 1 to RouteCount(); the caller must not delete
    // it.
    void GetRoute(int32_t index, IZvPathProbability*& route) override;
    bool CoversDistance(IZvDrivableCurve* curve, float distance) override;
    // IZvRoadLanePathfinder
    void SetLocation(RoadLaneCurveClass* curve, int32_t index) override;
    uint8_t Kind() override { return kind_; }

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    uint8_t kind_;
    std::vector<std::unique_ptr<RoadLanePathfinderProbabilityClass>> routes_;
    // Not owned. It is null until SetLocation gives a curve, and StepBackOnePoint does nothing
    // while it is null.
    RoadLaneCurveClass* locationCurve_ = nullptr;
    int32_t locationIndex_ = 0;
};
