#pragma once
#include <limits>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/curves/CurveBasics.h"
#include "alignment/curves/TurningPoint.h"
#include "alignment/curves/VerticalCurve.h"

class PathClass;
class SectionClass;

// A ground-footprint triangle: three plan vertices of the vertex tree.
struct PathFootprintTriangle {
    TPoint2D* corners[3] = {nullptr, nullptr, nullptr};
};

struct FootprintBatchType {
    static constexpr int32_t Capacity = 100;
    int32_t count = 0;
    std::array<const PathFootprintTriangle*, Capacity + 1> triangles{}; // places 1..count
    double centreX = 0, centreZ = 0;
    double radius = 0, squaredRadius = 0;
    // The plan box of the batch's corners; empty until the bounds are computed.
    double minX = 0, minZ = 0, maxX = -1, maxZ = -1;
};

struct PathCrossingType {
    TPoint2D point;
    PathClass* thisPath = nullptr;
    double thisDistance = 0;
    double thisElevation = 0;
    PathClass* otherPath = nullptr;
    double otherDistance = 0;
    double otherElevation = 0;
};
// 1-based; place 0 stays empty.
using PathCrossingArray = std::vector<PathCrossingType>;

struct RoadThingType {
    int32_t what = 0;
    double position = 0;
    double length = 0;
    double startAngle = 0, endAngle = 0;
    int32_t sectionIndex = 0;
    bool locked = false;
    int32_t lastTurningPoint = 0;
    double distanceToLastTurningPoint = 0;
    bool mergeRight = false;
    int32_t mergeInitialShape = 0, mergeFinalShape = 0;
    int32_t rampExtraSection = 0;
    double bendDistance = 0;
    // Set by the roads in place of sectionIndex; not owned.
    SectionClass* section = nullptr;
    // Where the kind and the section numbers were read: a road built from them says so when they fail.
    ImportPlace whatPlace, sectionIndexPlace, rampExtraSectionPlace;
};
// 1-based; place 0 stays empty.
using RoadThingArrayType = std::vector<RoadThingType>;

// Removes the last crossing when an earlier one is the same crossing seen from the other path.
void DropRepeatedCrossing(PathCrossingArray& crossings);

// Where a walk along a path that stays as it is has got to, for plan positions asked at distances that
// mostly grow (a road's model walk): the point holding the distance is looked for from the last one
// found, and the straight past the last point is worked out once.
struct PathPlanWalk {
    int32_t from = 1;
    double last = -std::numeric_limits<double>::infinity();
    bool tailKnown = false;
    TPoint2D tailStart, tailDirection;
    double tailDistance = 0;
};

// The alignment base of roads, rivers and flight paths: turning points, a
// vertical curve and the draw points with their stationing.
class PathClass : public CurveBasicsClass {
    ZV_DECLARE_CLASS(PathClass)
public:
    // Sizes read from scene files above this are refused.
    static constexpr int32_t MaxArraySize = 1 << 20;

    explicit PathClass(TObject* owner);
    ~PathClass() override;

    std::vector<PathFootprintTriangle> footprint;
    std::vector<FootprintBatchType> footprintBatches;              // 1-based
    std::vector<std::unique_ptr<TurningPointClass>> turningPoints; // 1-based, owned
    ImportPlace turningPointCountPlace;                              // where "turningPoint.size" was read
    CurveArrayType drawpoints;
    double Length = 0;
    // The widest cross-section, written by a road's model build.
    double MaxWidth = 0;
    std::unique_ptr<VerticalCurveClass> verticalCurve;
    RoadThingArrayType things;
    PathCrossingArray crossings;
    bool selfCrossing = false;

    int32_t TurningPointCount() const { return int32_t(turningPoints.size()) - 1; }
    TurningPointClass* TurningPoints(int32_t i) const;

    virtual std::unique_ptr<TurningPointClass> NewTurningPoint();
    virtual void EnsureVerticalCurve();
    virtual void CheckLastCrossing();
    // Crossings with the given roads (the project's road list); paths without a vertical curve are skipped.
    virtual void FindRoadCrossings(const std::vector<PathClass*>& roads);
    virtual void FindSelfCrossings();
    virtual void AlignmentChanged() {}
    virtual void DrawPlan(TZvPaintBox&, TurningPointClass*) { throw EAbstractError(); }

    void RecalculateAlignment();
    // The point whose curve holds distance d, or null.
    TurningPointClass* HoldingPoint(double d) const;
    void GetPlanPosition(double& x, double& z, double d) const;
    TPoint2D PlanPointAtDistance(double d) const;
    // The same, along a walk.
    TPoint2D PlanPointAtDistance(double d, PathPlanWalk& walk) const;
    ZvPointType PointAtDistance(double d) const;
    void RemoveTurningPoint(TurningPointClass* point);
    void BuildFootprintBatches();
    // Some footprint triangle holds the point, edges within TriangleEdgeTolerance included: the answer of
    // testing every triangle, with the batches' boxes ruling out most of them.
    bool FootprintHolds(const TPoint2D& point) const;
    // The tangent polygon in a world window whose second axis runs with z (no plan flip).
    void DrawTangentPolygon(TZvPaintBox& canvas);

protected:
    // Pen of width 0 through the turning points, as they are or flipped for the plan; nothing for fewer than
    // two.
    void DrawTurningPointPolygon(TZvPaintBox& canvas, uint32_t colour, bool flipToPlan);

public:
    int32_t VertexCount() override { return TurningPointCount(); }
    ZvPointType GetVertex(int32_t i) override;
    void SetVertex(int32_t i, const ZvPointType& point) override;
    bool GetVertexLocked(int32_t i) override;
    void SetVertexLocked(int32_t i, bool locked) override;
    void DeleteVertex(int32_t i) override;
    double VertexDistance(int32_t i) override;
    double NearestDistance(const TPoint2D& point) override;
    ZvPointType GetPointAt(double d) override { return PointAtDistance(d); }
    ZvPointType GetDirectionAt(double d) override;
    double CurvatureAt(double d) override;
    double CurvatureRateAt(double d) override;
    void Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t drawMode,
                const ReadonlyCurveSelectableClass* selection) override;
    int32_t Draw3D(TZvOpenGL&, int32_t firstName) override { return firstName; }
    void QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode, const TPoint2D& position,
                                   int32_t i) override;

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

private:
    TPoint2D PlanPosition(double d, PathPlanWalk* walk) const;
    RoadThingType& Thing(const ImportIndexList& indices);
    void LinkTurningPoints();
    double DrawpointDistanceTo(int32_t i, const TPoint2D& point) const;
};

void ComputeBatchBounds(FootprintBatchType& batch);
