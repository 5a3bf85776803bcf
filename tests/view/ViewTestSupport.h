/*
 * Gives view tests a headless view whose debug output can be searched. SetUp empties one
 * process-wide list and routes debug lines into it, MakeView builds a view and leaves its context
 * released, and Logged looks through the list. A test that needs a view must call MakeView first,
 * because the pointer starts out empty.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/DebugLog.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "../support/TempFolder.h"
#include "view/opengl/ZvOpenGL.h"

namespace view_test {

// Debug lines captured while a test runs.
inline std::vector<std::string>& CapturedLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void CaptureLine(const std::string& line) {
    CapturedLines().push_back(line);
}

// A headless view with its context, a private settings folder and a manual pump.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        CapturedLines().clear();
        platform::SetDebugSink(&CaptureLine);
    }
    void TearDown() override {
        // Destroyed before the sink goes, so lines logged during destruction still reach the list.
        view.reset();
        platform::SetDebugSink(nullptr);
    }
    TZvOpenGL& MakeView(int width = 64, int height = 48) {
        view = std::make_unique<TZvOpenGL>(HeadlessSurfaceSource(), width, height);
        view->WMCreate();
        view->MakeCurrent(false);
        return *view;
    }
    bool Logged(const std::string& text) const {
        for (const auto& line : CapturedLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    test_support::TempFolder config;
    // Reads the path of config, so config must stay declared above it.
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
};

} // namespace view_test
