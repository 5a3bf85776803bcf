#pragma once
// The showcase scene opened once for a whole test suite, as the control opens it: opening and generating
// it takes about a second, too much to repeat for every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DebugLog.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"

namespace showcase {

inline std::string SourceRoot() {
    return std::string(KAVRO_TEST_DATA) + "/../..";
}

inline std::string ShowcasePackage() {
    return SourceRoot() + "/data/showcase/KavroShowcase.zip";
}

// The scene lays out its own 2 km square on a larger ground, placed so that the program's start place
// (25 m times the ground's point counts along each axis) is (150, 700) of the square: a place of the
// square (x, height, z) on the ground.
inline ZvPointType OnGround(double x, double y, double z) {
    return ZvPointType{float(x + 25.0 * GridSizeX - 150), float(y), float(z + 25.0 * GridSizeZ - 700), 1};
}

class ShowcaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartProgramOffscreen();
        work = new test_support::TempFolder;
        // What opening writes to the diagnostic lines, but the reader's trace of each stored picture.
        platform::SetDebugSink([](const std::string& line) {
            if (line.find("] : bitmap[") == std::string::npos) openingLines.push_back(line);
        });
        scene = demo_scene::UnpackPackage(ShowcasePackage(), work->Path());
        project = demo_scene::OpenAndGenerate(scene).release();
        platform::SetDebugSink(nullptr);
    }
    static void TearDownTestSuite() {
        CurrentProject = nullptr;
        delete project;
        project = nullptr;
        delete work;
        work = nullptr;
    }
    void SetUp() override { CurrentProject = project; }
    inline static test_support::TempFolder* work = nullptr;
    inline static ProjectClass* project = nullptr;
    // The unpacked scene file.
    inline static std::string scene;
    inline static std::vector<std::string> openingLines;
};

} // namespace showcase
