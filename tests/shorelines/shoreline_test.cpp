// Seas along shorelines: their keys, their height, the drift of their waves, and the water as drawn,
// with the scene mirrored in it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/PixelBufferClass.h"
#include "scenery/ShorelineClass.h"
#include "scenery/SkyClass.h"
#include "tests/frames/FrameTestSupport.h"
#include "tests/instances/InstanceTestScenes.h"
#include "tests/support/FlatLitView.h"

using namespace frame_test;

namespace {

// A closed shoreline whose knots lie at the heights given: the first one sets the water's height.
std::string ShorelineKeys(const std::string& extra, float y1 = 4, float y2 = 9) {
    // One knot's three coordinate keys. The caller writes the class line above them and the
    // matching end line.
    auto knot = [](float x, float y, float z) {
        return "Position0 = " + std::to_string(x) + "\n Position1 = " + std::to_string(y) +
               "\n Position2 = " + std::to_string(z) + "\n";
    };
    // Each DownstreamVertex sits inside the knot before it, so the three end lines close the
    // blocks from the innermost outwards. `extra` comes first, so its keys are read before any
    // knot is. With the default heights the knots are (0, 4, 0), (100, 9, 0) and (100, 9, 100).
    return extra + " FirstVertex = PiecewiseHermiteCurveKnotClass\n " + knot(0, y1, 0) +
           " DownstreamVertex = PiecewiseHermiteCurveKnotClass\n " + knot(100, y2, 0) +
           " DownstreamVertex = PiecewiseHermiteCurveKnotClass\n " + knot(100, y2, 100) +
           " end PiecewiseHermiteCurveKnotClass\n end PiecewiseHermiteCurveKnotClass\n"
           " end PiecewiseHermiteCurveKnotClass\n ClosedCurve = 1\n";
}

} // namespace

TEST(ShorelineKeys, WaveKeysAndTheirDefaults) {
    auto plain = instancetest::ReadInstance<ShorelineClass>(ShorelineKeys(""));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->waveTextureIndex, 1) << "a file without wave keys gets them at the end";
    EXPECT_EQ(plain->waveTextureSize, 50);
    EXPECT_FALSE(plain->waveTextureStill);
    EXPECT_EQ(plain->waterColour, (std::array<float, 4>{0.65f, 0.75f, 1.0f, 0.9f}));

    // The index in waveTextureColour counts from 1: [1] sets element 0 and [4] sets element 3.
    // Elements 1 and 2 are not named and keep 0.75 and 1.0.
    auto waves = instancetest::ReadInstance<ShorelineClass>(
        ShorelineKeys(" waveTexture = 3\n waveTextureSize = 20\n waveTextureStill = 1\n"
                      " waveTextureColour[1] = 0.1\n waveTextureColour[4] = 0.5\n displayAll = 0\n"
                      " displayAfter = 0\n"));
    ASSERT_TRUE(waves);
    EXPECT_EQ(waves->waveTextureIndex, 3);
    EXPECT_EQ(waves->waveTextureSize, 20);
    EXPECT_TRUE(waves->waveTextureStill);
    EXPECT_EQ(waves->waterColour, (std::array<float, 4>{0.1f, 0.75f, 1.0f, 0.5f}));
    // Clearing displayAll and displayAfter leaves variant 1, "before", as the one of these three
    // that shows the water.
    EXPECT_FALSE(waves->IsDisplayedIn(0));
    EXPECT_TRUE(waves->IsDisplayedIn(1));
    EXPECT_FALSE(waves->IsDisplayedIn(2));

    auto textureOnly = instancetest::ReadInstance<ShorelineClass>(ShorelineKeys(" waveTexture = 3\n"));
    ASSERT_TRUE(textureOnly);
    EXPECT_EQ(textureOnly->waveTextureIndex, 3) << "one wave key keeps the file's texture";

    // The indexes just outside 1 to 4, and the key with no index at all, must raise an error
    // instead of reaching past the four floats.
    for (const char* bad :
         {" waveTextureColour[5] = 1\n", " waveTextureColour[0] = 1\n", " waveTextureColour = 1\n"})
        EXPECT_THROW(instancetest::ReadInstance<ShorelineClass>(ShorelineKeys(bad)), ERangeError) << bad;
}

TEST(ShorelineKeys, TheFirstKnotSetsTheHeightOfEveryKnot) {
    // Two things are tested at once: the key's 12.6 gives way to the first knot's 4, and the knots
    // written at 9 are pulled down to 4 as well.
    auto s = instancetest::ReadInstance<ShorelineClass>(ShorelineKeys(" HeightAboveSeaLevel = 12.6\n", 4, 9));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->heightAboveSeaLevel, 4) << "closing the chain moves the water to the first knot";
    for (int32_t i = 1; i <= s->VertexCount(); ++i)
        EXPECT_EQ(s->GetVertex(i).y, 4) << i;
    // With no knots to overrule it, the height from the key can be seen by itself.
    ShorelineClass alone(nullptr);
    ImportVariantClass value;
    value.SetNumber(12.6L);
    alone.ImportField("HeightAboveSeaLevel", {}, value);
    EXPECT_EQ(alone.heightAboveSeaLevel, 13) << "in whole metres";
    EXPECT_TRUE(alone.heightSet);
    // -2.5 is a tie: rounding halves away from zero would give -3. Cutting off the fraction would
    // also give -2, but the 13 from 12.6 above rules that out.
    value.SetNumber(-2.5L);
    alone.ImportField("HeightAboveSeaLevel", {}, value);
    EXPECT_EQ(alone.heightAboveSeaLevel, -2) << "halves to even";
}

TEST(Shoreline, SettingTheHeightMovesEveryKnotAndNewKnotsTakeIt) {
    ShorelineClass s(nullptr);
    for (const ZvPointType& p :
         {ZvPointType{0, 7, 0, 1}, ZvPointType{50, 7, 0, 1}, ZvPointType{50, 7, 50, 1}})
        s.AppendVertex(p, false);
    // Appending three knots at height 7 does not count as setting the height; the next SetVertex
    // does, and it may be any knot, here the second.
    EXPECT_FALSE(s.heightSet);
    s.SetVertex(2, ZvPointType{50, 3, 0, 1});
    EXPECT_TRUE(s.heightSet) << "the first knot set gives the height";
    EXPECT_EQ(s.heightAboveSeaLevel, 3);
    s.SetVertex(3, ZvPointType{50, 99, 50, 1});
    EXPECT_EQ(s.GetVertex(3).y, 3) << "later knots are moved to the water";
    // Updates are let through before the height changes, because the check of Centre below reads
    // bounds that must have followed the knots.
    s.SetUpdatesSuspended(false);
    // A height set in code keeps its fraction, unlike the imported key, which is rounded to whole
    // metres.
    s.SetHeightAboveSeaLevel(-1.5f);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(s.GetVertex(i).y, -1.5f) << i;
    EXPECT_EQ(s.Centre.y, -1.5f) << "bounds follow";
}

TEST(Shoreline, KindClicksAndDrawStyle) {
    ShorelineClass s(nullptr);
    EXPECT_EQ(s.CurveKind(), 7);
    EXPECT_EQ(CurveKindName(&ShorelineClass::Class), "Shoreline");
    int32_t tag = 0, list = 0;
    DBObjectClass* owner = nullptr;
    // The first argument comes back as the tag. The second decides the list: 0 gives 66, and 9
    // gives 7, the same number as CurveKind.
    s.GetClickInfo(4, 0, tag, owner, list);
    EXPECT_EQ(tag, 4);
    EXPECT_EQ(owner, &s);
    EXPECT_EQ(list, 66) << "a knot";
    s.GetClickInfo(4, 9, tag, owner, list);
    EXPECT_EQ(list, 7) << "the line";
    s.SetDefaultDrawStyle();
    // Blue is in the high byte and red in the low one, so 0xFFFF00 is full blue and green without
    // red.
    EXPECT_EQ(s.colour, 0xFFFF00u) << "aqua";
    EXPECT_EQ(s.spacing, 10);
    s.FriendlyName = "Bay";
    IZvShoreline* plugIn = nullptr;
    ASSERT_EQ(s.QueryInterface(IZvShoreline::IID, reinterpret_cast<void**>(&plugIn)), 0);
    EXPECT_EQ(plugIn->GetShorelineName(), "Bay");
}

TEST(Shoreline, WavesDriftWithTheWindOrDiagonallyAndNotAtAllWhenStill) {
    ProjectClass project(nullptr);
    // The shoreline is built without a project, so the weather set below can reach it only through
    // this global. Only EXPECT checks follow, which do not leave the test early, so the reset at
    // the end is reached.
    CurrentProject = &project;
    ShorelineClass s(nullptr);
    // The offset grows by milliseconds / 500000, so this call adds exactly 1 and the shifts below
    // can be read as drift per unit of offset.
    s.AnimateWaves(500000);
    EXPECT_DOUBLE_EQ(s.waveOffset, 1);
    double u = 0, v = 0;
    s.WaveShift(u, v);
    EXPECT_DOUBLE_EQ(u, -7.071) << "no weather: diagonal";
    EXPECT_DOUBLE_EQ(v, 7.071);
    project.weather = std::make_unique<ParticleSystemClass>(nullptr);
    project.weather->windOn = false;
    s.WaveShift(u, v);
    EXPECT_DOUBLE_EQ(u, -7.071) << "wind off: diagonal";
    project.weather->windOn = true;
    project.weather->windX = 3;
    project.weather->windZ = -2;
    // Adds 1500000 / 500000 = 3 to the offset of 1, which makes 4: the shift becomes 3 * 4 = 12 in
    // u and -2 * 4 = -8 in v.
    s.AnimateWaves(1500000);
    s.WaveShift(u, v);
    EXPECT_DOUBLE_EQ(u, 3 * 4.0) << "the wind's horizontal components times the offset";
    EXPECT_DOUBLE_EQ(v, -2 * 4.0);
    s.waveTextureStill = true;
    s.WaveShift(u, v);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    // Still waves have no shift, yet their offset goes on counting: 1e12 / 500000 = 2000000 on top
    // of the earlier 4, which is why it is strictly above 2e6.
    s.AnimateWaves(1e12);
    EXPECT_GT(s.waveOffset, 2e6) << "the offset drifts without bound";
    // The project is a local variable, so the global must be cleared before it goes out of scope
    // or later tests would follow a dangling pointer.
    CurrentProject = nullptr;
}

// Paints bays through a real view and reads the pixels back. The eye looks down at the origin at
// 45 degrees, and off-screen buffers are off until a test turns them on, so by default the water
// shows its own colour without a reflection.
class ShorelineDrawing : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A skip in the base SetUp returns only from that function, so the view may not exist here
        // and must not be touched.
        if (IsSkipped()) return;
        DisplaySwitches[_Shoreline] = true;
        GLCameraClass& camera = *view->Camera();
        camera.Eye = GLPointClass(0, 20, 20, 1);
        camera.ViewPoint = GLPointClass(0, 0, 0, 1);
        view->PBufferSupport = false;
    }
    // The buffers live in the view's context: give them back before the fixture frees the view.
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, hence the null checks. The GL calls that free
        // the buffers need the view's context to be current.
        if (view && project && view->MakeCurrent(true))
            for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
                project->shorelines->Items(i)->FreeGLResources(*view);
        FrameTest::TearDown();
    }
    // A square bay of 160 m round the origin (or of twice `half` round (x, z)), its water at height h.
    ShorelineClass& Bay(float h = 0, float half = 80, float x = 0, float z = 0) {
        auto* s = new ShorelineClass(project.get());
        s->SetDefaultDrawStyle();
        // The corners go round the square in order, so the closing edge joins the fourth to the
        // first. Bay(0, 3, -6, 0), for example, spans x from -9 to -3 and z from -3 to 3.
        for (auto [dx, dz] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
            s->AppendVertex(ZvPointType{x + dx * half, h, z + dz * half, 1}, false);
        s->SetClosed(true);
        s->SetUpdatesSuspended(false);
        project->shorelines->Add(s);
        return *s;
    }
    void AddWaveTexture(uint32_t argb) {
        project->TextureCategory(ProjectClass::WavesTextureCategory)
            .Textures.push_back(test_support::SolidTexture(argb).release());
    }
    void AddSky(uint32_t argb) {
        project->sky = std::make_unique<SkyClass>(project.get(), "cloud001.bmp");
        // Every face gets the same colour, so a test need not know which face the mirrored view
        // hits.
        for (int32_t i = SkyClass::faceFront; i <= SkyClass::faceDown; ++i)
            project->sky->skyTextures[size_t(i)] = test_support::SolidTexture(argb);
        DisplaySwitches[_Sky] = true;
    }
    // The pixel where the point lands in the last painted frame.
    Rgb AtPoint(double x, double y, double z) {
        double wx = 0, wy = 0, wz = 0;
        gluProject(x, y, z, view->ModelViewMatrix.data(), view->ProjectionMatrix.data(),
                   view->Viewport.data(), &wx, &wy, &wz);
        // gluProject counts y from the bottom of the window and At counts rows from the top: a
        // window y of 0 is row H - 1.
        return At(int(std::lround(wx)), H - 1 - int(std::lround(wy)));
    }
};

TEST_F(ShorelineDrawing, TheWaterIsDrawnInItsColourAndTakesAPickName) {
    ShorelineClass& s = Bay();
    Paint();
    EXPECT_TRUE(s.visible);
    EXPECT_GT(s.pickNumber, 0);
    const Rgb c = Centre();
    // Over black, blending leaves colour times opacity: 0.65 * 0.9 * 255 is about 149 for red, and
    // green and blue come to about 172 and 230.
    EXPECT_NEAR(c.r, 0.65 * 0.9 * 255, 3) << "translucent over the black background";
    EXPECT_NEAR(c.g, 0.75 * 0.9 * 255, 3);
    EXPECT_NEAR(c.b, 0.9 * 255, 3);
    AddWaveTexture(0xFF00FF00);
    // With the pointer cleared, a texture found after Paint must have been looked up by the
    // drawing itself.
    s.waveTexture = nullptr;
    Paint();
    EXPECT_NE(s.waveTexture, nullptr) << "the first wave texture of the project";
    // The texture multiplies the water's colour: pure green takes red to 0 and leaves green at
    // about 172.
    EXPECT_EQ(Centre().r, 0);
    EXPECT_NEAR(Centre().g, 0.75 * 0.9 * 255, 3) << "the waves tint the water";
}

// A shoreline shown only "before" (or only "after") is water in that variant and nothing in the other.
TEST_F(ShorelineDrawing, TheBeforeAndAfterFlagsChooseTheVariantsWithWater) {
    ShorelineClass& s = Bay();
    struct Case {
        const char* name;
        bool before, after;
        int32_t variant;
        bool water;
    };
    // The same bay goes through all the cases, and each dry one follows a wet one, so it also
    // shows that the pick number of the earlier frame is taken back.
    const Case cases[] = {{"before only, before", true, false, 1, true},
                          {"before only, after", true, false, 2, false},
                          {"after only, after", false, true, 2, true},
                          {"after only, before", false, true, 1, false},
                          {"both, after", true, true, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.DisplayedIn[1] = c.before;
        s.DisplayedIn[2] = c.after;
        CurrentViewSet = c.variant;
        Paint();
        EXPECT_EQ(!Black(Centre()), c.water);
        EXPECT_EQ(s.pickNumber > 0, c.water) << "only drawn water is pickable";
    }
    // Put back so that the last case's variant 2 does not carry over.
    CurrentViewSet = 0;
}

TEST_F(ShorelineDrawing, WireFrameDrawsABlueOutlineAndNoWater) {
    Bay();
    // The eye stands 1 m off the vertical: looking straight down would be parallel to the up axis
    // y and leave the camera no sideways direction.
    view->Camera()->Eye = GLPointClass(0, 200, 1, 1); // from above: the whole bay in sight
    DisplaySwitches[_WireFrame] = true;
    Paint();
    EXPECT_TRUE(Black(Centre())) << "no water";
    bool blueEdge = false;
    // The sides of the bay at x = -80 and x = 80 run up the picture and cut the middle row, while
    // the centre pixel lies on neither.
    for (int x = 0; x < W; ++x)
        blueEdge = blueEdge || Bluish(At(x, H / 2));
    EXPECT_TRUE(blueEdge) << "the outline crosses the middle row";
}

TEST_F(ShorelineDrawing, NothingDuringTheReflectionPassAndNothingWhileOutOfSight) {
    ShorelineClass& s = Bay();
    ASSERT_TRUE(view->MakeCurrent(true));
    view->ReflectionPass = true;
    int32_t counter = 5;
    // DrawWater is called directly, with the context made current by hand. A counter still at 5
    // means that no pick name was taken.
    s.DrawWater(*view, counter);
    EXPECT_EQ(counter, 5) << "water does not mirror itself";
    view->ReflectionPass = false;
    view->Camera()->Eye = GLPointClass(0, 20, 400, 1);
    view->Camera()->ViewPoint = GLPointClass(0, 20, 500, 1);
    // A leftover number is planted so that the 0 below can only come from this Paint.
    s.pickNumber = 9;
    Paint();
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.pickNumber, 0) << "not drawn, not pickable";
}

TEST_F(ShorelineDrawing, TheFrameMovesTheWavesOnlyWithTheEnvironment) {
    ShorelineClass& s = Bay();
    ASSERT_TRUE(view->MakeCurrent(true));
    project->UpdateFrame(false, false, *view, 0.5);
    EXPECT_EQ(s.waveOffset, 0);
    // The second argument is the environment switch: 0.5 s is 500 ms, which moves the offset by
    // 0.001.
    project->UpdateFrame(false, true, *view, 0.5);
    EXPECT_DOUBLE_EQ(s.waveOffset, 500.0 / 500000) << "seconds become milliseconds";
}

TEST_F(ShorelineDrawing, TheReflectionMirrorsTheSceneAcrossTheWater) {
    // The water is not at height 0, so a mirror across y = 0 would fail the comparison below.
    ShorelineClass& s = Bay(1.5f);
    ASSERT_TRUE(view->MakeCurrent(true));
    // No frame is painted here, so the image size that RenderReflection works with is set by hand.
    view->ReflectionSize = ShorelineClass::ReflectionBufferSize;
    // As in a frame: the camera looks at the water, so the mirrored pass is drawn.
    view->ApplyCamera();
    s.RenderReflection(*view);
    // A point seen through the mirror: the real camera looking at the point's mirror image.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 20, 20, 0, 0, 0, 0, 1, 0);
    double look[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, look);
    // Both matrices are stored column by column, so the element in row r and column c is at r + 4
    // * c.
    const std::array<double, 16>& m = view->ReflectionMatrix;
    for (const auto& p : {std::array<double, 3>{0, 5, -10}, {3, 1.5, 7}, {-20, -4, 33}}) {
        // Mirroring across y = 1.5 turns y into 3 - y: 5 becomes -2, 1.5 stays and -4 becomes 7,
        // so the points cover above, on and below the water.
        const double mirrored[3] = {p[0], 2 * 1.5 - p[1], p[2]};
        for (int row = 0; row < 3; ++row) {
            const double got = m[size_t(row)] * p[0] + m[size_t(row + 4)] * p[1] + m[size_t(row + 8)] * p[2] +
                               m[size_t(row + 12)];
            const double want = look[row] * mirrored[0] + look[row + 4] * mirrored[1] +
                                look[row + 8] * mirrored[2] + look[row + 12];
            EXPECT_NEAR(got, want, 1e-3) << p[0] << "," << p[1] << "," << p[2] << " row " << row;
        }
    }
    // A flag left set would make DrawWater draw nothing from then on.
    EXPECT_FALSE(view->ReflectionPass) << "the pass flag is cleared again";
}

TEST_F(ShorelineDrawing, TheReflectionRendersIntoItsFramebufferObject) {
    AddSky(0xFF3366CC);
    ShorelineClass& s = Bay();
    // A red box above the water, behind the point the eye looks at.
    Place(BoxModel(-1, -1, -1, 1, 1, 1, 0x0000FF), 0, 5, -10);
    Paint();
    // The box centre (0, 5, -10) mirrors to (0, -5, -10). The line from the eye (0, 20, 20) to it
    // meets the water after 20 / 25 of its length, at z = 20 - 0.8 * 30 = -4, so this is where the
    // reflection must appear later.
    const Rgb plainWater = AtPoint(0, 0, -4);
    EXPECT_GT(plainWater.r, 100) << "without off-screen buffers the water has its own colour";
    EXPECT_EQ(s.reflectionBuffer, nullptr);

    view->PBufferSupport = true;
    Paint();
    ASSERT_NE(s.reflectionBuffer, nullptr);
    ASSERT_NE(s.reflectionTexture, 0u);
    // The mirrored sky fills the buffer where the eye sees the water.
    ASSERT_TRUE(view->MakeCurrent(true));
    const int size = s.reflectionBuffer->actualWidth;
    std::vector<uint32_t> image(size_t(size) * size_t(size));
    glBindTexture(GL_TEXTURE_2D, s.reflectionTexture);
    // BGRA read as reversed 8-8-8-8 words gives 0xAARRGGBB, so red is taken with a shift of 16 and
    // blue with none.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const uint32_t middle = image[size_t(size / 2) * size_t(size) + size_t(size / 2)];
    const Rgb sky{int((middle >> 16) & 0xFF), int((middle >> 8) & 0xFF), int(middle & 0xFF)};
    EXPECT_GT(sky.b, 100) << "the sky, seen from under the water";
    EXPECT_GT(sky.b, sky.r + 60);
    // On screen the water takes the sky's colour, and the box shows where its mirror image lies.
    const Rgb water = Centre();
    EXPECT_LT(water.r, 60) << "the reflected sky tints the water";
    EXPECT_GT(water.b, water.r + 60);
    const Rgb reflectedBox = AtPoint(0, 0, -4);
    EXPECT_TRUE(Reddish(reflectedBox)) << reflectedBox.r << "," << reflectedBox.g << "," << reflectedBox.b;
    const int32_t pick = s.pickNumber;
    EXPECT_GT(pick, 0);

    // Frame after frame the same buffer serves; freeing gives everything back.
    Paint();
    EXPECT_EQ(s.pickNumber, pick) << "the mirrored pass hands out no pick names of the frame";
    ASSERT_TRUE(view->MakeCurrent(true));
    // TearDown frees the same bay once more, so FreeGLResources must cope with a second call.
    s.FreeGLResources(*view);
    EXPECT_EQ(s.reflectionBuffer, nullptr);
    EXPECT_EQ(s.reflectionTexture, 0u);
    EXPECT_EQ(s.displayList, 0);
}

// Only the part of the reflection that the water in view reads is drawn, and the picture is the one a
// whole reflection gives; water out of the picture draws no reflection at all.
TEST_F(ShorelineDrawing, TheReflectionDrawsOnlyWhatTheWaterInViewReads) {
    AddSky(0xFF3366CC);
    view->PBufferSupport = true;
    // A pond of 6 m to the left of the point the eye looks at, and a box above it.
    ShorelineClass& s = Bay(0, 3, -6, 0);
    Place(BoxModel(-1, -1, -1, 1, 1, 1, 0x0000FF), -6, 3, -4);
    // The first frame creates the texture that fill writes to.
    Paint();
    ASSERT_NE(s.reflectionTexture, 0u);
    const int size = s.reflectionBuffer->actualWidth;
    // Marks texels not drawn since the last fill; neither the sky nor the red box has this colour.
    const uint32_t magenta = 0xFFFF00FFu;
    auto fill = [&] {
        // ASSERT leaves only this lambda, not the test. The lambda below returns a value, where
        // ASSERT does not compile, so it uses EXPECT.
        ASSERT_TRUE(view->MakeCurrent(true));
        const std::vector<uint32_t> marked(size_t(size) * size_t(size), magenta);
        glBindTexture(GL_TEXTURE_2D, s.reflectionTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        marked.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    auto image = [&] {
        std::vector<uint32_t> texels(size_t(size) * size_t(size));
        EXPECT_TRUE(view->MakeCurrent(true));
        glBindTexture(GL_TEXTURE_2D, s.reflectionTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    };
    auto marked = [&](const std::vector<uint32_t>& texels) {
        return size_t(std::count(texels.begin(), texels.end(), magenta));
    };
    // Pixels of the picture that differ from the one drawn with the whole reflection.
    auto differFromWhole = [&](const std::vector<uint32_t>& picture) {
        // Painting here overwrites both `pixels` and the reflection texture. Callers must
        // therefore pass a copy of the picture, as `pixels` itself would be compared with itself,
        // and count the marked texels beforehand.
        ShorelineClass::narrowReflections = false;
        Paint();
        ShorelineClass::narrowReflections = true;
        size_t n = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            n += pixels[i] != picture[i];
        return n;
    };

    fill();
    Paint();
    const std::vector<uint32_t> narrowed = pixels;
    const size_t left = marked(image());
    EXPECT_GT(left, size_t(size) * size_t(size) / 2) << "most of the image is not drawn";
    EXPECT_LT(left, size_t(size) * size_t(size)) << "the part the pond reads is";
    // The box centre (-6, 3, -4) mirrors to (-6, -3, -4), and the line from the eye (0, 20, 20)
    // crosses the water after 20 / 23 of its length, near (-5.2, 0, -0.9).
    EXPECT_TRUE(Reddish(AtPoint(-5.2, 0, -0.9))) << "the box mirrored in the pond";
    EXPECT_EQ(differFromWhole(narrowed), 0u);
    // The whole reflection painted by differFromWhole covers every texel, which shows that the
    // marks do vanish wherever something is drawn.
    EXPECT_EQ(marked(image()), 0u);

    // Looking up from inside the pond's bounding sphere: the pond counts as visible, but no part of it
    // is in the picture.
    view->Camera()->Eye = GLPointClass(-6, 2, 0, 1);
    // The pond's corners are 3 * sqrt(2), about 4.2 m, from its centre and the eye is 2 m above
    // it. The view climbs 38 m over 20 m, about 62 degrees.
    view->Camera()->ViewPoint = GLPointClass(-6, 40, -20, 1);
    // The whole reflection has wiped out the earlier marks, so the image is filled again.
    fill();
    Paint();
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(marked(image()), size_t(size) * size_t(size)) << "nothing drawn into the image";
    const std::vector<uint32_t> skipped = pixels;
    EXPECT_EQ(differFromWhole(skipped), 0u);
}
