/*
 * Draws signs, models and trees into a small headless GL surface and judges the result by reading
 * single pixels back. The fixture builds a project and a view for each test and sets the globals
 * that drawing depends on; a test then sets up an instance, draws it and compares chosen points
 * with the instance's colours or with the blue background. Tests that draw several times clear the
 * surface in between, because old pixels would otherwise pass for new ones. The last two tests
 * check visibility flags instead of pixels. Globals that the fixture does not set, such as
 * FrameNumber and PlanFormPainting, are put back by the test that changes them.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "../models/ModelTestScenes.h"
#include "InstanceTestScenes.h"
#include "../support/TempFolder.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

constexpr double HalfPi = 3.14159265358979323846 / 2;

// Columns 0 to 3 take the second colour and columns 4 to 7 the first, so passing the same value
// twice gives a plain picture and two values show which way round it is drawn.
std::unique_ptr<TextureClass> SolidTexture(uint32_t argb, uint32_t leftHalfArgb) {
    TBitmap b;
    b.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b.SetPixel(x, y, x < 4 ? leftHalfArgb : argb);
    return TextureClass::CreateFromBitmap(nullptr, b);
}

// Compares red, green and blue one by one, so a large error in one channel cannot hide behind two
// good ones. The tolerance absorbs rounding in lighting and filtering: with 3, 0xFC0000 still
// passes for 0xFF0000, while 0xFB0000 does not.
bool Near(uint32_t rgb, uint32_t expected, int tolerance = 3) {
    // Both bytes become int before the subtraction, because an unsigned 0 - 1 would wrap round
    // instead of giving -1.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

} // namespace

// A 64 x 64 headless view looking down -z at the square -2..2 x -2..2, lit by one white
// light from the viewer without ambient light.
class InstanceDrawing : public ::testing::Test {
protected:
    // Skips before anything is created if there is no headless display. GoogleTest runs TearDown
    // after a skip too, which is why TearDown checks the view for null.
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        project = std::make_unique<instancetest::SidedProject>();
        // CurrentProject only borrows the pointer; the fixture keeps ownership and clears the
        // global before it frees the project.
        CurrentProject = project.get();
        view = std::make_unique<TZvOpenGL>(HeadlessSurfaceSource(), 64, 64);
        view->WMCreate();
        ASSERT_TRUE(view->MakeCurrent(true));
        // Everything is switched off first, so only the three kinds tested here can leave pixels.
        DisplaySwitches.fill(false);
        DisplaySwitches[_RoadSign] = DisplaySwitches[_Models] = DisplaySwitches[_Trees] = true;
        CurrentRenderPass = 0;
        CurrentViewSet = 0;
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A parallel projection of 4 units onto 64 pixels: 16 pixels a unit, whatever the depth.
        // This is what lets PixelAt turn world positions into pixels with plain arithmetic.
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Without a depth test, what is drawn later covers what was drawn before, at whatever
        // depth it lies.
        glDisable(GL_DEPTH_TEST);
        // GL_LIGHT0 needs no further set-up: by default it is a white directional light shining
        // along -z, so a surface facing the viewer gets its full diffuse colour.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const float black[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        // Blue is the background that the tests read as "nothing drawn here", so no tested
        // instance is coloured blue.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The view gives up its context before it is destroyed, and CurrentProject is cleared before
    // the project goes, so the global never points at a freed object.
    void TearDown() override {
        DisplaySwitches.fill(false);
        if (view) view->MakeCurrent(false);
        view.reset();
        CurrentProject = nullptr;
        project.reset();
    }
    // Takes a point in view units with y upwards and drops the top byte, leaving 0xRRGGBB. For
    // (0.5, -0.75) it reads column 2.5 / 4 * 64 = 40 and row 1.25 / 4 * 64 = 20. Coordinates must
    // lie from -2 up to but not including 2, since 2 itself would give pixel 64, one past the
    // edge.
    uint32_t PixelAt(double x, double y) {
        const int px = static_cast<int>((x + 2) / 4 * 64), py = static_cast<int>((y + 2) / 4 * 64);
        return view->Surface()->ReadPixels(px, py, 1, 1).at(0) & 0xFFFFFFu;
    }
    void Clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

    // Must stay above xdg, whose initialiser takes the folder's path: members are initialised in
    // the order of their declaration and destroyed in reverse.
    test_support::TempFolder config;
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    std::unique_ptr<instancetest::SidedProject> project;
    std::unique_ptr<TZvOpenGL> view;
};

// Follows one sign through its front, its grey back, its back without grey, a rebuild of the
// silhouette, selection, and the cases where it must not be drawn.
TEST_F(InstanceDrawing, SignShowsItsFaceOnOneSideAndAGreySilhouetteOnTheOther) {
    // The two faces share their plane: the scene's back-face culling keeps the one that looks at the viewer.
    glEnable(GL_CULL_FACE);
    auto face = SolidTexture(0xFFFF0000, 0xFFFF0000);
    SignInstanceClass sign(project.get());
    ASSERT_EQ(sign.Placement, 0) << "a left-driving project";
    sign.Texture = face.get();
    sign.Position = {0, -1, 0, 0};
    sign.PoleHeight = 0.5;
    sign.PoleWidth = 0.5;
    sign.LeftX = -1;
    sign.RightX = 1;
    sign.PoleColour = 0x00FF00;
    // Turned by 90 degrees the second face looks at the viewer: on the left it shows the sign.
    sign.SetAngle(HalfPi);
    sign.Draw(view.get(), false);
    // The pole lifts the board from the ground at -1 to -0.5, and with a width of 2 and a square
    // picture it ends at 1.5. So 0.5 is the board's centre, -0.75 lies on the pole below it, 1.75
    // lies above it, and x = -1.5 lies beyond LeftX.
    EXPECT_TRUE(Near(PixelAt(0, 0.5), 0xFF0000)) << std::hex << PixelAt(0, 0.5);
    EXPECT_TRUE(Near(PixelAt(0, -0.75), 0x00FF00))
        << "the pole, in its colour: " << std::hex << PixelAt(0, -0.75);
    EXPECT_EQ(PixelAt(-1.5, 0.5), 0x0000FFu) << "nothing beside the board";
    EXPECT_EQ(PixelAt(0, 1.75), 0x0000FFu) << "nothing above it";
    ASSERT_TRUE(face->MaskTexture) << "the grey back's silhouette is built on first use";

    Clear();
    // Half a turn from the angle before, so the other of the two faces now looks at the viewer.
    sign.SetAngle(-HalfPi);
    sign.Draw(view.get(), false);
    EXPECT_TRUE(Near(PixelAt(0, 0.5), 0x808080)) << std::hex << PixelAt(0, 0.5);

    // Without grey back the back shows the face too.
    Clear();
    sign.GreyBack = false;
    sign.Draw(view.get(), false);
    EXPECT_TRUE(Near(PixelAt(0, 0.5), 0xFF0000)) << std::hex << PixelAt(0, 0.5);

    // A rebuild request frees the silhouette; the next grey-back drawing builds it again.
    sign.RebuildBack = true;
    sign.GreyBack = true;
    Clear();
    // Drawn as selected this time, so the same call has to serve the rebuild request and add the
    // yellow outline.
    sign.Draw(view.get(), true);
    EXPECT_FALSE(sign.RebuildBack);
    EXPECT_TRUE(face->MaskTexture);
    EXPECT_EQ(PixelAt(-1, 0), 0xFFFF00u) << "the selection outline's edge at the board's side";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A sign without a face texture has no silhouette to free: the request is only cleared.
    SignInstanceClass bare(project.get());
    bare.RebuildBack = true;
    bare.Draw(view.get(), false);
    EXPECT_FALSE(bare.RebuildBack);

    // Switched off, or outside the view set, nothing is drawn.
    Clear();
    DisplaySwitches[_RoadSign] = false;
    sign.Draw(view.get(), false);
    EXPECT_EQ(PixelAt(0, 0.5), 0x0000FFu);
    DisplaySwitches[_RoadSign] = true;
    // Only view set 3 is switched off for this sign, so the sign vanishes because CurrentViewSet
    // selects that entry, while the road sign switch is on again.
    sign.DisplayedIn[3] = false;
    CurrentViewSet = 3;
    sign.Draw(view.get(), false);
    EXPECT_EQ(PixelAt(0, 0.5), 0x0000FFu);
    CurrentViewSet = 0;
    // A negative SelectNumber is out of range for drawing, and Draw reports it by throwing.
    sign.SelectNumber = -1;
    EXPECT_THROW(sign.Draw(view.get(), false), ERangeError);
}

// Runs through all sixteen pairs of placement and driving side, with the angle fixed so that it is
// always the first face that is seen.
TEST_F(InstanceDrawing, WhichFaceShowsTheSignByPlacementAndDrivingSide) {
    glEnable(GL_CULL_FACE);
    auto face = SolidTexture(0xFFFF0000, 0xFFFF0000);
    // Turned by minus 90 degrees the first face (normal +x) looks at the viewer.
    for (bool right : {false, true})
        for (int placement = 0; placement <= 7; ++placement) {
            // Set before the sign is constructed, so the sign sees the chosen driving side from
            // the start; the placement is then overwritten with the one under test.
            project->right = right;
            SignInstanceClass sign(project.get());
            sign.Texture = face.get();
            sign.Placement = static_cast<uint8_t>(placement);
            sign.Position = {0, -1, 0, 0};
            sign.PoleHeight = 0.5;
            sign.LeftX = -1;
            sign.RightX = 1;
            sign.SetAngle(-HalfPi);
            Clear();
            sign.Draw(view.get(), false);
            // Placements 0, 1, 2 and 6 put the picture on the first face when driving on the
            // right, the others when driving on the left. Placement 3 on the left compares false
            // == false and expects red; placement 0 on the left compares true == false and expects
            // grey.
            const bool firstShowsSign =
                (placement == 0 || placement == 1 || placement == 2 || placement == 6) == right;
            // Exactly one of two colours is right in each case, so a sign that is missing
            // altogether fails as well.
            EXPECT_TRUE(Near(PixelAt(0, 0.5), firstShowsSign ? 0xFF0000 : 0x808080))
                << "placement " << placement << (right ? " right" : " left") << ": " << std::hex
                << PixelAt(0, 0.5);
        }
}

// Samples three heights on a line slightly beside the pole's middle, still within its width of
// 0.5: below the board, near its top and just above it.
TEST_F(InstanceDrawing, PoleShapeSetsHowHighTheRoadsidePoleReaches) {
    auto face = SolidTexture(0xFFFF0000, 0xFFFF0000);
    SignInstanceClass sign(project.get());
    sign.Texture = face.get();
    sign.Position = {0, -1, 0, 0};
    sign.PoleHeight = 0.5; // the board runs from -0.5 to 1.5
    sign.PoleWidth = 0.5;
    sign.LeftX = -1;
    sign.RightX = 1;
    sign.PoleColour = 0x00FF00;
    // Turned by 90 degrees the board runs across x; the pole at x = 0 is drawn over it where it reaches.
    sign.SetAngle(HalfPi);
    // Near the board's top, shape 0 leaves the red face visible, while shape 1 carries the green
    // pole up over it.
    struct Case {
        uint8_t shape;
        uint32_t nearTheTop;
    } cases[] = {{0, 0xFF0000}, {1, 0x00FF00}};
    for (const auto& c : cases) {
        sign.PoleShape = c.shape;
        Clear();
        sign.Draw(view.get(), false);
        EXPECT_TRUE(Near(PixelAt(0.15, -0.75), 0x00FF00)) << int(c.shape) << " below the board";
        EXPECT_TRUE(Near(PixelAt(0.15, 1.25), c.nearTheTop))
            << int(c.shape) << ": " << std::hex << PixelAt(0.15, 1.25);
        // The board's top at 1.5 falls on pixel row 56 and this reads row 57, so a pole that rose
        // even slightly past the board would show.
        EXPECT_EQ(PixelAt(0.15, 1.6), 0x0000FFu) << int(c.shape) << " above the board's top";
    }
}

// The two-coloured picture tells a mirrored back from one that has been drawn the right way round
// again.
TEST_F(InstanceDrawing, BackWithoutGreyBackShowsTheFaceMirrored) {
    glEnable(GL_CULL_FACE);
    auto face = SolidTexture(0xFFFF0000, 0xFF00FF00); // green on the left half, red on the right
    SignInstanceClass sign(project.get());
    sign.Texture = face.get();
    sign.GreyBack = false;
    sign.Position = {0, -1, 0, 0};
    sign.PoleHeight = 0.5;
    // No pole, so nothing but the board can colour the sampled points.
    sign.PoleWidth = 0;
    sign.LeftX = -1;
    sign.RightX = 1;
    // Seen from the back the picture reads the other way round on the screen, as through the board.
    const struct {
        double angle;
        uint32_t left, right;
    } cases[] = {{HalfPi, 0x00FF00, 0xFF0000}, {-HalfPi, 0xFF0000, 0x00FF00}};
    for (const auto& c : cases) {
        sign.SetAngle(c.angle);
        Clear();
        sign.Draw(view.get(), false);
        EXPECT_TRUE(Near(PixelAt(-0.5, 0.5), c.left)) << c.angle << ": " << std::hex << PixelAt(-0.5, 0.5);
        EXPECT_TRUE(Near(PixelAt(0.5, 0.5), c.right)) << c.angle << ": " << std::hex << PixelAt(0.5, 0.5);
    }
}

TEST_F(InstanceDrawing, RoadsidePoleOnTheBoardsEdgeMovesTheBoardAside) {
    // With a pole shape other than 0 the board stands beside its pole: towards +z at the left edge,
    // mirrored towards -z at the right edge. Turned by 90 degrees z runs along the screen's x.
    auto face = SolidTexture(0xFFFF0000, 0xFFFF0000);
    // Each case names a point the board must reach and one it must leave free. An unshifted board
    // from -1 to 1 covers columns 16 to 47, so for placement 0 the paint at 1 (column 48) and the
    // background at -1 (column 16) show that the board has moved.
    const struct {
        uint8_t placement;
        double boardAt, emptyAt;
    } cases[] = {{0, 1, -1}, {3, -1, 1}};
    for (const auto& c : cases) {
        SignInstanceClass sign(project.get());
        sign.Texture = face.get();
        sign.Placement = c.placement;
        sign.PoleShape = 1;
        sign.PoleWidth = 0;
        sign.Position = {0, -1, 0, 0};
        sign.PoleHeight = 0.5;
        sign.LeftX = -1;
        sign.RightX = 1;
        sign.SetAngle(HalfPi);
        Clear();
        sign.Draw(view.get(), false);
        // Only the board's position matters here, so any colour other than the background will do.
        EXPECT_NE(PixelAt(c.boardAt, 0.5), 0x0000FFu) << int(c.placement);
        EXPECT_EQ(PixelAt(c.emptyAt, 0.5), 0x0000FFu) << int(c.placement);
    }
}

TEST_F(InstanceDrawing, RoadsideSignWithoutPoleWidthHasNoPole) {
    auto face = SolidTexture(0xFFFF0000, 0xFFFF0000);
    SignInstanceClass sign(project.get());
    sign.Texture = face.get();
    sign.Position = {0, -1, 0, 0};
    sign.PoleHeight = 0.5;
    sign.PoleWidth = 0;
    sign.LeftX = -1;
    sign.RightX = 1;
    sign.SetAngle(HalfPi);
    sign.Draw(view.get(), false);
    // This point lies between the ground at -1 and the board's lower edge at -0.5, where only a
    // pole could leave colour.
    EXPECT_EQ(PixelAt(0, -0.75), 0x0000FFu);
    EXPECT_TRUE(Near(PixelAt(0, 0.5), 0xFF0000));
}

// Draws one model instance in four ways: plainly, selected, selected during the texture pass, and
// with a signal lamp lit. The plain and the lamp drawing differ in whether the model's display
// list is compiled.
TEST_F(InstanceDrawing, ModelInstanceThroughTheDisplayListAndWithLamps) {
    auto model = modeltest::ReadModel(
        modeltest::SquareMesh() + " group.size = 1\n group.polygonIndexOf[1] = 1\n group.colour[1] = 255\n"
                                  " group.useColour[1] = 1\n");
    ASSERT_TRUE(model);
    // The lit drawing needs normals to give the square its colour, and the outline needs bounds to
    // find the model's sides.
    model->ComputeNormals();
    model->ComputeBounds();
    ModelInstanceClass instance(project.get());
    instance.Model = model.get();
    // The unit square is moved to x -0.5..0.5, and Dy raises it from -1 to y -0.5..0.5. That puts
    // (0, 0) inside it, and (0, 0.75) and (0.75, 0) just outside.
    instance.Position = {-0.5f, -1, 0, 0};
    instance.Dy = 0.5;
    instance.UpdateBounds();
    instance.Draw(view.get(), false);
    EXPECT_NE(PixelAt(-0.5, 0), 0xFFFF00u) << "no outline unless selected";
    EXPECT_GT(model->DisplayList, 0) << "the ordinary pass compiles the model's list";
    // The model's colour 255 holds red in its lowest byte, whereas the pixels read back hold red
    // in the highest of three, hence 0xFF0000.
    EXPECT_TRUE(Near(PixelAt(0, 0), 0xFF0000, 8)) << std::hex << PixelAt(0, 0);
    EXPECT_EQ(PixelAt(0, 0.75), 0x0000FFu);
    EXPECT_EQ(PixelAt(0.75, 0), 0x0000FFu);

    // Selected: the yellow box outline at the model's sides, and the material white again after it.
    Clear();
    instance.Draw(view.get(), true);
    EXPECT_EQ(PixelAt(-0.5, 0), 0xFFFF00u) << std::hex << PixelAt(-0.5, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    // Material state outlives the call in GL, so a yellow left behind by the outline would tint
    // whatever is drawn next. Both sides must be back at ambient 0.8 and diffuse 1.
    for (GLenum side : {GL_FRONT, GL_BACK}) {
        float ambient[4], diffuse[4];
        glGetMaterialfv(side, GL_AMBIENT, ambient);
        glGetMaterialfv(side, GL_DIFFUSE, diffuse);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(ambient[i], 0.8f) << side << " " << i;
            EXPECT_FLOAT_EQ(diffuse[i], 1.0f) << side << " " << i;
        }
    }
    // In the texture pass, blended over the lit scene, the outline itself is drawn unblended.
    glBlendFunc(GL_ZERO, GL_ONE);
    // With the factors GL_ZERO and GL_ONE a blended fragment leaves the surface as it was. Yellow
    // can therefore appear only if the outline is drawn with blending off.
    glEnable(GL_BLEND);
    CurrentRenderPass = 6;
    Clear();
    instance.Draw(view.get(), true);
    // The pass is a global, so it returns to 0 as soon as the drawing is done.
    CurrentRenderPass = 0;
    EXPECT_EQ(PixelAt(-0.5, 0), 0xFFFF00u) << std::hex << PixelAt(-0.5, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending is back on for the rest of the pass";
    glDisable(GL_BLEND);
    // GL_ONE and GL_ZERO are GL's own defaults, so the lamp drawing below starts from ordinary
    // state.
    glBlendFunc(GL_ONE, GL_ZERO);

    // With signal states shown, a lit lamp mask draws without the display list.
    auto fresh = modeltest::ReadModel(
        modeltest::SquareMesh() + " group.size = 1\n group.polygonIndexOf[1] = 1\n group.colour[1] = 255\n"
                                  " group.useColour[1] = 1\n");
    // A second model is needed because the first already has a display list; only one whose
    // DisplayList is still 0 can show that none was compiled.
    fresh->ComputeNormals();
    fresh->ComputeBounds();
    instance.Model = fresh.get();
    instance.SetSignalLight(SignalDirectionType::_sdMainLight, SignalCommandType::_scRedOn);
    // The lamp set above counts for the drawing only while the project shows signal states, so
    // both are set before Draw.
    project->ShowSignalStates = true;
    Clear();
    instance.Draw(view.get(), false);
    EXPECT_EQ(fresh->DisplayList, 0);
    EXPECT_TRUE(Near(PixelAt(0, 0), 0xFF0000, 8)) << std::hex << PixelAt(0, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Samples a point that the square covers only when it is both turned and scaled, and one that it
// covers only when it is not turned.
TEST_F(InstanceDrawing, ModelInstanceTurnsAndScales) {
    auto model = modeltest::ReadModel(
        modeltest::SquareMesh() + " group.size = 1\n group.polygonIndexOf[1] = 1\n group.colour[1] = 65280\n"
                                  " group.useColour[1] = 1\n drawBothSidesOfPolygon = 1\n");
    model->ComputeNormals();
    model->ComputeBounds();
    ModelInstanceClass instance(project.get());
    instance.Model = model.get();
    instance.Scale = 1.5;
    // Model instances take their angle in degrees, whereas the signs in the tests above are given
    // radians.
    instance.SetAngle(180); // the square now runs from x = 0 to -1.5
    instance.Draw(view.get(), false);
    // At scale 1 the turned square would end at x = -1 and y = 1, so (-1.25, 1.25) is reached only
    // through the factor of 1.5. The viewer sees the square's back, which the model draws because
    // of drawBothSidesOfPolygon.
    EXPECT_NE(PixelAt(-1.25, 1.25), 0x0000FFu);
    EXPECT_EQ(PixelAt(0.5, 0.5), 0x0000FFu);
}

// The tree stands on y = -1 with height 2 and is as wide as it is high, so it covers -1..1 both
// ways, its black half on the left and its green half on the right.
TEST_F(InstanceDrawing, BillboardTreeWithAlphaTestAndDuskColour) {
    auto picture = SolidTexture(0xFF00FF00, 0xFF000000);
    picture->Transparent = true;
    TreeInstanceClass tree(project.get());
    tree.Texture = picture.get();
    tree.Height = 2;
    tree.Position = {0, -1, 0, 0};
    // With the sun high and the night switch off the picture keeps its full colour, which gives
    // the dusk cases below something to differ from.
    project->SunAltitude = 45;
    tree.Draw(view.get(), false);
    EXPECT_TRUE(Near(PixelAt(0.5, 0), 0x00FF00)) << std::hex << PixelAt(0.5, 0);
    EXPECT_EQ(PixelAt(-0.5, 0), 0x0000FFu) << "black is transparent and the alpha test drops it";
    EXPECT_EQ(PixelAt(0.5, 1.25), 0x0000FFu);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // The expected green is the full 255 times a brightness: 0.6 gives 153 and 0.2 gives 51. A sun
    // at 0 gives 153 whatever the night switch says. At 45 and -20 the switch decides: on gives
    // 51, and off leaves the full colour, even with the sun below the horizon.
    struct Case {
        double sun;
        bool night;
        uint32_t green;
    } cases[] = {{0, false, 153}, {0, true, 153}, {45, true, 51}, {-20, true, 51}, {-20, false, 255}};
    for (const auto& c : cases) {
        Clear();
        project->SunAltitude = c.sun;
        project->NightSwitch = c.night;
        tree.Draw(view.get(), false);
        EXPECT_TRUE(Near(PixelAt(0.5, 0), c.green << 8))
            << c.sun << " " << c.night << " " << std::hex << PixelAt(0.5, 0);
    }
    project->NightSwitch = false;

    // The plan form's painting draws only the ring.
    Clear();
    // Set only around the one call and cleared at once, since the fixture does not reset this
    // global and later tests would inherit it.
    PlanFormPainting = true;
    tree.Draw(view.get(), false);
    PlanFormPainting = false;
    EXPECT_EQ(PixelAt(0.5, 0), 0x0000FFu);
}

// Draws the same tree with both placements and reads the same point in the left half each time, so
// only the half turn can change the colour.
TEST_F(InstanceDrawing, RoadTreeOnTheRightIsTurnedAround) {
    // The left half of the picture is green, the right half red; turned by 180 degrees the halves swap.
    auto picture = SolidTexture(0xFFFF0000, 0xFF00FF00);
    RoadTreeInstanceClass tree(project.get());
    tree.Texture = picture.get();
    tree.Height = 2;
    tree.Position = {0, -1, 0, 0};
    tree.Placement = 0;
    tree.Draw(view.get(), false);
    EXPECT_TRUE(Near(PixelAt(-0.5, 0), 0x00FF00)) << std::hex << PixelAt(-0.5, 0);
    Clear();
    tree.Placement = 1;
    tree.Draw(view.get(), false);
    EXPECT_TRUE(Near(PixelAt(-0.5, 0), 0xFF0000)) << std::hex << PixelAt(-0.5, 0);
}

// A radius of 1 seen from a distance of 100 gives a ratio of 0.01. That lies between the two
// limits tried: under 0.02 the instance is skipped, over 0.005 it is kept. With the switch off
// even a limit of 1 has no effect.
TEST_F(InstanceDrawing, SmallDistantInstancesAreSkippedWithThePerformanceSwitch) {
    ModelInstanceClass m(project.get());
    m.Centre = {0, 0, 0, 0};
    m.Radius = 1;
    view->Camera()->Eye = GLPointClass(0, 0, 100);
    // Any number but 0 would do, as LastVisibleFrame starts each case at 0 and must take this
    // value only when the instance is marked.
    FrameNumber = 42;
    struct Case {
        bool performance;
        double angle;
        bool visible;
    } cases[] = {{false, 1.0, true}, {true, 0.02, false}, {true, 0.005, true}};
    for (const auto& c : cases) {
        m.IsVisible = false;
        m.LastVisibleFrame = 0;
        project->performance = c.performance;
        project->performanceValue = c.angle;
        m.MarkVisible(view.get());
        EXPECT_EQ(m.IsVisible, c.visible) << c.angle;
        EXPECT_EQ(m.LastVisibleFrame, c.visible ? 42 : 0) << c.angle;
    }
    FrameNumber = 0;
}

// The view reaches from -2 to 2 and the box is 1 wide. At 0 it is fully in view, at 5 it spans
// 4.5..5.5 and is outside, and at -2.25 it spans -2.75..-1.75, so a strip of 0.25 is enough to
// count as visible.
TEST_F(InstanceDrawing, OcclusionTestOfTheTransformedModelBox) {
    if (!view->HasARBOcclusionQuery) GTEST_SKIP() << "no GL_ARB_occlusion_query";
    ThreeDeeStudioClass model(nullptr);
    model.Minimum = {-0.5f, 0, -0.5f, 0};
    model.Maximum = {0.5f, 1, 0.5f, 0};
    ModelInstanceClass m(project.get());
    m.Model = &model;
    struct Case {
        float x;
        bool visible;
    } cases[] = {{0, true}, {5, false}, {-2.25f, true}};
    for (const auto& c : cases) {
        m.Position = {c.x, 0, 0, 0};
        // Starts from the opposite of the expected answer, so TestOcclusion has to write the flag
        // in every case.
        m.IsVisible = !c.visible;
        m.TestOcclusion();
        EXPECT_EQ(m.IsVisible, c.visible) << c.x;
        // QueryOcclusion starts from a visible instance, so the box outside the view is the case
        // in which it must clear the flag.
        m.IsVisible = true;
        m.QueryOcclusion();
        EXPECT_EQ(m.IsVisible, c.visible) << c.x;
    }
}
