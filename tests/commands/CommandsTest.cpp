// The form's commands through real input: tool bars, menus and keys, each checked by what it does to the
// project or the view.
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

#include <climits>
#include <functional>
#include <map>
#include <vector>

#include "control/Form2D.h"
#include "control/FormDisplayEditor.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ZvAssert.h"
#include "project/FrameClock.h"
#include "project/ShadowClass.h"
#include "roads/RoadClass.h"
#include "scenery/MessageClass.h"
#include "tests/commands/CommandTestSupport.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "traffic/RoadObstructionClass.h"

using namespace command_test;
using B = TActiveFormX::ModeButtonType;

namespace commands_test {

CarInstanceClass* SceneCar(int place) {
    return ZvAs<CarInstanceClass>(CurrentProject->movingObjects.at(size_t(place)));
}

RoadObstructionClass& Works() {
    return *CurrentProject->GetRoad(1)->GetObstruction(1);
}

TEST_F(CommandTest, TheControlBarShowsThreeToolBarsAndTheLogo) {
    struct BarCase {
        QToolBar* bar;
        const char* caption;
        bool shown;
    };
    const std::vector<BarCase> bars = {
        {form->ToolBarStart(), "Scene Tool", true},         {form->ToolBarOpenGLControls(), "Movement Tool", true},
        {form->ToolBarOptions(), "Options Tool", true},     {form->ToolBarLoad(), "Load Tool", false},
        {form->ToolBarEdit(), "Edit Tool", false},          {form->ToolBarStuff(), "ToolBarStuff", false},
        {form->ToolBarHelp(), "Help Tool", false},
    };
    for (const BarCase& c : bars) {
        ASSERT_NE(c.bar, nullptr) << c.caption;
        EXPECT_EQ(c.bar->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(c.bar->isVisible(), c.shown) << c.caption;
    }
    // Hidden buttons of shown bars.
    struct ButtonCase {
        const char* name;
        const char* hint;
        bool shown;
    };
    const std::vector<ButtonCase> buttons = {
        {"ButtonOpen", "Open", true},
        {"ButtonNew", "New", false},
        {"ButtonSave", "Save As", false},
        {"ButtonDisplayTool", "Visual Options", true},
        {"ButtonTrafficMovement", "Traffic Movement", true},
        {"ButtonEnvironment", "Environment Movement", true},
        {"Button2D", "Orthographic View", true},
        {"ButtonScripts", "Edit/Run Scripts", true},
        {"ButtonTrafficGenerators", "Edit Traffic Generators", true},
        {"ButtonRunTrafficSimulation", "Run Traffic Simulation", true},
        {"ButtonResetTraffic", "Reset Traffic Simulation", true},
        {"ButtonTrafficPause", "Pause Traffic", false},
        {"ButtonTrafficStep", "Traffic Step", false},
    };
    for (const ButtonCase& c : buttons) {
        auto* button = form->findChild<QToolButton*>(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->toolTip().toStdString(), c.hint);
        // A narrow form puts buttons into the bar's overflow: the bar's item says whether it is offered.
        auto* item = form->findChild<QAction*>(QString(c.name) + "Action");
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->isVisible(), c.shown) << c.name;
    }
    EXPECT_EQ(form->findChild<QToolButton*>("ButtonTrafficPause")->text().toStdString(), "P");
    EXPECT_EQ(form->findChild<QToolButton*>("ButtonTrafficStep")->text().toStdString(), "S");
    const QStringList selector = {"Now", "Before", "After"};
    QStringList items;
    for (int i = 0; i < form->ComboBoxBeforeAfter()->count(); ++i)
        items << form->ComboBoxBeforeAfter()->itemText(i);
    EXPECT_EQ(items, selector);
    // The logo stands at the top right, clear of the tool bars.
    ASSERT_TRUE(form->LogoPanel()->isVisible());
    EXPECT_FALSE(form->LogoPanel()->pixmap().isNull());
    const QRect logo(form->LogoPanel()->mapTo(form.get(), QPoint(0, 0)), form->LogoPanel()->size());
    EXPECT_GE(logo.right(), form->width() - 4);
    EXPECT_LE(logo.bottom(), form->ControlBar()->geometry().top());
}

TEST_F(CommandTest, MainMenusBeforeAndAfterAScene) {
    std::vector<std::string> titles;
    for (QMenu* menu : form->MainMenus())
        titles.push_back(menu->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Camera", "&Options", "&Help", "&Tools"}));
    // The menu bar shows them in that order, "&Edit" and "&Tools" never.
    std::vector<std::string> shown;
    for (QAction* action : form->findChild<QMenuBar*>()->actions())
        if (action->isVisible()) shown.push_back(action->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"&File", "&Camera", "&Options", "&Help"}));
    EXPECT_FALSE(form->MenuOptions()->menuAction()->isEnabled()) << "no scene yet";
    for (QAction* action : form->MenuHelp()->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    for (const char* caption : {"&New", "Merge...", "Save", "&Save As...", "&Print...", "Save As Bitmap..."}) {
        QAction* action = Item(form->MenuFile(), caption);
        ASSERT_NE(action, nullptr) << caption;
        EXPECT_FALSE(action->isVisible()) << caption;
    }

    Open();
    EXPECT_TRUE(form->MenuOptions()->menuAction()->isEnabled());
    for (const char* caption :
         {"&Visual Options...", "Before/After", "Start/Stop &Traffic Movement", "&Environment Movement",
          "&Recast Shadows", "&Orthographic View", "&Toolbars", "&Reload Textures", "&Run Traffic Simulation",
          "Re&set Traffic Simulation"}) {
        QAction* action = Item(form->MenuOptions(), caption);
        ASSERT_NE(action, nullptr) << caption;
        EXPECT_TRUE(action->isVisible()) << caption;
    }
    // The tools of the bar that is never shown are not offered by the menu either.
    for (const char* caption : {"Model &Visibility...", "&Colour Options...", "&Options...", "Plugin Manager...",
                                "&Add Details...", "&Atmospheric Options...", "&Terrain Options..."})
        EXPECT_FALSE(Item(form->MenuOptions(), caption)->isVisible()) << caption;
    // The "&Tools" menu's own items are its alone.
    for (const char* caption : {"Memory Watch...", "Test", "&View Textures..."})
        EXPECT_EQ(Item(form->MenuOptions(), caption), nullptr) << caption;
    EXPECT_FALSE(form->MenuTools()->menuAction()->isVisible());
    EXPECT_FALSE(form->MenuEdit()->menuAction()->isVisible());
}

// The Options menu shows each caption with the letter it is given, and only its own commands: the letters
// that repeat are those of the given captions alone, not of the hidden tool bar's tools (T) or of the Tools
// menu's items (V). A repeated letter moves the highlight in turn, and Enter runs the item.
TEST_F(CommandTest, TheOptionsMenuMarksTheLettersOfItsCaptions) {
    Open();
    QMenu* options = form->MenuOptions();
    Peek(options);
    std::map<QChar, std::vector<std::string>> marking;
    for (QAction* action : options->actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QString text = action->text();
        if (!action->objectName().isEmpty()) EXPECT_EQ(text, action->objectName()) << "caption changed";
        const qsizetype at = text.indexOf('&');
        if (at >= 0 && at + 1 < text.size()) marking[text[at + 1].toUpper()].push_back(text.toStdString());
    }
    const std::map<QChar, std::vector<std::string>> expected = {
        {'V', {"&Visual Options..."}},
        {'T', {"Start/Stop &Traffic Movement", "&Toolbars"}},
        {'E', {"&Environment Movement"}},
        {'O', {"&Orthographic View"}},
        {'P', {"Edit/Run Scri&pts..."}},
        {'G', {"Edit Traffic &Generators..."}},
        {'R', {"&Run Traffic Simulation", "&Recast Shadows", "&Reload Textures"}},
        {'S', {"Re&set Traffic Simulation"}},
        {'C', {"&Convert To 3DS..."}},
        {'D', {"&Download Resources..."}},
    };
    EXPECT_EQ(marking, expected);
    // T, then Enter: the first item that marks T runs.
    options->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    QTest::keyClick(options, Qt::Key_T);
    QTest::keyClick(options, Qt::Key_Return);
    EXPECT_FALSE(options->isVisible());
    EXPECT_TRUE(form->ButtonTrafficMovement()->isChecked());
}

// Without shadows "Recast Shadows" is greyed: R moves between the two other items that mark it, and a
// letter whose other items are all greyed runs its one item.
TEST_F(CommandTest, AMarkedLetterPassesOverGreyedItems) {
    Open();
    QMenu* options = form->MenuOptions();
    Peek(options);
    ASSERT_FALSE(Item(options, "&Recast Shadows")->isEnabled());
    options->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    for (const char* expected : {"&Run Traffic Simulation", "&Reload Textures", "&Run Traffic Simulation"}) {
        QTest::keyClick(options, Qt::Key_R);
        ASSERT_NE(options->activeAction(), nullptr) << expected;
        EXPECT_EQ(options->activeAction()->text().toStdString(), expected);
    }
    QAction* run = Item(options, "&Run Traffic Simulation");
    run->setEnabled(false);
    QTest::keyClick(options, Qt::Key_R);
    EXPECT_FALSE(options->isVisible()) << "the one open item that marks R runs";
    run->setEnabled(true);
}

TEST_F(CommandTest, TheToolbarsMenuShowsAndHidesThreeBarsWithTheirMarks) {
    Open();
    QMenu* menu = form->MenuToolbars();
    std::vector<std::string> offered;
    for (QAction* action : menu->actions())
        if (action->isVisible()) offered.push_back(action->text().toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"Movement", "Options", "Help"}));
    Peek(menu);
    EXPECT_TRUE(Item(menu, "Movement")->isChecked());
    EXPECT_FALSE(Item(menu, "Help")->isChecked());
    Choose(menu, "Help");
    EXPECT_TRUE(form->ToolBarHelp()->isVisible());
    // There is no help file: both of the bar's buttons stay disabled, as the Help menu's items are.
    for (const char* name : {"ButtonInquiry", "ButtonHelp"})
        EXPECT_FALSE(form->ToolBarHelp()->findChild<QToolButton*>(name)->isEnabled()) << name;
    Choose(menu, "Movement");
    EXPECT_FALSE(form->ToolBarOpenGLControls()->isVisible());
    // Marks follow the bars also when something else changed them.
    form->ToolBarOpenGLControls()->show();
    form->ToolBarHelp()->hide();
    Peek(menu);
    EXPECT_TRUE(Item(menu, "Movement")->isChecked());
    EXPECT_FALSE(Item(menu, "Help")->isChecked());
}

// A mode chosen while the traffic moves paints by timer 1; traffic switched off takes it with it, so that
// an idle view stops painting (as after a script that ran the traffic and drove).
TEST_F(CommandTest, TrafficMovementOffStopsTheFramesOfAModeEnteredMeanwhile) {
    Open();
    Click(form->ButtonTrafficMovement());
    ASSERT_TRUE(form->TrafficMovement);
    Click(form->ModeButton(TActiveFormX::ButtonFly));
    EXPECT_TRUE(TimerSet(1));
    Click(form->ButtonTrafficMovement());
    EXPECT_FALSE(form->TrafficMovement);
    EXPECT_FALSE(TimerSet(1));
    EXPECT_FALSE(TimerSet(2));
}

TEST_F(CommandTest, TrafficMovementOnResetsTheSceneCarsAndStartsThoseNotWaitingForTheUser) {
    Open();
    CarInstanceClass* leader = SceneCar(1);
    CarInstanceClass* waiting = SceneCar(2);
    CarInstanceClass* follower = SceneCar(3);
    ASSERT_TRUE(leader && waiting && follower);
    ASSERT_EQ(follower->Followed, leader);
    Click(form->ButtonTrafficMovement());
    ASSERT_TRUE(form->TrafficMovement);
    EXPECT_TRUE(form->ButtonTrafficMovement()->toolTip().isEmpty()) << "no hint while down";
    EXPECT_TRUE(TimerSet(2));
    EXPECT_EQ(leader->Follower, follower);
    EXPECT_EQ(follower->Follower, nullptr);
    EXPECT_TRUE(leader->Moving);
    EXPECT_TRUE(follower->Moving);
    EXPECT_FALSE(waiting->Moving) << "\"conditions\" 1";
    EXPECT_EQ(leader->Speed, 40);
    // Frames move the started cars only.
    const float leaderStart = leader->RoadPosition.distance;
    const float waitingStart = waiting->RoadPosition.distance;
    // The click painted one short frame.
    EXPECT_NEAR(leaderStart, 100, 0.5);
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(20);
        form->PaintView();
    }
    EXPECT_GT(leader->RoadPosition.distance, leaderStart);
    EXPECT_EQ(waiting->RoadPosition.distance, waitingStart);

    Click(form->ButtonTrafficMovement());
    EXPECT_FALSE(form->TrafficMovement);
    EXPECT_FALSE(TimerSet(2));
    EXPECT_EQ(form->ButtonTrafficMovement()->toolTip().toStdString(), "Traffic Movement");
    EXPECT_EQ(leader->Speed, 0);
    EXPECT_FALSE(leader->Moving);
    // On again: every car back at its start.
    leader->Follower = nullptr;
    leader->RoadPosition.distance = 250;
    Choose(form->MenuOptions(), "Start/Stop &Traffic Movement");
    EXPECT_TRUE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_TRUE(form->TrafficMovement);
    EXPECT_NEAR(leader->RoadPosition.distance, 100, 0.5);
    EXPECT_EQ(leader->Follower, follower);
    EXPECT_EQ(leader->Speed, 40);
}

TEST_F(CommandTest, TrafficMovementOnAGroundWithoutRoadsStartsNothing) {
    Open(std::string(KAVRO_TEST_DATA) + "/control/ground.rd");
    auto* car = new CarInstanceClass(CurrentProject);
    CurrentProject->movingObjects.push_back(car);
    Click(form->ButtonTrafficMovement());
    EXPECT_TRUE(form->TrafficMovement);
    EXPECT_FALSE(car->Moving);
}

TEST_F(CommandTest, EnvironmentMovementFromButtonAndMenu) {
    Open();
    Click(form->ButtonEnvironment());
    EXPECT_TRUE(form->EnvironmentMovement);
    EXPECT_TRUE(form->Animating);
    Peek(form->MenuOptions());
    EXPECT_TRUE(Item(form->MenuOptions(), "&Environment Movement")->isChecked());
    Choose(form->MenuOptions(), "&Environment Movement");
    EXPECT_FALSE(form->EnvironmentMovement);
    EXPECT_FALSE(form->ButtonEnvironment()->isChecked());
    EXPECT_FALSE(form->Animating);
}

TEST_F(CommandTest, ResetTrafficSimulationEndsModesAndTraffic) {
    Open();
    Click(form->ButtonTrafficMovement());
    ASSERT_TRUE(form->TrafficMovement);
    Choose(form->MenuOptions(), "Re&set Traffic Simulation");
    EXPECT_FALSE(form->TrafficMovement);
    EXPECT_FALSE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_EQ(CurrentProject->movingObjectCount, 0);
    Click(form->ButtonTrafficMovement());
    // A walking user (without the walker's dialog).
    form->SetDown(B::ButtonPedestrian, true);
    Click(form->ButtonResetTraffic());
    EXPECT_TRUE(form->IsDown(B::ButtonLook));
    EXPECT_FALSE(form->TrafficMovement);
}

TEST_F(CommandTest, TrafficGeneratorsNeedARoad) {
    Open(std::string(KAVRO_TEST_DATA) + "/control/ground.rd");
    form->Modified = false;
    Click(form->ButtonTrafficGenerators());
    EXPECT_TRUE(form->Messages().HasMessage("Error: No Roads Defined"));
    EXPECT_FALSE(form->Modified);
}

TEST_F(CommandTest, ReloadTexturesUploadsThemAgainOnTheNextPaint) {
    Open();
    int uploads = 0;
    // Models keep the old texture names in their display lists: the paint compiles every one again.
    int models = 0, recompiled = 0;
    ProjectClass::BeforeTextureUpload = [&] {
        ++uploads;
        models = recompiled = 0;
        for (ThreeDeeStudioClass* model : CurrentProject->Models())
            if (model) {
                ++models;
                recompiled += model->NeedsCompile;
            }
    };
    form->PaintView();
    EXPECT_EQ(uploads, 0) << "everything was uploaded when the scene opened";
    Choose(form->MenuOptions(), "&Reload Textures");
    EXPECT_GT(uploads, 0);
    EXPECT_GT(models, 0);
    EXPECT_EQ(recompiled, models);
    EXPECT_FALSE(form->ReloadPending) << "the repaint regenerated the display";
    EXPECT_FALSE(CurrentProject->textureReloadPending);
    uploads = 0;
    form->PaintView();
    EXPECT_EQ(uploads, 0);
    ProjectClass::BeforeTextureUpload = nullptr;
}

TEST_F(CommandTest, RecastShadowsPaintsOnceWithTheRecastSwitch) {
    Open();
    ShadowClass& shadow = *form->Shadow();
    DisplaySwitches[_Shadows] = true;
    shadow.AlwaysUpdate = false;
    form->UpdateControlStates();
    QAction* recast = Item(form->MenuOptions(), "&Recast Shadows");
    EXPECT_TRUE(recast->isEnabled());
    bool during = false;
    form->View()->OnPaint = [&, paint = form->View()->OnPaint](int32_t mode) {
        during = during || shadow.AlwaysUpdate;
        paint(mode);
    };
    Choose(form->MenuOptions(), "&Recast Shadows");
    EXPECT_TRUE(during);
    EXPECT_FALSE(shadow.AlwaysUpdate) << "given back";
    shadow.AlwaysUpdate = true;
    form->UpdateControlStates();
    EXPECT_FALSE(recast->isEnabled());
    DisplaySwitches[_Shadows] = false;
    shadow.AlwaysUpdate = false;
    form->UpdateControlStates();
    EXPECT_FALSE(recast->isEnabled());
}

TEST_F(CommandTest, OpeningFillsTheSelectorWithTheNamedVariants) {
    Open();
    QComboBox& box = *form->ComboBoxBeforeAfter();
    ASSERT_EQ(box.count(), 12);
    EXPECT_EQ(box.itemText(2).toStdString(), "After");
    EXPECT_EQ(box.itemText(3).toStdString(), "Stage 5") << "the empty name is left out";
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(CurrentViewSet, 0);
    box.setCurrentIndex(4);
    form->FillVariantList(false);
    EXPECT_EQ(box.currentIndex(), 4);
    form->FillVariantList(true);
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(CommandTest, ChoosingAVariantReappliesTheObstructionsThatChange) {
    Open();
    QComboBox& box = *form->ComboBoxBeforeAfter();
    ASSERT_TRUE(Works().shownState) << "every obstruction shows in the first variant";
    // The keys of a closed selector choose its entries.
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.currentText().toStdString(), "Before");
    EXPECT_EQ(CurrentViewSet, 1);
    EXPECT_FALSE(Works().shownState);
    EXPECT_FALSE(box.hasFocus()) << "keys go back to the view";
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(CurrentViewSet, 2);
    EXPECT_TRUE(Works().shownState);
    // The same through the Options menu's radio items, tagged by their place.
    Peek(form->MenuOptions());
    QMenu* variants = form->MenuBeforeAfter();
    ASSERT_EQ(variants->actions().size(), 12);
    EXPECT_TRUE(Item(variants, "After")->isChecked());
    Choose(variants, "Stage 13");
    EXPECT_EQ(CurrentViewSet, 12);
    EXPECT_EQ(box.currentIndex(), 11);
    EXPECT_FALSE(Works().shownState);
}

TEST_F(CommandTest, SelectVariantStripsTheAcceleratorAndRefusesUnknownNames) {
    Open();
    form->SelectVariant("&After");
    EXPECT_EQ(CurrentViewSet, 2);
    EXPECT_THROW(form->SelectVariant("Later"), EAssertionFailed);
    EXPECT_THROW(form->SelectVariant(""), EAssertionFailed) << "the empty fourth name is no variant";
    EXPECT_EQ(CurrentViewSet, 2);
    form->SelectVariantByNumber(12);
    EXPECT_EQ(CurrentViewSet, 2) << "only twelve names";
    form->SelectVariantByNumber(-1);
    EXPECT_EQ(CurrentViewSet, 2);
}

TEST_F(CommandTest, TrafficMovementOffWhileRidingInACarReturnsToLookAbout) {
    Open();
    ASSERT_NE(form->Driver(), nullptr);
    Click(form->ButtonTrafficMovement());
    form->FollowTrafficCar(SceneCar(1));
    ASSERT_TRUE(form->Driver()->IsFollowingOtherCar());
    ASSERT_TRUE(form->IsDown(B::ButtonDrive));
    Click(form->ButtonTrafficMovement());
    EXPECT_FALSE(form->Driver()->IsFollowingOtherCar());
    EXPECT_FALSE(form->Driving);
    EXPECT_TRUE(form->IsDown(B::ButtonLook));
}

// Runs the check once a modal window is up, then closes it. Polls, so that it may be set up before the
// menu that opens the window has itself been shown.
void WhenModal(std::function<void(QDialog&)> check) {
    auto* poll = new QTimer(QApplication::instance());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        check(*dialog);
        dialog->reject();
    });
    poll->start();
}

TEST_F(CommandTest, RunningTheTrafficSimulationHoldsTheTrafficTimerWhileTheDialogIsOpen) {
    Open();
    Click(form->ButtonTrafficMovement());
    ASSERT_TRUE(TimerSet(2));
    bool timerDuring = true, buttonDuring = true, movementDuring = true;
    std::string title;
    WhenModal([&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        timerDuring = TimerSet(2);
        buttonDuring = form->ButtonTrafficMovement()->isChecked();
        movementDuring = form->TrafficMovement;
    });
    Choose(form->MenuOptions(), "&Run Traffic Simulation");
    EXPECT_EQ(title, "Running Traffic Simulation");
    EXPECT_FALSE(timerDuring);
    EXPECT_FALSE(buttonDuring);
    EXPECT_FALSE(movementDuring) << "no frame starts a step of its own meanwhile";
    EXPECT_TRUE(TimerSet(2));
    EXPECT_TRUE(form->ButtonTrafficMovement()->isChecked());
    EXPECT_TRUE(form->TrafficMovement);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Without traffic movement nothing is started afterwards.
    Click(form->ButtonTrafficMovement());
    WhenModal([](QDialog&) {});
    Click(form->ButtonRunTrafficSimulation());
    EXPECT_FALSE(TimerSet(2));
    EXPECT_FALSE(form->TrafficMovement);
}

// The dialog holds the user's car while it steps the traffic; afterwards a drive moves again.
TEST_F(CommandTest, AfterTheTrafficSimulationADriveMovesAgain) {
    Open();
    WhenModal([](QDialog&) {});
    Choose(form->MenuOptions(), "&Run Traffic Simulation");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form->DrivePaused);
    EXPECT_FALSE(form->Driving);
    // As a script's "drive on road" starts it.
    form->Driver()->PlaceOnRoad(CurrentProject->GetRoad(1), 50, 1, 10, 1.2f);
    form->StartDriving();
    const double before = form->Driver()->GetDistance();
    for (int k = 0; k < 20; ++k)
        form->StepDrive(100);
    EXPECT_GT(form->Driver()->GetDistance(), before + 5) << "the car stood still";
}

TEST_F(CommandTest, TheListDialogsOpenModallyAndMarkTheSceneModified) {
    Open();
    struct Case {
        QToolButton* button;
        const char* title;
    };
    const std::vector<Case> cases = {{form->ButtonTrafficGenerators(), "Traffic Generator List"},
                                     {form->ButtonScripts(), "Script List Editor"}};
    for (const Case& c : cases) {
        form->PressAndRun(B::ButtonUpDown);
        form->Modified = false;
        std::string title;
        WhenModal([&](QDialog& dialog) { title = dialog.windowTitle().toStdString(); });
        Click(c.button);
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(form->Modified) << c.title;
    }
    EXPECT_TRUE(form->IsDown(B::ButtonLook)) << "scripts start from Look About";
}

TEST_F(CommandTest, VisualOptionsAndTheMapWindowFollowTheirButtons) {
    Open();
    form->Modified = false;
    Click(form->ButtonDisplayTool());
    ASSERT_NE(form->DisplayEditor(), nullptr);
    EXPECT_TRUE(form->DisplayEditor()->isVisible());
    EXPECT_FALSE(form->DisplayEditor()->isModal());
    EXPECT_TRUE(form->Modified);
    Choose(form->MenuOptions(), "&Orthographic View");
    EXPECT_TRUE(form->Button2D()->isChecked());
    EXPECT_TRUE(form->Form2D()->isVisible());
    Peek(form->MenuOptions());
    EXPECT_TRUE(Item(form->MenuOptions(), "&Visual Options...")->isChecked());
    EXPECT_TRUE(Item(form->MenuOptions(), "&Orthographic View")->isChecked());
    form->HideToolWindows(true, false);
    EXPECT_FALSE(form->ButtonDisplayTool()->isChecked());
    EXPECT_FALSE(form->DisplayEditor()->isVisible());
    EXPECT_TRUE(form->Form2D()->isVisible());
    form->HideToolWindows(false, true);
    EXPECT_FALSE(form->Form2D()->isVisible());
    Choose(form->MenuOptions(), "&Visual Options...");
    EXPECT_TRUE(form->DisplayEditor()->isVisible());
    Click(form->ButtonDisplayTool());
    EXPECT_FALSE(form->DisplayEditor()->isVisible());
    // The map hidden releases its button: the next click shows it again.
    EXPECT_FALSE(form->Button2D()->isChecked());
    Click(form->Button2D());
    EXPECT_TRUE(form->Form2D()->isVisible());
    // Closed as its title bar's close button closes it.
    EXPECT_TRUE(form->Form2D()->close());
    EXPECT_FALSE(form->Form2D()->isVisible());
    EXPECT_FALSE(form->Button2D()->isChecked());
    Click(form->Button2D());
    EXPECT_TRUE(form->Form2D()->isVisible());
    EXPECT_TRUE(form->Button2D()->isChecked());
}

class VariantKeys : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "the X server's key codes (run under xvfb-run)";
    }
    // Holds Ctrl and Shift, types the digits on the view's window and lets go of both keys, each key as
    // Qt's X backend makes its event of what an X server with a US keyboard sends: the key's code (10 to
    // 19 for the digit row 1 to 0), with Shift held the character of the key's shifted level ("@" for
    // 2), and the modifiers held once the key is down or up (which Qt's event turns round for a modifier
    // key's own: Ctrl's release reads as Ctrl held).
    void Send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 code,
              const QString& text = {}) {
        QKeyEvent event(type, key, modifiers, code, 0, 0, text);
        QCoreApplication::sendEvent(target, &event);
    }
    // The view's window, or the form when the main window holds the keyboard.
    QObject* target = nullptr;
    void Type(const std::string& digits) {
        if (!target) target = window;
        static const struct {
            int key;
            char text;
        } kShifted[10] = {{Qt::Key_ParenRight, ')'}, {Qt::Key_Exclam, '!'},     {Qt::Key_At, '@'},
                          {Qt::Key_NumberSign, '#'}, {Qt::Key_Dollar, '$'},     {Qt::Key_Percent, '%'},
                          {Qt::Key_AsciiCircum, '^'}, {Qt::Key_Ampersand, '&'}, {Qt::Key_Asterisk, '*'},
                          {Qt::Key_ParenLeft, '('}};
        const auto both = Qt::ControlModifier | Qt::ShiftModifier;
        Send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37);
        Send(QEvent::KeyPress, Qt::Key_Shift, both, 50);
        for (char digit : digits) {
            const int n = digit - '0';
            const quint32 code = n == 0 ? 19 : quint32(9 + n);
            // Ctrl with a character makes a control code, as X gives it.
            const QString text(QChar(kShifted[n].text & 0x1F));
            Send(QEvent::KeyPress, kShifted[n].key, both, code, text);
            Send(QEvent::KeyRelease, kShifted[n].key, both, code, text);
        }
        pending = form->VariantNumber;
        Send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier, 50);
        Send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 37);
    }
    int32_t pending = 0;
};

TEST_F(VariantKeys, CtrlShiftDigitsChooseAVariantByItsNumber) {
    Open();
    struct Case {
        const char* digits;
        int32_t number;
        int32_t variant; // -1: unchanged
        int comboIndex;
    };
    const std::vector<Case> cases = {
        {"3", 3, 2, 2},
        {"12", 12, 12, 11},
        {"4", 4, 4, 3},
        {"13", 13, -1, 3},
        {"0", 0, -1, 3},
        // A long run of digits stays at the largest number: nothing is chosen.
        {"99999999999999", INT32_MAX, -1, 3},
        {"2147483648", INT32_MAX, -1, 3},
        {"1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t before = CurrentViewSet;
        Type(c.digits);
        EXPECT_EQ(pending, c.number) << c.digits;
        EXPECT_EQ(form->VariantNumber, 0) << c.digits;
        EXPECT_EQ(CurrentViewSet, c.variant < 0 ? before : c.variant) << c.digits;
        EXPECT_EQ(form->ComboBoxBeforeAfter()->currentIndex(), c.comboIndex) << c.digits;
    }
}

TEST_F(VariantKeys, TheSameKeysReachingTheFormChooseTheVariant) {
    // As when a desktop's window manager gave the main window the keyboard: Ctrl, Shift and 2 type a
    // character 0, which is no host swallowing the key.
    Open();
    target = form.get();
    Type("2");
    EXPECT_EQ(pending, 2);
    EXPECT_EQ(CurrentViewSet, 1);
    EXPECT_EQ(form->ComboBoxBeforeAfter()->currentIndex(), 1);
}

} // namespace commands_test
