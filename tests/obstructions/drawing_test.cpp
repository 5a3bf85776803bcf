// What obstructions draw over the road, drawn for real on a headless context and read back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ObstructionTestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "roads/RoadChunk.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "tests/support/FlatLitView.h"

namespace {

using namespace obstruction_test;

constexpr int W = 160, H = 120;
constexpr double kPixel = 0.5; // metres per pixel
constexpr double kRoadHeight = 3;

struct Rgb {
    int r, g, b;
};
bool Grey(Rgb c) {
    return c.r > 60 && c.r < 130 && std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12;
}
bool Green(Rgb c) {
    return c.g > 100 && c.r < 60 && c.b < 60;
}
bool Red(Rgb c) {
    return c.r > 150 && c.g < 60 && c.b < 60;
}
bool White(Rgb c) {
    return c.r > 220 && c.g > 220 && c.b > 220;
}
// The pit's gravel floor: brown, red over green over blue.
bool Gravel(Rgb c) {
    return c.r > 70 && c.r < 170 && c.r > c.g + 5 && c.g > c.b + 5;
}

class Drawing : public ObstructionTest {
protected:
    void SetUp() override {
        ObstructionTest::SetUp();
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = test_support::MakeFlatLitView(W, H);
        DisplaySwitches[_Road] = true;
        grey = test_support::SolidTexture(0xFF606060);
        green = test_support::SolidTexture(0xFF00B000);
        red = test_support::SolidTexture(0xFFFF0000);
    }
    void TearDown() override {
        DisplaySwitches = {};
        CurrentRenderPass = 0;
        if (view) {
            view->MakeCurrent(false);
            view.reset();
        }
        ObstructionTest::TearDown();
    }
    // A road from x 20 to 180 along z 50, 3 m above flat green ground, two grey lanes a side, with one
    // obstruction from 75 m to 115 m (x 95 to 135).
    RoadObstructionClass& Scene(const ObstructionSpec& spec) {
        RoadSpec road = Straight(20, 50, 180, 50);
        road.startHeight = kRoadHeight;
        road.extra = ObstructionsText({spec});
        ProjectClass& p = Generate(SceneSpec({DualCarriageway(2, 3.5)}, {road},
                                             TerrainText(26, 26, 8, 8, [](double, double) { return 0.0; })));
        SectionClass& s = *p.Sections(1);
        for (SectionDetailType* d : {&s.leftDetails, &s.rightDetails})
            d->itemTextures.assign(6, grey.get());
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                for (PolygonClass* t = p.terrain->Cell(i, j)->baseTriangles; t; t = t->next)
                    t->texture = green.get();
        p.roadsRebuildPending = true;
        RoadObstructionClass& o = *Road().GetObstruction(1);
        o.Texture = red.get();
        return o;
    }
    // Looking straight down on (cx, cz) from above.
    std::vector<uint32_t> FromAbove(double cx, double cz, std::function<void()> draw = {}) {
        return Draw(
            kPixel, 1, [&] { gluLookAt(cx, 500, cz, cx, 0, cz, 0, 0, -1); }, draw);
    }
    std::vector<uint32_t> Draw(double scale, double nearPlane, const std::function<void()>& look,
                               std::function<void()> draw = {}) {
        EXPECT_TRUE(view->MakeCurrent(true));
        red->UploadCompressed(*view);
        test_support::DrawOrthographic(*view, W, H, scale, nearPlane, look, [&] {
            if (draw)
                draw();
            else
                project->DrawScene(*view, {});
        });
        return view->Surface()->ReadPixels(0, 0, W, H);
    }
    // The pixel over plan point (x, z) of a picture looking down on (cx, cz).
    static Rgb Above(const std::vector<uint32_t>& all, double cx, double cz, double x, double z) {
        const int px = int(std::floor((x - cx) / kPixel + W / 2));
        const int row = int(std::floor((z - cz) / kPixel + H / 2));
        const uint32_t p = all[size_t(row) * W + size_t(px)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // The middle of a lane strip of the station.
    bool StripMiddle(int32_t station, int32_t lane, bool left, double& x, double& z) {
        for (int32_t c = 1; c <= Road().ChunkCount(); ++c) {
            const QuadArrayType& quads = Road().chunks[size_t(c)]->quads;
            for (size_t i = 1; i < quads.size(); ++i) {
                const QuadType& q = quads[i];
                if (q.modelIndex != station || q.lane != lane || q.leftCarriageway != left) continue;
                x = (q.corner1.x + q.corner2.x + q.corner3.x + q.corner4.x) / 4;
                z = (q.corner1.z + q.corner2.z + q.corner3.z + q.corner4.z) / 4;
                return true;
            }
        }
        return false;
    }

    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
    std::unique_ptr<TextureClass> grey, green, red;
};

ObstructionSpec LeftLaneOne(const char* displayType) {
    ObstructionSpec o;
    o.start = 75;
    o.end = 115;
    o.leadIn = o.leadOut = 20;
    o.left = {1};
    o.displayType = displayType;
    return o;
}

struct DisplayCase {
    const char* displayType;
    std::function<bool(Rgb)> closedLane, openLane, otherSide;
};

TEST_F(Drawing, EachDisplayTypeFillsTheClosedLaneItsOwnWay) {
    const std::vector<DisplayCase> cases = {
        {"_DisplayNothing", Green, Grey, Grey},
        {"_DisplayNormalRoad", Grey, Grey, Grey},
        {"_DisplayLaneTexture", Red, Grey, Grey},
        {"_DisplayCarriagewayTexture", Red, Grey, Grey},
        {"_DiaplayDefaultHole", Gravel, Grey, Grey},
        // The cut reaches the sides that have a closed lane.
        {"_displayDestroyRoad", Green, Green, Grey},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.displayType);
        RoadObstructionClass& o = Scene(LeftLaneOne(c.displayType));
        ASSERT_TRUE(o.lanesBuilt);
        // Drawn once for the chunks to hand their edges over, then read.
        FromAbove(100, 50);
        const std::vector<uint32_t> picture = FromAbove(100, 50);
        double x, z;
        ASSERT_TRUE(StripMiddle(10, 1, true, x, z)); // 90 to 100 m
        EXPECT_TRUE(c.closedLane(Above(picture, 100, 50, x, z))) << "closed lane";
        ASSERT_TRUE(StripMiddle(10, 2, true, x, z));
        EXPECT_TRUE(c.openLane(Above(picture, 100, 50, x, z))) << "open lane of the side";
        ASSERT_TRUE(StripMiddle(10, 1, false, x, z));
        EXPECT_TRUE(c.otherSide(Above(picture, 100, 50, x, z))) << "other side";
        ASSERT_TRUE(StripMiddle(6, 1, true, x, z)); // 50 to 60 m: before the obstruction
        EXPECT_TRUE(Grey(Above(picture, 100, 50, x, z))) << "before it";
    }
}

TEST_F(Drawing, CutThroughRoadIsClosedByItsCrossSection) {
    for (const char* type : {"_displayDestroyRoad", "_DisplayNothing"}) {
        SCOPED_TRACE(type);
        Scene(LeftLaneOne(type));
        FromAbove(100, 50);
        // From inside the cut (x 100) along +x: the face at the obstruction's end (x 135) fills the
        // road's cross-section below its surface.
        const double scale = 0.1;
        const std::vector<uint32_t> all =
            Draw(scale, 0.01, [] { gluLookAt(100, 2, 50, 101, 2, 50, 0, 1, 0); });
        const int px = int(std::floor((52 - 50) / scale + W / 2));
        const int row = int(std::floor((2 - (kRoadHeight - 0.5)) / scale + H / 2));
        const uint32_t p = all[size_t(row) * W + size_t(px)];
        // A face there, and at the obstruction's end: the road's own end (x 180) closes its embankment too.
        float depth = 1;
        glReadPixels(px, H - 1 - row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        const double along = 100 + 0.01 + double(depth) * (2000 - 0.01);
        const bool closed =
            White(Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}) && std::fabs(along - 135) < 1;
        EXPECT_EQ(closed, std::string(type) == "_displayDestroyRoad");
    }
}

TEST_F(Drawing, ListIsKeptRecompiledWhenStaleAndLeftAloneWhenMirrored) {
    RoadObstructionClass& o = Scene(LeftLaneOne("_DisplayLaneTexture"));
    FromAbove(100, 50);
    FromAbove(100, 50);
    const int32_t name = o.displayList;
    ASSERT_GT(name, 0);
    double x, z;
    ASSERT_TRUE(StripMiddle(10, 1, true, x, z));
    // A new display type shows only once the road marks the list stale; it keeps its name.
    o.displayType = ObstructionDisplayType::_DisplayNormalRoad;
    EXPECT_TRUE(Red(Above(FromAbove(100, 50), 100, 50, x, z)));
    Road().InvalidateDisplayLists();
    EXPECT_EQ(o.displayList, -name);
    FromAbove(100, 50);
    EXPECT_EQ(o.displayList, name);
    EXPECT_TRUE(Grey(Above(FromAbove(100, 50), 100, 50, x, z)));
    // A mirrored view draws directly and leaves the list as it is.
    o.displayType = ObstructionDisplayType::_DisplayLaneTexture;
    view->ReflectionPass = true;
    const std::vector<uint32_t> mirrored = FromAbove(100, 50);
    view->ReflectionPass = false;
    EXPECT_EQ(o.displayList, name);
    EXPECT_TRUE(Grey(Above(FromAbove(100, 50), 100, 50, x, z))) << "the list still holds the old type";
}

TEST_F(Drawing, FewerThanTwoCoveredEdgesDrawNothing) {
    RoadObstructionClass& o = Scene(LeftLaneOne("_DisplayLaneTexture"));
    FromAbove(100, 50);
    // The middle of the first covered quad.
    const CoveredEdgeType &e1 = o.coveredEdges.at(1), &e2 = o.coveredEdges.at(2);
    const double x = (e1.a.x + e1.b.x + e2.a.x + e2.b.x) / 4, z = (e1.a.z + e1.b.z + e2.a.z + e2.b.z) / 4;
    CurrentRenderPass = 1; // drawn directly
    auto alone = [&] { return Above(FromAbove(100, 50, [&] { o.Draw(*view); }), 100, 50, x, z); };
    EXPECT_TRUE(Red(alone()));
    o.coveredEdges.resize(3);
    EXPECT_TRUE(Red(alone())) << "two edges: one quad";
    o.coveredEdges.resize(2);
    const Rgb one = alone();
    EXPECT_FALSE(Red(one)) << "one edge: nothing";
}

} // namespace
