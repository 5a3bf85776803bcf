#pragma once
// The demo scene opened once for a whole test suite, as the control opens it: opening and generating it
// costs most of a second, too much to repeat for every test.
#include <gtest/gtest.h>

#include <string>

#include "project/ProjectClass.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"

namespace demo_scene {

class DemoSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartProgramOffscreen();
        work = new test_support::TempFolder;
        const std::string sourceRoot = std::string(KAVRO_TEST_DATA) + "/../..";
        project = OpenAndGenerate(UnpackPackage(DemoPackage(sourceRoot), work->Path())).release();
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
};

} // namespace demo_scene
