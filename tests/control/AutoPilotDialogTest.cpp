/*
 * Drives the auto pilot dialog through its public handlers and widgets and checks the entries it
 * edits, the text its grid shows and what reaches the pilot. The fixture builds a fresh project
 * and dialog for each test; showing the form loads the pilot's sequence into WorkingCopy, edits
 * act on that copy, and OK hands it over while Cancel drops it. Element 0 of a sequence carries no
 * entry, so entry i sits in grid row i, under the header in row 0. The early tests call the
 * handlers directly without a window; the later ones send real mouse and key events, which need
 * the window shown and, for typing, active.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>

#include "control/FormAutoPilot.h"
#include "tests/alignment/AlignmentFixtures.h"
#include "tests/flight/FlightTestSupport.h"
#include "tests/support/ProgramStart.h"
#include "view/controls/InplaceEditEx.h"
#include "view/controls/StringGridEx.h"
#include "view/controls/ZvStringGridEx.h"

using namespace flight_test;

namespace autopilot_test {

// The dialog over a project with three 3D flight paths and one flight path of 120 m.
class AutoPilotDialog : public FlightTest {
protected:
    void SetUp() override {
        StartProgram();
        FlightTest::SetUp();
        // The extra path must be in the project before the dialog is given it, since the tests
        // expect it in the list beside the three 3D paths.
        auto path = alignment_test::MakePath(
            alignment_test::Points({alignment_test::Far(0, 0), alignment_test::Far(120, 0)}));
        path->FriendlyName = "Low";
        // A plain pointer kept for comparisons. It is taken before release() empties the
        // unique_ptr and hands the path to the project's list.
        flat = path.get();
        project->flightPaths->Add(path.release());
        dialog = std::make_unique<TFormAutoPilot>();
        dialog->SetProject(project.get(), project->pilot.get());
    }
    void TearDown() override {
        // The dialog was given raw pointers to the project and its pilot, so it goes before the
        // base class tears those down.
        dialog.reset();
        FlightTest::TearDown();
    }
    // Selects a list row and calls the double-click handler, with no mouse event involved. Rows 0
    // to 2 are the 3D paths, which are Path(1) to Path(3), and row 3 is "Low".
    void AddItem(int row) {
        dialog->ListBoxAll->setCurrentRow(row);
        dialog->ListBoxAllDblClick();
    }
    std::string Cell(int col, int row) const { return dialog->Grid->Cells(col, row); }
    // Index i is also the grid row. at() throws on an index outside the copy, so a missing entry
    // fails the test instead of reading stray memory.
    FlightSequenceEntryType& Working(int i) { return dialog->WorkingCopy.at(size_t(i)); }

    FlightPathClass* flat = nullptr;
    std::unique_ptr<TFormAutoPilot> dialog;
};

// rfind with position 0 can match only at the very start, so the rest of the text is never
// searched. Cells are compared this way because a unit may follow the number.
inline bool StartsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

} // namespace autopilot_test

using namespace autopilot_test;

TEST_F(AutoPilotDialog, ListsThreeDPathsFirstAndShowsTheMemoWithoutEntries) {
    dialog->FormShow();
    ASSERT_EQ(dialog->ListBoxAll->count(), 4);
    const char* names[] = {"Straight", "Bend", "Climb", "Low"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog->ListBoxAll->item(i)->text().toStdString(), names[i]);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Auto Pilot");
    EXPECT_FALSE(dialog->ButtonOK->isEnabled());
    EXPECT_TRUE(dialog->Grid->isHidden());
    EXPECT_FALSE(dialog->Memo->isHidden());
    EXPECT_EQ(dialog->Memo->toPlainText().toStdString(), "No Flight Paths Defined");
    EXPECT_FALSE(dialog->ButtonHelp->isEnabled());
    EXPECT_TRUE(dialog->ButtonOK->isDefault());
    EXPECT_FALSE(dialog->ButtonRight->isEnabled()) << "nothing selected yet";
    const char* headers[] = {"Flightpaths", "Start", "Finish", "Speed", "Height", "Roll"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(Cell(c, 0), headers[c]);
}

TEST_F(AutoPilotDialog, AddingAPathAppendsAnEntryOfItsKind) {
    dialog->FormShow();
    AddItem(1);
    // The second path goes in through the arrow button's handler, so both ways of adding are
    // covered.
    dialog->ListBoxAll->setCurrentRow(3);
    dialog->ButtonRightClick();
    // Two entries plus the unused element 0. The grid's three rows further down add up the same
    // way, with the header in place of element 0.
    ASSERT_EQ(dialog->WorkingCopy.size(), 3u);
    EXPECT_EQ(Working(1).kindOfCurve, 3);
    EXPECT_EQ(Working(1).curve, Path(2));
    EXPECT_EQ(Working(2).kindOfCurve, 2);
    EXPECT_EQ(Working(2).curve, flat);
    // A new entry runs over the whole path by default, from 0 to its length of 120 m.
    EXPECT_NEAR(Working(2).finish, 120, 1e-3);
    EXPECT_EQ(Working(2).speed, 250);
    EXPECT_FALSE(Working(2).noRoll);
    EXPECT_TRUE(dialog->ButtonOK->isEnabled());
    EXPECT_FALSE(dialog->Grid->isHidden());
    EXPECT_EQ(dialog->Grid->GetRowCount(), 3);
    EXPECT_EQ(Cell(0, 2), "Low");
    EXPECT_TRUE(StartsWith(Cell(1, 2), "0.00"));
    EXPECT_TRUE(StartsWith(Cell(2, 2), "120.00"));
    EXPECT_TRUE(StartsWith(Cell(3, 2), "250"));
    EXPECT_TRUE(StartsWith(Cell(4, 2), "0.00"));
    EXPECT_EQ(Cell(5, 2), "Roll");
    // Without a selected item nothing is added.
    dialog->ListBoxAll->setCurrentRow(1);
    // clearSelection() leaves the current row at 1, so this covers an item that is current but not
    // selected. Setting row -1 next covers having no current item at all.
    dialog->ListBoxAll->clearSelection();
    dialog->ListBoxAllDblClick();
    dialog->ListBoxAll->setCurrentRow(-1);
    dialog->ListBoxAllDblClick();
    EXPECT_EQ(dialog->WorkingCopy.size(), 3u);
}

TEST_F(AutoPilotDialog, WithoutAProjectTheListIsEmpty) {
    // Replaces the project the fixture set, so the dialog has neither paths to list nor a sequence
    // to load.
    dialog->SetProject(nullptr, nullptr);
    dialog->FormShow();
    EXPECT_EQ(dialog->ListBoxAll->count(), 0);
    EXPECT_FALSE(dialog->ButtonOK->isEnabled());
}

TEST_F(AutoPilotDialog, EditedCellsGoIntoTheEntry) {
    dialog->FormShow();
    AddItem(0);
    // The expected values build up: each case edits the entry the previous one left, so the order
    // matters. For example, the start of 12.5 from the first case is expected in all later ones.
    // Text without a number counts as 0, and a speed is rounded to a whole number, 99.6 giving
    // 100.
    struct Case {
        int col;
        const char* text;
        double start, finish, height;
        int32_t speed;
        bool noRoll;
    } cases[] = {
        {1, "12.5 m", 12.5, 300, 0, 250, false},  {2, "abc", 12.5, 0, 0, 250, false},
        {3, "99.6 km/h", 12.5, 0, 0, 100, false}, {3, "fast", 12.5, 0, 0, 0, false},
        {4, "-3.25 m", 12.5, 0, -3.25, 0, false}, {5, "Don't Roll", 12.5, 0, -3.25, 0, true},
        {5, "Roll", 12.5, 0, -3.25, 0, false},
    };
    for (const Case& c : cases) {
        dialog->GridInplaceEditorEdited(c.col, 1, c.text);
        // Exact comparison works here because 12.5 and -3.25 have exact binary forms; the finish,
        // which begins as the path's measured length, gets a tolerance.
        EXPECT_EQ(Working(1).start, c.start) << c.text;
        EXPECT_NEAR(Working(1).finish, c.finish, 1e-3) << c.text;
        EXPECT_EQ(Working(1).speed, c.speed) << c.text;
        EXPECT_EQ(Working(1).height, c.height) << c.text;
        EXPECT_EQ(Working(1).noRoll, c.noRoll) << c.text;
    }
    for (int row : {0, 2}) // the header row and a row past the entries
        dialog->GridInplaceEditorEdited(3, row, "77");
    EXPECT_EQ(Working(1).speed, 0);
    EXPECT_EQ(Working(0).speed, FlightSequenceEntryType{}.speed) << "element 0 carries no entry";
    // The edit in row 2 was ignored and did not lengthen the copy, which still holds element 0 and
    // the one entry.
    ASSERT_EQ(dialog->WorkingCopy.size(), 2u);
    dialog->Refresh(1);
    EXPECT_TRUE(StartsWith(Cell(3, 1), "0")) << "a speed of 0 shows as 0";
    TStringList items;
    // The pick list offers the same two texts that the cases above fed into column 5, so a picked
    // item is understood when it comes back as an edit.
    dialog->GridPopulatePicklist(5, 1, items);
    ASSERT_EQ(items.Strings.size(), 2u);
    EXPECT_EQ(items.Strings[0], "Roll");
    EXPECT_EQ(items.Strings[1], "Don't Roll");
}

TEST_F(AutoPilotDialog, RefreshKeepsEachEntryOnItsPath) {
    auto& sequence = project->pilot->FlightSequence;
    // On a path of 120 m the start of 150 lies past the end and falls back to 0, while the finish
    // of 500 is cut to 120.
    sequence.push_back(Entry(flat, 150, 500, 100)); // a path that has shrunk below its start
    sequence.push_back(Entry(Path(1), 10, 20, 100));
    sequence.back().flyToEnd = true; // a path that has grown since
    // Loading the sequence also fits each entry to the current length of its path. With flyToEnd
    // set, the finish moves from 20 to 300 and the start of 10 stays.
    dialog->FormShow();
    EXPECT_EQ(Working(1).start, 0);
    EXPECT_NEAR(Working(1).finish, 120, 1e-3);
    EXPECT_NEAR(Working(2).finish, 300, 1e-3);
    // The flag is used up once the finish has been moved to the end. OK sets it again for an entry
    // that finishes at its path's end.
    EXPECT_FALSE(Working(2).flyToEnd);
    EXPECT_EQ(Working(2).start, 10);
}

TEST_F(AutoPilotDialog, EntriesMoveUpAndDownAndAreDeleted) {
    dialog->FormShow();
    AddItem(0);
    // Moving the focus is what updates the three buttons, since they depend on the focused row and
    // the number of entries.
    dialog->Grid->FocusCell(1, 1);
    EXPECT_FALSE(dialog->ButtonUp->isEnabled());
    EXPECT_FALSE(dialog->ButtonDown->isEnabled()) << "with one entry neither way";
    EXPECT_TRUE(dialog->ButtonDelete->isEnabled());
    AddItem(1);
    AddItem(2);
    dialog->Grid->FocusCell(1, 2);
    EXPECT_TRUE(dialog->ButtonUp->isEnabled());
    EXPECT_TRUE(dialog->ButtonDown->isEnabled());
    // The handlers keep to the entries even where their buttons would be disabled.
    dialog->Grid->FocusCell(1, 3);
    // Down on the last row and Up on the first must both leave the order 1, 2, 3 as it is.
    dialog->ButtonDownClick();
    dialog->Grid->FocusCell(1, 1);
    dialog->ButtonUpClick();
    EXPECT_EQ(Working(1).curve, Path(1));
    EXPECT_EQ(Working(3).curve, Path(3));
    dialog->Grid->FocusCell(1, 3);
    EXPECT_TRUE(dialog->ButtonUp->isEnabled());
    EXPECT_FALSE(dialog->ButtonDown->isEnabled()) << "the last row goes no lower";
    // Swaps rows 3 and 2, turning 1, 2, 3 into 1, 3, 2. The focus follows the moved entry to row
    // 2, so a repeated click would keep moving the same one.
    dialog->ButtonUpClick();
    EXPECT_EQ(Working(2).curve, Path(3));
    EXPECT_EQ(Working(3).curve, Path(2));
    EXPECT_EQ(dialog->Grid->GetRow(), 2);
    EXPECT_EQ(Cell(0, 2), "Climb");
    dialog->Grid->FocusCell(1, 1);
    EXPECT_FALSE(dialog->ButtonUp->isEnabled()) << "the first row goes no higher";
    // Swaps rows 1 and 2, turning 1, 3, 2 into 3, 1, 2.
    dialog->ButtonDownClick();
    EXPECT_EQ(Working(1).curve, Path(3));
    EXPECT_EQ(Working(2).curve, Path(1));
    dialog->Grid->FocusCell(1, 1);
    // Removes Path(3) from the top, and the entries below close up to 1, 2.
    dialog->ButtonDeleteClick();
    ASSERT_EQ(dialog->WorkingCopy.size(), 3u);
    EXPECT_EQ(Working(1).curve, Path(1));
    EXPECT_EQ(Working(2).curve, Path(2));
    EXPECT_EQ(dialog->Grid->GetRowCount(), 3);
}

TEST_F(AutoPilotDialog, OkHandsTheSequenceToThePilot) {
    dialog->FormShow();
    AddItem(0);
    AddItem(1);
    AddItem(2);
    dialog->GridInplaceEditorEdited(3, 1, "5");     // spacing 0.5 at most
    dialog->GridInplaceEditorEdited(2, 2, "100 m"); // short of the end
    dialog->GridInplaceEditorEdited(3, 3, "0");     // no spacing to ask for
    dialog->ButtonOKClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const FlightSequenceType& sequence = project->pilot->FlightSequence;
    ASSERT_EQ(sequence.size(), 4u);
    // The first entry still finishes at its path's end, so it is marked to follow that end; the
    // second was cut to 100 m and keeps its fixed finish.
    EXPECT_TRUE(sequence[1].flyToEnd);
    EXPECT_FALSE(sequence[2].flyToEnd);
    // OK changes the path objects as well as the sequence: a slow entry makes its path's spacing
    // finer. The other two paths stay at 1.0, and a speed of 0 must not bring the spacing down to
    // nothing.
    EXPECT_FLOAT_EQ(Path(1)->spacing, 0.5f);
    EXPECT_FLOAT_EQ(Path(2)->spacing, 1.0f) << "250 km/h asks for no finer spacing";
    EXPECT_FLOAT_EQ(Path(3)->spacing, 1.0f);
}

TEST_F(AutoPilotDialog, CancelLeavesThePilotsSequence) {
    project->pilot->FlightSequence.push_back(Entry(Path(1), 0, 300, 100));
    dialog->FormShow();
    AddItem(2);
    dialog->ButtonCancelClick();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // The added path was only in the working copy. EntryCount() leaves out element 0, so 1 means
    // just the entry pushed above.
    EXPECT_EQ(project->pilot->EntryCount(), 1);
}

// The window as a person uses it: shown, a path double-clicked into the sequence, then OK.
TEST_F(AutoPilotDialog, ShownItEditsTheSequence) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QListWidget* list = dialog->ListBoxAll;
    // Item positions are valid only once the window is laid out, hence the wait before this. They
    // are in viewport coordinates, and the viewport is also the widget that receives the mouse
    // events.
    const QRect item = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_TRUE(dialog->ButtonRight->isEnabled());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(dialog->Grid->isHidden());
    QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The single click before the double click only selected the item, so there is one entry, not
    // two.
    ASSERT_EQ(project->pilot->EntryCount(), 1);
    EXPECT_EQ(project->pilot->FlightSequence[1].curve, Path(2));
}

// What the user types stays within each column's limits: a finish beyond the path's end, a speed below
// 1 or a start before 0 cannot be entered.
// Whatever font the machine gives: all six columns lie inside the grid, and each is as wide as the texts
// it shows and the widest value its editor takes ("1000 km/h" beside the spin buttons), so that an
// edited 500 never shows as "00 km/h".
TEST_F(AutoPilotDialog, EveryColumnShowsWholeInTheGrid) {
    if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale == 1 ? "the font as it is" : "a font twice as large");
        // A new dialog for each scale, so that the font is set before the window is first shown
        // and the column widths are worked out from it.
        dialog = std::make_unique<TFormAutoPilot>();
        dialog->SetProject(project.get(), project->pilot.get());
        QFont font = dialog->font();
        font.setPointSize(font.pointSize() * scale);
        dialog->setFont(font);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        AddItem(0);
        AddItem(3);
        TStringGridEx* grid = dialog->Grid->InternalGrid();
        // Lets pending resize and layout events finish, so the widths measured below are the final
        // ones.
        QApplication::processEvents();
        const QFontMetrics metrics(grid->font());
        // The room for the editor's buttons is taken to be the style's scroll bar width.
        const int button = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        ASSERT_EQ(grid->columnCount(), 6);
        for (int c = 0; c < 6; ++c) {
            const std::string header = dialog->Grid->Cells(c, 0);
            // The right edge of the column must not pass the visible area, so no column is cut off
            // or needs scrolling.
            EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width())
                << header;
            for (int r = 1; r <= 2; ++r)
                EXPECT_GE(grid->columnWidth(c),
                          metrics.horizontalAdvance(QString::fromStdString(dialog->Grid->Cells(c, r))))
                    << header << " row " << r;
        }
        // Taking the narrower of the speed and height columns holds both of them to both texts.
        for (const char* widest : {"1000 km/h", "-50.00 m"})
            EXPECT_GE(std::min(grid->columnWidth(3), grid->columnWidth(4)),
                      metrics.horizontalAdvance(widest) + button)
                << widest;
        EXPECT_GE(grid->columnWidth(5), metrics.horizontalAdvance("Don't Roll") + button);
        // The names of the paths show whole in the list too.
        for (int i = 0; i < dialog->ListBoxAll->count(); ++i) {
            QListWidgetItem* item = dialog->ListBoxAll->item(i);
            EXPECT_GE(dialog->ListBoxAll->viewport()->width(),
                      dialog->ListBoxAll->fontMetrics().horizontalAdvance(item->text()))
                << item->text().toStdString();
        }
        dialog->reject();
    }
}

TEST_F(AutoPilotDialog, TypedEntriesStayWithinTheirLimits) {
    if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    AddItem(3); // "Low", 120 m long
    ASSERT_EQ(dialog->WorkingCopy.size(), 2u);
    // Types into one cell of row 1 the way a user would. A failed ASSERT inside the lambda returns
    // only from the lambda, and the test goes on with the next call.
    auto type = [&](int col, const char* text) {
        ASSERT_TRUE(dialog->Grid->FocusCell(col, 1));
        TInplaceEditEx* editor = dialog->Grid->InternalGrid()->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Leaving the cell stores what the editor accepted.
        ASSERT_TRUE(dialog->Grid->FocusCell(0, 1));
    };
    // More than the path is long: the finish is the path's end, not what the first keys made.
    type(2, "99999");
    // The first keys, 9 and 99, would be valid finishes by themselves. Only the complete text is
    // beyond 120 and must end up at the limit.
    EXPECT_NEAR(Working(1).finish, 120, 1e-3);
    type(3, "-100");
    // The checks here and below are ranges, not exact values, so they hold whether the editor
    // refuses the minus sign or corrects the number afterwards.
    EXPECT_GE(Working(1).speed, 1);
    EXPECT_LE(Working(1).speed, 1000);
    type(1, "-500");
    EXPECT_GE(Working(1).start, 0);
    EXPECT_LE(Working(1).start, Working(1).finish);
    type(4, "75");
    EXPECT_LE(Working(1).height, 50);
    dialog->reject();
}

// Typed and then OK at once, by a click or by Enter with the editor still open: the entry is what leaving
// the cell would make of the text, not what the first keys made.
TEST_F(AutoPilotDialog, OkTakesTheTextOfTheOpenEditor) {
    if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "a click on OK");
        // The pilot outlives the dialog, so the entry accepted in the first pass is cut off here.
        // Element 0 has to stay.
        project->pilot->FlightSequence.resize(1);
        dialog = std::make_unique<TFormAutoPilot>();
        dialog->SetProject(project.get(), project->pilot.get());
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        AddItem(3); // "Low", 120 m long
        ASSERT_TRUE(dialog->Grid->FocusCell(2, 1));
        TInplaceEditEx* editor = dialog->Grid->InternalGrid()->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        // Opening the editor and giving it the focus may take a few events, and this test depends
        // on the editor being the focused widget when OK is triggered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
        editor->selectAll();
        // No cell is left after this, unlike in the test above, so accepting the dialog must
        // itself store the open text.
        QTest::keyClicks(editor, "99999");
        if (enter)
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        ASSERT_EQ(project->pilot->EntryCount(), 1);
        EXPECT_NEAR(project->pilot->FlightSequence[1].finish, 120, 1e-3);
        // The finish was limited to the path's end before OK compared the two, so the entry counts
        // as flying to the end. A finish of 99 left by the first keys would not.
        EXPECT_TRUE(project->pilot->FlightSequence[1].flyToEnd);
    }
}
