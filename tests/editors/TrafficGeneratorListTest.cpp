// The traffic generator list and its single editor over the demo's roads, through real clicks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "control/FormTrafficGenerators.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"
#include "view/controls/ZvCheckListBox.h"

namespace {

// Opens the demo project, generates it and shows the list editor over it for each test. The tests
// change generators directly and through the list, then compare both sides, so list and project
// must describe the same roads throughout.
class TrafficGeneratorListTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        const std::string root = std::string(KAVRO_TEST_DATA) + "/../..";
        // The package is unpacked into this test's own temporary folder and the project is opened
        // from there, so each test starts from a fresh copy.
        project = demo_scene::OpenAndGenerate(
            demo_scene::UnpackPackage(demo_scene::DemoPackage(root), work.Path()));
        // A fatal failure here keeps the test body from running, while TearDown still runs, so
        // TearDown has to cope with a list that was never made.
        ASSERT_GT(project->GetTrafficProfileCount(), 0);
        list = std::make_unique<TFormTrafficGeneratorListEditor>(nullptr);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    void TearDown() override {
        // The order matters: the list hands out raw pointers to generators that the project's
        // roads own, so the window goes first. The global pointer is cleared before the project is
        // freed, so that it never points at a dead project.
        list.reset();
        CurrentProject = nullptr;
        project.reset();
    }
    std::vector<TrafficGeneratorClass*> AllGenerators() const {
        std::vector<TrafficGeneratorClass*> all;
        // Roads are numbered from 1, and each adds its start and then its finish. Index 0 and 1
        // are therefore the ends of road 1, and index 2 is the start of road 2.
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i) {
            all.push_back(project->GetRoad(i)->trafficGeneratorStart.get());
            all.push_back(project->GetRoad(i)->trafficGeneratorFinish.get());
        }
        return all;
    }
    // A click on the check box of item i.
    void ClickCheck(int i) {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget itself. Four pixels from the left edge lands on the check box rather
        // than on the text.
        const QRect r = list->LBoxGenerators->visualItemRect(list->LBoxGenerators->item(i));
        QTest::mouseClick(list->LBoxGenerators->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + 4, r.center().y()));
    }
    bool Checked(int i) const {
        bool checked = false;
        // The list's own handler reports the state through the reference, so this reads what the
        // list would draw and not the generator's field.
        list->LBoxGeneratorsGetCheckState(i, checked);
        return checked;
    }

    test_support::TempFolder work;
    std::unique_ptr<ProjectClass> project;
    std::unique_ptr<TFormTrafficGeneratorListEditor> list;
};

TEST_F(TrafficGeneratorListTest, ListsOnlyTheUsableEndsInRoadOrderStartBeforeFinish) {
    // The end where no car can enter (as at an intersection or a joined road) is left out.
    std::vector<TrafficGeneratorClass*> all = AllGenerators();
    ASSERT_GE(all.size(), 4u);
    // This is the start of road 2. The list was filled when it was shown, so FormShow is called
    // again to rebuild the rows without this end.
    all[2]->usable = false;
    list->FormShow();
    std::vector<TrafficGeneratorClass*> usable;
    for (TrafficGeneratorClass* g : all)
        if (g->usable) usable.push_back(g);
    // Exactly one end may be missing, which also proves that the demo has no other unusable end
    // that could hide a wrong row.
    ASSERT_EQ(usable.size(), all.size() - 1);
    ASSERT_EQ(list->LBoxGenerators->count(), int(usable.size()));
    for (int i = 0; i < int(usable.size()); ++i) {
        EXPECT_EQ(list->GeneratorAt(i), usable[size_t(i)]);
        const TrafficGeneratorClass& g = *usable[size_t(i)];
        // For a road named A whose finish has a rate of 100, the row reads "A finish - (100/hr)".
        const std::string expected = g.Road()->FriendlyName + (g.IsAtRoadEnd() ? " finish" : " start") +
                                     " - (" + std::to_string(g.rate) + "/hr)";
        EXPECT_EQ(list->LBoxGenerators->item(i)->text().toStdString(), expected);
    }
    // A row below zero or one past the last gives a null pointer, which is what a list without a
    // selection (row -1) relies on.
    EXPECT_EQ(list->GeneratorAt(-1), nullptr);
    EXPECT_EQ(list->GeneratorAt(int(usable.size())), nullptr);
    // Edit and Delete stay hidden, whatever the selection; Help is disabled; Profiles is not shown.
    list->LBoxGenerators->setCurrentRow(0);
    // The window itself is on screen, so isVisible being false means that the button is hidden on
    // its own account.
    EXPECT_FALSE(list->BtnEdit->isVisible());
    EXPECT_FALSE(list->BtnDelete->isVisible());
    EXPECT_TRUE(list->BtnEdit->isEnabled());
    EXPECT_FALSE(list->BtnHelp->isEnabled());
    EXPECT_FALSE(list->ButtonTrafficProfiles->isVisible());
    EXPECT_TRUE(list->isModal());
}

TEST_F(TrafficGeneratorListTest, ARateOfZeroCannotBeCheckedAndEnableAllLeavesItUnchecked) {
    ASSERT_GE(list->LBoxGenerators->count(), 2);
    TrafficGeneratorClass* idle = list->GeneratorAt(0);
    TrafficGeneratorClass* active = list->GeneratorAt(1);
    // The rate changes after the rows were built and the list is not refilled, so the click below
    // has to consult the generator as it is now.
    idle->SetRate(0);
    idle->enabled = false;
    active->enabled = false;
    // Guards the premise: if the second generator could not run, its refusal to be checked would
    // look the same as that of the idle one.
    ASSERT_TRUE(active->IsActive());

    ClickCheck(0);
    EXPECT_FALSE(idle->enabled);
    EXPECT_FALSE(Checked(0));
    ClickCheck(1);
    EXPECT_TRUE(active->enabled);
    EXPECT_TRUE(Checked(1));
    // A checked generator unchecks whether or not it could run.
    ClickCheck(1);
    EXPECT_FALSE(active->enabled);
    // Sets a state that clicking cannot reach, enabled with a rate of zero, to show that the rate
    // blocks only checking and not unchecking.
    idle->enabled = true;
    ClickCheck(0);
    EXPECT_FALSE(idle->enabled);

    QTest::mouseClick(list->BtnEnableAll, Qt::LeftButton);
    EXPECT_FALSE(idle->enabled);
    // Row 0 was checked above as the idle one. For the others, enabled must equal IsActive, so a
    // demo generator that cannot run has to stay off as well.
    for (int i = 1; i < list->LBoxGenerators->count(); ++i)
        EXPECT_EQ(list->GeneratorAt(i)->enabled, list->GeneratorAt(i)->IsActive()) << i;
    EXPECT_TRUE(active->enabled);
    QTest::mouseClick(list->BtnDisableAll, Qt::LeftButton);
    for (int i = 0; i < list->LBoxGenerators->count(); ++i)
        EXPECT_FALSE(list->GeneratorAt(i)->enabled) << i;
}

TEST_F(TrafficGeneratorListTest, DeleteResetsTheGeneratorAndRenewsItsText) {
    list->LBoxGenerators->setCurrentRow(0);
    TrafficGeneratorClass* g = list->GeneratorAt(0);
    g->enabled = true;
    // The handler is called directly because the button is hidden and cannot be clicked.
    list->BtnDeleteClick();
    EXPECT_FALSE(g->enabled);
    EXPECT_EQ(g->rate, 0);
    EXPECT_EQ(g->profile, nullptr);
    EXPECT_NE(list->LBoxGenerators->item(0)->text().toStdString().find(" - (0/hr)"), std::string::npos);
}

// The editor is driven from the list's "Edit": its OK needs a rate, a speed and a profile.
TEST_F(TrafficGeneratorListTest, EditorOKNeedsRateSpeedAndProfileAndStoresThemOnly) {
    list->LBoxGenerators->setCurrentRow(0);
    TrafficGeneratorClass* g = list->GeneratorAt(0);
    g->enabled = false;
    // Profiles count from 1 in the project but from 0 in the combo box, so profile 1 is the one
    // that index 0 selects below.
    TrafficProfileClass* profile = project->GetTrafficProfile(1);
    struct Case {
        int rate, speed;
        bool profile, ok;
    };
    // The first row is complete, the next three each lack one requirement, and the last tries
    // large values. A combo index of -1 stands for no profile.
    const Case cases[] = {{100, 40, true, true},
                          {0, 40, true, false},
                          {100, 0, true, false},
                          {100, 40, false, false},
                          {10000, 200, true, true}};
    bool checked = false;
    // BtnEditClick does not return until the editor closes, so the checks are queued first and run
    // inside the editor's event loop. A failing ASSERT leaves only this lambda, which is why the
    // checked flag is tested afterwards.
    QTimer::singleShot(0, [&] {
        TFormTrafficGeneratorEditor* editor = list->GeneratorEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->SpinEditBasicRate->value(), g->rate);
        EXPECT_EQ(editor->SpinEditInitialSpeed->value(), g->initialSpeed);
        EXPECT_EQ(editor->ComboBasicProfile->count(), project->GetTrafficProfileCount());
        EXPECT_EQ(editor->ComboBasicProfile->currentText().toStdString(), g->profile ? g->profile->name : "");
        for (const Case& c : cases) {
            editor->SpinEditBasicRate->setValue(c.rate);
            editor->SpinEditInitialSpeed->setValue(c.speed);
            editor->ComboBasicProfile->setCurrentIndex(c.profile ? 0 : -1);
            EXPECT_EQ(editor->BtnOK->isEnabled(), c.ok) << c.rate << " " << c.speed << " " << c.profile;
        }
        // The last case left 10000 and 200 in the boxes, so known values go in before OK stores
        // them.
        editor->SpinEditBasicRate->setValue(100);
        editor->SpinEditInitialSpeed->setValue(40);
        editor->ComboBasicProfile->setCurrentIndex(0);
        checked = true;
        QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
    });
    list->BtnEditClick();
    ASSERT_TRUE(checked);
    EXPECT_EQ(g->rate, 100);
    EXPECT_EQ(g->checkInterval, 1000);
    EXPECT_EQ(g->initialSpeed, 40);
    EXPECT_EQ(g->profile, profile);
    // OK stores the settings but does not switch the generator on, even though it could now run.
    EXPECT_FALSE(g->enabled);
    EXPECT_NE(list->LBoxGenerators->item(0)->text().toStdString().find(" - (100/hr)"), std::string::npos);

    // Cancel (Escape) keeps the generator as it was; the same editor window serves again.
    TFormTrafficGeneratorEditor* first = list->GeneratorEditor();
    // A timer shot fires once, so the second opening needs its own. The 900 typed here must not
    // reach the generator, whose rate is still 100 afterwards.
    QTimer::singleShot(0, [&] {
        list->GeneratorEditor()->SpinEditBasicRate->setValue(900);
        QTest::keyClick(list->GeneratorEditor(), Qt::Key_Escape);
    });
    list->BtnEditClick();
    EXPECT_EQ(list->GeneratorEditor(), first);
    EXPECT_EQ(g->rate, 100);
}

} // namespace
