/*
 * Models a plan path as a chain of cubic Hermite segments, where a vertex holds the segment that
 * arrives from its predecessor. AppendDrawpoints must run along the path in order, because it
 * takes its start distance from the running total and hands on its end. It fixes the segment
 * through ComputeCurve and samples it at chords of about one metre. Queries by distance go through
 * EvaluateAt, which picks the two samples around the distance and blends the position or
 * derivative between them.
 */
#include "alignment/curves/RoadVertex.h"

#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(RoadVertexClass, TurningPointClass)

namespace road_vertex {

TPoint2D Weighted(const HermiteSegmentType& s, double w0, double w1, double w2, double w3) {
    return {s.P0.x * w0 + s.P1.x * w1 + s.T0.x * w2 + s.T1.x * w3,
            s.P0.y * w0 + s.P1.y * w1 + s.T0.y * w2 + s.T1.y * w3};
}

} // namespace road_vertex

// The weights are 1, 0, 0, 0 at t = 0 and 0, 1, 0, 0 at t = 1, so the curve meets both end points
// exactly. At t = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
void RoadVertexClass::HermitePoint(const HermiteSegmentType& s, TPoint2D& point, float t) {
    double T = t, t2 = T * T, t3 = t2 * T;
    point = road_vertex::Weighted(s, 2 * t3 - 3 * t2 + 1, -2 * t3 + 3 * t2, t3 - 2 * t2 + t, t3 - t2);
}

// Differentiates by t, not by distance, so the length of the result depends on the tangents. It
// yields T0 at t = 0 and T1 at t = 1.
void RoadVertexClass::HermiteFirstDerivative(const HermiteSegmentType& s, TPoint2D& vector, float t) {
    double T = t, t2 = T * T;
    vector = road_vertex::Weighted(s, 6 * t2 - 6 * T, -6 * t2 + 6 * T, 3 * t2 - 4 * T + 1, 3 * t2 - 2 * T);
}

void RoadVertexClass::HermiteSecondDerivative(const HermiteSegmentType& s, TPoint2D& vector, float t) {
    double T = t;
    vector = road_vertex::Weighted(s, 12 * T - 6, -12 * T + 6, 6 * T - 4, 6 * T - 2);
}

// The third derivative of a cubic is constant; the unused parameter keeps the signature that
// EvaluateAt takes.
void RoadVertexClass::HermiteThirdDerivative(const HermiteSegmentType& s, TPoint2D& vector, float) {
    vector = road_vertex::Weighted(s, 12, -12, 6, 6);
}

// Inner vertices take half the step between their neighbours: (0, 0) and (10, 4) give (5, 2). An
// end vertex takes the whole step to its only neighbour, and a lone one gets zero. The nudged
// position replaces the stored one only for this calculation.
void RoadVertexClass::DefaultTangent(RoadVertexClass* nudgedVertex, const TPoint2D& nudgedPosition,
                                     TPoint2D& tangent) {
    auto at = [&](TurningPointClass* v) { return v == nudgedVertex ? nudgedPosition : v->position; };
    if (previous && next)
        tangent = VectorScale2D(VectorSubtract2D(at(next), at(previous)), 0.5);
    else if (next)
        tangent = VectorSubtract2D(at(next), at(this));
    else if (previous)
        tangent = VectorSubtract2D(at(this), at(previous));
    else
        tangent = TPoint2D{0, 0};
}

// T1 also serves the next vertex as its T0, so adjoining segments share one tangent at the joint.
TPoint2D RoadVertexClass::GetTangent() {
    EnsureComputed();
    return segment.T1;
}

void RoadVertexClass::ComputeCurve() {
    segment.P1 = position;
    if (tangentFixed)
        segment.T1 = fixedTangent;
    else
        DefaultTangent(nullptr, TPoint2D{0, 0}, segment.T1);
    if (previous) {
        auto* prev = ZvAs<RoadVertexClass>(previous);
        if (!prev) throw EInvalidCast();
        segment.P0 = prev->position;
        segment.T0 = prev->GetTangent();
    } else {
        // The first vertex gets a segment without extent, but its T1 is still set above because
        // the second vertex reads it.
        segment.P0 = position;
        segment.T0 = TPoint2D{0, 0};
    }
}

double RoadVertexClass::CurveLength() {
    EnsureComputed();
    return endDistance - startDistance;
}

double RoadVertexClass::DistanceOfPoint() {
    EnsureComputed();
    return endDistance;
}

bool RoadVertexClass::ContainsDistance(double) {
    return previous != nullptr;
}

// Finds the parameter about one metre in a straight line from q, which must be the curve point at
// t. Steps of 0.01 bracket the crossing, then halving narrows it. A result of 1 or more tells the
// caller that the segment is used up.
float RoadVertexClass::NextChordParameter(float t, const TPoint2D& q) {
    auto distanceAt = [&](float u) {
        TPoint2D p;
        HermitePoint(segment, p, u);
        return VectorDistance2D(q, p);
    };
    do {
        t += 0.01f;
        // A segment that never reaches another metre ends here.
        if (t >= 1 && distanceAt(t) <= 1) return t;
    } while (distanceAt(t) <= 1);
    float u = t - 0.01f;
    while (distanceAt(u) >= 1) {
        t = u;
        u = t - 0.01f;
    }
    float m = t;
    for (int steps = 1;; ++steps) {
        ZV_ASSERT(steps <= 23, "chord search does not converge");
        m = (t + u) / 2;
        if (distanceAt(m) > 1)
            t = m;
        else
            u = m;
        TPoint2D pt, pu;
        HermitePoint(segment, pt, t);
        HermitePoint(segment, pu, u);
        // One end of the bracket lies within a metre of q and the other at a metre or beyond, so
        // once they are under 0.01 apart the chord error is below 0.01 too.
        if (VectorDistance2D(pt, pu) < 0.01) break;
    }
    return m;
}

void RoadVertexClass::AppendDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    startDistance = runningDistance;
    ComputeCurve();
    // Computed now, so later queries need not walk back along the path.
    recomputeMark = false;
    samples.clear();
    if (previous) {
        TDrawpoint2D first;
        HermitePoint(segment, first.point, 0);
        samples.push_back(first);
        for (;;) {
            float t = NextChordParameter(samples.back().t, samples.back().point);
            if (t >= 1) break;
            if (samples.size() >= size_t(MaxCurveSamples)) throw ERangeError();
            TDrawpoint2D s;
            s.t = t;
            // Sample i is given distance i, which lets EvaluateAt use the whole part of a distance
            // as an index. Only the closing sample adds a measured chord: after 12 full steps and
            // a rest of 0.4 it stands at 12.4.
            s.distance = double(samples.size());
            HermitePoint(segment, s.point, t);
            samples.push_back(s);
        }
        TDrawpoint2D last;
        last.t = 1;
        HermitePoint(segment, last.point, 1);
        last.distance = samples.back().distance + VectorDistance2D(samples.back().point, last.point);
        samples.push_back(last);
        // The joint between two segments enters the list twice at the same distance, once as the
        // end of one and once as the start of the next.
        for (const TDrawpoint2D& s : samples)
            drawpoints.push_back({s.point, 5, startDistance + s.distance, p_number - 1});
        runningDistance = drawpoints.back().distance;
    }
    endDistance = runningDistance;
}

TPoint2D RoadVertexClass::EvaluateAt(HermiteFn f, double d) {
    EnsureComputed();
    ZV_ASSERT(previous, "don't ask the first vertex, ask the second");
    ZV_ASSERT(!samples.empty(), "can't interpolate when there's no data!");
    float s = float(d - startDistance);
    int32_t last = int32_t(samples.size()) - 1;
    // Clamping before the conversion keeps far-off distances within integer range. Stopping at
    // last - 1 leaves a following sample to blend with: at 12.2 of 12.4, b is 12 and the closing
    // sample is 13.
    int32_t b = std::clamp(int32_t(std::floor(std::clamp(s, -1.0f, float(last)))), 0, std::max(0, last - 1));
    const TDrawpoint2D& sb = samples[size_t(b)];
    TPoint2D from;
    (this->*f)(segment, from, sb.t);
    if (double(s) == sb.distance || last == 0) return from;
    const TDrawpoint2D& sn = samples[size_t(b + 1)];
    TPoint2D to;
    (this->*f)(segment, to, sn.t);
    // Uses the real chord as the span, since the closing one can be much shorter than a metre.
    return InterpolateClampedPoint2D(from, to, s - sb.distance, VectorDistance2D(sb.point, sn.point));
}

void RoadVertexClass::GetPositionAt(double& x, double& z, double d) {
    TPoint2D p = EvaluateAt(&RoadVertexClass::HermitePoint, d);
    x = p.x;
    z = p.y;
}

void RoadVertexClass::GetDirectionAt(float& x, float& z, double d) {
    TPoint2D v = VectorNormalise2D(EvaluateAt(&RoadVertexClass::HermiteFirstDerivative, d));
    x = float(v.x);
    z = float(v.y);
}

// Divides the cross product of the first two derivatives by the cubed speed, which removes the
// effect of the parameter's pace. With (2, 0) and (0, 1) that is 2 / 8 = 0.25 and side 1; the
// magnitude and sign are returned apart.
void RoadVertexClass::GetCurvature(float& curvature, int8_t& sideSign, double d) {
    TPoint2D d1 = EvaluateAt(&RoadVertexClass::HermiteFirstDerivative, d);
    TPoint2D d2 = EvaluateAt(&RoadVertexClass::HermiteSecondDerivative, d);
    double speed = VectorLength2D(d1);
    // A segment that stands still has no curvature.
    double k = speed == 0 ? 0 : (d1.x * d2.y - d1.y * d2.x) / (speed * speed * speed);
    sideSign = k > 0 ? 1 : k < 0 ? -1 : 0;
    curvature = float(std::fabs(k));
}

void RoadVertexClass::GetCurvatureRate(float& rate, double d) {
    TPoint2D d1 = EvaluateAt(&RoadVertexClass::HermiteFirstDerivative, d);
    TPoint2D d3 = EvaluateAt(&RoadVertexClass::HermiteThirdDerivative, d);
    rate = float(d1.x * d3.y - d1.y * d3.x);
}

// Draws from a temporary segment, leaving the stored one and its samples untouched. Automatic
// tangents reach one vertex beyond either end, so nudging such a neighbour reshapes this segment
// as well.
void RoadVertexClass::DrawPlanTangent(TZvPaintBox& canvas, TurningPointClass* nudgedPoint,
                                      const TPoint2D& nudgedPosition) {
    auto* prev = ZvAs<RoadVertexClass>(previous);
    if (!previous) return;
    if (!prev) throw EInvalidCast();
    auto* nudged = ZvAs<RoadVertexClass>(nudgedPoint);
    auto tangentOf = [&](RoadVertexClass* v) {
        TPoint2D t = v->fixedTangent;
        if (!v->tangentFixed) v->DefaultTangent(nudged, nudgedPosition, t);
        return t;
    };
    HermiteSegmentType seg;
    seg.P0 = prev == nudgedPoint ? nudgedPosition : prev->position;
    seg.P1 = this == nudgedPoint ? nudgedPosition : position;
    seg.T0 = tangentOf(prev);
    seg.T1 = tangentOf(this);
    canvas.GetCanvas().Pen.Color = clBlack;
    TPoint2D p;
    HermitePoint(seg, p, 0);
    canvas.MoveToPoint(FlipToPlan(p));
    for (int i = 1; i <= 100; ++i) {
        HermitePoint(seg, p, float(i) / 100);
        canvas.LineToPoint(FlipToPlan(p));
    }
}
