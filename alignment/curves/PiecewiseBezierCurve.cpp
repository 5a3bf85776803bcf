/*
 * Keeps a chain of cubic Bezier pieces as one flat, 1-based list of control points, three to a
 * vertex (in-handle, vertex, out-handle), and answers questions by distance from a polyline
 * sampled from it. A curve is built in order: a first vertex, appended ones, then a final vertex,
 * with buildState going 0, 1, 2. Edits change control points and mark the bounds and draw points
 * stale; readers refresh first, which settles the handles, then the bounds, then the draw points
 * with their running plan and 3D distances. Positions, directions, crossings and plan drawing are
 * worked out from those draw points, by a search for the segment holding a distance and a straight
 * interpolation on it. Curvature alone goes back to the cubic pieces.
 */
#include "alignment/curves/PiecewiseBezierCurve.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>

#include "foundation/helpers/SegmentCrossing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(PiecewiseBezierCurveClass, CurveBasicsClass)

namespace piecewisebezier {

constexpr const char* kSource = "PiecewiseBezierCurve";

// Reports a broken rule under this unit's name together with the line passed in, so the report
// names the calling place and not this helper.
inline void Check(bool cond, const char* message, int line) {
    if (!cond) ZvAssertFail(message, kSource, line);
}

// A cubic piece's weights of its four control points at parameter t.
inline std::array<double, 4> CubicWeights(double t) {
    // The four weights sum to 1, so a point is a weighted mean of its control points. At t = 0
    // they are 1, 0, 0, 0 and at t = 1 they are 0, 0, 0, 1, so a piece starts and ends exactly on
    // its vertices.
    const double s = 1 - t;
    return {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
}

// Sums in double and narrows to float once at the end. The result carries w = 1 even when the
// weights are those of a derivative, so a caller that wants a plain vector must clear w itself.
inline ZvPointType Combine(const ZvPointType (&p)[4], const std::array<double, 4>& w) {
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < 4; ++i) {
        x += w[i] * p[i].x;
        y += w[i] * p[i].y;
        z += w[i] * p[i].z;
    }
    return ZvPointType{float(x), float(y), float(z), 1};
}

ZvPointType Cross(const ZvPointType& a, const ZvPointType& b) {
    return ZvPointType{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1};
}

// Ground distance in x and z. Height is left out, so a steep stretch measures shorter here than in
// Distance3D. The coordinates are widened before subtracting to keep the differences exact for
// far-off points.
inline double PlanDistance(const ZvPointType& a, const ZvPointType& b) {
    return std::hypot(double(a.x) - b.x, double(a.z) - b.z);
}

inline double Distance3D(const ZvPointType& a, const ZvPointType& b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Points within 1e-4 on each axis count as equal.
bool Near(const ZvPointType& a, const ZvPointType& b) {
    return std::fabs(a.x - b.x) <= 1e-4f && std::fabs(a.y - b.y) <= 1e-4f && std::fabs(a.z - b.z) <= 1e-4f;
}

// Coinciding points have no direction: they give the zero vector rather than a division by zero,
// so callers can't count on length 1.
ZvPointType UnitFromTo(const ZvPointType& a, const ZvPointType& b) {
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l == 0) return ZvPointType{0, 0, 0, 1};
    return ZvPointType{float(dx / l), float(dy / l), float(dz / l), 1};
}

// Goes the given share of the way from one point to the other, so 0.25 between x = 0 and x = 8
// gives 2. Shares outside 0 to 1 are held to the ends, so a handle can't pass the neighbouring
// vertex.
ZvPointType Toward(const ZvPointType& from, const ZvPointType& to, float fraction) {
    double f = std::clamp(double(fraction), 0.0, 1.0);
    // Clamping leaves a NaN as it is, because its comparisons are false; it is turned into 0 here,
    // which returns the starting point.
    if (std::isnan(fraction)) f = 0;
    return ZvPointType{float(from.x + f * (to.x - from.x)), float(from.y + f * (to.y - from.y)),
                       float(from.z + f * (to.z - from.z)), from.w};
}

// The vertex in the same group of three as control point c. Points 4, 5 and 6 give 5: for 4, (4 +
// 2) / 3 is 2, and 3 * 2 - 1 is 5; for 6 the division rounds 8 / 3 down to 2 as well.
constexpr int32_t VertexOf(int32_t c) {
    return 3 * ((c + 2) / 3) - 1;
}

// Numbers are drawn from one counter shared by all curves and threads, so two builds don't share a
// stamp even on different curves. The counter orders no other memory, so relaxed order is enough.
// The first stamp given is 1.
uint64_t NextDrawpointsStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace piecewisebezier

using namespace piecewisebezier;

PiecewiseBezierCurveClass::PiecewiseBezierCurveClass(TObject* owner)
    : CurveBasicsClass(owner), controlPoints(std::make_unique<BezierControlpointsClass>(this)) {}

// Both flags go together: the bounds step also settles the handles, so draw points rebuilt without
// it could be sampled from handles not yet in place.
void PiecewiseBezierCurveClass::Invalidate() {
    boundsStale = true;
    drawpointsStale = true;
}

// The order matters. UpdateBounds moves automatic and smooth handles, and BuildDrawpoints samples
// what it leaves. With nothing stale this costs two tests, so readers call it freely.
void PiecewiseBezierCurveClass::Refresh() {
    if (boundsStale) UpdateBounds();
    if (drawpointsStale) BuildDrawpoints();
}

// Points come in whole groups of three. Index sums such as 3 * i - 1 across this class rest on
// that, so a broken group is reported here before it is used.
int32_t PiecewiseBezierCurveClass::VertexCount() {
    int32_t n = ControlpointCount();
    Check(n % 3 == 0, "control point count is not a multiple of 3", __LINE__);
    return n / 3;
}

// One fewer than the vertices, so an empty curve answers -1 and a single vertex 0. Callers
// therefore test for less than 1 rather than for 0.
int32_t PiecewiseBezierCurveClass::PieceCount() {
    return VertexCount() - 1;
}

void PiecewiseBezierCurveClass::AddControlpoint(const ZvPointType& p, bool readOnly, bool independent) {
    auto point = std::make_unique<BezierControlpointClass>(nullptr);
    point->position = p;
    point->readOnly = readOnly;
    point->independent = independent;
    controlPoints->Append(std::move(point));
}

// Overwrites a point in place, keeping the list's length. The pending handle request is cleared
// too, or the next refresh would apply an old fraction to the new position.
void PiecewiseBezierCurveClass::ReplaceControlpoint(int32_t c, const ZvPointType& p, bool readOnly,
                                                    bool independent) {
    BezierControlpointClass* point = Controlpoint(c);
    point->position = p;
    point->readOnly = readOnly;
    point->independent = independent;
    point->autoHandlePending = false;
    point->handleFraction = 0;
    point->smoothSide = 0;
}

void PiecewiseBezierCurveClass::SetFirstVertex(const ZvPointType& inHandle, const ZvPointType& vertex,
                                               const ZvPointType& outHandle) {
    // An in-handle lying on the vertex gives no incoming direction, so the vertex is made
    // independent and the smooth rule leaves its out-handle alone.
    bool independent = SameGLPoint(inHandle, vertex);
    if (buildState == 0) {
        Check(ControlpointCount() == 0, "empty curve has control points", __LINE__);
        AddControlpoint(inHandle, true, false);
        AddControlpoint(vertex, true, independent);
        AddControlpoint(outHandle, false, false);
        buildState = 1;
    } else {
        // A repeated call rewrites points 1 to 3 in place, which needs a curve of at least two
        // vertices. Later vertices and buildState are kept.
        Check(ControlpointCount() >= 6, "curve has too few control points", 895);
        Check(ControlpointCount() >= 6, "curve has too few control points", 896);
        ReplaceControlpoint(1, inHandle, true, false);
        ReplaceControlpoint(2, vertex, true, independent);
        ReplaceControlpoint(3, outHandle, false, false);
    }
    Invalidate();
}

// The out-handle depends on where the next vertex will be, which isn't known yet. It is parked on
// the vertex and the fraction noted there; ApplyAutomaticHandles places it later.
void PiecewiseBezierCurveClass::SetFirstVertexWithHandleFraction(const ZvPointType& inHandle,
                                                                 const ZvPointType& vertex, float fraction) {
    SetFirstVertex(inHandle, vertex, vertex);
    BezierControlpointClass* v = Controlpoint(2);
    v->autoHandlePending = true;
    v->handleFraction = fraction;
    v->smoothSide = 0;
    Invalidate();
}

// Adds an inner vertex to an unfinished curve, with all three points left editable. buildState
// stays 1, so any number may follow before the final vertex.
void PiecewiseBezierCurveClass::AppendVertex(const ZvPointType& inHandle, const ZvPointType& vertex,
                                             const ZvPointType& outHandle, bool independent) {
    Check(buildState != 0, "first vertex has not been set yet!", __LINE__);
    Check(buildState != 2, "final vertex has already been set!", __LINE__);
    AddControlpoint(inHandle, false, false);
    AddControlpoint(vertex, false, independent);
    AddControlpoint(outHandle, false, false);
    Invalidate();
}

void PiecewiseBezierCurveClass::AppendVertexWithHandleFraction(const ZvPointType& vertex, uint8_t side,
                                                               float fraction) {
    Check(buildState != 0, "first vertex has not been set yet!", __LINE__);
    Check(buildState != 2, "final vertex has already been set!", __LINE__);
    // The last point but one is the vertex of the last group: with 6 points that is 5. It is read
    // before the append, which would shift the count by three.
    ZvPointType previous = Controlpoint(ControlpointCount() - 1)->position;
    // The in-handle can be placed at once, towards the vertex before. The out-handle waits on the
    // vertex for the following one, as with the first vertex.
    AppendVertex(Toward(vertex, previous, fraction), vertex, vertex, false);
    BezierControlpointClass* v = Controlpoint(ControlpointCount() - 1);
    v->autoHandlePending = true;
    v->handleFraction = fraction;
    v->smoothSide = side;
    Invalidate();
}

void PiecewiseBezierCurveClass::SetFinalVertex(const ZvPointType& inHandle, const ZvPointType& vertex,
                                               const ZvPointType& outHandle, bool applyHandles) {
    // The mirror of the first vertex: an out-handle on the vertex gives no outgoing direction to
    // line up with, so the vertex becomes independent.
    bool independent = SameGLPoint(vertex, outHandle);
    if (buildState == 1) {
        AddControlpoint(inHandle, false, false);
        AddControlpoint(vertex, true, independent);
        AddControlpoint(outHandle, true, false);
    } else {
        // Calling again on a finished curve replaces the last three points instead of adding a
        // group. With 6 points these are 4, 5 and 6.
        Check(buildState == 2, "first vertex has not been set yet!", __LINE__);
        int32_t n = ControlpointCount();
        Check(n >= 6, "curve has too few control points", __LINE__);
        ReplaceControlpoint(n - 2, inHandle, false, false);
        ReplaceControlpoint(n - 1, vertex, true, independent);
        ReplaceControlpoint(n, outHandle, true, false);
    }
    buildState = 2;
    // The handles must be settled before the inner end handles are locked. ApplySmoothRule picks
    // its reference handle by the read-only flags, so locking first would change which handle it
    // turns.
    if (applyHandles) {
        ApplyAutomaticHandles();
        Controlpoint(3)->readOnly = true;
        Controlpoint(ControlpointCount() - 2)->readOnly = true;
    }
    Invalidate();
}

void PiecewiseBezierCurveClass::SetFinalVertexWithHandleFraction(const ZvPointType& vertex,
                                                                 const ZvPointType& outHandle,
                                                                 bool applyHandles, float fraction) {
    Check(buildState == 1 || buildState == 2, "first vertex has not been set yet!", __LINE__);
    int32_t n = ControlpointCount();
    // In an unfinished curve the vertex before the new one is the last one added, at n - 1. In a
    // finished one n - 1 is the final vertex about to be replaced, so the one before it is three
    // places back: with 6 points, vertex 2.
    int32_t previousVertex = buildState == 1 ? n - 1 : n - 4;
    ZvPointType previous = Controlpoint(previousVertex)->position;
    SetFinalVertex(Toward(vertex, previous, fraction), vertex, outHandle, applyHandles);
}

// The value is passed on as a fraction of the way to the next vertex and limited to 0 to 1 like
// any other: 0.25 puts the out-handle a quarter of the way there.
void PiecewiseBezierCurveClass::SetFirstVertexWithHandleLength(const ZvPointType& inHandle,
                                                               const ZvPointType& vertex, float length) {
    SetFirstVertexWithHandleFraction(inHandle, vertex, length);
}

// Sets both handles of an inner vertex: the in-handle now, by inFraction towards the vertex
// before, and the out-handle later, by the other value towards the next vertex. The kind decides
// which of the two turns when the smooth rule lines them up.
void PiecewiseBezierCurveClass::AppendVertexWithHandleLength(const ZvPointType& vertex, uint8_t kind,
                                                             float length, float inFraction) {
    Check(kind == 1 || kind == 2, "unknown vertex kind", __LINE__);
    Check(buildState != 0, "first vertex has not been set yet!", __LINE__);
    Check(buildState != 2, "final vertex has already been set!", __LINE__);
    ZvPointType previous = Controlpoint(ControlpointCount() - 1)->position;
    AppendVertex(Toward(vertex, previous, inFraction), vertex, vertex, false);
    const int32_t b = ControlpointCount() - 1;
    BezierControlpointClass* v = Controlpoint(b);
    v->autoHandlePending = true;
    v->handleFraction = length;
    // The smooth rule takes the out-handle as its reference unless that is read-only.
    if (kind == 1) Controlpoint(b + 1)->readOnly = true;
    // Kind 1 has just locked the out-handle, so the rule takes the in-handle as reference and
    // turns the out-handle. Kind 2 leaves the out-handle free, so it is the reference and the
    // in-handle turns. The turning during handle placement happens in flavour 2.
    v->smoothSide = kind == 1 ? 2 : 1;
    Invalidate();
}

void PiecewiseBezierCurveClass::SetFinalVertexWithHandleLength(const ZvPointType& vertex,
                                                               const ZvPointType& outHandle, bool smooth,
                                                               float inFraction) {
    SetFinalVertexWithHandleFraction(vertex, outHandle, smooth, inFraction);
}

// Flavour 0 draws handles onto their vertices at the next refresh, which makes straight pieces.
// Flavour 1 leaves placed handles as they stand. Flavour 2 also keeps a vertex's two handles in
// line, except at independent vertices.
void PiecewiseBezierCurveClass::SetFlavour(uint8_t value) {
    if (value == flavour) return;
    Check(value <= 2, "unknown curve flavour", __LINE__);
    flavour = value;
    if (value == 0) {
        Invalidate();
    } else if (value == 2) {
        bool changed = false;
        // Vertices sit at 2, 5, 8 and so on. Read-only vertices keep their independence, so an end
        // vertex without an outer direction isn't forced into line.
        for (int32_t c = 2; c <= ControlpointCount(); c += 3) {
            BezierControlpointClass* v = Controlpoint(c);
            if (!v->readOnly && v->independent) {
                v->independent = false;
                changed = true;
            }
        }
        if (changed) Invalidate();
    }
}

// Returns the curve to the state in which a first vertex is expected. Flavour and style are kept.
void PiecewiseBezierCurveClass::Clear() {
    controlPoints->SetCount(0);
    // Place 0 remains as the unused one, so the 1-based count comes out as 0. A new stamp tells
    // holders of the old one that the draw points have changed.
    drawpoints.assign(1, TDrawpoint{});
    drawpointsStamp_ = NextDrawpointsStamp();
    makeInfo.clear();
    buildState = 0;
    planLineWidth = 1;
    Invalidate();
}

// Takes over the control points, flavour and style of a finished curve. The draw points aren't
// copied but sampled again at the next refresh, with this curve's own number per piece.
void PiecewiseBezierCurveClass::CopyShapeFrom(PiecewiseBezierCurveClass& other) {
    Check(other.buildState == 2, "copying from an unfinished curve", __LINE__);
    // Clearing first would wipe the source when a curve is copied onto itself.
    if (&other == this) return;
    Clear();
    flavour = other.flavour;
    style = other.style;
    auto copy = other.controlPoints->Clone(this, false, nullptr);
    controlPoints.reset(static_cast<BezierControlpointsClass*>(copy.release()));
    buildState = 2;
    Invalidate();
}

// Hands over copies, so the array can be changed or destroyed without touching this curve. Handles
// are not settled first: points are copied as they stand.
void PiecewiseBezierCurveClass::AppendControlpointsTo(BezierControlpointsClass& array) {
    for (int32_t c = 1; c <= ControlpointCount(); ++c) {
        auto copy = Controlpoint(c)->Clone(nullptr, false, nullptr);
        array.Append(
            std::unique_ptr<BezierControlpointClass>(static_cast<BezierControlpointClass*>(copy.release())));
    }
}

void PiecewiseBezierCurveClass::SetControlpoint(int32_t c, const ZvPointType& point) {
    // Indices 2, 5, 8 are vertices. They go through SetVertex so that their handles move along:
    // point 5 becomes vertex (5 + 1) / 3 = 2.
    if (c % 3 == 2) {
        SetVertex((c + 1) / 3, point);
        return;
    }
    Controlpoint(c)->position = point;
    ApplySmoothRule(c);
    Invalidate();
}

void PiecewiseBezierCurveClass::SetVertex(int32_t i, const ZvPointType& point) {
    if (i < 1 || i > VertexCount()) throw ERangeError();
    int32_t b = 3 * i - 1;
    ZvPointType old = Controlpoint(b)->position;
    // Both handles are shifted by the same amount as the vertex, which keeps the directions and
    // handle lengths there. Moving a vertex from x = 10 to 12 takes an in-handle at 7 to 9.
    float dx = point.x - old.x, dy = point.y - old.y, dz = point.z - old.z;
    for (int32_t c : {b - 1, b + 1}) {
        ZvPointType& h = Controlpoint(c)->position;
        h.x += dx, h.y += dy, h.z += dz;
    }
    Controlpoint(b)->position = point;
    Invalidate();
}

void PiecewiseBezierCurveClass::DeleteVertex(int32_t i) {
    if (i < 1 || i > VertexCount()) throw ERangeError();
    // The group's first place is extracted three times, since the later points close up after each
    // one. For vertex 2 that is place 4 each time. Extracting gives up ownership, so the point is
    // deleted here.
    for (int k = 0; k < 3; ++k)
        delete controlPoints->Extract(3 * i - 2);
    Invalidate();
}

// Refreshes first because settling the handles comes before any read. An index out of range gives
// the origin here, where SetVertex and DeleteVertex throw.
ZvPointType PiecewiseBezierCurveClass::GetVertex(int32_t i) {
    Refresh();
    if (i < 1 || i > VertexCount()) return ZvPointType{0, 0, 0, 1};
    return Controlpoint(3 * i - 1)->position;
}

// Turns one handle so that it lies straight across the vertex from the other, in plan, keeping its
// own plan length and its height. The out-handle is the reference if it is free, else the
// in-handle if that is free, else the point asked about. The result tells whether any bit of the
// handle changed, which ApplyAutomaticHandles uses to stop early.
bool PiecewiseBezierCurveClass::ApplySmoothRule(int32_t a) {
    int32_t b = VertexOf(a);
    BezierControlpointClass* vertex = Controlpoint(b);
    if (vertex->independent) return false;
    int32_t c = b + 1;
    if (Controlpoint(c)->readOnly) c = b - 1;
    if (Controlpoint(c)->readOnly) c = a;
    // The reference's mirror place in the group: for vertex 5 and reference 6 it is 4. If the
    // reference is the vertex itself, so is the mirror, both lengths are 0 and nothing moves.
    int32_t d = 2 * b - c;
    const ZvPointType& pb = vertex->position;
    const ZvPointType& pc = Controlpoint(c)->position;
    ZvPointType& pd = Controlpoint(d)->position;
    float e = float(PlanDistance(pb, pc));
    float f = float(PlanDistance(pb, pd));
    // A reference handle on, or almost on, its vertex has no usable direction, and the division by
    // e would blow up. With e = 0 the test fails for any f, so the handle stays where it is.
    if (e * 1000000.0f > f) {
        // With the vertex at 0, 0, the reference at 3, 4 (e = 5) and the other handle 10 long, the
        // handle goes to -6, -8.
        const float x = pb.x + (pb.x - pc.x) * f / e;
        const float z = pb.z + (pb.z - pc.z) * f / e;
        // Compared bit by bit, not by value: 0 and -0 count as different, and a NaN that keeps its
        // bits counts as unmoved. Only then does an unmoved handle mean the rule would repeat
        // itself exactly.
        const bool moved =
            std::bit_cast<uint32_t>(x) != std::bit_cast<uint32_t>(pd.x) ||
            std::bit_cast<uint32_t>(z) != std::bit_cast<uint32_t>(pd.z);
        pd.x = x;
        pd.z = z;
        return moved;
    }
    return false;
}

// Settles the handles in three ways by flavour. It runs from UpdateBounds and, when asked for,
// from SetFinalVertex, so it has to be repeatable: fractions are applied once and then dropped,
// while the smooth rule runs each time.
void PiecewiseBezierCurveClass::ApplyAutomaticHandles() {
    int32_t n = ControlpointCount();
    // Collapsed handles make a piece run straight between its vertices. Returning here leaves
    // pending requests in place, so they are still applied if the flavour changes later.
    if (flavour == 0) {
        for (int32_t c = 1; c <= n; ++c)
            Controlpoint(c)->position = Controlpoint(VertexOf(c))->position;
        Invalidate();
        return;
    }
    for (int32_t c = 1; c <= n; ++c) {
        BezierControlpointClass* point = Controlpoint(c);
        if (!point->autoHandlePending) continue;
        // Places c + 1 and c + 3 are this vertex's out-handle and the next vertex, so a waiting
        // vertex needs another after it. With a fraction of 0 the out-handle stays on the vertex.
        if (point->handleFraction > 0) {
            Controlpoint(c + 1)->position =
                Toward(point->position, Controlpoint(c + 3)->position, point->handleFraction);
            if (flavour == 2) {
                if (point->smoothSide == 1)
                    ApplySmoothRule(c - 1);
                else if (point->smoothSide == 2)
                    ApplySmoothRule(c + 1);
                else
                    Check(point->smoothSide == 0, "unknown smooth side", __LINE__);
            }
        }
        point->autoHandlePending = false;
    }
    if (flavour == 2) {
        // The rule at each of a vertex's three points is one and the same unless both its handles are
        // read-only: once it leaves every bit as it found it, it would do so again.
        int32_t settled = 0;
        // Walks over points rather than vertices because with both handles read-only the rule's
        // outcome depends on which point asks. Where it doesn't, one run that changes nothing
        // settles the whole group and the other two points are skipped.
        for (int32_t c = 1; c <= n; ++c) {
            const int32_t b = VertexOf(c);
            if (b == settled) continue;
            if (!ApplySmoothRule(c) && SameSmoothRuleAt(b)) settled = b;
        }
    }
}

// With an independent vertex the rule does nothing, and with a free handle the reference is chosen
// from the flags alone. Only when both handles are locked does the asking point become the
// reference.
bool PiecewiseBezierCurveClass::SameSmoothRuleAt(int32_t b) const {
    return Controlpoint(b)->independent || !Controlpoint(b + 1)->readOnly || !Controlpoint(b - 1)->readOnly;
}

void PiecewiseBezierCurveClass::UpdateBounds() {
    VertexCount(); // the handle rules need whole vertex groups
    ApplyAutomaticHandles();
    int32_t n = ControlpointCount();
    if (n > 0) {
        // A cubic piece stays within the hull of its control points, so their box holds the curve
        // without sampling it. The sphere runs through the box's corners: from 0, 0, 0 to 6, 0, 8
        // the centre is 3, 0, 4 and the radius 5.
        ZvPointType lo = Controlpoint(1)->position, hi = lo;
        for (int32_t c = 2; c <= n; ++c) {
            const ZvPointType& p = Controlpoint(c)->position;
            lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
            hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
        }
        boundingCentre = ZvPointType{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2, 1};
        boundingRadius = Distance3D(lo, boundingCentre);
    } else {
        boundingCentre = ZvPointType{0, 0, 0, 1};
        boundingRadius = 0;
    }
    // Cleared last: with flavour 0 the handle step above calls Invalidate and would set it again.
    // The draw point flag stays set from that call, so Refresh goes on to rebuild them.
    boundsStale = false;
}

// Piece k runs from vertex k to vertex k + 1: places 3k - 1 to 3k + 2, so piece 2 reads 5, 6, 7
// and 8. The first in-handle and the last out-handle belong to no piece; they serve the end
// tangents.
void PiecewiseBezierCurveClass::PieceControls(int32_t k, ZvPointType (&p)[4]) const {
    for (int i = 0; i < 4; ++i)
        p[i] = Controlpoint(3 * k - 1 + i)->position;
}

inline ZvPointType PiecewiseBezierCurveClass::PiecePoint(const ZvPointType (&p)[4], double t) {
    return Combine(p, CubicWeights(t));
}

ZvPointType PiecewiseBezierCurveClass::PiecePoint(int32_t k, double t) const {
    ZvPointType p[4];
    PieceControls(k, p);
    return PiecePoint(p, t);
}

// The weights are the derivatives of CubicWeights and sum to 0, so shifting the whole curve
// doesn't change the result. At t = 0 they are -3, 3, 0, 0: three times the step from the vertex
// to its out-handle.
ZvPointType PiecewiseBezierCurveClass::PieceDerivative(int32_t k, double t) const {
    ZvPointType p[4];
    PieceControls(k, p);
    double s = 1 - t;
    return Combine(p, {-3 * s * s, 3 * s * (1 - 3 * t), 3 * t * (2 - 3 * t), 3 * t * t});
}

// The weights differentiated once more. At t = 0 they are 6, -12, 6, 0.
ZvPointType PiecewiseBezierCurveClass::PieceSecondDerivative(int32_t k, double t) const {
    ZvPointType p[4];
    PieceControls(k, p);
    return Combine(p, {6 - 6 * t, 18 * t - 12, 6 - 18 * t, 6 * t});
}

// The cross product of the first and second derivatives over the cube of the speed: its length is
// the curvature, and the sign of its y tells which way the curve bends in plan.
ZvPointType PiecewiseBezierCurveClass::PieceCurvatureVector(int32_t k, double t) const {
    ZvPointType d1 = PieceDerivative(k, t);
    double l = GLPointLength(ZvPointType{d1.x, d1.y, d1.z, 0});
    // A handle lying on its vertex makes the speed 0 at that end. Such places count as having no
    // curvature instead of dividing by almost nothing.
    if (l <= 1e-6) return ZvPointType{0, 0, 0, 1};
    ZvPointType v = Cross(d1, PieceSecondDerivative(k, t));
    double f = 1 / (l * l * l);
    return ZvPointType{float(v.x * f), float(v.y * f), float(v.z * f), 1};
}

// Samples each piece at equal steps of t and adds up the plan and 3D lengths of the chords.
// Neighbouring pieces share the draw point at their common vertex, so distances run on without a
// gap.
void PiecewiseBezierCurveClass::BuildDrawpoints() {
    int32_t n = PieceCount();
    // With fewer than two vertices there is nothing to sample. The stale flag stays set, so each
    // refresh tries again until a piece exists.
    if (n < 1) return;
    const int32_t per = drawpointsPerPiece;
    Check(per > 0, "no draw points per piece", __LINE__);
    makeInfo.assign(size_t(n) + 1, TBezierCurveMakeInfoItem{});
    // Place 0, the starting point, and per points for each piece: 2 pieces of 10 give 22 places,
    // of which 1 to 21 are draw points.
    drawpoints.assign(size_t(n) * per + 2, TDrawpoint{});
    // Stamped before they are filled: a build that throws half-way leaves a new stamp too.
    drawpointsStamp_ = NextDrawpointsStamp();
    drawpoints[1].point = Controlpoint(2)->position;
    int32_t last = 1;
    // Every piece of every curve with as many draw points samples the same parameters: they and their
    // weights are worked out, as PiecePoint works them out, when that number is not the last one's.
    struct Parameters {
        int32_t per = 0;
        std::vector<float> t;
        std::vector<std::array<double, 4>> weights;
    };
    thread_local Parameters parameters;
    if (parameters.per != per) {
        // The number is cleared before the vectors are resized and set again after they are
        // filled. If a resize throws, the next build doesn't take half-made weights for good ones.
        parameters.per = 0;
        parameters.t.resize(size_t(per) + 1);
        parameters.weights.resize(size_t(per) + 1);
        for (int32_t h = 1; h <= per; ++h) {
            parameters.t[size_t(h)] = float(h) / float(per);
            parameters.weights[size_t(h)] = CubicWeights(parameters.t[size_t(h)]);
        }
        parameters.per = per;
    }
    for (int32_t k = 1; k <= n; ++k) {
        // A piece's first draw point is the last one of the piece before. With 10 per piece, piece
        // 2 runs from place 11 to 21; its last place is filled in after sampling.
        makeInfo[k] = TBezierCurveMakeInfoItem{k, last, last};
        // A piece's control points are looked up, and widened, once for all its draw points.
        ZvPointType controls[4];
        PieceControls(k, controls);
        double cx[4], cy[4], cz[4];
        for (int i = 0; i < 4; ++i)
            cx[i] = controls[i].x, cy[i] = controls[i].y, cz[i] = controls[i].z;
        // The same sums as Combine, on coordinates already widened. The references into the draw
        // points stay valid because the vector has its full size before the loop.
        for (int32_t h = 1; h <= per; ++h) {
            TDrawpoint& previous = drawpoints[last];
            TDrawpoint& next = drawpoints[last + 1];
            next.t = parameters.t[size_t(h)];
            const std::array<double, 4>& w = parameters.weights[size_t(h)];
            double x = 0, y = 0, z = 0;
            for (int i = 0; i < 4; ++i) {
                x += w[i] * cx[i];
                y += w[i] * cy[i];
                z += w[i] * cz[i];
            }
            next.point = ZvPointType{float(x), float(y), float(z), 1};
            next.distance3D = previous.distance3D + Distance3D(previous.point, next.point);
            next.planDistance = previous.planDistance + PlanDistance(previous.point, next.point);
            ++last;
        }
        makeInfo[k].lastDrawpoint = last;
    }
    Check(last == n * per + 1, "draw point count mismatch", __LINE__);
    // A NaN point makes NaN distances, where only the scan's answer is defined. Each distance is the last
    // plus a length that is not negative or is NaN, and a NaN stays: the last place tells for them all.
    const TDrawpoint& end = drawpoints[size_t(last)];
    distancesSorted_ = !std::isnan(end.planDistance) && !std::isnan(end.distance3D);
    drawpointsStale = false;
}

namespace drawpointsearch {

namespace {
double At(const TDrawpoints& points, int32_t i, bool plan) {
    return plan ? points[size_t(i)].planDistance : points[size_t(i)].distance3D;
}
} // namespace

// Finds the segment holding a distance by walking first over pieces, then over draw points. With
// distances 0, 5, 10, 15 at places 1 to 4, distance 7 gives segment 2, and so does 10, since a
// distance on a draw point belongs to the segment ending there. Distances before the start give
// the first segment, those past the end the last.
int32_t Scan(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
             bool plan, int32_t* piece) {
    int32_t k = 1;
    while (k < n && At(points, info[size_t(k)].lastDrawpoint, plan) < distance)
        ++k;
    const int32_t count = int32_t(points.size()) - 1;
    int32_t i = std::max(1, info[size_t(k)].firstDrawpoint);
    while (i < count - 1 && At(points, i + 1, plan) < distance)
        ++i;
    if (piece) *piece = k;
    return i;
}

// Gives Scan's answer in logarithmic time, provided the distances don't decrease and hold no NaN.
// It makes the same two searches: the piece, then the place within the draw points.
int32_t Bisect(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
               bool plan, int32_t* piece) {
    // The first place in [lo, hi) not below the distance, else hi: where the scan stops.
    auto firstNotBelow = [&](int32_t lo, int32_t hi, auto place) {
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (At(points, place(mid), plan) < distance)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // The last piece is not tested: when the others all end below the distance, the search stops
    // at n, as Scan does.
    const int32_t k = firstNotBelow(1, n, [&](int32_t m) { return info[size_t(m)].lastDrawpoint; });
    const int32_t count = int32_t(points.size()) - 1;
    const int32_t start = std::max(1, info[size_t(k)].firstDrawpoint);
    int32_t i = start;
    // The place found ends the segment, so the segment itself starts one earlier. With 0, 5, 10,
    // 15 and distance 7 the search over places 2 and 3 stops at 3 and gives segment 2.
    if (start < count - 1) i = firstNotBelow(start + 1, count, [](int32_t m) { return m; }) - 1;
    if (piece) *piece = k;
    return i;
}

// Tells whether Bisect may be used on these points. Both distances are checked because either may
// be searched. Place 1 is not compared with place 0, which is no draw point.
bool DistancesNeverDecrease(const TDrawpoints& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        const TDrawpoint& p = points[i];
        if (std::isnan(p.planDistance) || std::isnan(p.distance3D)) return false;
        if (i > 1 && (p.planDistance < points[i - 1].planDistance || p.distance3D < points[i - 1].distance3D))
            return false;
    }
    return true;
}

namespace {
// The walk's own search, for plan or 3D distances as compiled, so that a walk's every point need not
// ask which.
template <bool Plan>
int32_t Stepped(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
                int32_t& hint) {
    // Bisect stops at the segment before the first place from 2 on that is not below the distance
    // (at the last segment when there is none): i is that segment when place i (but for the first) is
    // below and place i + 1 (but for the last) is not. Places never decrease here, so no other segment
    // holds, and a walk's next one lies a few steps from its last: step towards it, else bisect.
    const int32_t count = int32_t(points.size()) - 1;
    constexpr int32_t kSteps = 4;
    if (count >= 2) {
        // The hint may come from an earlier, longer curve or be unset, so it is first brought
        // within the existing segments.
        int32_t i = std::clamp(hint, 1, count - 1);
        // Allows four moves and a last test of where they led. A jump further than that is cheaper
        // to bisect than to walk.
        for (int32_t step = 0; step <= kSteps; ++step) {
            if (i < count - 1 && At(points, i + 1, Plan) < distance)
                ++i;
            else if (i > 1 && !(At(points, i, Plan) < distance))
                --i;
            else
                return hint = i;
        }
    }
    return hint = Bisect(points, info, n, distance, Plan, nullptr);
}
} // namespace

// Turns the choice between plan and 3D into one of the two compiled searches. The caller keeps the
// hint between calls and gets the segment found back in it.
int32_t FromHint(const TDrawpoints& points, const TBezierCurveMakeInfo& info, int32_t n, double distance,
                 bool plan, int32_t& hint) {
    return plan ? Stepped<true>(points, info, n, distance, hint)
                : Stepped<false>(points, info, n, distance, hint);
}

} // namespace drawpointsearch

// Works on the draw points as they are, so callers refresh first. The slower scan is kept for
// distances with a NaN among them, on which bisection could stop elsewhere.
int32_t PiecewiseBezierCurveClass::FindSegment(double distance, bool plan, int32_t* piece) {
    int32_t n = PieceCount();
    Check(n >= 1, "a piecewise curve with no pieces!?", __LINE__);
    return distancesSorted_ ? drawpointsearch::Bisect(drawpoints, makeInfo, n, distance, plan, piece)
                            : drawpointsearch::Scan(drawpoints, makeInfo, n, distance, plan, piece);
}

int32_t PiecewiseBezierCurveClass::DrawpointCount() {
    Refresh();
    return int32_t(drawpoints.size()) - 1;
}

bool PiecewiseBezierCurveClass::HasDrawpoints() {
    return DrawpointCount() > 0;
}

// The plan distance from the start to a vertex, with 0 standing for the whole length. Vertex 3
// lies at the end of piece 2, so the distance is read from that piece's last draw point. A curve
// without pieces answers 0 for any index, before the range is tested.
double PiecewiseBezierCurveClass::VertexDistance(int32_t i) {
    Refresh();
    int32_t n = PieceCount();
    if (n < 1) return 0;
    if (i == 0) return drawpoints[makeInfo[n].lastDrawpoint].planDistance;
    if (i <= 1) return 0;
    if (i - 1 > n) throw ERangeError();
    return drawpoints[makeInfo[i - 1].lastDrawpoint].planDistance;
}

// Inline: every step of a walk reads its point here.
inline ZvPointType PiecewiseBezierCurveClass::PointOnSegment(int32_t i, double distance) const {
    const TDrawpoint &a = drawpoints[i], &b = drawpoints[i + 1];
    return InterpolateGLPoint(a.point, b.point, distance - a.planDistance, b.planDistance - a.planDistance);
}

// The point lies on the chord between two draw points, not on the cubic itself, so the precision
// depends on the number of draw points per piece.
ZvPointType PiecewiseBezierCurveClass::GetPointAt(double distance) {
    Refresh();
    return PointOnSegment(FindSegment(distance, true), distance);
}

// A shortcut for callers that already know the segment, such as the crossing search. When the
// guess doesn't hold the distance, the full search gives the same answer at more cost.
ZvPointType PiecewiseBezierCurveClass::PointNearSegment(int32_t i, double distance) {
    Refresh();
    // With sorted distances the search answers the segment with place i below the distance and place
    // i + 1 not, where there is one.
    if (PieceCount() >= 1 && distancesSorted_ && i >= 1 && size_t(i) + 1 < drawpoints.size() &&
        drawpoints[size_t(i)].planDistance < distance && distance <= drawpoints[size_t(i) + 1].planDistance)
        return PointOnSegment(i, distance);
    return GetPointAt(distance);
}

// The number of pieces the quick search may use, or 0 when the distances can't be searched by
// bisection.
int32_t PiecewiseBezierCurveClass::Walk::Pieces() {
    PiecewiseBezierCurveClass& c = *curve_;
    // A change to the curve during the walk makes it stale: it is refreshed and counted again.
    if (pieces_ < 0 || c.boundsStale || c.drawpointsStale) {
        // Forgotten before the refresh, so that if it throws, the next call starts over rather
        // than using the old count.
        pieces_ = -1;
        c.Refresh();
        int32_t n = 0;
        if (c.distancesSorted_) {
            n = c.PieceCount();
            Check(n >= 1, "a piecewise curve with no pieces!?", __LINE__);
        }
        pieces_ = n;
    }
    return pieces_;
}

ZvPointType PiecewiseBezierCurveClass::Walk::PointAt(double distance) {
    PiecewiseBezierCurveClass& c = *curve_;
    // Without sorted distances each step falls back to the full search. Otherwise the hint from
    // the last step usually holds the segment or lies next to it.
    if (Pieces() == 0) return c.GetPointAt(distance);
    return c.PointOnSegment(
        drawpointsearch::Stepped<true>(c.drawpoints, c.makeInfo, pieces_, distance, hint_), distance);
}

// Looks for one straight line, from draw point i0 to i1, that can stand in for the polyline
// between two distances. With 0, 5, 10, 15, 20 at places 1 to 5, the stretch 7 to 12 gives places
// 2 to 4 and a scale of 1 / (15 - 5). A false answer means no line was found, and the caller has
// to ask point by point.
bool PiecewiseBezierCurveClass::Walk::SpanOver(double from, double to, Span& span) {
    constexpr int32_t kMostSegments = 64;
    const double lo = std::min(from, to), hi = std::max(from, to);
    if (!(lo <= hi) || Pieces() == 0) return false;
    const TDrawpoints& points = curve_->drawpoints;
    const int32_t count = int32_t(points.size()) - 1;
    if (count < 2) return false;
    const auto at = [&points](int32_t i) { return points[size_t(i)].planDistance; };
    // With sorted distances PointAt reads a distance d on the segment i with place i below d and place
    // i + 1 not (but for the first and last segments): for place i0 < lo and hi <= place i1 that segment
    // lies between i0 and i1, and so do the points it is worked out from.
    int32_t i0, i1;
    // The search starts from the end the walk is at and grows towards where it is going, so the
    // hint stays near the walk's next distance in either direction.
    if (from <= to) {
        i0 = drawpointsearch::Stepped<true>(points, curve_->makeInfo, pieces_, lo, hint_);
        i1 = i0 + 1;
        while (i1 <= count && i1 - i0 <= kMostSegments && at(i1) < hi)
            ++i1;
        if (i1 > count) return false;
    } else {
        i1 = drawpointsearch::Stepped<true>(points, curve_->makeInfo, pieces_, hi, hint_) + 1;
        if (!(hi <= at(i1))) return false;
        i0 = i1 - 1;
        while (i0 >= 1 && i1 - i0 <= kMostSegments && !(at(i0) < lo))
            --i0;
        if (i0 < 1) return false;
    }
    // Place i0 must lie strictly below the low end, so a stretch starting at the curve's very
    // start is refused. It also makes the distance at i1 greater than that at i0, which the
    // division for the scale needs.
    if (i1 - i0 > kMostSegments || !(at(i0) < lo)) return false;
    const TDrawpoint &first = points[size_t(i0)], &last = points[size_t(i1)];
    span.i0 = i0;
    span.i1 = i1;
    span.d0 = first.planDistance;
    span.scale = 1.0 / (last.planDistance - first.planDistance);
    span.p0[0] = first.point.x, span.p0[1] = first.point.y, span.p0[2] = first.point.z;
    span.dp[0] = double(last.point.x) - first.point.x;
    span.dp[1] = double(last.point.y) - first.point.y;
    span.dp[2] = double(last.point.z) - first.point.z;
    // A point worked out is off its exact place by its float rounding, well within a millionth of its
    // largest coordinate, which Bound holds within the ends' and its own distance from the line.
    double largest = 0;
    for (const ZvPointType* p : {&first.point, &last.point})
        largest =
            std::max({largest, std::fabs(double(p->x)), std::fabs(double(p->y)), std::fabs(double(p->z))});
    // Coordinates up to 1000 allow about 0.00095. The tiny addition keeps the slack above 0 when
    // both ends lie at the origin.
    span.slack = largest * 0x1p-20 + 1e-30;
    return std::isfinite(span.slack) && std::isfinite(span.scale);
}

// Tells whether the line found by SpanOver stays within the given distance of the polyline, and
// widens the span's slack by the largest deviation. It is to be called once per span, since a
// second call would add the deviation again.
bool PiecewiseBezierCurveClass::Walk::Bound(Span& span, double most) const {
    if (!(most > 0)) return false;
    const TDrawpoints& points = curve_->drawpoints;
    // Each point of a segment lies between its ends, and as near the line as the farther of those.
    const double most2 = most * most;
    double far2 = 0;
    const auto within = [&](int32_t i) {
        const TDrawpoint& q = points[size_t(i)];
        // PointAt asserts on such a point: it is worked out to do so.
        if (q.point.w != 1 && q.point.w != 0) return false;
        double on[3];
        // Measured against the line's point at the same plan distance, not the nearest one,
        // because that is the point a user of the span gets for this distance.
        span.At(q.planDistance, on);
        const double dx = q.point.x - on[0], dy = q.point.y - on[1], dz = q.point.z - on[2];
        far2 = std::max(far2, dx * dx + dy * dy + dz * dz);
        return far2 <= most2;
    };
    // A bend lies furthest from its chord near the middle: a span that fails mostly fails there.
    if (!within((span.i0 + span.i1) / 2)) return false;
    for (int32_t i = span.i0; i <= span.i1; ++i)
        if (!within(i)) return false;
    const double far = std::sqrt(far2);
    // The rounding allowance and the deviation add up: slack 0.001 with a deviation of 0.02 passes
    // for 0.05 but not for 0.0205, though the deviation alone would.
    span.slack += far * (1 + 0x1p-20);
    return span.slack <= most;
}

// The direction of the chord holding the distance, height included. It is constant along a segment
// and jumps at draw points; for a segment without length it is the zero vector.
ZvPointType PiecewiseBezierCurveClass::GetDirectionAt(double distance) {
    Refresh();
    int32_t i = FindSegment(distance, true);
    return UnitFromTo(drawpoints[i].point, drawpoints[i + 1].point);
}

// Signed curvature, 0 at or beyond either end. Heading along +x and bending towards +z makes the
// vector's y negative and the result positive; the other way gives a negative one.
double PiecewiseBezierCurveClass::CurvatureAt(double distance) {
    Refresh();
    if (PieceCount() < 1 || !(distance > 0) || !(distance < VertexDistance(0))) return 0;
    int32_t k = 0;
    int32_t i = FindSegment(distance, true, &k);
    const TDrawpoint &a = drawpoints[i], &b = drawpoints[i + 1];
    // The piece's first draw point closes the previous piece at t = 1; on this piece it is t = 0.
    double ta = i == makeInfo[k].firstDrawpoint ? 0.0 : a.t;
    // The vectors are worked out on the cubic at the segment's two ends and interpolated between
    // them, since the chords themselves have no curvature.
    ZvPointType v = InterpolateGLPoint(PieceCurvatureVector(k, ta), PieceCurvatureVector(k, b.t),
                                       distance - a.planDistance, b.planDistance - a.planDistance);
    double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (v.y > 0) return -length;
    if (v.y < 0) return length;
    return 0;
}

// Tries each segment in plan, with point.y standing for z. Of equally near segments the first
// wins. If none is nearer than the starting value, as on a curve without draw points, the check
// below fails.
double PiecewiseBezierCurveClass::NearestDistance(const TPoint2D& point) {
    Refresh();
    int32_t count = DrawpointCount();
    double best = 2147483648.0;
    int32_t found = 0;
    for (int32_t i = 1; i < count; ++i) {
        TPoint2D a{drawpoints[i].point.x, drawpoints[i].point.z};
        TPoint2D b{drawpoints[i + 1].point.x, drawpoints[i + 1].point.z};
        double d = DistanceToSegment2D(point, a, b);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    Check(found > 0, "no nearest segment found", __LINE__);
    const TDrawpoint &a = drawpoints[found], &b = drawpoints[found + 1];
    double length = PlanDistance(a.point, b.point);
    double ratio = 0;
    // Measured along the segment: the straight distance to a point off the curve would overshoot.
    if (length > 0)
        ratio = std::clamp(((point.x - a.point.x) * (double(b.point.x) - a.point.x) +
                            (point.y - a.point.z) * (double(b.point.z) - a.point.z)) /
                               (length * length),
                           0.0, 1.0);
    return a.planDistance + length * ratio;
}

// Gives the ends of a finished curve and the directions through them, both pointing along the
// curve. Each output may be null, and none is written unless both directions are found.
bool PiecewiseBezierCurveClass::GetEndTangents(ZvPointType* startPoint, ZvPointType* startDirection,
                                               ZvPointType* endPoint, ZvPointType* endDirection) {
    Refresh();
    if (buildState != 2) return false;
    int32_t n = ControlpointCount();
    Check(n > 5, "curve has too few control points", __LINE__);
    const ZvPointType first = Controlpoint(2)->position, last = Controlpoint(n - 1)->position;
    ZvPointType startDir{0, 0, 0, 1}, endDir{0, 0, 0, 1};
    // The outer handle carries the direction of whatever the curve joins, so it is preferred. If
    // it lies on the vertex, the first control point away from it is used; if all coincide there
    // is no direction and the answer is false.
    if (!Near(Controlpoint(1)->position, first)) {
        startDir = UnitFromTo(Controlpoint(1)->position, first);
    } else {
        int32_t c = 3;
        while (c <= n && Near(Controlpoint(c)->position, first))
            ++c;
        if (c > n) return false;
        startDir = UnitFromTo(first, Controlpoint(c)->position);
    }
    if (!Near(last, Controlpoint(n)->position)) {
        endDir = UnitFromTo(last, Controlpoint(n)->position);
    } else {
        // The same search backwards from the last vertex's in-handle.
        int32_t c = n - 2;
        while (c >= 1 && Near(Controlpoint(c)->position, last))
            --c;
        if (c < 1) return false;
        endDir = UnitFromTo(Controlpoint(c)->position, last);
    }
    if (startPoint) *startPoint = first;
    if (startDirection) *startDirection = startDir;
    if (endPoint) *endPoint = last;
    if (endDirection) *endDirection = endDir;
    return true;
}

// Replaces the array's contents and shifts from 1-based to 0-based places: draw point 1 becomes
// element 0.
void PiecewiseBezierCurveClass::GetDrawpointsAsGLPoints(GLPointArray& array) {
    int32_t count = DrawpointCount();
    array.clear();
    for (int32_t i = 1; i <= count; ++i)
        array.push_back(drawpoints[i].point);
}

void PiecewiseBezierCurveClass::AppendTransformedDrawpoints(const TPoint2D& centre, int32_t firstIndex,
                                                            GLPointArray& array, bool reverse, double angle) {
    int32_t count = DrawpointCount();
    if (firstIndex < 0) throw ERangeError();
    // Elements before firstIndex are kept and those from there on overwritten; anything past the
    // new end is cut off.
    array.resize(size_t(count) + size_t(firstIndex));
    const double c = std::cos(angle), s = std::sin(angle);
    for (int32_t k = 0; k < count; ++k) {
        // Forwards, k = 0 reads draw point 1; in reverse it reads the last one. The points are
        // turned about the centre in x and z, while height and w pass through unchanged.
        const ZvPointType& p = drawpoints[reverse ? count - k : k + 1].point;
        TPoint2D r = Rotate2DValue(TPoint2D{p.x - centre.x, p.z - centre.y}, c, s);
        array[size_t(firstIndex + k)] = ZvPointType{float(centre.x + r.x), p.y, float(centre.y + r.y), p.w};
    }
}

// Adds to what the array already holds, so several curves can be gathered in one.
void PiecewiseBezierCurveClass::AppendDrawpointsToPointArray(ZvPointArray& array, bool flip) {
    int32_t count = DrawpointCount();
    for (int32_t i = 1; i <= count; ++i) {
        TPoint2D p{drawpoints[i].point.x, drawpoints[i].point.z};
        array.push_back(flip ? FlipToPlan(p) : p);
    }
}

// Boxes for FindIntersections2D, to be made once and used against many curves. They describe the
// draw points of this moment and must be made again after a change.
PiecewiseBezierCurveClass::PlanRuns PiecewiseBezierCurveClass::MakePlanRuns() {
    using Box = PlanRuns::Box;
    constexpr int32_t kRun = PlanRuns::kRun;
    const auto pointBox = [](const ZvPointType& p) { return Box{p.x, p.x, p.z, p.z}; };
    PlanRuns made;
    const int32_t count = DrawpointCount();
    if (count < 2) return made;
    // Consecutive draw points lie close, so a box around a run of segments passes most of them over at
    // once. A run with a point that is no number keeps all its segments.
    made.runs.reserve(size_t((count - 2) / kRun + 1));
    for (int32_t first = 2; first <= count; first += kRun) {
        const int32_t last = std::min(count, first + kRun - 1);
        Box box = pointBox(drawpoints[first - 1].point);
        bool number = true;
        // Starts one place early, as the first segment begins there. Neighbouring runs thus share
        // a point, and each box holds its segments whole.
        for (int32_t j = first - 1; j <= last; ++j) {
            const ZvPointType& p = drawpoints[j].point;
            number = number && !std::isnan(p.x) && !std::isnan(p.z);
            box = Box{std::min(box.x0, p.x), std::max(box.x1, p.x), std::min(box.z0, p.z),
                      std::max(box.z1, p.z)};
        }
        if (!number) box = Box{-INFINITY, INFINITY, -INFINITY, INFINITY};
        made.runs.push_back(box);
    }
    // The runs hold every point in order, so their finite boxes make the whole one, down to which of two
    // equal coordinates it keeps; a box that is not finite may stand for a point that is no number, which
    // the whole box passes over, and then the points are read again.
    const auto grow = [&made](const Box& b) {
        made.whole = Box{std::min(made.whole.x0, b.x0), std::max(made.whole.x1, b.x1),
                         std::min(made.whole.z0, b.z0), std::max(made.whole.z1, b.z1)};
    };
    bool finite = true;
    made.whole = made.runs[0];
    for (const Box& b : made.runs) {
        finite = finite && std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.z0) &&
                 std::isfinite(b.z1);
        grow(b);
    }
    if (!finite) {
        made.whole = pointBox(drawpoints[1].point);
        for (int32_t j = 2; j <= count; ++j)
            grow(pointBox(drawpoints[j].point));
    }
    return made;
}

void PiecewiseBezierCurveClass::FindIntersections2D(PiecewiseBezierCurveClass& other,
                                                    PiecewiseBezierCurve2DIntersectionArray& crossings,
                                                    int32_t& side) {
    // A curve crossed with itself uses the same boxes for both sides, and they are made once.
    const PlanRuns mine = MakePlanRuns();
    FindIntersections2D(other, mine, &other == this ? mine : other.MakePlanRuns(), crossings, side);
}

void PiecewiseBezierCurveClass::FindIntersections2D(PiecewiseBezierCurveClass& other, const PlanRuns& mine,
                                                    const PlanRuns& theirs,
                                                    PiecewiseBezierCurve2DIntersectionArray& crossings,
                                                    int32_t& side) {
    using Box = PlanRuns::Box;
    constexpr int32_t kRun = PlanRuns::kRun;
    // Results of an earlier search are dropped even when there turns out to be nothing to compare.
    crossings.clear();
    side = 0;
    const int32_t n = DrawpointCount();
    const int32_t m = other.DrawpointCount();
    if (n < 2 || m < 2) return;
    // The run counts must fit the draw points, or the loops below would read boxes of other
    // segments. Equal counts don't prove the boxes are current: keeping them so is up to the
    // caller.
    ZV_ASSERT(mine.runs.size() == size_t((n - 2) / kRun + 1) &&
                  theirs.runs.size() == size_t((m - 2) / kRun + 1),
              "plan runs made of other draw points");
    // Drive paths are compared pair by pair, and most pairs, or most of their segments, lie apart:
    // boxes pass those over with the same comparisons the segment test starts with. A run of this
    // curve's segments is paired only with the other's runs its box meets, and the pairs left are
    // tested in the same order.
    auto segmentBox = [](const ZvPointType& p, const ZvPointType& q) {
        return Box{std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.z, q.z), std::max(p.z, q.z)};
    };
    const Box& otherBox = theirs.whole;
    const std::vector<Box>& runs = theirs.runs;
    std::vector<int32_t> meeting;
    meeting.reserve(runs.size());
    for (int32_t first = 2; first <= n; first += kRun) {
        // A segment's box lies within its run's, so a run apart from a box has every segment apart too.
        const Box& own = mine.runs[size_t((first - 2) / kRun)];
        if (own.Apart(otherBox)) continue;
        meeting.clear();
        for (size_t r = 0; r < runs.size(); ++r)
            if (!own.Apart(runs[r])) meeting.push_back(int32_t(r));
        if (meeting.empty()) continue;
        for (int32_t i = first; i <= std::min(n, first + kRun - 1); ++i) {
            const TDrawpoint &a1 = drawpoints[i - 1], &a2 = drawpoints[i];
            const Box aBox = segmentBox(a1.point, a2.point);
            if (aBox.Apart(otherBox)) continue;
            for (const int32_t r : meeting) {
                if (aBox.Apart(runs[size_t(r)])) continue;
                // The same division as in MakePlanRuns: run 0 holds segments 2 to kRun + 1, and
                // the last run ends at m.
                for (int32_t j = 2 + r * kRun; j <= std::min(m, 1 + (r + 1) * kRun); ++j) {
                    const TDrawpoint &b1 = other.drawpoints[j - 1], &b2 = other.drawpoints[j];
                    // The segment test starts with these boxes: the rest of it is left.
                    if (aBox.Apart(segmentBox(b1.point, b2.point))) continue;
                    TPoint2D at;
                    if (!segment_crossing::OfSegmentsWhoseBoxesMeet(
                            {a1.point.x, a1.point.z}, {a2.point.x, a2.point.z}, {b1.point.x, b1.point.z},
                            {b2.point.x, b2.point.z}, at))
                        continue;
                    // The height is of no account here, since the distances are taken in plan. The
                    // points stored below get their heights from each curve separately.
                    const ZvPointType x{float(at.x), a1.point.y, float(at.y), 1};
                    double dThis = a1.planDistance + PlanDistance(a1.point, x);
                    double dOther = b1.planDistance + PlanDistance(b1.point, x);
                    // A crossing at a draw point is found on both segments meeting there. Within
                    // 0.1 on both curves it counts as the same one; both must agree, as one curve
                    // may pass a place of the other twice.
                    bool listed = std::any_of(crossings.begin(), crossings.end(), [&](const auto& c) {
                        return std::fabs(c.distanceOnThis - dThis) <= 0.1 &&
                               std::fabs(c.distanceOnOther - dOther) <= 0.1;
                    });
                    if (listed) continue;
                    if (crossings.empty()) {
                        double dx = double(a2.point.x) - a1.point.x, dz = double(a2.point.z) - a1.point.z;
                        double ex = double(b2.point.x) - b1.point.x, ez = double(b2.point.z) - b1.point.z;
                        // The first crossing found along this curve decides the side. With this
                        // curve heading along +x and the other along +z the value is -1, so side
                        // is 1; with the other heading along -z it stays 0.
                        if (dz * ex - dx * ez <= 0) side = 1;
                    }
                    crossings.push_back({PointNearSegment(i - 1, dThis),
                                         other.PointNearSegment(j - 1, dOther), dThis, dOther});
                }
            }
        }
    }
}

bool PiecewiseBezierCurveClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    if (name == "BezierPoints" || name == "controlPoint") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // The object stays with its unique pointer until its class is known, so one of a wrong
        // class is freed when the exception leaves. Only then does the curve take ownership.
        auto* array = ZvAs<BezierControlpointsClass>(object.get());
        if (!array) throw EInvalidCast();
        object.release();
        array->SetOwner(this);
        controlPoints.reset(array);
        int32_t n = array->GetCount();
        if (name == "controlPoint" && n > 0) {
            // Older files lack the first in-handle and the last out-handle.
            auto firstCopy = array->Item(1)->Clone(nullptr, false, nullptr);
            // Both copies are taken before the insertion, which shifts the last point from n to n
            // + 1.
            auto lastCopy = array->Item(n)->Clone(nullptr, false, nullptr);
            // Four points, vertex, handle, handle, vertex, become six: two whole groups, with each
            // end vertex doubled to serve as its own outer handle.
            array->Insert(2, std::unique_ptr<BezierControlpointClass>(
                                 static_cast<BezierControlpointClass*>(firstCopy.release())));
            array->Append(std::unique_ptr<BezierControlpointClass>(
                static_cast<BezierControlpointClass*>(lastCopy.release())));
        }
        // Points read from storage make a finished curve, so vertices can't be appended to it and
        // the end tangents are available.
        buildState = 2;
        Invalidate();
        return true;
    }
    if (name == "Flavour") {
        flavour = uint8_t(value.AsInteger());
        return true;
    }
    return CurveBasicsClass::ImportField(name, indices, value);
}

// Copies the settings and control points into what the base class made, if that is a curve of this
// kind. The draw points are left out and built on first use.
std::unique_ptr<DBObjectClass> PiecewiseBezierCurveClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                ClassRef classRef) {
    auto copy = CurveBasicsClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<PiecewiseBezierCurveClass>(copy.get())) {
        c->flavour = flavour;
        c->style = style;
        c->planLineWidth = planLineWidth;
        c->drawpointsPerPiece = drawpointsPerPiece;
        c->buildState = buildState;
        auto points = controlPoints->Clone(c, referencesAsIndices, nullptr);
        c->controlPoints.reset(static_cast<BezierControlpointsClass*>(points.release()));
        c->Invalidate();
    }
    return copy;
}

namespace piecewisebezier {

constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGreen192 = 0x00C000;
constexpr TColor kLightRed = 0x3232FF;

// Click list of a curve kind's vertices and handles, and of its segments.
constexpr int32_t kPointClickLists[CurveKindCount] = {0, 1, 2, 5, 3, 4, 6, 7, 8, 8, 8, 8, 9};
constexpr int32_t kSegmentClickLists[CurveKindCount] = {0, 60, 62, 63, 61, 64, 65, 66, 67, 67, 67, 67, 68};

// Guards the table against a kind it has no place for.
int32_t ClickListOf(const int32_t (&lists)[CurveKindCount], uint8_t kind) {
    if (kind >= CurveKindCount) throw ERangeError();
    return lists[kind];
}

TPoint PlanPixel(TZvPaintBox& canvas, const ZvPointType& p) {
    return canvas.PointToPixel(FlipToPlan(TPoint2D{p.x, p.z}));
}

} // namespace piecewisebezier

// Draws the polyline in plan by mode: 0 sends it as one plain line with nothing to click, 2 and 3
// draw piece by piece with colours and click regions, and others draw nothing.
void PiecewiseBezierCurveClass::DrawPlanCurve(TZvPaintBox* canvas, int32_t mode, bool dimmed,
                                              const ReadonlyCurveSelectableClass* selection) {
    Check(ControlpointCount() >= 6, "plan drawing of a curve with fewer than two vertices", __LINE__);
    int32_t count = DrawpointCount();
    TCanvas& c = canvas->GetCanvas();
    if (mode == 0) {
        std::vector<TPoint2D> line;
        for (int32_t i = 1; i <= count; ++i)
            line.push_back(FlipToPlan(TPoint2D{drawpoints[i].point.x, drawpoints[i].point.z}));
        canvas->Polyline(line);
        return;
    }
    if (mode != 2 && mode != 3) return;
    bool curveSelected = selection && selection->Curve() == this && selection->PartKind() == 0;
    TColor colour = clBlack;
    int32_t width = planLineWidth;
    // Selection outranks dimming, dimming outranks the mode's colour, and grey is left for curves
    // of width 0 in mode 2.
    if (curveSelected) {
        colour = mode == 3 ? kGreen192 : clRed;
        width = mode == 3 ? 2 : 1;
    } else if (dimmed) {
        colour = kSilver, width = 0;
    } else if (mode == 3) {
        colour = kLightRed, width = 1;
    } else if (planLineWidth == 0) {
        colour = clGray;
    }
    int32_t selectedPiece =
        selection && selection->Curve() == this && selection->PartKind() == 2 ? selection->PartIndex() : 0;
    // Dimmed curves take no clicks, so their list is never looked up.
    int32_t segmentList = dimmed ? 0 : ClickListOf(kSegmentClickLists, CurveKind());
    for (int32_t k = 1; k < int32_t(makeInfo.size()); ++k) {
        bool red = k == selectedPiece;
        c.Pen.Color = red ? clRed : colour;
        c.Pen.Width = red ? 3 : width;
        for (int32_t i = makeInfo[k].firstDrawpoint; i < makeInfo[k].lastDrawpoint; ++i) {
            TPoint a = PlanPixel(*canvas, drawpoints[i].point),
                   b = PlanPixel(*canvas, drawpoints[i + 1].point);
            c.MoveTo(a.x, a.y);
            c.LineTo(b.x, b.y);
            // Each segment's click region carries the piece number k, the same number a selection
            // gives back as its part index.
            if (!dimmed)
                canvas->AddClickRegion(segmentList,
                                       std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, 5, this, k, 0));
        }
    }
}

void PiecewiseBezierCurveClass::Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t drawMode,
                                       const ReadonlyCurveSelectableClass* selection) {
    Check(canvas != nullptr, "unsupported 2D drawing control", __LINE__);
    Refresh();
    // Draw mode 2 gives the dimmed curve alone, and with other modes than 0 the vertices and
    // handles below are left out as well.
    DrawPlanCurve(canvas, mode, drawMode == 2, selection);
    if (drawMode != 0) return;
    TCanvas& c = canvas->GetCanvas();
    int32_t pointList = ClickListOf(kPointClickLists, CurveKind());
    int32_t selectedVertex = 0;
    if (selection && selection->Curve() == this && selection->PartKind() == 1)
        selectedVertex = VertexOf(selection->PartIndex());
    if (selectedVertex >= 2 && selectedVertex < ControlpointCount()) {
        TPoint v = PlanPixel(*canvas, Controlpoint(selectedVertex)->position);
        for (int32_t h : {selectedVertex - 1, selectedVertex + 1}) {
            if (Controlpoint(h)->readOnly) continue;
            TPoint p = PlanPixel(*canvas, Controlpoint(h)->position);
            c.Pen.Color = clRed;
            c.Pen.Width = 1;
            c.Pen.Style = TPenStyle::psDot;
            c.MoveTo(p.x, p.y);
            c.LineTo(v.x, v.y);
            c.Pen.Style = TPenStyle::psSolid;
            c.Ellipse(p.x - 2, p.y - 2, p.x + 2, p.y + 2);
            // The region carries the control point's own index, so a click on a handle selects the
            // handle and not its vertex.
            canvas->AddClickRegion(pointList, std::make_unique<ClickRectClass>(
                                                  TRect{p.x - 2, p.y - 2, p.x + 2, p.y + 2}, this, h, 0));
        }
    }
    for (int32_t b = 2; b < ControlpointCount(); b += 3) {
        BezierControlpointClass* vertex = Controlpoint(b);
        TPoint p = PlanPixel(*canvas, vertex->position);
        c.Pen.Width = 2;
        c.Pen.Color = b == selectedVertex ? clRed : clBlue;
        // Squares mark vertices that can't be moved, circles the others.
        if (vertex->readOnly)
            c.Rectangle(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
        else
            c.Ellipse(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
        // A read-only vertex stays clickable while one of its handles is free, since selecting it
        // is what brings that handle into view.
        bool fixed = vertex->readOnly && Controlpoint(b - 1)->readOnly && Controlpoint(b + 1)->readOnly;
        if (!fixed)
            canvas->AddClickRegion(pointList, std::make_unique<ClickRectClass>(
                                                  TRect{p.x - 3, p.y - 3, p.x + 3, p.y + 3}, this, b, 0));
    }
    // Leaves the pen black and thin, so the last vertex's colour and width don't carry over into
    // what is drawn next.
    c.Pen.Color = clBlack;
    c.Pen.Width = 0;
}

// Brings the curve up to date but draws nothing and uses up no names, so the caller goes on with
// the same first name.
int32_t PiecewiseBezierCurveClass::Draw3D(TZvOpenGL&, int32_t firstName) {
    Refresh();
    return firstName;
}

void PiecewiseBezierCurveClass::QuickDrawWithNudgedVertex(TZvPaintBox*, int32_t, const TPoint2D&, int32_t) {
    Refresh();
}
