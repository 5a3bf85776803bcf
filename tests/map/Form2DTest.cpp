// The map window over the demo scene: what it draws from above, its zoom, following the viewer, its
// links to the main form, and the steps of its zoom on their own.
#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "control/ActiveFormX.h"
#include "control/Form2D.h"
#include "control/HostArguments.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/MessagePump.h"
#include "platform/QtGLSurface.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

const std::string MapDemoPackage = std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip";
// The demo's east road runs along z = 1275 from x = 250 to 1750 through the start eye (1275, 1275); the
// north road along x = 1500.
constexpr double kEyeX = 1275, kEyeZ = 1275, kNorthRoadX = 1500;

struct MapRgb {
    int r, g, b;
};

bool Grey(MapRgb c) {
    return c.r > 40 && c.r < 170 && std::abs(c.r - c.g) < 20 && std::abs(c.g - c.b) < 25;
}
bool Grass(MapRgb c) {
    return c.g > c.r + 20 && c.g > c.b + 20 && c.g < 215;
}
bool MarkYellow(MapRgb c) {
    return c.r > 200 && c.g > 200 && c.b < 100;
}
bool MarkGreen(MapRgb c) {
    return c.g > 220 && c.r < 70 && c.b < 70;
}

class MapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        HostArguments local;
        std::string problem;
        ASSERT_TRUE(ParseHostArguments({"kavroroad", MapDemoPackage}, local, problem)) << problem;
        form = std::make_unique<TActiveFormX>();
        form->ShowMessage = [](const std::string&) {};
        form->setProperty("DataURL", local.dataURL);
        form->setProperty("DataFile", local.dataFile);
        form->resize(480, 360);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 120000));
        ASSERT_NE(CurrentProject, nullptr);
        ASSERT_EQ(CurrentProject->GetRoadCount(), 2);
        map = form->Form2D();
        ASSERT_EQ(form->Form2D(), map) << "made once and kept";
    }
    void TearDown() override { form.reset(); }

    GLCameraClass& Viewer() { return *form->View()->Camera(); }
    void PlaceViewer(double x, double z, double lookX, double lookZ) {
        Viewer().Eye = GLPointClass(float(x), 102.1f, float(z), 1);
        Viewer().ViewPoint = GLPointClass(float(x + lookX), 102.1f, float(z + lookZ), 1);
    }
    QWindow* MapWindow() const {
        auto* surface = dynamic_cast<TQtGLSurface*>(map->OpenGL()->Surface());
        return surface ? surface->Window() : nullptr;
    }
    void ShowMap() {
        map->show();
        ASSERT_NE(MapWindow(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MapWindow()));
    }
    // A frame of the main view (which paints the map first), then what reached the screen.
    void Paint() {
        form->PaintView();
        QWindow* window = MapWindow();
        ASSERT_NE(window, nullptr);
        const bool drawn = QTest::qWaitFor(
            [&] {
                shot = window->screen()->grabWindow(window->winId()).toImage();
                return !shot.isNull() && shot.width() > 10 &&
                       Grass(Pixel(shot.width() / 8, shot.height() / 8));
            },
            5000);
        ASSERT_TRUE(drawn) << "no ground in the map";
    }
    MapRgb Pixel(int column, int row) const {
        const QRgb p = shot.pixel(column, row);
        return {qRed(p), qGreen(p), qBlue(p)};
    }
    // Where a ground point lies in the shot, as the map's projection puts it.
    QPoint ScreenOf(double x, double z) const {
        const int w = shot.width(), h = shot.height();
        const GLCameraClass& eye = *map->OpenGL()->Camera();
        const double top = map->Zoom * h / w;
        const double ndcX = (x - eye.Eye.x) / map->Zoom, ndcY = (eye.Eye.z - z) / top;
        const double column = 1 + (ndcX + 1) / 2 * (w - 2), glRow = 1 + (ndcY + 1) / 2 * (h - 2);
        return {int(std::lround(column)), int(std::lround(h - 1 - glRow))};
    }
    MapRgb At(double x, double z) const {
        const QPoint p = ScreenOf(x, z);
        return Pixel(p.x(), p.y());
    }
    // Whether a pixel within radius of the point passes the test.
    bool AnyNear(QPoint centre, int radius, const std::function<bool(MapRgb)>& test) const {
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
            for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
                if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height() && test(Pixel(x, y)))
                    return true;
        return false;
    }

    control_test::ControlEnvironment env;
    test_support::ManualPump pump;
    std::unique_ptr<TActiveFormX> form;
    TForm2D* map = nullptr;
    QImage shot;
};

TEST_F(MapWindowTest, ShowsTheDemoFromAboveWithTheViewersMark) {
    PlaceViewer(kEyeX, kEyeZ, 1, 0);
    ShowMap();
    EXPECT_EQ(form->View()->LinkedView, map->OpenGL());
    EXPECT_EQ(map->windowTitle(), "Orthographic View");
    Paint();
    EXPECT_FALSE(map->SharePending);
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.x, float(kEyeX));
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.z, float(kEyeZ));
    EXPECT_NEAR(map->OpenGL()->Camera()->Eye.y, map->MarkerHeight + 1500, 1e-3);

    struct Place {
        double x, z;
        bool road;
    };
    const Place places[] = {
        {kEyeX - 200, kEyeZ, true},        // the east road, west of the viewer
        {kEyeX + 120, kEyeZ, true},        // and east of it
        {kNorthRoadX, kEyeZ - 200, true},  // the north road, north of the crossing
        {kNorthRoadX, kEyeZ + 200, true},  // and south of it
        {kEyeX - 200, kEyeZ + 150, false}, // ground between them
        {kEyeX - 100, kEyeZ - 200, false}, //
        {kNorthRoadX + 120, kEyeZ - 220, false},
    };
    for (const Place& p : places) {
        const MapRgb c = At(p.x, p.z);
        EXPECT_EQ(p.road ? Grey(c) : Grass(c), true)
            << p.x << "," << p.z << ": " << c.r << " " << c.g << " " << c.b;
    }
    // The mark stands where the eye is, and nowhere else.
    EXPECT_TRUE(AnyNear(ScreenOf(kEyeX, kEyeZ), 10, MarkYellow));
    EXPECT_FALSE(AnyNear(ScreenOf(kEyeX - 200, kEyeZ), 20, MarkYellow));
    EXPECT_FALSE(AnyNear(ScreenOf(kNorthRoadX, kEyeZ - 200), 20, MarkYellow));
}

TEST_F(MapWindowTest, ZoomButtonsChangeTheScale) {
    PlaceViewer(kEyeX, kEyeZ, 1, 0);
    ShowMap();
    Paint();
    // A point of the screen on the north road at the default zoom.
    const QPoint onNorthRoad = ScreenOf(kNorthRoadX, kEyeZ - 200);
    EXPECT_TRUE(Grey(Pixel(onNorthRoad.x(), onNorthRoad.y())));

    QTest::mouseClick(map->ButtonMinZoom, Qt::LeftButton);
    EXPECT_EQ(map->Zoom, TForm2D::MinZoom);
    Paint();
    // 20 m either side: the same point of the screen is ground beside the east road.
    EXPECT_TRUE(Grass(Pixel(onNorthRoad.x(), onNorthRoad.y())));
    EXPECT_TRUE(Grey(At(kEyeX - 15, kEyeZ + 1)));
    EXPECT_TRUE(Grass(At(kEyeX - 15, kEyeZ + 15)));

    QTest::mouseClick(map->ButtonMaxZoom, Qt::LeftButton);
    EXPECT_EQ(map->Zoom, TForm2D::MaxZoom);
    Paint();
    EXPECT_TRUE(Grey(At(kNorthRoadX, kEyeZ - 400)));
    EXPECT_TRUE(Grass(Pixel(onNorthRoad.x(), onNorthRoad.y())));

    QTest::mouseClick(map->ButtonDefaultZoom, Qt::LeftButton);
    EXPECT_EQ(map->Zoom, TForm2D::DefaultZoom);
    Paint();
    EXPECT_TRUE(Grey(Pixel(onNorthRoad.x(), onNorthRoad.y())));
}

TEST_F(MapWindowTest, HeldZoomButtonsZoomUntilReleased) {
    ShowMap();
    EXPECT_FALSE(map->Timer->isActive());
    QTest::mousePress(map->ButtonZoomIn, Qt::LeftButton);
    EXPECT_TRUE(map->ZoomInHeld);
    EXPECT_TRUE(map->Timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->Zoom < TForm2D::DefaultZoom - 10; }, 20000));
    QTest::mouseRelease(map->ButtonZoomIn, Qt::LeftButton);
    EXPECT_FALSE(map->ZoomInHeld);
    EXPECT_FALSE(map->Timer->isActive());
    const double zoomedIn = map->Zoom;
    QTest::qWait(50);
    EXPECT_EQ(map->Zoom, zoomedIn);

    QTest::mousePress(map->ButtonZoomOut, Qt::LeftButton);
    EXPECT_TRUE(map->ZoomOutHeld);
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->Zoom > zoomedIn + 10; }, 20000));
    QTest::mouseRelease(map->ButtonZoomOut, Qt::LeftButton);
    EXPECT_FALSE(map->ZoomOutHeld);
    EXPECT_FALSE(map->Timer->isActive());
}

// The chevron points the way the viewer looks: east is right on the map, north (-z) up.
TEST_F(MapWindowTest, TheMarkPointsWhereTheViewerLooks) {
    ShowMap();
    map->Zoom = TForm2D::MinZoom;
    const double tip = 2 * TForm2D::MarkerSize(TForm2D::MinZoom);
    struct Look {
        double dx, dz;
    };
    for (const Look look : {Look{1, 0}, Look{0, -1}, Look{-1, 0}, Look{0, 1}}) {
        PlaceViewer(kEyeX - 100, kEyeZ + 100, look.dx, look.dz);
        Paint();
        EXPECT_TRUE(AnyNear(ScreenOf(kEyeX - 100 + look.dx * tip, kEyeZ + 100 + look.dz * tip), 3, MarkGreen))
            << look.dx << "," << look.dz;
        EXPECT_FALSE(
            AnyNear(ScreenOf(kEyeX - 100 - look.dx * tip, kEyeZ + 100 - look.dz * tip), 3, MarkGreen))
            << look.dx << "," << look.dz;
    }
}

TEST_F(MapWindowTest, WithMoveWithViewerUpThePictureStaysAndTheMarkMoves) {
    PlaceViewer(kEyeX, kEyeZ, 1, 0);
    ShowMap();
    EXPECT_TRUE(map->ButtonMoveWithViewer->isChecked());
    EXPECT_EQ(map->OpenGL()->Camera()->MoveMode(), mNone);
    Paint();
    QTest::mouseClick(map->ButtonMoveWithViewer, Qt::LeftButton);
    EXPECT_FALSE(map->ButtonMoveWithViewer->isChecked());
    EXPECT_EQ(map->OpenGL()->Camera()->MoveMode(), mSatellite);

    PlaceViewer(kEyeX - 150, kEyeZ + 100, 1, 0);
    Paint();
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.x, float(kEyeX));
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.z, float(kEyeZ));
    EXPECT_TRUE(AnyNear(ScreenOf(kEyeX - 150, kEyeZ + 100), 10, MarkYellow));
    EXPECT_FALSE(AnyNear(ScreenOf(kEyeX, kEyeZ), 10, MarkYellow));

    // Up, the user drags the picture as from a satellite.
    QWindow* window = MapWindow();
    const QPoint from(window->width() / 2, window->height() / 2);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from + QPoint(0, 80));
    // The drag moves the camera on the view's animation timer, which the pump of the test runs by hand.
    pump.Advance(200);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, 80));
    EXPECT_GT(map->OpenGL()->Camera()->Eye.z, float(kEyeZ)) << "dragged down, the eye moves south";
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.x, float(kEyeX));

    QTest::mouseClick(map->ButtonMoveWithViewer, Qt::LeftButton);
    EXPECT_EQ(map->OpenGL()->Camera()->MoveMode(), mNone);
    Paint();
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.x, float(kEyeX - 150));
    EXPECT_FLOAT_EQ(map->OpenGL()->Camera()->Eye.z, float(kEyeZ + 100));
}

TEST_F(MapWindowTest, APaintLeavesTheUsersDisplaySwitchesAsTheyWere) {
    ShowMap();
    for (int i = 0; i < DisplayTypeCount; ++i)
        DisplaySwitches[size_t(i)] = i % 3 == 0;
    DisplaySwitches[_Road] = false;
    const auto before = DisplaySwitches;
    Paint();
    EXPECT_EQ(DisplaySwitches, before);
    // While the map paints, its own set holds (the roads are drawn though the user hid them).
    EXPECT_TRUE(Grey(At(kEyeX - 200, kEyeZ)));
}

TEST_F(MapWindowTest, ShowLinksPlacesOnceAndReleasesTheZoomButtonsHideUnlinks) {
    int hidden = 0;
    map->OnHidden = [&] { ++hidden; };
    ShowMap();
    EXPECT_EQ(map->size(), QSize(703, 662));
    const QRect screen = QGuiApplication::screens().first()->availableGeometry();
    EXPECT_LE((map->geometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(form->View()->LinkedView, map->OpenGL());

    QTest::mousePress(map->ButtonZoomIn, Qt::LeftButton);
    ASSERT_TRUE(map->Timer->isActive());
    map->ButtonZoomOut->setDown(true);
    map->ZoomOutHeld = true;
    map->hide();
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(form->View()->LinkedView, nullptr);

    map->Zoom = 300;
    map->move(screen.topLeft() + QPoint(10, 10));
    map->SharePending = false;
    ShowMap();
    EXPECT_EQ(map->pos(), screen.topLeft() + QPoint(10, 10)) << "placed on the first show only";
    EXPECT_EQ(map->Zoom, 300);
    EXPECT_TRUE(map->SharePending);
    EXPECT_FALSE(map->ButtonZoomIn->isDown());
    EXPECT_FALSE(map->ButtonZoomOut->isDown());
    EXPECT_FALSE(map->ZoomInHeld);
    EXPECT_FALSE(map->ZoomOutHeld);
    EXPECT_FALSE(map->Timer->isActive());
    EXPECT_EQ(form->View()->LinkedView, map->OpenGL());

    // A main form maximized on the map's own (first) monitor leaves the map as it is.
    map->hide();
    form->showMaximized();
    ASSERT_TRUE(form->isMaximized());
    ShowMap();
    EXPECT_FALSE(map->isMaximized());

    // Freed with the form, the map leaves the main view unlinked first.
    form.reset();
    EXPECT_EQ(CurrentForm, nullptr);
}

TEST_F(MapWindowTest, KeysGoToTheMainForm) {
    ShowMap();
    constexpr size_t kLeft = 0x25, kRight = 0x27;
    QTest::keyPress(MapWindow(), Qt::Key_Left);
    EXPECT_TRUE(form->KeysHeld[kLeft]);
    QTest::keyRelease(MapWindow(), Qt::Key_Left);
    EXPECT_FALSE(form->KeysHeld[kLeft]);
    QTest::keyPress(map, Qt::Key_Right);
    EXPECT_TRUE(form->KeysHeld[kRight]);
    QTest::keyRelease(map, Qt::Key_Right);
    EXPECT_FALSE(form->KeysHeld[kRight]);
}

// The zoom on its own: no form, no scene.
TEST(MapZoomTest, StepsAndLimitsOfAHeldZoomButton) {
    StartProgram();
    if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    ASSERT_EQ(CurrentForm, nullptr);
    TForm2D map(nullptr);
    EXPECT_EQ(map.Zoom, 600);
    EXPECT_FALSE(map.Timer->isActive());
    EXPECT_EQ(map.Timer->interval(), 1);
    EXPECT_DOUBLE_EQ(TForm2D::ZoomStep(20), 0.25);
    EXPECT_DOUBLE_EQ(TForm2D::ZoomStep(1200), 10.25);
    EXPECT_DOUBLE_EQ(TForm2D::MarkerSize(20), 1);
    EXPECT_DOUBLE_EQ(TForm2D::MarkerSize(1200), 21);

    struct Case {
        double from;
        bool in;
        double expected;
    };
    const Case cases[] = {
        {20, false, 20.25},  {1200, true, 1189.75}, {600, true, 600 - (580.0 / 1180 * 10 + 0.25)},
        {20.1, true, 20},    {20, true, 20},        {1199, false, 1200},
        {1200, false, 1200},
    };
    for (const Case& c : cases) {
        map.Zoom = c.from;
        map.ZoomInHeld = c.in;
        map.ZoomOutHeld = !c.in;
        map.TimerTimer();
        EXPECT_DOUBLE_EQ(map.Zoom, c.expected) << c.from << (c.in ? " in" : " out");
    }
    // Held long enough, the zoom stops at its limits.
    map.Zoom = 600;
    map.ZoomInHeld = true;
    map.ZoomOutHeld = false;
    for (int i = 0; i < 2000; ++i)
        map.TimerTimer();
    EXPECT_EQ(map.Zoom, 20);
    map.ZoomInHeld = false;
    map.ZoomOutHeld = true;
    for (int i = 0; i < 2000; ++i)
        map.TimerTimer();
    EXPECT_EQ(map.Zoom, 1200);
}

// Without a form there is no viewer to follow and nothing to draw: the window still shows and paints.
TEST(MapZoomTest, WithoutAFormTheWindowShowsAndPaintsItsBackground) {
    StartProgram();
    if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    ASSERT_EQ(CurrentForm, nullptr);
    TForm2D map(nullptr);
    map.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&map));
    map.RepaintView();
    QTest::mouseClick(map.ButtonMaxZoom, Qt::LeftButton);
    EXPECT_EQ(map.Zoom, 1200);
    EXPECT_TRUE(map.SharePending) << "nothing to share with yet";
    map.hide();
}

TEST(MapZoomTest, TheProjectionSpansTheZoomAcrossAndKeepsTheAspect) {
    const auto m = TForm2D::OrthographicMatrix(600, 400, 200);
    const double expected[16] = {1.0 / 600, 0,           0, 0, 0, 1.0 / 300,      0, 0, 0,
                                 0,         -2.0 / 1990, 0, 0, 0, -2010.0 / 1990, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(m[size_t(i)], expected[i]) << i;
}

} // namespace
