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
#include "scenery/ShorelineClass.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/Texture.h"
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
// the same bytes on every run, into the folder it is given.
TEST(ShowcasePackage, IsWhatTheScriptWrites) {
    test_support::TempFolder work;
    const std::string out = work.Path() + "/made here";
    ASSERT_EQ(
        std::system(
            ("python3 " + showcase::SourceRoot() + "/data/showcase/make_showcase.py '" + out + "'").c_str()),
        0);
    const std::string made = Bytes(out + "/KavroShowcase.zip");
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == Bytes(showcase::ShowcasePackage()))
        << "data/showcase/KavroShowcase.zip differs from what data/showcase/make_showcase.py writes: run the "
           "script";
    // A few MB at most: the program opens it from the network.
    EXPECT_LT(made.size(), 3u << 20);
}

// The lens-flare pictures the program ships are what their script draws, with Python alone.
TEST(FlarePictures, AreWhatTheScriptDraws) {
    test_support::TempFolder work;
    ASSERT_EQ(
        std::system(
            ("python3 " + showcase::SourceRoot() + "/data/flares/make_flares.py " + work.Path()).c_str()),
        0);
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "/ZV_FLARE_" + std::to_string(i) + ".bmp";
        const std::string made = Bytes(work.Path() + name);
        EXPECT_EQ(made.size(), 54u + 64 * 64 * 3) << name;
        EXPECT_TRUE(made == Bytes(showcase::SourceRoot() + "/data/flares" + name))
            << name << " differs: run the script";
    }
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
    EXPECT_EQ(pictures, (std::set<std::string>{"ShowcaseArrow.bmp", "ShowcaseLeftArrow.bmp",
                                               "ShowcaseStopLine.bmp", "ShowcaseStopWord.bmp"}));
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

// ---------------------------------------------------------------- what stands by the roads

// The stretch along a road of the intersection nearest to a distance on it, and whether there is one.
bool NearestIntersection(ProjectClass& project, RoadClass& road, double distance, double& from, double& to) {
    double best = 1e9;
    for (int32_t i = 1; i <= project.GetIntersectionCount(); ++i) {
        auto* x = ZvAs<IntersectionDriveBaseClass>(project.GetIntersection(i));
        double a = 0, b = 0;
        for (int32_t k = 1; x && k <= x->RoadCount(); ++k)
            if (x->GetRoadPartRange(&road, k, &a, &b) &&
                std::min(std::fabs(a - distance), std::fabs(b - distance)) < best) {
                best = std::min(std::fabs(a - distance), std::fabs(b - distance));
                from = a, to = b;
            }
    }
    return best < 1e9;
}

// Traffic keeps to the left: a STOP sign at the road's left edge (placement 0) faces the traffic running
// along the road, one at its right edge (3) the traffic running against it; a STOP word on the left
// carriageway (placement 0) reads for the first, on the right one (1) for the second. Each faces, and reads
// for, the traffic that comes to the intersection it stands before.
TEST_F(ShowcaseSuite, StopSignsAndWordsFaceTheTrafficThatMustStop) {
    ASSERT_FALSE(project->DrivesOnRight());
    int signs = 0, words = 0;
    for (size_t i = 1; i < project->SignInstances.size(); ++i) {
        auto* sign = ZvAs<SignInstanceClass>(project->SignInstances[i]);
        if (!sign || !sign->Texture || sign->Texture->fileName.find("Stop") == std::string::npos) continue;
        ++signs;
        double from = 0, to = 0;
        RoadClass* road = static_cast<ObjectInstanceClass*>(sign)->GetRoad();
        ASSERT_NE(road, nullptr);
        ASSERT_TRUE(NearestIntersection(*project, *road, sign->Distance, from, to));
        SCOPED_TRACE("sign at " + std::to_string(sign->Distance) + " m along " + road->FriendlyName);
        EXPECT_EQ(sign->Placement, sign->Distance < from ? 0 : 3);
        EXPECT_TRUE(sign->Distance < from || sign->Distance > to) << "a sign inside the intersection";
    }
    for (size_t i = 1; i < project->roadMarks.size(); ++i) {
        auto* mark = ZvAs<MarkClass>(project->roadMarks[i]);
        if (!mark || !mark->Texture || mark->Texture->fileName.find("StopWord") == std::string::npos)
            continue;
        ++words;
        double from = 0, to = 0;
        ASSERT_TRUE(NearestIntersection(*project, *mark->GetRoad(), mark->Distance, from, to));
        SCOPED_TRACE("word at " + std::to_string(mark->Distance) + " m along " +
                     mark->GetRoad()->FriendlyName);
        EXPECT_EQ(mark->placement, mark->Distance < from ? 0 : 1);
    }
    EXPECT_GE(signs, 3);
    EXPECT_GE(words, 3);
}

// A road model stands with its x along the road and its +z towards the road's middle: the street lamps'
// lights hang over the road, nearer its middle line than their posts.
TEST_F(ShowcaseSuite, StreetLampsReachOverTheRoad) {
    int lamps = 0;
    for (size_t i = 1; i < project->RoadModelInstances.size(); ++i) {
        auto* lamp = ZvAs<RoadModelInstanceClass>(project->RoadModelInstances[i]);
        if (!lamp || !lamp->Model || lamp->Model->Name != "Street Lamp") continue;
        ++lamps;
        // The end of the lamp's arm: of its model's extents, the one reaching furthest from the post.
        const ZvPointType lo = lamp->Model->Minimum, hi = lamp->Model->Maximum;
        double ax = 0, az = 0;
        for (auto [x, z] : {std::pair<double, double>{lo.x, 0}, {hi.x, 0}, {0, lo.z}, {0, hi.z}})
            if (std::hypot(x, z) > std::hypot(ax, az)) ax = x, az = z;
        // Where it lands, turned as the lamp is drawn (about y, the road's heading and its turn).
        const double turn = lamp->Angle + (lamp->rotate + (lamp->placement == 1 ? 180 : 0)) * M_PI / 180;
        const double lx = lamp->Position.x + ax * std::cos(turn) + az * std::sin(turn);
        const double lz = lamp->Position.z - ax * std::sin(turn) + az * std::cos(turn);
        RoadClass& road = *lamp->GetRoad();
        const TPoint2D middle = road.PlanPointAtDistance(lamp->Distance);
        const double post = std::hypot(lamp->Position.x - middle.x, lamp->Position.z - middle.y);
        const double light = std::hypot(lx - middle.x, lz - middle.y);
        EXPECT_LT(light, post - 1.5) << "lamp at " << lamp->Distance << " m, placement "
                                     << int(lamp->placement);
    }
    EXPECT_GT(lamps, 10);
}

// The billboard trees along the Diagonal Road stand beside it, none on an intersection's surface.
TEST_F(ShowcaseSuite, NoRoadTreeStandsInAnIntersection) {
    int trees = 0;
    for (size_t i = 1; i < project->RoadTreeInstances.size(); ++i) {
        auto* tree = ZvAs<RoadTreeInstanceClass>(project->RoadTreeInstances[i]);
        if (!tree) continue;
        ++trees;
        for (int32_t k = 1; k <= project->GetIntersectionCount(); ++k) {
            const IntersectionBaseClass& x = *project->GetIntersection(k);
            EXPECT_FALSE(tree->Position.x > x.MinCorner.x - 3 && tree->Position.x < x.MaxCorner.x + 3 &&
                         tree->Position.z > x.MinCorner.z - 3 && tree->Position.z < x.MaxCorner.z + 3)
                << "a tree at " << tree->Distance << " m along its road in intersection " << k;
        }
    }
    EXPECT_GT(trees, 20);
}

// The river's water stands clear of the valley: over the scene's square, little of the ground inside the
// water's outline lies within a metre of the water (only the banks, where they pass through it), so that
// water and ground do not fight for the same pixels from afar.
TEST_F(ShowcaseSuite, TheRiversWaterStandsClearOfTheValley) {
    ShorelineClass* river = nullptr;
    for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
        if (project->shorelines->Items(i)->FriendlyName == "River") river = project->shorelines->Items(i);
    ASSERT_NE(river, nullptr);
    std::vector<TPoint2D> outline;
    for (const TDrawpoint& d : river->drawpoints)
        outline.push_back({d.point.x, d.point.z});
    ASSERT_GT(outline.size(), 10u);
    auto inside = [&](double x, double z) {
        bool in = false;
        for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
            if ((outline[i].y > z) != (outline[j].y > z) &&
                x < (outline[j].x - outline[i].x) * (z - outline[i].y) / (outline[j].y - outline[i].y) +
                        outline[i].x)
                in = !in;
        return in;
    };
    const double water = river->heightAboveSeaLevel;
    int points = 0, close = 0;
    for (double z = 0; z <= 2000; z += 20)
        for (double x = 0; x <= 800; x += 4) {
            const ZvPointType p = showcase::OnGround(x, 0, z);
            if (!inside(p.x, p.z)) continue;
            ++points;
            close += std::fabs(TerrainHeightAtSearchingNeighbours(p.x, p.z) - water) < 1;
        }
    EXPECT_GT(points, 2000);
    EXPECT_LT(close, points / 8) << close << " of " << points
                                 << " points of the water's ground within 1 m of it";
}

} // namespace
