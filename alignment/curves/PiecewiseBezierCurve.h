#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/curves/BezierControlpoint.h"
#include "alignment/curves/CurveBasics.h"

// One sample of a curve: parameter on its piece, point, and plan and 3D distance from the start.
struct TDrawpoint {
    float t = 0;
    ZvPointType point{0, 0, 0, 1};
    double planDistance = 0;
    double distance3D = 0;
};
// Place 0 stays empty.
using TDrawpoints = std::vector<TDrawpoint>;

struct TBezierCurveMakeInfoItem {
    int32_t piece = 0;
    int32_t firstDrawpoint = 0;
    int32_t lastDrawpoint = 0;
};
// Per piece, 1-based.
using TBezierCurveMakeInfo = std::vector<TBezierCurveMakeInfoItem>;

// Start of the draw-point segment holding a plan (or 3D) distance, and its piece (n pieces).
// Scan takes any distances; Bisect gives the same answers in logarithmic time where
// DistancesNeverDecrease holds.
namespace drawpointsearch {
int32_t Scan(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
             bool plan, int32_t* piece);
int32_t Bisect(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
               bool plan, int32_t* piece);
// Both distances of places 1.. never decrease and hold no NaN.
bool DistancesNeverDecrease(const TDrawpoints& points);
// Where DistancesNeverDecrease holds: Bisect's answer, stepped to from hint when it lies a few segments
// away (a walk along the curve asks near its last answer). hint becomes the answer.
int32_t FromHint(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
                 bool plan, int32_t& hint);
} // namespace drawpointsearch

using GLPointArray = std::vector<ZvPointType>;
using ZvPointArray = std::vector<TPoint2D>;

struct PiecewiseBezierCurve2DIntersection {
    ZvPointType pointOnThis{0, 0, 0, 1};
    ZvPointType pointOnOther{0, 0, 0, 1};
    double distanceOnThis = 0;
    double distanceOnOther = 0;
};
using PiecewiseBezierCurve2DIntersectionArray = std::vector<PiecewiseBezierCurve2DIntersection>;

// A plan-and-height curve of cubic Bezier pieces between consecutive vertices,
// measured by distance along its plan projection.
class PiecewiseBezierCurveClass : public CurveBasicsClass {
    ZV_DECLARE_CLASS(PiecewiseBezierCurveClass)
public:
    explicit PiecewiseBezierCurveClass(TObject* owner);

    uint8_t buildState = 0;
    bool boundsStale = true;
    bool drawpointsStale = true;
    uint8_t flavour = 2;
    int32_t drawpointsPerPiece = 32;
    TBezierCurveMakeInfo makeInfo;
    TDrawpoints drawpoints{TDrawpoint{}};
    std::unique_ptr<BezierControlpointsClass> controlPoints;
    uint8_t style = 0;
    int32_t planLineWidth = 1;

    ZvPointType boundingCentre{0, 0, 0, 1};
    double boundingRadius = 0;

    // CurveBasicsClass
    int32_t VertexCount() override;
    ZvPointType GetVertex(int32_t i) override;
    void SetVertex(int32_t i, const ZvPointType& point) override;
    void DeleteVertex(int32_t i) override;
    double VertexDistance(int32_t i) override;
    double NearestDistance(const TPoint2D& point) override;
    ZvPointType GetPointAt(double distance) override;
    // The same points, for a walk along the curve: each is searched from where the walk's last lay, and
    // the curve is refreshed and its pieces counted once, not for every point.
    class Walk {
    public:
        explicit Walk(PiecewiseBezierCurveClass& curve) : curve_(&curve) {}
        ZvPointType PointAt(double distance);
        // A line along the curve over distances [from, to], made from the draw points alone, so that a
        // stretch can be proved near another without working out each of its points: SpanOver finds the
        // line, with the rounding of the points PointAt works out for distances in there as its slack;
        // Bound adds how far from it those points lie, unless that is more than `most`. False where no
        // such bound is at hand: the distances are not sorted, or the stretch starts at or before the
        // first draw point, ends past the last or spans too many. The walk is taken to be at `from`.
        struct Span {
            double d0, scale;
            double p0[3], dp[3];
            double slack;
            int32_t i0, i1;
            void At(double distance, double (&out)[3]) const {
                const double t = (distance - d0) * scale;
                for (int k = 0; k < 3; ++k)
                    out[k] = p0[k] + t * dp[k];
            }
        };
        bool SpanOver(double from, double to, Span& span);
        bool Bound(Span& span, double most) const;

    private:
        int32_t Pieces();
        PiecewiseBezierCurveClass* curve_;
        // -1 until the curve is known fresh; 0 where its distances are not sorted.
        int32_t pieces_ = -1;
        int32_t hint_ = 0;
    };
    ZvPointType GetDirectionAt(double distance) override;
    double CurvatureAt(double distance) override;
    double CurvatureRateAt(double) override { return 0; }
    void Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t drawMode,
                const ReadonlyCurveSelectableClass* selection) override;
    int32_t Draw3D(TZvOpenGL& view, int32_t firstName) override;
    void QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode3D, const TPoint2D& position,
                                   int32_t i) override;

    virtual void Invalidate();
    virtual void DrawPlanCurve(TZvPaintBox* canvas, int32_t mode, bool dimmed,
                               const ReadonlyCurveSelectableClass* selection);
    virtual void CopyShapeFrom(PiecewiseBezierCurveClass& other);

    // Building
    void SetFirstVertex(const ZvPointType& inHandle, const ZvPointType& vertex, const ZvPointType& outHandle);
    void SetFirstVertexWithHandleFraction(const ZvPointType& inHandle, const ZvPointType& vertex,
                                          float fraction);
    void AppendVertex(const ZvPointType& inHandle, const ZvPointType& vertex, const ZvPointType& outHandle,
                      bool independent);
    void AppendVertexWithHandleFraction(const ZvPointType& vertex, uint8_t side, float fraction);
    void SetFinalVertex(const ZvPointType& inHandle, const ZvPointType& vertex, const ZvPointType& outHandle,
                        bool applyHandles);
    void SetFinalVertexWithHandleFraction(const ZvPointType& vertex, const ZvPointType& outHandle,
                                          bool applyHandles, float fraction);
    // Handles sized as a share of the way to the neighbouring vertex. An appended vertex of kind 1 keeps
    // its in-handle's direction (the curve leaves it as it came), kind 2 its out-handle's.
    void SetFirstVertexWithHandleLength(const ZvPointType& inHandle, const ZvPointType& vertex, float length);
    void AppendVertexWithHandleLength(const ZvPointType& vertex, uint8_t kind, float length,
                                      float inFraction);
    void SetFinalVertexWithHandleLength(const ZvPointType& vertex, const ZvPointType& outHandle, bool smooth,
                                        float inFraction);
    void SetFlavour(uint8_t value);
    void AppendControlpointsTo(BezierControlpointsClass& array);
    // Sets control point c; a handle then follows the smooth rule.
    void SetControlpoint(int32_t c, const ZvPointType& point);
    int32_t ControlpointCount() const { return controlPoints->GetCount(); }
    BezierControlpointClass* Controlpoint(int32_t c) const { return controlPoints->Item(c); }

    // Queries
    int32_t DrawpointCount();
    bool HasDrawpoints();
    // Changes whenever the draw points are made again, to a number no curve of this process had before;
    // 0 until they are first made. Answers what the draw points are now, without refreshing them.
    uint64_t DrawpointsStamp() const { return drawpointsStamp_; }
    bool GetEndTangents(ZvPointType* startPoint, ZvPointType* startDirection, ZvPointType* endPoint,
                        ZvPointType* endDirection);
    void GetDrawpointsAsGLPoints(GLPointArray& array);
    void AppendTransformedDrawpoints(const TPoint2D& centre, int32_t firstIndex, GLPointArray& array,
                                     bool reverse, double angle);
    void AppendDrawpointsToPointArray(ZvPointArray& array, bool flip);
    void FindIntersections2D(PiecewiseBezierCurveClass& other,
                             PiecewiseBezierCurve2DIntersectionArray& crossings, int32_t& side);
    // The plan boxes of the draw points, whole and by runs of consecutive segments: made once for a
    // curve compared with many, while its draw points stay as they are.
    struct PlanRuns {
        struct Box {
            float x0, x1, z0, z1;
            bool Apart(const Box& o) const { return x1 < o.x0 || o.x1 < x0 || z1 < o.z0 || o.z1 < z0; }
        };
        static constexpr int32_t kRun = 8;
        Box whole{};
        std::vector<Box> runs;
    };
    PlanRuns MakePlanRuns();
    // The same crossings, from the runs of both curves' present draw points.
    void FindIntersections2D(PiecewiseBezierCurveClass& other, const PlanRuns& mine, const PlanRuns& theirs,
                             PiecewiseBezierCurve2DIntersectionArray& crossings, int32_t& side);

    // Evaluation of piece k at t.
    ZvPointType PiecePoint(int32_t k, double t) const;
    // The four control points of piece k, and a piece of those control points at t.
    void PieceControls(int32_t k, ZvPointType (&p)[4]) const;
    static ZvPointType PiecePoint(const ZvPointType (&p)[4], double t);
    ZvPointType PieceDerivative(int32_t k, double t) const;
    ZvPointType PieceSecondDerivative(int32_t k, double t) const;
    ZvPointType PieceCurvatureVector(int32_t k, double t) const;

    void UpdateBounds();
    void ApplyAutomaticHandles();
    // The handle opposite the reference one at control point a's vertex follows it; true when that
    // changed a bit of it.
    bool ApplySmoothRule(int32_t a);

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

private:
    void Refresh();
    void BuildDrawpoints();
    int32_t PieceCount();
    // Start of the draw-point segment holding the distance, and its piece.
    int32_t FindSegment(double distance, bool plan, int32_t* piece = nullptr);
    // The point at a plan distance on the draw-point segment from i.
    ZvPointType PointOnSegment(int32_t i, double distance) const;
    // GetPointAt for a distance likely to lie on the segment from i: read there when it does.
    ZvPointType PointNearSegment(int32_t i, double distance);
    void AddControlpoint(const ZvPointType& p, bool readOnly, bool independent);
    void ReplaceControlpoint(int32_t c, const ZvPointType& p, bool readOnly, bool independent);
    void Clear();
    // Whether the smooth rule of vertex b's control point b is that of its handles too.
    bool SameSmoothRuleAt(int32_t b) const;

    bool distancesSorted_ = false; // set with the draw points
    uint64_t drawpointsStamp_ = 0;
};
