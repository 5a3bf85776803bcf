#pragma once
// Scenes of roads written as scene text, read through the real reader and built as opening a scene
// builds them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace road_test {

// Far from the origin, as real scenes are, where there is no ground.
constexpr double kEast = 41250.0, kNorth = -27830.0;

// One profile point; lanes > 0 makes it the start of a carriageway with that many lanes.
struct ProfilePoint {
    double x, y;
    int lanes = 0;
};

struct SectionSpec {
    std::string name = "section";
    std::vector<ProfilePoint> points;
    int leftLanes = 0, rightLanes = 0;
    double laneWidth = 2.5;
    std::string extra; // further keys, one per line
};

// Two carriageways of `lanes` lanes each, `laneWidth` wide, level at height 0.
inline SectionSpec DualCarriageway(int lanes = 2, double laneWidth = 2.5, std::string name = "dual") {
    const double w = lanes * laneWidth;
    return SectionSpec{name, {{-w, 0, lanes}, {0, 0, lanes}, {w, 0}}, lanes, lanes, laneWidth, ""};
}

inline std::string Details(const char* side, int lanes, double laneWidth) {
    std::ostringstream s;
    s << "    " << side << ".lanes = " << lanes << "\n    " << side << ".width = " << lanes * laneWidth
      << "\n    " << side << ".size = " << 2 * lanes + 1 << "\n";
    for (int k = 1; k <= lanes; ++k)
        s << "    " << side << ".itemWidth[" << 2 * k << "] = " << laneWidth << "\n";
    return s.str();
}

inline std::string SectionText(int place, const SectionSpec& spec) {
    std::ostringstream s;
    s.precision(17);
    s << "  sectionList[" << place << "] = SectionClass\n    name = \"" << spec.name << "\"\n";
    s << "    points.size = " << spec.points.size() << "\n";
    for (size_t i = 0; i < spec.points.size(); ++i) {
        const ProfilePoint& p = spec.points[i];
        s << "    points.point[" << i + 1 << "][1] = " << p.x << "\n    points.point[" << i + 1
          << "][2] = " << p.y << "\n";
        if (p.lanes > 0)
            s << "    points.isRoad[" << i + 1 << "] = 1\n    points.numberOfLanes[" << i + 1
              << "] = " << p.lanes << "\n";
    }
    s << Details("leftDetails", spec.leftLanes, spec.laneWidth)
      << Details("rightDetails", spec.rightLanes, spec.laneWidth);
    s << spec.extra << "  end SectionClass\n";
    return s.str();
}

// A turning point: the class names the curve (TurningPointTCTClass: clothoids and an arc of radius R0
// and length Lr; TurningPointCClass: an arc of radius R0).
struct TurningSpec {
    TurningSpec(double x, double z, double R0 = 200, double Lr = 50,
                std::string shape = "TurningPointTCTClass")
        : x(x), z(z), R0(R0), Lr(Lr), shape(std::move(shape)) {}
    double x, z;
    double R0, Lr;
    std::string shape;
};

struct ThingSpec {
    int what = 2; // 0 bridge, 1 tunnel, 2 section
    double position = 0, length = 0;
    int sectionIndex = 1;
    std::string extra; // further thing keys with "[i]" standing for the index
};

struct RoadSpec {
    std::string name = "road";
    std::vector<TurningSpec> points;
    double startHeight = 100, grade = 0; // the profile rises by grade per metre
    std::vector<ThingSpec> things{ThingSpec{}};
    std::string extra;
};

inline std::string ReplaceIndex(std::string text, int i) {
    for (size_t at; (at = text.find("[i]")) != std::string::npos;)
        text.replace(at, 3, "[" + std::to_string(i) + "]");
    return text;
}

inline std::string RoadText(const RoadSpec& spec) {
    std::ostringstream s;
    s.precision(17);
    s << "  road = RoadClass\n    name = \"" << spec.name
      << "\"\n    turningPoint.size = " << spec.points.size() << "\n";
    for (size_t i = 0; i < spec.points.size(); ++i) {
        const TurningSpec& t = spec.points[i];
        s << "    turningPoint[" << i + 1 << "] = " << t.shape << "\n      p_number = " << i + 1
          << "\n      p_point[1] = " << t.x << "\n      p_point[2] = " << t.z << "\n      p_R0 = " << t.R0
          << "\n      p_Lr = " << t.Lr << "\n    end " << t.shape << "\n";
    }
    s << "    verticalCurve = VerticalCurveClass\n      name = \"v\"\n";
    for (int k = 1; k <= 2; ++k)
        s << "      point = VCTurningPointClass\n        point.x = " << (k - 1) * 1000.0
          << "\n        point.y = " << spec.startHeight + (k - 1) * 1000.0 * spec.grade
          << "\n        index = " << k << "\n        totalNumber = 2\n      end VCTurningPointClass\n";
    s << "    end VerticalCurveClass\n    thing.size = " << spec.things.size() << "\n";
    for (size_t i = 0; i < spec.things.size(); ++i) {
        const ThingSpec& t = spec.things[i];
        const int k = int(i + 1);
        s << "    thing.what[" << k << "] = " << t.what << "\n    thing.position[" << k
          << "] = " << t.position << "\n    thing.length[" << k << "] = " << t.length
          << "\n    thing.sectionIndex[" << k << "] = " << t.sectionIndex << "\n"
          << ReplaceIndex(t.extra, k);
    }
    s << spec.extra << "  end RoadClass\n";
    return s.str();
}

// A terrain grid whose heights in metres come from the function of the vertex's plan position.
inline std::string TerrainText(int nx, int nz, double dx, double dz,
                               const std::function<double(double, double)>& h) {
    std::ostringstream s;
    s.precision(17);
    s << "  terrain = TerrainClass\n    gridDeltaX = " << dx << "\n    gridDeltaZ = " << dz
      << "\n    GridSizeX = " << nx << "\n    GridSizeZ = " << nz << "\n";
    for (int i = 1; i <= nx; ++i) {
        s << "    vertexGrid.point[" << i << "] = <";
        for (int j = 1; j <= nz; ++j)
            s << std::lround(h((i - 1) * dx, (j - 1) * dz) * 10) << (j < nz ? ", " : ">\n");
    }
    s << "  end TerrainClass\n";
    return s.str();
}

struct SceneSpec {
    SceneSpec(std::vector<SectionSpec> sections, std::vector<RoadSpec> roads, std::string terrain = "",
              std::string version = "2.00.43")
        : sections(std::move(sections)), roads(std::move(roads)), terrain(std::move(terrain)),
          version(std::move(version)) {}
    std::vector<SectionSpec> sections;
    std::vector<RoadSpec> roads;
    std::string terrain; // TerrainText or empty
    std::string version;
};

inline std::string SceneText(const SceneSpec& spec) {
    std::ostringstream s;
    s << "product = \"KavroRoad\"\nversion = \"" << spec.version << "\"\nproject = ProjectClass\n"
      << spec.terrain << "  sectionList.size = " << spec.sections.size() << "\n";
    for (size_t i = 0; i < spec.sections.size(); ++i)
        s << SectionText(int(i + 1), spec.sections[i]);
    s << "  road.size = " << spec.roads.size() << "\n";
    for (const RoadSpec& r : spec.roads)
        s << RoadText(r);
    s << "end ProjectClass\n";
    return s.str();
}

// A straight road from (x0, z0) to (x1, z1) with one section thing at 0.
inline RoadSpec Straight(double x0, double z0, double x1, double z1, std::string name = "straight") {
    RoadSpec r;
    r.name = std::move(name);
    r.points = {{x0, z0}, {x1, z1}};
    return r;
}

// Program-wide state starts clean for every test and is left clean, as for the ground's tests.
class RoadTest : public terrain_test::TerrainTest {
protected:
    // Reads the scene and resolves it, the project made current, alignments computed; builds nothing.
    ProjectClass& Read(const std::string& text) {
        EnsureSceneClassesRegistered();
        TMemoryStream stream(text);
        ImportClass reader(stream);
        std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
        auto* p = ZvAs<ProjectClass>(top.get());
        EXPECT_TRUE(p);
        top.release();
        project.reset(p);
        CurrentProject = p;
        p->AfterLoad();
        for (int32_t i = 1; i <= p->GetRoadCount(); ++i)
            p->GetRoad(i)->RecalculateAlignment();
        return *p;
    }
    ProjectClass& Read(const SceneSpec& spec) { return Read(SceneText(spec)); }
    // Read and every road made by the generation's road making.
    ProjectClass& Generate(const SceneSpec& spec) {
        ProjectClass& p = Read(spec);
        bool moved = false;
        p.GenerateRoads(nullptr, 7, moved);
        return p;
    }
    RoadClass& Road(int32_t i = 1) { return *project->GetRoad(i); }
    // A straight 300 m road, generated, that goes from the first section to the second through a
    // transition from 100 m to 200 m.
    RoadClass& TransitionRoad(const SectionSpec& from, const SectionSpec& to, bool mergeRight = false) {
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        road.things = {ThingSpec{},
                       ThingSpec{2, 100, 0, 0, mergeRight ? "    thing.mergeRight[i] = 1\n" : ""},
                       ThingSpec{2, 200, 0, 2, ""}};
        Generate(SceneSpec{{from, to}, {road}});
        return Road();
    }
};

// The debug lines written while the object lives.
class DebugLines {
public:
    DebugLines() {
        lines().clear();
        platform::SetDebugSink([](const std::string& line) { lines().push_back(line); });
    }
    ~DebugLines() { platform::SetDebugSink(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    bool Contains(const std::string& text) const {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

} // namespace road_test
