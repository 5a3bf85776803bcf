// The demo scene in the form's view: a switch of the "Visual Options" window changes the drawn frame.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMainWindow>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "control/ActiveFormX.h"
#include "control/FormDisplayEditor.h"
#include "control/HostArguments.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "view/opengl/ZvOpenGL.h"

namespace display_frame_test {

// Opens the demo package in the real form inside a main window, then toggles a display switch with
// the keyboard and compares the frames read back before and after. The switches are global state
// shared by the editor and the drawing, so the fixture saves them at the start and restores them
// at the end. Frames can be read only once the form has finished loading, which the setup waits
// for.
class DisplayEditorFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        saved = DisplaySwitches;
        HostArguments arguments;
        std::string problem;
        const std::string package = std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip";
        ASSERT_TRUE(ParseHostArguments({"kavroroad", package}, arguments, problem)) << problem;
        window = std::make_unique<QMainWindow>();
        form = new TActiveFormX(window.get());
        form->ShowMessage = [](const std::string&) {};
        form->setProperty("DataURL", arguments.dataURL);
        form->setProperty("DataFile", arguments.dataFile);
        // The window takes ownership of the form here, so resetting the window also deletes it and
        // the raw pointer must not be used after that.
        window->setCentralWidget(form);
        window->resize(480, 360);
        window->show();
        // Runs the event loop while waiting, for at most two minutes, until the form is activated
        // and no longer loading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 120000));
        ASSERT_NE(CurrentProject, nullptr);
    }
    void TearDown() override {
        window.reset();
        DisplaySwitches = saved;
    }
    std::vector<uint32_t> Frame() {
        TZvOpenGL& view = *form->View();
        form->PaintView();
        EXPECT_TRUE(view.MakeCurrent(true));
        auto pixels = view.Surface()->ReadPixels(0, 0, view.PixelWidth(), view.PixelHeight());
        view.MakeCurrent(false);
        return pixels;
    }
    // Share of pixels, 0 to 1, whose three colour differences add up to more than 24: 8 in each
    // channel is not counted, 9 in each (27) is. The top byte is ignored. Empty or unequally sized
    // frames give 0.
    static double Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size() || a.empty()) return 0;
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(int(a[i] & 0xFF) - int(b[i] & 0xFF)) +
                          std::abs(int((a[i] >> 8) & 0xFF) - int((b[i] >> 8) & 0xFF)) +
                          std::abs(int((a[i] >> 16) & 0xFF) - int((b[i] >> 16) & 0xFF));
            if (d > 24) ++n;
        }
        return double(n) / double(a.size());
    }

    control_test::ControlEnvironment env;
    std::array<bool, DisplayTypeCount> saved{};
    std::unique_ptr<QMainWindow> window;
    TActiveFormX* form = nullptr;
};

TEST_F(DisplayEditorFrameTest, WireFrameSwitchRedrawsTheDemoAsLines) {
    DisplaySwitches[_WireFrame] = DisplaySwitches[_TransparentGround] = DisplaySwitches[_Shadows] = false;
    TFormDisplayEditor* editor = form->DisplayEditor();
    editor->SetTerrainAndSky(CurrentProject->terrain.get(), CurrentProject->sky.get());
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    const auto solid = Frame();
    QListWidget* list = editor->CheckListDisplay;
    list->setFocus();
    // The switch's value serves as the row number, so the list must keep its rows in the order of
    // the display types.
    list->setCurrentRow(_WireFrame);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(DisplaySwitches[_WireFrame]);
    const auto wire = Frame();
    // The ground no longer covers the frame: much of it shows the background between the lines.
    EXPECT_GT(Changed(solid, wire), 0.2);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_FALSE(DisplaySwitches[_WireFrame]);
    // Switching back must bring the solid picture back, with under 2 % of the pixels differing.
    EXPECT_LT(Changed(solid, Frame()), 0.02);
}

} // namespace display_frame_test
