#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

#include "ModelTestScenes.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

using namespace modeltest;

namespace {

// Corner lists of quads as two triangles each, counter-clockwise seen from outside.
std::string Quad(int mesh, int firstTriangle, const float (&c)[4][3]) {
    auto corner = [&](int i) {
        return std::to_string(c[i][0]) + "," + std::to_string(c[i][1]) + "," + std::to_string(c[i][2]);
    };
    const std::string m = std::to_string(mesh);
    return " polygonList.vertex[" + m + "][" + std::to_string(firstTriangle) + "] = <" + corner(0) + "," +
           corner(1) + "," + corner(2) + ">\n polygonList.vertex[" + m + "][" +
           std::to_string(firstTriangle + 1) + "] = <" + corner(0) + "," + corner(2) + "," + corner(3) +
           ">\n";
}

// A cube of side 1.2 around (-1, 0, 0) (mesh 1) and a lamp quad facing the viewer at x = 1 (mesh 2).
std::string CubeAndLamp() {
    const float a = -1.6f, b = -0.4f, h = 0.6f;
    const float faces[6][4][3] = {
        {{a, -h, h}, {b, -h, h}, {b, h, h}, {a, h, h}},     // front (+z)
        {{b, -h, -h}, {a, -h, -h}, {a, h, -h}, {b, h, -h}}, // back
        {{b, -h, h}, {b, -h, -h}, {b, h, -h}, {b, h, h}},   // right
        {{a, -h, -h}, {a, -h, h}, {a, h, h}, {a, h, -h}},   // left
        {{a, h, h}, {b, h, h}, {b, h, -h}, {a, h, -h}},     // top
        {{a, -h, -h}, {b, -h, -h}, {b, -h, h}, {a, -h, h}}, // bottom
    };
    std::string s =
        " polygonList.size = 2\n polygonList.array.size[1] = 12\n polygonList.array.size[2] = 2\n";
    for (int f = 0; f < 6; ++f)
        s += Quad(1, 1 + 2 * f, faces[f]);
    const float lamp[4][3] = {{0.5f, -0.5f, 0}, {1.5f, -0.5f, 0}, {1.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    s += Quad(2, 1, lamp);
    return s + " group.size = 2\n group.polygonIndexOf[1] = 1\n group.textureScale[1] = 1\n"
               " group.polygonIndexOf[2] = 2\n group.signalType[2] = \"_MainRedModel\"\n"
               " modelGroup = \"_TrafficLightModel\"\n";
}

uint32_t Rgb(uint32_t argb) {
    return argb & 0xFFFFFF;
}

} // namespace

class ModelDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        surface = std::make_unique<TEglSurface>(64, 64);
        ASSERT_TRUE(surface->MakeCurrent());
        view = std::make_unique<TZvTextureUploader>(surface.get());
        CurrentRenderPass = 0;
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0); // white, shining along -z onto the faces that look at the viewer
        const float black[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        if (surface) surface->DoneCurrent();
    }
    uint32_t PixelAt(float x, float y) {
        const int px = static_cast<int>((x + 2) / 4 * 64), py = static_cast<int>((y + 2) / 4 * 64);
        return Rgb(surface->ReadPixels(px, py, 1, 1).at(0));
    }
    // One transparent triangle (corners as "<x,y,z,...>") under a plain texture, drawn once so that its
    // generated texture coordinates are recorded; scale gives its group's texture-scale keys.
    std::unique_ptr<ThreeDeeStudioClass> DrawTexturedTriangle(const std::string& corners, const std::string& scale) {
        auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 1\n"
                               " polygonList.vertex[1][1] = " + corners +
                               "\n group.size = 1\n group.polygonIndexOf[1] = 1\n group.transparent[1] = 1\n" +
                               scale);
        model->ComputeNormals();
        TBitmap picture;
        picture.SetSize(4, 4);
        plainTexture = TextureClass::CreateFromBitmap(nullptr, picture);
        model->Groups[1].Texture = plainTexture.get();
        model->DrawAt(*view, false, {});
        return model;
    }
    static constexpr const char* kScaleXY = " group.textureScaleX[1] = 1\n group.textureScaleY[1] = 1\n";
    std::unique_ptr<TEglSurface> surface;
    std::unique_ptr<TZvTextureUploader> view;
    std::unique_ptr<TextureClass> plainTexture;
};

TEST_F(ModelDrawingTest, TexturedCubeWithALampGroup) {
    auto model = ReadModel(CubeAndLamp());
    model->ComputeNormals();
    TBitmap blue;
    blue.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            blue.SetPixel(x, y, 0xFF0000FF);
    auto texture = TextureClass::CreateFromBitmap(nullptr, blue);
    model->Groups[1].Texture = texture.get();
    model->LoadTextures(*view);
    ASSERT_TRUE(texture->IsUploadedTo(*view));

    model->LampMask = 0x0001; // main red lit
    model->CompileDisplayList(*view);
    EXPECT_FALSE(model->NeedsCompile);
    ASSERT_GT(model->DisplayList, 0);
    glCallList(static_cast<GLuint>(model->DisplayList));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(PixelAt(-1, 0), 0x0000FFu) << "the cube's front face, white modulated by its texture";
    EXPECT_EQ(PixelAt(1, 0), 0xFF0000u) << "the lit lamp, unlit by the lights";
    EXPECT_EQ(PixelAt(0, 1.5f), 0x000000u);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "lighting comes back after the lamp";
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    // The list keeps the lamp state it was compiled with; drawing directly uses the mask given.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->Draw(*view, false, 0, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
    EXPECT_EQ(PixelAt(1, 0), 0x400000u) << "a dark lamp is a quarter red";
    // In pass 6 the untextured lamp draws nothing; in pass 2 the cube draws untextured, in its colour.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->Groups[1].Colour = 0x00FF00;
    CurrentRenderPass = 6;
    model->Draw(*view, false, 1, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
    EXPECT_EQ(PixelAt(1, 0), 0u);
    EXPECT_EQ(PixelAt(-1, 0), 0x0000FFu);
    CurrentRenderPass = 2;
    model->Draw(*view, false, 1, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
    EXPECT_EQ(PixelAt(-1, 0), 0x00FF00u);
    CurrentRenderPass = 0;
    model->ExportMode = false;
}

TEST_F(ModelDrawingTest, SignalLampColoursByMask) {
    auto model = ReadModel(CubeAndLamp());
    model->ComputeNormals();
    struct Case {
        const char* signal;
        uint16_t mask;
        uint32_t rgb;
    } cases[] = {
        {"_MainRedModel", 0, 0x400000},        {"_StraightYellowModel", 0x10, 0xFFFF00},
        {"_StraightYellowModel", 0, 0x404000}, {"_StraightMagic", 0x10, 0xFFFF00},
        {"_StraightMagic", 0x4, 0x00FF00},     {"_MainMagic", 0, 0xFFFFFF},
        {"_MainMagic", 0x8, 0xFFFFFF}, // another head's bit
        {"_LeftGreenModel", 0x800, 0x00FF00},
    };
    for (const auto& c : cases) {
        ZvNameToEnum(c.signal, model->Groups[2].SignalType);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->Draw(*view, false, c.mask, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
        EXPECT_EQ(PixelAt(1, 0), c.rgb) << c.signal << " mask " << c.mask;
    }
    model->Groups[2].SignalType = static_cast<SignalModels>(255);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->Draw(*view, false, 0, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
    EXPECT_EQ(PixelAt(1, 0), 0x1A1A1Au) << "grey for a role that is no lamp";

    // A vehicle's hazard lights both indicators; its brake light stays in its own colour.
    model->ModelGroup = ModelGroupType::_VehicleModel;
    model->Groups[2].SignalType = SignalModels::_NotSignalModel;
    model->Groups[2].Colour = 0x0000FF;
    for (auto light : {CarLightModels::_LeftIndicatorModel, CarLightModels::_RightIndicatorModel,
                       CarLightModels::_BrakeLightModel}) {
        model->Groups[2].CarLightType = light;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->Draw(*view, false, 0x3000, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
        EXPECT_EQ(PixelAt(1, 0), light == CarLightModels::_BrakeLightModel ? 0xFF0000u : 0xFFFF00u);
    }
}

TEST_F(ModelDrawingTest, HierarchyMovesItsNodes) {
    auto model =
        ReadModel(CubeAndLamp() + " hierarchy.size = 2\n hierarchy.child.size[1] = 1\n"
                                  " hierarchy.child[1][1] = 2\n hierarchy.parent[2] = 1\n"
                                  " hierarchy.movement.size[2] = 1\n hierarchy.movement.ID[2][1] = 1\n"
                                  " hierarchy.movement.action[2][1] = 1\n"
                                  " hierarchy.movement.axisVector[2][1][2] = 1\n"
                                  " group.hierarchyIndex[1] = 1\n group.hierarchyIndex[2] = 2\n");
    model->ComputeNormals();
    GroupHierarchyArrayType h;
    CommandArrayType commands;
    KeyCommandType keys;
    model->CopyInstanceState(h, commands, keys);
    h[2].Movements[1].CurrentAmount = 1; // the lamp node moves up by a metre
    int called = 0;
    double calledAtHeight = -1;
    // The callback runs inside the root's transform, which does not move, not the lamp node's.
    const auto callback = [&] {
        ++called;
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        calledAtHeight = m[13];
    };
    for (bool nodeLists : {false, true, true}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->Draw(*view, false, 1, callback, {}, false, model->TransparentPolygons, nodeLists, &h, nullptr);
        EXPECT_EQ(PixelAt(1, 0.75f), 0xFF0000u) << nodeLists;
        EXPECT_EQ(PixelAt(1, -0.25f), 0x000000u) << nodeLists;
    }
    EXPECT_EQ(called, 3);
    EXPECT_EQ(calledAtHeight, 0);
    EXPECT_GT(h[2].DisplayList, 0) << "node lists are built once and called after";
}

TEST_F(ModelDrawingTest, TransparentTrianglesAreDrawnFarthestFirst) {
    // Two overlapping triangles of one transparent group: the near one (green) comes first in the mesh.
    auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 2\n"
                           " polygonList.vertex[1][1] = <-1,-1,5,1,-1,5,0,1,5>\n"
                           " polygonList.vertex[1][2] = <-1,-1,-5,1,-1,-5,0,1,-5>\n"
                           " group.size = 2\n group.polygonIndexOf[1] = 1\n group.transparent[1] = 1\n"
                           " group.transparentness[1] = 50\n group.colour[1] = 65280\n");
    model->ComputeNormals();
    model->DrawAt(*view, false, {0, 0, 0, 1});
    ASSERT_EQ(model->TransparentPolygons.size(), 3u) << "collected, not drawn";
    EXPECT_EQ(PixelAt(0, -0.5f), 0u);
    model->TransparentPolygons[2].Colour[0] = 1; // the far one red
    model->TransparentPolygons[2].Colour[1] = 0;
    DrawTransparentPolygons(*view, model->TransparentPolygons);
    EXPECT_LT(model->TransparentPolygons[1].WindowDepth, model->TransparentPolygons[2].WindowDepth);
    const uint32_t p = PixelAt(0, -0.5f);
    // Far red first at half strength, then near green over it: both show.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 64, 3);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 3);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // An empty list draws nothing and leaves the same state.
    TransparentPolygonArrayType none;
    DrawTransparentPolygons(*view, none);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(ModelDrawingTest, WireFrameDrawsLineLoops) {
    auto model = ReadModel(CubeAndLamp());
    model->ComputeNormals();
    DisplaySwitches[_WireFrame] = true;
    model->Draw(*view, false, 1, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
    DisplaySwitches[_WireFrame] = false;
    EXPECT_EQ(PixelAt(1.2f, -0.1f), 0u) << "the inside of the lamp stays empty";
    EXPECT_EQ(PixelAt(0.5f, -0.5f), 0xFF0000u);
}

TEST_F(ModelDrawingTest, GeneratedTextureCoordinatesOfAWall) {
    // A vertical wall whose normal lies 30 degrees off the x axis.
    auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 1\n"
                           " polygonList.vertex[1][1] = <0,0,0,0,1,0,-1,0,1.7320508>\n"
                           " group.size = 1\n group.polygonIndexOf[1] = 1\n group.transparent[1] = 1\n"
                           " group.textureScaleX[1] = 1\n group.textureScaleY[1] = 2\n");
    model->ComputeNormals();
    ASSERT_NEAR(std::fabs(MeshPolygons(1)[1].Normal.z), 0.5, 1e-6);
    TBitmap picture;
    picture.SetSize(4, 4);
    auto texture = TextureClass::CreateFromBitmap(nullptr, picture);
    model->Groups[1].Texture = texture.get();
    struct Case {
        int32_t rotate;
        double dx;
        float s[3], t[3];
    } cases[] = {
        {0, 0, {2, 2, 0}, {0, 0.5f, 0}},
        {1, 0, {0, -0.5f, 0}, {2, 2, 0}},
        {2, 0.5, {-1.5f, -1.5f, 0.5f}, {0, -0.5f, 0}},
        {3, 0, {0, 0.5f, 0}, {-2, -2, 0}},
    };
    for (const auto& c : cases) {
        model->Groups[1].TextureRotate = c.rotate;
        model->Groups[1].Dx = c.dx;
        model->DrawAt(*view, false, {});
        ASSERT_EQ(model->TransparentPolygons.size(), 2u);
        const auto& r = model->TransparentPolygons[1];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.TextureCoordinate[k][0], c.s[k], 1e-5) << "rotate " << c.rotate << " corner " << k;
            EXPECT_NEAR(r.TextureCoordinate[k][1], c.t[k], 1e-5) << "rotate " << c.rotate << " corner " << k;
        }
        EXPECT_EQ(r.Texture, texture.get());
    }
    // Collected only in passes 0 and 3.
    CurrentRenderPass = 1;
    model->DrawAt(*view, false, {});
    EXPECT_LE(model->TransparentPolygons.size(), 2u);
    CurrentRenderPass = 0;
}

TEST_F(ModelDrawingTest, NightOnlySecondTextureRebuildsItsNodeList) {
    ProjectClass project(nullptr);
    CurrentProject = &project;
    auto model = ReadModel(CubeAndLamp() + " hierarchy.size = 1\n group.hierarchyIndex[1] = 1\n"
                                           " group.hierarchyIndex[2] = 1\n group.blend[1] = 1\n"
                                           " group.onlyAtNight[1] = 1\n");
    model->ComputeNormals();
    auto filled = [](uint32_t argb) {
        TBitmap b;
        b.SetSize(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                b.SetPixel(x, y, argb);
        return b;
    };
    // The project's categories own the textures; the drawing uploads those marked used.
    TextureClass* blue = TextureClass::CreateFromBitmap(nullptr, filled(0xFF0000FF)).release();
    TextureClass* red = TextureClass::CreateFromBitmap(nullptr, filled(0xFFFF0000)).release();
    project.TextureCategories[ProjectClass::ModelTextureCategory].Textures = {nullptr, nullptr, blue};
    project.TextureCategories[ProjectClass::LightingTextureCategory].Textures = {nullptr, nullptr, red};
    blue->MarkUsed(*view);
    red->MarkUsed(*view);
    model->Groups[1].Texture = blue;
    model->Groups[1].Texture2 = red;
    GroupHierarchyArrayType h;
    CommandArrayType commands;
    KeyCommandType keys;
    model->CopyInstanceState(h, commands, keys);
    const auto draw = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->Draw(*view, true, 1, {}, {}, false, model->TransparentPolygons, true, &h, nullptr);
        return PixelAt(-1, 0);
    };
    EXPECT_EQ(draw(), 0x0000FFu) << "by day the second texture stays away";
    EXPECT_TRUE(blue->IsUploadedTo(*view));
    EXPECT_TRUE(red->IsUploadedTo(*view));
    const int32_t list = h[1].DisplayList;
    ASSERT_GT(list, 0);
    project.DayFlag = false;
    EXPECT_EQ(draw(), 0xFF00FFu) << "at night it is added";
    EXPECT_TRUE(h[1].NightState);
    EXPECT_EQ(h[1].DisplayList, list) << "the stale list is rebuilt under its own number";
    project.DayFlag = true;
    EXPECT_EQ(draw(), 0x0000FFu);
    CurrentProject = nullptr;
}

TEST_F(ModelDrawingTest, UploadPassLooksAtEachModelCategoryFromItsSecondPlace) {
    ProjectClass project(nullptr);
    CurrentProject = &project;
    auto model = ReadModel(CubeAndLamp());
    model->ComputeNormals();
    TBitmap picture;
    picture.SetSize(4, 4);
    for (int category : {ProjectClass::ModelTextureCategory, ProjectClass::BuildingTextureCategory,
                         ProjectClass::LightingTextureCategory}) {
        // Place 1 stays empty in these categories; a texture put there anyway is not uploaded.
        TextureClass* atOne = TextureClass::CreateFromBitmap(nullptr, picture).release();
        TextureClass* atTwo = TextureClass::CreateFromBitmap(nullptr, picture).release();
        TextureClass* unused = TextureClass::CreateFromBitmap(nullptr, picture).release();
        project.TextureCategories[static_cast<size_t>(category)].Textures = {nullptr, atOne, atTwo, unused};
        atOne->MarkUsed(*view);
        atTwo->MarkUsed(*view);
        model->Draw(*view, true, 0, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
        EXPECT_FALSE(atOne->IsUploadedTo(*view)) << category;
        EXPECT_TRUE(atTwo->IsUploadedTo(*view)) << category;
        EXPECT_FALSE(unused->IsUploadedTo(*view)) << category << ": only textures marked used";
    }
    CurrentProject = nullptr;
}

TEST_F(ModelDrawingTest, DrawGroupLightsAGroupAsItsRole) {
    auto model = ReadModel(CubeAndLamp());
    model->ComputeNormals();
    model->Groups[1].Colour = 0x00FF00; // the cube, so that it shows when drawn
    model->LampMask = 0;                // the model's own lamps play no part for a single group
    struct Case {
        ModelGroupType group;
        const char* signal;
        CarLightModels light;
        uint32_t rgb;
    } cases[] = {
        {ModelGroupType::_TrafficLightModel, "_StraightYellowModel", CarLightModels::_NotLightModel,
         0xFFFF00},
        {ModelGroupType::_TrafficLightModel, "_LeftGreenModel", CarLightModels::_NotLightModel, 0x00FF00},
        // A car-light role replaces the signal bit: the red lamp stays dark.
        {ModelGroupType::_TrafficLightModel, "_MainRedModel", CarLightModels::_LeftIndicatorModel, 0x400000},
        {ModelGroupType::_VehicleModel, "_NotSignalModel", CarLightModels::_LeftIndicatorModel, 0xFFFF00},
        {ModelGroupType::_VehicleModel, "_NotSignalModel", CarLightModels::_RightIndicatorModel, 0xFFFF00},
        {ModelGroupType::_VehicleModel, "_NotSignalModel", CarLightModels::_BrakeLightModel, 0xFF0000},
    };
    for (const auto& c : cases) {
        model->ModelGroup = c.group;
        ZvNameToEnum(c.signal, model->Groups[2].SignalType);
        model->Groups[2].CarLightType = c.light;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->DrawGroup(*view, 2);
        EXPECT_EQ(PixelAt(1, 0), c.rgb) << c.signal << " " << static_cast<int>(c.light);
        EXPECT_EQ(PixelAt(-1, 0), 0u) << "the cube is another group";
    }
    // -1 draws the whole model with its own lamps.
    model->ModelGroup = ModelGroupType::_TrafficLightModel;
    model->Groups[2].SignalType = SignalModels::_MainRedModel;
    model->Groups[2].CarLightType = CarLightModels::_NotLightModel;
    model->LampMask = 0x0001;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->DrawGroup(*view, -1);
    EXPECT_EQ(PixelAt(1, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(-1, 0) & 0xFF00FFu, 0u) << "the cube in its own green";
    EXPECT_NE(PixelAt(-1, 0), 0u);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->DrawGroup(*view, 1);
    EXPECT_EQ(PixelAt(1, 0), 0u);
    EXPECT_NE(PixelAt(-1, 0), 0u) << "group 1 alone";
    EXPECT_THROW(model->DrawGroup(*view, 0), ERangeError);
    EXPECT_THROW(model->DrawGroup(*view, 3), ERangeError);
    // A single group must be one of the model's own.
    auto other = ReadModel(CubeAndLamp(), "2.01.00", true);
    EXPECT_THROW(model->Draw(*view, false, 0, {}, {}, true, model->TransparentPolygons, false, nullptr,
                             &other->Groups[1]),
                 EAssertionFailed);
}

namespace {
double terrainQueried[2];
double TerrainAtOne(double x, double z) {
    terrainQueried[0] = x;
    terrainQueried[1] = z;
    return 1.0;
}
} // namespace

TEST_F(ModelDrawingTest, StayOnGroundLiftsTheRootOntoTheTerrain) {
    auto model =
        ReadModel(CubeAndLamp() + " stayOnGround = 1\n hierarchy.size = 1\n"
                                  " hierarchy.movement.size[1] = 2\n"
                                  " hierarchy.movement.ID[1][1] = 1\n hierarchy.movement.action[1][1] = 1\n"
                                  " hierarchy.movement.axisVector[1][1][1] = 1\n"
                                  " hierarchy.movement.axisVector[1][1][3] = 1\n"
                                  " hierarchy.movement.ID[1][2] = 2\n hierarchy.movement.action[1][2] = 1\n"
                                  " hierarchy.movement.axisVector[1][2][2] = 1\n"
                                  " group.hierarchyIndex[1] = 1\n group.hierarchyIndex[2] = 1\n");
    ASSERT_TRUE(model->StayOnGround);
    model->ComputeNormals();
    GroupHierarchyArrayType h;
    CommandArrayType commands;
    KeyCommandType keys;
    model->CopyInstanceState(h, commands, keys);
    h[1].Movements[1].CurrentAmount = 0.25 * std::sqrt(2.0); // 0.25 along x and along z
    h[1].Movements[2].CurrentAmount = 0.5;                   // up
    ModelTerrainHeightAt = &TerrainAtOne;
    // Placed at height 0.25 on ground of height 1: the lift is 1 - (0.25 + 0.5), and the root's own
    // movement adds its 0.5 back, so the lamp (y -0.5..0.5 in the model) ends at 0.25..1.25.
    model->Draw(*view, false, 1, {}, {3, 0.25f, 4, 1}, false, model->TransparentPolygons, false, &h, nullptr);
    ModelTerrainHeightAt = nullptr;
    EXPECT_NEAR(terrainQueried[0], 3.25, 1e-6) << "the ground is taken under the moved root";
    EXPECT_NEAR(terrainQueried[1], 4.25, 1e-6);
    EXPECT_EQ(PixelAt(1.25f, 0.4f), 0xFF0000u);
    EXPECT_EQ(PixelAt(1.25f, 1.1f), 0xFF0000u);
    EXPECT_EQ(PixelAt(1.25f, 0.1f), 0u);
    EXPECT_EQ(PixelAt(1.25f, 1.4f), 0u);
}

// On a wall away from the origin s is the distance along the wall, 4 m at its far end, whatever the
// azimuth of its normal: counted along x from the wall's least x below 45 degrees, along z from its
// least z from 45 to 89 degrees.
TEST_F(ModelDrawingTest, GeneratedSRunsAlongAWallAtAnyAzimuth) {
    struct Case {
        double azimuth;
        float s[3];
    } cases[] = {{30, {4, 4, 0}},
                 {60, {0, 0, 4}},
                 {75, {0, 0, 4}},
                 {88.5, {0, 0, 4}},
                 // Beyond 89 degrees s is x itself.
                 {89.5, {10, 10, float(10 - 4 * std::sin(89.5 * M_PI / 180))}}};
    for (const Case& c : cases) {
        // Corners: the foot (10, 0, 5), above it, and 4 m along the wall, which runs at right angles to a
        // normal c.azimuth degrees from x towards z.
        const double a = c.azimuth * M_PI / 180, x2 = 10 - 4 * std::sin(a), z2 = 5 + 4 * std::cos(a);
        auto model = DrawTexturedTriangle(
            "<10,0,5,10,2,5," + std::to_string(x2) + ",0," + std::to_string(z2) + ">", kScaleXY);
        ASSERT_EQ(model->TransparentPolygons.size(), 2u) << c.azimuth;
        const auto& r = model->TransparentPolygons[1];
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(r.TextureCoordinate[k][0], c.s[k], 1e-3) << c.azimuth << " corner " << k;
        EXPECT_NEAR(r.TextureCoordinate[1][1], 2, 1e-6) << c.azimuth;
    }
}

TEST_F(ModelDrawingTest, AWallAtFortyFiveDegreesTakesItsCoordinateAlongZ) {
    // The wall x + z = 2: at exactly 45 degrees of azimuth s runs along z, divided by cos 45.
    auto model = DrawTexturedTriangle("<0,0,2,2,0,0,0,1,2>", kScaleXY);
    const ZvPointType& n = MeshPolygons(1)[1].Normal;
    ASSERT_EQ(std::fabs(n.x), std::fabs(n.z));
    ASSERT_EQ(model->TransparentPolygons.size(), 2u);
    const auto& r = model->TransparentPolygons[1];
    const float s[3] = {2 / std::cos(static_cast<float>(M_PI / 4)), 0,
                        2 / std::cos(static_cast<float>(M_PI / 4))};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(r.TextureCoordinate[k][0], s[k], 1e-4) << "corner " << k;
    EXPECT_NEAR(r.TextureCoordinate[2][1], 1, 1e-6);
}

TEST_F(ModelDrawingTest, GeneratedCoordinatesOfSlopesByTheirLargestNormalComponent) {
    // Sloped faces (elevation of at least 1 degree): the strictly largest of |nx| and |nz| picks the
    // axis; a tie with |ny| or between them falls to the plan coordinates (x, z).
    struct Case {
        const char* what;
        const char* corners;
        float s[3], t[3];
    } cases[] = {
        {"x largest, normal towards -x", "<0,0,0,0,0,1,1,2,0>", {0, 1, 0}, {0, 0, 2}},
        {"y and z tied", "<0,2,0,1,2,0,0,1,1>", {0, 1, 0}, {0, 0, 1}},
        {"x and z tied above y", "<0,0,0,1,-2,0,0,-2,1>", {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        auto model = DrawTexturedTriangle(c.corners, " group.textureScale[1] = 1\n");
        ASSERT_EQ(model->TransparentPolygons.size(), 2u) << c.what;
        const auto& r = model->TransparentPolygons[1];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.TextureCoordinate[k][0], c.s[k], 1e-5) << c.what << " corner " << k;
            EXPECT_NEAR(r.TextureCoordinate[k][1], c.t[k], 1e-5) << c.what << " corner " << k;
        }
    }
}

TEST_F(ModelDrawingTest, BlackIsTransparentDropsBlackTexelsInTheTexturePasses) {
    auto model = ReadModel(CubeAndLamp());
    model->ComputeNormals();
    // Black on the left half of the picture, blue on the right.
    TBitmap picture;
    picture.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.SetPixel(x, y, x < 4 ? 0xFF000000 : 0xFF0000FF);
    auto texture = TextureClass::CreateFromBitmap(nullptr, picture);
    model->Groups[1].Texture = texture.get();
    model->Groups[1].BlackIsTransparent = true;
    model->LoadTextures(*view);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    for (uint8_t pass : {0, 6}) {
        CurrentRenderPass = pass;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->Draw(*view, false, 1, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
        // On the cube's front s runs with x and repeats: x = -1.2 falls on blue, x = -0.7 on black.
        EXPECT_EQ(PixelAt(-1.2f, 0), 0x0000FFu) << int(pass);
        EXPECT_EQ(PixelAt(-0.7f, 0), 0x808080u)
            << int(pass) << ": the black half lets the background through";
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    }
    CurrentRenderPass = 0;
    model->Groups[1].BlackIsTransparent = false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->Draw(*view, false, 1, {}, {}, true, model->TransparentPolygons, false, nullptr, nullptr);
    EXPECT_EQ(PixelAt(-0.7f, 0), 0u) << "without the flag black is drawn";
    glClearColor(0, 0, 0, 1);
}

TEST_F(ModelDrawingTest, CreaseNormalAveragesTheFacesWithinTheSmoothAngle) {
    // Three faces round vertex 1 at the origin: A flat (normal +z), B tilted 20 degrees from A about
    // the y axis, C folded 90 degrees. With a smooth angle of 30 the vertex is a crease; B's corner
    // there takes B twice (it is among its own faces) and A once, but not C.
    const double h = std::tan(20 * M_PI / 180);
    auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 3\n"
                           " polygonList.vertex[1][1] = <0,0,0,1,0,0,0,1,0>\n"
                           " polygonList.vertex[1][2] = <0,0,0,0,1,0,-1,0," +
                           std::to_string(h) +
                           ">\n polygonList.vertex[1][3] = <0,0,0,0,-1,0,0,0,1>\n"
                           " group.size = 1\n group.polygonIndexOf[1] = 1\n group.transparent[1] = 1\n"
                           " group.smooth[1] = 1\n group.smoothAngle[1] = 30\n");
    model->ComputeNormals();
    ASSERT_FALSE(MeshVertices(1)[1].Smooth);
    model->DrawAt(*view, false, {});
    ASSERT_EQ(model->TransparentPolygons.size(), 4u);
    const ZvPointType& n = model->TransparentPolygons[2].Normal[0];
    const double a = 20 * M_PI / 180, x = 2 * std::sin(a), z = 2 * std::cos(a) + 1, len = std::hypot(x, z);
    EXPECT_NEAR(n.x, x / len, 1e-5);
    EXPECT_NEAR(n.y, 0, 1e-5);
    EXPECT_NEAR(n.z, z / len, 1e-5);

    // A face at exactly the smooth angle counts. Smooth angle 90: C lies exactly 90 degrees from A, and a
    // fourth face D facing -z (180 degrees) makes the vertex a crease; A's corner takes A twice, B and C.
    auto folded = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 4\n"
                            " polygonList.vertex[1][1] = <0,0,0,1,0,0,0,1,0>\n"
                            " polygonList.vertex[1][2] = <0,0,0,0,1,0,-1,0," +
                            std::to_string(h) +
                            ">\n polygonList.vertex[1][3] = <0,0,0,0,-1,0,0,0,1>\n"
                            " polygonList.vertex[1][4] = <0,0,0,-1,0,0,0,1,0>\n"
                            " group.size = 1\n group.polygonIndexOf[1] = 1\n group.transparent[1] = 1\n"
                            " group.smooth[1] = 1\n group.smoothAngle[1] = 90\n");
    folded->ComputeNormals();
    ASSERT_FALSE(MeshVertices(1)[1].Smooth);
    ASSERT_EQ(MeshPolygons(1)[3].Normal.x, -1.0f) << "C's normal exactly -x";
    folded->DrawAt(*view, false, {});
    ASSERT_EQ(folded->TransparentPolygons.size(), 5u);
    const ZvPointType& m = folded->TransparentPolygons[1].Normal[0];
    const double mx = std::sin(a) - 1, mz = 2 + std::cos(a), mlen = std::hypot(mx, mz);
    EXPECT_NEAR(m.x, mx / mlen, 1e-5);
    EXPECT_NEAR(m.y, 0, 1e-5);
    EXPECT_NEAR(m.z, mz / mlen, 1e-5);
}
