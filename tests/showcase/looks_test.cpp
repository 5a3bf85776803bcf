// What a client of the showcase looks at: the signalled crossing from its camera, the far hills round the
// scene and the fly-over tour, judged by where the scene's own objects land in the picture and by the
// ground under the tour's every frame.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/ObjectInstanceList.h"
#include "models/instances/ModelInstance.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "project/ViewerSwitches.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/BackdropClass.h"
#include "scenery/CharacterInstance.h"
#include "scenery/SceneryCurves.h"
#include "scenery/ShorelineClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TourView.h"
#include "traffic/PilotClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace showcase_looks {
namespace {

using showcase::ShowcaseSuite;

struct V3 {
    double x, y, z;
};
V3 Of(const ZvPointType& p) {
    return {p.x, p.y, p.z};
}
V3 Add(V3 a, V3 b, double k = 1) {
    return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z};
}
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 Unit(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

bool InsideGround(double x, double z) {
    return x > 0 && z > 0 && x < (GridSizeX - 1) * gridDeltaX && z < (GridSizeZ - 1) * gridDeltaZ;
}

// A frame of the program's view, with where in it a point of the scene lands.
class Frame {
public:
    Frame(ProjectClass& project, int w, int h) : w_(w), h_(h), view_(HeadlessSurfaceSource(), w, h) {
        view_.WMCreate();
        tour_view::Prepare(view_, project, state_);
    }
    // The environment moving, as with "Environment Movement" down: the walker walks and is drawn.
    void MoveEnvironment(ProjectClass& project, double seconds) {
        state_.environmentOn = true;
        project.UpdateFrame(false, true, view_, seconds);
    }
    // Without environment movement the walker is not drawn.
    void StillEnvironment() { state_.environmentOn = false; }
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    void Paint(const ZvPointType& eye, const ZvPointType& at) {
        view_.Camera()->Eye = GLPointClass(eye.x, eye.y, eye.z, 1);
        view_.Camera()->ViewPoint = GLPointClass(at.x, at.y, at.z, 1);
        view_.Paint();
        view_.Paint();
        EXPECT_TRUE(view_.MakeCurrent(true));
        pixels_ = view_.Surface()->ReadPixels(0, 0, w_, h_);
    }
    // Window x, and y counted from the bottom row; false when the point lies behind the eye.
    bool Project(V3 p, double& x, double& y) const {
        double z = 0;
        const GLint viewport[4] = {view_.Viewport[0], view_.Viewport[1], view_.Viewport[2],
                                   view_.Viewport[3]};
        if (!gluProject(p.x, p.y, p.z, view_.ModelViewMatrix.data(), view_.ProjectionMatrix.data(), viewport,
                        &x, &y, &z))
            return false;
        return z > 0 && z < 1 && x >= 2 && y >= 2 && x < w_ - 2 && y < h_ - 2;
    }
    // Whether a pixel of the test lies within a square of side 2r + 1 round the window point (the pixels
    // are read top row first).
    template <class Test> bool Near(double x, double y, int r, Test test) const {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int px = int(x) + dx, py = int(y) + dy;
                if (px < 0 || py < 0 || px >= w_ || py >= h_) continue;
                const uint32_t p = pixels_[size_t(h_ - 1 - py) * size_t(w_) + size_t(px)];
                if (test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF))) return true;
            }
        return false;
    }
    void Release(ProjectClass& project) {
        ASSERT_TRUE(view_.MakeCurrent(true));
        for (int32_t i = 1; i <= project.shorelines->Count(); ++i)
            project.shorelines->Items(i)->FreeGLResources(view_);
    }

private:
    int w_, h_;
    TZvOpenGL view_;
    ProjectClass::FrameStateType state_;
    std::vector<uint32_t> pixels_;
};

IntersectionDriveBaseClass* SignalledCrossing(ProjectClass& project) {
    for (int32_t i = 1; i <= project.GetIntersectionCount(); ++i)
        if (auto* x = ZvAs<IntersectionDriveBaseClass>(project.GetIntersection(i));
            x && x->TypeOfTrafficControl() == IntersectionTrafficControlType::_itcSignals)
            return x;
    return nullptr;
}

// The crossing's camera sees the signal heads that face it lit in the colour their phase gives them, and
// the white stop lines across the approaching lanes.
TEST_F(ShowcaseSuite, TheCrossingCameraSeesLitSignalHeadsAndStopLines) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    IntersectionDriveBaseClass* crossing = SignalledCrossing(*project);
    ASSERT_NE(crossing, nullptr);
    const CameraPositionType& camera = project->cameraPositions[1];
    ASSERT_EQ(camera.name, "Crossing");
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    {
        test_support::ManualPump pump;
        Frame frame(*project, 960, 540);
        frame.Paint(camera.eye, camera.viewPoint);
        // Every approach has its head, lit red or green.
        int facing = 0, lit = 0;
        for (int32_t b = 1; b <= crossing->BoundaryCount(); ++b) {
            SCOPED_TRACE("approach " + std::to_string(b));
            ASSERT_EQ(crossing->Boundary(b).SignalModels->Count(), 1);
            auto* head = ZvAs<ModelInstanceClass>(crossing->Boundary(b).SignalModels->Item(1));
            ASSERT_NE(head, nullptr);
            const uint16_t mask = head->LampMask.load();
            const bool red = mask & 1, green = mask & 4;
            ASSERT_TRUE(red != green) << "lamp mask " << mask;
            // The head's lamps face its +z; the red lamp is the top one, the green the bottom one.
            const double a = head->Angle * M_PI / 180;
            const V3 faces{std::sin(a), 0, std::cos(a)};
            const V3 lamp = Add(Of(head->Position),
                                {0.19 * std::sin(a), head->Dy + (red ? 4.3 : 3.4), 0.19 * std::cos(a)});
            double x, y;
            if (Dot(faces, Add(Of(camera.eye), lamp, -1)) <= 0 || !frame.Project(lamp, x, y)) continue;
            ++facing;
            lit += frame.Near(x, y, 2, [red](int r, int g, int bl) {
                return red ? r > 200 && g < 90 && bl < 90 : g > 200 && r < 120 && bl < 120;
            });
        }
        EXPECT_GE(facing, 2) << "heads facing the camera";
        EXPECT_EQ(lit, facing) << "of the heads facing the camera, lit";
        // The stop lines: the middle of the white bar of each stop-line decal on the roads.
        int seen = 0, white = 0;
        for (int32_t r = 1; r <= project->GetRoadCount(); ++r)
            for (const auto& chunk : project->GetRoad(r)->chunks) {
                if (!chunk) continue;
                for (size_t q = 1; q < chunk->decals.size(); ++q) {
                    const QuadType& d = chunk->decals[q];
                    if (!d.texture || d.texture->fileName.find("StopLine") == std::string::npos) continue;
                    const double tn = d.texCoord1[1], tf = d.texCoord4[1];
                    if ((0.5 - tn) * (0.5 - tf) > 0 || tn == tf) continue;
                    const double f = (0.5 - tn) / (tf - tn);
                    for (double s : {0.3, 0.5, 0.7}) {
                        const V3 nearPoint = Add(Of(d.corner1), Add(Of(d.corner2), Of(d.corner1), -1), s);
                        const V3 farPoint = Add(Of(d.corner4), Add(Of(d.corner3), Of(d.corner4), -1), s);
                        double x, y;
                        if (!frame.Project(Add(nearPoint, Add(farPoint, nearPoint, -1), f), x, y)) continue;
                        ++seen;
                        // White paint, lit or in shade, against asphalt well below it.
                        white += frame.Near(x, y, 1, [](int r, int g, int b) {
                            return std::min({r, g, b}) > 140;
                        });
                    }
                }
            }
        // Some stand behind the signal heads from here.
        EXPECT_GE(seen, 12) << "points of stop lines in the picture";
        EXPECT_GE(white, 8) << "of them white";
        EXPECT_GE(2 * white, seen) << "of them white";
        frame.Release(*project);
    }
    DisplaySwitches = switches;
}

// The far hills stand on the ground all round the scene: every point of every panel lies on the ground
// (inside its edges, where heights are real) and the panels go right round.
TEST_F(ShowcaseSuite, TheFarHillsStandOnTheGroundAllRound) {
    ASSERT_GE(project->backdrops->Count(), 1);
    BackdropClass& hills = *project->backdrops->Items(1);
    ASSERT_GT(hills.PanelCount(), 10);
    const ZvPointType centre = showcase::OnGround(1000, 0, 1000);
    std::array<bool, 72> sectors{};
    int points = 0;
    for (int32_t k = 1; k <= hills.PanelCount(); ++k)
        for (int32_t i = 1; i <= hills.panels[size_t(k)]->PointCount(); ++i, ++points) {
            const ZvPointType& p = hills.panels[size_t(k)]->points[size_t(i)].point;
            ASSERT_TRUE(InsideGround(p.x - 100, p.z - 100) && InsideGround(p.x + 100, p.z + 100))
                << "a panel point beyond the ground's edge at " << p.x << ", " << p.z;
            EXPECT_NEAR(p.y, TerrainHeightAtSearchingNeighbours(p.x, p.z), 0.5);
            EXPECT_GT(p.y, 50) << p.x << ", " << p.z;
            const double a = std::atan2(p.z - centre.z, p.x - centre.x) + M_PI;
            sectors[size_t(std::min(71.0, a / (2 * M_PI) * 72))] = true;
        }
    EXPECT_GT(points, 1000);
    EXPECT_EQ(std::count(sectors.begin(), sectors.end(), true), 72) << "a gap in the hills";
}

ScriptClass* Script(ProjectClass& project, const std::string& name) {
    for (size_t i = 1; i < project.scriptList.size(); ++i)
        if (auto* s = ZvAs<ScriptClass>(project.scriptList[i]); s && s->GetName() == name) return s;
    return nullptr;
}

// The first action of the code in a script, and whether there is one.
bool FindAction(ScriptClass& script, uint8_t code, ScriptRecord& found) {
    for (int32_t i = 1; i <= script.GetActionCount(); ++i) {
        script.GetAction(i, found);
        if (found.action == code) return true;
    }
    return false;
}

// The fly-over tour as its script flies it, frame by frame: the eye stays well above the ground, what
// the frame shows below the horizon is ground (no ray leaves the ground's edge before it meets the
// ground or the frame's view distance), the view does not bank, and the flight ends on the Crossing
// camera just before it would start over.
TEST_F(ShowcaseSuite, TheTourFliesAboveTheGroundLookingAtItAndEndsOnTheCrossing) {
    FlightPath3DClass* tour = tour_view::FindTour(*project);
    ASSERT_NE(tour, nullptr);
    ScriptClass* script = Script(*project, "Fly-over tour");
    ASSERT_NE(script, nullptr);
    ScriptRecord speedAction, rollAction, viewAction, cameraAction, flyAction;
    ASSERT_TRUE(FindAction(*script, _saFlightSpeed, speedAction));
    ASSERT_TRUE(FindAction(*script, _saFly3DFlightPath, flyAction));
    ASSERT_TRUE(FindAction(*script, _saFlightNoRoll, rollAction));
    EXPECT_TRUE(rollAction.boolArg);
    EXPECT_LE(rollAction.time, flyAction.time) << "the view banks before it is told not to";
    ASSERT_TRUE(FindAction(*script, _saViewDistance, viewAction));
    ASSERT_TRUE(FindAction(*script, _saCameraPosition, cameraAction));
    EXPECT_EQ(cameraAction.strArg, "Crossing");
    const double speed = speedAction.intArg / 3.6;
    const double far = viewAction.intArg - 50.0;
    ASSERT_GT(speed, 0);
    // The pilot's draw points, as the script's flight lays them (and as they were for the other tests).
    const float spacing = tour->spacing;
    if (tour->spacing > speed / 10) tour->SetDrawpointSpacing(float(speed / 10));
    const double length = FlightCurveLength(tour);
    const double look = speed * 3.6 / 10 + 10;
    // The view is 45 degrees high and at most 16:9 wide.
    const double tanUp = std::tan(22.5 * M_PI / 180), tanSide = tanUp * 16 / 9;
    int lowEye = 0, noGround = 0, pastEdge = 0, frames = 0;
    double lowest = 1e9;
    for (double d = 0; d < length; d += speed / 30, ++frames) {
        const V3 eye = Of(tour->GetPointAt(d));
        const V3 forward = Unit(Add(Add(eye, Of(tour->GetDirectionAt(d)), look), eye, -1));
        const V3 right = Unit(Cross(forward, {0, 1, 0})), up = Cross(right, forward);
        const double above = eye.y - TerrainHeightAtSearchingNeighbours(eye.x, eye.z);
        lowest = std::min(lowest, above);
        lowEye += above < 10;
        for (double sx : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
            const V3 across = Add(forward, right, sx * tanSide);
            // The bottom row; and the row 1 degree below the horizon, when it is in the frame.
            std::vector<V3> rays{Add(across, up, -tanUp)};
            const double dropBelow = std::tan(1 * M_PI / 180) * std::hypot(across.x, across.z);
            const double sy = (-dropBelow - across.y) / up.y;
            if (std::fabs(sy) < tanUp) rays.push_back(Add(across, up, sy));
            for (size_t k = 0; k < rays.size(); ++k) {
                const V3 ray = Unit(rays[k]);
                bool hit = false, past = false;
                for (double t = 5; t <= far && !hit && !past; t += 10) {
                    const V3 p = Add(eye, ray, t);
                    if (!InsideGround(p.x, p.z))
                        past = true;
                    else
                        hit = p.y <= TerrainHeightAtSearchingNeighbours(p.x, p.z);
                }
                pastEdge += past;
                noGround += k == 0 && !hit;
            }
        }
    }
    EXPECT_GT(frames, 500);
    EXPECT_EQ(lowEye, 0) << "frames with the eye less than 10 m above the ground (lowest " << lowest << " m)";
    EXPECT_EQ(noGround, 0) << "frames whose bottom row shows no ground within the view";
    EXPECT_EQ(pastEdge, 0) << "rays below the horizon that pass the ground's edge";
    // The end: the flight's last point is the Crossing camera's eye, reached along its line of sight.
    const CameraPositionType& crossing = project->cameraPositions[1];
    const V3 end = Of(tour->GetPointAt(length));
    EXPECT_LT(std::sqrt(Dot(Add(end, Of(crossing.eye), -1), Add(end, Of(crossing.eye), -1))), 0.5);
    const V3 sight = Unit(Add(Of(crossing.viewPoint), Of(crossing.eye), -1));
    const V3 flight = Unit(Add(Of(tour->GetPointAt(length - 1)), Of(tour->GetPointAt(length - 20)), -1));
    EXPECT_GT(Dot(sight, flight), std::cos(3 * M_PI / 180)) << "the flight ends looking elsewhere";
    // The camera takes over before the flight would start again, at most 50 m short of the end.
    const double flown = speed * (cameraAction.time - flyAction.time);
    EXPECT_LT(flown, length) << "the flight starts over before the camera takes over";
    EXPECT_GT(flown, length - 50);
    tour->SetDrawpointSpacing(spacing);
}

// The walker goes round the lake in its own colours: its skin picture's blue shirt and skin, not the grey
// the picture holds where no part of the walker should look.
TEST_F(ShowcaseSuite, TheWalkerShowsTheColoursOfItsSkin) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    ASSERT_GE(project->characterInstances->Count(), 1);
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    {
        test_support::ManualPump pump;
        Frame frame(*project, 480, 270);
        for (int i = 0; i < 3; ++i)
            frame.MoveEnvironment(*project, 0.05);
        const ZvPointType at = project->characterInstances->GetItem(1)->Position;
        // Three metres off the walker, level with its chest; the walker's pixels are those that differ
        // from the same frame without it.
        const ZvPointType eye{at.x + 2.4f, at.y + 1.3f, at.z + 1.8f, 1}, chest{at.x, at.y + 1.1f, at.z, 1};
        frame.Paint(eye, chest);
        const std::vector<uint32_t> with = frame.Pixels();
        frame.StillEnvironment();
        frame.Paint(eye, chest);
        const std::vector<uint32_t>& without = frame.Pixels();
        // On the side away from the sun the colours are dark; their hues stay.
        int walker = 0, shirt = 0, skin = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            if (with[i] == without[i]) continue;
            ++walker;
            const int r = (with[i] >> 16) & 0xFF, g = (with[i] >> 8) & 0xFF, b = with[i] & 0xFF;
            shirt += b >= 40 && 2 * b > 3 * r && 10 * b > 13 * g;
            skin += r > g && g > b && r - b > 12;
        }
        EXPECT_GT(walker, 500) << "the walker's pixels";
        EXPECT_GT(shirt, walker / 5) << "of them the blue shirt";
        EXPECT_GT(skin, walker / 50) << "of them its face and hands";
        frame.Release(*project);
    }
    DisplaySwitches = switches;
}

} // namespace
} // namespace showcase_looks
