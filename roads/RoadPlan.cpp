// A road drawn in the plan view: the plan shows the point (x, depth - z) of a scene point.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "alignment/curves/TurningPoint.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/Canvas.h"
#include "roads/RoadClass.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

// Paints a road in the plan view and registers click regions, so that a clicked pixel leads back
// to a part of the road. DrawPlan works from the bottom up: filled carriageways first, then
// tangents, the centre line and the turning points, since later strokes cover earlier ones.
// DrawLaneEndMarkersFor is a separate pass driven by the station flags. Points go through
// FlipToPlan before drawing, and through PointToPixel where a click region needs pixels. Pen and
// brush are shared through the canvas, so the methods that fill shapes put the brush back to
// white.
void RoadClass::DrawPlan(TZvPaintBox& box, TurningPointClass* selected) {
    const int32_t n = TurningPointCount();
    if (n < 2) return;
    DrawPlanCarriageways(box, 0x808080);
    TCanvas& c = box.GetCanvas();
    // The carriageway pass leaves the pen in its last fill colour, so it has to be set again for
    // the tangents.
    c.Pen.Color = clBlack;
    c.Pen.Width = 0;
    for (int32_t i = 2; i <= n; ++i)
        TurningPoints(i)->DrawPlanTangent(box, nullptr, TPoint2D{0, 0});
    if (drawpoints.size() > 1) {
        static constexpr std::array<TColor, 4> kindColours{clBlack, clRed, clGreen, clBlue};
        c.Pen.Width = 3;
        box.MoveToPoint(FlipToPlan(drawpoints[1].position));
        TPoint previous = box.PointToPixel(FlipToPlan(drawpoints[1].position));
        for (size_t i = 2; i < drawpoints.size(); ++i) {
            // The point a segment starts from decides its colour: with kind 2 at point 3, the
            // piece from 3 to 4 is green. A kind beyond the table falls back to black.
            const uint8_t kind = drawpoints[i - 1].kind;
            c.Pen.Color = kind < kindColours.size() ? kindColours[kind] : clBlack;
            const TPoint2D p = FlipToPlan(drawpoints[i].position);
            box.LineToPoint(p);
            const TPoint pixel = box.PointToPixel(p);
            box.AddClickRegion(CentreLineClickList,
                               std::make_unique<ClickLineClass>(previous.x, previous.y, pixel.x, pixel.y, 5,
                                                                this, int32_t(i - 1), 0));
            previous = pixel;
        }
    }
    c.Pen.Width = 0;
    for (int32_t i = 1; i <= n; ++i)
        TurningPoints(i)->DrawPlan(box, TurningPointClickList, TurningPoints(i) == selected, this);
}

void RoadClass::DrawPlanCarriageways(TZvPaintBox& box, TColor colour) {
    if (TurningPointCount() < 2) return;
    TCanvas& c = box.GetCanvas();
    c.Pen.Color = clRed;
    c.Pen.Width = 0;
    // The footprint's diagonals: its triangles pair up along the road.
    for (size_t k = 1; k <= footprint.size(); ++k) {
        const PathFootprintTriangle& t = footprint[k - 1];
        // Odd triangles give a line from corner 0 to corner 2, even ones from corner 1 to corner
        // 2; k counts from 1 while the footprint is indexed from 0.
        const TPoint2D* from = k % 2 == 1 ? t.corners[0] : t.corners[1];
        if (!from || !t.corners[2]) continue;
        box.MoveToPoint(FlipToPlan(*from));
        box.LineToPoint(FlipToPlan(*t.corners[2]));
    }
    const int32_t n = ModelCount();
    for (int32_t i = 1; i <= n - 1; ++i) {
        const RoadModelType& m = models[size_t(i)];
        const RoadModelType& next = models[size_t(i + 1)];
        // Station i speaks for the stretch up to i + 1, so its flags alone decide whether that
        // stretch is left blank: a run end must not be joined to the station after it.
        if ((m.flags & (_rmIntersection | _rmRunEnd)) || !m.section) continue;
        // A station flagged as both bridge and tunnel is filled as a bridge.
        const TColor fill = (m.flags & _rmBridge) ? clAqua : (m.flags & _rmTunnel) ? clYellow : colour;
        c.Pen.Color = fill;
        c.Brush.Color = fill;
        const SectionClass& section = *m.section;
        for (int32_t j = 1; j < section.PointCount(); ++j) {
            if (section.points[size_t(j)].designation != 1) continue;
            // Stations of another profile (a transition's end) may hold fewer points.
            if (size_t(j + 1) >= m.points.size() || size_t(j + 1) >= next.points.size()) continue;
            auto plan = [](const ZvPointType& p) { return FlipToPlan(TPoint2D{p.x, p.z}); };
            box.Polygon({plan(m.points[size_t(j)]), plan(next.points[size_t(j)]),
                         plan(next.points[size_t(j + 1)]), plan(m.points[size_t(j + 1)])});
        }
    }
    c.Brush.Color = clWhite;
}

void RoadClass::DrawPlanLaneEndMarkers(TZvPaintBox& box) {
    DrawLaneEndMarkersFor(box, false);
}

void RoadClass::DrawLaneEndMarkersFor(TZvPaintBox& box, bool rightHand) {
    static constexpr std::array<RoadModelFlagsType, 4> laneFlags{_rmLeftLanesBegin, _rmLeftLanesEnd,
                                                                 _rmRightLanesBegin, _rmRightLanesEnd};
    static constexpr std::array<RoadModelFlagsType, 4> rampFlags{_rmRampJoinsLeft, _rmRampLeavesLeft,
                                                                 _rmRampJoinsRight, _rmRampLeavesRight};
    // Which neighbour each marker's base runs to: -1 the station before, +1 the one after; mirrored
    // for right-hand traffic.
    static constexpr std::array<int32_t, 4> towards{-1, +1, +1, -1};
    TCanvas& c = box.GetCanvas();
    const int32_t n = ModelCount();
    for (int32_t i = 1; i <= n; ++i) {
        c.Pen.Width = 0;
        const RoadModelFlagsType flags = models[size_t(i)].flags;
        for (size_t f = 0; f < laneFlags.size(); ++f) {
            if (!(flags & laneFlags[f])) continue;
            const bool ramp = flags & rampFlags[f];
            c.Pen.Color = ramp ? clGreen : clYellow;
            c.Brush.Color = c.Pen.Color;
            const bool left = f < 2;
            const int32_t step = rightHand ? -towards[f] : towards[f];
            const int32_t neighbour = i + step;
            TPoint2D ls, le, rs, re;
            GetCarriagewayEdges2D(i, ls, le, rs, re);
            const TPoint2D a = left ? ls : re;
            // Across the carriageway is the fallback for a marker at the road's end, where there
            // is no neighbouring station to run the base to.
            TPoint2D b = left ? le : rs;
            if (neighbour >= 1 && neighbour <= n) {
                TPoint2D nls, nle, nrs, nre;
                GetCarriagewayEdges2D(neighbour, nls, nle, nrs, nre);
                b = left ? nls : nre;
            }
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const double h = length / 2;
            const TPoint2D u =
                length > 0 ? TPoint2D{(b.x - a.x) / length, (b.y - a.y) / length} : TPoint2D{0, 0};
            // The apex sits half the base along and half the base out. With a at (0, 0) and b at
            // (0, 10), h is 5 and the apex is (5, 5), or (-5, 5) for right-hand traffic. A base of
            // zero length makes u zero, so the three corners coincide and nothing is divided by
            // zero.
            const TPoint2D side = rightHand ? TPoint2D{-u.y, u.x} : TPoint2D{u.y, -u.x};
            const TPoint2D apex{a.x + h * u.x + h * side.x, a.y + h * u.y + h * side.y};
            const std::vector<TPoint2D> triangle{FlipToPlan(b), FlipToPlan(a), FlipToPlan(apex)};
            box.Polygon(triangle);
            // Ramp markers are painted but get no click region; the others register station i in
            // the list that belongs to their flag.
            if (!ramp) {
                std::vector<TPoint> pixels;
                for (const TPoint2D& p : triangle)
                    pixels.push_back(box.PointToPixel(p));
                box.AddClickRegion(LaneEndClickLists[f],
                                   std::make_unique<ClickPolyClass>(pixels, this, i, 0));
            }
        }
    }
    c.Pen.Width = 0;
    c.Brush.Color = clWhite;
}
