/*
 * Writes scene text for 3D flight paths, reads it as a project and keeps that project current
 * while a test runs. PathText writes the knots of one path, ThreePaths wraps three such paths as
 * entries 1 to 3, and FlightTest opens that text before each test. A test that needs other paths
 * hands its own keys to Open, then takes curves from Path and builds sequence entries over them
 * with Entry.
 */
#pragma once
// A project read from scene text with 3D flight paths, current while a test runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "project/ProjectClass.h"
#include "scenery/SceneryCurves.h"
#include "tests/project/SceneText.h"
#include "traffic/PilotClass.h"

namespace flight_test {

struct Knot {
    double x, y, z;
};

// A 3D flight path through the knots, as a scene file writes it.
inline std::string PathText(const std::string& name, std::initializer_list<Knot> knots) {
    std::string s = "    FriendlyName = \"" + name + "\"\n";
    std::string indent = "    ";
    std::string key = "FirstVertex";
    for (const Knot& k : knots) {
        s += indent + key + " = PiecewiseHermiteCurveKnotClass\n";
        indent += "  ";
        s += indent + "Position0 = " + std::to_string(k.x) + "\n" + indent +
             "Position1 = " + std::to_string(k.y) + "\n" + indent + "Position2 = " + std::to_string(k.z) +
             "\n";
        key = "DownstreamVertex";
    }
    // Each knot is written inside the one before it, so the blocks close from the innermost
    // outwards, two spaces less each time: for two knots at six spaces, then at four.
    for (size_t i = knots.size(); i-- > 0;) {
        indent.resize(indent.size() - 2);
        s += indent + "end PiecewiseHermiteCurveKnotClass\n";
    }
    return s;
}

// "Straight": 300 m along +x at 50 m; "Bend": a quarter turn; "Climb": 300 m along +z rising 30 m.
inline std::string ThreePaths() {
    return "  flightPath3D.size = 3\n  flightPath3D[1] = FlightPath3DClass\n" +
           PathText("Straight", {{0, 50, 0}, {300, 50, 0}}) + "  end FlightPath3DClass\n" +
           "  flightPath3D[2] = FlightPath3DClass\n" +
           PathText("Bend", {{0, 50, 0}, {200, 50, 0}, {200, 50, -200}}) + "  end FlightPath3DClass\n" +
           "  flightPath3D[3] = FlightPath3DClass\n" + PathText("Climb", {{0, 0, 0}, {0, 30, 300}}) +
           "  end FlightPath3DClass\n";
}

class FlightTest : public ::testing::Test {
protected:
    void SetUp() override { Open(ThreePaths()); }
    void TearDown() override { CurrentProject = nullptr; }
    void Open(const std::string& keys) {
        // Assigning the new project destroys the old one, so the global pointer is cleared first.
        // It is set again before CompleteLoading runs.
        CurrentProject = nullptr;
        project = project_test::ReadProject(keys);
        ASSERT_TRUE(project);
        CurrentProject = project.get();
        project->CompleteLoading();
    }
    FlightPath3DClass* Path(int i) { return project->flightPaths3D->Items(i); }
    static FlightSequenceEntryType Entry(CurveBasicsClass* path, double start, double finish, int32_t speed,
                                         double height = 0, bool noRoll = false) {
        FlightSequenceEntryType e;
        e.kindOfCurve = 3;
        e.curve = path;
        e.start = start;
        e.finish = finish;
        e.speed = speed;
        e.height = height;
        e.noRoll = noRoll;
        return e;
    }

    std::unique_ptr<ProjectClass> project;
};

} // namespace flight_test
