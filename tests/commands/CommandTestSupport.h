#pragma once
// A shown form with a scene open and the inputs a person gives its commands: clicks on tool buttons,
// items chosen from the menus with the mouse, keys on the view's window.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <string>

#include "control/ActiveFormX.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "platform/QtGLSurface.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "view/opengl/ZvOpenGL.h"

namespace command_test {

inline std::string Fixture(const std::string& name) {
    return std::string(KAVRO_TEST_DATA) + "/commands/" + name;
}

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        // Timers are recorded rather than run, so that a test sees which the form set.
        form = std::make_unique<TActiveFormX>();
        form->ShowMessage = [](const std::string&) {};
        form->resize(900, 420);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 20000));
    }
    void TearDown() override { form.reset(); }
    // Opens a copy of the fixture scene (a name of tests/fixtures/commands, or a full path).
    void Open(const std::string& fixture = "traffic.rd") {
        const std::string source = fixture.find('/') == std::string::npos ? Fixture(fixture) : fixture;
        const std::string scene = env.Root() + "/" + std::filesystem::path(source).filename().string();
        std::filesystem::copy_file(source, scene, std::filesystem::copy_options::overwrite_existing);
        form->OpenScene(scene);
        ASSERT_NE(CurrentProject, nullptr);
        window = dynamic_cast<TQtGLSurface*>(form->View()->Surface())->Window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    static QAction* Item(QMenu* menu, const char* caption) {
        for (QAction* action : menu->actions())
            if (action->objectName() == caption || action->text() == caption) return action;
        return nullptr;
    }
    // Opens the menu as a pop-up (so its own set-up runs) and clicks the item with the mouse.
    static void Choose(QMenu* menu, const char* caption) {
        menu->popup(QPoint(20, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* action = Item(menu, caption);
        ASSERT_NE(action, nullptr) << caption;
        ASSERT_TRUE(action->isVisible()) << caption;
        const QRect place = menu->actionGeometry(action);
        ASSERT_FALSE(place.isEmpty()) << caption;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, place.center());
        if (menu->isVisible()) menu->close();
    }
    // Opens the menu and closes it again: what the user sees when opening it.
    static void Peek(QMenu* menu) {
        menu->popup(QPoint(20, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        menu->close();
    }
    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    bool TimerSet(int id) const { return pump.IsTimerSet(form->View(), id); }

    control_test::ControlEnvironment env;
    test_support::ManualPump pump;
    std::unique_ptr<TActiveFormX> form;
    QWindow* window = nullptr;
};

} // namespace command_test
