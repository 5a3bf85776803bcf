/*
 * Builds a curve through a chain of knots joined by cubic Hermite pieces, and edits, measures,
 * reads and draws it. The curve owns the knots and a knot owns the piece leaving it; pointers run
 * both ways, so a walk goes knot, piece, knot. Changing a knot's position or tangent makes the
 * pieces beside it sample themselves again into draw points, from which the distance queries work.
 * While updates are suspended a piece just notes that it is out of date. A closed curve is a ring,
 * its last knot linked to the first, so a walk along it needs its own stop.
 */
#include "alignment/curves/PiecewiseHermiteCurve.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/Visible.h"
#include "platform/ZvAssert.h"
#include "view/controls/ButtonHelper.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(PiecewiseHermiteCurveKnotClass, DBObjectClass)
ZV_DEFINE_CLASS(PiecewiseHermiteCurveClass, CurveBasicsClass)

namespace piecewisehermite {

// The caller passes its own line, so that a failure names the place of the check and not this
// helper. PiecesCheck differs in the unit name it reports.
inline void CurveCheck(bool cond, const std::string& message, int line) {
    if (!cond) ZvAssertFail(message, "PiecewiseHermiteCurve", line);
}
inline void PiecesCheck(bool cond, const std::string& message, int line) {
    if (!cond) ZvAssertFail(message, "PiecewiseHermiteBitsnPieces", line);
}

// Tolerance test that decides whether pieces must be sampled again: a step of up to 0.001 in each
// coordinate counts as no change. A NaN fails every > comparison, so it is tested apart and counts
// as a change.
bool Changed(const ZvPointType& a, const ZvPointType& b) {
    return std::fabs(a.x - b.x) > 0.001f || std::fabs(a.y - b.y) > 0.001f || std::fabs(a.z - b.z) > 0.001f ||
           std::fabs(a.w - b.w) > 0.001f || std::isnan(a.x - b.x + a.y - b.y + a.z - b.z + a.w - b.w);
}

double Dist3(const ZvPointType& a, const ZvPointType& b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance seen from above: x and z span the plan and y is height, so two points straight above
// each other are 0 apart.
double DistPlan(const ZvPointType& a, const ZvPointType& b) {
    return std::hypot(double(a.x) - b.x, double(a.z) - b.z);
}

// Weighted sum worked out in double and rounded once to float. The w of the result is set to 1
// whatever the weights.
ZvPointType Lin(double a, const ZvPointType& p, double b, const ZvPointType& q) {
    return ZvPointType{float(a * p.x + b * q.x), float(a * p.y + b * q.y), float(a * p.z + b * q.z), 1};
}

ZvPointType Lerp(const ZvPointType& a, const ZvPointType& b, double r) {
    return Lin(1 - r, a, r, b);
}

ZvPointType CrossH(const ZvPointType& a, const ZvPointType& b) {
    return ZvPointType{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1};
}

double Len(const ZvPointType& p) {
    return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
}

// A zero vector has no direction and comes back as zero; writing the test as !(l > 0) sends a NaN
// length the same way instead of dividing by it.
ZvPointType Unit(const ZvPointType& p) {
    double l = Len(p);
    if (!(l > 0)) return ZvPointType{0, 0, 0, 1};
    return ZvPointType{float(p.x / l), float(p.y / l), float(p.z / l), 1};
}

// Length times minus the sign of the y component.
double Signed(const ZvPointType& v) {
    // A vector with y of exactly 0 gives 0 however long it is, so a bend in height alone counts as
    // no curvature in CurvatureAt. Turning from +x towards +z has the cross product (1,0,0) x
    // (0,0,1) = (0,-1,0), which gives +1.
    double l = Len(v);
    return v.y > 0 ? -l : v.y < 0 ? l : 0;
}

} // namespace piecewisehermite

using namespace piecewisehermite;

// ---- knots

PiecewiseHermiteCurveKnotClass::PiecewiseHermiteCurveKnotClass(TObject* owner) : DBObjectClass(owner) {}

PiecewiseHermiteCurveKnotClass::~PiecewiseHermiteCurveKnotClass() {
    // A chain read but never taken over is freed link by link, not by recursion.
    std::unique_ptr<PiecewiseHermiteCurveKnotClass> next = std::move(readNext);
    while (next) {
        // The rest of the chain is taken out before this link is freed. Its own destructor then
        // finds readNext empty and has nothing left to walk, which keeps the depth constant for
        // long chains.
        std::unique_ptr<PiecewiseHermiteCurveKnotClass> after = std::move(next->readNext);
        next->ownedDownstream_.reset();
        next.reset();
        next = std::move(after);
    }
}

// Null at the start of an open curve. In a closed one the first knot's previous is the last knot.
PiecewiseHermiteCurveKnotClass* PiecewiseHermiteCurveKnotClass::Previous() const {
    return upstream ? upstream->startKnot : nullptr;
}

PiecewiseHermiteCurveKnotClass* PiecewiseHermiteCurveKnotClass::Next() const {
    return downstream ? downstream->endKnot : nullptr;
}

// Replaces the piece leaving this knot. The new piece is owned here, while its constructor sets
// the plain downstream and upstream pointers of the two knots. The returned pointer lasts until
// the next LinkTo or DropDownstream on this knot.
PiecewiseHermiteCurvePieceClass* PiecewiseHermiteCurveKnotClass::LinkTo(PiecewiseHermiteCurveKnotClass* next,
                                                                        bool suspended, float spacing,
                                                                        float precision) {
    DropDownstream();
    ownedDownstream_ =
        std::make_unique<PiecewiseHermiteCurvePieceClass>(this, next, suspended, spacing, precision);
    return ownedDownstream_.get();
}

void PiecewiseHermiteCurveKnotClass::DropDownstream() {
    if (!ownedDownstream_) return;
    // The end knot may meanwhile have been linked from another knot; its upstream is cleared just
    // when it still means the piece about to be freed.
    if (ownedDownstream_->endKnot && ownedDownstream_->endKnot->upstream == ownedDownstream_.get())
        ownedDownstream_->endKnot->upstream = nullptr;
    downstream = nullptr;
    ownedDownstream_.reset();
}

// Goes through SetTangent, so the neighbouring pieces are sampled again if the tangent really
// moved. An automatic tangent is shared by both sides, hence the check.
void PiecewiseHermiteCurveKnotClass::RefreshAutoTangent() {
    if (!autoTangent) return;
    CurveCheck(singleTangent, "automatic tangent of a knot with separate tangents", __LINE__);
    ZvPointType t;
    ComputeAutoTangent(nullptr, ZvPointType{}, t);
    SetTangent(t);
}

// Works out the tangent from the neighbouring knots without storing it. One knot can be given a
// trial position, which lets DrawPlanWithNudgedKnot show a move before it is made; with a null
// nudgedKnot the real positions are used throughout.
void PiecewiseHermiteCurveKnotClass::ComputeAutoTangent(const PiecewiseHermiteCurveKnotClass* nudgedKnot,
                                                        const ZvPointType& nudgedPosition,
                                                        ZvPointType& result) const {
    auto p = [&](const PiecewiseHermiteCurveKnotClass* k) {
        return k == nudgedKnot ? nudgedPosition : k->position;
    };
    const PiecewiseHermiteCurveKnotClass* previous = Previous();
    const PiecewiseHermiteCurveKnotClass* next = Next();
    ZvPointType s = p(this);
    auto combine = [](std::initializer_list<std::pair<double, ZvPointType>> terms) {
        double x = 0, y = 0, z = 0;
        for (const auto& [w, q] : terms)
            x += w * q.x, y += w * q.y, z += w * q.z;
        return ZvPointType{float(x), float(y), float(z), 1};
    };
    // Inner knots take half the step from the previous to the next knot. With knots at x = 0, 10
    // and 30 the middle tangent is 0.5 * 30 - 0.5 * 0 = 15. In a ring of two knots previous and
    // next are the same, so the terms cancel to zero.
    if (previous && next) {
        result = combine({{0.5, p(next)}, {-0.5, p(previous)}});
    } else if (previous) {
        // An end knot uses the slope at the end of the parabola through the last three knots. For
        // x = 0, 10, 30 that is 1.5 * 30 - 2 * 10 + 0.5 * 0 = 25. With two knots it falls back to
        // the straight step between them.
        const PiecewiseHermiteCurveKnotClass* before = previous->Previous();
        if (before && before != this)
            result = combine({{1.5, s}, {-2, p(previous)}, {0.5, p(before)}});
        else
            result = combine({{1, s}, {-1, previous->position}});
    } else if (next) {
        // The mirror case at the start of the curve: x = 0, 10, 30 gives 2 * 10 - 1.5 * 0 - 0.5 *
        // 30 = 5.
        const PiecewiseHermiteCurveKnotClass* after = next->Next();
        if (after && after != this)
            result = combine({{2, p(next)}, {-1.5, s}, {-0.5, p(after)}});
        else
            result = combine({{1, p(next)}, {-1, s}});
    } else {
        // A knot on its own has nothing to aim at and gets a zero tangent.
        result = ZvPointType{0, 0, 0, 1};
    }
}

// A move within the tolerance of Changed is dropped altogether: the old position stays and nothing
// is sampled again.
void PiecewiseHermiteCurveKnotClass::SetPosition(const ZvPointType& p) {
    if (!Changed(p, position)) return;
    position = p;
    PositionMoved();
}

// Brings everything that depends on this position up to date: the own tangent, the tangents of
// both neighbours and the two pieces that meet here. The position must already be stored. Call it
// directly when a new position has to take effect even if SetPosition would see no change.
void PiecewiseHermiteCurveKnotClass::PositionMoved() {
    RefreshAutoTangent();
    PiecewiseHermiteCurveKnotClass* previous = Previous();
    if (previous) {
        previous->RefreshAutoTangent();
        // Sampled again explicitly, because the piece's end has moved even where neither tangent
        // is automatic and no SetTangent call did it.
        upstream->Resample();
        PiecewiseHermiteCurveKnotClass* before = previous->Previous();
        // A knot two places away depends on this one just when it is the end of the chain, since
        // the end formula reaches over three knots. An inner knot there looks no further than its
        // own neighbours.
        if (before && !before->Previous()) before->RefreshAutoTangent();
    }
    PiecewiseHermiteCurveKnotClass* next = Next();
    if (next) {
        next->RefreshAutoTangent();
        downstream->Resample();
        PiecewiseHermiteCurveKnotClass* after = next->Next();
        if (after && !after->Next()) after->RefreshAutoTangent();
    }
}

// Sets the tangent for both sides. The value is stored even when it differs too little to sample
// the pieces again. A knot with separate tangents stays separate: both get the same value, and
// each piece is sampled again according to the tangent it uses.
void PiecewiseHermiteCurveKnotClass::SetTangent(const ZvPointType& t) {
    if (singleTangent) {
        bool changed = Changed(t, tangent);
        tangent = t;
        if (changed) {
            if (upstream) upstream->Resample();
            if (downstream) downstream->Resample();
        }
        return;
    }
    bool entryChanged = Changed(t, tangent), exitChanged = Changed(t, exitTangent);
    tangent = t;
    exitTangent = t;
    if (entryChanged && upstream) upstream->Resample();
    if (exitChanged && downstream) downstream->Resample();
}

void PiecewiseHermiteCurveKnotClass::SetEntryTangent(const ZvPointType& t) {
    // Splitting a shared tangent first copies it to the exit side, so that the piece after the
    // knot keeps its shape while the entry changes.
    if (singleTangent) {
        exitTangent = tangent;
        singleTangent = false;
    }
    bool changed = Changed(t, tangent);
    tangent = t;
    if (changed && upstream) upstream->Resample();
}

void PiecewiseHermiteCurveKnotClass::SetExitTangent(const ZvPointType& t) {
    // The split copies the shared value, so the entry side keeps the direction it had and the
    // piece before the knot is left alone.
    if (singleTangent) {
        exitTangent = tangent;
        singleTangent = false;
    }
    bool changed = Changed(t, exitTangent);
    exitTangent = t;
    if (changed && downstream) downstream->Resample();
}

void PiecewiseHermiteCurveKnotClass::SetSingleTangent(bool flag) {
    if (flag == singleTangent) return;
    if (!flag) {
        singleTangent = false;
        // A copy, because the setters take a reference and write to tangent themselves. The flag
        // is already off here, so they skip their own splitting.
        ZvPointType t = tangent;
        SetEntryTangent(t);
        SetExitTangent(t);
    } else {
        // Joining the sides doesn't keep either of the separate tangents: the shared one is worked
        // out afresh from the neighbouring knots.
        singleTangent = true;
        ZvPointType t;
        ComputeAutoTangent(nullptr, ZvPointType{}, t);
        SetTangent(t);
    }
}

// Switching on forces a shared tangent first, which RefreshAutoTangent insists on, and replaces
// the present value. Switching off leaves the tangent as it last was, ready for editing.
void PiecewiseHermiteCurveKnotClass::SetAutoTangent(bool flag) {
    if (flag == autoTangent) return;
    autoTangent = flag;
    if (flag) {
        singleTangent = true;
        RefreshAutoTangent();
    }
}

// Reads one coordinate at a time: the fields end in 0, 1 or 2 for x, y and z, and the other two
// coordinates keep their present values. The setters are used, so the pieces already linked follow
// along.
bool PiecewiseHermiteCurveKnotClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                                 ImportVariantClass& value) {
    for (int k = 0; k < 3; ++k) {
        const std::string digit(1, char('0' + k));
        auto component = [&](ZvPointType p) {
            float v = float(ImportDistance(value));
            (k == 0 ? p.x : k == 1 ? p.y : p.z) = v;
            return p;
        };
        if (name == "Position" + digit) {
            ZvPointType p = component(position);
            p.w = 1;
            SetPosition(p);
            return true;
        }
        if (name == "Tangent" + digit) {
            // The flag is set directly because SetSingleTangent(true) would put the automatic
            // tangent in place, losing coordinates that were read just before.
            singleTangent = true;
            SetTangent(component(tangent));
            return true;
        }
        if (name == "EntryTangent" + digit) {
            SetSingleTangent(false);
            SetEntryTangent(component(tangent));
            return true;
        }
        if (name == "ExitTangent" + digit) {
            SetSingleTangent(false);
            SetExitTangent(component(exitTangent));
            return true;
        }
    }
    if (name == "Locked") {
        locked = value.AsBoolean();
        return true;
    }
    if (name == "DownstreamVertex") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        auto* next = ZvAs<PiecewiseHermiteCurveKnotClass>(object.get());
        // Refuses anything that isn't a knot, a knot linked to itself and a second link from the
        // same knot. On the throw the object is still held by the unique_ptr and is freed there.
        if (!next || next == this || downstream) throw EInvalidCast();
        object.release();
        // readNext holds the following knot until the curve reads its FirstVertex field and takes
        // the chain over. The spacing and precision are those SetDefaultDrawStyle gives the curve
        // at that moment.
        readNext.reset(next);
        LinkTo(next, false, 1.0f, 0.01f);
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

// Knots aren't cloned one by one. The curve's Clone makes new knots and copies their fields,
// because the links must lead to knots of the copy.
std::unique_ptr<DBObjectClass> PiecewiseHermiteCurveKnotClass::Clone(TObject*, bool, ClassRef) {
    CurveCheck(false, "who called this?", __LINE__);
    return nullptr;
}

// ---- pieces

PiecewiseHermiteCurvePieceClass::PiecewiseHermiteCurvePieceClass(PiecewiseHermiteCurveKnotClass* start,
                                                                 PiecewiseHermiteCurveKnotClass* end,
                                                                 bool suspended, float spacing_,
                                                                 float precision_)
    : startKnot(start), endKnot(end), spacing(spacing_), precision(precision_), updatesSuspended(suspended) {
    // Enters itself in both knots, replacing whatever they pointed at, then samples. When
    // suspended, Resample just sets the flag and the piece has no draw points yet.
    start->downstream = this;
    end->upstream = this;
    Resample();
}

// The cubic Hermite weights: at t = 0 just p0 counts and at t = 1 just p1, so neighbouring pieces
// meet in their knot. At t = 0.5 the weights are 0.5, 0.5, 0.125 and -0.125. It works on passed
// values and not on the knots, so that trial shapes can be drawn as well.
ZvPointType PiecewiseHermiteCurvePieceClass::Evaluate(const ZvPointType& p0, const ZvPointType& p1,
                                                      const ZvPointType& t0, const ZvPointType& t1,
                                                      double t) {
    double t2 = t * t, t3 = t2 * t;
    double a = 2 * t3 - 3 * t2 + 1, b = -2 * t3 + 3 * t2, c = t3 - 2 * t2 + t, d = t3 - t2;
    return ZvPointType{float(a * p0.x + b * p1.x + c * t0.x + d * t1.x),
                       float(a * p0.y + b * p1.y + c * t0.y + d * t1.y),
                       float(a * p0.z + b * p1.z + c * t0.z + d * t1.z), 1};
}

// Applies given weights to the knots' present positions and to the tangents on this piece's side.
// The derivative methods differ from one another just in the weights they pass.
ZvPointType PiecewiseHermiteCurvePieceClass::Combine(double a, double b, double c, double d) const {
    const ZvPointType &p0 = startKnot->position, &p1 = endKnot->position;
    const ZvPointType &t0 = startKnot->ExitTangent(), &t1 = endKnot->EntryTangent();
    return ZvPointType{float(a * p0.x + b * p1.x + c * t0.x + d * t1.x),
                       float(a * p0.y + b * p1.y + c * t0.y + d * t1.y),
                       float(a * p0.z + b * p1.z + c * t0.z + d * t1.z), 1};
}

ZvPointType PiecewiseHermiteCurvePieceClass::Point(double t) const {
    return Evaluate(startKnot->position, endKnot->position, startKnot->ExitTangent(), endKnot->EntryTangent(),
                    t);
}

// The weights are those of Evaluate differentiated by t. At t = 0 they leave the start knot's exit
// tangent alone, at t = 1 the end knot's entry tangent.
ZvPointType PiecewiseHermiteCurvePieceClass::FirstDerivative(double t) const {
    return Combine(6 * t * t - 6 * t, -6 * t * t + 6 * t, 3 * t * t - 4 * t + 1, 3 * t * t - 2 * t);
}

ZvPointType PiecewiseHermiteCurvePieceClass::SecondDerivative(double t) const {
    return Combine(12 * t - 6, -12 * t + 6, 6 * t - 4, 6 * t - 2);
}

// The same for each t, since the piece is a cubic.
ZvPointType PiecewiseHermiteCurvePieceClass::ThirdDerivative(double) const {
    return Combine(12, -12, 6, 6);
}

// Walks along the piece and sets draw points whose straight 3D distance from the one before is the
// spacing, to within the precision, then adds the end. After it has run there are at least two
// draw points. The lengths are sums of straight steps. While updates are suspended the old samples
// stay.
void PiecewiseHermiteCurvePieceClass::Resample() {
    if (updatesSuspended) {
        needsResampling = true;
        return;
    }
    PiecesCheck(spacing > 0, "draw point spacing must be above 0", __LINE__);
    bool doubled = false;
    drawpoints.assign(1, TDrawpoint{0, Point(0), 0, 0});
    for (;;) {
        // Goes forward in steps of 0.01 in t to the first place further away than the spacing. On
        // a straight, even piece 30 long with spacing 1 the distances are 0.3, 0.6, 0.9 and 1.2,
        // so hi stops at last.t + 0.04.
        const TDrawpoint last = drawpoints.back();
        double hi = last.t;
        do
            hi += 0.01;
        while (hi < 1 && !(Dist3(Point(hi), last.point) > spacing));
        if (!(Dist3(Point(hi), last.point) > spacing)) break; // the rest is shorter than the spacing
        // Steps back to a place nearer than the spacing, so that the wanted point lies between lo
        // and hi. In the example lo is one step back, at distance 0.9. It may not go behind the
        // last draw point.
        double lo = hi;
        do
            lo -= 0.01;
        while (lo > last.t && !(Dist3(Point(lo), last.point) < spacing));
        lo = std::max(lo, double(last.t));
        int halvings = 0;
        // Halves the interval until its ends are closer together than the precision: 0.3 takes
        // five halvings to fall below 0.01.
        while (!(Dist3(Point(lo), Point(hi)) < precision)) {
            double mid = (lo + hi) / 2;
            if (Dist3(Point(mid), last.point) > spacing)
                hi = mid;
            else
                lo = mid;
            // After 23 halvings the precision counts as out of reach and is doubled, as long as it
            // stays below the spacing.
            if (++halvings == 23) {
                PiecesCheck(2 * precision < spacing, "precision cannot be doubled any more", __LINE__);
                precision *= 2;
                doubled = true;
                break;
            }
        }
        double mid = (lo + hi) / 2;
        // The search may run a little past t = 1. A point found there is dropped, since the end
        // point added below closes the piece.
        if (!(mid < 1)) break;
        PiecesCheck(drawpoints.size() < MaxDrawpoints, "too many draw points on a curve piece", __LINE__);
        ZvPointType p = Point(mid);
        drawpoints.push_back(TDrawpoint{float(mid), p, last.planDistance + DistPlan(last.point, p),
                                        last.distance3D + Dist3(Point(mid), last.point)});
    }
    // The end is taken at t = 1 exactly and not searched for, so the last segment is usually
    // shorter than the others.
    const TDrawpoint last = drawpoints.back();
    ZvPointType end = Point(1);
    drawpoints.push_back(TDrawpoint{1, end, last.planDistance + DistPlan(last.point, end),
                                    last.distance3D + Dist3(last.point, end)});
    planLength = drawpoints.back().planDistance;
    length3D = drawpoints.back().distance3D;
    // Part of the points were set with the finer precision, so the whole piece is made once more
    // with the doubled one. The flag is cleared by the run that needed no doubling.
    if (doubled)
        Resample();
    else
        needsResampling = false;
}

// Called before samples are read. During a suspension it does nothing, so the readers get the last
// samples and lengths, or none at all if the piece was created suspended.
void PiecewiseHermiteCurvePieceClass::EnsureSampled() {
    if (needsResampling && !updatesSuspended) Resample();
}

double PiecewiseHermiteCurvePieceClass::Length3D() {
    EnsureSampled();
    return length3D;
}

double PiecewiseHermiteCurvePieceClass::PlanLength() {
    EnsureSampled();
    return planLength;
}

// The precision is a hundredth of the spacing. An equal spacing still samples again if Resample
// had coarsened the precision: with spacing 1 and precision doubled to 0.02, the new 0.01 is
// finer.
void PiecewiseHermiteCurvePieceClass::SetSpacing(float value) {
    float newPrecision = value / 100;
    bool resample = value != spacing || newPrecision < precision;
    spacing = value;
    precision = newPrecision;
    if (resample) Resample();
}

// On release the piece is sampled at once if a change was noted in the meantime, however many
// changes there were.
void PiecewiseHermiteCurvePieceClass::SetUpdatesSuspended(bool flag) {
    updatesSuspended = flag;
    if (!flag) EnsureSampled();
}

// Finds the segment by division instead of a search, which relies on the draw points being one
// spacing apart in 3D. With spacing 1, d = 2.3 lies on segment 2, at 0.3 from its start.
ZvPointType PiecewiseHermiteCurvePieceClass::PointAtDistance3D(double d) {
    EnsureSampled();
    int32_t n = int32_t(drawpoints.size());
    if (n < 2) return Point(0);
    double fi = std::floor(d / spacing);
    // Clamped while still a double, because converting a value outside the int32_t range is
    // undefined. The upper limit n - 2 keeps i + 1 a valid index for distances past the end.
    int32_t i = std::isfinite(fi) ? int32_t(std::clamp(fi, 0.0, double(n - 2))) : 0;
    const TDrawpoint &a = drawpoints[size_t(i)], &b = drawpoints[size_t(i) + 1];
    double span = b.distance3D - a.distance3D;
    // A segment without length gives ratio 0 instead of a division by zero.
    double r = span > 0 ? std::clamp((d - i * double(spacing)) / span, 0.0, 1.0) : 0.0;
    if (std::isnan(r)) r = 0;
    return Lerp(a.point, b.point, r);
}

// Bisects for the last draw point whose plan distance is not above d, then limits it to the start
// of a segment. With plan distances 0, 1, 2 and 2.4, d = 2 gives 2, and d = 5 gives 3, limited to
// 2. Where a vertical stretch repeats a distance, the last of the equal points is found.
int32_t PiecewiseHermiteCurvePieceClass::PlanIndex(double d) {
    EnsureSampled();
    int32_t lo = 0, hi = int32_t(drawpoints.size()) - 1;
    while (lo < hi) {
        // Rounded up, because with lo and hi next to each other a mid equal to lo would leave the
        // interval unchanged for ever.
        int32_t mid = (lo + hi + 1) / 2;
        if (drawpoints[size_t(mid)].planDistance <= d)
            lo = mid;
        else
            hi = mid - 1;
    }
    return std::clamp(lo, 0, std::max(0, int32_t(drawpoints.size()) - 2));
}

namespace piecewisehermite {

// Ratio within draw-point segment i for plan distance d, clamped.
double PlanRatio(const TDrawpoints& dps, int32_t i, double d) {
    const TDrawpoint &a = dps[size_t(i)], &b = dps[size_t(i) + 1];
    double span = b.distance3D - a.distance3D;
    double r = span > 0 ? (d - a.planDistance) / span : 0.0;
    return std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0);
}

} // namespace piecewisehermite

ZvPointType PiecewiseHermiteCurvePieceClass::PointAtPlanDistance(double d) {
    // Has to come before the size test, since PlanIndex is what brings the samples up to date.
    // Fewer than two draw points remain possible when the piece was created suspended.
    int32_t i = PlanIndex(d);
    if (drawpoints.size() < 2) return Point(0);
    return Lerp(drawpoints[size_t(i)].point, drawpoints[size_t(i) + 1].point, PlanRatio(drawpoints, i, d));
}

// Blends the derivatives at both ends of the segment and scales the result to length 1. The
// direction therefore runs on smoothly within a segment and isn't constant like that of its chord.
ZvPointType PiecewiseHermiteCurvePieceClass::DirectionAtPlanDistance(double d) {
    int32_t i = PlanIndex(d);
    if (drawpoints.size() < 2) return Unit(FirstDerivative(0));
    double r = PlanRatio(drawpoints, i, d);
    return Unit(
        Lerp(FirstDerivative(drawpoints[size_t(i)].t), FirstDerivative(drawpoints[size_t(i) + 1].t), r));
}

// The curvature is the cross product of the first two derivatives over the cube of the speed. A
// first derivative (2,0,0) and a second (0,0,4) give (0,-8,0) / 8 = (0,-1,0). The derivatives are
// taken from the curve itself, at a t interpolated between the draw points.
ZvPointType PiecewiseHermiteCurvePieceClass::CurvatureVectorAtPlanDistance(double d) {
    int32_t i = PlanIndex(d);
    double t = 0;
    if (drawpoints.size() >= 2) {
        double r = PlanRatio(drawpoints, i, d);
        t = drawpoints[size_t(i)].t + r * (drawpoints[size_t(i) + 1].t - drawpoints[size_t(i)].t);
    }
    ZvPointType d1 = FirstDerivative(t);
    double l = Len(d1);
    // Where the curve stands still, as at a knot with a zero tangent, there is no direction to
    // bend from and the answer is zero.
    if (!(l > 0)) return ZvPointType{0, 0, 0, 1};
    ZvPointType v = CrossH(d1, SecondDerivative(t));
    double f = 1 / (l * l * l);
    return ZvPointType{float(v.x * f), float(v.y * f), float(v.z * f), 1};
}

ZvPointType PiecewiseHermiteCurvePieceClass::CurvatureRateVectorAtPlanDistance(double d) {
    int32_t i = PlanIndex(d);
    double t = 0;
    if (drawpoints.size() >= 2) {
        double r = PlanRatio(drawpoints, i, d);
        t = drawpoints[size_t(i)].t + r * (drawpoints[size_t(i) + 1].t - drawpoints[size_t(i)].t);
    }
    return CrossH(FirstDerivative(t), ThirdDerivative(t));
}

// Compares with the draw points and not with the segments between them. The query's y is the world
// z. Of equally near points the first one wins.
double PiecewiseHermiteCurvePieceClass::NearestDrawpoint(const TPoint2D& point, double& along) {
    EnsureSampled();
    double best = 2147483647.0;
    along = 0;
    for (size_t i = 0; i < drawpoints.size(); ++i) {
        double d = std::hypot(point.x - drawpoints[i].point.x, point.y - drawpoints[i].point.z);
        if (d < best) {
            best = d;
            along = double(i) * spacing;
        }
    }
    return best;
}

// ---- curve

PiecewiseHermiteCurveClass::PiecewiseHermiteCurveClass(TObject* owner) : CurveBasicsClass(owner) {}

PiecewiseHermiteCurveClass::~PiecewiseHermiteCurveClass() {
    // A ring is opened first. Otherwise the walk back from the last knot would come round from the
    // first to a last knot that is already freed.
    closed = false;
    if (lastKnot && lastKnot->Next()) lastKnot->DropDownstream();
    // From the last knot back to the first, so that no piece outlives its end knot.
    for (PiecewiseHermiteCurveKnotClass* k = lastKnot; k;) {
        // Read before FreeKnot, after which k may not be touched. Dropping the previous knot's
        // piece clears k's upstream while k still exists.
        PiecewiseHermiteCurveKnotClass* previous = k->Previous();
        if (previous) previous->DropDownstream();
        FreeKnot(k);
        k = previous;
    }
    knots_.clear();
}

// Takes ownership and returns the plain pointer used for linking. The order within knots_ is the
// order of adoption, not that along the curve: an inserted knot goes to the back as well. The way
// along the curve is given by the links alone.
PiecewiseHermiteCurveKnotClass*
PiecewiseHermiteCurveClass::Adopt(std::unique_ptr<PiecewiseHermiteCurveKnotClass> knot) {
    knot->SetOwner(this);
    knots_.push_back(std::move(knot));
    return knots_.back().get();
}

// Frees the knot with the piece leaving it. The piece arriving from the previous knot must have
// been dropped by the caller, or its end would point at freed memory.
void PiecewiseHermiteCurveClass::FreeKnot(PiecewiseHermiteCurveKnotClass* knot) {
    knot->DropDownstream();
    for (auto it = knots_.begin(); it != knots_.end(); ++it)
        if (it->get() == knot) {
            knots_.erase(it);
            return;
        }
}

int32_t PiecewiseHermiteCurveClass::VertexCount() {
    int32_t n = 0;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next()) {
        ++n;
        // The last knot of a closed curve leads back to the first, so without this stop the count
        // would not end.
        if (k == lastKnot) break;
    }
    return n;
}

// Found by walking from the first knot, so the cost grows with i. Numbers above the vertex count
// give null, which the callers check.
PiecewiseHermiteCurveKnotClass* PiecewiseHermiteCurveClass::Knots(int32_t i) {
    CurveCheck(i > 0, "specify \"1\" to get the 1st knot...", __LINE__);
    int32_t n = 1;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next(), ++n) {
        if (n == i) return k;
        if (k == lastKnot) break;
    }
    return nullptr;
}

ZvPointType PiecewiseHermiteCurveClass::GetVertex(int32_t i) {
    PiecewiseHermiteCurveKnotClass* k = Knots(i);
    CurveCheck(k != nullptr, "vertex does not exist", __LINE__);
    return k->position;
}

bool PiecewiseHermiteCurveClass::GetVertexLocked(int32_t i) {
    PiecewiseHermiteCurveKnotClass* k = Knots(i);
    CurveCheck(k != nullptr, "vertex does not exist", 457);
    return k->locked;
}

void PiecewiseHermiteCurveClass::SetVertexLocked(int32_t i, bool flag) {
    PiecewiseHermiteCurveKnotClass* k = Knots(i);
    CurveCheck(k != nullptr, "vertex does not exist", 471);
    k->locked = flag;
}

void PiecewiseHermiteCurveClass::SetVertex(int32_t i, const ZvPointType& point) {
    PiecewiseHermiteCurveKnotClass* k = Knots(i);
    CurveCheck(k != nullptr, "vertex does not exist", __LINE__);
    // A vertex must stay at least 1 away, in 3D, from both neighbours. A closer position is
    // refused with a beep and the curve stays as it was.
    for (PiecewiseHermiteCurveKnotClass* n : {k->Previous(), k->Next()})
        if (n && n != k && Dist3(n->position, point) < 1) {
            ControlBeep();
            return;
        }
    k->SetPosition(point);
    boundsStale = true;
}

// Adds a knot at the end of an open curve. With refuseNearLast a point less than 1 from the last
// vertex is refused with a beep; the callers that supply tangents of their own pass false, so that
// lastKnot is surely the new knot when they go on to it.
void PiecewiseHermiteCurveClass::AppendVertex(const ZvPointType& point, bool refuseNearLast) {
    CurveCheck(!closed, "how come we're appending a vertex to an already-closed curve?", __LINE__);
    if (refuseNearLast && lastKnot && Dist3(lastKnot->position, point) < 1) {
        ControlBeep();
        return;
    }
    PiecewiseHermiteCurveKnotClass* knot = Adopt(std::make_unique<PiecewiseHermiteCurveKnotClass>(nullptr));
    knot->autoTangent = !editableTangents;
    if (lastKnot)
        lastKnot->LinkTo(knot, updatesSuspended, spacing, precision);
    else
        firstKnot = knot;
    lastKnot = knot;
    // The position is set after linking, so the new piece was first sampled with the knot's
    // initial position. PositionMoved puts that right, also where the point is too close to the
    // initial position for SetPosition to act.
    knot->position = ZvPointType{point.x, point.y, point.z, 1};
    knot->PositionMoved();
    boundsStale = true;
}

void PiecewiseHermiteCurveClass::AppendVertexWithTangent(const ZvPointType& point,
                                                         const ZvPointType& tangent) {
    AppendVertex(point, false);
    // Switched off before the tangent is given, or the next move of a neighbouring vertex would
    // replace it by an automatic one.
    lastKnot->autoTangent = false;
    lastKnot->SetTangent(tangent);
}

void PiecewiseHermiteCurveClass::AppendVertexWithTangents(const ZvPointType& point, const ZvPointType& entry,
                                                          const ZvPointType& exit) {
    AppendVertex(point, false);
    lastKnot->autoTangent = false;
    lastKnot->SetEntryTangent(entry);
    lastKnot->SetExitTangent(exit);
}

// Puts the new vertex after vertex i. In an open curve i <= 0 puts it before the first and i >= n
// after the last. In a closed curve i is limited to 1..n, and i = n places it on the closing
// piece.
void PiecewiseHermiteCurveClass::InsertVertex(const ZvPointType& point, int32_t i) {
    int32_t n = VertexCount();
    if (i >= n || i <= 0 || !firstKnot) {
        // Before the first or after the last knot the chain grows at that end.
        if (i <= 0 && firstKnot && !closed) {
            if (Dist3(firstKnot->position, point) < 1) {
                ControlBeep();
                return;
            }
            PiecewiseHermiteCurveKnotClass* knot =
                Adopt(std::make_unique<PiecewiseHermiteCurveKnotClass>(nullptr));
            knot->autoTangent = !editableTangents;
            // The position comes before LinkTo here, so that the first sampling already has the
            // right start.
            knot->position = ZvPointType{point.x, point.y, point.z, 1};
            knot->LinkTo(firstKnot, updatesSuspended, spacing, precision);
            firstKnot = knot;
            // The new start needs its tangent, and the former first knot now has a neighbour on
            // both sides and changes from the end formula to the inner one.
            knot->RefreshAutoTangent();
            if (knot->Next()) knot->Next()->RefreshAutoTangent();
            knot->downstream->Resample();
            boundsStale = true;
            return;
        }
        if (!closed || !firstKnot) {
            AppendVertex(point, true);
            return;
        }
    }
    // Reached for an inner place of an open curve and for each place of a closed one, so knot a is
    // expected to have a next knot.
    PiecewiseHermiteCurveKnotClass* a = Knots(std::clamp(i, 1, n));
    PiecewiseHermiteCurveKnotClass* b = a->Next();
    CurveCheck(b != nullptr, "insert after a knot without a next knot", __LINE__);
    if (Dist3(a->position, point) < 1 || Dist3(b->position, point) < 1) {
        ControlBeep();
        return;
    }
    PiecewiseHermiteCurveKnotClass* knot = Adopt(std::make_unique<PiecewiseHermiteCurveKnotClass>(nullptr));
    knot->autoTangent = !editableTangents;
    knot->position = ZvPointType{point.x, point.y, point.z, 1};
    // On the closing piece the new knot comes after the last one and becomes the last itself,
    // while firstKnot stays.
    bool closingPiece = a == lastKnot;
    a->DropDownstream();
    a->LinkTo(knot, updatesSuspended, spacing, precision);
    knot->LinkTo(b, updatesSuspended, spacing, precision);
    if (closingPiece) lastKnot = knot;
    // The new knot and both its neighbours get fresh tangents once all links stand, as the
    // formulas read the positions through those links.
    knot->RefreshAutoTangent();
    a->RefreshAutoTangent();
    b->RefreshAutoTangent();
    a->downstream->Resample();
    knot->downstream->Resample();
    boundsStale = true;
}

// Removes the vertex and joins its neighbours by a new piece. Nothing is changed if they would be
// less than 1 apart, because the rule of SetVertex would then be broken.
void PiecewiseHermiteCurveClass::DeleteVertex(int32_t i) {
    PiecewiseHermiteCurveKnotClass* k = i > 0 ? Knots(i) : nullptr;
    CurveCheck(k != nullptr, "delete called for non-existent vertex", __LINE__);
    PiecewiseHermiteCurveKnotClass* previous = k->Previous();
    PiecewiseHermiteCurveKnotClass* next = k->Next();
    if (previous && next && previous != k) {
        if (previous == next) {
            // Two knots of a closed curve: the closing piece goes with the knot.
            closed = false;
        } else if (Dist3(previous->position, next->position) < 1) {
            ControlBeep();
            return;
        }
    }
    // Both pieces at the knot go before the knot does, since each of them points at it.
    if (previous) previous->DropDownstream();
    k->DropDownstream();
    if (previous && next && previous != next && previous != k)
        previous->LinkTo(next, updatesSuspended, spacing, precision);
    // In a closed curve the neighbour taking over as first or last is already part of the ring, so
    // the curve stays closed.
    if (k == firstKnot) firstKnot = next && next != k ? next : nullptr;
    if (k == lastKnot) lastKnot = previous && previous != k ? previous : nullptr;
    if (!firstKnot || !lastKnot) firstKnot = lastKnot = nullptr, closed = false;
    FreeKnot(k);
    // Done after the new links stand. The two neighbours are still valid pointers, as FreeKnot
    // removed just k.
    for (PiecewiseHermiteCurveKnotClass* n : {previous, next})
        if (n && n != k && firstKnot) n->RefreshAutoTangent();
    boundsStale = true;
}

// Adds or removes the piece from the last knot to the first; the ends then change between the end
// and the inner tangent formula. With fewer than two knots the flag alone is kept, and ImportField
// applies it again once the knots are there, so the fields may come in either order.
void PiecewiseHermiteCurveClass::SetClosed(bool flag) {
    closed = flag;
    if (firstKnot && lastKnot && firstKnot != lastKnot) {
        bool present = lastKnot->Next() == firstKnot;
        if (flag && !present) lastKnot->LinkTo(firstKnot, updatesSuspended, spacing, precision);
        if (!flag && present) lastKnot->DropDownstream();
        firstKnot->RefreshAutoTangent();
        lastKnot->RefreshAutoTangent();
    }
    boundsStale = true;
}

// Making tangents editable keeps the present ones as the starting point. Going back replaces them,
// including separate entry and exit tangents, by automatic ones.
void PiecewiseHermiteCurveClass::SetEditableTangents(bool flag) {
    if (flag == editableTangents) return;
    editableTangents = flag;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next()) {
        k->SetAutoTangent(!flag);
        if (k == lastKnot) break;
    }
}

// Sets the values for pieces made later as well as for those present. The precision starts again
// at a hundredth, which undoes a doubling made in Resample.
void PiecewiseHermiteCurveClass::SetDrawpointSpacing(float value) {
    spacing = value;
    precision = value / 100;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream; k = k->Next()) {
        k->downstream->SetSpacing(value);
        if (k == lastKnot) break;
    }
    boundsStale = true;
}

// Lets many edits go by with one sampling at the end. On release the pieces are brought up to date
// first, and UpdateBounds then collects their points; on suspending, UpdateBounds returns at once.
void PiecewiseHermiteCurveClass::SetUpdatesSuspended(bool flag) {
    updatesSuspended = flag;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream; k = k->Next()) {
        k->downstream->SetUpdatesSuspended(flag);
        if (k == lastKnot) break;
    }
    UpdateBounds();
}

void PiecewiseHermiteCurveClass::SetDefaultDrawStyle() {
    colour = 0xFF;
    selectedColour = 0x80;
    spacing = 1.0f;
    precision = 0.01f;
}

// Answers that nothing can be clicked. DrawPlanCurve adds a region just where both tag and list
// are not 0.
void PiecewiseHermiteCurveClass::GetClickInfo(int32_t, int32_t, int32_t& tag, DBObjectClass*& owner,
                                              int32_t& clickList) {
    tag = 0;
    owner = nullptr;
    clickList = 0;
}

// Adds up the plan lengths of the pieces before vertex i. For i above the vertex count it gives
// the whole length, including the closing piece of a closed curve.
double PiecewiseHermiteCurveClass::VertexDistance(int32_t i) {
    double sum = 0;
    int32_t n = 1;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next(), ++n) {
        if (n == i) return sum;
        if (!k->downstream) break;
        sum += k->downstream->PlanLength();
        if (k->Next() == firstKnot) break;
    }
    return sum;
}

double PiecewiseHermiteCurveClass::Length3D() {
    double sum = 0;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream; k = k->Next()) {
        sum += k->downstream->Length3D();
        if (k->Next() == firstKnot) break;
    }
    return sum;
}

// Finds the piece holding distance d, and the length before it. A d exactly on a joint belongs to
// the following piece. Null means past the end, and the callers then fall back on the last knot or
// on 0. In a ring of three pieces 10 long, d = 35 comes round to the first piece with before = 30.
PiecewiseHermiteCurvePieceClass* PiecewiseHermiteCurveClass::PieceAt(double d, bool plan, double& before) {
    before = 0;
    int32_t pieces = VertexCount() * 2 + 2; // a closed curve is walked round once more
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream && pieces-- > 0; k = k->Next()) {
        double length = plan ? k->downstream->PlanLength() : k->downstream->Length3D();
        if (before + length > d) return k->downstream;
        before += length;
    }
    return nullptr;
}

ZvPointType PiecewiseHermiteCurveClass::GetPointAt(double d) {
    double before = 0;
    if (PiecewiseHermiteCurvePieceClass* piece = PieceAt(d, true, before))
        return piece->PointAtPlanDistance(d - before);
    // Also covers d equal to the full length of an open curve, which PieceAt doesn't place on a
    // piece, and a curve with no knots.
    return lastKnot ? lastKnot->position : ZvPointType{0, 0, 0, 1};
}

ZvPointType PiecewiseHermiteCurveClass::GetDirectionAt(double d) {
    double before = 0;
    if (PiecewiseHermiteCurvePieceClass* piece = PieceAt(d, true, before))
        return piece->DirectionAtPlanDistance(d - before);
    return lastKnot ? Unit(lastKnot->ExitTangent()) : ZvPointType{0, 0, 0, 1};
}

// Positive or negative by the side the curve bends to, as Signed decides; 0 past the end.
double PiecewiseHermiteCurveClass::CurvatureAt(double d) {
    double before = 0;
    if (PiecewiseHermiteCurvePieceClass* piece = PieceAt(d, true, before))
        return Signed(piece->CurvatureVectorAtPlanDistance(d - before));
    return 0;
}

double PiecewiseHermiteCurveClass::CurvatureRateAt(double d) {
    double before = 0;
    if (PiecewiseHermiteCurvePieceClass* piece = PieceAt(d, true, before))
        return Len(piece->CurvatureRateVectorAtPlanDistance(d - before));
    return 0;
}

ZvPointType PiecewiseHermiteCurveClass::PointAtDistance3D(double d) {
    double before = 0;
    if (PiecewiseHermiteCurvePieceClass* piece = PieceAt(d, false, before))
        return piece->PointAtDistance3D(d - before);
    return lastKnot ? lastKnot->position : ZvPointType{0, 0, 0, 1};
}

double PiecewiseHermiteCurveClass::NearestDistance(const TPoint2D& point) {
    // The answer 2147483647 stays when there is no piece to compare with, so callers can tell a
    // curve with fewer than two knots.
    double best = 2147483647.0, result = 2147483647.0, before = 0;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream; k = k->Next()) {
        double along = 0;
        double d = k->downstream->NearestDrawpoint(point, along);
        if (d < best) {
            best = d;
            result = before + along;
        }
        before += k->downstream->PlanLength();
        if (k->Next() == firstKnot) break;
    }
    return result;
}

// Turns a name given out by Draw3D into a vertex number, or 0 if no knot has it. Names are given
// anew at each Draw3D, so an older one may mean another knot.
int32_t PiecewiseHermiteCurveClass::KnotIndexOfPickName(int32_t name) {
    if (name <= 0) return 0;
    int32_t n = 1;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next(), ++n) {
        if (k->pickName == name) return n;
        if (k == lastKnot) break;
    }
    return 0;
}

// Gathers the pieces' draw points into the curve's own list and puts a circle round them in plan.
// In that list a joint appears twice, as the end of one piece and the start of the next, and t and
// the distances start again at 0 with each piece. While suspended, list and bounds stay as they
// were.
void PiecewiseHermiteCurveClass::UpdateBounds() {
    if (updatesSuspended) return;
    drawpoints.clear();
    if (!firstKnot) {
        boundingCentre = ZvPointType{0, 0, 0, 1};
        boundingRadius = 0;
        boundsStale = false;
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "huh? first knot of \"%s\"(%d vertices) has no downstream curve piece???",
                  FriendlyName.c_str(), VertexCount());
    // From here on there must be a piece, and so at least two knots; the box below starts from
    // drawpoints[0].
    CurveCheck(firstKnot->downstream != nullptr, text, __LINE__);
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream; k = k->Next()) {
        k->downstream->EnsureSampled();
        std::snprintf(text, sizeof text, "huh? a curve piece  of \"%s\" (%d vertices) has no drawpoints???",
                      FriendlyName.c_str(), VertexCount());
        CurveCheck(!k->downstream->drawpoints.empty(), text, __LINE__);
        drawpoints.insert(drawpoints.end(), k->downstream->drawpoints.begin(),
                          k->downstream->drawpoints.end());
        if (k->Next() == firstKnot) break;
    }
    double minX = drawpoints[0].point.x, maxX = minX, minZ = drawpoints[0].point.z, maxZ = minZ;
    for (const TDrawpoint& dp : drawpoints) {
        minX = std::min(minX, double(dp.point.x)), maxX = std::max(maxX, double(dp.point.x));
        minZ = std::min(minZ, double(dp.point.z)), maxZ = std::max(maxZ, double(dp.point.z));
    }
    // The middle of the plan box, with half its diagonal as radius: x from 0 to 6 and z from 0 to
    // 8 give centre (3, 4) and radius 5. The height is that of the first point and takes no part
    // in the radius.
    boundingCentre =
        ZvPointType{float((minX + maxX) / 2), drawpoints[0].point.y, float((minZ + maxZ) / 2), 1};
    boundingRadius = std::hypot(maxX - boundingCentre.x, maxZ - boundingCentre.z);
    boundsStale = false;
}

bool PiecewiseHermiteCurveClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                             ImportVariantClass& value) {
    if (name == "EditableTangents") {
        SetEditableTangents(value.AsBoolean());
        return true;
    }
    if (name == "FirstVertex") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        auto* knot = ZvAs<PiecewiseHermiteCurveKnotClass>(object.get());
        // A curve takes one chain. When refused, the object is freed with its unique_ptr, and the
        // whole chain behind it goes too.
        if (!knot || firstKnot) throw EInvalidCast();
        object.release();
        SetDefaultDrawStyle();
        PiecewiseHermiteCurveKnotClass* k = Adopt(std::unique_ptr<PiecewiseHermiteCurveKnotClass>(knot));
        firstKnot = lastKnot = k;
        // Takes the knots over one by one from the readNext pointers. The pieces between them were
        // already made by the knots' own ImportField, so nothing is linked here.
        while (k->readNext) {
            k->autoTangent = !editableTangents;
            k = Adopt(std::move(k->readNext));
            lastKnot = k;
        }
        SetClosed(closed);
        return true;
    }
    if (name == "ClosedCurve") {
        SetClosed(value.AsBoolean());
        return true;
    }
    return CurveBasicsClass::ImportField(name, indices, value);
}

// The base class makes the new object and this adds the knots. Position and tangents are filled in
// before LinkTo, so that each piece is sampled in its final shape. The closing piece is left to
// SetClosed, since the loop ends at the last knot.
std::unique_ptr<DBObjectClass> PiecewiseHermiteCurveClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                 ClassRef classRef) {
    auto copy = CurveBasicsClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<PiecewiseHermiteCurveClass>(copy.get())) {
        c->editableTangents = editableTangents;
        c->colour = colour, c->selectedColour = selectedColour;
        c->spacing = spacing, c->precision = precision;
        bool suspended = c->updatesSuspended;
        for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next()) {
            PiecewiseHermiteCurveKnotClass* n =
                c->Adopt(std::make_unique<PiecewiseHermiteCurveKnotClass>(nullptr));
            n->position = k->position, n->locked = k->locked, n->singleTangent = k->singleTangent;
            n->tangent = k->tangent, n->exitTangent = k->exitTangent, n->autoTangent = k->autoTangent;
            if (c->lastKnot)
                c->lastKnot->LinkTo(n, suspended, spacing, precision);
            else
                c->firstKnot = n;
            c->lastKnot = n;
            if (k == lastKnot) break;
        }
        c->SetClosed(closed);
    }
    return copy;
}

// ---- drawing

int32_t PiecewiseHermiteCurveClass::SelectedPickName = 0;

namespace piecewisehermite {

// A TColor keeps red in its lowest byte, then green and blue. The default colour 0xFF becomes (1,
// 0, 0, 1), and the selected 0x80 a red of about 0.5.
void GLColourOf(TColor c, float (&rgba)[4]) {
    rgba[0] = float(c & 0xFF) / 255.0f;
    rgba[1] = float((c >> 8) & 0xFF) / 255.0f;
    rgba[2] = float((c >> 16) & 0xFF) / 255.0f;
    rgba[3] = 1;
}

} // namespace piecewisehermite

// Lighting is off so that the lines show the plain colour. Pushing and popping the attributes
// gives the caller back its own state.
void PiecewiseHermiteCurveClass::DrawCurveLines3D(bool selected) {
    float c[4];
    GLColourOf(selected ? selectedColour : colour, c);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glLineWidth(1);
    glColor4fv(c);
    DrawVisibleSegments();
    glPopAttrib();
}

void PiecewiseHermiteCurveClass::DrawVisibleSegments() const {
    // Separate line pairs and not one strip, so that segments can be left out in the middle. One
    // is skipped when FrustumPointDistance is 0 for both its ends.
    glBegin(GL_LINES);
    for (size_t i = 1; i < drawpoints.size(); ++i) {
        const ZvPointType &a = drawpoints[i - 1].point, &b = drawpoints[i].point;
        if (FrustumPointDistance(a) != 0 || FrustumPointDistance(b) != 0) {
            glVertex3f(a.x, a.y, a.z);
            glVertex3f(b.x, b.y, b.z);
        }
    }
    glEnd();
}

void PiecewiseHermiteCurveClass::DrawKnot3D(PiecewiseHermiteCurveKnotClass& knot, bool selected,
                                            double eyeDistance) {
    float c[4];
    GLColourOf(selected ? selectedColour : colour, c);
    SetMaterialColour(c);
    glLineWidth(1);
    glEnable(GL_LIGHTING);
    if (selected || FrustumPointDistance(knot.position) != 0) {
        // Grows with the distance from the eye, so that far knots remain visible: 1.5 at a
        // distance of 100. Locked knots are cubes and the others spheres.
        double size = 0.01 * eyeDistance + 0.5;
        glPushMatrix();
        glTranslatef(knot.position.x, knot.position.y, knot.position.z);
        if (knot.locked)
            DrawCube(size);
        else
            DrawSmallSphere(size);
        glPopMatrix();
    }
    // Leaves a white material behind, so that what is drawn next doesn't take on the knot's
    // colour.
    static const float marker[4] = {1, 1, 1, 1};
    SetMaterialColour(marker);
}

// Draws the curve and numbers its knots for picking from firstName on. Returns the next free name,
// which the caller can hand to the next object.
int32_t PiecewiseHermiteCurveClass::Draw3D(TZvOpenGL& view, int32_t firstName) {
    if (!firstKnot) return firstName;
    PiecewiseHermiteCurveKnotClass* selected = nullptr;
    // The selected knot has to be found by its old name before the loop below gives out new ones.
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next()) {
        if (SelectedPickName != 0 && k->pickName == SelectedPickName) selected = k;
        if (k == lastKnot) break;
    }
    if (boundsStale) UpdateBounds();
    DrawCurveLines3D(selected != nullptr);
    int32_t name = firstName;
    ZvPointType eye{0, 0, 0, 1};
    if (view.Camera()) eye = ZvPointType{view.Camera()->Eye.x, view.Camera()->Eye.y, view.Camera()->Eye.z, 1};
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next()) {
        k->pickName = name++;
        glLoadName(GLuint(k->pickName));
        DrawKnot3D(*k, k == selected, Dist3(eye, k->position));
        if (k == lastKnot) break;
    }
    // The selection is held as a name, so it is moved to the knot's new one. Without this, another
    // knot could appear selected at the next drawing.
    if (selected) SelectedPickName = selected->pickName;
    return name;
}

// Draws from the knots' present values in 100 straight steps per piece and not from the draw
// points, so the plan is right even while updates are suspended.
void PiecewiseHermiteCurveClass::DrawPlanCurve(TZvPaintBox& canvas,
                                               const ReadonlyCurveSelectableClass* selection) {
    TCanvas& c = canvas.GetCanvas();
    TColor pen = c.Pen.Color, brush = c.Brush.Color;
    int32_t index = 1;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k; k = k->Next(), ++index) {
        if (PiecewiseHermiteCurvePieceClass* piece = k->downstream) {
            c.Pen.Color = colour;
            TPoint a = canvas.PointToPixel(FlipToPlan(TPoint2D{piece->Point(0).x, piece->Point(0).z}));
            for (int i = 1; i <= 100; ++i) {
                ZvPointType p = piece->Point(i / 100.0);
                TPoint b = canvas.PointToPixel(FlipToPlan(TPoint2D{p.x, p.z}));
                c.MoveTo(a.x, a.y);
                c.LineTo(b.x, b.y);
                int32_t tag = 0, list = 0;
                DBObjectClass* owner = nullptr;
                // The second number tells the parts apart: 1 to 100 for the steps of the piece, 0
                // for the knot itself further down.
                GetClickInfo(index, i, tag, owner, list);
                if (tag != 0 && list != 0)
                    canvas.AddClickRegion(
                        list, std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, 5, owner, tag, 0));
                a = b;
            }
        }
        TPoint p = canvas.PointToPixel(FlipToPlan(TPoint2D{k->position.x, k->position.z}));
        // Kept on the knot: the square of 4 pixels to each side that is drawn here and also serves
        // as the click area.
        k->planRect = TRect{p.x - 4, p.y - 4, p.x + 4, p.y + 4};
        bool isSelected = selection && selection->Curve() == this && selection->PartKind() == 1 &&
                          selection->PartIndex() == index;
        c.Pen.Color = colour;
        c.Brush.Color = isSelected ? clRed : brush;
        if (k->locked)
            c.Rectangle(k->planRect);
        else
            c.Ellipse(k->planRect.Left, k->planRect.Top, k->planRect.Right, k->planRect.Bottom);
        // A small blue circle marks the two ends of an open curve. A closed one has no ends to
        // show.
        if (!closed && (k == firstKnot || k == lastKnot)) {
            c.Pen.Color = clBlue;
            c.Ellipse(p.x - 2, p.y - 2, p.x + 2, p.y + 2);
        }
        int32_t tag = 0, list = 0;
        DBObjectClass* owner = nullptr;
        GetClickInfo(index, 0, tag, owner, list);
        if (tag != 0 && list != 0)
            canvas.AddClickRegion(list, std::make_unique<ClickRectClass>(k->planRect, owner, tag, 0));
        if (k == lastKnot) break;
    }
    c.Pen.Color = pen;
    c.Brush.Color = brush;
}

void PiecewiseHermiteCurveClass::Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t,
                                        const ReadonlyCurveSelectableClass* selection) {
    CurveCheck(canvas != nullptr && mode == 0, "Draw2D called with unsupported arguments", __LINE__);
    DrawPlanCurve(*canvas, selection);
}

void PiecewiseHermiteCurveClass::QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode3D,
                                                           const TPoint2D& position, int32_t i) {
    CurveCheck(mode3D == 0, "watchout! nudged-vertex drawing currently available for planview only",
               __LINE__);
    PiecewiseHermiteCurveKnotClass* k = Knots(i);
    CurveCheck(k != nullptr && canvas != nullptr, "vertex does not exist", __LINE__);
    // The pointer gives a place in plan, so its y becomes the world z and the knot keeps its
    // height.
    DrawPlanWithNudgedKnot(*canvas, 0, k,
                           ZvPointType{float(position.x), k->position.y, float(position.y), 1});
}

// Shows the curve as it would be with one knot moved, without altering knots or samples. Mode 0
// draws the plan; mode 1 draws height against the distance run in plan, which goes on from piece
// to piece.
void PiecewiseHermiteCurveClass::DrawPlanWithNudgedKnot(TZvPaintBox& canvas, int32_t mode,
                                                        PiecewiseHermiteCurveKnotClass* knot,
                                                        const ZvPointType& nudged) {
    CurveCheck(mode == 0 || mode == 1, "unsupported nudged drawing mode", __LINE__);
    TCanvas& c = canvas.GetCanvas();
    TColor pen = c.Pen.Color;
    c.Pen.Color = clBlack;
    double run = 0;
    for (PiecewiseHermiteCurveKnotClass* k = firstKnot; k && k->downstream; k = k->Next()) {
        PiecewiseHermiteCurveKnotClass* e = k->Next();
        ZvPointType p0 = k == knot ? nudged : k->position, p1 = e == knot ? nudged : e->position;
        ZvPointType t0 = k->ExitTangent(), t1 = e->EntryTangent();
        // Automatic tangents depend on the neighbours' places, so they are worked out with the
        // trial position for both ends of the piece. Editable tangents stay as they are when a
        // knot moves.
        if (!editableTangents) {
            k->ComputeAutoTangent(knot, nudged, t0);
            e->ComputeAutoTangent(knot, nudged, t1);
        }
        ZvPointType a = PiecewiseHermiteCurvePieceClass::Evaluate(p0, p1, t0, t1, 0);
        for (int i = 1; i <= 100; ++i) {
            ZvPointType b = PiecewiseHermiteCurvePieceClass::Evaluate(p0, p1, t0, t1, i / 100.0);
            if (mode == 0) {
                canvas.MoveToPoint(FlipToPlan(TPoint2D{a.x, a.z}));
                canvas.LineToPoint(FlipToPlan(TPoint2D{b.x, b.z}));
            } else {
                double step = DistPlan(a, b);
                canvas.MoveTo(run, a.y);
                canvas.LineTo(run + step, b.y);
                run += step;
            }
            a = b;
        }
        if (e == firstKnot) break;
    }
    c.Pen.Color = pen;
}
