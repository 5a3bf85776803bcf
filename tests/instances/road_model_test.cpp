// Models and marks that belong to a road: their side, keys, description and transform.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "InstanceTestScenes.h"
#include "platform/EglSurface.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "scenery/SceneryObjects.h"
#include "tests/support/FlatLitView.h"
#include "tests/support/TempFolder.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

using namespace instancetest;

TEST(RoadModelInstance, ANewOneStandsOnTheDrivingSideWithFourWirePoints) {
    SidedProject project;
    CurrentProject = &project;
    for (bool right : {false, true}) {
        project.right = right;
        RoadModelInstanceClass model(&project);
        EXPECT_EQ(model.placement, right ? 1 : 0);
        EXPECT_EQ(model.GroupCount, 1);
        EXPECT_DOUBLE_EQ(model.GroupSpacing, 50.0);
        EXPECT_EQ(model.GetAttachmentKind(), akRoad);
        // This table is zero-based while AttachmentPoints leaves place 0 unused, hence five places
        // for four points and the i - 1 below.
        const double points[4][2] = {{0.5, 0.05}, {-0.5, 0.05}, {0.5, 0.9}, {-0.5, 0.9}};
        ASSERT_EQ(model.AttachmentPoints.size(), 5u);
        for (size_t i = 1; i <= 4; ++i) {
            EXPECT_DOUBLE_EQ(model.AttachmentPoints[i].Point[0], points[i - 1][0]) << i;
            EXPECT_DOUBLE_EQ(model.AttachmentPoints[i].Point[1], points[i - 1][1]);
            EXPECT_EQ(model.AttachmentPoints[i].Size, 1);
            EXPECT_DOUBLE_EQ(model.AttachmentPoints[i].Droop, 2.0);
        }
    }
    CurrentProject = nullptr;
}

TEST(RoadModelInstance, KeysKeepTheWirePointsAndTheModelsOwnScale) {
    auto model =
        ReadInstance<RoadModelInstanceClass>(" placement = 1\n offset = 2.5\n rotate = 30\n distance = 80\n"
                                             " scale = 3\n modelNumber = 4\n");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->placement, 1);
    EXPECT_DOUBLE_EQ(model->offset, 2.5);
    EXPECT_DOUBLE_EQ(model->rotate, 30);
    EXPECT_DOUBLE_EQ(model->Distance, 80);
    EXPECT_EQ(model->ModelNumber, 4);
    EXPECT_TRUE(model->Loaded);
    EXPECT_EQ(model->AttachmentPoints.size(), 5u) << "no points in the file: the four defaults stay";
    EXPECT_DOUBLE_EQ(model->Scale, 1) << "a road model stands at its model's size";

    auto wired = ReadInstance<RoadModelInstanceClass>(" powerLines.size = 2\n lines.droop[2] = 4\n");
    ASSERT_TRUE(wired);
    ASSERT_EQ(wired->AttachmentPoints.size(), 3u) << "the file's points replace the defaults";
    EXPECT_DOUBLE_EQ(wired->AttachmentPoints[2].Droop, 4);

    // A new road model already holds four points, so cloning has to replace them and not append:
    // the copy has 5 places, where appending would give 9.
    auto copied = model->Clone(nullptr, false, nullptr);
    auto* copy = ZvAs<RoadModelInstanceClass>(copied.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->placement, 1);
    EXPECT_DOUBLE_EQ(copy->offset, 2.5);
    EXPECT_DOUBLE_EQ(copy->rotate, 30);
    EXPECT_EQ(copy->AttachmentPoints.size(), 5u);
}

TEST(RoadModelInstance, TheDescriptionGivesTheDistanceAlongTheRoad) {
    RoadClass road(nullptr);
    road.FriendlyName = "High Street";
    ThreeDeeStudioClass lamp(nullptr);
    lamp.Name = "Lamp Post";
    RoadModelInstanceClass model(nullptr);
    model.SetRoad(&road);
    model.Model = &lamp;
    model.Distance = 12.5;
    EXPECT_EQ(model.GetDescription(), "Lamp Post 12.50m along High Street");
    // A description of its own replaces the whole text, distance and road included.
    model.Description = "Corner lamp";
    EXPECT_EQ(model.GetDescription(), "Corner lamp");
}

TEST(RoadModelInstance, TheTransformTurnsByTheHeadingInRadiansTheExtraTurnAndTheSide) {
    // ApplyTransform works on the current OpenGL context, so a real one is needed. Without a
    // surfaceless display the test is skipped and does not fail.
    if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
    test_support::TempFolder config;
    // XDG_CONFIG_HOME is the base folder for user settings, so pointing it at a temporary one
    // keeps the user's own settings out of the view. Both objects are declared before view and
    // therefore outlive it.
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    auto view = test_support::MakeFlatLitView(8, 8);
    ASSERT_TRUE(view->MakeCurrent(true));
    // The turn is the heading in degrees plus rotate, plus 180 for placement 1: 45 + 15 + 180 =
    // 240. The last case shows that placement 2 adds nothing, so the half turn is not given to
    // every value other than 0.
    struct Case {
        double heading; // radians
        double rotate;  // degrees
        uint8_t placement;
        double turn; // degrees in all
    } cases[] = {{M_PI / 2, 0, 0, 90}, {0, 30, 0, 30}, {M_PI / 4, 15, 1, 240}, {0, 0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        RoadModelInstanceClass model(nullptr);
        model.Position = {10, 2, -5, 1};
        model.Dy = 0.5;
        model.Scale = 1;
        model.SetAngle(c.heading);
        model.rotate = c.rotate;
        model.placement = c.placement;
        glMatrixMode(GL_MODELVIEW);
        // Starting from the identity in each round makes the matrix read back this transform
        // alone, not one piled on the round before.
        glLoadIdentity();
        model.ApplyTransform();
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        const double a = c.turn * M_PI / 180;
        // A turn of a about y: x goes to (cos a, 0, -sin a).
        EXPECT_NEAR(m[0], std::cos(a), 1e-6);
        // OpenGL returns the matrix column by column: 0 to 2 tell where x goes, 12 to 14 hold the
        // shift. The sine is checked too, because 120 and 240 degrees have the same cosine.
        EXPECT_NEAR(m[2], -std::sin(a), 1e-6);
        EXPECT_NEAR(m[5], 1, 1e-9) << "no scaling";
        EXPECT_NEAR(m[12], 10, 1e-6);
        EXPECT_NEAR(m[13], 2.5, 1e-6);
        EXPECT_NEAR(m[14], -5, 1e-6);
    }
    view->MakeCurrent(false);
}

TEST(RoadModelInstance, ThePlanFootprintTurnsByTheHeadingInRadians) {
    // A 200 x 200 plan of the world square 0..100, two pixels a metre.
    TZvPaintBox box;
    box.SetSize(200, 200);
    box.SetWorldWindow({100, 0, 0, 100});
    TerrainPlanDepth = 100;
    ThreeDeeStudioClass model(nullptr);
    model.Minimum = {-1, 0, -2, 0};
    model.Maximum = {1, 3, 2, 0};
    RoadModelInstanceClass m(nullptr);
    m.Model = &model;
    m.Position = {50, 0, 50, 0};
    m.SelectNumber = 9;
    // Half sizes of 1 m in x and 2 m in z give 2 and 4 pixels, and a quarter turn swaps them.
    // Taken as degrees, 1.57 would hardly turn the box, and it would stay about 4 by 8 pixels.
    struct Case {
        double heading;
        int32_t halfX, halfY; // pixels
    } cases[] = {{0, 2, 4}, {M_PI / 2, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        // Without this, GetClick(1) could hand back the polygon of the previous heading.
        box.ClearClickRegions();
        m.SetAngle(c.heading);
        m.DrawPlan(&box, false, 0);
        auto* list = box.ClickList(ModelInstanceClass::DefaultClickList);
        ASSERT_TRUE(list);
        auto* poly = ZvAs<ClickPolyClass>(list->GetClick(1));
        ASSERT_TRUE(poly && poly->PointCount() == 4);
        // Given a braced list, std::minmax returns its pair by value, so nothing refers to the
        // list once the line is done. Using the extremes also keeps the test independent of the
        // order of the corners.
        auto xs = std::minmax({poly->Points[0].x, poly->Points[1].x, poly->Points[2].x, poly->Points[3].x});
        auto ys = std::minmax({poly->Points[0].y, poly->Points[1].y, poly->Points[2].y, poly->Points[3].y});
        EXPECT_NEAR(xs.second - xs.first, 2 * c.halfX, 1);
        EXPECT_NEAR(ys.second - ys.first, 2 * c.halfY, 1);
    }
    TerrainPlanDepth = 0;
}

TEST(RoadMark, DefaultsKeysAndClone) {
    SidedProject project;
    CurrentProject = &project;
    for (bool right : {false, true}) {
        project.right = right;
        MarkClass mark(&project);
        EXPECT_EQ(mark.placement, right ? 1 : 0);
        EXPECT_TRUE(mark.inLane);
        EXPECT_EQ(mark.lane, 1);
        EXPECT_TRUE(mark.isSquare);
        EXPECT_DOUBLE_EQ(mark.length, 2.0);
        EXPECT_EQ(mark.GroupCount, 1);
        EXPECT_DOUBLE_EQ(mark.GroupSpacing, 50.0);
        EXPECT_EQ(mark.GetAttachmentKind(), akRoad);
    }
    CurrentProject = nullptr;
    // Length, lane and both flags get values other than the defaults checked above, so a key that
    // is not read shows up.
    auto mark =
        ReadInstance<MarkClass>(" placement = 1\n offset = 1.25\n length = 3\n inLane = 0\n isSquare = 0\n"
                                " lane = 2\n distance = 40\n road = 3\n");
    ASSERT_TRUE(mark);
    auto copied = mark->Clone(nullptr, false, nullptr);
    // The mark that was read and its clone go through the same checks, so a field left out of the
    // copying fails in the second round.
    for (MarkClass* m : {mark.get(), ZvAs<MarkClass>(copied.get())}) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->placement, 1);
        EXPECT_DOUBLE_EQ(m->offset, 1.25);
        EXPECT_DOUBLE_EQ(m->length, 3);
        EXPECT_FALSE(m->inLane);
        EXPECT_FALSE(m->isSquare);
        EXPECT_EQ(m->lane, 2);
        EXPECT_DOUBLE_EQ(m->Distance, 40);
    }
    EXPECT_EQ(mark->AttachedCurveNumber, 3);
}
