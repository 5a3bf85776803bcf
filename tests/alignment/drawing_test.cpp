/*
 * Draws paths into an off-screen plan canvas or an OpenGL view and reads back pixels and click
 * lists to see what was drawn. Plan tests place points in scene coordinates, and PlanView turns
 * these into pixels through the same flip that its window is built with. The canvas keeps earlier
 * drawing until ClearDrawing, so tests that draw twice clear it or use a second view. Click lists,
 * turning points and draw points are counted from 1.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "../view/ViewTestSupport.h"
#include "AlignmentFixtures.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Visible.h"
#include "platform/ZvAssert.h"
#include "view/plan/ZvPaintBox.h"

using namespace alignment_test;

namespace {

// A plan canvas showing the square of the given side whose lower-left plan corner is Far(0, 0).
struct PlanView {
    explicit PlanView(double side) {
        box.SetSize(200, 200);
        TPoint2D corner = FlipToPlan(Far(0, 0));
        // The window spans one and a half sides each way, so that markers near the corner are not
        // cut off. On 200 pixels a side of 1200 gives 9 units a pixel and a side of 100 gives
        // 0.75.
        box.SetWorldWindow(
            WorldWindowType{corner.y + side / 2, corner.x - side / 2, corner.y - side, corner.x + side});
        box.ClearDrawing(true);
    }
    // Takes an unflipped scene point, so tests can pass a turning point's position as it is.
    TPoint Pixel(const TPoint2D& scene) const { return box.PointToPixel(FlipToPlan(scene)); }
    uint32_t At(const TPoint& p) const { return box.ControlSurface().Pixel(p.x, p.y); }
    TZvPaintBox box;
};

} // namespace

TEST(PlanDrawing, FlightPathWithOnePointDrawsNothing) {
    PlanView v(100);
    auto path = MakePath(Points({Far(0, 0)}));
    path->DrawPlan(v.box, nullptr);
    // A single point has no segment, and its marker is left out as well: no click list is made at
    // all.
    EXPECT_EQ(v.box.ClickListCount(), 0);
}

TEST(PlanDrawing, FlightPathSegmentsAndMarkersAnswerClicks) {
    PlanView v(1200);
    auto path = MakePath(Points({Far(0, 0), Far(600, 0), Far(600, 600)}));
    path->DrawPlan(v.box, path->TurningPoints(2));
    ClickListClass* segments = v.box.ClickList(FlightPathClass::SegmentClickList);
    ASSERT_NE(segments, nullptr);
    // Slot 0 of drawpoints is unused and n points bound n - 1 segments, hence size minus 2. A
    // straight with three slots has two points and one segment.
    EXPECT_EQ(segments->Count(), int32_t(path->drawpoints.size()) - 2);
    EXPECT_EQ(segments->GetClick(1)->Tag, 1);
    EXPECT_EQ(segments->GetClick(1)->Owner, path.get());
    ClickListClass* markers = v.box.ClickList(FlightPathClass::TurningPointClickList);
    ASSERT_EQ(markers->Count(), 3);
    TPoint corner = v.Pixel(path->TurningPoints(3)->position);
    // Find goes from a pixel to the index of a click, and the click's Tag is the number of the
    // turning point, here 3.
    EXPECT_EQ(markers->GetClick(markers->Find(corner.x, corner.y))->Tag, 3);
    // The selected point is filled red; the others white.
    EXPECT_EQ(v.At(v.Pixel(path->TurningPoints(2)->position)), ColorToArgb(clRed));
    EXPECT_EQ(v.At(corner), ColorToArgb(clWhite));
}

TEST(PlanDrawing, FlightPathCurveIsWhiteLikeItsTangents) {
    PlanView v(1200);
    auto path = MakePath(Points({Far(0, 0), Far(600, 0), Far(600, 600)}));
    TurningPointClass* corner = path->TurningPoints(2);
    path->DrawPlan(v.box, nullptr);
    // A draw point in the middle of the curve, away from the tangents and the markers.
    const double middle = (corner->startDistance + corner->endDistance) / 2;
    const CurvePointType* mid = nullptr;
    // Starts at 1 because slot 0 holds no draw point.
    for (size_t i = 1; i < path->drawpoints.size(); ++i)
        if (!mid || std::fabs(path->drawpoints[i].distance - middle) < std::fabs(mid->distance - middle))
            mid = &path->drawpoints[i];
    TPoint p = v.Pixel(mid->position);
    // The marker of the corner is white too. Were the probe within it, the test would pass without
    // any curve being drawn.
    ASSERT_GT(std::abs(p.x - v.Pixel(corner->position).x), 5);
    EXPECT_EQ(v.At(p), ColorToArgb(clWhite));
    // One pixel wide.
    EXPECT_NE(v.At({p.x + 2, p.y - 2}), ColorToArgb(clWhite));
    // The path turns from +x to +z, so at its middle the curve runs diagonally. The two probes lie
    // across it, one on each side; two pixels along it they would still hit the line.
    EXPECT_NE(v.At({p.x - 2, p.y + 2}), ColorToArgb(clWhite));
}

TEST(PlanDrawing, LockedPointIsASquareOthersACircle) {
    PlanView v(1200);
    auto path = MakePath(Points({Far(0, 0), Far(600, 0), Far(600, 600)}));
    TurningPointClass* p = path->TurningPoints(2);
    for (bool locked : {true, false}) {
        p->p_locked = locked;
        // Without this the corners of the square from the first round would still be there when
        // the circle is checked.
        v.box.ClearDrawing(true);
        // Draws the point alone, so no segment of the path can colour the probed corners.
        p->DrawPlan(v.box, 2, false, path.get());
        TPoint c = v.Pixel(p->position);
        // The corners of the 8 x 8 box are outline only for the square.
        for (TPoint corner : {TPoint{c.x - 4, c.y - 4}, TPoint{c.x + 3, c.y + 3}})
            EXPECT_EQ(v.At(corner) == ColorToArgb(clBlue), locked) << locked;
    }
}

TEST(PlanDrawing, FailedPointIsARedCross) {
    PlanView v(1200);
    // Points 2 and 3 coincide, so the leg between them has no length and no curve fits at point 2.
    auto path = MakePath(Points({Far(0, 0), Far(600, 0), Far(600, 0), Far(900, 600)}));
    ASSERT_TRUE(path->TurningPoints(2)->failed);
    path->TurningPoints(2)->DrawPlan(v.box, 2, false, path.get());
    TPoint p = v.Pixel(path->TurningPoints(2)->position);
    EXPECT_EQ(v.At(p), ColorToArgb(clRed));
    // Three pixels out on each diagonal: with the centre this tells a cross from a filled marker's
    // outline or a single stroke.
    EXPECT_EQ(v.At({p.x + 3, p.y + 3}), ColorToArgb(clRed));
    EXPECT_EQ(v.At({p.x - 3, p.y + 3}), ColorToArgb(clRed));
    EXPECT_EQ(v.At({p.x + 3, p.y - 3}), ColorToArgb(clRed));
    // The pen must be black again afterwards, or whatever is drawn next would come out red.
    EXPECT_EQ(v.box.GetCanvas().Pen.Color, clBlack);
}

TEST(PlanDrawing, Draw2DChoosesTheSelectedPointAndChecksItsArguments) {
    PlanView v(1200);
    auto path = MakePath(Points({Far(0, 0), Far(600, 0), Far(600, 600)}));
    CurveSelectableClass sel;
    // The last argument is the part index, which Draw2D takes as the number of the turning point
    // to fill.
    sel.Select(2, path.get(), 1, 3);
    path->Draw2D(&v.box, 0, 0, &sel);
    EXPECT_EQ(v.At(v.Pixel(path->TurningPoints(3)->position)), ColorToArgb(clRed));
    // The selection is valid in both calls; it is the 1 in place of 0, then the missing canvas,
    // that raises the assertion.
    EXPECT_THROW(path->Draw2D(&v.box, 1, 0, &sel), EAssertionFailed);
    EXPECT_THROW(path->Draw2D(nullptr, 0, 0, &sel), EAssertionFailed);
    // A flight path refuses the nudged drawing that a path of road vertices accepts.
    EXPECT_THROW(path->QuickDrawWithNudgedVertex(&v.box, 1, Far(0, 0), 1), EAssertionFailed);
    // Selected as a whole: no point is filled.
    PlanView w(1200);
    path->Draw2DSelectingCurve(&w.box, 0, 0, path.get());
    EXPECT_EQ(w.At(w.Pixel(path->TurningPoints(3)->position)), ColorToArgb(clWhite));
}

TEST(PlanDrawing, NudgedRoadVertexBendsItsSegments) {
    PlanView v(100);
    // The three vertices lie in a row, so black at (40, 30) can only come from the nudged
    // position, and (40, 0) is left bare once the segments bend away.
    auto path = MakePath<RoadVertexClass>(Points({Far(0, 0), Far(40, 0), Far(80, 0)}));
    path->QuickDrawWithNudgedVertex(&v.box, 0, Far(40, 30), 2);
    EXPECT_EQ(v.At(v.Pixel(Far(40, 30))), ColorToArgb(clBlack));
    EXPECT_NE(v.At(v.Pixel(Far(40, 0))), ColorToArgb(clBlack))
        << "the vertex itself is not on the curve any more";
}

TEST(PlanDrawing, CurvatureBandsAlongTheStationing) {
    auto path = MakePath(Points({Far(0, 0), Far(3000, 0), Far(3000, 3000)}));
    TurningPointClass* p = path->TurningPoints(2);
    TZvPaintBox box;
    box.SetSize(400, 100);
    // Distance along x and the height of 100 along y need separate scales; with one common scale
    // the long curve would not fit the window's shape.
    box.SetFreeAspect(true);
    box.SetWorldWindow(WorldWindowType{100, p->curveStartDistance - 10, 0, p->endDistance + 10});
    box.ClearDrawing(true);
    p->DrawPlanLabels(box);
    // The bands take the upper or the lower half of the height, depending on the side the curve
    // turns to. The probe sits 5 above the lower edge of that half, at 55 or 5.
    double v = p->side == 1 ? 50 : 0;
    auto at = [&](double d) {
        return box.ControlSurface().Pixel(box.WorldXToPixel(d), box.WorldYToPixel(v + 5));
    };
    // One probe in the middle of each stretch: red where the curve comes in, green on the arc,
    // blue where it runs out.
    EXPECT_EQ(at((p->curveStartDistance + p->arcStartDistance) / 2), ColorToArgb(clRed));
    EXPECT_EQ(at((p->arcStartDistance + p->arcEndDistance) / 2), ColorToArgb(TColor(0x008000)));
    EXPECT_EQ(at((p->arcEndDistance + p->endDistance) / 2), ColorToArgb(clBlue));
}

class FlightPath3D : public view_test::ViewTest {};

TEST_F(FlightPath3D, YellowLineThroughEveryFiftyMetres) {
    TZvOpenGL& view = MakeView(70, 50);
    auto path = MakePath(Points({Far(0, 0), Far(120, 0)}));
    // The line is drawn at the height of the profile, so the profile has to exist before Draw3D.
    path->EnsureVerticalCurve();
    ASSERT_TRUE(view.MakeCurrent(true));
    glViewport(0, 0, 70, 50);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(kEast - 10, kEast + 130, 0, 100, -1e5, 1e5); // one pixel is two metres
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    // The view gets the same matrices as OpenGL, so what it works out from its own copy agrees
    // with what is rendered.
    SetFrustumMatrices(projection, modelView);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // The number passed in comes back unchanged.
    EXPECT_EQ(path->Draw3D(view, 7), 7);
    glFinish();
    auto column = [&](double x) {
        // The left edge is 10 m before the path and a pixel is 2 m: x = 25 gives (25 + 10) / 2 =
        // 17. Rows 22 to 27 are the middle six of 50, heights 44 to 56, around the profile's 50 m.
        int px = int((x + 10) / 2);
        return view.Surface()->ReadPixels(px, 22, 1, 6);
    };
    // Pixels read back as 0xAARRGGBB.
    auto has = [](const std::vector<uint32_t>& pixels, uint32_t rgb) {
        // The mask drops the alpha byte, which says nothing about the colour drawn.
        for (uint32_t p : pixels)
            if ((p & 0xFFFFFF) == rgb) return true;
        return false;
    };
    EXPECT_TRUE(has(column(25), 0xFFFF00)) << "yellow between the points at 0 and 50";
    EXPECT_TRUE(has(column(75), 0xFFFF00));
    // Points stand at 0, 50 and 100 on a path of 120 m, so the line stops at 100 and x = 112 stays
    // black.
    EXPECT_FALSE(has(column(112), 0xFFFF00)) << "the end point itself is not drawn";
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    float colour[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, colour);
    // Index 2 is the blue part, the one that tells white from the line's yellow.
    EXPECT_EQ(colour[2], 1) << "material back to white";
    view.MakeCurrent(false);
}

TEST(PlanDrawing, TangentPolygonRunsWithZUnflipped) {
    auto path = MakePath(Points({Far(0, 0), Far(60, 0), Far(60, 60)}));
    TZvPaintBox box;
    box.SetSize(100, 100);
    // The window is given in scene coordinates, 100 units on 100 pixels, with the larger z at the
    // top. A polygon flipped as in DrawPlan would fall outside it.
    box.SetWorldWindow(WorldWindowType{kNorth + 80, kEast - 20, kNorth - 20, kEast + 80});
    box.ClearDrawing(true);
    path->DrawTangentPolygon(box);
    // The middle of the second leg, then below the middle of the first: both lie on the tangents,
    // away from the rounded corner.
    TPoint p = box.PointToPixel(Far(60, 30));
    EXPECT_EQ(box.ControlSurface().Pixel(p.x, p.y), ColorToArgb(clBlack));
    p = box.PointToPixel(Far(30, 0));
    EXPECT_EQ(box.ControlSurface().Pixel(p.x, p.y), ColorToArgb(clBlack));
}
