#pragma once
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvPoint.h"

class TZvPaintBox;

// Numeric failures of the alignment geometry, raised where a value cannot be
// computed (negative square root, division by zero) instead of letting NaN through.
class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

// One draw point of a path.
struct CurvePointType {
    TPoint2D position;
    uint8_t kind = 0; // 0 end or last sample, 1 transition, 2 arc, 3 exit transition, 5 road-vertex sample
    double distance = 0;
    int32_t turningPoint = 0;
};
// 1-based; place 0 stays empty.
using CurveArrayType = std::vector<CurvePointType>;

// One intersection point of a horizontal alignment, rounded off by a curve.
class TurningPointClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TurningPointClass)
public:
    // Curves read from files are sampled at most this many times (10,000 km of clothoid or arc).
    static constexpr int32_t MaxCurveSamples = 1000000;
    explicit TurningPointClass(TObject* owner);
    // For ramp alignments: no owner, smaller default curve.
    static std::unique_ptr<TurningPointClass> CreateDetached(ClassRef shape);

    int32_t p_number = 0;
    TPoint2D position;
    bool failed = false;
    bool p_locked = false;
    TurningPointClass* previous = nullptr; // not owned
    TurningPointClass* next = nullptr;     // not owned
    bool recomputeMark = false;
    double startDistance = 0;
    double endDistance = 0;
    double entryStartAngle = 0, entryEndAngle = 0, exitNearAngle = 0, exitFarAngle = 0;
    TPoint2D backDirection, aheadDirection;
    double heading = 0;
    TPoint2D entryStart, entryEnd, arcEnd, exitFarEnd, exitSample;
    std::mutex exitSampleLock; // guards exitSample, which position queries write
    TPoint2D curveSpan;
    double deflection = 0;
    int32_t p_velocity = 50;
    double p_R0 = 200, p_R1 = 0, p_R4 = 0, p_Lr = 50, p_La = 0, p_Lb = 0, p_Aa = 0, p_Ab = 0;
    uint8_t TPParam = 0;
    double entryStartLength = 0, entryEndLength = 0, exitNearLength = 0, exitFarLength = 0;
    double entryParameter = 0, exitParameter = 0;
    uint8_t side = 0;
    double backTangentLength = 0, aheadTangentLength = 0;
    TPoint2D curveStart, curveEnd;
    double curveStartDistance = 0, arcStartDistance = 0, arcEndDistance = 0;
    bool shrinkTargetActive = false;
    double shrinkTarget = 0;

    virtual double CurveLength() { throw std::logic_error("abstract"); }
    virtual double DistanceOfPoint();
    virtual void ComputeCurve() {}
    virtual void AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance);
    virtual void AppendDrawpoints(CurveArrayType& drawpoints, double& runningDistance);
    virtual void GetPositionAt(double& x, double& z, double distance);
    virtual bool ContainsDistance(double distance);
    virtual void GetDirectionAt(float& x, float& z, double distance);
    virtual void GetCurvature(float& curvature, int8_t& sideSign, double distance);
    virtual void GetCurvatureRate(float& rate, double distance);
    virtual bool ShrinkStep();
    // A plan line from the previous point to this one; the nudged point's end at the nudged (x, z).
    virtual void DrawPlanTangent(TZvPaintBox& canvas, TurningPointClass* nudgedPoint,
                                 const TPoint2D& nudgedPosition);
    // Bands of the curvature diagram in a canvas whose horizontal world axis is the stationing.
    virtual void DrawPlanLabels(TZvPaintBox& canvas);

    // Both coordinates at once; accurate at any tangent angle.
    static TPoint2D ClothoidPoint(double A, double L);
    static double ClothoidX(double A, double L);
    static double ClothoidY(double A, double L);
    static double ArcOffsetX(double R, double phi, double theta);
    static double ArcOffsetY(double R, double phi, double theta);

    void MoveTo(const TPoint2D& p);
    void SetNext(TurningPointClass* point);
    void SetPrevious(TurningPointClass* point);
    void EnsureComputed();
    double StartDistance();
    double EndDistance();
    float CurvatureAt(double distance);
    TPoint2D PlanPosition() const;
    // The plan marker, with a click rectangle owned by `owner` in click list `clickList`.
    void DrawPlan(TZvPaintBox& canvas, int32_t clickList, bool selected, DBObjectClass* owner);

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

protected:
    // Position on the straight of a first or last point.
    void EndStraightPositionAt(double& x, double& z, double distance);
};

void MarkTurningPointForRecompute(TurningPointClass* point);

// Checked arithmetic for the alignment: raises where the result would be NaN or infinite.
namespace alignment_math {
double Divide(double a, double b);
double Sqrt(double a);
double ArcCos(double a);
void CheckFinite(double a);
} // namespace alignment_math
