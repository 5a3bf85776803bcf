// The showcase scene: everything the program reads, together in one package, opened as the program opens
// it and looked at from its camera positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/curves/FlightPath.h"
#include "alignment/curves/Path.h"
#include "alignment/curves/TurningPoint.h"
#include "foundation/helpers/ZvHelpers.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "intersections/OneRoadIntersection.h"
#include "scenery/PalmTree3D.h"
#include "scenery/MarkClass.h"
#include "scenery/RiverClass.h"
#include "terrain/StreetMap.h"
#include "scenery/SceneryObjects.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPolygon.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "traffic/RoadObstructionClass.h"

namespace {

using showcase::ShowcaseSuite;

std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The package is what the script writes, byte for byte: nobody edited it by hand, and the script writes
// the same bytes on every run.
TEST(ShowcasePackage, IsWhatTheScriptWrites) {
    test_support::TempFolder work;
    const std::string root = showcase::SourceRoot();
    for (const char* folder : {"/data/showcase", "/tools"})
        std::filesystem::create_directories(work.Path() + folder);
    for (const char* file :
         {"/data/showcase/make_showcase.py", "/data/scene_writer.py", "/tools/make_resources.py"})
        std::filesystem::copy_file(root + file, work.Path() + file);
    ASSERT_EQ(std::system(("python3 " + work.Path() + "/data/showcase/make_showcase.py").c_str()), 0);
    const std::string made = Bytes(work.Path() + "/data/showcase/KavroShowcase.zip");
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == Bytes(showcase::ShowcasePackage()))
        << "data/showcase/KavroShowcase.zip differs from what data/showcase/make_showcase.py writes: run the "
           "script";
    // A few MB at most: the program opens it from the network.
    EXPECT_LT(made.size(), 3u << 20);
}

TEST_F(ShowcaseSuite, OpensWithoutADiagnosticLine) {
    std::string text;
    for (const std::string& line : openingLines)
        text += line + "\n";
    EXPECT_EQ(text, "");
}

// A curve that does not fit between its neighbours is only marked failed and still laid: the road then
// doubles back on itself. Every curve of the scene's roads and river fits.
void ExpectCurvesFit(PathClass& path) {
    for (int32_t i = 1; i <= path.TurningPointCount(); ++i)
        EXPECT_FALSE(path.TurningPoints(i)->failed) << path.FriendlyName << ", turning point " << i;
}

TEST_F(ShowcaseSuite, EveryRoadIsBuilt) {
    ASSERT_EQ(project->GetRoadCount(), 6);
    for (int32_t r = 1; r <= project->GetRoadCount(); ++r) {
        RoadClass& road = *project->GetRoad(r);
        EXPECT_TRUE(road.built) << road.FriendlyName;
        EXPECT_GE(road.ModelCount(), 2) << road.FriendlyName << " has no stations";
        EXPECT_GT(road.Length, 300) << road.FriendlyName;
        ExpectCurvesFit(road);
    }
    for (int32_t r = 1; r <= project->rivers->Count(); ++r)
        ExpectCurvesFit(*project->rivers->Items(r));
    // The ramps found where the Valley Road's lanes begin and end.
    EXPECT_GT(project->GetRoad(5)->onRampAttachStation, 0) << "the on-ramp is not attached";
    EXPECT_GT(project->GetRoad(6)->offRampAttachStation, 0) << "the off-ramp is not attached";
}

// Every intersection the scene makes: the signalled crossing, the T junction and the crossing at 35
// degrees in the project's list, the turning place on the North Road among its road's own.
TEST_F(ShowcaseSuite, EveryIntersectionIsMadeWithoutAFault) {
    std::vector<IntersectionDriveBaseClass*> all;
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i)
        all.push_back(ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i)));
    for (int32_t r = 1; r <= project->GetRoadCount(); ++r) {
        RoadClass& road = *project->GetRoad(r);
        for (int32_t k = 1; k <= road.OneRoadIntersectionCount(); ++k)
            all.push_back(road.oneRoadIntersections[size_t(k)].get());
    }
    ASSERT_EQ(all.size(), 4u);
    std::vector<int32_t> roads;
    for (IntersectionDriveBaseClass* x : all) {
        ASSERT_TRUE(x);
        EXPECT_TRUE(x->MakeSucceeded());
        EXPECT_FALSE(x->IsIgnored());
        EXPECT_EQ(x->MakeLog->Lines().Count(), 0) << x->MakeLog->Lines().Text();
        EXPECT_GT(x->DrivepathCount(), 0);
        roads.push_back(x->RoadCount());
    }
    std::sort(roads.begin(), roads.end());
    EXPECT_EQ(roads, (std::vector<int32_t>{1, 2, 2, 2}));
}

TEST_F(ShowcaseSuite, TheCrossingKeepsItsSignalPhasesAndTimes) {
    IntersectionDriveBaseClass* crossing = nullptr;
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
        auto* x = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i));
        if (x && x->TypeOfTrafficControl() == IntersectionTrafficControlType::_itcSignals) crossing = x;
    }
    ASSERT_TRUE(crossing) << "no signalled crossing";
    ASSERT_EQ(crossing->ControllerPhaseCount(), 2);
    const TrafficControllerClass& controller = *crossing->SignalController();
    struct Expected {
        const char* name;
        float green;
    };
    const Expected expected[] = {{"Valley Road", 25}, {"North Road", 15}};
    for (int32_t p = 1; p <= 2; ++p) {
        const TrafficPhaseClass& phase = *controller.Phase(p);
        EXPECT_EQ(phase.GetName(), expected[p - 1].name);
        EXPECT_TRUE(phase.Override(SignalTimeType::_stGreen));
        EXPECT_FLOAT_EQ(phase.PartTime(SignalTimeType::_stGreen), expected[p - 1].green);
        EXPECT_FLOAT_EQ(phase.PartTime(SignalTimeType::_stYellow), 3);
    }
}

TEST_F(ShowcaseSuite, TheRoadWorksAreBuilt) {
    RoadClass& valley = *project->GetRoad(1);
    ASSERT_EQ(valley.obstructions->Count(), 1);
    const RoadObstructionClass& works = *valley.obstructions->GetItem(1);
    EXPECT_TRUE(works.placementMessages.empty()) << works.placementMessages.front();
    EXPECT_TRUE(works.lanesBuilt);
}

// Each kind of object the program reads is there after opening: a kind the script stopped writing, or
// that the program drops on the way, shows here.
TEST_F(ShowcaseSuite, HoldsEveryKindOfObject) {
    auto filled = [](const DBObjectArray& a) { return int32_t(a.size()) - 1; };
    int32_t palms = 0;
    for (size_t i = 1; i < project->tree3DList.size(); ++i)
        palms += ZvAs<PalmTree3DClass>(project->tree3DList[i]) != nullptr;
    struct Kind {
        const char* what;
        int32_t count;
        int32_t least;
    };
    const Kind kinds[] = {
        {"sections", int32_t(project->sectionList.size()) - 1, 5},
        {"models", filled(project->modelList), 9},
        {"placed models", filled(project->ModelInstances), 10},
        {"road models", filled(project->RoadModelInstances), 10},
        {"power lines", filled(project->powerLines), 5},
        {"flags", filled(project->FlagInstances), 3},
        {"tree types", filled(project->treeList), 2},
        {"billboard trees", filled(project->TreeInstances), 50},
        {"road trees", filled(project->RoadTreeInstances), 20},
        {"3D tree types", filled(project->tree3DList), 3},
        {"palm tree types", palms, 1},
        {"3D trees", filled(project->Tree3DInstances), 6},
        {"signs", filled(project->SignInstances), 5},
        {"road marks", filled(project->roadMarks), 3},
        {"moving objects (the plane)", filled(project->movingObjects), 1},
        {"waypoints", filled(project->waypoints), 4},
        {"traffic profiles", project->GetTrafficProfileCount(), 2},
        {"rivers", project->rivers->Count(), 1},
        {"shorelines", project->shorelines->Count(), 2},
        {"backdrops", project->backdrops->Count(), 1},
        {"3D flight paths", project->flightPaths3D->Count(), 3},
        {"characters", project->characters->Count(), 1},
        {"walking characters", project->characterInstances->Count(), 1},
        {"terrain patches", project->groundPatchs ? project->groundPatchs->PatchCount() : 0, 1},
        {"street maps", int32_t(project->MapGridArray.size()) - 1, 1},
        {"camera positions", int32_t(project->cameraPositions.size()) - 1, 4},
        {"scripts", filled(project->scriptList), 2},
        {"script messages", int32_t(project->scriptMessageList.size()) - 1, 3},
    };
    for (const Kind& k : kinds)
        EXPECT_GE(k.count, k.least) << k.what;
    ASSERT_TRUE(project->groundPatchs && project->groundPatchs->PatchCount() == 1);
    EXPECT_GT(project->groundPatchs->Patch(1)->TriangleCount(), 0) << "the car park was not triangulated";
}

// ---------------------------------------------------------------- ground and roads

// Where a drawn piece of ground lies over a road's carriageway, higher than the road: the ground shows
// through the road. Tunnels are left out: the hill over them is meant to stay.
struct GroundOverRoad {
    std::string road;
    double distance = 0, x = 0, z = 0, above = 0;
};

std::vector<GroundOverRoad> FindGroundOverRoads(ProjectClass& project) {
    std::vector<GroundOverRoad> found;
    TerrainClass& terrain = *project.terrain;
    auto check = [&](const PolygonClass& triangle, const TPoint2D& p) {
        for (int32_t r = 1; r <= project.GetRoadCount(); ++r) {
            RoadClass& road = *project.GetRoad(r);
            if (!road.IsPointOnRoad(p)) continue;
            const double d = road.NearestDistance(p);
            const RoadmodelNeighboursType around = road.FindNeighbourModels(d);
            const uint32_t flags = around.previous.flags | around.next.flags;
            if ((flags & _rmTunnel) && !(flags & _rmTunnelExposed)) continue;
            const TPoint2D centre = road.PlanPointAtDistance(d), ahead = road.PlanPointAtDistance(d + 0.1);
            const double len = std::hypot(ahead.x - centre.x, ahead.y - centre.y);
            if (len <= 0) continue;
            // The road's left, as its offsets count them: the direction turned a quarter clockwise.
            const double nx = (ahead.y - centre.y) / len, nz = -(ahead.x - centre.x) / len;
            const double offset = (p.x - centre.x) * nx + (p.y - centre.y) * nz;
            // Only the road's own surface: the footprint holds its slopes too.
            const SectionSummaryPointsArray& profile = around.next.summary.points;
            if (profile.size() < 2 ||
                std::fabs(offset) > std::max(std::fabs(profile[1].x), std::fabs(profile.back().x)))
                continue;
            const double roadHeight = road.GetPointAtOffset(d, offset).y;
            const double above = triangle.HeightAt(p) - roadHeight;
            if (above > 0.05) found.push_back({road.FriendlyName, d, p.x, p.y, above});
        }
    };
    // A few points of each drawn face: its centroid and points a third of the way to its corners.
    auto sample = [&](const PolygonClass& triangle, const std::array<TPoint2D, 3>& corners) {
        const TPoint2D c{(corners[0].x + corners[1].x + corners[2].x) / 3,
                         (corners[0].y + corners[1].y + corners[2].y) / 3};
        check(triangle, c);
        for (const TPoint2D& k : corners)
            check(triangle, TPoint2D{c.x + (k.x - c.x) * 2 / 3, c.y + (k.y - c.y) * 2 / 3});
    };
    for (int32_t i = 1; i < GridSizeX; ++i)
        for (int32_t j = 1; j < GridSizeZ; ++j) {
            TerrainGridClass* cell = terrain.Cell(i, j);
            if (!cell) continue;
            for (PolygonClass* t = cell->ActiveTriangles(); t; t = t->next) {
                if (t->FaceCount() == 0) {
                    sample(*t, {TPoint2D{t->corners[0]->position.x, t->corners[0]->position.z},
                                TPoint2D{t->corners[1]->position.x, t->corners[1]->position.z},
                                TPoint2D{t->corners[2]->position.x, t->corners[2]->position.z}});
                    continue;
                }
                for (int32_t k = 1; k <= t->FaceCount(); ++k) {
                    const FaceClass& face = *t->faces[size_t(k)];
                    if (!face.covered) sample(*t, {*face.corners[0], *face.corners[1], *face.corners[2]});
                }
            }
        }
    return found;
}

// The roads' and rivers' batches only rule out triangles: at every face of the ground they answer as
// testing each of their triangles does, so the faces they cover are the same.
// A road mark numbers its picture within the marking category, whose pictures from the scene start at the
// category's first index: a number below it names the program's reserved place, and the mark draws black.
TEST_F(ShowcaseSuite, EveryRoadMarkShowsOneOfTheScenesOwnPictures) {
    const TextureListType& marking = project->TextureCategory(ProjectClass::MarkingTextureCategory);
    std::set<std::string> pictures;
    for (size_t i = 1; i < project->roadMarks.size(); ++i) {
        const auto* mark = ZvAs<MarkClass>(project->roadMarks[i]);
        ASSERT_NE(mark, nullptr) << "road mark " << i;
        EXPECT_GE(mark->TextureIndex, marking.FirstIndex) << "road mark " << i;
        ASSERT_NE(mark->Texture, nullptr) << "road mark " << i;
        pictures.insert(std::filesystem::path(mark->Texture->fileName).filename().string());
    }
    EXPECT_EQ(pictures, (std::set<std::string>{"ShowcaseArrow.bmp", "ShowcaseLeftArrow.bmp", "ShowcaseStopWord.bmp"}));
}

TEST_F(ShowcaseSuite, CoveredFacesAreThoseOfEveryTriangle) {
    auto everyTriangle = [](const PathClass& path, const TPoint2D& point) {
        for (const PathFootprintTriangle& t : path.footprint)
            if (PointInTriangleRecord(point, t)) return true;
        return false;
    };
    int faces = 0, onRoads = 0, onRivers = 0;
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
            TerrainGridClass* cell = project->terrain->Cell(i, j);
            for (PolygonClass* t = cell ? cell->ActiveTriangles() : nullptr; t; t = t->next)
                for (int32_t k = 1; k <= t->FaceCount(); ++k, ++faces) {
                    const TPoint2D& c = t->faces[size_t(k)]->centroid;
                    for (int32_t r = 1; r <= project->GetRoadCount(); ++r) {
                        const bool on = everyTriangle(*project->GetRoad(r), c);
                        ASSERT_EQ(project->GetRoad(r)->IsPointOnRoad(c), on)
                            << r << " at " << c.x << ", " << c.y;
                        onRoads += on;
                    }
                    for (int32_t r = 1; r <= project->rivers->Count(); ++r) {
                        const bool on = everyTriangle(*project->rivers->Items(r), c);
                        ASSERT_EQ(project->rivers->Items(r)->ContainsPoint(c), on) << c.x << ", " << c.y;
                        onRivers += on;
                    }
                }
        }
    EXPECT_GT(onRoads, 1000);
    EXPECT_GT(onRivers, 100);
    EXPECT_GT(faces, onRoads + onRivers);
}

TEST_F(ShowcaseSuite, NoGroundIsDrawnOverAnyRoad) {
    const std::vector<GroundOverRoad> found = FindGroundOverRoads(*project);
    std::ostringstream first;
    for (size_t k = 0; k < std::min<size_t>(found.size(), 10); ++k)
        first << found[k].road << " at " << found[k].distance << " m (" << found[k].x << ", " << found[k].z
              << "): " << found[k].above << " m above\n";
    EXPECT_TRUE(found.empty()) << found.size() << " points of ground over roads, the first:\n" << first.str();
}

} // namespace
