// The host program's window as a person meets it: the control in a main window of the default size,
// the demo package opened, and the mouse and keyboard on its tool bars, menus and dialogs.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/ActiveFormX.h"
#include "control/ControlRegistration.h"
#include "control/FormDisplayEditor.h"
#include "control/FormScriptListEditor.h"
#include "control/FormTrafficGenerators.h"
#include "control/HostArguments.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/download/ServerProcess.h"
#include "tests/support/TempFolder.h"
#include "platform/QtGLSurface.h"
#include "view/opengl/ZvOpenGL.h"

using namespace control_test;
namespace fs = std::filesystem;

namespace {

const std::string ShippedDemoPackage = std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip";
const std::string ShippedShowcasePackage =
    std::string(KAVRO_TEST_DATA) + "/../../data/showcase/KavroShowcase.zip";

// Runs check on the modal window that action opens, then closes that window; false when none opened.
bool WithModal(const std::function<void()>& action, const std::function<void(QWidget*)>& check) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen) return;
        seen = true;
        check(modal);
        modal->close();
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

// Presses the "»" of a tool bar as the mouse does and gives the captions of the menu it opens.
std::vector<std::string> OverflowCaptions(QToolBar* bar, const std::string& choose = "") {
    auto* extension = bar->findChild<QToolButton*>("qt_toolbar_ext_button", Qt::FindDirectChildrenOnly);
    if (!extension || !extension->isVisible()) return {};
    std::vector<std::string> captions;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !captions.empty()) return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            captions.push_back(action->text().toStdString());
            if (action->text().toStdString() == choose) chosen = action;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    poll.start();
    QTest::mouseClick(extension, Qt::LeftButton);
    QTest::qWait(50);
    poll.stop();
    return captions;
}

class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    }
    void TearDown() override {
        window.reset();
        form = nullptr;
    }

    // The window the host program makes, at its size, given the package as on its command line.
    TActiveFormX& Start(const std::string& package = ShippedDemoPackage, QSize size = QSize(1024, 720)) {
        window = std::make_unique<QMainWindow>();
        void* factory = nullptr;
        DllGetClassObject(&CLSID_ActiveFormX, nullptr, &factory);
        form = static_cast<TActiveFormXFactory*>(factory)->CreateInstance(window.get());
        form->ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        HostArguments arguments;
        std::string problem;
        std::vector<std::string> args{"kavroroad"};
        if (!package.empty()) args.push_back(package);
        EXPECT_TRUE(ParseHostArguments(args, arguments, problem)) << problem;
        form->setProperty("DataURL", arguments.dataURL);
        form->setProperty("DataFile", arguments.dataFile);
        window->setCentralWidget(form);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 120000));
        QCoreApplication::processEvents();
        return *form;
    }

    // The tool-bar buttons the form offers: visible bars, visible items.
    std::vector<std::pair<QToolBar*, QWidget*>> OfferedButtons() const {
        std::vector<std::pair<QToolBar*, QWidget*>> out;
        for (QToolBar* bar : form->findChildren<QToolBar*>())
            if (bar->isVisible())
                for (QAction* action : bar->actions())
                    if (QWidget* widget = bar->widgetForAction(action); widget && action->isVisible())
                        out.emplace_back(bar, widget);
        return out;
    }

    ControlEnvironment env;
    std::unique_ptr<QMainWindow> window;
    TActiveFormX* form = nullptr;
    std::vector<std::string> messages;
};

// The dialog shows the scene files of the folder, and only those.
TEST_F(ProgramWindow, TheOpenDialogListsTheSceneFilesOfTheFolder) {
    TActiveFormX& f = Start();
    const std::string folder = env.Root() + "/scenes/";
    for (const char* name : {"first.rd", "second.rdc", "notes.txt"})
        WriteFile(folder + name, "x");
    f.SceneFolder = folder;
    std::set<std::string> listed;
    const bool asked = WithModal(
        [&] { f.ButtonOpen()->click(); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* view = dialog->findChild<QListView*>("listView");
            ASSERT_NE(view, nullptr);
            QAbstractItemModel* model = view->model();
            // The folder is read in the background.
            (void)QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) >= 2; }, 5000);
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
                listed.insert(model->index(r, 0, view->rootIndex()).data().toString().toStdString());
        });
    ASSERT_TRUE(asked);
    EXPECT_EQ(listed, (std::set<std::string>{"first.rd", "second.rdc"}));
    EXPECT_EQ(QtFileFilter("Kavro Road Scene File (*.rd, *.rdc)|*.rd;*.rdc").toStdString(),
              "Kavro Road Scene File (*.rd *.rdc)");
}

// Every command of the shown tool bars is on the screen at the default size, or in its bar's "»" menu.
TEST_F(ProgramWindow, EveryToolBarCommandIsReachableAtTheDefaultSize) {
    Start();
    const QRect screen(window->mapToGlobal(QPoint(0, 0)), window->size());
    std::map<QToolBar*, std::vector<std::string>> overflowed;
    std::set<std::string> offered;
    for (const auto& [bar, widget] : OfferedButtons()) {
        if (widget->objectName() == "qt_toolbar_ext_button") continue;
        auto* button = qobject_cast<QToolButton*>(widget);
        const std::string caption =
            button ? button->text().toStdString() : widget->objectName().toStdString();
        offered.insert(caption);
        const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (!widget->isVisible() || !screen.contains(place)) overflowed[bar].push_back(caption);
    }
    for (const char* caption : {"Open", "Drive On Road", "Pause/Continue Driving", "Edit/Run Scripts",
                                "Edit Traffic Generators", "Reset Traffic Simulation"})
        EXPECT_TRUE(offered.count(caption)) << caption;
    // The bar area is as tall as its rows: a bar cut off at its bottom would sit under the view.
    for (QToolBar* bar : form->findChildren<QToolBar*>())
        if (bar->isVisible()) {
            EXPECT_TRUE(bar->parentWidget()->rect().contains(bar->geometry()))
                << bar->windowTitle().toStdString() << " reaches beyond its bar area";
        }
    for (const auto& [bar, captions] : overflowed) {
        const std::vector<std::string> menu = OverflowCaptions(bar);
        for (const std::string& caption : captions)
            EXPECT_NE(std::find(menu.begin(), menu.end(), caption), menu.end())
                << caption << " is neither on the screen nor in the \"»\" menu of "
                << bar->windowTitle().toStdString();
    }
}

// In a narrow window the "»" menu runs the commands its bar has no room for.
TEST_F(ProgramWindow, TheOverflowMenuRunsTheCommandsOfANarrowWindow) {
    TActiveFormX& f = Start(ShippedDemoPackage, QSize(800, 600));
    QToolBar* options = f.ToolBarOptions();
    ASSERT_TRUE(f.ButtonResetTraffic()->isHidden()) << "the bar has room for the button at this width";
    QTest::mouseClick(f.ButtonTrafficMovement(), Qt::LeftButton);
    ASSERT_TRUE(f.TrafficMovement);
    const std::vector<std::string> captions = OverflowCaptions(options, "Reset Traffic Simulation");
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Visual Options"), captions.end())
        << "the menu holds only what the bar does not show";
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Reset Traffic Simulation"), captions.end());
    EXPECT_FALSE(f.TrafficMovement);
    EXPECT_FALSE(f.ButtonTrafficMovement()->isChecked());
    // Every bar keeps to the window.
    for (QToolBar* bar : f.findChildren<QToolBar*>()) {
        if (bar->isVisible()) {
            EXPECT_LE(bar->geometry().right(), f.width()) << bar->windowTitle().toStdString();
        }
    }
}

// A click on a tool-bar button leaves the keyboard with the view: the arrows fly at once.
TEST_F(ProgramWindow, KeysReachTheViewAfterAToolBarClick) {
    TActiveFormX& f = Start();
    QTest::mouseClick(f.ModeButton(TActiveFormX::ButtonFly), Qt::LeftButton);
    ASSERT_TRUE(f.IsDown(TActiveFormX::ButtonFly));
    // The widget that has the keyboard whenever the window has it (other test programs may share the
    // display, so the window need not be the active one now): the view's container.
    QWidget* focus = window->focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_STREQ(focus->metaObject()->className(), "QWindowContainer");
    auto* surface = dynamic_cast<TQtGLSurface*>(f.View()->Surface());
    ASSERT_NE(surface, nullptr);
    QWindow* view = surface->Window();
    const double speed = f.View()->Camera()->FlyingSpeed;
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_NEAR(f.View()->Camera()->FlyingSpeed, speed + 100, 1e-9);
}

// Under X a click on a tool-bar button or the status bar makes the top-level window the focus window,
// after the view's own window had the keyboard: the keyboard goes back to the view, so the arrows that
// reach the focus window still fly.
TEST_F(ProgramWindow, TheViewTakesTheKeyboardBackFromItsTopLevelWindow) {
    TActiveFormX& f = Start();
    QTest::mouseClick(f.ModeButton(TActiveFormX::ButtonFly), Qt::LeftButton);
    auto* surface = dynamic_cast<TQtGLSurface*>(f.View()->Surface());
    ASSERT_NE(surface, nullptr);
    QWindow* view = surface->Window();
    QWindow* top = window->windowHandle();
    std::vector<QWindow*> focused;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window.get(),
                     [&](QWindow* w) { focused.push_back(w); });
    bool handedBack = false;
    // Other test programs may share the display and take the keyboard meanwhile: a few tries.
    for (int attempt = 0; attempt < 5 && !handedBack; ++attempt) {
        view->requestActivate();
        if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view; }, 3000)) continue;
        focused.clear();
        top->requestActivate();
        handedBack = QTest::qWaitFor(
            [&] {
                return std::find(focused.begin(), focused.end(), top) != focused.end() &&
                       QGuiApplication::focusWindow() == view;
            },
            3000);
    }
    EXPECT_TRUE(handedBack) << "the keyboard stayed with the top-level window, where no widget takes it";
    QWindow* keys = QGuiApplication::focusWindow();
    ASSERT_NE(keys, nullptr);
    const double speed = f.View()->Camera()->FlyingSpeed;
    QTest::keyClick(keys, Qt::Key_Up);
    QTest::keyClick(keys, Qt::Key_Up);
    EXPECT_NEAR(f.View()->Camera()->FlyingSpeed, speed + 100, 1e-9);
}

// Each tool-bar command has a menu item, so that the keyboard reaches it too; the two dialogs of the
// options bar open from the Options menu.
TEST_F(ProgramWindow, TheMenusOfferEveryToolBarCommand) {
    TActiveFormX& f = Start();
    std::set<std::string> items;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (!action->isVisible()) continue;
            items.insert(action->text().remove('&').toStdString());
            if (action->menu()) collect(action->menu());
        }
    };
    for (QAction* title : f.MainMenu()->actions())
        if (title->isVisible() && title->menu()) collect(title->menu());
    const std::pair<const char*, const char*> routes[] = {
        {"Open", "Open..."},
        {"Look About", "Look About"},
        {"Move In and Out", "Move In And Out"},
        {"Panning", "Panning"},
        {"Fly About", "Flying"},
        {"Spin About", "Spin About"},
        {"Satellite", "Satellite"},
        {"Pedestrian", "Pedestrian"},
        {"Drive On Road", "Drive On Road"},
        {"Fly Flight Path", "Fly Flight Path"},
        {"Pause/Continue Driving", "Pause"},
        {"Visual Options", "Visual Options..."},
        {"Traffic Movement", "Start/Stop Traffic Movement"},
        {"Environment Movement", "Environment Movement"},
        {"2D", "Orthographic View"},
        {"Edit/Run Scripts", "Edit/Run Scripts..."},
        {"Edit Traffic Generators", "Edit Traffic Generators..."},
        {"Run Traffic Simulation", "Run Traffic Simulation"},
        {"Reset Traffic Simulation", "Reset Traffic Simulation"},
    };
    for (const auto& [button, item] : routes)
        EXPECT_TRUE(items.count(item)) << "no menu item for \"" << button << "\"";

    const std::pair<const char*, const char*> dialogs[] = {
        {"Edit/Run Scri&pts...", "Script List Editor"},
        {"Edit Traffic &Generators...", "Traffic Generator List"}};
    for (const auto& [caption, dialog] : dialogs) {
        QAction* action = f.MenuOptions()->findChild<QAction*>(caption);
        ASSERT_NE(action, nullptr) << caption;
        emit f.MenuOptions()->aboutToShow();
        EXPECT_TRUE(action->isEnabled()) << caption;
        std::string title;
        EXPECT_TRUE(WithModal([&] { action->trigger(); },
                              [&](QWidget* w) { title = w->windowTitle().toStdString(); }))
            << caption;
        EXPECT_EQ(title, dialog);
    }
}

// The path of a package may hold blanks and "#": the address is made of the name, not glued to it.
TEST_F(ProgramWindow, APackageWhosePathHasBlanksAndHashesOpens) {
    const std::string scene = archive_test::ReadFileBytes(Fixture("ground.rd"));
    const std::string package = env.Root() + "/my scenes #1/Ground 50% #2.zip";
    WriteFile(package, StoredZip({{"Ground 50% #2.rd", scene}}));
    TActiveFormX& f = Start(package);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(env.Opened("Ground 50% #2.rd"), std::vector<std::string>{f.FileNames[0]});
}

// A package's scene lives in a folder that goes with the program: the recent files name the package,
// and File > Reopen in the next run fetches and opens it again.
TEST_F(ProgramWindow, ReopenOpensAPackageAgainInTheNextRun) {
    const std::string scene = archive_test::ReadFileBytes(Fixture("ground.rd"));
    const std::string package = env.Root() + "/my scenes #1/Ground 50% #2.zip";
    WriteFile(package, StoredZip({{"Ground 50% #2.rd", scene}}));
    const std::string plain = env.Root() + "/plain.rd";
    WriteFile(plain, scene);
    std::string firstScene;
    {
        TActiveFormX& f = Start(package);
        ASSERT_NE(CurrentProject, nullptr);
        firstScene = f.FileNames[0];
        f.OpenScene(plain);
        // A plain scene keeps its file name on the list.
        EXPECT_EQ(f.FileNames[1], plain);
        window.reset();
    }
    EXPECT_FALSE(fs::exists(firstScene));

    TActiveFormX& f = Start("");
    messages.clear();
    emit f.MenuReopen()->aboutToShow();
    const std::string entry = f.MenuRecent(2)->text().toStdString();
    EXPECT_EQ(
        entry,
        QUrl::fromLocalFile(QString::fromStdString(env.Root())).toString(QUrl::FullyEncoded).toStdString() +
            "/my%20scenes%20%231/Ground%2050%25%20%232.zip");
    f.MenuRecent(2)->trigger();
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(env.Opened("Ground 50% #2.rd"), std::vector<std::string>{f.FileNames[0]});
    EXPECT_EQ(f.windowTitle().toStdString(), TActiveFormX::ProductBanner() + " - " + f.FileNames[0]);
    EXPECT_EQ(f.FileNames[1], entry);
    EXPECT_EQ(f.FileNames[2], plain);
    EXPECT_TRUE(f.FileNames[3].empty());
    // Opened once more, it takes the place of its last opening; a package that is gone is reported and
    // the open scene stays.
    f.MenuRecent(1)->trigger();
    EXPECT_EQ(env.Opened("Ground 50% #2.rd"), std::vector<std::string>{f.FileNames[0]});
    fs::remove(package);
    const std::string open = f.FileNames[0];
    f.MenuRecent(1)->trigger();
    ASSERT_EQ(messages.size(), 1u);
    // The package as the user gave it, not its copy in the work folder.
    EXPECT_EQ(messages[0].rfind(std::string(kDownloadFailedText) + "\n\n" + package + "\n\n", 0), 0u)
        << messages[0];
    EXPECT_EQ(messages[0].find(env.Work()), std::string::npos) << messages[0];
    EXPECT_EQ(f.FileNames[0], open);
    EXPECT_TRUE(fs::exists(open));
}

// A server that sends its headers and then nothing: the window goes on answering, its progress panel
// offers a Cancel, and the download ends by it, or by the control closing, with nothing left behind.
TEST_F(ProgramWindow, AStalledDownloadLeavesTheWindowAnsweringAndEndsWhenAsked) {
    const test_support::ScopedEnv noProxy("no_proxy", "*");
    download_test::ServerProcess server(
        {std::string(KAVRO_TEST_DATA) + "/../download/misbehaving_server.py", env.Root()});
    // Against a program that never lets go, the server goes after a while and the test fails on that.
    const download_test::ServerWatchdog watchdog(server);
    enum class End { CancelButton, ControlClosed };
    for (const End end : {End::CancelButton, End::ControlClosed}) {
        SCOPED_TRACE(end == End::CancelButton ? "Cancel" : "control closed");
        messages.clear();
        bool menuAnswered = false, openOffered = true, partial = false, asked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (asked || !form || !form->Downloading()) return;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuAnswered = menu == form->MenuFile();
                for (QAction* action : menu->actions())
                    if (action->text() == "&Open...") openOffered = action->isEnabled();
                menu->close();
                for (const auto& entry : fs::recursive_directory_iterator(env.Work()))
                    partial = partial || entry.path().string().ends_with("stall.zip.part");
                asked = true;
                if (end == End::CancelButton) {
                    QPushButton* cancel = form->Progress()->CancelButton();
                    EXPECT_TRUE(cancel->isVisible());
                    QTest::mouseClick(cancel, Qt::LeftButton);
                } else {
                    form->close();
                }
                return;
            }
            // Once the headers are in, the File menu is asked for as the mouse asks.
            if (form->StatusPanel(2)->text().endsWith("ProgressMax : 90859")) {
                auto* bar = form->findChild<QMenuBar*>();
                QTest::mouseClick(bar, Qt::LeftButton, {},
                                  bar->actionGeometry(form->MenuFile()->menuAction()).center());
            }
        });
        poll.start();
        TActiveFormX& f = Start(server.Url() + "stall.zip");
        poll.stop();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(menuAnswered);
        EXPECT_FALSE(openOffered) << "a second opening while the download runs";
        EXPECT_TRUE(partial);
        EXPECT_FALSE(f.Downloading());
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(CurrentProject, nullptr);
        EXPECT_FALSE(f.Progress()->isVisible());
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(env.Work()))
            if (entry.path().string().find("Package-") != std::string::npos) left.push_back(entry.path());
        EXPECT_TRUE(left.empty()) << left.front();
        if (end == End::CancelButton) EXPECT_TRUE(f.ButtonOpen()->isEnabled());
        window.reset();
        form = nullptr;
    }
}

// Closing the Visual Options window releases the button that showed it.
TEST_F(ProgramWindow, ClosingVisualOptionsReleasesItsButton) {
    TActiveFormX& f = Start();
    QTest::mouseClick(f.ButtonDisplayTool(), Qt::LeftButton);
    TFormDisplayEditor* options = f.DisplayEditor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    ASSERT_TRUE(f.ButtonDisplayTool()->isChecked());
    QTest::mouseClick(options->ButtonClose, Qt::LeftButton);
    EXPECT_FALSE(options->isVisible());
    EXPECT_FALSE(f.ButtonDisplayTool()->isChecked());
    // And the button shows it again.
    QTest::mouseClick(f.ButtonDisplayTool(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(options));
    options->close();
}

// Opening Visual Options for the first time leaves the scene's date and time, and so its daylight, as
// they were: the showcase's morning stays morning.
TEST_F(ProgramWindow, OpeningVisualOptionsLeavesTheScenesTime) {
    TActiveFormX& f = Start(ShippedShowcasePackage);
    ASSERT_NE(CurrentProject, nullptr);
    const double dateTime = CurrentProject->dateTime;
    const bool bySun = CurrentProject->positionSunAndMoon, current = CurrentProject->useCurrentTime;
    QTest::mouseClick(f.ButtonDisplayTool(), Qt::LeftButton);
    TFormDisplayEditor* options = f.DisplayEditor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    EXPECT_EQ(CurrentProject->dateTime, dateTime);
    EXPECT_EQ(CurrentProject->positionSunAndMoon, bySun);
    EXPECT_EQ(CurrentProject->useCurrentTime, current);
    options->close();
}

} // namespace
