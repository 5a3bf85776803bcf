// 3D flight paths and planes drawn through the project's own frame, read back from a headless view.
#include <gtest/gtest.h>

#include <cmath>

#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "tests/frames/FrameTestSupport.h"

using namespace frame_test;

namespace flight_drawing_test {

class FlightDrawing : public FrameTest {
protected:
    FlightPath3DClass& AddPath(ZvPointType a, ZvPointType b) {
        auto* path = new FlightPath3DClass(project.get());
        path->SetDefaultDrawStyle();
        path->AppendVertex(a, false);
        path->AppendVertex(b, false);
        path->SetUpdatesSuspended(false);
        project->flightPaths3D->Add(path);
        return *path;
    }
    // Rows of column x that are not the black background.
    int LitRowsInColumn(int x) const {
        int n = 0;
        for (int y = 0; y < H; ++y) {
            const Rgb c = At(x, y);
            n += (c.r + c.g + c.b) > 0;
        }
        return n;
    }
    bool Yellowish(Rgb c, int least) const { return c.r >= least && c.g >= least && c.b < c.r / 3; }
};

} // namespace flight_drawing_test

using namespace flight_drawing_test;

TEST_F(FlightDrawing, AThreeDPathIsFaintYellowUntilOneOfItsKnotsIsSelected) {
    DisplaySwitches[_FlightPath] = true;
    FlightPath3DClass& path = AddPath({-30, 0, 0, 1}, {30, 0, 0, 1});
    EXPECT_EQ(path.colour, 0xFFFFFFu) << "the plan colour is white";
    PiecewiseHermiteCurveClass::SelectedPickName = 0;
    Paint();
    const int x = W / 2 + 20;
    auto brightest = [&] {
        Rgb best;
        for (int y = H / 2 - 3; y <= H / 2 + 3; ++y)
            if (At(x, y).r > best.r) best = At(x, y);
        return best;
    };
    const Rgb faint = brightest();
    EXPECT_TRUE(Yellowish(faint, 40)) << faint.r << " " << faint.g << " " << faint.b;
    EXPECT_LT(faint.r, 100) << "a quarter of yellow over black";
    PiecewiseHermiteCurveClass::SelectedPickName = path.firstKnot->pickName;
    ASSERT_NE(PiecewiseHermiteCurveClass::SelectedPickName, 0);
    Paint();
    const Rgb opaque = brightest();
    EXPECT_TRUE(Yellowish(opaque, 240)) << opaque.r << " " << opaque.g << " " << opaque.b;
    PiecewiseHermiteCurveClass::SelectedPickName = 0;
}

// With the knots as its only draw points the path is one segment, from inside the view to far outside.
TEST_F(FlightDrawing, ASegmentWithOneEndInTheViewIsDrawn) {
    DisplaySwitches[_FlightPath] = true;
    FlightPath3DClass& path = AddPath({-5, 0, 0, 1}, {60, 0, 0, 1});
    path.SetDrawpointSpacing(1000);
    PiecewiseHermiteCurveClass::SelectedPickName = 0;
    Paint();
    ASSERT_EQ(path.drawpoints.size(), 2u);
    Rgb best;
    for (int y = H / 2 - 3; y <= H / 2 + 3; ++y)
        if (At(W / 2 + 20, y).r > best.r) best = At(W / 2 + 20, y);
    EXPECT_TRUE(Yellowish(best, 40)) << best.r << " " << best.g << " " << best.b;
}

// In the plan a knot's click goes to list 5 and a click on the curve between knots to list 63.
TEST_F(FlightDrawing, PlanClicksNameThePathAndTheKnot) {
    FlightPath3DClass& path = AddPath({0, 0, 0, 1}, {60, 0, 0, 1});
    struct Case {
        int32_t segment, list;
    } cases[] = {{0, 5}, {1, 63}, {100, 63}};
    for (const Case& c : cases) {
        int32_t tag = 0, list = 0;
        DBObjectClass* owner = nullptr;
        path.GetClickInfo(2, c.segment, tag, owner, list);
        EXPECT_EQ(tag, 2) << c.segment;
        EXPECT_EQ(owner, &path) << c.segment;
        EXPECT_EQ(list, c.list) << c.segment;
    }
}

TEST_F(FlightDrawing, AKnotOneHundredMetresAwayIsASphereOfOneAndAHalfMetres) {
    DisplaySwitches[_FlightPath] = true;
    view->Camera()->ViewAngle = 5; // 120 rows over 8.75 m at 100 m
    AddPath({0, 0, -80, 1}, {60, 0, -80, 1});
    Paint();
    const double rowsPerMetre = H / (2 * 100 * std::tan(2.5 * M_PI / 180));
    EXPECT_NEAR(LitRowsInColumn(W / 2), 3.0 * rowsPerMetre, 3);
}

TEST_F(FlightDrawing, APlaneThatDoesNotRotateIsDrawnLevel) {
    auto model = BoxModel(-5, -0.2f, -0.5f, 5, 0.2f, 0.5f, 0x0000FF);
    ASSERT_TRUE(model);
    state.trafficOn = true;
    for (bool dontRotate : {false, true}) {
        auto* plane = new PlaneInstanceClass(project.get());
        project->movingObjects.push_back(plane);
        plane->Model = model.get();
        plane->Position = {0, 0, 0, 1};
        plane->SetAngle(-M_PI / 2); // the model's own axes line up with the view's
        plane->Bank = 30;
        plane->Pitch = 0.3;
        plane->DontRotate = dontRotate;
        Paint();
        Paint(); // moving objects are culled as they are drawn: the first frame only marks them
        SCOPED_TRACE(dontRotate ? "level" : "banked");
        EXPECT_TRUE(Reddish(Centre()));
        // The wing tip 4 m out: 2.3 m up or down when banked, at the centre's height when level.
        const int tipX = W / 2 + 29, off = 17;
        const bool tipMoved = Reddish(At(tipX, H / 2 - off)) || Reddish(At(tipX, H / 2 + off));
        EXPECT_EQ(tipMoved, !dontRotate);
        EXPECT_EQ(Reddish(At(tipX, H / 2)), dontRotate);
        project->movingObjects.pop_back();
        delete plane;
    }
}
