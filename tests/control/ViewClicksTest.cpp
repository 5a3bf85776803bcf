// Clicks in the form's view, in the program as it starts: picking with every overlay shown, and the
// view's pop-up menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "control/ActiveFormX.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/DemoFormSupport.h"
#include "view/opengl/ZvOpenGL.h"

using namespace control_test;

namespace {

class ViewClicks : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        saved = DisplaySwitches;
        demo.Open();
    }
    void TearDown() override {
        demo.Close();
        DisplaySwitches = saved;
    }
    ControlEnvironment env;
    DemoForm demo;
    std::array<bool, DisplayTypeCount> saved{};
};

// A pick draws what can be picked and nothing over it: with each overlay on, clicks pick as before and
// the frames go on.
TEST_F(ViewClicks, EveryOverlayOnAClickPicksAndTheFramesGoOn) {
    TActiveFormX& form = *demo.form;
    for (DisplayType overlay :
         {_Compass, _PositionMap, _ShowCurrentDateTime, _Cockpit, _Clouds, _Weather, _SunFlare})
        DisplaySwitches[overlay] = true;
    form.PaintView();
    const int failures = form.View()->PaintFailures;
    for (const QPoint at : {QPoint(240, 120), QPoint(100, 200), QPoint(20, 20)}) {
        QTest::mouseClick(demo.window, Qt::LeftButton, {}, at);
        QTest::qWait(50);
    }
    form.PaintView();
    EXPECT_EQ(form.View()->PaintFailures, failures);
    EXPECT_TRUE(form.View()->LastPaintError.empty()) << form.View()->LastPaintError;
}

// A right click opens the view's pop-up menu where the mouse is.
TEST_F(ViewClicks, ARightClickOpensThePopupMenu) {
    TActiveFormX& form = *demo.form;
    QMenu* menu = form.PopupMenu3D();
    ASSERT_NE(menu, nullptr);
    const QPoint at(200, 150);
    QTest::mouseClick(demo.window, Qt::RightButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << "the menu opens";
    EXPECT_LT((menu->pos() - demo.window->mapToGlobal(at)).manhattanLength(), 8);
    std::vector<std::string> captions;
    for (QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator()) captions.push_back(action->text().toStdString());
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Distance Between"), captions.end());
    EXPECT_NE(std::find(captions.begin(), captions.end(), "&Move Camera To"), captions.end());
    menu->close();
    // A left click opens none.
    QTest::mouseClick(demo.window, Qt::LeftButton, {}, at);
    QTest::qWait(100);
    EXPECT_FALSE(menu->isVisible());
}

} // namespace
