#pragma once
// The shown form on the level ground scene, scripts made from a list of actions and played at a fixed
// frame rate, frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "control/ActiveFormX.h"
#include "control/ScriptEngineClass.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "tests/input/InputTestSupport.h"
#include "view/opengl/GLCamera.h"

namespace scripts_test {

inline constexpr int32_t kRate = 25;

struct Act {
    double time;
    uint8_t code;
    int32_t intArg = 0;
    double floatArg = 0;
    bool boolArg = false;
    std::string strArg = {};
};

class ScriptRun : public input_test::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        savedSwitches = DisplaySwitches;
    }
    void TearDown() override {
        InputTest::TearDown();
        DisplaySwitches = savedSwitches;
    }

    ScriptClass* Script(std::initializer_list<Act> acts) {
        auto* s = new ScriptClass(CurrentProject);
        CurrentProject->scriptList.push_back(s);
        for (const Act& a : acts) {
            ScriptRecord r;
            r.time = a.time;
            r.action = a.code;
            r.intArg = a.intArg;
            r.floatArg = a.floatArg;
            r.boolArg = a.boolArg;
            r.strArg = a.strArg;
            s->AddAction(r);
        }
        return s;
    }
    // One frame's camera set-up, where the form steps its engine.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            form->OpenGLSetupCamera();
    }
    ScriptEngineClass* Engine() { return form->ScriptEngine(); }
    // Heading of the line of sight in degrees.
    double Heading() {
        const GLCameraClass& c = Camera();
        return std::atan2(double(c.ViewPoint.z) - c.Eye.z, double(c.ViewPoint.x) - c.Eye.x) * 180 / M_PI;
    }
    void LookAlongX() {
        Camera().Eye = GLPointClass(100, ground + 20, 60, 1);
        Camera().ViewPoint = GLPointClass(110, ground + 20, 60, 1);
    }

    std::array<bool, DisplayTypeCount> savedSwitches{};
};

} // namespace scripts_test
