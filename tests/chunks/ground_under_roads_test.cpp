// Roads on the ground, opened and built as the program opens a scene, drawn for real and read back:
// no ground is drawn over a carriageway and no hole opens in the ground, seen from above and from a
// driver's eye, for roads at several angles on flat and hilly ground, alone, crossing and with a
// one-road intersection, with slopes of 45 degrees and with level ones.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "intersections/IntersectionBase.h"
#include "intersections/OneRoadIntersection.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/support/FlatLitView.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/ZvOpenGL.h"

namespace ground_under_roads {

using namespace road_test;

constexpr double kCell = 8;     // metres between ground vertices
constexpr int kVertices = 26;   // 200 m a side
constexpr double kCentre = 100; // the roads meet here
// Roads reach 80 m either way from the centre, so at any angle they end at least 20 m inside the
// ground's 200 m square.
constexpr double kHalfLength = 80;
constexpr double kHalfWidth = 3.5; // one lane a side, 3.5 m
// Flat ground has this same height, so there the roads lie flush with it, the case in which ground
// could most easily show through.
constexpr double kRoadHeight = 2;
constexpr int kW = 320, kH = 240;

std::string Solid(uint8_t r, uint8_t g, uint8_t b) {
    TBitmap picture;
    picture.SetSize(8, 8);
    // Pixels are packed as opaque alpha, red, green, blue from the top byte down: the ground's (0,
    // 176, 0) becomes 0xFF00B000. One flat colour per picture lets a pixel read back later be told
    // apart by its colour alone.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.SetPixel(x, y, 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    return picture.SaveToBmpBytes();
}

// The place serves both as the index in the list and as indexOf. The picture's bytes are joined in
// as a std::string, which keeps any zero bytes among them.
std::string TextureText(int place, const std::string& name, const std::string& bytes) {
    return "  textureList[" + std::to_string(place) + "] = TextureClass\n    fileName = \"" + name +
           "\"\n    bitmap = @\n" + bytes + "    indexOf = " + std::to_string(place) +
           "\n  end TextureClass\n";
}

// Green ground (ground texture 1), grey carriageways and white lines (carriageway textures 1 and 2),
// brown slopes (cutting and banking texture 1).
std::string Textures() {
    // Lists 8 and 10 start at place 2, so texture number n of a section sits at place n + 1:
    // carriageway texture 1 is the asphalt at place 2, texture 2 the line at place 3. The ground's
    // list starts at 1 and has no such shift. Each size is the last place used, not the number of
    // textures.
    return "  textureList.setup = 1\n  textureList.list = 15\n  textureList.start = 1\n  textureList.size = "
           "1\n" +
           TextureText(1, "Ground.bmp", Solid(0, 176, 0)) +
           "  textureList.list = 8\n  textureList.start = 2\n  textureList.size = 3\n" +
           TextureText(2, "Asphalt.bmp", Solid(96, 96, 96)) +
           TextureText(3, "Line.bmp", Solid(240, 240, 240)) +
           "  textureList.list = 10\n  textureList.start = 2\n  textureList.size = 2\n" +
           TextureText(2, "Slope.bmp", Solid(150, 90, 40));
}

std::string Ground(const std::function<double(double, double)>& h) {
    std::ostringstream s;
    s << "  terrain = TerrainClass\n    gridDeltaX = " << kCell << "\n    gridDeltaZ = " << kCell
      << "\n    GridSizeX = " << kVertices << "\n    GridSizeZ = " << kVertices
      << "\n    terrainTextures = TerrainTextureClass\n      texture.size = 1\n"
         "      texture.height[1] = -10000\n      texture.angle[1] = 0\n      texture.texture[1] = 1\n"
         "      texture.order[1] = 1\n    end TerrainTextureClass\n";
    // One row of points for each step along x, with z running inside the row. Heights are written
    // as whole tenths of a metre, so 2 m becomes 20 and hills are rounded to 0.1 m.
    for (int i = 1; i <= kVertices; ++i) {
        s << "    vertexGrid.point[" << i << "] = <";
        for (int j = 1; j <= kVertices; ++j)
            s << std::lround(h((i - 1) * kCell, (j - 1) * kCell) * 10) << (j < kVertices ? ", " : ">\n");
    }
    s << "  end TerrainClass\n";
    return s.str();
}

// One lane a side: lines of 0.1 m and a lane of 3.3 m, cut and fill slopes at the angle (0, level, is
// also what a section that names none gets).
SectionSpec OneLaneEachWay(int slope) {
    // The three items of a side, 0.1 + 3.3 + 0.1 m, must add up to kHalfWidth, since Line::Covers
    // judges the carriageway by that width.
    SectionSpec s{"one lane", {{-kHalfWidth, 0, 1}, {0, 0, 1}, {kHalfWidth, 0}}, 1, 1, 3.5, ""};
    s.extra =
        "    points.texture[1] = 1\n    points.texture[2] = 1\n    bankingAngle = " + std::to_string(slope) +
        "\n    cuttingAngle = " + std::to_string(slope) +
        "\n    bankingTexture = 1\n    cuttingTexture = 1\n";
    for (const char* side : {"leftDetails", "rightDetails"}) {
        const std::string d = std::string("    ") + side;
        s.extra += d + ".size = 3\n" + d + ".itemWidth[1] = 0.1\n" + d + ".itemWidth[2] = 3.3\n" + d +
                   ".itemWidth[3] = 0.1\n" + d + ".texture[1] = 2\n" + d + ".texture[2] = 1\n" + d +
                   ".texture[3] = 2\n";
    }
    return s;
}

// A straight road through the centre at the angle (degrees from +x).
struct Line {
    double angle;
    // Plan positions keep z in the point's y. At 0 degrees the road runs from (20, 100) to (180,
    // 100), at 90 degrees from (100, 20) to (100, 180).
    TPoint2D Start() const {
        const double a = angle * M_PI / 180;
        return {kCentre - kHalfLength * std::cos(a), kCentre - kHalfLength * std::sin(a)};
    }
    TPoint2D End() const {
        const double a = angle * M_PI / 180;
        return {kCentre + kHalfLength * std::cos(a), kCentre + kHalfLength * std::sin(a)};
    }
    // Inside the carriageways, with a margin for the pixel grid.
    bool Covers(double x, double z) const {
        const TPoint2D a = Start(), b = End();
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double ux = (b.x - a.x) / len, uz = (b.y - a.y) / len;
        // The point is split into a distance along the road and one across it; the sign of the
        // latter does not matter. One metre is left out at each end and 0.3 m at each edge. For a
        // road at 0 degrees, (100, 103) is 80 m along and 3 m across and counts, while (100,
        // 103.3) is past the 3.2 m limit.
        const double along = (x - a.x) * ux + (z - a.y) * uz;
        const double across = -(x - a.x) * uz + (z - a.y) * ux;
        return along > 1 && along < len - 1 && std::fabs(across) < kHalfWidth - 0.3;
    }
};

// The order must match the names in Case::Name, which are looked up by the enumerator's value.
enum class Layout { Alone, CrossingAtRightAngles, CrossingAt30, OneRoadIntersection };

struct Case {
    double angle;
    bool hilly;
    Layout layout;
    int slope;
    std::string Name() const {
        static const char* const names[] = {"alone", "crossing at 90", "crossing at 30",
                                            "one-road intersection"};
        return std::string(names[int(layout)]) + " at " + std::to_string(int(angle)) + " degrees on " +
               (hilly ? "hilly" : "flat") + " ground, slopes at " + std::to_string(slope) + " degrees";
    }
    // The first line is the one at the case's own angle, and the driver's view is taken from it. A
    // one-road intersection lies within a single road, so it shares the default branch with a road
    // alone.
    std::vector<Line> Lines() const {
        switch (layout) {
        case Layout::CrossingAtRightAngles:
            return {{angle}, {angle + 90}};
        case Layout::CrossingAt30:
            return {{angle}, {angle + 30}};
        default:
            return {{angle}};
        }
    }
};

double GroundHeight(bool hilly, double x, double z) {
    if (!hilly) return kRoadHeight;
    // The waves add up to at most 4 + 1.5 = 5.5 m, so hilly ground stays between -3.5 m and 7.5 m,
    // both below and above the height at which the roads start.
    return kRoadHeight + 4 * std::sin(x / 23) * std::cos(z / 31) + 1.5 * std::sin((x + z) / 13);
}

std::string SceneFor(const Case& c) {
    std::vector<RoadSpec> roads;
    int n = 0;
    for (const Line& line : c.Lines()) {
        RoadSpec r = Straight(line.Start().x, line.Start().y, line.End().x, line.End().y,
                              "road " + std::to_string(++n));
        r.startHeight = kRoadHeight;
        // The road is 2 x 80 = 160 m long, so a distance of 80 puts the intersection at its
        // middle, which is also the centre of the ground.
        if (c.layout == Layout::OneRoadIntersection)
            r.extra =
                "    oneRoadIntersection.count = 1\n    oneRoadIntersection[1] = OneRoadIntersectionClass\n"
                "      DistanceAlong = 80\n      intersectionExtent = 20\n"
                "    end OneRoadIntersectionClass\n";
        roads.push_back(r);
    }
    std::ostringstream s;
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
      << Textures() << Ground([&](double x, double z) { return GroundHeight(c.hilly, x, z); })
      << "  sectionList.size = 1\n"
      << SectionText(1, OneLaneEachWay(c.slope)) << "  road.size = " << roads.size() << "\n";
    for (const RoadSpec& r : roads)
        s << RoadText(r);
    s << "end ProjectClass\n";
    return s.str();
}

// Colours and depths as OpenGL returns them, bottom row first, with the matrices and viewport they
// were drawn with. Those are needed to turn a pixel and its depth back into a place in the scene.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::vector<float> depth;
    double projection[16], modelView[16];
    int viewport[4];
    bool Ground(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        // Green must stand out alone: asphalt (96, 96, 96) has too little of it, the white lines
        // and the brown slopes too much red. The limits leave room for the lighting to darken the
        // ground's 176.
        return p[1] > 100 && p[0] < 60 && p[2] < 60;
    }
    bool Background(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        // Matches the pure blue that Draw clears to, a colour none of the scene's textures has.
        return p[2] > 200 && p[0] < 30 && p[1] < 30;
    }
    // The plan position drawn at the pixel.
    TPoint2D World(int x, int y) const {
        double wx, wy, wz;
        // Half a pixel is added to aim at the pixel's centre. The height wy is dropped, as roads
        // are compared in plan only.
        gluUnProject(x + 0.5, y + 0.5, depth[size_t(y) * w + x], modelView, projection, viewport, &wx, &wy,
                     &wz);
        return {wx, wz};
    }
};

class GroundUnderRoads : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        // Skipping leaves SetUp at this point, before the pump is installed, but TearDown still
        // runs; it therefore has to cope with a view that was never made.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        TMessagePump::SetCurrent(&pump);
        DisplaySwitches[_Road] = true;
    }
    void TearDown() override {
        DisplaySwitches = {};
        CurrentRenderPass = 0;
        if (view) {
            view->MakeCurrent(false);
            view.reset();
        }
        // The current pump points at a member of this fixture, so it is taken away before the
        // fixture is destroyed.
        TMessagePump::SetCurrent(nullptr);
        RoadTest::TearDown();
    }
    // Opens the scene as the program opens a file and builds it.
    ProjectClass& Open(const std::string& text) {
        HelperUnitStartUp();
        TMemoryStream stream(text);
        project = ProjectClass::OpenScene(stream);
        // The project is made current before it is prepared, so the build already runs with
        // CurrentProject pointing at the scene just read.
        CurrentProject = project.get();
        TZvProgressRecorder progress;
        project->PrepareOpenedScene(&progress, nullptr);
        return *project;
    }
    Picture Draw(int w, int h, const std::function<void()>& camera) {
        // The view is made on first use and kept, so its size is that of the first call. Both
        // cameras ask for kW x kH, which lets them share one view per case.
        if (!view) view = test_support::MakeFlatLitView(w, h);
        EXPECT_TRUE(view->MakeCurrent(true));
        project->UploadTextures(*view, false);
        Picture p;
        p.w = w;
        p.h = h;
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        // The camera comes before the lights because OpenGL transforms a light's position by the
        // model view matrix in force when it is set. The matrices are read before DrawScene, so
        // they hold the camera alone.
        camera();
        view->ApplyLights();
        glGetDoublev(GL_PROJECTION_MATRIX, p.projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, p.modelView);
        glGetIntegerv(GL_VIEWPORT, p.viewport);
        project->DrawScene(*view, {});
        glFinish();
        p.rgba.resize(size_t(w) * h * 4);
        p.depth.resize(size_t(w) * h);
        // Rows are packed without padding, to match the w x h indexing in Picture.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, p.depth.data());
        return p;
    }
    // Straight down on the middle of the ground.
    Picture FromAbove() {
        return Draw(kW, kH, [] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            // This shows 180 m from top to bottom and 240 m across, 0.75 m a pixel. The ground is
            // only 200 m wide, so the picture has background at its left and right even when the
            // ground is whole.
            const double half = kHalfLength + 10;
            glOrtho(-half * kW / kH, half * kW / kH, -half, half, 1, 1000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // Looking along the y axis, an up vector of y would be parallel to the view, so -z is
            // up in the picture.
            gluLookAt(kCentre, 500, kCentre, kCentre, 0, kCentre, 0, 0, -1);
        });
    }
    // A driver on the first road near its start, looking along it.
    Picture FromDriversEye(const Line& road) {
        return Draw(kW, kH, [&] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(50, double(kW) / kH, 0.3, 1000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            const TPoint2D a = road.Start(), b = road.End();
            // Dividing by the road's full length gives a unit vector. For a road at 0 degrees the
            // eye stands at x = 35, z = 98.25: 15 m past the start and in the middle of a 3.5 m
            // lane. It looks down 1.5 m over the next 40 m.
            const double ux = (b.x - a.x) / (2 * kHalfLength), uz = (b.y - a.y) / (2 * kHalfLength);
            // In the right lane (the lateral axis points left of the direction of travel).
            const double ex = a.x + 15 * ux + 1.75 * uz, ez = a.y + 15 * uz - 1.75 * ux;
            gluLookAt(ex, kRoadHeight + 1.5, ez, ex + 40 * ux, kRoadHeight, ez + 40 * uz, 0, 1, 0);
        });
    }
    // Ground pixels that show a plan position on a carriageway, and pixels where nothing is drawn
    // (only counted where ground or road must be).
    struct Faults {
        int groundOnRoad = 0, holes = 0, roadPixels = 0;
        std::string where;
    };
    // Each pixel is traced back to its plan position. Background pixels are dealt with first and
    // never count as road; the rest count when they lie within a carriageway, and are faults if
    // ground colour shows there. The text in where describes the first fault met, whichever kind
    // it is. From the driver's eye the sky is background too, so holes are counted only from
    // above.
    static Faults Judge(const Picture& p, const std::vector<Line>& lines, bool holesCount) {
        Faults f;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                if (p.Background(x, y)) {
                    // Straight down, the plan position does not depend on the depth.
                    const TPoint2D w = p.World(x, y);
                    // One cell is left out along each side of the ground: 25 x 8 - 8 = 192, so
                    // holes count between 8 m and 192 m in both directions.
                    const double edge = (kVertices - 1) * kCell - kCell;
                    if (holesCount && w.x > kCell && w.x < edge && w.y > kCell && w.y < edge) {
                        ++f.holes;
                        if (f.where.empty())
                            f.where = "hole at pixel " + std::to_string(x) + "," + std::to_string(y);
                    }
                    continue;
                }
                const TPoint2D w = p.World(x, y);
                bool onRoad = false;
                for (const Line& l : lines)
                    onRoad = onRoad || l.Covers(w.x, w.y);
                if (!onRoad) continue;
                ++f.roadPixels;
                if (p.Ground(x, y)) {
                    ++f.groundOnRoad;
                    if (f.where.empty())
                        f.where = "ground at " + std::to_string(w.x) + ", " + std::to_string(w.y);
                }
            }
        return f;
    }

    TManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
};

// Each of the four layouts is tried at three angles, with two slopes on flat ground and one on
// hilly ground: 4 x 3 x 3 = 36 scenes.
TEST_F(GroundUnderRoads, NoGroundOverAnyRoadAndNoHoleInTheGround) {
    std::vector<Case> cases;
    for (const Layout layout :
         {Layout::Alone, Layout::CrossingAtRightAngles, Layout::CrossingAt30, Layout::OneRoadIntersection})
        for (const bool hilly : {false, true})
            for (const double angle : {0.0, 30.0, 45.0})
                // Level slopes beside hills run out level to wherever the ground rises to the road: another
                // picture than a road flush with its ground.
                for (const int slope : {0, 45})
                    if (slope != 0 || !hilly) cases.push_back({angle, hilly, layout, slope});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name());
        Open(SceneFor(c));
        ASSERT_EQ(project->GetRoadCount(), int32_t(c.Lines().size()));
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            ASSERT_GT(project->GetRoad(i)->ModelCount(), 1) << "road " << i << " is built";
        // The pictures would say nothing about intersections if none had been built, so their
        // presence is established before drawing.
        if (c.layout == Layout::CrossingAtRightAngles || c.layout == Layout::CrossingAt30) {
            ASSERT_EQ(project->GetIntersectionCount(), 1) << "the crossing is found";
            EXPECT_TRUE(project->GetIntersection(1)->MakeSucceeded());
        }
        if (c.layout == Layout::OneRoadIntersection) {
            ASSERT_EQ(project->GetRoad(1)->OneRoadIntersectionCount(), 1);
            EXPECT_TRUE(project->GetRoad(1)->oneRoadIntersections[1]->MakeSucceeded());
        }
        const Faults above = Judge(FromAbove(), c.Lines(), true);
        // Guards against a picture without roads, in which no fault could be found. A single road
        // covers about 158 x 6.4 m for Covers, roughly 1800 pixels of 0.75 m from above.
        EXPECT_GT(above.roadPixels, 1000);
        EXPECT_EQ(above.groundOnRoad, 0) << "from above: " << above.where;
        EXPECT_EQ(above.holes, 0) << "from above: " << above.where;
        const Faults driver = Judge(FromDriversEye(c.Lines()[0]), c.Lines(), false);
        EXPECT_GT(driver.roadPixels, 1000);
        EXPECT_EQ(driver.groundOnRoad, 0) << "from the driver's eye: " << driver.where;
        view.reset();
        // The global pointer is cleared before the project it points at is destroyed. The global
        // vertex tree is replaced last, so that the next scene does not start with this one's.
        CurrentProject = nullptr;
        project.reset();
        ReplaceGlobalVertexTree();
    }
}

} // namespace ground_under_roads
