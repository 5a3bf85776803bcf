#pragma once
#include <vector>

#include "alignment/curves/TurningPoint.h"

// A cubic Hermite segment: end points and end tangents.
struct HermiteSegmentType {
    TPoint2D P0, P1, T0, T1;
};

struct TDrawpoint2D {
    float t = 0;
    double distance = 0; // from the segment start, m
    TPoint2D point;
};
using TDrawpoints2D = std::vector<TDrawpoint2D>; // 0-based

// A free-form turning point: the alignment passes through it on a smooth
// Hermite curve; each vertex owns the segment arriving at it.
class RoadVertexClass : public TurningPointClass {
    ZV_DECLARE_CLASS(RoadVertexClass)
public:
    using TurningPointClass::TurningPointClass;

    HermiteSegmentType segment;
    TPoint2D fixedTangent;
    bool tangentFixed = false;
    TDrawpoints2D samples;

    virtual void HermitePoint(const HermiteSegmentType& s, TPoint2D& point, float t);
    virtual void HermiteFirstDerivative(const HermiteSegmentType& s, TPoint2D& vector, float t);
    virtual void HermiteSecondDerivative(const HermiteSegmentType& s, TPoint2D& vector, float t);
    virtual void HermiteThirdDerivative(const HermiteSegmentType& s, TPoint2D& vector, float t);
    virtual void DefaultTangent(RoadVertexClass* nudgedVertex, const TPoint2D& nudgedPosition,
                                TPoint2D& tangent);

    TPoint2D GetTangent();

    double CurveLength() override;
    double DistanceOfPoint() override;
    void ComputeCurve() override;
    void AppendDrawpoints(CurveArrayType& drawpoints, double& runningDistance) override;
    void GetPositionAt(double& x, double& z, double distance) override;
    bool ContainsDistance(double distance) override;
    void GetDirectionAt(float& x, float& z, double distance) override;
    void GetCurvature(float& curvature, int8_t& sideSign, double distance) override;
    void GetCurvatureRate(float& rate, double distance) override;
    void DrawPlanTangent(TZvPaintBox& canvas, TurningPointClass* nudgedPoint,
                         const TPoint2D& nudgedPosition) override;
    void DrawPlanLabels(TZvPaintBox&) override {}

    // Parameter of the next 1 m chord point after parameter t, whose point is q.
    float NextChordParameter(float t, const TPoint2D& q);

private:
    using HermiteFn = void (RoadVertexClass::*)(const HermiteSegmentType&, TPoint2D&, float);
    TPoint2D EvaluateAt(HermiteFn f, double distance);
};
