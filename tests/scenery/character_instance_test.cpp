/*
 * Tests scenery that moves by itself: characters walking along a flight path, and torpedoes that
 * fly out, return or fall. WalkScene builds a small project whose AfterLoad turns list numbers
 * into pointers; the tests then set path fields, call Move with a chosen time step and compare
 * distance, position and heading. Drawing tests read pixels back from an EGL surface and are
 * skipped where there is none. They share the global CurrentRenderPass, which the character
 * fixture resets before and after each test. The last tests go through whole frames, where
 * switches decide what moves and what is painted.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <tuple>

#include "MD3TestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "project/ProjectClass.h"
#include "scenery/CharacterInstance.h"
#include "scenery/SceneryCurves.h"
#include "tests/frames/FrameTestSupport.h"
#include "tests/support/FlatLitView.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/ZvOpenGL.h"

using namespace md3test;

namespace {

// The step is given outright instead of being measured, so the expected distances do not depend on
// how fast the test runs.
MoveTime Seconds(double s) {
    return MoveTime{std::chrono::duration<double>(s), MoveTime::Source::FrameUpdate};
}

// A project with one character (5 km/h) and one straight 3D flight path from (x0, 0, z0) to (x1, 0, z1).
struct WalkScene {
    // The three vertices lie on one line at height 3, the middle one halfway, so distance along
    // the path maps directly to a position. AfterLoad comes last because it looks up the character
    // and path by number, and both must be in the project's lists by then.
    explicit WalkScene(float x1 = 200, float z1 = 0) {
        project = std::make_unique<ProjectClass>(nullptr);
        auto* player = new Q3Player(project.get());
        player->speed = 5;
        player->scale = 2;
        project->characters->Add(player);
        auto* path = new FlightPath3DClass(project.get());
        path->AppendVertex(ZvPointType{0, 3, 0, 1}, false);
        path->AppendVertex(ZvPointType{x1 / 2, 3, z1 / 2, 1}, false);
        path->AppendVertex(ZvPointType{x1, 3, z1, 1}, false);
        path->SetUpdatesSuspended(false);
        project->flightPaths3D->Add(path);
        walker = new CharacterInstanceClass(project.get());
        project->characterInstances->Add(walker);
        walker->characterIndex = 1;
        walker->AttachedCurveNumber = 1;
        walker->scale = 1.5;
        project->AfterLoad();
    }
    std::unique_ptr<ProjectClass> project;
    // A plain pointer that this struct does not free; use it only while project lives.
    CharacterInstanceClass* walker = nullptr;
};

} // namespace

// The step is speed x 0.277777778 (km/h to m/s) x seconds: 5 km/h for 0.1 s adds 0.1388889. Past
// the end, the length of the stretch is taken off and the overshoot kept: 99.9 + 0.1388889 =
// 100.0388889, less 90, is 10.0388889. Landing on the end itself does not count as past it.
TEST(CharacterWalk, AdvancesAtTheCharactersSpeedAndWrapsOncePerMove) {
    struct Case {
        const char* what;
        double start, end, at, dT, expected;
    } cases[] = {
        {"within the path", 10, 100, 50, 0.1, 50.1388889},
        {"past the end wraps to the start", 10, 100, 99.9, 0.1, 10.0388889},
        {"a large step wraps only once", 10, 20, 15, 10, 18.8888889},
        {"exactly at the end does not wrap", 10, 100, 100 - 5 * 0.277777778, 1, 100},
    };
    for (const Case& c : cases) {
        WalkScene scene;
        CharacterInstanceClass& w = *scene.walker;
        w.pathStart = c.start;
        w.pathEnd = c.end;
        // Holds only while startPending is false; a pending start would replace it with
        // initialPosition in the next Move.
        w.pathDistance = c.at;
        w.Move(0, Seconds(c.dT));
        EXPECT_NEAR(w.pathDistance, c.expected, 1e-6) << c.what;
        EXPECT_DOUBLE_EQ(w.lastStep, c.dT) << c.what;
    }
}

TEST(CharacterWalk, FirstMoveStartsAtTheInitialPositionAndFollowsThePath) {
    WalkScene scene;
    CharacterInstanceClass& w = *scene.walker;
    ASSERT_EQ(w.character, scene.project->characters->GetItem(1));
    // The player's scale 2 times the instance's 1.5 times 3 gives 9.
    EXPECT_DOUBLE_EQ(w.Radius, 2 * 1.5 * 3);
    w.pathStart = 0;
    w.pathEnd = 150;
    w.initialPosition = 40;
    w.startPending = true;
    // A value that must not survive: the pending start puts 40 in its place, and the step of 0 s
    // adds nothing to it.
    w.pathDistance = 123;
    w.Move(0, Seconds(0));
    EXPECT_FALSE(w.startPending);
    EXPECT_DOUBLE_EQ(w.pathDistance, 40);
    EXPECT_NEAR(w.Position.x, 40, 0.01);
    EXPECT_NEAR(w.Position.y, 3, 0.01);
    EXPECT_NEAR(w.Position.z, 0, 0.01);
    EXPECT_EQ(w.Centre.x, w.Position.x);
    EXPECT_NEAR(w.heading, 0, 0.1);
    // A second of walking at 5 km/h.
    w.Move(0, Seconds(1));
    // One second adds 5 / 3.6 = 1.389, so x is about 41.389. The start is no longer pending, so
    // the walk goes on from 40 instead of beginning again.
    EXPECT_NEAR(w.Position.x, 40 + 5 / 3.6, 0.01);
}

// Heading is in degrees, 0 along +x and negative toward +z, so a path along +z gives -90 and one
// along -z gives 90. Walking back along x must come out as 180; -180 would fail the comparison.
TEST(CharacterWalk, FacesTheWayItWalks) {
    struct Case {
        float x1, z1;
        double heading;
    } cases[] = {{200, 0, 0}, {0, 200, -90}, {0, -200, 90}, {-200, 0, 180}};
    for (const Case& c : cases) {
        WalkScene scene(c.x1, c.z1);
        CharacterInstanceClass& w = *scene.walker;
        // The end must lie beyond the distance of 50, or the move would wrap it.
        w.pathEnd = 150;
        w.pathDistance = 50;
        w.Move(0, Seconds(0));
        EXPECT_NEAR(w.heading, c.heading, 0.2) << c.x1 << "," << c.z1;
    }
}

TEST(CharacterWalk, WithoutAPathOrCharacter) {
    WalkScene scene;
    CharacterInstanceClass& w = *scene.walker;
    // Without a curve the distance still advances, but there is no end to wrap at and no place to
    // put the instance: 36 s at 5 km/h is 50 m, giving 59.9 although pathEnd is 10, and Position
    // stays as set.
    w.AttachedCurve = nullptr;
    w.Position = {7, 8, 9, 1};
    w.pathEnd = 10;
    w.pathDistance = 9.9;
    w.Move(0, Seconds(36));
    EXPECT_NEAR(w.pathDistance, 9.9 + 50, 1e-6) << "the distance goes on, past the end";
    EXPECT_EQ(w.Position.x, 7);
    EXPECT_EQ(w.Position.z, 9);

    // An index beyond the project's characters leaves none: the instance stands still.
    w.characterIndex = 2;
    w.AfterLoad();
    // AttachedCurveNumber is still 1, so the curve is cleared again after AfterLoad to keep the
    // path out of this case.
    w.AttachedCurve = nullptr;
    EXPECT_EQ(w.character, nullptr);
    EXPECT_EQ(w.Radius, 0);
    const double before = w.pathDistance;
    w.Move(0, Seconds(1));
    EXPECT_EQ(w.pathDistance, before);
}

// Several keys land in fields of another name: path in AttachedCurveNumber, pathInitialPosition in
// initialPosition. The first instance is read outside a project, so only its numbers can be
// checked, not the objects they stand for.
TEST(CharacterSceneKeys, ReadsItsKeysAndFindsItsCharacterAndPath) {
    auto instance = ReadAs<CharacterInstanceClass>(
        "model = CharacterInstanceClass\ncharacter = 1\npath = 1\npathStart = 5.5\npathEnd = 60\n"
        "pathInitialPosition = 12\nskin = \"blue\"\nscale = 1.25\nwidth = 0.8\nspeed = 4\n"
        "end CharacterInstanceClass\n");
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->characterIndex, 1);
    EXPECT_EQ(instance->AttachedCurveNumber, 1);
    EXPECT_EQ(instance->pathStart, 5.5);
    EXPECT_EQ(instance->pathEnd, 60);
    EXPECT_EQ(instance->initialPosition, 12);
    EXPECT_EQ(instance->skin, "blue");
    EXPECT_EQ(instance->scale, 1.25);
    EXPECT_EQ(instance->Scale, 1.0) << "the instance's own scale, not the placed object's";
    EXPECT_EQ(instance->width, 0.8);
    EXPECT_EQ(instance->Speed, 4);
    // Both flags are set by reading: the first Move then goes to initialPosition, and the first
    // Draw puts the skin on the character.
    EXPECT_TRUE(instance->startPending);
    EXPECT_TRUE(instance->skinPending);
    EXPECT_EQ(instance->GetAttachmentKind(), akFlightPath3D);

    WalkScene scene;
    CharacterInstanceClass& w = *scene.walker;
    w.pathStart = 1;
    w.pathEnd = 90;
    w.initialPosition = 3;
    w.skin = "red";
    w.width = 0.5;
    w.heading = 33;
    // The copy shares the original's character instead of getting its own, keeps the path range,
    // skin, sizes and heading, and has both pending flags set so that it starts its walk afresh.
    auto copy = w.Clone(scene.project.get(), false, nullptr);
    auto* c = ZvAs<CharacterInstanceClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->character, w.character);
    EXPECT_EQ(c->characterIndex, 1);
    EXPECT_TRUE(c->startPending && c->skinPending);
    EXPECT_EQ(c->pathStart, 1);
    EXPECT_EQ(c->pathEnd, 90);
    EXPECT_EQ(c->initialPosition, 3);
    EXPECT_EQ(c->skin, "red");
    EXPECT_EQ(c->scale, 1.5);
    EXPECT_EQ(c->width, 0.5);
    EXPECT_EQ(c->heading, 33);
    EXPECT_DOUBLE_EQ(c->Radius, 2 * 1.5 * 3);
}

// Shows 4 x 4 units on 64 x 64 pixels, 16 pixels a unit, with x from -2 to 2 and y from -0.5 to
// 3.5. Lighting, culling and depth test are off and the colour is white, so a pixel shows the
// plain texture colour, or white where there is no texture.
class CharacterDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        view = test_support::MakeFlatLitView(64, 64);
        ASSERT_TRUE(view->MakeCurrent(true));
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -0.5, 3.5, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glColor3f(1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        CurrentRenderPass = 0;
    }
    void TearDown() override {
        CurrentRenderPass = 0;
        // TearDown also runs after a skipped SetUp, when view was never made.
        if (view) view->MakeCurrent(false);
    }
    // Maps scene units to a pixel: (1, 1.1) gives x = 3 / 4 x 64 = 48 and y = 1.6 / 4 x 64 = 25.6,
    // cut to 25. glFinish makes sure the drawing is done before the pixel is read; the mask drops
    // the top byte and leaves red, green and blue.
    uint32_t At(float x, float y) {
        glFinish();
        const int px = static_cast<int>((x + 2) / 4 * 64), py = static_cast<int>((y + 0.5f) / 4 * 64);
        return view->Surface()->ReadPixels(px, py, 1, 1).at(0) & 0xFFFFFF;
    }
    static bool Red(uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
    }
    std::unique_ptr<TZvOpenGL> view;
};

TEST_F(CharacterDrawingTest, DrawsItsCharacterWhereItStandsInItsOwnSkin) {
    WalkScene scene;
    Q3Player& player = *scene.walker->character;
    player.LoadFromPackage(kMD3Data + "player.zip");
    ASSERT_FALSE(player.error);
    player.ComputeBounds();
    // Sets WalkScene's scale of 2 back to 1, as is done for the instance's 1.5 below, so the
    // figure keeps its plain size at the sampled points.
    player.scale = 1;
    CharacterInstanceClass& a = *scene.walker;
    a.Position = {1, 1, 0, 1};
    a.scale = 1;
    a.skin = "default";
    a.skinPending = true;
    auto copy = a.Clone(scene.project.get(), false, nullptr);
    auto& b = *ZvAs<CharacterInstanceClass>(copy.get());
    b.Position = {-1, 1, 0, 1};
    b.skin = "none";
    // The flag is off on purpose: Draw must still change the skin, because the character's current
    // one belongs to the other instance. currentSkin lives on the shared player, so whichever
    // instance is drawn last decides it.
    b.skinPending = false;

    // The legs stand on the instance's position: the figure is drawn from y = 1 up.
    a.Draw(view.get(), false);
    EXPECT_FALSE(a.skinPending);
    EXPECT_EQ(player.currentSkin, "default");
    EXPECT_TRUE(Red(At(1, 1.1f))) << std::hex << At(1, 1.1f);
    EXPECT_EQ(At(1, 0.9f), 0u);
    EXPECT_EQ(At(-1, 1.1f), 0u);
    // The second instance puts its own skin on the shared character, which has no texture for it.
    b.Draw(view.get(), false);
    EXPECT_EQ(player.currentSkin, "none");
    // White is the colour set in SetUp, left untinted because this skin has no texture.
    EXPECT_EQ(At(-1, 1.1f), 0xFFFFFFu) << std::hex << At(-1, 1.1f);
    a.Draw(view.get(), false);
    EXPECT_EQ(player.currentSkin, "default");

    // Passes other than 0, 3 and 6 draw no characters.
    glClear(GL_COLOR_BUFFER_BIT);
    for (uint8_t pass : {1, 2, 4, 5}) {
        CurrentRenderPass = pass;
        a.Draw(view.get(), false);
        EXPECT_EQ(At(1, 1.1f), 0u) << int(pass);
    }
    // Shows that the black pixels above came from the pass number and not from a figure that had
    // stopped drawing.
    CurrentRenderPass = 3;
    a.Draw(view.get(), false);
    EXPECT_NE(At(1, 1.1f), 0u);

    // Its width widens it across, not up.
    CurrentRenderPass = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    // Checked before widening: at normal width the figure does not reach x = 1.3, so red there
    // afterwards can only come from the new width.
    EXPECT_EQ(At(1.3f, 1.1f), 0u);
    a.width = 3;
    a.Draw(view.get(), false);
    EXPECT_TRUE(Red(At(1.3f, 1.1f))) << std::hex << At(1.3f, 1.1f);
    EXPECT_TRUE(Red(At(1, 1.8f))) << std::hex << At(1, 1.8f);
    // Three times the width must leave the height alone, so the point above the head stays black.
    EXPECT_EQ(At(1, 2.1f), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each of the two changes in a move is Speed / 3600 x seconds, here 1. PathStart and PathEnd give
// the direction only; the position is counted from startPoint, so a distance of 2 along z gives
// (5, 2, 2).
TEST(TorpedoFlight, FliesOutAndBackInModeOne) {
    PhotonTorpedoInstanceClass t(nullptr);
    t.IsVisible = true;
    t.mode = 1;
    t.Speed = 3600;
    t.PathStart = {0, 0, 0, 1};
    t.PathEnd = {0, 0, 1000, 1};
    t.startPoint = {5, 2, 0, 1};
    t.Move(0, Seconds(1));
    EXPECT_DOUBLE_EQ(t.Distance, 2) << "the distance changes twice per move";
    EXPECT_FLOAT_EQ(t.Position.x, 5);
    EXPECT_FLOAT_EQ(t.Position.y, 2);
    EXPECT_FLOAT_EQ(t.Position.z, 2);
    t.Distance = 800;
    t.Move(0, Seconds(1));
    EXPECT_EQ(t.Direction, 0) << "at 800 it still flies out";
    EXPECT_DOUBLE_EQ(t.Distance, 802);
    // The turn is decided before the distance changes: 800.5 is already beyond 800, so this same
    // move goes back by 2 to 798.5, while 800 itself still went out to 802.
    t.Distance = 800.5;
    t.Move(0, Seconds(1));
    EXPECT_EQ(t.Direction, 1) << "beyond 800 it returns";
    EXPECT_DOUBLE_EQ(t.Distance, 798.5);
    EXPECT_TRUE(t.IsVisible);
    // Back past its start point the flight ends once: hidden, its sound and light off.
    t.Distance = 1;
    t.PlayingSound = true;
    int ended = 0;
    // The callback is static and refers to a local counter, so it must be cleared before the test
    // returns, or a later flight would write to a variable that is gone.
    PhotonTorpedoInstanceClass::FlightEnded = [&] { ++ended; };
    t.Move(0, Seconds(1));
    EXPECT_DOUBLE_EQ(t.Distance, -1);
    EXPECT_FALSE(t.IsVisible);
    EXPECT_FALSE(t.PlayingSound);
    EXPECT_EQ(ended, 1);
    t.Move(0, Seconds(1));
    EXPECT_DOUBLE_EQ(t.Distance, -1) << "a hidden torpedo does not move";
    EXPECT_EQ(ended, 1);
    PhotonTorpedoInstanceClass::FlightEnded = nullptr;
}

// The points are 50 m apart (30, 40, 50), so the direction is (0.6, 0, 0.8). Ten times the speed
// for a tenth of the time again gives 2 m a move: 45, 47, 49, then 51, which is past the limit and
// ends the flight.
TEST(TorpedoFlight, EndsBeyondItsReferenceDistance) {
    PhotonTorpedoInstanceClass t(nullptr);
    t.IsVisible = true;
    t.mode = 1;
    t.Speed = 36000;
    t.PathStart = {0, 0, 0, 1};
    t.PathEnd = {30, 0, 40, 1};
    t.Distance = 45;
    t.Move(0, Seconds(0.1));
    EXPECT_DOUBLE_EQ(t.Distance, 47);
    EXPECT_TRUE(t.IsVisible);
    EXPECT_NEAR(t.Position.x, 47 * 0.6, 1e-4);
    EXPECT_NEAR(t.Position.z, 47 * 0.8, 1e-4);
    t.Move(0, Seconds(0.1));
    EXPECT_DOUBLE_EQ(t.Distance, 49);
    EXPECT_TRUE(t.IsVisible);
    t.Move(0, Seconds(0.1));
    EXPECT_FALSE(t.IsVisible) << "51 lies beyond the 50 m between the two points";
}

// Falling begins with the first move that starts beyond 500. From 499 or 500 the torpedo flies on,
// even though it ends the move past the mark; the next move, from 501, makes it fall.
TEST(TorpedoFlight, FallsToTheGroundInModeTwo) {
    PhotonTorpedoInstanceClass t(nullptr);
    t.IsVisible = true;
    t.mode = 2;
    t.Speed = 3600;
    t.PathStart = {0, 0, 0, 1};
    t.PathEnd = {1000, 0, 0, 1};
    t.startPoint = {0, 1, 0, 1};
    t.Distance = 499;
    t.Move(0, Seconds(1));
    EXPECT_FALSE(t.falling);
    t.Distance = 500;
    t.Move(0, Seconds(1));
    EXPECT_FALSE(t.falling) << "at 500 it still flies";
    // Set back so that the flight passes the mark by itself: this move ends at 501, and x must
    // keep that value during the fall.
    t.Distance = 499;
    t.Move(0, Seconds(1));
    EXPECT_DOUBLE_EQ(t.Distance, 501);
    EXPECT_FLOAT_EQ(t.Position.x, 501);
    t.Move(0, Seconds(1));
    EXPECT_TRUE(t.falling);
    EXPECT_DOUBLE_EQ(t.Distance, 502) << "once falling it changes once per move";
    EXPECT_DOUBLE_EQ(t.fallSpeed, 0.5);
    // The start height of 1 less the first fall speed of 0.5.
    EXPECT_FLOAT_EQ(t.Position.y, 0.5f);
    EXPECT_FLOAT_EQ(t.Position.x, 501) << "it falls straight down";
    t.Move(0, Seconds(1));
    EXPECT_FLOAT_EQ(t.Position.y, 0) << "no lower than the ground (0 without terrain)";
}

// Draws one torpedo at one metre a pixel, then checks the glow's colour and edges, the light it
// carries and the GL state left behind.
TEST(TorpedoFlight, DrawsAGlowingSquareAndCarriesLightSix) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
    auto view = test_support::MakeFlatLitView(64, 64);
    ASSERT_TRUE(view->MakeCurrent(true));
    PhotonTorpedoInstanceClass t(nullptr);
    t.IsVisible = true;
    t.Position = {0, 0, -50, 1};
    test_support::DrawOrthographic(
        *view, 64, 64, 1, 1, [] {}, [&] { t.Draw(view.get(), false); });
    // Blending adds the colours: orange (255, 128, 0) on blue (0, 0, 255) gives (255, 128, 255),
    // so the blue byte stays full.
    const uint32_t centre = view->Surface()->ReadPixels(32, 32, 1, 1).at(0) & 0xFFFFFF;
    const uint32_t outside = view->Surface()->ReadPixels(2, 2, 1, 1).at(0) & 0xFFFFFF;
    // Orange added to the blue background.
    EXPECT_EQ(centre >> 16, 0xFFu) << std::hex << centre;
    EXPECT_NEAR(double((centre >> 8) & 0xFF), 128, 2) << std::hex << centre;
    EXPECT_EQ(centre & 0xFF, 0xFFu) << std::hex << centre;
    EXPECT_EQ(outside, 0x0000FFu) << std::hex << outside;
    // A square 20 m across: each corner pixel glows, its neighbours beyond the edges do not.
    for (const auto& [x, y, out] :
         {std::tuple{22, 22, -1}, std::tuple{41, 22, 1}, std::tuple{22, 41, -1}, std::tuple{41, 41, 1}}) {
        // Together with out this points away from the centre. The square covers pixels 22 to 41
        // both ways, 20 in all, so one step outward from a corner must hit background.
        const int up = y == 22 ? -1 : 1;
        EXPECT_EQ(view->Surface()->ReadPixels(x, y, 1, 1).at(0) >> 16 & 0xFF, 0xFFu) << x << "," << y;
        EXPECT_EQ(view->Surface()->ReadPixels(x + out, y, 1, 1).at(0) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
        EXPECT_EQ(view->Surface()->ReadPixels(x, y + up, 1, 1).at(0) & 0xFFFFFF, 0x0000FFu) << x << "," << y;
    }
    GLOneLightClass& light = *view->Lights()->GetByIndex(GL_LIGHT6);
    EXPECT_TRUE(light.IsOn);
    EXPECT_FLOAT_EQ(light.Position.z, -50);
    // Draw has to leave blending off and lighting on, or whatever is drawn next would be affected.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // The flight's end switches the light off.
    t.mode = 1;
    // Already behind the start, so a step of 0 s is enough to end the flight.
    t.Distance = -5;
    t.Move(0, Seconds(0));
    EXPECT_FALSE(light.IsOn);
    view->MakeCurrent(false);
}

namespace {

class SceneryFrame : public frame_test::FrameTest {};

// The torpedo goes straight into the project's moving objects, at the point seen in the middle of
// the frame. Its own visibility and the traffic switch must both be on for it to show.
TEST_F(SceneryFrame, ProjectilesShowOnlyDuringTheirFlightWithTrafficOn) {
    auto* t = new PhotonTorpedoInstanceClass(project.get());
    t->IsVisible = true;
    t->Position = {0, 0, 0, 1};
    project->movingObjects.push_back(t);
    state.trafficOn = true;
    Paint();
    EXPECT_FALSE(frame_test::Black(Centre()));
    EXPECT_TRUE(frame_test::Black(At(5, 5)));
    state.trafficOn = false;
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre())) << "moving objects are drawn only while traffic moves";
    state.trafficOn = true;
    t->IsVisible = false;
    // Two frames, so that a flight set going again by the first would show in the second.
    Paint();
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre()));
    EXPECT_FALSE(t->IsVisible) << "an ended flight stays ended";
}

// Walking and painting have separate switches: an argument of UpdateFrame decides whether the
// character moves, state.environmentOn whether it is painted.
TEST_F(SceneryFrame, CharactersWalkAndShowWithEnvironmentMovement) {
    auto* player = new Q3Player(project.get());
    player->LoadFromPackage(kMD3Data + "player.zip");
    ASSERT_FALSE(player->error);
    player->ComputeBounds();
    player->scale = 4;
    project->characters->Add(player);
    auto* path = new FlightPath3DClass(project.get());
    for (float x : {-10.0f, 0.0f, 10.0f})
        path->AppendVertex(ZvPointType{x, -1, 0, 1}, false);
    path->SetUpdatesSuspended(false);
    project->flightPaths3D->Add(path);
    auto* walker = new CharacterInstanceClass(project.get());
    project->characterInstances->Add(walker);
    walker->characterIndex = 1;
    walker->AttachedCurveNumber = 1;
    walker->skin = "default";
    walker->pathEnd = 20;
    // The path runs from x = -10 to 10, so 10 m along it is x = 0, in front of the camera.
    walker->initialPosition = 10;
    // Set by hand because this instance was not read from a scene.
    walker->startPending = true;
    walker->skinPending = true;
    project->AfterLoad();
    ASSERT_EQ(walker->character, player);

    // The generated meshes face the other way round from the clockwise faces of the format.
    view->Camera()->Eye = GLPointClass(0, 0, -20, 1);
    // The frame update walks it to its start, the frame draws it there in its skin.
    project->UpdateFrame(false, true, *view, 0);
    EXPECT_NEAR(walker->Position.x, 0, 0.01);
    state.environmentOn = true;
    Paint();
    EXPECT_TRUE(frame_test::Reddish(At(W / 2, H / 2 - 5))) << At(W / 2, H / 2 - 5).r;
    state.environmentOn = false;
    Paint();
    EXPECT_TRUE(frame_test::Black(At(W / 2, H / 2 - 5)));
    // Without environment movement it stands still.
    project->UpdateFrame(false, false, *view, 1);
    // A walk would have carried it away from 0, where the first update put it.
    EXPECT_NEAR(walker->Position.x, 0, 0.01);
}

} // namespace
