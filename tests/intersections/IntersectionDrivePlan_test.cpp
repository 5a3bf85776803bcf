// The plan view of an intersection's traffic structure read back as pixels and click regions: entry
// arrows, exit labels, stop lines and signal models, phase-input widgets, drive paths with their weights,
// selections and stop points, the roads beneath, and the plug-in interface that offers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/ObjectInstanceList.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficLightsPhaseInput.h"
#include "intersections/TrafficPhase.h"
#include "models/store/ThreeDeeStudio.h"
#include "models/instances/ModelInstance.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"
#include "tests/intersections/IntersectionTestSupport.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace {

using isect_test::kEast;
using isect_test::kNorth;

// A TColor holds blue in its highest colour byte and red in its lowest, so this one is red A6,
// green CA, blue F0. The grey and the green below read the same in either order.
constexpr TColor kSkyBlue = 0xF0CAA6;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGreen192 = 0x00C000;

// A set of drive paths chosen by the test, as a plan editor's selection would be.
class PathSet final : public IZvDrivepathSet {
public:
    // The set owns its list of pointers but not the paths. They belong to the intersection, which
    // has to outlive the set.
    explicit PathSet(std::vector<IntersectionDrivepathClass*> paths) : paths_(std::move(paths)) {}
    TObject* GetObject() override { return nullptr; }
    IZvProject* GetProject() override { return nullptr; }
    TObject* GetOwner() override { return nullptr; }
    // Clearing the out pointer before refusing keeps the COM rule that a failed query hands back
    // null.
    int32_t QueryInterface(const TGUID&, void** obj) override {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // Reference counting does nothing here: a set lives on the test's stack, so releasing it must
    // not delete it.
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    int32_t DrivepathCount() override { return int32_t(paths_.size()); }
    // Indices run from 1 to DrivepathCount(), so index 1 is paths_[0]. There is no range check,
    // and a caller must stay within the count.
    void Drivepath(int32_t i, IZvIntersectionDrivepath*& path) override { path = paths_[size_t(i - 1)]; }
    IZvRoadBoundary* RelatedSet() override { return nullptr; }
    // The stored pointers are converted to the interface before they are compared, so this asks
    // for the identity of a path, not for equal contents.
    bool Contains(IZvIntersectionDrivepath* path) override {
        return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
    }

private:
    std::vector<IntersectionDrivepathClass*> paths_;
};

// Drawing tests follow one order: build the intersection, call Frame to fix scale and colours,
// draw, then probe pixels and click lists. Pixel and At depend on the window that Frame sets, so a
// probe made before it would read the wrong place.
class DrivePlanTest : public isect_test::IntersectionTest {
protected:
    // Road 1 runs east through the meeting point, road 2 north; a T when road 1 starts at it.
    IntersectionClass& Crossing(int lanes, bool tee = false) {
        // The zero leaves the T with three approaches that have entry points, where the full
        // crossing has four. The renumbering test relies on this.
        if (tee) return Build({{90, 0, 150}, {0, 150, 150}}, road_test::DualCarriageway(lanes));
        return Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(lanes));
    }
    // 1000 pixels square around the meeting point (8 a metre by default), white.
    void Frame(double half = 62.5) {
        // The window is 2 * half metres wide on 1000 pixels: 1000 / 125 gives 8 pixels a metre by
        // default, and a half of 125 gives 4. Distances in the tests that are written in pixels
        // hold only for the default.
        box.SetSize(1000, 1000);
        const TPoint2D c = FlipToPlan(TPoint2D{kEast, kNorth});
        // The window's members are given in the order top, left, bottom, right, with the top the
        // larger value because north is up.
        box.SetWorldWindow(WorldWindowType{c.y + half, c.x - half, c.y - half, c.x + half});
        box.Color = clWhite;
        box.ClearDrawing(true);
        // Brush and pen start from known colours, since several tests check afterwards that
        // drawing has put them back.
        box.GetCanvas().Brush.Color = clWhite;
        box.GetCanvas().Pen.Color = clBlack;
    }
    // A model point goes through the same flip to the plan that Frame uses for the window's
    // centre. If only one of them changed, the probes would miss what was drawn.
    TPoint Pixel(const ZvPointType& p) const { return box.PointToPixel(FlipToPlan(GLPointToPlan(p))); }
    uint32_t At(const TPoint& p) const { return box.ControlSurface().Pixel(p.x, p.y); }
    uint32_t At(const ZvPointType& p) const { return At(Pixel(p)); }
    // The surface stores ARGB while a TColor has red and blue the other way round, so expected
    // colours must pass through here before they are compared with At.
    static uint32_t Argb(TColor c) { return ColorToArgb(c); }
    // A list that the box does not have counts as zero, so a test can state that nothing was
    // registered without first checking for null.
    int32_t Clicks(int32_t list) const {
        ClickListClass* l = box.ClickList(list);
        return l ? l->Count() : 0;
    }
    // The lane-1 path from the approach of (road, forwards) straight on.
    IntersectionDrivepathClass* Straight(IntersectionDriveBaseClass& x, int road, bool forwards) {
        // Entry and exit must lie on the same road, in the same direction and both in lane 1,
        // which rules out every turn and lane change. The first match wins. Null comes back when
        // there is none, so callers assert the result before using it.
        for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
            IntersectionDrivepathClass* p = x.intersectionDrivepaths->Item(i);
            if (p->Entrypoint->RoadPart->Road == &Road(road) &&
                p->Entrypoint->forwardsAlongRoad == forwards && p->Entrypoint->laneID == 1 &&
                p->Exitpoint->RoadPart->Road == &Road(road) && p->Exitpoint->forwardsAlongRoad == forwards &&
                p->Exitpoint->laneID == 1)
                return p;
        }
        return nullptr;
    }
    // The unbroken run of non-white pixels through p across a line that runs along x or z.
    int32_t Thickness(const TPoint& p, bool alongX) const {
        int32_t n = 0;
        // This counts the coloured pixels among the 21 from -10 to 10 at right angles to the line.
        // Anything else drawn within 10 pixels of p would be counted too, so the line has to stand
        // alone there.
        for (int32_t k = -10; k <= 10; ++k) {
            const TPoint q = alongX ? TPoint{p.x, p.y + k} : TPoint{p.x + k, p.y};
            n += At(q) != Argb(clWhite);
        }
        return n;
    }
    // GoogleTest makes a new fixture for each test, so no drawing or click region carries over
    // from one test to the next.
    TZvPaintBox box;
};

// ---------------------------------------------------------------------------
// Terminals

TEST_F(DrivePlanTest, EntryArrowsPointAlongTheLaneAndTheSelectedOneIsRed) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    ASSERT_EQ(x.intersectionEntrypoints->GetCount(), 4);
    Frame();
    IntersectionEntrypointClass* chosen = x.intersectionEntrypoints->Item(2);
    for (int32_t i = 1; i <= 4; ++i)
        x.intersectionEntrypoints->Item(i)->DrawPlan(box, 7, chosen);
    // Each arrow registers two regions, first a line and then a polygon, so four arrows give
    // eight. Arrow i owns clicks 2i - 1 and 2i; the third has 5 and 6.
    ASSERT_EQ(Clicks(IntersectionDriveBaseClass::EntryArrowClickList), 8);
    ClickListClass& clicks = *box.ClickList(IntersectionDriveBaseClass::EntryArrowClickList);
    for (int32_t i = 1; i <= 4; ++i) {
        IntersectionEntrypointClass* e = x.intersectionEntrypoints->Item(i);
        const TPoint p = e->PlanPixel(box);
        // The direction is in pixels and points along the traffic, so subtracting a multiple of it
        // steps back against the lane. For an entry at x = 400 with direction (1, 0), 13 pixels
        // back is x = 387, inside the arrow.
        const TPoint2D d = e->PlanDirection();
        // The lanes run along the axes, so the arrow's points are whole pixels.
        const TPoint inside{p.x - int32_t(std::lround(13 * d.x)), p.y - int32_t(std::lround(13 * d.y))};
        EXPECT_EQ(At(inside), Argb(e == chosen ? clRed : clGreen)) << i;
        EXPECT_EQ(At(p), Argb(clWhite)) << "the arrow stands before the entry point " << i;
        // Its tip lies 10 px before the entry point, and the click line ends there too.
        const TPoint pastTip{p.x - int32_t(std::lround(7 * d.x)), p.y - int32_t(std::lround(7 * d.y))};
        EXPECT_EQ(At(pastTip), Argb(clWhite)) << i;
        auto* line = ZvAs<ClickLineClass>(clicks.GetClick(2 * i - 1));
        auto* poly = ZvAs<ClickPolyClass>(clicks.GetClick(2 * i));
        ASSERT_TRUE(line && poly) << i;
        EXPECT_EQ(line->Owner, e);
        // The 7 handed to DrawPlan comes back as the region's SubTag, which lets a click handler
        // recover the caller's number.
        EXPECT_EQ(line->SubTag, 7);
        EXPECT_EQ(poly->Owner, e);
        // The click line reaches 10 px behind the arrow's base.
        const TPoint behind{p.x - int32_t(std::lround(24 * d.x)), p.y - int32_t(std::lround(24 * d.y))};
        EXPECT_TRUE(line->Hit(behind.x, behind.y)) << i;
        // Five pixels before the entry point is past the tip, so the click line must no longer
        // answer there.
        const TPoint beyond{p.x - int32_t(std::lround(5 * d.x)), p.y - int32_t(std::lround(5 * d.y))};
        EXPECT_FALSE(line->Hit(beyond.x, beyond.y)) << i;
        EXPECT_TRUE(poly->Hit(inside.x, inside.y)) << i;
    }
    EXPECT_EQ(box.GetCanvas().Brush.Color, clWhite) << "the brush colour is restored";
}

TEST_F(DrivePlanTest, ExitLabelsStandCentredThirteenPixelsBeyondTheExit) {
    IntersectionClass& x = Crossing(1);
    ASSERT_EQ(x.intersectionExitpoints->GetCount(), 4);
    Frame();
    for (int32_t i = 1; i <= 4; ++i) {
        IntersectionExitpointClass* e = x.intersectionExitpoints->Item(i);
        e->DrawPlan(box, 0, nullptr);
        const TPoint p = e->PlanPixel(box);
        const TPoint2D d = e->PlanDirection();
        // The search window reaches 12 pixels from a centre that lies 13 beyond the exit, so it
        // stops one pixel short of the exit point itself.
        const TPoint centre{p.x + int32_t(std::lround(13 * d.x)), p.y + int32_t(std::lround(13 * d.y))};
        // The limits start inside out, beyond any pixel of the box. If nothing is drawn x1 stays
        // at -1, and the assertion after the scan reports the missing label.
        int32_t x0 = 10000, x1 = -1, y0 = 10000, y1 = -1;
        for (int32_t y = centre.y - 12; y <= centre.y + 12; ++y)
            for (int32_t xx = centre.x - 12; xx <= centre.x + 12; ++xx)
                if (At(TPoint{xx, y}) != Argb(clWhite))
                    x0 = std::min(x0, xx), x1 = std::max(x1, xx), y0 = std::min(y0, y), y1 = std::max(y1, y);
        ASSERT_GE(x1, 0) << "label " << e->label << " drawn";
        // Glyphs do not fill their text cell evenly, so the middle of the inked pixels may differ
        // from the label's centre by a few pixels, more so vertically.
        EXPECT_NEAR((x0 + x1) / 2.0, centre.x, 2.5) << e->label;
        EXPECT_NEAR((y0 + y1) / 2.0, centre.y, 3.5) << e->label;
    }
    EXPECT_EQ(Clicks(IntersectionDriveBaseClass::EntryArrowClickList), 0);
}

TEST_F(DrivePlanTest, EntryPointsAnswerTheirPathsAsASet) {
    IntersectionClass& x = Crossing(1);
    IntersectionEntrypointClass* e = x.intersectionEntrypoints->Item(1);
    void* face = nullptr;
    ASSERT_EQ(e->QueryInterface(IZvDrivepathSet::IID, &face), S_OK);
    // QueryInterface returns a void pointer, which must be cast to exactly the interface that was
    // asked for. With several base classes, another type could mean another address.
    auto* set = static_cast<IZvDrivepathSet*>(face);
    ASSERT_EQ(set->DrivepathCount(), e->DrivepathCount());
    ASSERT_GT(set->DrivepathCount(), 0);
    EXPECT_EQ(set->RelatedSet(), static_cast<IZvRoadBoundary*>(e->Boundary()));
    IZvIntersectionDrivepath* first = nullptr;
    set->Drivepath(1, first);
    EXPECT_EQ(first, static_cast<IZvIntersectionDrivepath*>(e->Drivepath(1)));
    // The variable starts out non-null on purpose: an index past the end has to write null, and an
    // out parameter left untouched would fail the check.
    IZvIntersectionDrivepath* none = first;
    set->Drivepath(set->DrivepathCount() + 1, none);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(set->Contains(first));
    IntersectionEntrypointClass* other = x.intersectionEntrypoints->Item(2);
    // Membership is tested from both sides: a path of another entry and a null pointer are both
    // refused.
    EXPECT_FALSE(set->Contains(other->Drivepath(1)));
    EXPECT_FALSE(set->Contains(nullptr));
}

// ---------------------------------------------------------------------------
// Approaches and signals

TEST_F(DrivePlanTest, StopLinesSpanTheLanesOrTwoThirdsOfASingleLane) {
    for (int lanes : {1, 2}) {
        SCOPED_TRACE(lanes);
        IntersectionClass& x = Crossing(lanes);
        ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
        Frame();
        IntersectionRoadBoundaryClass& chosen = *x.intersectionEntrypoints->Item(1)->Boundary();
        x.DrawPlanSignals(box, &chosen, nullptr);
        // One stop line is registered for each approach, whatever its number of lanes, so the
        // count is four in both rounds.
        ASSERT_EQ(Clicks(IntersectionDriveBaseClass::StopLineClickList), 4);
        ClickListClass& clicks = *box.ClickList(IntersectionDriveBaseClass::StopLineClickList);
        for (int32_t k = 1; k <= 4; ++k) {
            auto* line = ZvAs<ClickLineClass>(clicks.GetClick(k));
            ASSERT_TRUE(line);
            auto* boundary = ZvAs<IntersectionRoadBoundaryClass>(line->Owner);
            ASSERT_TRUE(boundary);
            // Drawing numbers the approaches in the order of their entries, and the click region
            // carries the same number as its SubTag.
            EXPECT_EQ(line->SubTag, k);
            EXPECT_EQ(boundary->BoundaryNumber, k);
            EXPECT_EQ(line->Tolerance, 8);
            // The first and the last entry of the approach.
            IntersectionEntrypointClass* first = x.intersectionEntrypoints->Item((k - 1) * lanes + 1);
            // Entries are grouped by approach, with lanes entries in each. With two lanes the
            // third approach has items 5 and 6; with one lane first and last are the same item.
            IntersectionEntrypointClass* last = x.intersectionEntrypoints->Item(k * lanes);
            ASSERT_EQ(first->Boundary(), boundary);
            const double length = std::hypot(line->X2 - line->X1, line->Y2 - line->Y1);
            if (lanes == 1) {
                // A 2.5 m lane is 20 px: 6 px to each side, across the lane.
                EXPECT_NEAR(length, 12, 0.5);
                const TPoint2D d = first->PlanDirection();
                // The dot product of the line with the lane direction is zero when they are at
                // right angles; half a pixel allows for rounding.
                EXPECT_NEAR((line->X2 - line->X1) * d.x + (line->Y2 - line->Y1) * d.y, 0, 0.5);
            } else {
                // With more lanes the line runs exactly from the first entry's pixel to the last
                // one's, in that order.
                const TPoint a = first->PlanPixel(box), b = last->PlanPixel(box);
                EXPECT_EQ(TPoint({line->X1, line->Y1}), a);
                EXPECT_EQ(TPoint({line->X2, line->Y2}), b);
            }
            const TPoint mid{(line->X1 + line->X2) / 2, (line->Y1 + line->Y2) / 2};
            EXPECT_EQ(At(mid), Argb(boundary == &chosen ? clRed : clGreen)) << k;
        }
    }
}

TEST_F(DrivePlanTest, OnlyBoundariesWithEntryPointsAreRenumbered) {
    IntersectionClass& x = Crossing(1, true);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    // Numbers from 91 upwards cannot be confused with the 1 to 3 that drawing gives out, so a
    // boundary that was passed over can be recognised.
    for (int32_t k = 1; k <= x.BoundaryCount(); ++k)
        x.Boundary(k).BoundaryNumber = 90 + k;
    Frame();
    x.DrawPlanSignals(box, nullptr, nullptr);
    std::vector<IntersectionRoadBoundaryClass*> order;
    // Entries of one approach follow each other, so comparing with the last boundary added is
    // enough to list each approach once, in drawing order.
    for (int32_t i = 1; i <= x.intersectionEntrypoints->GetCount(); ++i) {
        IntersectionRoadBoundaryClass* b = x.intersectionEntrypoints->Item(i)->Boundary();
        if (order.empty() || order.back() != b) order.push_back(b);
    }
    ASSERT_EQ(order.size(), 3u) << "the stem's start lies in the intersection";
    for (size_t n = 0; n < order.size(); ++n)
        EXPECT_EQ(order[n]->BoundaryNumber, int32_t(n + 1));
    // Boundary 1 is the stem's start: it has no entry point and keeps its number.
    EXPECT_EQ(x.Boundary(1).BoundaryNumber, 91);
    EXPECT_EQ(Clicks(IntersectionDriveBaseClass::StopLineClickList), 3);
}

TEST_F(DrivePlanTest, SignalModelFootprintsAreColouredByTheirApproach) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    IntersectionRoadBoundaryClass& chosen = *x.intersectionEntrypoints->Item(1)->Boundary();
    IntersectionRoadBoundaryClass& other = *x.intersectionEntrypoints->Item(2)->Boundary();
    // The instances only point at this model, so it is declared before them and destroyed after
    // them. Only its extents are set: 2 metres along x and z, which is 16 pixels on the plan.
    ThreeDeeStudioClass model(nullptr);
    model.Minimum = {-1, 0, -1, 0};
    model.Maximum = {1, 3, 1, 0};
    struct Case {
        bool marked;
        IntersectionRoadBoundaryClass* approach;
        TColor colour;
    };
    // An unmarked model is sky blue whatever else holds. A marked one is red when its approach is
    // the selected one, blue for another approach and grey when it has none.
    const Case cases[] = {
        {false, nullptr, kSkyBlue}, {true, &chosen, clRed}, {true, &other, clBlue}, {true, nullptr, clGray}};
    // This vector owns the instances, while the manager and the approaches are given raw pointers.
    // Locals are destroyed in reverse order: first release empties the approaches, then the
    // manager goes, then the instances.
    std::vector<std::unique_ptr<ModelInstanceClass>> models;
    ObjectInstanceListManagerClass instances(nullptr);
    // The approaches let go of the models before these go.
    struct Release {
        IntersectionRoadBoundaryClass& a;
        IntersectionRoadBoundaryClass& b;
        ~Release() { a.SignalModels->Clear(), b.SignalModels->Clear(); }
    } release{chosen, other};
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto m = std::make_unique<ModelInstanceClass>(nullptr);
        m->Model = &model;
        // The four models stand 30 and 10 metres west and 10 and 30 metres east of the meeting
        // point, 160 pixels apart, so no footprint covers another's probe.
        m->Position = {float(kEast - 30 + 20 * i), 0, float(kNorth + 30), 1};
        m->Marked = cases[i].marked;
        if (cases[i].approach) cases[i].approach->SignalModels->Add(m.get());
        instances.Add(m.get());
        models.push_back(std::move(m));
    }
    for (bool signalled : {false, true}) {
        SCOPED_TRACE(signalled);
        x.SetTypeOfTrafficControl(signalled ? IntersectionTrafficControlType::_itcSignals
                                            : IntersectionTrafficControlType::_itcNoSignals);
        Frame();
        // The counts below are exact, so regions from the round before must be gone.
        box.ClearClickRegions();
        x.DrawPlanSignals(box, &chosen, &instances);
        // A signalled intersection also draws each approach's models with the approach.
        const int32_t fromApproaches = signalled ? 2 : 0;
        ASSERT_EQ(Clicks(IntersectionDriveBaseClass::SignalFootprintClickList), fromApproaches + 4);
        ClickListClass& clicks = *box.ClickList(IntersectionDriveBaseClass::SignalFootprintClickList);
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Footprints drawn with the approaches come first in the list, followed by those of
            // the manager. In the signalled round the model at i = 3 is therefore click 2 + 3 + 1
            // = 6.
            auto* poly = ZvAs<ClickPolyClass>(clicks.GetClick(fromApproaches + int32_t(i) + 1));
            ASSERT_TRUE(poly);
            // The polygon's first corner lies on the outline, so its pixel shows the colour chosen
            // for the model.
            EXPECT_EQ(At(poly->Points[0]), Argb(cases[i].colour)) << i;
        }
    }
}

// Turned to its approach, every widget lies along its entry's lane: the plan's north is up the box, so
// the widget's plan direction is the lane's pixel direction with its vertical part turned over.
TEST_F(DrivePlanTest, OrientedPhaseInputsTakeTheirEntrysLaneDirection) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    x.SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    x.SetPhaseInputOrientation(true);
    Frame();
    x.DrawPlanPhaseInputs(box, x.SignalController()->Phase(1));
    // Without this check an intersection with no entries would pass, because the loop would never
    // run.
    ASSERT_GT(x.intersectionEntrypoints->GetCount(), 0);
    for (int32_t i = 1; i <= x.intersectionEntrypoints->GetCount(); ++i) {
        IntersectionEntrypointClass* e = x.intersectionEntrypoints->Item(i);
        TrafficLightsPhaseInputClass& widget = e->Boundary()->PhaseInput();
        const TPoint2D lane = e->PlanDirection();
        EXPECT_NEAR(widget.Direction().x, lane.x, 1e-9) << i;
        // Pixel rows count downwards while the widget's direction counts upwards, so the vertical
        // part changes sign.
        EXPECT_NEAR(widget.Direction().y, -lane.y, 1e-9) << i;
        const auto& c = widget.Corners();
        // Corners 0 and 2 are opposite each other, so this measures the diagonal in pixels.
        EXPECT_GT(std::hypot(c[2].x - c[0].x, c[2].y - c[0].y), 50) << "a widget, not a dot: " << i;
    }
    x.SetPhaseInputOrientation(false);
}

TEST_F(DrivePlanTest, PhaseInputsAnchorAtTheApproachesAndKeepTheCanvas) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    // Signals have to be switched on first, because an intersection without them has no controller
    // to ask for a phase.
    x.SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    TrafficPhaseClass* phase = x.SignalController()->Phase(1);
    ASSERT_TRUE(phase);
    // The cast gives both list elements one type; a bare nullptr beside phase would not let the
    // loop deduce it. The null round covers widgets drawn without a phase.
    for (TrafficPhaseClass* p : {static_cast<TrafficPhaseClass*>(nullptr), phase}) {
        Frame();
        TCanvas& canvas = box.GetCanvas();
        // These values are set after Frame, which resets brush and pen colour, and differ from its
        // defaults. They can only survive if drawing puts the canvas back.
        canvas.Brush.Color = 0x123456;
        canvas.Pen.Color = 0x654321;
        canvas.Pen.Width = 3;
        x.DrawPlanPhaseInputs(box, p);
        EXPECT_EQ(canvas.Brush.Color, TColor(0x123456));
        EXPECT_EQ(canvas.Pen.Color, TColor(0x654321));
        EXPECT_EQ(canvas.Pen.Width, 3);
        for (int32_t i = 1; i <= x.intersectionEntrypoints->GetCount(); ++i) {
            IntersectionEntrypointClass* e = x.intersectionEntrypoints->Item(i);
            TrafficLightsPhaseInputClass& widget = e->Boundary()->PhaseInput();
            EXPECT_EQ(widget.Anchor(), e->PlanPixel(box)) << i;
            // A widget shows the phase's setting for its own boundary. Drawing with a null phase
            // must clear the setting, not leave an earlier one in place.
            EXPECT_EQ(widget.Setting(), p ? p->SettingForBoundary(e->Boundary()) : nullptr) << i;
            if (p) {
                EXPECT_TRUE(widget.Setting()) << i;
            }
        }
        int32_t drawn = 0;
        // Only every second pixel in each direction is sampled, a quarter of the box, which is
        // plenty to find shapes of this size.
        for (int32_t y = 0; y < 1000; y += 2)
            for (int32_t xx = 0; xx < 1000; xx += 2)
                drawn += At(TPoint{xx, y}) != Argb(clWhite);
        EXPECT_GT(drawn, 100) << "the widgets are drawn";
    }
}

// ---------------------------------------------------------------------------
// Drive paths

TEST_F(DrivePlanTest, OnlyOneOfTheWeightZeroFlagsMayBeGiven) {
    IntersectionClass& x = Crossing(1);
    Frame();
    // Exactly one of the flags 2 and 4 has to be present: 0 and 8 have neither, 6 has both, and
    // other flags such as 1, 16 or 32 do not make up for it. The calls below that pass carry one
    // of the two.
    for (int32_t flags : {0, 6, 1 | 6, 8, 8 | 16 | 32})
        EXPECT_THROW(x.DrawPlanDrivepaths(box, &x, flags, nullptr), EAssertionFailed) << flags;
    for (int32_t flags : {2, 4, 1 | 2, 8 | 4})
        EXPECT_NO_THROW(x.DrawPlanDrivepaths(box, &x, flags, nullptr)) << flags;
    EXPECT_EQ(box.GetCanvas().Pen.Color, clBlack);
}

TEST_F(DrivePlanTest, WeightedPathsAreAsWideAsTheirShareOfTheEntry) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    IntersectionDrivepathClass* path = Straight(x, 1, true);
    ASSERT_TRUE(path);
    IntersectionEntrypointClass& entry = *path->Entrypoint;
    struct Case {
        int32_t weight, another; // another: the weight of one other path of the entry, the rest 0
        int32_t thickness;
        TColor colour;
    };
    // Shares of 1/2, 1, 1/20 of six pixels, rounded up; nothing to share draws the thin dimmed line.
    for (const Case c : {Case{10, 10, 3, clBlack}, Case{10, 0, 6, clBlack}, Case{1, 19, 1, clBlack},
                         Case{0, 0, 1, kSilver}}) {
        SCOPED_TRACE(c.weight);
        const int32_t n = entry.DrivepathCount();
        // The table needs a second path at the same entry to hold the other weight.
        ASSERT_GE(n, 2);
        // All weights are cleared first, so that the total is just the two numbers of the case and
        // not what the build assigned.
        for (int32_t i = 1; i <= n; ++i)
            entry.Drivepath(i)->weight = 0;
        path->weight = c.weight;
        (entry.Drivepath(1) == path ? entry.Drivepath(2) : entry.Drivepath(1))->weight = c.another;
        ASSERT_EQ(entry.TotalWeight(), c.weight + c.another);
        Frame();
        path->DrawPlanWeighted(box);
        // The path's own line width must read 1 after drawing, however thick the weighted line
        // was.
        EXPECT_EQ(path->planLineWidth, 1);
        const TPoint mid = Pixel(path->GetPointAt(path->Length() / 4));
        // Road 1 runs along x, so the thickness is measured up and down the screen.
        EXPECT_EQ(Thickness(mid, true), c.thickness);
        EXPECT_EQ(At(mid), Argb(c.colour));
    }
}

TEST_F(DrivePlanTest, TheSelectionIsDrawnOverTheOtherPaths) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    x.SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    IntersectionDrivepathClass* east = Straight(x, 1, true);
    IntersectionDrivepathClass* north = Straight(x, 2, true);
    ASSERT_TRUE(east && north);
    // Flag 2 leaves out paths of weight zero, so both paths need a weight to show up in any of the
    // cases.
    ASSERT_GT(east->weight, 0);
    ASSERT_GT(north->weight, 0);
    IntersectionRoadBoundaryClass& approach = *east->Entrypoint->Boundary();
    TrafficPhaseClass* phase = x.SignalController()->Phase(1);
    ASSERT_TRUE(phase->Contains(east));
    // The phase does not hold the northbound path, yet the third case expects it in green: without
    // weights the selection settles the colour, not which paths are drawn.
    ASSERT_FALSE(phase->Contains(north));
    struct Case {
        int32_t flags;
        IZvDrivepathSet* selection;
        TColor eastColour, northColour;
    };
    // Flag 1 draws by weight, 8 adds the selection and 16 holds back its highlighted pass. Flag 2
    // is in every row because one of the zero-weight flags is required.
    const Case cases[] = {
        // Weighted beneath, the approach's paths red on top.
        {1 | 2 | 8, &approach, clRed, clBlack},
        // No highlighted pass.
        {1 | 2 | 8 | 16, &approach, clBlack, clBlack},
        // Without weights every driven path is drawn as a selected curve, a phase's in its own green.
        {2 | 8, phase, kGreen192, kGreen192},
        // Neither weights nor selection drawing: faint.
        {2, &approach, kSilver, kSilver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Frame();
        x.DrawPlanDrivepaths(box, &x, c.flags, c.selection);
        // A quarter of the way along stays clear of the middle, where the two straight paths cross
        // and one would cover the other.
        EXPECT_EQ(At(east->GetPointAt(east->Length() / 4)), Argb(c.eastColour));
        EXPECT_EQ(At(north->GetPointAt(north->Length() / 4)), Argb(c.northColour));
        EXPECT_EQ(box.GetCanvas().Pen.Color, clBlack);
    }
}

TEST_F(DrivePlanTest, PathsOfWeightZeroAreFaintUnlessLeftOut) {
    IntersectionClass& x = Crossing(1);
    IntersectionDrivepathClass* east = Straight(x, 1, true);
    ASSERT_TRUE(east);
    east->weight = 0;
    // With one path in the set, nothing else can colour the probed pixel.
    PathSet only({east});
    // Flag 4 keeps a path of weight zero as a silver line, and flag 2 drops it so that the
    // background stays white. Both rounds add flag 1 for weighted drawing.
    for (const auto& [flags, colour] : {std::pair{4, kSilver}, std::pair{2, clWhite}}) {
        Frame();
        x.DrawPlanDrivepaths(box, &only, flags | 1, nullptr);
        EXPECT_EQ(At(east->GetPointAt(east->Length() / 4)), Argb(colour)) << flags;
    }
}

TEST_F(DrivePlanTest, TheSelectedPathShowsItsStopPoints) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    IntersectionDrivepathClass* east = Straight(x, 1, true);
    ASSERT_TRUE(east);
    // The probes go back as far as 6 metres before the stop point, and this makes sure that they
    // still lie on the path.
    ASSERT_GT(east->StopPoint, 10);
    PathSet only({east});
    // Six metres are 48 pixels, so the two marks stay apart, and the probe at stop - 3 falls on
    // bare path between them.
    const double stop = east->StopPoint, user = stop - 6;
    // East along x: across the path is along z, 8 px a metre.
    const ZvPointType atStop = east->GetPointAt(stop), atUser = east->GetPointAt(user);
    // The offset tells the marks apart by length: a 1 m mark reaches 0.5 m to each side and a 2 m
    // mark 1 m. So 0.3 m lies on both, and 0.8 m only on the longer one.
    auto aside = [](ZvPointType p, double metres) {
        p.z += float(metres);
        return p;
    };
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        east->useUserDefinedStoppingPoint = own;
        // The user's distance is set in both rounds, so the first shows that it has no effect
        // until the flag is on.
        east->userDefinedStoppingPoint = float(user);
        Frame();
        // Flag 32 asks for the stop points, and the same set serves as the paths to draw and as
        // the selection.
        x.DrawPlanDrivepaths(box, &only, 2 | 8 | 32, &only);
        EXPECT_EQ(At(atStop), Argb(clBlue)) << "the marks over the path";
        EXPECT_EQ(At(aside(atStop, 0.3)), Argb(clBlue)) << "the 1 m mark";
        // When the user's point is in use, the long mark moves there and turns red, while the
        // short blue one stays at the computed stop point.
        EXPECT_EQ(At(aside(atStop, 0.8)), Argb(own ? clWhite : clBlue)) << "the 2 m mark";
        EXPECT_EQ(At(aside(atUser, 0.8)), Argb(own ? clRed : clWhite)) << "the user's mark";
        EXPECT_EQ(At(east->GetPointAt(stop - 3)), Argb(clRed)) << "the path is drawn selected";
        // Only the user's mark can be clicked, so the list stays empty while the computed point
        // applies.
        ASSERT_EQ(Clicks(IntersectionDrivepathClass::StopMarkClickList), own ? 1 : 0);
        if (own) {
            auto* line = ZvAs<ClickLineClass>(
                box.ClickList(IntersectionDrivepathClass::StopMarkClickList)->GetClick(1));
            ASSERT_TRUE(line);
            EXPECT_EQ(line->Owner, east);
            EXPECT_EQ(line->Tolerance, 6);
            const TPoint u = Pixel(atUser);
            EXPECT_TRUE(line->Hit(u.x, u.y));
        }
    }
    // The circle of half a metre round the stop point.
    const TPoint c = Pixel(atStop);
    // Half a metre is 4 pixels, so the circle is looked for 4 pixels from the centre on four
    // sides, give or take one pixel for rounding. Each side can add up to three, 12 in all.
    int32_t blue = 0;
    for (const TPoint p :
         {TPoint{c.x - 4, c.y}, TPoint{c.x + 4, c.y}, TPoint{c.x, c.y - 4}, TPoint{c.x, c.y + 4}})
        for (int32_t k = -1; k <= 1; ++k)
            blue += At(TPoint{p.x + k, p.y}) == Argb(clBlue) || At(TPoint{p.x, p.y + k}) == Argb(clBlue);
    EXPECT_GE(blue, 4);
}

// ---------------------------------------------------------------------------
// Roads beneath and the plug-in interface

TEST_F(DrivePlanTest, RoadsAreDrawnWithoutClickRegions) {
    IntersectionClass& x = Crossing(1);
    // The probes lie 80 metres out, beyond the default 62.5, so this test uses the wider window at
    // 4 pixels a metre.
    Frame(125);
    // A region put in beforehand shows that drawing the roads neither adds centre line regions nor
    // removes those already there.
    box.AddClickRegion(RoadClass::CentreLineClickList,
                       std::make_unique<ClickRectClass>(TRect{0, 0, 5, 5}, nullptr, 1, 0));
    x.intersectionRoads->DrawPlanRoads(box);
    for (int32_t k = 1; k <= box.ClickListCount(); ++k)
        EXPECT_EQ(Clicks(k), k == RoadClass::CentreLineClickList ? 1 : 0) << k;
    // Both roads' carriageways, grey, away from the meeting point.
    EXPECT_EQ(At(ZvPointType{float(kEast + 80), 0, float(kNorth + 1.25), 1}), Argb(clGray));
    // An offset of 1.25 metres is the middle of a 2.5 m lane, which keeps the probe off the centre
    // line and the road's edge.
    EXPECT_EQ(At(ZvPointType{float(kEast - 1.25), 0, float(kNorth - 80), 1}), Argb(clGray));
    EXPECT_EQ(At(ZvPointType{float(kEast + 80), 0, float(kNorth + 20), 1}), Argb(clWhite));
}

TEST_F(DrivePlanTest, IntersectionsAnswerThePlugInInterface) {
    IntersectionClass& x = Crossing(1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    void* face = nullptr;
    ASSERT_EQ(x.QueryInterface(IZvIntersection::IID, &face), S_OK);
    auto* plugIn = static_cast<IZvIntersection*>(face);
    EXPECT_EQ(plugIn->GetObject(), &x);
    EXPECT_EQ(plugIn->TypeOfTrafficControl(), IntersectionTrafficControlType::_itcNoSignals);
    // The controller exists only while signals are chosen: it is null here and present after the
    // type is set through the interface.
    EXPECT_EQ(plugIn->SignalController(), nullptr);
    plugIn->SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    ASSERT_TRUE(x.SignalController());
    EXPECT_EQ(plugIn->SignalController(), static_cast<IZvTrafficController*>(x.SignalController()));
    void* back = nullptr;
    ASSERT_EQ(plugIn->QueryInterface(IZvDrivepathSet::IID, &back), S_OK);
    // Asking one interface for another must lead back to the same object, so the address has to
    // equal the direct conversion.
    EXPECT_EQ(back, static_cast<IZvDrivepathSet*>(&x));

    plugIn->SetPhaseInputOrientation(true);
    // The orientation is one switch on the intersection but is kept by each boundary's widget, so
    // all of them are checked.
    for (int32_t k = 1; k <= x.BoundaryCount(); ++k)
        EXPECT_TRUE(x.Boundary(k).PhaseInput().OrientationMode()) << k;
    plugIn->SetPhaseInputOrientation(false);
    EXPECT_FALSE(x.Boundary(1).PhaseInput().OrientationMode());

    // The drawing operations reach the same code as the class's own.
    Frame();
    plugIn->DrawPlanSignals(&box, nullptr, nullptr);
    EXPECT_EQ(Clicks(IntersectionDriveBaseClass::StopLineClickList), 4);
    // The intersection is itself a set of drive paths, so passing it draws all its paths.
    plugIn->DrawPlanDrivepaths(&box, &x, 1 | 2, nullptr);
    IntersectionDrivepathClass* east = Straight(x, 1, true);
    EXPECT_EQ(At(east->GetPointAt(east->Length() / 4)), Argb(clBlack));
    // The flag check holds through the interface as well, and its exception reaches the plug-in's
    // caller.
    EXPECT_THROW(plugIn->DrawPlanDrivepaths(&box, &x, 0, nullptr), EAssertionFailed);
    plugIn->DrawPlanPhaseInputs(&box, nullptr);
    IntersectionEntrypointClass* entry = x.intersectionEntrypoints->Item(1);
    EXPECT_EQ(entry->Boundary()->PhaseInput().Anchor(), entry->PlanPixel(box));
}

} // namespace
