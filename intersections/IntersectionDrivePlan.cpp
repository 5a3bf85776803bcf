// Plan view of an intersection's traffic structure: approaches, signal models, phase-input widgets, drive
// paths, terminals and stop points, each also a click region of the plan box.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/ObjectInstanceList.h"
#include "intersections/SignalInterfaces.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficLightsPhaseInput.h"
#include "intersections/TrafficPhase.h"
#include "models/instances/ModelInstance.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace intersection_drive_plan {

// Paints the plan and, in the same calls, adds click regions that carry the entry point, boundary
// or path they stand for. Approaches() groups neighbouring entry points by boundary;
// DrawPlanSignals numbers these runs and draws their stop lines, and DrawPlanPhaseInputs puts a
// widget at the first entry of each. The selection arrives as a drive path set: its RelatedSet
// names the boundary to paint red, and its Contains decides in which pass a path is drawn.
// Plug-ins come in through PlugInFace, which forwards to the same methods.
constexpr TColor kSkyBlue = 0xF0CAA6;
// These three are pixel counts, added after a point has been converted to pixels, so arrows and
// labels keep their size whatever the zoom.
constexpr int32_t kArrowBack = 15;
constexpr int32_t kArrowSize = 5;
constexpr int32_t kLabelDistance = 13;

TPoint PlanPixelOf(const TZvPaintBox& box, const ZvPointType& p) {
    return box.PointToPixel(FlipToPlan(GLPointToPlan(p)));
}

bool HasBit(int32_t flags, int32_t bit) {
    return (flags & bit) != 0;
}

IntersectionDrivepathClass* PathOf(IZvIntersectionDrivepath* path) {
    return path ? ZvAs<IntersectionDrivepathClass>(path->GetObject()) : nullptr;
}

bool ListHolds(const ObjectInstanceListManagerClass* list, const ObjectInstanceClass* instance) {
    // The lists count from 1. A null list ends the loop before its first turn, so a boundary
    // without signal models simply holds nothing.
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->Item(i) == instance) return true;
    return false;
}

// The line across the path at a distance along it, length metres long.
std::pair<TPoint2D, TPoint2D> MarkAcross(IntersectionDrivepathClass& path, double distance, double length) {
    const TPoint2D p = FlipToPlan(GLPointToPlan(path.GetPointAt(distance)));
    const ZvPointType d = path.GetDirectionAt(distance);
    // The plan flips z, so the plan direction is (dx, -dz).
    double dx = d.x, dy = -d.z;
    // The direction may have a height component, so its plan part is normalised again here. With
    // no plan part at all dx and dy stay 0 and both ends fall on the path point.
    const double n = std::hypot(dx, dy);
    if (n > 0) dx /= n, dy /= n;
    const double h = length / 2;
    // (-dy, dx) is the direction turned a quarter. A path running plan north, (0, 1), with length
    // 2 has h = 1 and gives the ends (x - 1, y) and (x + 1, y).
    return {TPoint2D{p.x - dy * h, p.y + dx * h}, TPoint2D{p.x + dy * h, p.y - dx * h}};
}

} // namespace intersection_drive_plan

using namespace intersection_drive_plan;

// ---------------------------------------------------------------------------
// Road parts

void IntersectionRoadsClass::DrawPlanRoads(TZvPaintBox& box) {
    // Roads add their own click regions while they draw, and here they are only background. The
    // length of each click list is noted first and restored afterwards, which drops what the roads
    // appended and keeps earlier regions. Slot 0 is unused because the lists count from 1.
    std::vector<int32_t> counts(size_t(box.ClickListCount()) + 1, 0);
    for (int32_t k = 1; k <= box.ClickListCount(); ++k)
        if (ClickListClass* list = box.ClickList(k)) counts[size_t(k)] = list->Count();
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (RoadClass* road = Item(i) ? Item(i)->Road : nullptr) road->DrawPlan(box, nullptr);
    // The list count is read again since drawing may have added lists; one that was missing or
    // null before is cut back to 0.
    for (int32_t k = 1; k <= box.ClickListCount(); ++k)
        if (ClickListClass* list = box.ClickList(k))
            list->SetCount(size_t(k) < counts.size() ? counts[size_t(k)] : 0);
}

// ---------------------------------------------------------------------------
// Terminals

TPoint IntersectionTerminalClass::PlanPixel(const TZvPaintBox& box) const {
    return PlanPixelOf(box, Position());
}

TPoint2D IntersectionTerminalClass::PlanDirection() const {
    // Height is ignored and the rest scaled to length 1, so callers can multiply by pixel
    // distances. Plan pixels grow downwards as z does, so no sign changes. Without a horizontal
    // part the result is (0, 0), and callers must cope with offsets that collapse onto the point.
    const ZvPointType d = Direction();
    const double n = std::hypot(d.x, d.z);
    if (n <= 0) return TPoint2D{0, 0};
    return TPoint2D{d.x / n, d.z / n};
}

void IntersectionEntrypointClass::DrawPlan(TZvPaintBox& box, int32_t subTag, IZvDrivepathSet* selection) {
    const TPoint p = PlanPixel(box);
    const TPoint2D d = PlanDirection();
    // The arrow sits 15 pixels behind the entry point, against the driving direction, which leaves
    // the point itself clear for the stop line.
    const TPoint base{p.x - RoundHalfEven(kArrowBack * d.x), p.y - RoundHalfEven(kArrowBack * d.y)};
    // Here a counts across the lane and b along it, in units of 5 pixels from the base. For an
    // entry at (100, 100) heading (1, 0) the base is (85, 100), the tip (0, 1) is (90, 100) and
    // the corners (1, 0) and (-1, 0) are (85, 105) and (85, 95).
    auto arrowPoint = [&](double a, double b) {
        return TPoint{base.x + RoundHalfEven(b * kArrowSize * d.x + a * kArrowSize * -d.y),
                      base.y + RoundHalfEven(b * kArrowSize * d.y + a * kArrowSize * d.x)};
    };
    const std::vector<TPoint> arrow{arrowPoint(0, 0), arrowPoint(1, 0), arrowPoint(0, 1), arrowPoint(-1, 0),
                                    arrowPoint(0, 0)};
    TCanvas& canvas = box.GetCanvas();
    const TColor brush = canvas.Brush.Color;
    // Red only when the selection is this very entry point, compared by identity; a selected path
    // or phase that merely uses the entry leaves it green.
    const TColor colour = selection == static_cast<IZvDrivepathSet*>(this) ? clRed : clGreen;
    canvas.Pen.Width = 1;
    canvas.Pen.Color = colour;
    canvas.Brush.Color = colour;
    canvas.Polygon(arrow);
    canvas.Brush.Color = brush;
    // The click line starts 10 pixels behind the base and runs to the tip, so the small arrow can
    // also be picked by the stretch behind it. Both regions carry the same object and subTag, so
    // either hit means the same entry.
    const TPoint tail = arrowPoint(0, -2), tip = arrowPoint(0, 1);
    box.AddClickRegion(IntersectionDriveBaseClass::EntryArrowClickList,
                       std::make_unique<ClickLineClass>(tail.x, tail.y, tip.x, tip.y, 3, this, 0, subTag));
    box.AddClickRegion(IntersectionDriveBaseClass::EntryArrowClickList,
                       std::make_unique<ClickPolyClass>(arrow, this, 0, subTag));
}

void IntersectionEntrypointClass::Drivepath(int32_t i, IZvIntersectionDrivepath*& path) {
    // Places count from 1 and index Drivepaths directly, so its element 0 is not a path. A place
    // out of range gives null instead of reading past the end.
    IntersectionDrivepathClass* p = i >= 1 && i <= DrivepathCount() ? Drivepaths[size_t(i)] : nullptr;
    path = p;
}

IZvRoadBoundary* IntersectionEntrypointClass::RelatedSet() {
    // DrawPlanSignals compares this with each boundary, which is how selecting one entry point
    // turns the stop line of its whole approach red.
    IntersectionRoadBoundaryClass* boundary = Boundary();
    return boundary ? static_cast<IZvRoadBoundary*>(boundary) : nullptr;
}

bool IntersectionEntrypointClass::Contains(IZvIntersectionDrivepath* path) {
    const IntersectionDrivepathClass* p = PathOf(path);
    for (int32_t i = 1; p && i <= DrivepathCount(); ++i)
        if (Drivepaths[size_t(i)] == p) return true;
    return false;
}

void IntersectionExitpointClass::DrawPlan(TZvPaintBox& box, int32_t, IZvDrivepathSet*) {
    const TPoint p = PlanPixel(box);
    const TPoint2D d = PlanDirection();
    TCanvas& canvas = box.GetCanvas();
    const std::string text(1, label);
    // Half the text size is taken off so that the label's centre, not its corner, lies 13 pixels
    // along the exit direction. Heading (1, 0) with text 8 wide and 12 high, left is p.x + 9 and
    // top is p.y - 6.
    const int32_t left = p.x + RoundHalfEven(kLabelDistance * d.x - canvas.TextWidth(text) / 2.0);
    const int32_t top = p.y + RoundHalfEven(kLabelDistance * d.y - canvas.TextHeight(text) / 2.0);
    canvas.TextOut(left, top, text);
}

// ---------------------------------------------------------------------------
// Drive paths

void IntersectionDrivepathClass::DrawPlanWeighted(TZvPaintBox& box) {
    const int32_t total = Entrypoint ? Entrypoint->TotalWeight() : 0;
    // The line width is the path's share of its entry point's total weight on a scale up to 6.
    // Weight 5 of 10 gives 3, and 1 of 10 gives 0.6, rounded up to 1 so that a small share keeps a
    // width. A total of 0 is caught before the division.
    planLineWidth = total == 0 ? 0 : int32_t(std::ceil(double(weight) / total * 6));
    Draw2D(&box, 2, weight != 0 ? 0 : 2, nullptr);
    // The width is a field that outlives this call, so it goes back to 1 for later drawing of the
    // path.
    planLineWidth = 1;
}

void IntersectionDrivepathClass::DrawPlanStopPoints(TZvPaintBox& box) {
    Draw2DSelectingCurve(&box, 2, 1, this);
    TCanvas& canvas = box.GetCanvas();
    canvas.Pen.Color = clBlue;
    canvas.Pen.Width = 2;
    const TPoint2D c = FlipToPlan(GLPointToPlan(GetPointAt(StopPoint)));
    // The arc starts and ends at the same point, east of the centre, to make a full circle of
    // radius 0.5 m around the stop point.
    const TPoint2D east{c.x + 0.5, c.y};
    box.Arc(TPoint2D{c.x - 0.5, c.y - 0.5}, TPoint2D{c.x + 0.5, c.y + 0.5}, east, east);
    // Draws with the pen as it is now, so colour and width must be set before the call. The ends
    // are returned in pixels because click regions are kept in pixels while the line is drawn in
    // plan coordinates.
    auto mark = [&](double distance, double length) {
        const auto [a, b] = MarkAcross(*this, distance, length);
        box.MoveToPoint(a);
        box.LineToPoint(b);
        return std::pair{box.PointToPixel(a), box.PointToPixel(b)};
    };
    mark(StopPoint, 1);
    // StopPoint always gets its circle and a 1 m bar. A user-defined distance adds a red 2 m bar,
    // and that bar alone gets a click region; otherwise the 2 m bar is drawn at StopPoint in blue.
    if (useUserDefinedStoppingPoint) {
        canvas.Pen.Color = clRed;
        canvas.Pen.Width = 2;
        const auto [a, b] = mark(userDefinedStoppingPoint, 2);
        box.AddClickRegion(StopMarkClickList, std::make_unique<ClickLineClass>(
                                                  a.x, a.y, b.x, b.y, canvas.Pen.Width + 4, this, 0, 0));
    } else {
        mark(StopPoint, 2);
    }
}

// ---------------------------------------------------------------------------
// The intersection

std::vector<std::pair<IntersectionEntrypointClass*, IntersectionEntrypointClass*>>
IntersectionDriveBaseClass::Approaches() const {
    std::vector<std::pair<IntersectionEntrypointClass*, IntersectionEntrypointClass*>> runs;
    IntersectionEntrypointClass* runStart = nullptr;
    // Only neighbours in the list are compared, so entries of one boundary must stand together or
    // the boundary yields several runs. Lanes listed as 2, 1, 3 begin as (2, 2), become (1, 1) at
    // lane 1 and end as (1, 3).
    for (int32_t i = 1; i <= intersectionEntrypoints->GetCount(); ++i) {
        IntersectionEntrypointClass* entry = intersectionEntrypoints->Item(i);
        if (!runStart || entry->Boundary() != runStart->Boundary()) {
            runStart = entry;
            // A run without a lane-1 entry starts its line at its first entry.
            runs.emplace_back(entry, entry);
        } else if (entry->IsFirstLane() && !runs.back().first->IsFirstLane()) {
            runs.back().first = entry;
        }
        runs.back().second = entry;
    }
    return runs;
}

void IntersectionDriveBaseClass::DrawPlanSignals(TZvPaintBox& box, IZvDrivepathSet* selection,
                                                 IZvEnumerator* instances) {
    IZvRoadBoundary* selectedSet = selection ? selection->RelatedSet() : nullptr;
    IntersectionRoadBoundaryClass* selectedBoundary = nullptr;
    int32_t number = 0;
    for (const auto& [first, last] : Approaches()) {
        IntersectionRoadBoundaryClass* boundary = first->Boundary();
        if (!boundary) continue;
        // The number must be set before DrawPlanApproach, which stores it in the stop line's click
        // region. Runs without a boundary are skipped and use up no number.
        boundary->BoundaryNumber = ++number;
        const bool selected = selectedSet && selectedSet == static_cast<IZvRoadBoundary*>(boundary);
        if (selected) selectedBoundary = boundary;
        DrawPlanApproach(*first, *last, selected, box);
    }
    if (!instances) return;
    IZvInstance* item = nullptr;
    for (instances->First(item); item; instances->Next(item)) {
        auto* model = ZvAs<ModelInstanceClass>(item->GetObject());
        if (!model) continue;
        TColor colour = kSkyBlue;
        // Unmarked instances stay sky blue. A marked one is red if it belongs to the selected
        // boundary, blue if only to another boundary, and gray if to none; the selected boundary
        // is asked first, so it wins when a model serves several.
        if (model->IsMarked()) {
            colour = clGray;
            if (selectedBoundary && ListHolds(selectedBoundary->SignalModels.get(), model)) {
                colour = clRed;
            } else {
                for (int32_t k = 1; k <= BoundaryCount(); ++k)
                    if (&Boundary(k) != selectedBoundary && ListHolds(Boundary(k).SignalModels.get(), model))
                        colour = clBlue;
            }
        }
        model->DrawFootprint(&box, colour, SignalFootprintClickList);
    }
}

void IntersectionDriveBaseClass::DrawPlanApproach(IntersectionEntrypointClass& firstEntry,
                                                  IntersectionEntrypointClass& lastEntry, bool selected,
                                                  TZvPaintBox& box) {
    IntersectionRoadBoundaryClass* boundary = firstEntry.Boundary();
    ZV_ASSERT(boundary, "an entry point without its boundary");
    TCanvas& canvas = box.GetCanvas();
    canvas.Pen.Color = selected ? clRed : clGreen;
    canvas.Pen.Width = 4;
    TPoint a = firstEntry.PlanPixel(box), b = lastEntry.PlanPixel(box);
    // With a single lane, or when zoomed far out, both ends fall on one pixel and the line would
    // have no length. It is then built across the lane from the carriageway width instead.
    if (a.x == b.x && a.y == b.y) {
        double leftStart = 0, leftEnd = 0, rightStart = 0, rightEnd = 0, leftLanes = 0, rightLanes = 0;
        double width = 0;
        if (RoadClass* road = firstEntry.RoadPart ? firstEntry.RoadPart->Road : nullptr) {
            road->GetCarriagewayEdgesAt(false, boundary->Distance, leftStart, leftEnd, rightStart, rightEnd,
                                        leftLanes, rightLanes);
            width = IntersectionDrivesOnRight(this) ? rightEnd - rightStart : leftEnd - leftStart;
        }
        // A third of the width goes to either side of the centre, so a carriageway of 30 pixels
        // gets a line of 20. Without a road the width stays 0 and the line remains a point.
        const int32_t half = box.WorldToPixelLength(std::fabs(width)) / 3;
        const TPoint2D d = firstEntry.PlanDirection();
        const TPoint centre = a;
        a = TPoint{centre.x + RoundHalfEven(-d.y * half), centre.y + RoundHalfEven(d.x * half)};
        b = TPoint{centre.x - RoundHalfEven(-d.y * half), centre.y - RoundHalfEven(d.x * half)};
    }
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
    // The region is twice as wide as the pen, 8 pixels for 4, to make the line easier to hit. It
    // refers to the boundary, not to an entry point, with the boundary's number as its sub-tag.
    box.AddClickRegion(StopLineClickList,
                       std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, 2 * canvas.Pen.Width, boundary, 0,
                                                        boundary->BoundaryNumber));
    // A boundary can hold signal models while the intersection is not signalled; they are drawn
    // only under signal control.
    if (TypeOfTrafficControl() != IntersectionTrafficControlType::_itcSignals || !boundary->SignalModels)
        return;
    for (int32_t i = 1; i <= boundary->SignalModels->Count(); ++i)
        if (ObjectInstanceClass* model = boundary->SignalModels->Item(i))
            model->DrawPlan(&box, selected, SignalFootprintClickList);
}

void IntersectionDriveBaseClass::DrawPlanPhaseInputs(TZvPaintBox& box, TrafficPhaseClass* phase) {
    TCanvas& canvas = box.GetCanvas();
    // Brush and pen are put back after all widgets are drawn, so the caller's canvas settings
    // survive whatever the widgets choose.
    const TColor brush = canvas.Brush.Color, pen = canvas.Pen.Color;
    const int32_t width = canvas.Pen.Width;
    for (const auto& run : Approaches())
        DrawPlanPhaseInput(*run.first, box, phase);
    canvas.Brush.Color = brush;
    canvas.Pen.Color = pen;
    canvas.Pen.Width = width;
}

void IntersectionDriveBaseClass::DrawPlanPhaseInput(IntersectionEntrypointClass& entry, TZvPaintBox& box,
                                                    TrafficPhaseClass* phase) {
    IntersectionRoadBoundaryClass* boundary = entry.Boundary();
    ZV_ASSERT(boundary, "an entry point without its boundary");
    TrafficLightsPhaseInputClass& widget = boundary->PhaseInput();
    // The widget belongs to the boundary and is reused between drawings, so setting, orientation
    // and anchor are all renewed before Draw. Without a phase the setting is cleared, so none is
    // left from the phase shown before.
    widget.SetSetting(phase ? phase->SettingForBoundary(boundary) : nullptr);
    // The lane runs (x, z) in the box's pixels; the widget takes the plan's (east, north).
    const TPoint2D lane = entry.PlanDirection();
    // A lane heading up the screen is (0, -1) in pixels and becomes (0, 1), north.
    widget.SetStoredOrientation(TPoint2D{lane.x, -lane.y});
    widget.SetAnchor(entry.PlanPixel(box));
    widget.Draw(box);
}

void IntersectionDriveBaseClass::DrawPlanDrivepaths(TZvPaintBox& box, IZvDrivepathSet* paths, int32_t flags,
                                                    IZvDrivepathSet* selection) {
    // Exactly one of 2 (weighted paths only) and 4 (also those of weight 0) must be given: 2 + 8
    // passes, while 8 alone or 2 + 4 does not.
    ZV_ASSERT(HasBit(flags, 2) != HasBit(flags, 4), "flag combination not currently supported");
    if (!paths) return;
    IntersectionDrivepathClass* selected = nullptr;
    // Only a selection of exactly one path counts as the selected path, the one that can show its
    // stop points under flag 32.
    if (selection && selection->DrivepathCount() == 1) {
        IZvIntersectionDrivepath* only = nullptr;
        selection->Drivepath(1, only);
        selected = PathOf(only);
    }
    std::vector<IntersectionDrivepathClass*> list;
    for (int32_t i = 1; i <= paths->DrivepathCount(); ++i) {
        IZvIntersectionDrivepath* item = nullptr;
        paths->Drivepath(i, item);
        if (IntersectionDrivepathClass* path = PathOf(item)) list.push_back(path);
    }
    // Paths of weight 0 go first so that the weighted ones are painted over them.
    if (!HasBit(flags, 2))
        for (IntersectionDrivepathClass* path : list)
            if (path->weight == 0) path->Draw2D(&box, 2, 2, nullptr);
    for (IntersectionDrivepathClass* path : list) {
        // A weighted path that is the whole selection is left to the last pass. Flag 1 takes
        // precedence over 8 in this pass.
        if (path->weight <= 0 || path == selected) continue;
        if (HasBit(flags, 1))
            path->DrawPlanWeighted(box);
        else if (HasBit(flags, 8))
            DrawPlanDrivepath(*path, false, selection, box);
        else
            path->Draw2D(&box, 2, 2, nullptr);
    }
    // Selected paths come last to lie on top of the others. Under flag 8 the earlier pass drew
    // those outside the selection, so no path is drawn twice; flag 16 leaves this pass out.
    if (HasBit(flags, 8) && !HasBit(flags, 16))
        for (IntersectionDrivepathClass* path : list) {
            if (path->weight <= 0) continue;
            if (path == selected && HasBit(flags, 32))
                path->DrawPlanStopPoints(box);
            else
                DrawPlanDrivepath(*path, true, selection, box);
        }
    box.GetCanvas().Pen.Color = clBlack;
}

void IntersectionDriveBaseClass::DrawPlanDrivepath(IntersectionDrivepathClass& path, bool highlighted,
                                                   IZvDrivepathSet* selection, TZvPaintBox& box) {
    const bool inSelection = selection && selection->Contains(&path);
    // The caller runs through the list twice, with highlighted false and then true, and this test
    // lets each path through in just one of them. A null selection contains nothing, so all paths
    // then belong to the first pass.
    if (inSelection != highlighted) return;
    void* phase = nullptr;
    // Only the success of the query matters: it tells a traffic phase from other drive path sets,
    // and paths are then drawn with 3 in place of 2.
    const bool isPhase = selection && selection->QueryInterface(IZvTrafficPhase::IID, &phase) == S_OK;
    path.Draw2DSelectingCurve(&box, isPhase ? 3 : 2, 1, &path);
}

void IntersectionDriveBaseClass::SetPhaseInputOrientation(bool on) {
    // Goes over both boundaries of every road part, including those without entry points, so no
    // widget is left in the other mode.
    for (int32_t k = 1; k <= BoundaryCount(); ++k)
        Boundary(k).PhaseInput().SetOrientationMode(on);
}

// ---------------------------------------------------------------------------
// The plug-in face

void IntersectionDriveBaseClass::PlugInFace::DrawPlanSignals(TZvPaintBox* box, IZvDrivepathSet* selection,
                                                             IZvEnumerator* instances) {
    // The interface passes the box as a pointer and the class takes a reference, so a null box
    // ends here with nothing drawn; the next two methods do the same.
    if (box) x_.DrawPlanSignals(*box, selection, instances);
}

void IntersectionDriveBaseClass::PlugInFace::DrawPlanPhaseInputs(TZvPaintBox* box, TrafficPhaseClass* phase) {
    if (box) x_.DrawPlanPhaseInputs(*box, phase);
}

void IntersectionDriveBaseClass::PlugInFace::DrawPlanDrivepaths(TZvPaintBox* box, IZvDrivepathSet* paths,
                                                                int32_t flags, IZvDrivepathSet* selection) {
    if (box) x_.DrawPlanDrivepaths(*box, paths, flags, selection);
}

IZvTrafficController* IntersectionDriveBaseClass::PlugInFace::SignalController() {
    TrafficControllerClass* controller = x_.SignalController();
    // The controller is handed out as its plug-in interface; null, as for an intersection that is
    // not signalled, stays null.
    return controller ? static_cast<IZvTrafficController*>(controller) : nullptr;
}
