/*
 * Gives each curve shape its own class behind the shared TurningPointClass interface, so code
 * holding the base can ask for length, position, curvature or drawing points without knowing the
 * shape. The five classes override the same seven methods and inherit the base constructors. They
 * declare no data members here. Results of the position and curvature queries come back through
 * reference parameters; distances are double, while curvature and its rate are float. A signature
 * changed in the base must change in all five, because override makes the compiler reject a
 * mismatch.
 */
#pragma once
#include "alignment/curves/TurningPoint.h"

// The five curve shapes that round off a turning point, in order along the path:
// TCT clothoid-arc-clothoid, TC clothoid-arc, C arc, CT arc-clothoid, T one clothoid.

class TurningPointTCTClass : public TurningPointClass {
    ZV_DECLARE_CLASS(TurningPointTCTClass)
public:
    using TurningPointClass::TurningPointClass;
    double CurveLength() override;
    void ComputeCurve() override;
    // Takes runningDistance by reference, so a value written to it here stays with the caller for
    // the next curve.
    void AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) override;
    void GetPositionAt(double& x, double& z, double distance) override;
    void GetCurvature(float& curvature, int8_t& sideSign, double distance) override;
    void GetCurvatureRate(float& rate, double distance) override;
    bool ShrinkStep() override;
    // The curve-local point at offset s from the curve start.
    TPoint2D LocalPointAt(double s);
};

// By its shape this curve ends on the arc, with no closing clothoid to ease the curvature out.
class TurningPointTCClass : public TurningPointClass {
    ZV_DECLARE_CLASS(TurningPointTCClass)
public:
    using TurningPointClass::TurningPointClass;
    double CurveLength() override;
    void ComputeCurve() override;
    void AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) override;
    void GetPositionAt(double& x, double& z, double distance) override;
    void GetCurvature(float& curvature, int8_t& sideSign, double distance) override;
    void GetCurvatureRate(float& rate, double distance) override;
    bool ShrinkStep() override;
    TPoint2D LocalPointAt(double s);
};

// A circular arc has one curvature throughout, so the curvature jumps where the arc meets a
// straight.
class TurningPointCClass : public TurningPointClass {
    ZV_DECLARE_CLASS(TurningPointCClass)
public:
    using TurningPointClass::TurningPointClass;
    double CurveLength() override;
    void ComputeCurve() override;
    void AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) override;
    void GetPositionAt(double& x, double& z, double distance) override;
    void GetCurvature(float& curvature, int8_t& sideSign, double distance) override;
    void GetCurvatureRate(float& rate, double distance) override;
    bool ShrinkStep() override;
    TPoint2D LocalPointAt(double s);
};

// The mirror of the TC order: offsets from the curve start meet the arc first and the clothoid
// after it.
class TurningPointCTClass : public TurningPointClass {
    ZV_DECLARE_CLASS(TurningPointCTClass)
public:
    using TurningPointClass::TurningPointClass;
    double CurveLength() override;
    void ComputeCurve() override;
    void AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) override;
    void GetPositionAt(double& x, double& z, double distance) override;
    void GetCurvature(float& curvature, int8_t& sideSign, double distance) override;
    void GetCurvatureRate(float& rate, double distance) override;
    bool ShrinkStep() override;
    TPoint2D LocalPointAt(double s);
};

// With no arc part, the curvature varies along the whole length, linearly as in any clothoid.
class TurningPointTClass : public TurningPointClass {
    ZV_DECLARE_CLASS(TurningPointTClass)
public:
    using TurningPointClass::TurningPointClass;
    double CurveLength() override;
    void ComputeCurve() override;
    void AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) override;
    void GetPositionAt(double& x, double& z, double distance) override;
    void GetCurvature(float& curvature, int8_t& sideSign, double distance) override;
    void GetCurvatureRate(float& rate, double distance) override;
    bool ShrinkStep() override;
    TPoint2D LocalPointAt(double s);
};
