/*
 * Computes the height at a stationing along a profile of straight grades joined by parabolas, and
 * imports, exports and clones that profile. Each point derives its curve corners and parabola from
 * its position, slopes and lengths. The curve and its reader share one template for the height,
 * differing only in whether the corners are computed on each call or taken from a table filled
 * once. The reader keeps a reference to the curve and pointers to its points, so the curve must
 * outlive it and stay unchanged. Points are numbered from 1.
 */
#include "alignment/curves/VerticalCurve.h"

#include <cmath>
#include <utility>

#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(VCTurningPointClass, DBObjectClass)
ZV_DEFINE_CLASS(VerticalCurveClass, DBObjectClass)
const ClassInfo TurningPointListClass::Class{"TurningPointListClass", &ObjectListClass::Class, nullptr};

VCTurningPointClass::VCTurningPointClass(TObject* owner) : DBObjectClass(owner) {}

// Steps back leftL from the vertex along the incoming grade: vertex (100, 10), leftL 20 and
// leftSlope 0.02 give (80, 9.6). An end point has no curve, so its lengths and slopes are ignored.
TPoint2D VCTurningPointClass::CurveStart() const {
    if (IsEnd()) return point;
    return {point.x - leftL, point.y - leftL * leftSlope};
}

TPoint2D VCTurningPointClass::CurveEnd() const {
    if (IsEnd()) return point;
    return {point.x + rightL, point.y + rightL * rightSlope};
}

// The slope must go from leftSlope to rightSlope across the span, and a parabola's slope changes
// by 2a per unit: (-0.02 - 0.02) / (2 * 40) = -0.0005.
double VCTurningPointClass::ParabolaA() const {
    double span = CurveEnd().x - CurveStart().x;
    // Avoids dividing by a vanishing span, which is what an end point has.
    if (std::fabs(span) <= 1e-7) return 1e14;
    return (rightSlope - leftSlope) / (2 * span);
}

// Chosen so that the slope 2ax + b equals leftSlope at the curve start: 0.02 + 0.001 * 80 = 0.1.
double VCTurningPointClass::ParabolaB() const {
    return leftSlope - 2 * ParabolaA() * CurveStart().x;
}

// Chosen so that the parabola passes through the curve start: 9.6 + 3.2 - 8 = 4.8.
double VCTurningPointClass::ParabolaC() const {
    TPoint2D s = CurveStart();
    return s.y - ParabolaA() * s.x * s.x - ParabolaB() * s.x;
}

// Here d is the stationing along the profile, not an offset from the curve start. In the example,
// d = 100 gives -5 + 10 + 4.8 = 9.8, which is 0.2 below the vertex. The range is not checked, so
// the caller must keep d within the curve.
double VCTurningPointClass::HeightAt(double d) const {
    return ParabolaA() * d * d + ParabolaB() * d + ParabolaC();
}

bool VCTurningPointClass::ImportField(const std::string& key, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (key == "point.x")
        point.x = ImportDistance(value);
    else if (key == "point.y")
        point.y = ImportDistance(value);
    else if (key == "R")
        R = ImportDistance(value);
    else if (key == "index")
        index = value.AsInteger();
    else if (key == "totalNumber")
        totalNumber = value.AsInteger();
    else if (key == "leftSlope")
        leftSlope = ImportDistance(value);
    else if (key == "rightSlope")
        rightSlope = ImportDistance(value);
    else if (key == "leftL")
        leftL = ImportDistance(value);
    else if (key == "rightL")
        rightL = ImportDistance(value);
    else if (key == "locked")
        locked = uint8_t(value.AsInteger());
    else
        return DBObjectClass::ImportField(key, indices, value);
    return true;
}

// The keys must stay the same as those ImportField compares, or a written field is not recognised
// on reading.
void VCTurningPointClass::Export(ExportClass& writer) {
    DBObjectClass::Export(writer);
    writer.WriteNumber("point.x", point.x);
    writer.WriteNumber("point.y", point.y);
    writer.WriteNumber("R", R);
    writer.WriteNumber("index", index);
    writer.WriteNumber("totalNumber", totalNumber);
    writer.WriteNumber("leftSlope", leftSlope);
    writer.WriteNumber("rightSlope", rightSlope);
    writer.WriteNumber("leftL", leftL);
    writer.WriteNumber("rightL", rightL);
    writer.WriteNumber("locked", locked);
}

std::unique_ptr<DBObjectClass> VCTurningPointClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                          ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    // The base makes the copy; this class's fields are filled in only if the cast succeeds.
    if (auto* v = ZvAs<VCTurningPointClass>(copy.get())) {
        v->point = point;
        v->R = R;
        v->index = index;
        v->totalNumber = totalNumber;
        v->leftSlope = leftSlope, v->rightSlope = rightSlope;
        v->leftL = leftL, v->rightL = rightL;
        v->locked = locked;
    }
    return copy;
}

TurningPointListClass::TurningPointListClass() : ObjectListClass(true) {
    ItemClass = &VCTurningPointClass::Class;
}

VCTurningPointClass* TurningPointListClass::Items(int32_t i) const {
    TObject* item = GetItem(i);
    // A null item passes through to the caller, while an item of another class throws, which keeps
    // the static_cast below valid.
    if (item && !item->InheritsFrom(&VCTurningPointClass::Class)) throw EInvalidCast();
    return static_cast<VCTurningPointClass*>(item);
}

// Weights the two heights by distance and returns a height, not a slope: p (0, 10), q (100, 12)
// and d = 25 give (75 * 10 + 25 * 12) / 100 = 10.5. A d outside p and q extends the line.
double VerticalCurveGradeBetween(const TPoint2D& p, const TPoint2D& q, double d) {
    // A nearly vertical pair has no usable line, so the height of p is returned.
    if (std::fabs(p.x - q.x) <= 1e-5) return p.y;
    return ((q.x - d) * p.y - (p.x - d) * q.y) / (q.x - p.x);
}

VerticalCurveClass::VerticalCurveClass(TObject* owner) : DBObjectClass(owner) {}

// Appends to the list without clearing it. Slopes and lengths stay 0, which is enough because both
// points are ends.
void VerticalCurveClass::InitTwoPoints(double length, double startHeight, double endHeight) {
    const TPoint2D ends[2] = {{0, startHeight}, {length, endHeight}};
    for (int i = 0; i < 2; ++i) {
        auto vip = std::make_unique<VCTurningPointClass>(this);
        // IsEnd compares against 1 and totalNumber, so numbering from 0 would break it.
        vip->index = i + 1;
        vip->totalNumber = 2;
        vip->R = 0.6;
        vip->point = ends[i];
        VIPs.Add(vip.release());
    }
}

namespace vertical_curve {

// The height at d from the corners of points 1..n, however they are come by: the last rule that
// holds gives it.
template <class Corners> double Elevation(const Corners& c, int32_t n, double d) {
    double result = 0;
    // The first and last points have no parabola, so a two-point profile skips this loop.
    for (int32_t i = 2; i <= n - 1; ++i) {
        const auto [start, end] = c.Span(i);
        // Strict limits leave the tangent points themselves to the straight grades below.
        if (start.x < d && d < end.x) result = c.Vip(i)->HeightAt(d);
    }
    for (int32_t i = 1; i <= n - 1; ++i) {
        TPoint2D e = c.End(i), s = c.Start(i + 1);
        // Where two curves touch, the straight piece has no length and the height of e is
        // returned.
        if (e.x <= d && d <= s.x) result = VerticalCurveGradeBetween(e, s, d);
    }
    // Outside the profile the first or last line is extended. The lower test is against 0, the x
    // that InitTwoPoints gives the first point.
    if (d < 0) result = VerticalCurveGradeBetween(c.Point(1), c.Point(2), d);
    if (d > c.Point(n).x) result = VerticalCurveGradeBetween(c.Point(n - 1), c.Point(n), d);
    return result;
}

// Computes corners afresh on each request, so edits to the points show at once. Both sources must
// offer the same five members, since the template calls them by name.
struct FromCurve {
    const VerticalCurveClass& curve;
    const VCTurningPointClass* Vip(int32_t i) const { return curve.Points(i); }
    std::pair<TPoint2D, TPoint2D> Span(int32_t i) const {
        const VCTurningPointClass* v = curve.Points(i);
        return {v->CurveStart(), v->CurveEnd()};
    }
    TPoint2D Start(int32_t i) const { return curve.Points(i)->CurveStart(); }
    TPoint2D End(int32_t i) const { return curve.Points(i)->CurveEnd(); }
    TPoint2D Point(int32_t i) const { return curve.Points(i)->point; }
};

// Indexed directly by point number, so entry 0 of the table stays unused.
struct FromCorners {
    const VerticalCurveReader::Corner* corners;
    const VCTurningPointClass* Vip(int32_t i) const { return corners[i].vip; }
    std::pair<TPoint2D, TPoint2D> Span(int32_t i) const { return {corners[i].start, corners[i].end}; }
    TPoint2D Start(int32_t i) const { return corners[i].start; }
    TPoint2D End(int32_t i) const { return corners[i].end; }
    TPoint2D Point(int32_t i) const { return corners[i].point; }
};

} // namespace vertical_curve

double VerticalCurveClass::ElevationAt(double d) const {
    return vertical_curve::Elevation(vertical_curve::FromCurve{*this}, PointCount(), d);
}

VerticalCurveReader::VerticalCurveReader(const VerticalCurveClass& curve) : curve_(curve) {
    const int32_t n = curve.PointCount();
    // Fewer than two points: the curve's own answer, whatever it makes of them.
    if (n < 2 || n > Capacity) return;
    for (int32_t i = 1; i <= n; ++i) {
        const VCTurningPointClass* v = curve.Points(i);
        // The corners are copies, but HeightAt still reads the live point through v; editing a
        // point afterwards would mix old corners with a new parabola.
        corners_[size_t(i)] = Corner{v->point, v->CurveStart(), v->CurveEnd(), v};
    }
    // Set only once the table is filled; after the early return it stays 0 and ElevationAt asks
    // the curve.
    count_ = n;
}

double VerticalCurveReader::ElevationAt(double d) const {
    if (count_ == 0) return curve_.ElevationAt(d);
    return vertical_curve::Elevation(vertical_curve::FromCorners{corners_.data()}, count_, d);
}

bool VerticalCurveClass::ImportField(const std::string& key, const ImportIndexList& indices,
                                     ImportVariantClass& value) {
    if (key == "name") {
        name = value.AsString().substr(0, MaxNameLength);
        // A name starts the profile anew, so it must come before its points; points read earlier
        // would be dropped.
        VIPs.Clear();
        return true;
    }
    if (key == "point") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // Checked before release, so on a throw the unique_ptr still destroys the object.
        if (!ZvAs<VCTurningPointClass>(object.get())) throw EInvalidCast();
        VIPs.Add(object.release());
        return true;
    }
    return DBObjectClass::ImportField(key, indices, value);
}

void VerticalCurveClass::Export(ExportClass& writer) {
    DBObjectClass::Export(writer);
    // Written ahead of the points because importing the name clears the list.
    writer.WriteString("name", name);
    for (int32_t i = 1; i <= PointCount(); ++i)
        writer.WriteObject("point", *Points(i));
}

std::unique_ptr<DBObjectClass> VerticalCurveClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                         ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* v = ZvAs<VerticalCurveClass>(copy.get())) {
        v->name = name;
        // Each point is cloned with the new curve as its owner, in the same order, so the
        // numbering still holds.
        for (int32_t i = 1; i <= PointCount(); ++i)
            v->VIPs.Add(Points(i)->Clone(v, referencesAsIndices, nullptr).release());
        ZV_ASSERT(v->PointCount() == PointCount(), "VIP counts differ after cloning");
    }
    return copy;
}
