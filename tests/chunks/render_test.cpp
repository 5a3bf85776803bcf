// Roads and ground drawn for real on a headless context, read back pixel by pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChunkTestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainTexture.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"
#include "traffic/RoadObstructionClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "tests/support/FlatLitView.h"

namespace {

using namespace chunk_test;

constexpr int W = 200, H = 150;
constexpr double kPixel = 0.25; // metres per pixel

// A verge of 3.5 m, then lines 0.5 m and lanes 3.5 m on both carriageways (8.5 m each).
SectionSpec WideLines() {
    SectionSpec s = DualCarriageway(2, 3.5, "wide lines");
    s.points = {{-12, 0}, {-8.5, 0, 2}, {0, 0, 2}, {8.5, 0}};
    for (const char* side : {"leftDetails", "rightDetails"}) {
        s.extra += std::string("    ") + side + ".width = 8.5\n";
        for (int i : {1, 3, 5})
            s.extra += std::string("    ") + side + ".itemWidth[" + std::to_string(i) + "] = 0.5\n";
    }
    return s;
}

std::string FlatGround() {
    return TerrainText(26, 26, 8, 8, [](double, double) { return 0.0; });
}

struct Rgb {
    int r, g, b;
};
bool Grey(Rgb c) {
    return c.r > 40 && c.r < 150 && std::abs(c.r - c.g) < 15 && std::abs(c.g - c.b) < 15;
}
bool White(Rgb c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}
bool Green(Rgb c) {
    return c.g > 100 && c.r < 60 && c.b < 60;
}
bool Red(Rgb c) {
    return c.r > 150 && c.g < 60 && c.b < 60;
}

class Render : public ChunkTest {
protected:
    void SetUp() override {
        ChunkTest::SetUp();
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = test_support::MakeFlatLitView(W, H);
        DisplaySwitches[_Road] = true;
        grey = test_support::SolidTexture(0xFF606060, 0xFF606060);
        white = test_support::SolidTexture(0xFFFFFFFF, 0xFFFFFFFF);
        green = test_support::SolidTexture(0xFF00B000, 0xFF00B000);
        redAndClear = test_support::SolidTexture(0xFFFF0000, 0xFF000000);
    }
    void TearDown() override {
        DisplaySwitches = {};
        CurrentRenderPass = 0;
        if (view) {
            view->MakeCurrent(false);
            view.reset();
        }
        ChunkTest::TearDown();
    }
    // Three textures over the ground's triangles in a pattern that grouping by texture must not disturb.
    void PaintPattern(TerrainClass& terrain) const {
        const TextureClass* pattern[3] = {green.get(), white.get(), grey.get()};
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j) {
                int32_t k = 0;
                for (PolygonClass* t = terrain.Cell(i, j)->baseTriangles; t; t = t->next, ++k)
                    t->texture = const_cast<TextureClass*>(pattern[(i + 2 * j + k) % 3]);
            }
    }
    // Ground 200 m x 200 m, flat at height 0 unless given (26 vertices a side), under a road from x 20 to 180
    // at z 50, 0.5 m above it.
    ProjectClass& Scene(std::vector<RoadSpec> roads, const SectionSpec& section = WideLines(),
                        const std::string& ground = FlatGround()) {
        for (RoadSpec& r : roads)
            r.startHeight = 0.5;
        ProjectClass& p = Generate(SceneSpec({section}, roads, ground));
        SectionClass& s = *p.Sections(1);
        s.points[1].texture = redAndClear.get();
        s.points[1].transparent = true;
        for (SectionDetailType* d : {&s.leftDetails, &s.rightDetails}) {
            d->itemTextures.assign(6, white.get());
            d->itemTextures[2] = d->itemTextures[4] = grey.get();
        }
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                for (PolygonClass* t = p.terrain->Cell(i, j)->baseTriangles; t; t = t->next)
                    t->texture = green.get();
        p.roadsRebuildPending = true;
        return p;
    }
    // Looking straight down on (cx, cz): pixel column px is x = cx + (px + 0.5 - W / 2) x kPixel, row
    // py (from the top) is z = cz + (py + 0.5 - H / 2) x kPixel.
    void Frame(double cx, double cz, const std::function<void()>& draw) {
        centreX = cx;
        centreZ = cz;
        Orthographic(
            kPixel, 1, [&] { gluLookAt(cx, 500, cz, cx, 0, cz, 0, 0, -1); }, draw);
    }
    // A blue background, depth test and back-face culling; scale metres a pixel.
    void Orthographic(double scale, double nearPlane, const std::function<void()>& look,
                      const std::function<void()>& draw) {
        ASSERT_TRUE(view->MakeCurrent(true));
        test_support::DrawOrthographic(*view, W, H, scale, nearPlane, look, draw);
    }
    Rgb AtRow(double x, double z) const {
        const int px = int(std::floor((x - centreX) / kPixel + W / 2));
        const int row = int(std::floor((z - centreZ) / kPixel + H / 2));
        const std::vector<uint32_t> all = view->Surface()->ReadPixels(0, 0, W, H);
        const uint32_t p = all[size_t(row) * W + size_t(px)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // The middle across and the z range of the strip with that lane number at station k.
    static bool StripAt(const RoadClass& road, int32_t k, int32_t lane, bool left, double& x, double& z) {
        for (const QuadType* q : AllQuads(road))
            if (q->modelIndex == k && q->lane == lane && q->leftCarriageway == left) {
                x = (q->corner1.x + q->corner2.x + q->corner3.x + q->corner4.x) / 4;
                z = (q->corner1.z + q->corner2.z + q->corner3.z + q->corner4.z) / 4;
                return true;
            }
        return false;
    }
    void DrawProject() {
        Frame(100, 50, [&] { project->DrawScene(*view, {}); });
    }
    std::vector<uint32_t> picture() {
        DrawProject();
        return view->Surface()->ReadPixels(0, 0, W, H);
    }
    // The scene from an eye looking at a point, in perspective with the given angle, 1 to 2000 m deep.
    std::vector<uint32_t> Looking(const double (&eye)[3], const double (&at)[3], double angle) {
        EXPECT_TRUE(view->MakeCurrent(true));
        test_support::DrawFrame(
            *view, W, H, [&] { gluPerspective(angle, double(W) / H, 1, 2000); },
            [&] { gluLookAt(eye[0], eye[1], eye[2], at[0], at[1], at[2], 0, 1, 0); },
            [&] { project->DrawScene(*view, {}); });
        return view->Surface()->ReadPixels(0, 0, W, H);
    }
    // A road across hills of side x side points `spacing` apart, their height a sine along x and a cosine
    // along z of the given sizes, painted in a pattern.
    TerrainClass& PatternedHills(int32_t side, double spacing, double alongX, double alongZ) {
        Scene({Straight(20, 50, 180, 50)}, WideLines(),
              TerrainText(side, side, spacing, spacing, [&](double x, double z) {
                  return alongX * std::sin(x / 23) + alongZ * std::cos(z / 17);
              }));
        TerrainClass& terrain = *project->terrain;
        PaintPattern(terrain);
        terrain.NoteGroundChanged();
        return terrain;
    }
    // Pixels not of the blue background.
    static int32_t GroundPixels(const std::vector<uint32_t>& pixels) {
        int32_t ground = 0;
        for (uint32_t p : pixels)
            ground += (p & 0xFFFFFF) != 0x0000FF ? 1 : 0;
        return ground;
    }
    // A triangle with a picking name keeps the whole ground off the lists: the picture `draw` gives, drawn
    // triangle by triangle, with the name on cell (i, j). Fields written directly are noted, as the
    // terrain's own methods note theirs.
    std::vector<uint32_t> oneByOne(const std::function<std::vector<uint32_t>()>& draw, int32_t i = 11,
                                   int32_t j = 5) {
        PolygonClass& named = *project->terrain->Cell(i, j)->baseTriangles;
        named.pickId = 7;
        project->terrain->NoteGroundChanged();
        const std::vector<uint32_t> p = draw();
        named.pickId = 0;
        project->terrain->NoteGroundChanged();
        return p;
    }
    std::vector<uint32_t> oneByOne() {
        return oneByOne([this] { return picture(); });
    }
    // Looking along +x from x0, orthographic, scale metres a pixel, centred on (y, z); whatever lies
    // behind x0 is cut away by the near plane. Returns the pixel at (y, z).
    std::function<Rgb(double, double)> FrameAlongX(double x0, double cy, double cz, double scale) {
        // Up is y; plan z grows to the right of the picture.
        Orthographic(
            scale, 0.01, [&] { gluLookAt(x0, cy, cz, x0 + 1, cy, cz, 0, 1, 0); },
            [&] { project->DrawScene(*view, {}); });
        const std::vector<uint32_t> all = view->Surface()->ReadPixels(0, 0, W, H);
        return [all, cy, cz, scale](double y, double z) {
            const int px = int(std::floor((z - cz) / scale + W / 2));
            const int row = int(std::floor((cy - y) / scale + H / 2));
            const uint32_t p = all[size_t(row) * W + size_t(px)];
            return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        };
    }

    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
    std::unique_ptr<TextureClass> grey, white, green, redAndClear;
    double centreX = 0, centreZ = 0;
};

RoadSpec StraightAcross() {
    RoadSpec r = Straight(20, 50, 180, 50);
    return r;
}

TEST_F(Render, StraightRoadFromAboveShowsLanesLinesAndGround) {
    Scene({StraightAcross()});
    DrawProject();
    const RoadClass& road = Road();
    ASSERT_GT(road.ChunkCount(), 0);
    double x, z;
    ASSERT_TRUE(StripAt(road, 8, 1, true, x, z));
    EXPECT_TRUE(Grey(AtRow(x, z))) << "lane";
    ASSERT_TRUE(StripAt(road, 8, -2, true, x, z));
    EXPECT_TRUE(White(AtRow(x, z))) << "centre line of the left carriageway";
    ASSERT_TRUE(StripAt(road, 8, -1, false, x, z));
    EXPECT_TRUE(White(AtRow(x, z))) << "edge line of the right carriageway";
    EXPECT_TRUE(Green(AtRow(100, 50 + 16))) << "ground beyond the right slope";
    EXPECT_TRUE(Green(AtRow(100, 50 - 16))) << "ground beyond the left slope";
}

TEST_F(Render, AlphaTestedTextureShowsTheGroundThroughItsClearHalf) {
    Scene({StraightAcross()});
    DrawProject();
    const QuadType* verge = nullptr;
    for (const QuadType* q : AllQuads(Road()))
        if (q->alphaTested && q->modelIndex == 8) verge = q;
    ASSERT_TRUE(verge);
    // s runs from 0 at corner1 to -1 at corner2: a quarter across samples s = 0.75 (clear), three
    // quarters samples 0.25 (red).
    auto across = [&](double f) {
        const double x = verge->corner1.x + (verge->corner2.x - verge->corner1.x) * f + 2;
        const double z = verge->corner1.z + (verge->corner2.z - verge->corner1.z) * f;
        return AtRow(x, z);
    };
    EXPECT_TRUE(Green(across(0.25)));
    EXPECT_TRUE(Red(across(0.75)));
}

TEST_F(Render, CurvedRoadFollowsItsArc) {
    RoadSpec curve;
    curve.name = "curve";
    curve.points = {{60, 20, 40, 0}, {140, 20, 40, 0, "TurningPointCClass"}, {140, 100, 40, 0}};
    Scene({curve});
    // Look at the middle of the arc: centre (100, 60), radius 40, the arc's middle at (128.3, 31.7).
    Frame(120, 40, [&] { project->DrawScene(*view, {}); });
    double x, z;
    const RoadClass& road = Road();
    int32_t middle = road.ModelCount() / 2;
    ASSERT_TRUE(StripAt(road, middle, 2, true, x, z));
    EXPECT_TRUE(Grey(AtRow(x, z))) << x << " " << z;
    const double r = std::hypot(x - 100, z - 60);
    EXPECT_NEAR(r, 40, 12) << "a lane lies within a carriageway of the arc";
    EXPECT_TRUE(Green(AtRow(100 + 12, 60 - 12))) << "inside the bend";
}

TEST_F(Render, StaleListRecompilesIntoTheSameName) {
    Scene({StraightAcross()});
    DrawProject();
    RoadClass& road = Road();
    RoadChunkClass& chunk = *road.chunks[2];
    const int32_t name = chunk.displayList;
    ASSERT_GT(name, 0);
    double x, z;
    ASSERT_TRUE(StripAt(road, chunk.firstModel, 1, true, x, z));
    ASSERT_TRUE(Grey(AtRow(x, z)));
    for (size_t i = 1; i < chunk.quads.size(); ++i) {
        chunk.quads[i].texture = nullptr;
        chunk.quads[i].colour = 0x0000FF;
    }
    DrawProject();
    EXPECT_TRUE(Grey(AtRow(x, z))) << "the compiled list still draws the old surface";
    std::vector<int32_t> names;
    for (int32_t i = 1; i <= road.ChunkCount(); ++i)
        names.push_back(road.chunks[size_t(i)]->displayList);
    road.InvalidateDisplayLists();
    for (int32_t i = 1; i <= road.ChunkCount(); ++i)
        EXPECT_EQ(road.chunks[size_t(i)]->displayList, -names[size_t(i - 1)]) << "chunk " << i;
    EXPECT_EQ(chunk.displayList, -name);
    DrawProject();
    EXPECT_EQ(chunk.displayList, name);
    EXPECT_TRUE(Red(AtRow(x, z)));
}

// A view that makes a new context leaves the chunks' lists behind with the old one: the chunks draw
// their lists anew in the new context rather than call names it does not hold.
TEST_F(Render, ListsAreMadeAgainInANewContext) {
    Scene({StraightAcross()});
    DrawProject();
    RoadClass& road = Road();
    RoadChunkClass& chunk = *road.chunks[2];
    ASSERT_GT(chunk.displayList, 0);
    const uint64_t first = view->ContextId();
    EXPECT_EQ(chunk.listContext, first);
    double x, z;
    ASSERT_TRUE(StripAt(road, chunk.firstModel, 1, true, x, z));
    ASSERT_TRUE(Grey(AtRow(x, z)));
    view->MakeCurrent(false);
    view.reset();
    view = test_support::MakeFlatLitView(W, H);
    ASSERT_NE(view->ContextId(), first);
    DrawProject();
    EXPECT_EQ(chunk.listContext, view->ContextId());
    EXPECT_TRUE(Grey(AtRow(x, z)));
}

// Picking through the frame: the chunk answers with its name, and a stale list is not made again from
// what selection draws.
TEST_F(Render, SelectionDrawsWithoutTheListAndNamesTheChunk) {
    Scene({StraightAcross()});
    DrawProject();
    RoadChunkClass& chunk = *Road().chunks[2];
    const int32_t list = chunk.displayList;
    ASSERT_GT(list, 0);
    chunk.InvalidateDisplayList();
    std::vector<GLuint> buffer(4096);
    GLint hits = 0;
    Frame(100, 50, [&] {
        glSelectBuffer(GLsizei(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0);
        ProjectClass::FrameStateType state;
        state.mode = GL_SELECT;
        project->DrawScene(*view, state);
        hits = glRenderMode(GL_RENDER);
    });
    ASSERT_GT(hits, 0);
    ASSERT_GT(chunk.pickName, 0);
    std::vector<GLuint> names;
    for (size_t at = 0, h = 0; h < size_t(hits) && at + 3 <= buffer.size(); ++h) {
        const GLuint count = buffer[at];
        names.insert(names.end(), buffer.begin() + long(at) + 3, buffer.begin() + long(at + 3 + count));
        at += 3 + count;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), GLuint(chunk.pickName)), names.end());
    EXPECT_EQ(chunk.displayList, -list) << "still stale, for the next ordinary frame";
    DrawProject();
    EXPECT_EQ(chunk.displayList, list);
}

// What follows a chunk is drawn one-sided, culled and (but in selection) without alpha test, with the
// depth function and blending it found, whether or not the chunk has polygons or decals of its own, and
// whatever the drawing before it left.
TEST_F(Render, AChunkLeavesTheStateWhatFollowsIsDrawnIn) {
    Scene({StraightAcross()});
    DrawProject();
    RoadChunkClass& chunk = *Road().chunks[2];
    const TessellateArrayType own = chunk.polygons;
    ASSERT_GT(own.size(), 1u);
    QuadArrayType decal(1);
    decal.push_back(chunk.quads[1]);
    decal[1].texture = redAndClear.get();
    // None of the chunk's own quads turns the alpha test on and off.
    const QuadArrayType quads = chunk.quads;
    for (size_t i = 1; i < chunk.quads.size(); ++i)
        chunk.quads[i].alphaTested = false;
    for (int mode : {GL_RENDER, GL_SELECT})
        for (bool withPolygons : {false, true})
            for (bool withDecal : {false, true}) {
                SCOPED_TRACE(testing::Message() << mode << withPolygons << withDecal);
                if (!withPolygons) chunk.polygons.resize(1);
                chunk.decals = withDecal ? decal : QuadArrayType(1);
                chunk.InvalidateDisplayList();
                GLint twoSide = 1, depthFunc = 0;
                GLboolean culling = GL_FALSE, alphaTest = GL_TRUE, blend = GL_FALSE;
                Frame(100, 50, [&] {
                    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
                    glDisable(GL_CULL_FACE);
                    glEnable(GL_ALPHA_TEST);
                    glDepthFunc(GL_LEQUAL);
                    glEnable(GL_BLEND);
                    chunk.Draw(*view, mode);
                    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
                    culling = glIsEnabled(GL_CULL_FACE);
                    alphaTest = glIsEnabled(GL_ALPHA_TEST);
                    blend = glIsEnabled(GL_BLEND);
                    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
                    glDisable(GL_BLEND);
                    glDepthFunc(GL_LESS);
                });
                EXPECT_EQ(twoSide, 0);
                EXPECT_EQ(culling, GL_TRUE);
                // Only the decals' pass, which selection leaves out, turns the alpha test off.
                EXPECT_EQ(alphaTest, mode == GL_RENDER ? GL_FALSE : GL_TRUE);
                EXPECT_EQ(blend, GL_TRUE);
                EXPECT_EQ(depthFunc, GL_LEQUAL);
                chunk.polygons = own;
            }
    chunk.decals.resize(1);
    chunk.quads = quads;
    chunk.InvalidateDisplayList();
}

// A chunk with a single decal draws it, over the lane it lies on.
TEST_F(Render, AChunkDrawsItsOnlyDecal) {
    Scene({StraightAcross()});
    DrawProject();
    RoadChunkClass& chunk = *Road().chunks[2];
    size_t k = 1;
    while (k + 1 < chunk.quads.size() && chunk.quads[k].texture != grey.get())
        ++k;
    QuadArrayType decal(1);
    decal.push_back(chunk.quads[k]);
    decal[1].texture = green.get();
    const QuadType& q = decal[1];
    const double cx = (q.corner1.x + q.corner2.x + q.corner3.x + q.corner4.x) / 4,
                 cz = (q.corner1.z + q.corner2.z + q.corner3.z + q.corner4.z) / 4;
    for (bool withDecal : {false, true}) {
        chunk.decals = withDecal ? decal : QuadArrayType(1);
        chunk.InvalidateDisplayList();
        Frame(cx, cz, [&] { chunk.Draw(*view, GL_RENDER); });
        int32_t greenPixels = 0;
        for (uint32_t p : view->Surface()->ReadPixels(0, 0, W, H))
            greenPixels += Green(Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
        if (withDecal)
            EXPECT_GT(greenPixels, 100);
        else
            EXPECT_EQ(greenPixels, 0);
    }
    chunk.decals.resize(1);
    chunk.InvalidateDisplayList();
}

TEST_F(Render, ObstructedLaneIsLeftOutAndItsEdgesHandedOverOnce) {
    Scene({StraightAcross()});
    RoadClass& road = Road();
    auto* o = new RoadObstructionClass(&road);
    road.obstructions->Add(o);
    o->StartObstruction = 75;
    o->EndObstruction = 115;
    o->lanesBuilt = true;
    o->blockedLanes.left[1 + 12] = true;
    DrawProject();
    double x, z;
    ASSERT_TRUE(StripAt(road, 9, 1, true, x, z)); // 80 to 90 m: inside
    EXPECT_TRUE(Green(AtRow(x, z))) << "the closed lane shows the ground";
    ASSERT_TRUE(StripAt(road, 7, 1, true, x, z)); // 60 to 70 m: before it
    EXPECT_TRUE(Grey(AtRow(x, z)));
    ASSERT_TRUE(StripAt(road, 9, 2, true, x, z));
    EXPECT_TRUE(Grey(AtRow(x, z))) << "an open lane stays";
    const size_t edges = o->coveredEdges.size();
    EXPECT_GT(edges, 1u);
    EXPECT_GT(o->firstCoveredModel, 0);
    // Drawing in immediate mode again and again hands over nothing new.
    CurrentRenderPass = 1;
    for (int k = 0; k < 3; ++k)
        DrawProject();
    EXPECT_EQ(o->coveredEdges.size(), edges);
    // Marking the road's lists stale drops them; the next compile hands them over afresh.
    road.InvalidateDisplayLists();
    EXPECT_EQ(o->coveredEdges.size(), 1u);
    CurrentRenderPass = 0;
    DrawProject();
    EXPECT_EQ(o->coveredEdges.size(), edges);
}

TEST_F(Render, CoveredGroundIsLeftOutWhileRoadsAreShown) {
    Scene({});
    PolygonClass* t = project->terrain->Cell(13, 7)->baseTriangles;
    t->InitFaces();
    t->faces[1]->covered = true;
    t->hasCoveredFaces = true;
    const ZvPointType c = t->Centre();
    DrawProject();
    EXPECT_FALSE(Green(AtRow(c.x, c.z))) << "covered";
    DisplaySwitches[_Road] = false;
    DrawProject();
    EXPECT_TRUE(Green(AtRow(c.x, c.z))) << "drawn whole without roads";
}

TEST_F(Render, HiddenBaseCellDrawsNothing) {
    Scene({});
    TerrainGridClass* cell = project->terrain->Cell(13, 7);
    cell->hideBase = true;
    const ZvPointType c = cell->baseTriangles->Centre();
    DrawProject();
    EXPECT_FALSE(Green(AtRow(c.x, c.z)));
    EXPECT_TRUE(Green(AtRow(c.x + 12, c.z)));
}

TEST_F(Render, TransparentGroundIsBlendedOverTheBackground) {
    Scene({});
    DisplaySwitches[_TransparentGround] = true;
    DrawProject();
    const Rgb c = AtRow(100, 50);
    EXPECT_GT(c.b, 20) << "the blue background shows through";
    EXPECT_GT(c.g, 80) << "the ground is drawn";
}

TEST_F(Render, TunnelPortalFillsTheCutUpToTheGround) {
    // A ridge along z 20 m above the road at x = 100; the tunnel from x = 60 to 140 is covered from
    // about x = 74 (ground 7 m up, 1 m above the roof) to x = 126.
    // Walls 4 m high just inside the road's edges and a roof rising to 6 m; the portal takes the arch
    // without the profile's last point, the foot of the right wall.
    SectionSpec section = DualCarriageway();
    section.extra = "    cuttingAngle = 45\n    bankingAngle = 45\n    tunnelPoints.size = 5\n"
                    "    tunnelPoints.point[1][1] = -4.8\n    tunnelPoints.point[2][1] = -4.8\n"
                    "    tunnelPoints.point[2][2] = 4\n    tunnelPoints.point[3][2] = 6\n"
                    "    tunnelPoints.point[4][1] = 4.8\n    tunnelPoints.point[4][2] = 4\n"
                    "    tunnelPoints.point[5][1] = 4.8\n";
    RoadSpec road = Straight(20, 50, 180, 50);
    road.startHeight = 0;
    road.things.push_back(ThingSpec{1, 40, 80, 0, ""});
    Generate(SceneSpec({section}, {road}, TerrainText(51, 26, 4, 4, [](double x, double) {
                           return std::max(0.0, 20 - 0.5 * std::fabs(x - 100));
                       })));
    SectionClass& s = *project->Sections(1);
    s.leftCuttingColour = 0x0000FF; // red
    for (int32_t i = 1; i < GridSizeX; ++i)
        for (int32_t j = 1; j < GridSizeZ; ++j)
            for (PolygonClass* t = project->terrain->Cell(i, j)->baseTriangles; t; t = t->next)
                t->texture = green.get();
    Road().BuildChunks();
    int32_t covers = 0;
    for (int32_t i = 1; i <= Road().ModelCount() && !covers; ++i)
        if (Road().models[size_t(i)].flags & _rmTunnelCovers) covers = i;
    ASSERT_GT(covers, 0);
    const double portalX = Road().models[size_t(covers)].points[1].x;
    const double ground = std::max(0.0, 20 - 0.5 * std::fabs(portalX - 100));
    ASSERT_GT(ground, 6.5);
    // Two centimetres in front of the portal, where the ground is a centimetre lower than at the portal:
    // every ray 5 cm or more under the ground line starts inside the hill and meets the portal first.
    const auto at = FrameAlongX(portalX - 0.02, 4, 50, 0.08);
    for (double z : {45.05, 45.3, 46.5, 53.5, 54.7, 54.95})
        for (double below : {0.05, 0.3, 0.6})
            EXPECT_TRUE(Red(at(ground - below, z)))
                << "portal at z " << z << ", " << below << " m under the ground";
    EXPECT_TRUE(Red(at(ground - 1.5, 47))) << "above the arch";
    EXPECT_FALSE(Red(at(2, 50))) << "the tunnel's opening";
    EXPECT_FALSE(Red(at(3.5, 46))) << "the tunnel's opening by its wall";
    EXPECT_FALSE(Red(at(ground + 0.3, 48))) << "the hill above";
}

TEST(GroundTexture, CoordinatesRepeatEveryTenCells) {
    const double savedX = gridDeltaX, savedZ = gridDeltaZ;
    gridDeltaX = gridDeltaZ = 10;
    VertexType v[3];
    v[0].position = ZvPointType{120, 0, 50, 1};
    v[1].position = ZvPointType{130, 0, 50, 1};
    v[2].position = ZvPointType{130, 0, 60, 1};
    PolygonClass t(0);
    for (size_t k = 0; k < 3; ++k)
        t.corners[k] = &v[k];
    const PolygonClass::DrawVertexType r[3] = {{v[0].position, {}}, {v[1].position, {}}, {v[2].position, {}}};
    float u[3], w[3];
    t.TextureCoords(r, false, u, w);
    // Tile 1 along x (cells 10..19), tile 0 along z: neither clamped nor flipped.
    EXPECT_FLOAT_EQ(u[0], 0.2f);
    EXPECT_FLOAT_EQ(u[1], 0.3f);
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[2], 0.6f);
    // A tile overlay clamps and flips.
    t.hasOverlay = true;
    t.TextureCoords(r, true, u, w);
    EXPECT_FLOAT_EQ(u[0], 0.2f);
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[2], 0.4f);
    gridDeltaX = savedX;
    gridDeltaZ = savedZ;
}

TEST_F(Render, InspectRenderWritesAPictureOfTheRoadOnTheGround) {
    Scene({StraightAcross()});
    // The same scene as a file, drawn by the tool.
    test_support::TempFolder folder;
    const std::string scene = folder.Path() + "/scene.rd";
    RoadSpec road = StraightAcross();
    road.startHeight = 0.5;
    std::ofstream(scene) << SceneText(SceneSpec({WideLines()}, {road}, FlatGround()));
    const std::string out = folder.Path() + "/frame.png";
    const test_support::InspectResult r = test_support::RunInspect(
        "render " + scene + " " + out + " --size 160x120 --eye 100,120,50.1 --at 100,0,50");
    ASSERT_EQ(r.status, 0) << r.out;
    TBitmap picture;
    picture.LoadFromFile(out);
    ASSERT_EQ(picture.Width(), 160);
    ASSERT_EQ(picture.Height(), 120);
    // Untextured: the carriageway is black, the ground in the ground's colour; the middle column
    // runs from the ground across the road and back.
    int dark = 0, other = 0;
    for (int y = 0; y < 120; ++y) {
        const uint32_t p = picture.Pixel(80, y);
        const int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
        (sum < 30 ? dark : other)++;
    }
    EXPECT_GT(dark, 5) << "road";
    EXPECT_GT(other, 5) << "ground";
    const test_support::InspectResult bad =
        test_support::RunInspect("render " + scene + " " + out + " --size 0x5");
    EXPECT_EQ(bad.status, 2);
}

// The ground's lists draw what the triangles drew one by one (a triangle with a picking name keeps the
// whole ground on that path), and an edit after a listed frame shows in the next one.
TEST_F(Render, GroundListsDrawWhatTheTrianglesDrawAndFollowEdits) {
    Scene({Straight(20, 50, 180, 50)});
    TerrainClass& terrain = *project->terrain;
    PaintPattern(terrain);
    // Normals that light each vertex differently.
    for (int32_t i = 1; i <= GridSizeX; ++i)
        for (int32_t j = 1; j <= GridSizeZ; ++j) {
            const float a = float(i * 0.7 + j * 1.3);
            terrain.Vertex(i, j).normal = ZvPointType{0.3f * std::sin(a), 1, 0.3f * std::cos(a), 0};
        }
    const std::vector<uint32_t> listed = picture();
    EXPECT_EQ(listed, oneByOne());
    EXPECT_EQ(listed, picture()) << "drawn again from the lists";

    // In view beside the road: a texture, a vertex's normal and a face under the road.
    TerrainGridClass& cell = *terrain.Cell(12, 5);
    cell.baseTriangles->texture = green.get();
    cell.baseTriangles->next->texture = green.get();
    terrain.Vertex(13, 5).normal = ZvPointType{0.9f, 0.2f, 0, 0};
    PolygonClass* under = terrain.Cell(13, 7)->baseTriangles;
    for (size_t k = 1; k < under->faces.size(); ++k)
        if (under->faces[k]) under->faces[k]->covered = false;
    terrain.NoteGroundChanged();
    const std::vector<uint32_t> edited = picture();
    EXPECT_NE(edited, listed);
    EXPECT_EQ(edited, oneByOne());
}

// A frame without edits takes no block's digest again; an edit through the program's own paths (raising
// selected vertices, painting a texture by the rules) shows in the next frame as the triangles draw it.
TEST_F(Render, GroundListsFollowTheProgramsEditsAndHashNothingBetween) {
    Scene({Straight(20, 50, 180, 50)});
    TerrainClass& terrain = *project->terrain;
    terrain.Vertex(12, 6).selection = 1;
    terrain.Vertex(13, 6).selection = 1;
    const std::vector<uint32_t> before = picture();
    EXPECT_GT(terrain.groundLists.BlocksCheckedLastFrame(), 0);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(terrain.groundLists.BlocksCheckedLastFrame(), 0);

    project->RaiseTerrain(true, 8);
    const std::vector<uint32_t> raised = picture();
    EXPECT_GT(terrain.groundLists.BlocksCheckedLastFrame(), 0);
    EXPECT_NE(raised, before);
    EXPECT_EQ(raised, oneByOne());
    // The frame after the named one checks its blocks again, the next one none.
    EXPECT_EQ(picture(), raised);
    EXPECT_EQ(picture(), raised);
    EXPECT_EQ(terrain.groundLists.BlocksCheckedLastFrame(), 0);

    // Every triangle that the rules give a texture gets the grey one.
    terrain.textureRules->rules.resize(2);
    terrain.textureRules->rules[1] = TerrainTextureRuleType{};
    terrain.textureRules->rules[1].texture = grey.get();
    terrain.textureRules->rules[1].height = -1000000;
    terrain.AssignPolygonTextures(nullptr, 0);
    const std::vector<uint32_t> painted = picture();
    EXPECT_NE(painted, raised);
    EXPECT_EQ(painted, oneByOne());
}

// A frame that the lists draw sorts no triangle into batches, and a texture that nothing has put into
// the context yet is uploaded before a list names it: the picture is the one drawn triangle by triangle.
TEST_F(Render, GroundListsUploadANewTextureAndLeaveTheBatchesEmpty) {
    Scene({Straight(20, 50, 180, 50)});
    TerrainClass& terrain = *project->terrain;
    const std::vector<uint32_t> before = picture();
    EXPECT_EQ(terrain.BatchCount(), 0);

    const std::unique_ptr<TextureClass> blue = test_support::SolidTexture(0xFF2040E0, 0xFF2040E0);
    for (int32_t i = 11; i <= 13; ++i)
        for (PolygonClass* t = terrain.Cell(i, 5)->baseTriangles; t; t = t->next)
            t->texture = blue.get();
    terrain.NoteGroundChanged();
    ASSERT_FALSE(blue->IsUploadedTo(*view));
    const std::vector<uint32_t> listed = picture();
    EXPECT_EQ(terrain.BatchCount(), 0);
    EXPECT_TRUE(blue->IsUploadedTo(*view));
    EXPECT_NE(listed, before);

    EXPECT_EQ(oneByOne(), listed);
    EXPECT_GT(terrain.BatchCount(), 0);
    EXPECT_EQ(picture(), listed);
    // The texture goes before the scene.
    for (int32_t i = 11; i <= 13; ++i)
        for (PolygonClass* t = terrain.Cell(i, 5)->baseTriangles; t; t = t->next)
            t->texture = green.get();
    terrain.NoteGroundChanged();
}

// A block of the lists whose other cells are hidden is still drawn for the cells it shows: its last rows
// and, apart, its last columns.
TEST_F(Render, GroundListsDrawABlockThatShowsOnlyItsLastRowsOrColumns) {
    // 8 m cells: rows (columns) 9 and 10 of the first block lie from 64 to 80 m.
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        Scene({});
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                project->terrain->Cell(i, j)->hideBase = (rows ? j : i) <= 8;
        project->terrain->NoteGroundChanged();
        Frame(70, 66, [&] { project->DrawScene(*view, {}); });
        EXPECT_TRUE(Green(AtRow(70, 70)));
        EXPECT_TRUE(Green(AtRow(rows ? 60 : 70, rows ? 70 : 60))) << "the next cell along the block's edge";
        EXPECT_FALSE(Green(AtRow(rows ? 70 : 60, rows ? 60 : 70))) << "hidden";
    }
}

// A second view has a context of its own, where the first view's lists are not called: the ground is
// drawn there as in the first.
TEST_F(Render, ASecondViewDrawsTheGroundTheFirstViewsListsHold) {
    Scene({});
    // Textures in a pattern, so that the picture is more than one colour.
    const TextureClass* pattern[2] = {green.get(), grey.get()};
    for (int32_t i = 1; i < GridSizeX; ++i)
        for (int32_t j = 1; j < GridSizeZ; ++j)
            project->terrain->Cell(i, j)->baseTriangles->texture =
                const_cast<TextureClass*>(pattern[(i + j) % 2]);
    project->terrain->NoteGroundChanged();
    const std::vector<uint32_t> first = picture();
    std::unique_ptr<TZvOpenGL> second = test_support::MakeFlatLitView(W, H);
    std::swap(view, second);
    const std::vector<uint32_t> other = picture();
    std::swap(view, second);
    second->MakeCurrent(false);
    second.reset();
    EXPECT_EQ(other, first);
    EXPECT_EQ(picture(), first) << "the first view's lists draw again";
}

// The ground's lists go with the ground: at the project's end they are freed in the main view's context.
TEST_F(Render, TheGroundsListsGoWithTheGround) {
    Scene({});
    // The main view, as the program's view is, until the test ends.
    struct MainView {
        explicit MainView(TZvOpenGL* v) { TextureMainView = v; }
        ~MainView() { TextureMainView = nullptr; }
    } mainView(view.get());
    const auto lists = [&] {
        EXPECT_TRUE(view->MakeCurrent(true));
        int n = 0;
        for (GLuint name = 1; name <= 10000; ++name)
            n += glIsList(name) ? 1 : 0;
        return n;
    };
    const int before = lists();
    DrawProject();
    EXPECT_GT(lists(), before) << "the ground is drawn from lists";
    view->MakeCurrent(false);
    CurrentProject = nullptr;
    project.reset();
    EXPECT_EQ(lists(), before);
}

// The main view made again (a new pixel format makes a new context; the old one takes its lists along)
// draws the ground from lists of its own, as the triangles draw it.
TEST_F(Render, GroundListsMoveWithTheMainViewToItsNewContext) {
    Scene({Straight(20, 50, 180, 50)});
    TerrainClass& terrain = *project->terrain;
    struct MainView {
        explicit MainView(TZvOpenGL* v) { TextureMainView = v; }
        ~MainView() { TextureMainView = nullptr; }
    } mainView(view.get());
    picture();
    ASSERT_EQ(terrain.BatchCount(), 0);
    view->MakeCurrent(false);
    view = test_support::MakeFlatLitView(W, H);
    TextureMainView = view.get();
    const std::vector<uint32_t> listed = picture();
    EXPECT_EQ(terrain.BatchCount(), 0);
    EXPECT_GT(terrain.groundLists.BlocksCheckedLastFrame(), 0);
    EXPECT_EQ(listed, oneByOne());
}

// The lists' blocks are culled whole, by a sphere round their cells' spheres, and the cells are walked only
// for a frame that sorts triangles: from eyes on and beside hilly ground, looking across it, along it and
// out of it (blocks behind the eye, beside the view and cut by the near plane), the picture is the one
// drawn triangle by triangle.
TEST_F(Render, GroundListsCulledByBlockDrawWhatTheWalkedCellsDraw) {
    TerrainClass& terrain = PatternedHills(26, 8, 6, 4);
    struct Look {
        double eye[3], at[3], angle;
        bool allBlocks;
    };
    const Look looks[] = {
        {{100, 150, 300}, {100, 0, 100}, 40, true}, // the whole ground from beyond its edge
        {{10, 12, 10}, {200, 0, 200}, 30, false},   // from a corner along the diagonal
        {{190, 8, 100}, {0, 4, 130}, 20, false},    // low, across, narrow
        {{100, 4, 100}, {100, 3, 0}, 60, false},    // from the middle, the near plane through blocks
        {{-50, 30, 60}, {40, 0, 60}, 25, false},    // from outside, seeing one side
        {{100, 80, 100}, {100, 0, 99}, 50, false},  // straight down on the middle
    };
    int32_t allBlocks = 0;
    for (const Look& l : looks) {
        SCOPED_TRACE(l.eye[0]);
        auto draw = [&] { return Looking(l.eye, l.at, l.angle); };
        const std::vector<uint32_t> listed = draw();
        EXPECT_EQ(terrain.VisibleCellCount(), 0) << "no cell walked";
        EXPECT_EQ(terrain.BatchCount(), 0);
        const int32_t blocks = terrain.groundLists.VisibleBlockCount();
        if (l.allBlocks)
            allBlocks = blocks;
        else
            EXPECT_LT(blocks, allBlocks) << "blocks out of view are left out";
        const std::vector<uint32_t> walked = oneByOne(draw);
        EXPECT_GT(terrain.VisibleCellCount(), 0);
        EXPECT_GT(GroundPixels(listed), W * H / 10) << "ground in view";
        EXPECT_EQ(listed, walked);
    }
    EXPECT_EQ(allBlocks, 9);
}

// A block's sphere holds its cells' spheres however far up they reach: the top of a ramp that climbs
// 320 m across one block, and a spike raised on the corner of a block after a first frame (by the editor's
// raise, which takes the culling bounds again), each seen from above and beside, are drawn from the lists
// as the walked cells draw them.
TEST_F(Render, GroundListsCullNoBlockWhoseHighCellsAreInView) {
    TerrainClass* terrain = nullptr;
    const auto draw = [&](const double(&eye)[3], const double(&at)[3]) { return Looking(eye, at, 20); };
    const auto expectListedAsWalked = [&](const double(&eye)[3], const double(&at)[3]) {
        const std::vector<uint32_t> listed = draw(eye, at);
        EXPECT_EQ(terrain->VisibleCellCount(), 0) << "no cell walked";
        const std::vector<uint32_t> walked = oneByOne([&] { return draw(eye, at); }, 2, 20);
        EXPECT_GT(GroundPixels(walked), 500) << "the high ground in view";
        EXPECT_EQ(listed, walked);
    };

    // The first block's cells climb from 0 to 320 m along x.
    Scene({}, WideLines(),
          TerrainText(26, 26, 8, 8, [](double x, double z) { return x <= 80 && z <= 80 ? 4 * x : 0.0; }));
    terrain = project->terrain.get();
    expectListedAsWalked({76, 340, -40}, {76, 300, 40});

    // Flat ground, and then a spike of 300 m at (80, 80), where four blocks meet: of the fifth block only
    // its corner cell rises.
    Scene({});
    terrain = project->terrain.get();
    const double eye[3] = {140, 160, 140}, at[3] = {80, 150, 80};
    draw(eye, at);
    terrain->Vertex(11, 11).selection = 1;
    project->RaiseTerrain(true, 300);
    expectListedAsWalked(eye, at);
}

// A ground of hundreds of blocks is handed to the driver in parts: from above beyond its edge and from a
// corner along it, the picture is the one drawn triangle by triangle.
TEST_F(Render, GroundListsHandedOverInPartsDrawWhatTheWalkedCellsDraw) {
    TerrainClass& terrain = PatternedHills(226, 1, 2, 1.5);
    struct Look {
        double eye[3], at[3], angle;
        int32_t parts;
    };
    const Look looks[] = {
        {{112, 260, 330}, {112, 0, 112}, 45, 4}, // all 23 x 23 blocks
        {{2, 15, 2}, {200, 0, 200}, 35, 2},      // from a corner along the diagonal
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.eye[0]);
        auto draw = [&] { return Looking(l.eye, l.at, l.angle); };
        const std::vector<uint32_t> listed = draw();
        EXPECT_EQ(terrain.VisibleCellCount(), 0) << "no cell walked";
        EXPECT_GE(terrain.groundLists.PartsLastFrame(), l.parts);
        // The named cell lies on the diagonal: in view from both eyes.
        const std::vector<uint32_t> walked = oneByOne(draw, 30, 30);
        EXPECT_EQ(terrain.groundLists.PartsLastFrame(), 0);
        EXPECT_GT(GroundPixels(listed), W * H / 4) << "ground in view";
        EXPECT_EQ(listed, walked);
    }
}

// A chunk's textures are checked once while nothing they depend on changes; a texture that gives up its
// name, a section that takes a new texture, and a new context are each seen in the next frame.
TEST_F(Render, ChunkTexturesAreCheckedAgainOnlyAfterAChange) {
    Scene({StraightAcross()});
    const std::vector<uint32_t> first = picture();
    // The ground's own uploads in the first frame count as a change.
    EXPECT_EQ(picture(), first);
    EXPECT_EQ(picture(), first);
    EXPECT_EQ(project->drawnTexturesChecked, 0) << "nothing changed";

    grey->ReleaseGLTexture(*view);
    ASSERT_FALSE(grey->IsUploadedTo(*view));
    picture();
    EXPECT_GT(project->drawnTexturesChecked, 0);
    EXPECT_TRUE(grey->IsUploadedTo(*view)) << "released";

    const std::unique_ptr<TextureClass> blue = test_support::SolidTexture(0xFF2040E0);
    SectionClass& section = *project->Sections(1);
    for (SectionDetailType* d : {&section.leftDetails, &section.rightDetails})
        d->itemTextures[2] = d->itemTextures[4] = blue.get();
    project->roadsRebuildPending = true;
    const std::vector<uint32_t> blueLines = picture();
    EXPECT_TRUE(blue->IsUploadedTo(*view)) << "a section's new texture";
    EXPECT_NE(blueLines, first);
    EXPECT_EQ(picture(), blueLines);
    EXPECT_EQ(project->drawnTexturesChecked, 0);

    view->MakeCurrent(false);
    view = test_support::MakeFlatLitView(W, H);
    EXPECT_EQ(picture(), blueLines) << "a new context";
    EXPECT_TRUE(blue->IsUploadedTo(*view));
    EXPECT_TRUE(white->IsUploadedTo(*view));
    // The section's textures go before the scene.
    for (SectionDetailType* d : {&section.leftDetails, &section.rightDetails})
        d->itemTextures[2] = d->itemTextures[4] = grey.get();
    project->roadsRebuildPending = true;
    picture();
}

// Every cell is drawn, whatever the ground's size: one under 25 cells a side, and one whose last cells lie
// beyond its last whole block of 25. From above the whole ground each cell shows; from eyes that see the
// last cells at the edge of a block, the lists draw what the triangles draw one by one.
TEST_F(Render, EveryCellOfGroundsOfAnySizeIsDrawnInEveryView) {
    for (const int32_t side : {10, 33}) {
        SCOPED_TRACE(side);
        Scene({}, WideLines(), TerrainText(side, side, 8, 8, [](double, double) { return 0.0; }));
        TerrainClass& terrain = *project->terrain;
        PaintPattern(terrain);
        terrain.NoteGroundChanged();
        const double extent = (side - 1) * 8.0, scale = extent / (H - 10);
        auto fromAbove = [&] {
            Orthographic(
                scale, 1,
                [&] { gluLookAt(extent / 2, 500, extent / 2, extent / 2, 0, extent / 2, 0, 0, -1); },
                [&] { project->DrawScene(*view, {}); });
            return view->Surface()->ReadPixels(0, 0, W, H);
        };
        const std::vector<uint32_t> listed = fromAbove();
        // The named cell lies in a block of the lists that every look sees.
        const int32_t named = side - 8;
        const std::vector<uint32_t> walked = oneByOne(fromAbove, named, named);
        int32_t missing = 0;
        std::string first;
        for (int32_t i = 1; i < side; ++i)
            for (int32_t j = 1; j < side; ++j) {
                const double x = (i - 0.5) * 8, z = (j - 0.5) * 8;
                const int px = int(std::floor((x - extent / 2) / scale + W / 2));
                const int row = int(std::floor((z - extent / 2) / scale + H / 2));
                const size_t at = size_t(row) * W + size_t(px);
                if ((listed[at] & 0xFFFFFF) != 0x0000FF && (walked[at] & 0xFFFFFF) != 0x0000FF) continue;
                if (missing++ == 0) first = "cell " + std::to_string(i) + ", " + std::to_string(j);
            }
        EXPECT_EQ(missing, 0) << "cells not drawn, the first " << first;
        EXPECT_EQ(listed, walked);
        struct Look {
            double eye[3], at[3], angle;
        };
        const Look looks[] = {
            {{extent + 30, 25, extent + 30}, {extent - 40, 0, extent - 40}, 40}, // onto the last cells
            {{extent - 36, 6, -20}, {extent - 36, 0, extent}, 50},               // along the last columns
            {{-20, 6, extent - 36}, {extent, 0, extent - 36}, 50},               // along the last rows
        };
        for (const Look& l : looks) {
            SCOPED_TRACE(l.eye[0]);
            auto draw = [&] { return Looking(l.eye, l.at, l.angle); };
            const std::vector<uint32_t> seen = draw();
            EXPECT_GT(GroundPixels(seen), W * H / 10) << "ground in view";
            EXPECT_EQ(seen, oneByOne(draw, named, named));
        }
    }
}

// A block of the lists that shows only its first column (or, apart, its first row) is drawn for it.
TEST_F(Render, GroundListsDrawABlockThatShowsOnlyItsFirstColumnOrRow) {
    // 8 m cells: column (row) 11, the second block's first, lies from 80 to 88 m.
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "column" : "row");
        Scene({});
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                project->terrain->Cell(i, j)->hideBase = (columns ? i : j) != 11;
        project->terrain->NoteGroundChanged();
        Frame(84, 84, [&] { project->DrawScene(*view, {}); });
        EXPECT_TRUE(Green(AtRow(84, 84)));
        EXPECT_FALSE(Green(AtRow(columns ? 76 : 84, columns ? 84 : 76))) << "hidden";
    }
}

} // namespace
