// The demo scene package opens as a person opening it would see it: unpacked, read, set up and
// generated without a fault, and drawn with its road, ground and sky where the first view looks.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionDrivepath.h"
#include "models/store/ThreeDeeStudio.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/InspectRun.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"
#include "traffic/TrafficProfileClass.h"

namespace {

const std::string kSourceRoot = std::string(KAVRO_TEST_DATA) + "/../..";

// Diagnostic lines written while the object lives, but the reader's trace of each stored picture.
class Diagnostics {
public:
    Diagnostics() {
        lines().clear();
        platform::SetDebugSink([](const std::string& line) {
            if (line.find("] : bitmap[") == std::string::npos) lines().push_back(line);
        });
    }
    ~Diagnostics() { platform::SetDebugSink(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines())
            text += line + "\n";
        return text;
    }
};

bool IsSky(QColor c) {
    return c.blue() > c.red() + 20 && c.blue() >= c.green();
}
bool IsGrass(QColor c) {
    return c.green() > c.red() + 10 && c.green() > c.blue() + 20;
}
// Asphalt, or the roadway of a crossing.
bool IsGrey(QColor c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 25;
}

class DemoScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartProgramOffscreen(); }
    void TearDown() override { CurrentProject = nullptr; }
    test_support::TempFolder work;
};

TEST_F(DemoScene, OpensWithTwoRoadsAndOneSignalledIntersection) {
    Diagnostics diagnostics;
    const std::string scene = demo_scene::UnpackPackage(demo_scene::DemoPackage(kSourceRoot), work.Path());
    EXPECT_EQ(std::filesystem::path(scene).filename(), "KavroDemo.rd");
    std::unique_ptr<ProjectClass> project = demo_scene::OpenAndGenerate(scene);

    ASSERT_TRUE(project->terrain);
    EXPECT_EQ(GridSizeX, 51);
    EXPECT_EQ(GridSizeZ, 51);
    EXPECT_EQ(gridDeltaX, 40);
    EXPECT_EQ(gridDeltaZ, 40);

    ASSERT_EQ(project->GetRoadCount(), 2);
    for (int32_t r = 1; r <= 2; ++r) {
        RoadClass& road = *project->GetRoad(r);
        EXPECT_GE(road.ModelCount(), 2) << road.FriendlyName << " was not built";
        EXPECT_NEAR(road.Length, 1500, 0.5) << road.FriendlyName;
    }

    ASSERT_EQ(project->GetIntersectionCount(), 1);
    auto* crossing = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(1));
    ASSERT_TRUE(crossing);
    EXPECT_EQ(crossing->RoadCount(), 2);
    EXPECT_EQ(crossing->MakeLog->Lines().Count(), 0) << crossing->MakeLog->Lines().Text();
    EXPECT_TRUE(crossing->MakeSucceeded());
    // The file's crossing keeps its signals across the generation and its outlines stand: it is drawn.
    EXPECT_FALSE(crossing->IsIgnored());
    // A lane each way on both roads: four ways in, four ways out, a path from each in to each out.
    EXPECT_EQ(crossing->intersectionEntrypoints->GetCount(), 4);
    EXPECT_EQ(crossing->intersectionExitpoints->GetCount(), 4);
    EXPECT_EQ(crossing->DrivepathCount(), 16);
    EXPECT_EQ(crossing->TypeOfTrafficControl(), IntersectionTrafficControlType::_itcSignals);
    EXPECT_TRUE(crossing->HasController());
    ASSERT_EQ(crossing->ControllerPhaseCount(), 2);
    // One phase per road, its lamps set for all four approaches.
    const TrafficControllerClass& controller = *crossing->SignalController();
    for (int32_t p = 1; p <= 2; ++p) {
        EXPECT_EQ(controller.Phase(p)->SettingCount(), 4);
        EXPECT_TRUE(controller.Phase(p)->ControlledByLights());
    }
    EXPECT_EQ(controller.Phase(1)->GetName(), "East road");

    // The profile of the file, drawing the scene's own car.
    ASSERT_EQ(project->GetTrafficProfileCount(), 1);
    const TrafficProfileClass& profile = *project->GetTrafficProfile(1);
    EXPECT_EQ(profile.name, "Small cars");
    ASSERT_EQ(profile.GetOptionCount(), 1);
    ASSERT_EQ(project->modelList.size(), 2u);
    EXPECT_EQ(static_cast<DBObjectClass*>(profile.GetOption(1)->model), project->modelList[1]);

    EXPECT_EQ(diagnostics.Text(), "");
}

// The crossing is read without drive paths; once generated, each phase's lamps release the paths
// entering from its own road, and a car at a green entry may go while the other road waits.
TEST_F(DemoScene, EachPhaseReleasesThePathsOfItsRoad) {
    const std::string scene = demo_scene::UnpackPackage(demo_scene::DemoPackage(kSourceRoot), work.Path());
    std::unique_ptr<ProjectClass> project = demo_scene::OpenAndGenerate(scene);
    ASSERT_EQ(project->GetIntersectionCount(), 1);
    auto* crossing = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(1));
    ASSERT_TRUE(crossing && crossing->SignalController());
    TrafficControllerClass& controller = *crossing->SignalController();
    ASSERT_EQ(controller.PhaseCount(), 2);
    ASSERT_EQ(crossing->DrivepathCount(), 16);
    for (int32_t p = 1; p <= 2; ++p) {
        TrafficPhaseClass& phase = *controller.Phase(p);
        std::vector<IntersectionDrivepathClass*> expected, released;
        for (int32_t i = 1; i <= crossing->DrivepathCount(); ++i) {
            IntersectionDrivepathClass* path = crossing->intersectionDrivepaths->Item(i);
            if (path->Entrypoint && path->Entrypoint->RoadPart == crossing->intersectionRoads->Item(p) &&
                !path->HasUserPriority())
                expected.push_back(path);
        }
        for (int32_t i = 1; i <= phase.DrivepathCount(); ++i)
            released.push_back(phase.ReleasedPath(i));
        EXPECT_EQ(expected.size(), 8u) << phase.GetName();
        // Released by approach, numbered by entry point: compared as sets.
        std::sort(expected.begin(), expected.end());
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released, expected) << phase.GetName();
    }
    // The cycle starts with the first phase: its entries show green to the cars on their lanes.
    ASSERT_EQ(controller.CurrentPhaseIndex(), 1);
    int32_t linkedGreen = 0;
    for (int32_t i = 1; i <= crossing->DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = crossing->intersectionDrivepaths->Item(i);
        const bool first = path->Entrypoint->RoadPart == crossing->intersectionRoads->Item(1);
        const int32_t shown = path->LaneCurve ? path->LaneCurve->SignalState() : path->SignalState.load();
        EXPECT_EQ(shown, int32_t(first ? SignalTimeType::_stGreen : SignalTimeType::_stRed)) << "path " << i;
        if (path->LaneCurve && first) ++linkedGreen;
    }
    EXPECT_GT(linkedGreen, 0) << "no car on the green road could go";
}

// The package is what the maker script writes, byte for byte: nobody edited it by hand, and the script
// writes the same bytes on every run.
TEST_F(DemoScene, PackageIsWhatTheScriptWrites) {
    const std::string copy = work.Path() + "/maker";
    std::filesystem::create_directories(copy / std::filesystem::path("data/demo"));
    std::filesystem::create_directories(copy / std::filesystem::path("tools"));
    std::filesystem::copy_file(kSourceRoot + "/data/demo/make_demo.py", copy + "/data/demo/make_demo.py");
    std::filesystem::copy_file(kSourceRoot + "/data/scene_writer.py", copy + "/data/scene_writer.py");
    std::filesystem::copy_file(kSourceRoot + "/tools/make_resources.py", copy + "/tools/make_resources.py");
    ASSERT_EQ(std::system(("python3 " + copy + "/data/demo/make_demo.py").c_str()), 0);
    auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const std::string made = bytes(copy + "/data/demo/KavroDemo.zip");
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == bytes(demo_scene::DemoPackage(kSourceRoot)))
        << "data/demo/KavroDemo.zip differs from what data/demo/make_demo.py writes: run the script";
}

// Looking down on the crossing of the opened scene: roadway in the middle, grass in the four corners
// between the roads. A crossing that opening left unmade would show grass in the middle.
TEST_F(DemoScene, TheOpenedCrossingIsDrawn) {
    const std::string scene = demo_scene::UnpackPackage(demo_scene::DemoPackage(kSourceRoot), work.Path());
    std::unique_ptr<ProjectClass> project = demo_scene::OpenAndGenerate(scene);
    ProjectSnapshotOptions options;
    options.width = 320;
    options.height = 240;
    options.eye = ZvPointType{1500, 180, 1276, 1};
    options.at = ZvPointType{1500, 100, 1275, 1};
    TBitmap picture;
    RenderProjectSnapshot(*project, options, picture);
    auto colour = [&](int x, int y) { return QColor::fromRgb(picture.Pixel(x, y) & 0xFFFFFFu); };
    const QColor middle = colour(160, 120);
    EXPECT_TRUE(IsGrey(middle)) << "rgb(" << middle.red() << ", " << middle.green() << ", " << middle.blue()
                                << ")";
    for (auto [x, y] : {std::pair{10, 10}, {310, 10}, {10, 230}, {310, 230}}) {
        const QColor c = colour(x, y);
        EXPECT_TRUE(IsGrass(c)) << "(" << x << ", " << y << "): rgb(" << c.red() << ", " << c.green() << ", "
                                << c.blue() << ")";
    }
}

TEST_F(DemoScene, InspectReadsTheScene) {
    const std::string scene = demo_scene::UnpackPackage(demo_scene::DemoPackage(kSourceRoot), work.Path());
    const test_support::InspectResult r = test_support::RunInspect("read " + scene);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("ok ProjectClass version=2.00.43\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nproject roads=2 intersections=1 models=1 "), std::string::npos) << r.out;
}

// The first view of the scene: from above the east road, looking along it. The carriageway lies under
// the middle of the picture's foot, grass to both sides of it, sky above the horizon.
TEST_F(DemoScene, InspectRenderShowsRoadGroundAndSky) {
    const std::string scene = demo_scene::UnpackPackage(demo_scene::DemoPackage(kSourceRoot), work.Path());
    const std::string picture = work.Path() + "/demo.png";
    const test_support::InspectResult r = test_support::RunInspect(
        "render " + scene + " " + picture + " --size 320x240 --eye 1275,112,1275 --at 1450,100,1275");
    ASSERT_EQ(r.status, 0) << r.out;
    QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 320);
    ASSERT_EQ(image.height(), 240);
    struct Probe {
        const char* what;
        int x, y;
    };
    const Probe probes[] = {{"sky", 160, 10},   {"sky", 20, 30},     {"sky", 300, 30},    {"road", 160, 230},
                            {"road", 160, 210}, {"ground", 15, 230}, {"ground", 305, 230}};
    for (const Probe& p : probes) {
        const QColor c = image.pixelColor(p.x, p.y);
        const std::string what = p.what;
        const bool ok = what == "sky" ? IsSky(c) : what == "road" ? IsGrey(c) : IsGrass(c);
        EXPECT_TRUE(ok) << what << " expected at (" << p.x << ", " << p.y << "), found rgb(" << c.red()
                        << ", " << c.green() << ", " << c.blue() << ")";
    }
}

} // namespace
