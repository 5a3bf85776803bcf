/*
 * Places an intersection on one road at DistanceAlong and draws its marker, extent and click
 * regions on the plan. InitAt turns a distance into a crossing point and passes through
 * InitFromCrossing, which sets the distance and marks the intersection for remake; RecreateFrom
 * takes the same path with an old intersection as template. The plan drawing asks Road() for the
 * road afresh each time and draws nothing when there is none.
 */
#include "intersections/OneRoadIntersection.h"

#include <cmath>
#include <memory>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(OneRoadIntersectionClass, IntersectionDriveBaseClass)

namespace one_road_intersection {

constexpr TColor kSilver = 0xC0C0C0;

} // namespace one_road_intersection

OneRoadIntersectionClass::OneRoadIntersectionClass(TObject* owner) : IntersectionDriveBaseClass(owner) {}

void OneRoadIntersectionClass::InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                                                const std::vector<IntersectionCrossingEntryType>& entries) {
    ZV_ASSERT(entries.size() == 1, "a one-road intersection needs one entry");
    IntersectionDriveBaseClass::InitFromCrossing(templ, centre, entries);
    SetDistanceAlong(float(entries[0].Distance));
}

void OneRoadIntersectionClass::InitAt(IntersectionBaseClass* templ, RoadClass* road, double distance) {
    ZV_ASSERT(road, "a one-road intersection needs its road");
    const ZvPointType p = road->GetPointAt(distance);
    // The plan uses x and z, and y goes along as the entry's height: a road point (10, 2, 30)
    // gives the centre (10, 30) and height 2.
    InitFromCrossing(templ, TPoint2D{p.x, p.z}, {IntersectionCrossingEntryType{road, distance, p.y}});
}

void OneRoadIntersectionClass::RecreateFrom(OneRoadIntersectionClass& old) {
    // A file may leave the old one without its road part or with empty places: they must not be followed.
    old.DropEmptyRoadParts();
    InitAt(&old, old.Road(), old.DistanceAlong);
}

// Set-up goes through here to request the remake; ImportField and Clone write DistanceAlong
// directly and request none.
void OneRoadIntersectionClass::SetDistanceAlong(float value) {
    DistanceAlong = value;
    MarkForRemake();
}

// A part of another class, or one without a road, also falls through to the owner, so the result
// is null only when no owning road is found either.
RoadClass* OneRoadIntersectionClass::Road() const {
    if (RoadCount() >= 1)
        if (auto* part = ZvAs<IntersectionRoadClass>(intersectionRoads->GetItem(1)))
            if (part->Road) return part->Road;
    return FindOwner<RoadClass>();
}

void OneRoadIntersectionClass::DropEmptyRoadParts() {
    // Counts down so that taking a place out does not shift those still to be visited. The
    // temporary pointer deletes whatever Extract returns, which is an object when the part is of
    // another class rather than empty.
    for (int32_t i = RoadCount(); i >= 1; --i)
        if (!ZvAs<IntersectionRoadClass>(intersectionRoads->GetItem(i)))
            std::unique_ptr<DBObjectClass>(intersectionRoads->Extract(i));
}

DBObjectClass* OneRoadIntersectionClass::PlanClickOwner() {
    return Road();
}

void OneRoadIntersectionClass::DrawWithPickName(TZvOpenGL& view, int32_t& counter) {
    if (IsIgnored()) {
        PickName = 0;
        return;
    }
    // The number is taken even when the make failed, so only ignored intersections leave the
    // counter alone.
    PickName = counter++;
    if (MakeSucceeded()) Draw(view, false);
}

void OneRoadIntersectionClass::DrawPlanMarkers(TZvPaintBox& box, int32_t subTag) {
    RoadClass* road = Road();
    if (!road) return;
    const ZvPointType p = road->GetPointAt(DistanceAlong);
    DrawPlanMarker(box, subTag, TPoint2D{p.x, p.z});
}

void OneRoadIntersectionClass::DrawPlanExtent(TZvPaintBox& box, int32_t subTag) {
    RoadClass* road = Road();
    if (!road) return;
    TCanvas& canvas = box.GetCanvas();
    auto pixel = [&](const ZvPointType& p) { return box.PointToPixel(FlipToPlan(TPoint2D{p.x, p.z})); };
    const double before = DistanceAlong - intersectionExtent, after = DistanceAlong + intersectionExtent;
    if (road->models.size() > 1) {
        // Profile x runs opposite to the road's lateral offset; one carriageway answers on one side only.
        auto edges = [&](double d, double& left, double& right) {
            double ls, le, rs, re, ll, rl;
            road->GetCarriagewayEdgesAt(false, d, ls, le, rs, re, ll, rl);
            // The left edge comes from the left carriageway if it answers, otherwise from the
            // right one, and the sign is then turned. With ls not finite, rs 2 and re 8 the edges
            // become -2 and -8; with ls -8 and re 8 they become 8 and -8.
            left = -(std::isfinite(ls) ? ls : rs);
            right = -(std::isfinite(re) ? re : le);
        };
        double l0, r0, l1, r1;
        edges(before, l0, r0);
        edges(after, l1, r1);
        // Goes round the outline, left to right at the start and right to left at the end; listing
        // both ends left to right would make the sides cross.
        const std::vector<TPoint> corners{
            pixel(road->GetPointAtOffset(before, l0)), pixel(road->GetPointAtOffset(before, r0)),
            pixel(road->GetPointAtOffset(after, r1)), pixel(road->GetPointAtOffset(after, l1))};
        const TPen pen = canvas.Pen;
        canvas.Pen.Color = one_road_intersection::kSilver;
        canvas.Pen.Width = 0;
        canvas.Polygon(corners);
        canvas.Pen = pen;
        box.AddClickRegion(PlanClickKind(), std::make_unique<ClickPolyClass>(corners, road, 0, subTag));
        return;
    }
    const TPoint a = pixel(road->GetPointAt(before)), b = pixel(road->GetPointAt(after));
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
    box.AddClickRegion(PlanClickKind(),
                       std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, 7, road, 0, subTag));
}

std::unique_ptr<DBObjectClass> OneRoadIntersectionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                               ClassRef classRef) {
    auto copy = IntersectionDriveBaseClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<OneRoadIntersectionClass>(copy.get())) c->DistanceAlong = DistanceAlong;
    return copy;
}

bool OneRoadIntersectionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                           ImportVariantClass& value) {
    if (name == "DistanceAlong") {
        DistanceAlong = float(value.AsDouble());
        return true;
    }
    return IntersectionDriveBaseClass::ImportField(name, indices, value);
}
