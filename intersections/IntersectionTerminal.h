#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObjectArray.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "intersections/SignalInterfaces.h"
#include "platform/Canvas.h"
#include "roads/RoadModel.h"

class IntersectionDrivepathClass;
class IntersectionDriveBaseClass;
class IntersectionRoadClass;
class IntersectionRoadBoundaryClass;
class RoadLaneCurveClass;
class TZvPaintBox;

// The driving side of the scene the object belongs to (the current scene when it belongs to none).
bool IntersectionDrivesOnRight(const InterfacedObjectClass* object);

// Place 0 stays empty.
using IntersectionDrivepathArray = std::vector<IntersectionDrivepathClass*>;

// A lane of one road part where it meets the intersection: where traffic enters or leaves it.
class IntersectionTerminalClass : public DBObjectClass {
    ZV_DECLARE_CLASS(IntersectionTerminalClass)
public:
    explicit IntersectionTerminalClass(TObject* owner);

    int32_t intersectionRoadID = 0;
    IntersectionRoadClass* RoadPart = nullptr;
    int32_t laneID = 0;
    bool forwardsAlongRoad = false;
    IntersectionDrivepathArray Drivepaths{nullptr};

    // 0 the road part's start boundary, 1 its end boundary.
    virtual uint8_t BoundarySide() const = 0;
    // The terminal's mark in the plan; an entry point registers clicks with the sub-tag and is drawn
    // selected when it is the selection itself.
    virtual void DrawPlan(TZvPaintBox& box, int32_t subTag, IZvDrivepathSet* selection) = 0;
    // The terminal's point and the unit plan direction (x, z) of its lane, in the box's pixels.
    TPoint PlanPixel(const TZvPaintBox& box) const;
    TPoint2D PlanDirection() const;

    int32_t DrivepathCount() const { return int32_t(Drivepaths.size()) - 1; }
    IntersectionDrivepathClass* Drivepath(int32_t i) const;
    void SetDrivepathCount(int32_t n);
    // The stored numbers keep in step with the paths: a later AfterLoad walks both.
    void AddDrivepath(IntersectionDrivepathClass* path) {
        Drivepaths.push_back(path);
        drivepathIDs_.resize(Drivepaths.size(), 0);
    }
    void ReserveDrivepaths(int32_t more) {
        Drivepaths.reserve(Drivepaths.size() + size_t(more));
        drivepathIDs_.reserve(Drivepaths.size() + size_t(more));
    }
    bool IsFirstLane() const { return laneID == 1; }
    bool UsesLeftCarriageway() const;
    int32_t LaneCount() const;
    // The lane's record at the boundary; false when the road has no such lane there.
    bool LaneRecord(CarriagewayLaneInfoType& lane) const;
    ZvPointType Position() const;
    // Not normalised.
    ZvPointType Direction() const;
    bool IsSameLane(const IntersectionTerminalClass& other) const;
    IntersectionRoadBoundaryClass* Boundary() const;
    IntersectionDriveBaseClass* Intersection() const;

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

private:
    // Drive-path numbers read from a file or kept by an index clone, resolved after loading.
    std::vector<int32_t> drivepathIDs_{0};
};

// Where an approach lane enters: the decision point at which cars choose their drive path.
class IntersectionEntrypointClass : public IntersectionTerminalClass,
                                    public IZvDrivepathSet,
                                    public IZvPathfinder {
    ZV_DECLARE_CLASS(IntersectionEntrypointClass)
public:
    explicit IntersectionEntrypointClass(TObject* owner);

    RoadLaneCurveClass* ApproachCurve = nullptr;
    int32_t ApproachPointIndex = 0;

    uint8_t BoundarySide() const override { return forwardsAlongRoad ? 0 : 1; }
    void LinkToLane(RoadLaneCurveClass* curve, int32_t pointIndex);
    void Unlink();
    IntersectionDrivePathPriorityType EffectivePriority() const;
    void BuildLaneCurves();
    void CutUpstreamRoutes();
    void DrawPlan(TZvPaintBox& box, int32_t subTag, IZvDrivepathSet* selection) override;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(InterfacedObjectClass)

    // IZvDrivepathSet: the paths that start here
    using IntersectionTerminalClass::Drivepath;
    using IntersectionTerminalClass::DrivepathCount;
    int32_t DrivepathCount() override { return IntersectionTerminalClass::DrivepathCount(); }
    void Drivepath(int32_t i, IZvIntersectionDrivepath*& path) override;
    IZvRoadBoundary* RelatedSet() override;
    bool Contains(IZvIntersectionDrivepath* path) override;

    // IZvPathfinder
    int32_t RouteCount() override { return DrivepathCount(); }
    int32_t TotalWeight() override;
    void GetRoute(int32_t index, IZvPathProbability*& route) override;
    bool CoversDistance(IZvDrivableCurve* curve, float distance) override;

protected:
    void* GetInterface(const TGUID& iid) override;
};

// Where an exit lane leaves the intersection.
class IntersectionExitpointClass : public IntersectionTerminalClass {
    ZV_DECLARE_CLASS(IntersectionExitpointClass)
public:
    explicit IntersectionExitpointClass(TObject* owner);

    char label = ' ';

    uint8_t BoundarySide() const override { return forwardsAlongRoad ? 1 : 0; }
    // The label beside the exit; it registers no click.
    void DrawPlan(TZvPaintBox& box, int32_t subTag, IZvDrivepathSet* selection) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};

class IntersectionEntrypointsClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(IntersectionEntrypointsClass)
public:
    explicit IntersectionEntrypointsClass(TObject* owner);
    ClassRef ElementClass() const override { return &IntersectionEntrypointClass::Class; }
    IntersectionEntrypointClass* Item(int32_t i) const;
};

class IntersectionExitpointsClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(IntersectionExitpointsClass)
public:
    explicit IntersectionExitpointsClass(TObject* owner);
    ClassRef ElementClass() const override { return &IntersectionExitpointClass::Class; }
    IntersectionExitpointClass* Item(int32_t i) const;
};
