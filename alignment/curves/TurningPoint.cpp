/*
 * Holds what the points of a horizontal alignment have in common: clothoid and arc formulas,
 * neighbour links, stationing, the end straights, storing and plan drawing, with the curve itself
 * left to derived shapes. AppendDrawpoints clears the computed fields, calls ComputeCurve, then
 * AppendCurveDrawpoints. It reads the end distance, curve end and tangent length of the previous
 * point, so points have to be processed from first to last, with the running distance carrying the
 * station along. Queries of start and end distance go through EnsureComputed, which first
 * recomputes a marked point.
 */
#include "alignment/curves/TurningPoint.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

#include "alignment/curves/RoadVertex.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_ABSTRACT_CLASS(TurningPointClass, DBObjectClass)

namespace alignment_math {

// A zero divisor is sorted out first: 0 / 0 and NaN / 0 raise EInvalidOp, other numerators
// EZeroDivide. The quotient is checked too, so NaN or an overflow to infinity also raises
// EInvalidOp.
double Divide(double a, double b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp();
        throw EZeroDivide();
    }
    double r = a / b;
    CheckFinite(r);
    return r;
}

double Sqrt(double a) {
    // Written as a negated comparison so that NaN, for which a >= 0 is false, is refused along
    // with negative values.
    if (!(a >= 0)) throw EInvalidOp();
    return std::sqrt(a);
}

double ArcCos(double a) {
    // Unit vectors give dot products a rounding step outside [-1, 1].
    if (!(std::fabs(a) <= 1 + 1e-12)) throw EInvalidOp();
    // Clamping turns 1 + 1e-13 into 1 and so gives angle 0, where std::acos would return NaN.
    return std::acos(std::clamp(a, -1.0, 1.0));
}

void CheckFinite(double a) {
    if (!std::isfinite(a)) throw EInvalidOp();
}

} // namespace alignment_math

namespace turning_point {

// Up to this tangent angle the power series is exact to a few units in the last
// place; beyond it its alternating terms cancel the digits away, and the tail
// below is as exact and quicker.
constexpr double kSeriesAngle = 4;

// Sum of the clothoid series from term n on, while terms still change it.
double ClothoidSeries(double L, double tau, bool forY) {
    // Adds (-1)^n L tau^(2n) / ((2n)! (4n + 1)) for x, and the same with 2n + 1 and 4n + 3 for y.
    // With L = 100 and tau = 0.5, x starts as 100 - 2.5 and y as 16.67.
    double sum = 0;
    double fact = 1;  // (2n)! or (2n + 1)!
    double power = 1; // tau^(2n) or tau^(2n + 1)
    if (forY) power = tau;
    const int kTerms = 11, kMaxTerms = 400;
    for (int n = 0; n < kMaxTerms; ++n) {
        if (n > 0) {
            int k = forY ? 2 * n + 1 : 2 * n;
            fact *= double(k - 1) * double(k);
            power *= tau * tau;
        }
        double term = (n % 2 == 0 ? 1.0 : -1.0) * L / fact / double(forY ? 4 * n + 3 : 4 * n + 1) * power;
        if (!std::isfinite(term)) throw EInvalidOp();
        // Eleven terms are added before this test counts; after that the sum is returned once a
        // term is too small to change it. L = 0 has only zero terms and returns 0.
        if (n >= kTerms && sum + term == sum) return sum;
        sum += term;
        alignment_math::CheckFinite(sum);
    }
    throw EInvalidOp(); // no convergence within the term budget
}

// The clothoid's limit point A sqrt(pi) / 2 (1 + i) less the tail from L on,
// L e^(i tau) / F with the continued fraction
// F = b0 - a1 / (b1 - a2 / (b2 - ...)), b_j = 4j + 1 - 2i tau, a_j = 2j (2j - 1).
// No term cancels another, and F converges the faster the larger the angle.
TPoint2D ClothoidTail(double A, double L, double tau) {
    using Complex = std::complex<double>;
    const double eps = 4 * std::numeric_limits<double>::epsilon();
    const int kMaxTerms = 1000; // beyond 4 rad fifty are enough
    // Lentz's method: c follows the ratio of successive numerators of the fraction, d the inverse
    // ratio of its denominators, and their product delta corrects f in each round until it is 1
    // within eps.
    Complex f(1, -2 * tau), c = f, d = 0;
    for (int j = 1;; ++j) {
        if (j > kMaxTerms) throw EInvalidOp();
        const double a = -2.0 * j * (2.0 * j - 1);
        const Complex b(4.0 * j + 1, -2 * tau);
        // Beyond the series' range no denominator comes near zero; a NaN would be refused below.
        d = 1.0 / (b + a * d);
        c = b + a / c;
        const Complex delta = c * d;
        f *= delta;
        if (std::abs(delta - 1.0) < eps) break;
    }
    const double limit = std::fabs(A) * std::sqrt(M_PI) / 2;
    const double magnitude = std::fabs(L);
    const Complex tail = magnitude * Complex(std::cos(tau), std::sin(tau)) / f;
    TPoint2D p{limit - tail.real(), limit - tail.imag()};
    alignment_math::CheckFinite(p.x);
    alignment_math::CheckFinite(p.y);
    // Both coordinates are odd in L.
    return L < 0 ? TPoint2D{-p.x, -p.y} : p;
}

// Tangent angle at length L, in radians: A = 100 and L = 100 give 0.5. Squaring drops the signs of
// A and L; A = 0 raises in Divide.
double Tau(double A, double L) {
    return alignment_math::Divide(L * L, 2 * A * A);
}

} // namespace turning_point

TurningPointClass::TurningPointClass(TObject* owner) : DBObjectClass(owner) {}

// The caller owns the result. The class reference must be creatable and derive from this class, or
// the static_cast would not be valid.
std::unique_ptr<TurningPointClass> TurningPointClass::CreateDetached(ClassRef shape) {
    ZV_ASSERT(shape && shape->Create && shape->InheritsFrom(&TurningPointClass::Class),
              "not a turning point class");
    std::unique_ptr<TurningPointClass> p(static_cast<TurningPointClass*>(shape->Create(nullptr)));
    p->p_R0 = 40;
    p->p_Lr = 10;
    p->p_velocity = 40;
    return p;
}

// Both branches ignore the sign of A and are odd in L. With A = 100 the change from series to tail
// comes at about L = 283, where tau passes 4.
TPoint2D TurningPointClass::ClothoidPoint(double A, double L) {
    const double tau = turning_point::Tau(A, L);
    if (tau <= turning_point::kSeriesAngle)
        return {turning_point::ClothoidSeries(L, tau, false), turning_point::ClothoidSeries(L, tau, true)};
    return turning_point::ClothoidTail(A, L, tau);
}

double TurningPointClass::ClothoidX(double A, double L) {
    return ClothoidPoint(A, L).x;
}

double TurningPointClass::ClothoidY(double A, double L) {
    return ClothoidPoint(A, L).y;
}

// The arc leaves the origin along the x axis, bends towards positive y and reaches (R sin phi, R
// (1 - cos phi)); that point is then turned by theta. R = 100, phi = pi / 2 and theta = 0 give 100
// here and 100 in ArcOffsetY.
double TurningPointClass::ArcOffsetX(double R, double phi, double theta) {
    return R * std::sin(phi) * std::cos(theta) - R * (1 - std::cos(phi)) * std::sin(theta);
}

double TurningPointClass::ArcOffsetY(double R, double phi, double theta) {
    return R * (1 - std::cos(phi)) * std::cos(theta) + R * std::sin(phi) * std::sin(theta);
}

// Marks road vertices only; other shapes keep their computed values until ComputeCurve runs on
// them again, as in AppendDrawpoints. Null is accepted, so a missing neighbour can be passed.
void MarkTurningPointForRecompute(TurningPointClass* point) {
    if (point && point->InheritsFrom(&RoadVertexClass::Class)) point->recomputeMark = true;
}

void TurningPointClass::MoveTo(const TPoint2D& p) {
    position = p;
    curveStart = p;
    curveEnd = p;
    MarkTurningPointForRecompute(this);
    MarkTurningPointForRecompute(previous);
    MarkTurningPointForRecompute(next);
}

// Sets one direction of the link only. The other point needs a matching SetPrevious to keep the
// chain consistent.
void TurningPointClass::SetNext(TurningPointClass* point) {
    next = point;
    MarkTurningPointForRecompute(this);
    MarkTurningPointForRecompute(point);
}

void TurningPointClass::SetPrevious(TurningPointClass* point) {
    previous = point;
    MarkTurningPointForRecompute(this);
    MarkTurningPointForRecompute(point);
}

void TurningPointClass::EnsureComputed() {
    if (recomputeMark) {
        ComputeCurve();
        // Cleared after ComputeCurve, so a computation that throws is tried again at the next
        // query. The mark is still set meanwhile, so a ComputeCurve that asked for its own
        // StartDistance or EndDistance would recurse without end.
        recomputeMark = false;
    }
}

double TurningPointClass::StartDistance() {
    EnsureComputed();
    return startDistance;
}

double TurningPointClass::EndDistance() {
    EnsureComputed();
    return endDistance;
}

float TurningPointClass::CurvatureAt(double distance) {
    float k = 0;
    int8_t s = 0;
    GetCurvature(k, s, distance);
    return k;
}

TPoint2D TurningPointClass::PlanPosition() const {
    return FlipToPlan(position);
}

// Stations the intersection point itself, measured straight on from the previous curve end. With
// that curve ending at 120 and 80 m to go, the result is 200. The first point is at 0.
double TurningPointClass::DistanceOfPoint() {
    if (!previous) return 0;
    return previous->EndDistance() + VectorDistance2D(previous->curveEnd, position);
}

// Accepts 10 m beyond either end, reads the stored distances without EnsureComputed, and is false
// for the first and last point.
bool TurningPointClass::ContainsDistance(double d) {
    return previous && next && startDistance - 10 <= d && d <= endDistance + 10;
}

void TurningPointClass::AppendCurveDrawpoints(CurveArrayType&, double&) {
    throw std::logic_error("abstract");
}

void TurningPointClass::GetCurvature(float&, int8_t&, double) {
    throw std::logic_error("abstract");
}

void TurningPointClass::GetCurvatureRate(float&, double) {
    throw std::logic_error("abstract");
}

// Recomputes this point, appends its draw points and moves runningDistance on. The resets matter
// for end points, which get no ComputeCurve: their curve start and end fall on the position and
// their tangent lengths are 0.
void TurningPointClass::AppendDrawpoints(CurveArrayType& drawpoints, double& runningDistance) {
    endDistance = 0;
    entryStartLength = entryEndLength = exitNearLength = exitFarLength = 0;
    entryParameter = exitParameter = 0;
    backTangentLength = aheadTangentLength = 0;
    curveStart = curveEnd = position;
    curveStartDistance = arcStartDistance = arcEndDistance = 0;
    startDistance = runningDistance;
    if (!previous) return;
    if (next) ComputeCurve();
    // The second point restarts the list with the empty place 0 and then the first point at
    // distance 0. It takes the first point's number as its own less one, so the numbers must be
    // consecutive.
    if (!previous->previous) {
        drawpoints.assign(1, CurvePointType{});
        drawpoints.push_back({previous->position, 0, 0, p_number - 1});
    }
    if (next) {
        AppendCurveDrawpoints(drawpoints, runningDistance);
        endDistance = runningDistance;
    } else {
        double d = DistanceOfPoint();
        drawpoints.push_back({position, 0, d, p_number - 1});
        runningDistance = d;
    }
    // Both tangent lengths must fit on the straight between two points. If they are 100 m apart
    // and the previous curve takes 60, only 40 remain, so a back tangent of 50 fails. The flag is
    // raised here but not cleared.
    if (VectorDistance2D(previous->position, position) - previous->aheadTangentLength < backTangentLength)
        failed = true;
    // In a pass from first to last the next point is not yet recomputed, so its back tangent is an
    // earlier value. It repeats the test from its own side when its turn comes.
    if (next && VectorDistance2D(position, next->position) - next->backTangentLength < aheadTangentLength)
        failed = true;
}

// Serves a point with exactly one neighbour. The last point interpolates on the straight arriving
// from the previous one, counting from that point's station; the first uses the straight leaving
// it, where its own station is 0.
void TurningPointClass::EndStraightPositionAt(double& x, double& z, double d) {
    ZV_ASSERT(previous || next, "only one turning point in this curve!?");
    ZV_ASSERT(!(previous && next), "only call inherited for first/last turning point");
    TPoint2D p;
    if (!next) {
        double from = previous->DistanceOfPoint();
        p = InterpolatePoint2D(previous->position, position, d - from, DistanceOfPoint() - from);
    } else {
        p = InterpolatePoint2D(position, next->position, d, next->DistanceOfPoint());
    }
    x = p.x;
    z = p.y;
}

void TurningPointClass::GetPositionAt(double& x, double& z, double d) {
    EndStraightPositionAt(x, z, d);
}

void TurningPointClass::GetDirectionAt(float& x, float& z, double d) {
    // The direction is the chord from 2 m before to 2 m after, pointing towards rising distance.
    // Either end may lie on another point's stretch, hence the two walks along the chain.
    float a = float(d - 2), b = float(d + 2);
    TurningPointClass* p = this;
    while (p->previous && a < p->previous->EndDistance())
        p = p->previous;
    TPoint2D first, second;
    p->GetPositionAt(first.x, first.y, a);
    // Stops at the last point but one, whose curve also answers for the straight that follows it.
    while (p->next && p->next->next && b > p->EndDistance())
        p = p->next;
    p->GetPositionAt(second.x, second.y, b);
    TPoint2D dir = VectorNormalise2D(VectorSubtract2D(second, first));
    x = float(dir.x);
    z = float(dir.y);
}

// Lowers p_R0 by 0.1 a call to nine tenths of its value when the run began, so 200 goes to 180. A
// target of 0 means none is chosen yet. The call that reaches the target returns false and ends
// the run, which lets a derived ShrinkStep go on to its next measure.
bool TurningPointClass::ShrinkStep() {
    if (!shrinkTargetActive) return false;
    if (shrinkTarget == 0) shrinkTarget = p_R0 - p_R0 / 10;
    if (p_R0 > shrinkTarget) {
        p_R0 -= 0.1;
        if (p_R0 > shrinkTarget) return true;
    }
    p_R0 = shrinkTarget;
    shrinkTarget = 0;
    shrinkTargetActive = false;
    return false;
}

bool TurningPointClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    struct DoubleKey {
        const char* key;
        double TurningPointClass::*field;
    };
    static const DoubleKey doubles[] = {
        {"p_R0", &TurningPointClass::p_R0}, {"p_R1", &TurningPointClass::p_R1},
        {"p_R4", &TurningPointClass::p_R4}, {"p_Lr", &TurningPointClass::p_Lr},
        {"p_La", &TurningPointClass::p_La}, {"p_Lb", &TurningPointClass::p_Lb},
        {"p_Aa", &TurningPointClass::p_Aa}, {"p_Ab", &TurningPointClass::p_Ab}};
    for (const auto& k : doubles)
        if (name == k.key) {
            this->*k.field = ImportDistance(value);
            return true;
        }
    if (name == "TPParam") {
        TPParam = uint8_t(value.AsInteger());
        return true;
    }
    if (name == "p_number") {
        p_number = value.AsInteger();
        return true;
    }
    if (name == "p_point") {
        // Index 1 is x and 2 is y, as Export names them. The position is set directly, without the
        // curve ends and marks that MoveTo updates.
        if (indices.empty() || (indices[0] != 1 && indices[0] != 2)) throw ERangeError();
        (indices[0] == 1 ? position.x : position.y) = ImportDistance(value);
        return true;
    }
    if (name == "p_velocity") {
        p_velocity = value.AsInteger();
        return true;
    }
    if (name == "p_locked") {
        p_locked = value.AsBoolean();
        return true;
    }
    if (name == "p_start" || name == "p_intersection") return true;
    return DBObjectClass::ImportField(name, indices, value);
}

// Writes the fields that ImportField reads back, under the same names. Stations, curve ends and
// neighbour links are left out and have to be rebuilt after loading.
void TurningPointClass::Export(ExportClass& writer) {
    DBObjectClass::Export(writer);
    writer.WriteNumber("TPParam", TPParam);
    writer.WriteNumber("p_number", p_number);
    writer.WriteNumber("p_point[1]", position.x);
    writer.WriteNumber("p_point[2]", position.y);
    writer.WriteNumber("p_velocity", p_velocity);
    writer.WriteNumber("p_R0", p_R0);
    writer.WriteNumber("p_R1", p_R1);
    writer.WriteNumber("p_R4", p_R4);
    writer.WriteNumber("p_Lr", p_Lr);
    writer.WriteNumber("p_La", p_La);
    writer.WriteNumber("p_Lb", p_Lb);
    writer.WriteNumber("p_Aa", p_Aa);
    writer.WriteNumber("p_Ab", p_Ab);
    writer.WriteBoolean("p_locked", p_locked);
}

std::unique_ptr<DBObjectClass> TurningPointClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    // These fields are skipped when the copy is no turning point. The neighbour links are not
    // copied here, so the copy has to be linked anew.
    if (auto* p = ZvAs<TurningPointClass>(copy.get())) {
        p->TPParam = TPParam;
        p->p_number = p_number;
        p->position = position;
        p->p_velocity = p_velocity;
        p->p_R0 = p_R0, p->p_R1 = p_R1, p->p_R4 = p_R4, p->p_Lr = p_Lr;
        p->p_La = p_La, p->p_Lb = p_Lb, p->p_Aa = p_Aa, p->p_Ab = p_Ab;
        p->p_locked = p_locked;
    }
    return copy;
}

void TurningPointClass::DrawPlan(TZvPaintBox& canvas, int32_t clickList, bool selected,
                                 DBObjectClass* owner) {
    TCanvas& c = canvas.GetCanvas();
    TPoint px = canvas.PointToPixel(PlanPosition());
    if (failed) {
        c.Pen.Color = clRed;
        c.Pen.Width = 3;
        c.MoveTo(px.x - 4, px.y - 4);
        c.LineTo(px.x + 4, px.y + 4);
        c.MoveTo(px.x - 4, px.y + 4);
        c.LineTo(px.x + 4, px.y - 4);
        c.Pen.Color = clBlack;
        c.Pen.Width = 0;
    } else {
        c.Pen.Color = clBlue;
        if (selected) c.Brush.Color = clRed;
        if (p_locked)
            c.Rectangle(px.x - 4, px.y - 4, px.x + 4, px.y + 4);
        else
            c.Ellipse(px.x - 4, px.y - 4, px.x + 4, px.y + 4);
        c.Brush.Color = clWhite;
    }
    canvas.AddClickRegion(clickList, std::make_unique<ClickRectClass>(
                                         TRect{px.x - 4, px.y - 4, px.x + 4, px.y + 4}, owner, p_number, 0));
    if (!failed && previous && next) {
        c.Pen.Color = clBlue;
        for (const TPoint2D& end : {curveStart, curveEnd}) {
            TPoint e = canvas.PointToPixel(FlipToPlan(end));
            c.Ellipse(e.x - 2, e.y - 2, e.x + 2, e.y + 2);
        }
        c.Pen.Color = clBlack;
    }
}

void TurningPointClass::DrawPlanTangent(TZvPaintBox& canvas, TurningPointClass* nudgedPoint,
                                        const TPoint2D& nudgedPosition) {
    if (!previous) return;
    canvas.MoveToPoint(FlipToPlan(previous == nudgedPoint ? nudgedPosition : previous->position));
    canvas.LineToPoint(FlipToPlan(this == nudgedPoint ? nudgedPosition : position));
}

namespace turning_point {

constexpr TColor kBandGreen = 0x008000;

void DrawBand(TZvPaintBox& canvas, double from, double to, double bottom, TColor colour, const char* label,
              double value) {
    TCanvas& c = canvas.GetCanvas();
    c.Pen.Color = colour;
    c.Brush.Color = colour;
    canvas.Rectangle(TPoint2D{from, bottom}, TPoint2D{to, bottom + 50});
    char number[64], text[96];
    std::snprintf(number, sizeof number, "%0.1f", value);
    std::snprintf(text, sizeof text, "%s%s", label, number);
    int32_t band = std::abs(canvas.WorldToPixelLength(to - from));
    TPoint centre = canvas.PointToPixel(TPoint2D{(from + to) / 2, bottom + 25});
    // Shows label and number if they fit with a blank to spare, otherwise the number alone,
    // otherwise nothing.
    const char* shown = c.TextWidth(std::string(text) + " ") < band ? text
                        : c.TextWidth(number) < band                ? number
                                                                    : nullptr;
    if (shown) {
        TSize size = c.TextExtent(shown);
        c.TextOut(centre.x - size.cx / 2, centre.y - size.cy / 2, shown);
    }
    c.Brush.Color = clWhite;
    c.Pen.Color = clBlack;
}

} // namespace turning_point

void TurningPointClass::DrawPlanLabels(TZvPaintBox& canvas) {
    // Bends to the two sides lie at different heights, 50 to 100 for side 1 and 0 to 50 otherwise.
    // The three bands share their limits, so they join without a gap.
    double v = side == 1 ? 50 : 0;
    turning_point::DrawBand(canvas, curveStartDistance, arcStartDistance, v, clRed, "Aa = ", entryParameter);
    turning_point::DrawBand(canvas, arcStartDistance, arcEndDistance, v, turning_point::kBandGreen,
                            "R = ", p_R0);
    turning_point::DrawBand(canvas, arcEndDistance, endDistance, v, clBlue, "Ab = ", exitParameter);
}
