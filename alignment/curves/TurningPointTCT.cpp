/*
 * Computes, samples and shrinks five curve shapes that round off an alignment point:
 * transition-arc-transition, transition-arc, arc alone, arc-transition, and a single transition
 * between two radii. ComputeCurve takes directions from the neighbours, sizes the free piece so
 * that the curve turns by the deflection, and finds the curve's ends on the two legs. LocalPointAt
 * gives points in a frame that starts at the curve start, heads along the incoming leg and bends
 * towards positive y; LocalToPlan carries them into the plan. Queries use these stored results, so
 * ComputeCurve and the stationing in AppendParts must come first, with the previous point done
 * before this one.
 */
#include "alignment/curves/TurningPointTCT.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(TurningPointTCTClass, TurningPointClass)
ZV_DEFINE_CLASS(TurningPointTCClass, TurningPointClass)
ZV_DEFINE_CLASS(TurningPointCClass, TurningPointClass)
ZV_DEFINE_CLASS(TurningPointCTClass, TurningPointClass)
ZV_DEFINE_CLASS(TurningPointTClass, TurningPointClass)

namespace turning_point_shapes {

using alignment_math::Divide;
using alignment_math::Sqrt;
using LocalPointFn = std::function<TPoint2D(double)>;

// A radius of 0 stands for a straight, so it maps to curvature 0 instead of a division by zero.
double Curvature(double R) {
    return R == 0 ? 0 : 1 / R;
}

TPoint2D Clothoid(double A, double L) {
    return TurningPointClass::ClothoidPoint(A, L);
}

TPoint2D ArcOffset(double R, double phi, double theta) {
    return {TurningPointClass::ArcOffsetX(R, phi, theta), TurningPointClass::ArcOffsetY(R, phi, theta)};
}

TPoint2D Unit(const TPoint2D& v) {
    // Two points at the same place give length 0, and Divide then raises EInvalidOp for 0 / 0.
    double len = VectorLength2D(v);
    return {Divide(v.x, len), Divide(v.y, len)};
}

// Tangent directions, heading, deflection and side of the point.
void ComputeFrame(TurningPointClass& p) {
    // Both directions point away from this point, so travel on the incoming leg is minus
    // backDirection. Both neighbours must be set.
    p.backDirection = Unit(VectorSubtract2D(p.previous->position, p.position));
    p.heading = alignment_math::ArcCos(-p.backDirection.x);
    // ArcCos covers only 0 to pi, so the sign comes from y: the heading is negative when the
    // incoming leg runs towards falling y.
    if (p.backDirection.y > 0) p.heading = -p.heading;
    p.aheadDirection = Unit(VectorSubtract2D(p.next->position, p.position));
    // Zero when the point lies on a straight line, near pi for a hairpin. Points at (-100, 0), (0,
    // 0) and (0, 100) give heading 0 and deflection pi / 2.
    p.deflection = M_PI - alignment_math::ArcCos(VectorDot2D(p.backDirection, p.aheadDirection));
    TPoint2D ahead = Rotate2DValue(VectorSubtract2D(p.next->position, p.position), -p.heading);
    p.side = ahead.y < 0 ? 1 : 0;
}

double Beta(const TurningPointClass& p) {
    return M_PI - p.deflection;
}

TPoint2D PlaceEntry(const TurningPointClass& p, const TPoint2D& P) {
    // Shifts by entryStart and turns back by entryStartAngle, so the used part of the clothoid
    // starts at the origin along the x axis. With a straight start both are zero and P is
    // unchanged.
    double c = std::cos(p.entryStartAngle), s = std::sin(p.entryStartAngle);
    double dx = P.x - p.entryStart.x, dy = P.y - p.entryStart.y;
    return {c * dx + s * dy, c * dy - s * dx};
}

TPoint2D ExitUV(const TurningPointClass& p, const TPoint2D& P) {
    // The exit clothoid is laid out from its far end back towards the arc. This is the move of
    // PlaceEntry about exitFarEnd, with the second coordinate negated because the curve is walked
    // in reverse.
    double c = std::cos(p.exitFarAngle), s = std::sin(p.exitFarAngle);
    double dx = P.x - p.exitFarEnd.x, dy = P.y - p.exitFarEnd.y;
    return {c * dx + s * dy, -(c * dy - s * dx)};
}

TPoint2D PlaceExitUV(const TurningPointClass& p, const TPoint2D& uv) {
    // Turns the piece by minus Beta so that it touches the outgoing leg, and puts its far end, (0,
    // 0) in uv, at curveSpan.
    double b = Beta(p), cb = std::cos(b), sb = std::sin(b);
    return {cb * uv.x + sb * uv.y + p.curveSpan.x, cb * uv.y + p.curveSpan.y - sb * uv.x};
}

// Keeps the working point, as queries always have; planes flying a path query it
// from the traffic thread while the view draws it.
TPoint2D PlaceExitSample(TurningPointClass& p, const TPoint2D& uv) {
    {
        // The lock covers only the write. The placement works from the argument, not from
        // exitSample, so a write by another thread does not change this result.
        std::lock_guard<std::mutex> lock(p.exitSampleLock);
        p.exitSample = uv;
    }
    return PlaceExitUV(p, uv);
}

// The span that makes the exit clothoid's near point land on the given local point.
TPoint2D SpanThrough(const TurningPointClass& p, const TPoint2D& local, const TPoint2D& uv) {
    double b = Beta(p), cb = std::cos(b), sb = std::sin(b);
    return {local.x - cb * uv.x - sb * uv.y, local.y - uv.y * cb + uv.x * sb};
}

void TangentsFromSpan(TurningPointClass& p) {
    // curveSpan is the curve end seen from the curve start. Running the end tangent back to the x
    // axis gives the intersection point, and so both tangent lengths. An arc of R = 100 turning 60
    // degrees has span (86.6, 50) and Beta 120 degrees: t1 = 86.6 - 28.9 = 57.7 and t2 = 50 /
    // 0.866 = 57.7.
    double b = Beta(p);
    alignment_math::CheckFinite(p.curveSpan.x);
    alignment_math::CheckFinite(p.curveSpan.y);
    double t1 = Divide(p.curveSpan.y, std::tan(b)) + p.curveSpan.x;
    double t2 = Divide(p.curveSpan.y, std::sin(b));
    p.backTangentLength = t1;
    p.aheadTangentLength = t2;
    p.curveStart = VectorAdd2D(p.position, VectorScale2D(p.backDirection, t1));
    p.curveEnd = VectorAdd2D(p.position, VectorScale2D(p.aheadDirection, t2));
}

TPoint2D LocalToPlan(const TurningPointClass& p, TPoint2D local) {
    // The shapes are computed as bending towards positive y, so side 1 takes the mirror image, and
    // this has to come before the turn to the heading.
    if (p.side == 1) local.y = -local.y;
    return VectorAdd2D(Rotate2DValue(local, p.heading), p.curveStart);
}

void PositionAt(TurningPointClass& p, double& x, double& z, double d, double curveLength,
                const LocalPointFn& local) {
    if (!p.previous || !p.next) {
        p.TurningPointClass::GetPositionAt(x, z, d);
        return;
    }
    double s = d - p.StartDistance();
    TPoint2D r;
    if (s < 0) {
        TurningPointClass* prev = p.previous;
        // Before the curve the result lies on the incoming straight, measured from the previous
        // curve's end, or from the position if that is the first point. backDirection points
        // against travel, hence the subtraction.
        TPoint2D base = prev->previous ? prev->curveEnd : prev->position;
        r = VectorSubtract2D(base, VectorScale2D(p.backDirection, d - prev->EndDistance()));
    } else if (s < curveLength) {
        r = LocalToPlan(p, local(s));
    } else {
        // Past its end a curve answers only for the closing straight to the last point; in other
        // cases the distance has to be asked of a later point.
        ZV_ASSERT(!p.next->next, "not last curve");
        double excess = d - p.EndDistance();
        ZV_ASSERT(excess > 0, "bad last bit");
        r = VectorAdd2D(p.curveEnd, VectorScale2D(p.aheadDirection, excess));
    }
    x = r.x;
    z = r.y;
}

struct PartType {
    double from, to;
    uint8_t kind;
};

void AppendParts(TurningPointClass& p, CurveArrayType& drawpoints, double& running, uint8_t startKind,
                 const std::vector<PartType>& parts, double curveLength, const LocalPointFn& local) {
    std::vector<std::pair<double, uint8_t>> offsets;
    // Checked before the loops fill memory, and written so that a NaN length is refused too.
    if (!(curveLength / 10 < TurningPointClass::MaxCurveSamples)) throw ERangeError();
    // The 10 m grid starts anew in each part, so each change of shape gets its own sample: parts 0
    // to 25 and 25 to 45 give 0, 10, 20, 25 and 35. The end of a part is excluded, and an empty
    // part gives none.
    for (const PartType& part : parts)
        for (int k = 0; part.from + 10.0 * k < part.to; ++k)
            offsets.push_back({part.from + 10.0 * k, part.kind});
    size_t before = drawpoints.size();
    running += VectorDistance2D(p.previous->curveEnd, p.curveStart);
    p.startDistance = running;
    p.curveStartDistance = running;
    // The start goes in on its own with startKind, apart from the sampled offsets, hence the one
    // extra entry in the assertion.
    drawpoints.push_back({p.curveStart, startKind, running, p.p_number});
    for (const auto& [offset, kind] : offsets)
        drawpoints.push_back({LocalToPlan(p, local(offset)), kind, running + offset, p.p_number});
    ZV_ASSERT(drawpoints.size() - before == offsets.size() + 1, "draw point count");
    drawpoints.back().kind = 0;
    running += curveLength;
    p.endDistance = running;
}

// Lowers both end radii in proportion while either is above 0.2 m.
bool ShrinkEndRadii(TurningPointClass& p) {
    if (p.p_R1 <= 0.2 && p.p_R4 <= 0.2) return false;
    // Taken before either radius changes, so both shares of the 0.1 step use the same total: 30
    // and 10 drop by 0.075 and 0.025, which keeps their ratio.
    double sum = p.p_R1 + p.p_R4;
    if (p.p_R1 > 0.2) p.p_R1 -= 0.1 * (p.p_R1 / sum);
    if (p.p_R4 > 0.2) p.p_R4 -= 0.1 * (p.p_R4 / sum);
    return true;
}

bool ShrinkArc(TurningPointClass& p) {
    // Uses up the arc length first and then the radius, one step of 0.1 a call. False means
    // neither can go lower.
    if (p.p_Lr > 0.1) {
        p.p_Lr -= 0.1;
        return true;
    }
    if (p.p_R0 > 0.2) {
        p.p_R0 -= 0.1;
        return true;
    }
    return false;
}

void NoCurvature(float& curvature, int8_t& sideSign) {
    curvature = 0;
    sideSign = 0;
}

int8_t SideSign(const TurningPointClass& p) {
    return p.side == 0 ? 1 : -1;
}

} // namespace turning_point_shapes

using namespace turning_point_shapes;

// ---- TCT ----

double TurningPointTCTClass::CurveLength() {
    // Clothoid lengths count from the point of zero curvature. The entry runs up to the arc and
    // the exit runs down from its near end to its far end, hence the opposite order of the two
    // differences.
    return (entryEndLength - entryStartLength) + p_Lr + (exitNearLength - exitFarLength);
}

void TurningPointTCTClass::ComputeCurve() {
    ComputeFrame(*this);
    double k0 = Divide(1, p_R0), k1 = Curvature(p_R1), k4 = Curvature(p_R4);
    double B1 = k0 * k0 - k1 * k1, B4 = k0 * k0 - k4 * k4;
    double thetaC = Divide(p_Lr, p_R0);
    // With a = A * A, a clothoid reaches curvature k at length a * k and angle a * k * k / 2.
    // Entry, arc and exit must add up to the deflection, so a1 * B1 + a2 * B4 = turn. With p_R0 =
    // 200, p_Lr = 50, straight ends and deflection 0.75, turn is 1, a1 = a2 = 1 / 0.00005 = 20000,
    // and each piece turns 0.25.
    double turn = 2 * (deflection - thetaC);
    double a1 = 0, a2 = 0;
    // TPParam tells which parameter is given: 0 makes both equal, 1 takes p_Aa and solves for the
    // exit, 2 takes p_Ab and solves for the entry.
    switch (TPParam) {
    case 0:
        a1 = a2 = Divide(turn, B1 + B4);
        break;
    case 1:
        a1 = p_Aa * p_Aa;
        a2 = Divide(turn - a1 * B1, B4);
        break;
    case 2:
        a2 = p_Ab * p_Ab;
        a1 = Divide(turn - a2 * B4, B1);
        break;
    default:
        ZV_ASSERT(false, "unknown TPParam");
    }
    // A negative a1 or a2, as when the arc alone turns more than the deflection, has no real
    // clothoid, and Sqrt raises EInvalidOp.
    entryParameter = Sqrt(a1);
    exitParameter = Sqrt(a2);
    entryStartLength = a1 * k1;
    entryEndLength = a1 * k0;
    entryStartAngle = a1 * k1 * k1 / 2;
    entryEndAngle = a1 * k0 * k0 / 2;
    exitNearLength = a2 * k0;
    exitNearAngle = a2 * k0 * k0 / 2;
    exitFarLength = a2 * k4;
    exitFarAngle = a2 * k4 * k4 / 2;
    entryStart = Clothoid(entryParameter, entryStartLength);
    entryEnd = Clothoid(entryParameter, entryEndLength);
    // Still in the axes of the entry clothoid, where the arc begins at entryEndAngle; PlaceEntry
    // then moves the point into the local frame.
    arcEnd = VectorAdd2D(entryEnd, ArcOffset(p_R0, thetaC, entryEndAngle));
    TPoint2D MS = PlaceEntry(*this, arcEnd);
    exitFarEnd = Clothoid(exitParameter, exitFarLength);
    TPoint2D near = Clothoid(exitParameter, exitNearLength);
    curveSpan = SpanThrough(*this, MS, ExitUV(*this, near));
    TangentsFromSpan(*this);
}

TPoint2D TurningPointTCTClass::LocalPointAt(double s) {
    double entry = entryEndLength - entryStartLength;
    if (s < entry) return PlaceEntry(*this, Clothoid(entryParameter, entryStartLength + s));
    if (s < entry + p_Lr)
        return PlaceEntry(*this, VectorAdd2D(entryEnd, ArcOffset(p_R0, (s - entry) / p_R0, entryEndAngle)));
    // The exit length runs down as s rises: with pieces of 100, 50 and 100, s = 150 asks for
    // length 100 at the arc and s = 250 for 0 at the far end.
    return PlaceExitSample(*this, ExitUV(*this, Clothoid(exitParameter, entry + p_Lr + exitNearLength - s)));
}

void TurningPointTCTClass::AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    if (!previous || !next) return;
    ComputeCurve();
    double entry = entryEndLength - entryStartLength, length = CurveLength();
    AppendParts(*this, drawpoints, runningDistance, 1,
                {{0, entry, 1}, {entry, entry + p_Lr, 2}, {entry + p_Lr, length, 3}}, length,
                [this](double s) { return LocalPointAt(s); });
    arcStartDistance = startDistance + entry;
    arcEndDistance = startDistance + entry + p_Lr;
}

void TurningPointTCTClass::GetPositionAt(double& x, double& z, double d) {
    PositionAt(*this, x, z, d, CurveLength(), [this](double s) { return LocalPointAt(s); });
}

void TurningPointTCTClass::GetCurvature(float& curvature, int8_t& sideSign, double d) {
    float s = float(d - StartDistance());
    float length = float(CurveLength());
    if (s < 0 || s > length) return NoCurvature(curvature, sideSign);
    sideSign = SideSign(*this);
    double k0 = Curvature(p_R0), k1 = Curvature(p_R1), k4 = Curvature(p_R4);
    double entry = entryEndLength - entryStartLength;
    float exitStart = float(entry + p_Lr);
    // Curvature grows in proportion to length: from a straight to p_R0 = 200 over 100 m, s = 50
    // gives 0.0025, half of 0.005.
    if (s < entry)
        curvature = float(InterpolateClamped(k1, k0, s, entry));
    else if (s >= exitStart)
        curvature = float(InterpolateClamped(k0, k4, s - exitStart, CurveLength() - entry - p_Lr));
    else
        curvature = float(k0);
}

void TurningPointTCTClass::GetCurvatureRate(float& rate, double d) {
    float s = float(d - StartDistance());
    double k0 = Curvature(p_R0), k1 = Curvature(p_R1), k4 = Curvature(p_R4);
    double entry = entryEndLength - entryStartLength, length = CurveLength(), exit = length - entry - p_Lr;
    // The rate stays 0 on the arc and off the curve, and is constant on a transition: 0.005 over
    // 100 m gives 0.00005. An exit that widens has a negative rate, and exit > 0 prevents a
    // division by zero.
    rate = 0;
    if (s >= 0 && s < entry)
        rate = float((k0 - k1) / entry);
    else if (s >= entry + p_Lr && s <= length && exit > 0)
        rate = float((k4 - k0) / exit);
}

bool TurningPointTCTClass::ShrinkStep() {
    // A later measure is tried only when the earlier ones return false, with the end radii last.
    // False from here means that nothing is left to shrink.
    if (TurningPointClass::ShrinkStep()) return true;
    if (ShrinkArc(*this)) return true;
    if (p_La > 0.2) {
        p_La -= 0.1;
        return true;
    }
    if (p_Lb > 0.2) {
        p_Lb -= 0.1;
        return true;
    }
    return ShrinkEndRadii(*this);
}

// ---- TC ----

double TurningPointTCClass::CurveLength() {
    return (entryEndLength - entryStartLength) + p_Lr;
}

void TurningPointTCClass::ComputeCurve() {
    ComputeFrame(*this);
    double k0 = Divide(1, p_R0), k1 = Curvature(p_R1);
    double B1 = k0 * k0 - k1 * k1;
    double thetaC = Divide(p_Lr, p_R0);
    // The entry clothoid has to turn what the arc leaves over. With p_R0 = 200, p_Lr = 50, a
    // straight start and deflection 0.5, a = 0.5 / 0.000025 = 20000.
    double a = Divide(2 * (deflection - thetaC), B1);
    // The result replaces an entered p_Aa, so Export writes the computed value.
    p_Aa = Sqrt(a);
    entryStartLength = a * k1;
    entryEndLength = a * k0;
    entryStartAngle = a * k1 * k1 / 2;
    entryEndAngle = a * k0 * k0 / 2;
    entryStart = Clothoid(p_Aa, entryStartLength);
    entryEnd = Clothoid(p_Aa, entryEndLength);
    arcEnd = VectorAdd2D(entryEnd, ArcOffset(p_R0, thetaC, entryEndAngle));
    curveSpan = PlaceEntry(*this, arcEnd);
    TangentsFromSpan(*this);
}

TPoint2D TurningPointTCClass::LocalPointAt(double s) {
    double entry = entryEndLength - entryStartLength;
    if (s < entry) return PlaceEntry(*this, Clothoid(p_Aa, entryStartLength + s));
    return PlaceEntry(*this, VectorAdd2D(entryEnd, ArcOffset(p_R0, (s - entry) / p_R0, entryEndAngle)));
}

void TurningPointTCClass::AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    if (!previous || !next) return;
    ComputeCurve();
    double entry = entryEndLength - entryStartLength, length = CurveLength();
    AppendParts(*this, drawpoints, runningDistance, 1, {{0, entry, 1}, {entry, length, 2}}, length,
                [this](double s) { return LocalPointAt(s); });
    arcStartDistance = startDistance + entry;
    arcEndDistance = startDistance + entry + p_Lr;
}

void TurningPointTCClass::GetPositionAt(double& x, double& z, double d) {
    PositionAt(*this, x, z, d, CurveLength(), [this](double s) { return LocalPointAt(s); });
}

void TurningPointTCClass::GetCurvature(float& curvature, int8_t& sideSign, double d) {
    float s = float(d - StartDistance());
    if (s < 0 || s > float(CurveLength())) return NoCurvature(curvature, sideSign);
    sideSign = SideSign(*this);
    double k0 = Curvature(p_R0), k1 = Curvature(p_R1), entry = entryEndLength - entryStartLength;
    curvature = float(s < entry ? InterpolateClamped(k1, k0, s, entry) : k0);
}

void TurningPointTCClass::GetCurvatureRate(float& rate, double d) {
    float s = float(d - StartDistance());
    double k0 = Curvature(p_R0), k1 = Curvature(p_R1), entry = entryEndLength - entryStartLength;
    rate = s >= 0 && s < entry ? float((k0 - k1) / entry) : 0;
}

bool TurningPointTCClass::ShrinkStep() {
    return TurningPointClass::ShrinkStep() || ShrinkArc(*this);
}

// ---- C ----

double TurningPointCClass::CurveLength() {
    return p_Lr;
}

void TurningPointCClass::ComputeCurve() {
    ComputeFrame(*this);
    // The arc has to turn the whole deflection, so its length is a result here and replaces an
    // entered one: 200 * 0.75 = 150.
    p_Lr = p_R0 * deflection;
    curveSpan = ArcOffset(p_R0, deflection, 0);
    TangentsFromSpan(*this);
}

TPoint2D TurningPointCClass::LocalPointAt(double s) {
    return ArcOffset(p_R0, Divide(s, p_R0), 0);
}

void TurningPointCClass::AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    // Relies on AppendDrawpoints, which calls this only with both neighbours set and after
    // ComputeCurve.
    AppendParts(*this, drawpoints, runningDistance, 1, {{0, p_Lr, 2}}, CurveLength(),
                [this](double s) { return LocalPointAt(s); });
    arcStartDistance = startDistance;
    arcEndDistance = startDistance + p_Lr;
}

void TurningPointCClass::GetPositionAt(double& x, double& z, double d) {
    PositionAt(*this, x, z, d, CurveLength(), [this](double s) { return LocalPointAt(s); });
}

void TurningPointCClass::GetCurvature(float& curvature, int8_t& sideSign, double d) {
    float s = float(d - StartDistance());
    if (s < 0 || s > float(CurveLength())) return NoCurvature(curvature, sideSign);
    sideSign = SideSign(*this);
    curvature = float(Curvature(p_R0));
}

void TurningPointCClass::GetCurvatureRate(float& rate, double) {
    rate = 0;
}

bool TurningPointCClass::ShrinkStep() {
    // The length follows from the radius in ComputeCurve, so only the radius is lowered; the base
    // class target is not consulted.
    if (p_R0 <= 0.2) return false;
    p_R0 -= 0.1;
    return true;
}

// ---- CT ----

double TurningPointCTClass::CurveLength() {
    return (exitNearLength - exitFarLength) + p_Lr;
}

void TurningPointCTClass::ComputeCurve() {
    ComputeFrame(*this);
    double k0 = Divide(1, p_R0), k4 = Curvature(p_R4);
    double B4 = k0 * k0 - k4 * k4;
    double thetaC = Divide(p_Lr, p_R0);
    double a = Divide(2 * (deflection - thetaC), B4);
    // In this shape p_Aa holds the parameter of the exit clothoid, and an entered value is
    // replaced.
    p_Aa = Sqrt(a);
    exitNearLength = a * k0;
    exitNearAngle = a * k0 * k0 / 2;
    exitFarLength = a * k4;
    exitFarAngle = a * k4 * k4 / 2;
    exitFarEnd = Clothoid(p_Aa, exitFarLength);
    TPoint2D near = Clothoid(p_Aa, exitNearLength);
    // The curve opens with the arc, so this point is already in the local frame and needs no
    // PlaceEntry.
    arcEnd = ArcOffset(p_R0, thetaC, 0);
    curveSpan = SpanThrough(*this, arcEnd, ExitUV(*this, near));
    TangentsFromSpan(*this);
}

TPoint2D TurningPointCTClass::LocalPointAt(double s) {
    if (s < p_Lr) return ArcOffset(p_R0, s / p_R0, 0);
    return PlaceExitSample(*this, ExitUV(*this, Clothoid(p_Aa, p_Lr + exitNearLength - s)));
}

void TurningPointCTClass::AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    if (!previous || !next) return;
    ComputeCurve();
    double length = CurveLength();
    AppendParts(*this, drawpoints, runningDistance, 2, {{0, p_Lr, 2}, {p_Lr, length, 3}}, length,
                [this](double s) { return LocalPointAt(s); });
    arcStartDistance = startDistance;
    arcEndDistance = startDistance + p_Lr;
}

void TurningPointCTClass::GetPositionAt(double& x, double& z, double d) {
    PositionAt(*this, x, z, d, CurveLength(), [this](double s) { return LocalPointAt(s); });
}

void TurningPointCTClass::GetCurvature(float& curvature, int8_t& sideSign, double d) {
    float s = float(d - StartDistance());
    double length = CurveLength();
    if (s < 0 || s > float(length)) return NoCurvature(curvature, sideSign);
    sideSign = SideSign(*this);
    double k0 = Curvature(p_R0), k4 = Curvature(p_R4);
    curvature = float(s >= p_Lr ? InterpolateClamped(k0, k4, s - p_Lr, length - p_Lr) : k0);
}

void TurningPointCTClass::GetCurvatureRate(float& rate, double d) {
    float s = float(d - StartDistance());
    double k0 = Curvature(p_R0), k4 = Curvature(p_R4), length = CurveLength();
    // With both comparisons strict, the divisor length - p_Lr is positive whenever it is used.
    rate = s > p_Lr && s < length ? float((k4 - k0) / (length - p_Lr)) : 0;
}

bool TurningPointCTClass::ShrinkStep() {
    return TurningPointClass::ShrinkStep() || ShrinkArc(*this);
}

// ---- T ----

double TurningPointTClass::CurveLength() {
    // Lengths are a / R, so the smaller radius has the larger one, and the order of subtraction
    // keeps the result positive. Equal radii leave no transition.
    if (p_R1 > p_R4) return entryEndLength - entryStartLength;
    if (p_R1 < p_R4) return entryStartLength - entryEndLength;
    return 0;
}

void TurningPointTClass::ComputeCurve() {
    ComputeFrame(*this);
    double a = 0;
    // Both radii must be non-zero: 0 does not stand for a straight in this shape, and Divide
    // raises EZeroDivide.
    double inv1 = Divide(1, p_R1 * p_R1), inv4 = Divide(1, p_R4 * p_R4);
    if (p_R1 > p_R4) {
        // The angles at the two radii must differ by the deflection. p_R1 = 200, p_R4 = 100 and
        // deflection 0.375 give a = 0.75 / 0.000075 = 10000, with lengths 50 and 100 and angles
        // 0.125 and 0.5.
        a = Divide(2 * deflection, inv4 - inv1);
        entryParameter = Sqrt(a);
        entryStart = Clothoid(entryParameter, a / p_R1);
        entryEnd = Clothoid(entryParameter, a / p_R4);
        entryStartAngle = a / (2 * p_R1 * p_R1);
        entryEndAngle = a / (2 * p_R4 * p_R4);
        curveSpan = PlaceEntry(*this, entryEnd);
    } else if (p_R1 < p_R4) {
        a = Divide(2 * deflection, inv1 - inv4);
        entryParameter = Sqrt(a);
        // A widening curve is an exit clothoid walked backwards, with p_R4 at its far end. No arc
        // comes before it, so its near point has to land on the local origin.
        exitFarEnd = Clothoid(entryParameter, a / p_R4);
        exitFarAngle = a / (2 * p_R4 * p_R4);
        TPoint2D near = Clothoid(entryParameter, a / p_R1);
        curveSpan = SpanThrough(*this, TPoint2D{0, 0}, ExitUV(*this, near));
    }
    entryStartLength = exitNearLength = a / p_R1;
    entryEndLength = exitFarLength = a / p_R4;
    TangentsFromSpan(*this);
}

TPoint2D TurningPointTClass::LocalPointAt(double s) {
    if (p_R1 > p_R4) return PlaceEntry(*this, Clothoid(entryParameter, entryStartLength + s));
    // The length falls as s rises, since the curve starts at its tight end.
    return PlaceExitSample(*this, ExitUV(*this, Clothoid(entryParameter, entryStartLength - s)));
}

void TurningPointTClass::AppendCurveDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    if (!previous || !next) return;
    ComputeCurve();
    double length = CurveLength();
    AppendParts(*this, drawpoints, runningDistance, 1, {{0, length, 1}}, length,
                [this](double s) { return LocalPointAt(s); });
    // There is no arc, so it is kept as an empty stretch at the start, and the last band of
    // DrawPlanLabels spans the whole curve.
    arcStartDistance = arcEndDistance = startDistance;
}

void TurningPointTClass::GetPositionAt(double& x, double& z, double d) {
    PositionAt(*this, x, z, d, CurveLength(), [this](double s) { return LocalPointAt(s); });
}

void TurningPointTClass::GetCurvature(float& curvature, int8_t& sideSign, double d) {
    float s = float(d - StartDistance());
    double length = CurveLength();
    if (s < 0 || s > float(length)) return NoCurvature(curvature, sideSign);
    sideSign = SideSign(*this);
    curvature = float(InterpolateClamped(Curvature(p_R1), Curvature(p_R4), s, length));
}

void TurningPointTClass::GetCurvatureRate(float& rate, double d) {
    float s = float(d - StartDistance());
    double length = CurveLength();
    // A transition of no length has no rate of change.
    rate = s >= 0 && s <= length && length > 0 ? float((Curvature(p_R4) - Curvature(p_R1)) / length) : 0;
}

bool TurningPointTClass::ShrinkStep() {
    // The end radii define this shape, so they shrink first. p_R0 has no part in its ComputeCurve
    // and is tried only once both are at 0.2 or below.
    if (p_R1 <= 0.2 && p_R4 <= 0.2) return TurningPointClass::ShrinkStep();
    return ShrinkEndRadii(*this);
}
