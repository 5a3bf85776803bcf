/*
 * Exercises a string grid through its outer widget: cell styles, constraints, in-place editing,
 * drop-down lists, painting and layout. Each test gets a fresh fixture, sets the grid up through
 * the outer widget, and reads results from there, from the inner grid or from the grid's current
 * editor. Callbacks write the editor's loading, edited and retiring steps into one shared log, so
 * tests can compare their order as well as the stored text. Tests that send keys or mouse events
 * show and activate the window first, then focus a cell, then talk to the editor. Cells are
 * addressed as column, row, with header cells counted in.
 */
#include "ControlsTestUtil.h"
#include "platform/ZvAssert.h"
#include "view/controls/DropdownChecklist.h"
#include "view/controls/InplaceCoverups.h"
#include "view/controls/InplaceEditEx.h"
#include "view/controls/SpinbuttonHelper.h"
#include "view/controls/ZvStringGridEx.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the log outlives the outer widget. A callback fired
// while the widget is being torn down would still find a live vector. Keep events declared first.
struct GridFixture : ::testing::Test {
    std::vector<std::string> events;
    TZvStringGridEx outer;
    // Null until SetUp fetches it from the outer widget. The fixture never deletes it.
    TStringGridEx* grid = nullptr;

    // Six columns by six rows, with row 0 fixed and column 0 holding data: the tests that don't
    // change the fixed cells count on this layout.
    void SetUp() override {
        grid = outer.InternalGrid();
        outer.resize(400, 200);
        outer.SetColCount(6);
        outer.SetRowCount(6);
        // All three callbacks log the same shape, step, column, row and text, so an empty cell
        // leaves a trailing space, as in "Loading 1,1 ".
        outer.OnInplaceEditorLoading() = [this](int c, int r, std::string& s, TEditorConstraintsInfo&) {
            events.push_back("Loading " + std::to_string(c) + "," + std::to_string(r) + " " + s);
        };
        outer.OnInplaceEditorEdited() = [this](int c, int r, const std::string& s,
                                               const TEditorConstraintsInfo&) {
            events.push_back("Edited " + std::to_string(c) + "," + std::to_string(r) + " " + s);
        };
        outer.OnInplaceEditorRetiring() = [this](int c, int r, const std::string& s,
                                                 const TEditorConstraintsInfo&) {
            events.push_back("Retiring " + std::to_string(c) + "," + std::to_string(r) + " " + s);
        };
    }
    // Returns void because ASSERT_TRUE needs it. The log is cleared last, so a test sees only what
    // happens after showing. The grid already has a current cell by then, which is why the next
    // move can begin with a Retiring entry.
    void ShowActive() {
        outer.show();
        outer.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&outer));
        events.clear();
    }
    TInplaceEditEx* Editor() { return grid->InplaceEditor(); }
    // Starts from the grid defaults so that fields not set here still compare equal to them. With
    // arguments 0, 100, 2 and " m", a typed 12.5 ends up in the cell as "12.50 m".
    TEditorConstraintsInfo Numeric(float minV, float maxV, int decimals, const std::string& tail) {
        TEditorConstraintsInfo c = GridDefaultConstraints();
        c.MinValue = minV;
        c.MaxValue = maxV;
        c.DecimalPlaces = decimals;
        c.Tail = tail;
        c.EnforceNumericRange = true;
        return c;
    }
    // Calls the grid's cell drawing directly, so it works on a grid that was not shown. The
    // magenta background makes pixels that drawing left out stand out in a comparison.
    QImage RenderCell(int col, int row) {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        grid->DrawCell(p, QRect(0, 0, 40, 20), col, row, false);
        return img;
    }
};

// Styling column 3 gives four entries, 0 to 3, and the three before it are filled with defaults.
// Column 5 has no entry and column 9 does not exist in a grid of six, yet both answer with the
// plain text style instead of failing.
TEST_F(GridFixture, ColumnStyleGrowsTheColumnArrayWithDefaults) {
    outer.SetColumnEditStyle(3, TEditStyleEx::esTextNumeric);
    EXPECT_EQ(grid->ColumnInfoCount(), 4u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(grid->CellEditStyle(c, 1), TEditStyleEx::esTextEdit);
        EXPECT_EQ(grid->GetEditorInfo(c, 1)->Constraints, GridDefaultConstraints());
    }
    EXPECT_EQ(grid->CellEditStyle(3, 1), TEditStyleEx::esTextNumeric);
    EXPECT_EQ(grid->CellEditStyle(5, 1), TEditStyleEx::esTextEdit);
    EXPECT_EQ(grid->CellEditStyle(9, 1), TEditStyleEx::esTextEdit); // outside the grid
}

// A cell with its own constraints stops following its column: it keeps the style it had when they
// were set. So (2,2) stays a text cell while (2,3) turns numeric. Tests that want a constrained
// numeric cell must therefore set the column style first.
TEST_F(GridFixture, CellConstraintsSurviveALaterColumnStyle) {
    auto c = Numeric(0, 10, 1, " m");
    outer.SetCellConstraints(2, 2, c);
    outer.SetColumnEditStyle(2, TEditStyleEx::esTextNumeric);
    EXPECT_EQ(grid->GetEditorInfo(2, 2)->Constraints, c);
    EXPECT_EQ(grid->CellEditStyle(2, 2), TEditStyleEx::esTextEdit);
    EXPECT_EQ(grid->CellEditStyle(2, 3), TEditStyleEx::esTextNumeric);
}

TEST_F(GridFixture, ConstraintsForAFixedCellFail) {
    try {
        outer.SetCellConstraints(1, 0, GridDefaultConstraints());
        // Reached only if nothing was thrown, which would otherwise let the test pass without
        // checking the message.
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Trying to change non-data cell [ACol is 1 and ARow is 0]");
    }
    // Row 9 lies beyond the six rows and raises the same exception type as a fixed cell.
    EXPECT_THROW(outer.SetCellConstraints(1, 9, GridDefaultConstraints()), EAssertionFailed);
}

// An empty cell with an enforced range is offered its minimum: 1.5 with two decimals and the tail
// becomes "1.50 m". The Loading callback gets the number without the tail, "1.50".
TEST_F(GridFixture, EmptyEnforcedCellOpensAtItsMinimum) {
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextNumeric);
    outer.SetCellConstraints(1, 2, Numeric(1.5f, 10, 2, " m"));
    EXPECT_EQ(grid->GetEditText(1, 2), "1.50 m");
    outer.FocusCell(1, 2);
    EXPECT_EQ(Editor()->text().toStdString(), "1.50 m");
    EXPECT_EQ(events.back(), "Loading 1,2 1.50");
}

// Text set by the program is formatted by the cell's own constraints, so "7" with no decimals
// gains only the tail. Cell (2,2) has none of its own, and text that is no number ends up there as
// "0" with no tail.
TEST_F(GridFixture, SetCellTextAppendsTheTailInTypingForm) {
    auto c = Numeric(0, 200, 0, " km/h");
    outer.SetColumnEditStyle(2, TEditStyleEx::esTextNumeric);
    outer.SetCellConstraints(2, 1, c);
    outer.SetCellText(2, 1, "7");
    EXPECT_EQ(outer.Cells(2, 1), "7 km/h");
    outer.SetCellText(2, 0, "Speed"); // fixed cells take the text as it is
    EXPECT_EQ(outer.Cells(2, 0), "Speed");
    outer.SetCellText(2, 2, "abc"); // column default constraints, grid-wide numeric rules
    EXPECT_EQ(outer.Cells(2, 2), "0");
}

// The match is case-sensitive: "yes" is checked, but "Yes" counts as unchecked, the same as an
// empty cell. The partial state has a text of its own, "maybe".
TEST_F(GridFixture, CheckboxCellsDrawTheImageOfTheirExactText) {
    outer.SetColumnEditStyle(1, TEditStyleEx::esCheckbox);
    struct Case {
        const char* text;
        Qt::CheckState state;
    } cases[] = {
        {"yes", Qt::Checked}, {"Yes", Qt::Unchecked}, {"maybe", Qt::PartiallyChecked}, {"", Qt::Unchecked}};
    for (const auto& c : cases) {
        outer.SetCellText(1, 1, c.text);
        EXPECT_EQ(grid->CheckStateOf(1, 1), c.state) << c.text;
        QImage cell = RenderCell(1, 1);
        const QImage& image = grid->CheckboxImage(c.state, false);
        // Repeats the centring expected of the cell drawing, with integer division: an image 13
        // pixels wide would start at x = 13 in the 40 pixel cell. It is converted to RGB32 below
        // so that both sides of the comparison have the same format.
        int x = (40 - image.width()) / 2, y = (20 - image.height()) / 2;
        EXPECT_EQ(cell.copy(x, y, image.width(), image.height()), image.convertToFormat(QImage::Format_RGB32))
            << c.text;
    }
}

TEST_F(GridFixture, ReadonlyCellsOfTheCurrentRowHighlightOnlyWhenAsked) {
    outer.SetColumnReadonly(1, true);
    // Makes row 1 current while the focus stays off the readonly cell (1,1), so the colour checked
    // is that of a neighbour in the row and not of the focused cell.
    outer.FocusCell(2, 1);
    QColor readonlyBack(0xC0, 0xDC, 0xC0);
    QColor highlight = grid->palette().color(QPalette::Highlight);
    // Pixel (1,1) lies near the corner of an empty cell, so it shows the background colour.
    EXPECT_EQ(QColor(RenderCell(1, 1).pixel(1, 1)), readonlyBack);
    outer.SetOptionsEx(GridOption(TGridOptionEx::gxSelectReadonlyCell));
    EXPECT_EQ(QColor(RenderCell(1, 1).pixel(1, 1)), highlight);
    EXPECT_EQ(QColor(RenderCell(1, 2).pixel(1, 1)), readonlyBack); // another row
}

// The first entry retires (0,1), the cell that was current before the move. After that each typed
// character logs the whole text so far, and Key_Down retires the old cell before loading the next
// one.
TEST_F(GridFixture, EditorEventsComeInOrderLoadingEditedRetiring) {
    ShowActive();
    outer.FocusCell(1, 1);
    ASSERT_TRUE(Editor()->hasFocus());
    QTest::keyClicks(Editor(), "ab");
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    std::vector<std::string> want = {"Retiring 0,1 ", "Loading 1,1 ",    "Edited 1,1 a",
                                     "Edited 1,1 ab", "Retiring 1,1 ab", "Loading 1,2 "};
    EXPECT_EQ(events, want);
    EXPECT_EQ(outer.Cells(1, 1), "ab");
    // The new cell (1,2) has no constraints of its own, so the current ones are the defaults.
    EXPECT_EQ(grid->CurrentConstraints, GridDefaultConstraints());
}

// The editor may show text that breaks the rules, but the cell keeps the last value that met them,
// written with all its decimals and the tail.
TEST_F(GridFixture, NumericCellStoresOnlyTheFullCanonicalForm) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextNumeric);
    outer.SetCellConstraints(1, 1, Numeric(0, 100, 2, " m"));
    outer.SetCellText(1, 1, "5.00");
    outer.FocusCell(1, 1);
    Editor()->selectAll();
    // The first digit replaces the selected number, yet the tail stays. 1 and 12 are in range and
    // are stored, while 120 and 1200 exceed 100, so the cell stays at 12.
    QTest::keyClick(Editor(), '1');
    QTest::keyClick(Editor(), '2');
    QTest::keyClick(Editor(), '0');
    QTest::keyClick(Editor(), '0'); // beyond the range: shown in red, not stored
    EXPECT_EQ(Editor()->text().toStdString(), "1200 m");
    EXPECT_FALSE(Editor()->SpinHelper().Valid());
    EXPECT_EQ(outer.Cells(1, 1), "12.00 m"); // the last value that kept the rules
    // Two deletions bring 1200 back to 12, and ".5" makes it 12.5. That is valid although it has
    // one decimal instead of two; the cell holds the padded "12.50 m" once the editor has moved
    // on.
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    QTest::keyClick(Editor(), '.');
    QTest::keyClick(Editor(), '5');
    EXPECT_EQ(Editor()->text().toStdString(), "12.5 m");
    EXPECT_TRUE(Editor()->SpinHelper().Valid());
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(outer.Cells(1, 1), "12.50 m");
    // The last entry is the Loading of the next cell, so Retiring is the one before it. Its text
    // carries no tail.
    EXPECT_EQ(events[events.size() - 2], "Retiring 1,1 12.50");
}

// Covers both deleting keys on both sides of a single character. Only a key that would remove it
// beeps; one with nothing on its side to delete does nothing, silently.
TEST_F(GridFixture, OneCharacterCellKeepsItsCharacter) {
    ShowActive();
    auto c = GridDefaultConstraints();
    c.AllowEmptyText = false;
    outer.SetCellConstraints(1, 1, c);
    outer.FocusCell(1, 1);
    struct Case {
        int caret;
        int key;
        bool beep;
        const char* text;
    } cases[] = {
        {0, Qt::Key_Delete, true, "7"},   {1, Qt::Key_Backspace, true, "7"},
        {1, Qt::Key_Delete, false, "7"},  {0, Qt::Key_Backspace, false, "7"},
        {0, Qt::Key_Period, false, "7"}, // "." counts as Delete, silently
        {1, Qt::Key_Period, false, "7."},
    };
    for (const auto& k : cases) {
        // Resets text and caret for every case, so no case depends on the one before it.
        Editor()->setText("7");
        Editor()->setCursorPosition(k.caret);
        // The beep counter keeps running across cases, so only the difference counts.
        int beeps = ControlBeepCount();
        QTest::keyClick(Editor(), static_cast<Qt::Key>(k.key));
        EXPECT_EQ(ControlBeepCount() - beeps, k.beep ? 1 : 0) << k.caret << " " << k.key;
        EXPECT_EQ(Editor()->text().toStdString(), k.text) << k.caret << " " << k.key;
    }
}

// What matters is the text that would be left. Deleting all three selected characters is refused
// whole, with one beep, while deleting one of them is allowed.
TEST_F(GridFixture, RefusesToEmptyACellThatMustKeepText) {
    ShowActive();
    auto c = GridDefaultConstraints();
    c.AllowEmptyText = false;
    outer.SetCellConstraints(1, 1, c);
    outer.SetCellText(1, 1, "abc");
    outer.FocusCell(1, 1);
    Editor()->selectAll();
    int beeps = ControlBeepCount();
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(ControlBeepCount(), beeps + 1);
    EXPECT_EQ(Editor()->text().toStdString(), "abc");
    // Moving the caret also drops the selection, so the next Backspace takes only the "c".
    Editor()->setCursorPosition(3);
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Editor()->text().toStdString(), "ab");
}

// Readonly stops the user and not the program: SetCellText still stores "5" after the column was
// locked. Both spin buttons are disabled, and Right moves to the next column instead of moving a
// caret.
TEST_F(GridFixture, ReadonlyNumericCellTakesNoTyping) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextNumeric);
    outer.SetColumnReadonly(1, true);
    outer.SetCellConstraints(1, 1, Numeric(0, 100, 0, ""));
    outer.SetCellText(1, 1, "5");
    outer.FocusCell(1, 1);
    QTest::keyClick(Editor(), '7');
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Editor()->text().toStdString(), "5");
    EXPECT_EQ(outer.Cells(1, 1), "5");
    EXPECT_TRUE(Editor()->SpinHelper().UpButton().Disabled());
    EXPECT_TRUE(Editor()->SpinHelper().DownButton().Disabled());
    QTest::keyClick(Editor(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 2);
}

TEST_F(GridFixture, OwnerDrawnReadonlyDropsLettersAndMovesSideways) {
    ShowActive();
    outer.SetColumnEditStyle(2, TEditStyleEx::esOwnerDrawnReadonly);
    int drawn = 0;
    outer.OnDrawDataCell() = [&](int, int, QPainter&, const QRect&, bool, bool readonly) {
        EXPECT_TRUE(readonly);
        ++drawn;
    };
    outer.SetCellText(2, 1, "x");
    outer.FocusCell(2, 1);
    // Grabbing the widget forces it to paint, which must reach the owner's draw callback with the
    // readonly flag set.
    Editor()->grab();
    EXPECT_GT(drawn, 0);
    int beeps = ControlBeepCount();
    QTest::keyClick(Editor(), 'q');
    // Unlike a letter typed in a checklist cell with its list closed, this one is dropped without
    // a beep.
    EXPECT_EQ(ControlBeepCount(), beeps);
    EXPECT_EQ(outer.Cells(2, 1), "x");
    QTest::keyClick(Editor(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 3);
    outer.FocusCell(2, 1);
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_EQ(grid->Col(), 1);
}

// The cell text is matched to whole items, so "Red Car" and "Red" are ticked separately, and the
// result follows the list's order whatever order the cell had. Escape closes this list and still
// writes the ticked items to the cell.
TEST_F(GridFixture, ChecklistOpensCheckedAndEscapeCommitsInListOrder) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextChecklist);
    outer.OnPopulatePicklist() = [](int, int, TStringListEx& items) {
        for (const char* s : {"Red", "Green", "Blue", "Red Car"})
            items.Add(s);
    };
    outer.SetCellText(1, 1, "Blue, Red Car, Red");
    outer.FocusCell(1, 1);
    QTest::keyClick(Editor(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Editor()->ListVisible());
    TDropdownChecklist* list = Editor()->GetChecklist();
    EXPECT_EQ(list->CheckedText(), "Red, Blue, Red Car");
    EXPECT_GE(list->width(), Editor()->width());
    EXPECT_EQ(list->visualItemRect(list->item(1)).height(), 11);
    // Four items of 11 pixels plus 4 make 48, so the list is just tall enough for all its rows.
    EXPECT_EQ(list->height(), 4 * 11 + 4);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(outer.Cells(1, 1), "Red, Blue, Red Car");
    // Characters with the list closed beep.
    int beeps = ControlBeepCount();
    QTest::keyClick(Editor(), 'x');
    EXPECT_EQ(ControlBeepCount(), beeps + 1);
}

// The place of the closing press decides: the same selected row is dropped by a press elsewhere in
// the editor and stored by a press on the button.
TEST_F(GridFixture, DropButtonClosesAcceptingOnlyOnTheButton) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextPickList);
    outer.OnPopulatePicklist() = [](int, int, TStringListEx& items) {
        for (const char* s : {"North", "South"})
            items.Add(s);
    };
    outer.FocusCell(1, 1);
    QPoint button = Editor()->ListButton().ButtonRect().center();
    controls_test::SendMouse(Editor(), QEvent::MouseButtonPress, button);
    controls_test::SendMouse(Editor(), QEvent::MouseButtonRelease, button);
    ASSERT_TRUE(Editor()->ListVisible());
    // Changing the current row alone does not write to the cell, as the empty text below shows.
    Editor()->GetOwnerDrawnPicklist()->setCurrentRow(1);
    controls_test::SendMouse(Editor(), QEvent::MouseButtonPress, QPoint(2, 2)); // elsewhere: not accepted
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(outer.Cells(1, 1), "");
    // Ends the outside click, so that the next press on the button starts a new one and opens the
    // list again.
    controls_test::SendMouse(Editor(), QEvent::MouseButtonRelease, QPoint(2, 2));
    controls_test::SendMouse(Editor(), QEvent::MouseButtonPress, button);
    controls_test::SendMouse(Editor(), QEvent::MouseButtonRelease, button);
    ASSERT_TRUE(Editor()->ListVisible());
    Editor()->GetOwnerDrawnPicklist()->setCurrentRow(1);
    controls_test::SendMouse(Editor(), QEvent::MouseButtonPress, button); // on the button: accepted
    EXPECT_EQ(outer.Cells(1, 1), "South");
}

// One mouse gesture spans two widgets: the press and the move go to the editor, the release to the
// list.
TEST_F(GridFixture, DragFromTheDropButtonIntoTheListSelectsThere) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextPickList);
    outer.OnPopulatePicklist() = [](int, int, TStringListEx& items) {
        for (const char* s : {"North", "South", "East"})
            items.Add(s);
    };
    outer.FocusCell(1, 1);
    QPoint button = Editor()->ListButton().ButtonRect().center();
    controls_test::SendMouse(Editor(), QEvent::MouseButtonPress, button);
    ASSERT_TRUE(Editor()->ListVisible());
    TOwnerDrawnPicklist* list = Editor()->GetOwnerDrawnPicklist();
    QRect third = list->visualItemRect(list->item(2));
    // The editor receives the move, so the centre of the third row goes through global coordinates
    // into the editor's own. The point belongs to the list even though it is given relative to the
    // editor.
    QPoint inEditor = Editor()->mapFromGlobal(list->viewport()->mapToGlobal(third.center()));
    controls_test::SendMouse(Editor(), QEvent::MouseMove, inEditor);
    EXPECT_FALSE(Editor()->ListButton().Pressed()); // the press moved into the list
    // Rows count from 0, so 2 is "East".
    EXPECT_EQ(list->currentRow(), 2);
    controls_test::SendMouse(list->viewport(), QEvent::MouseButtonRelease, third.center());
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(outer.Cells(1, 1), "East");
}

// A click on the button and Alt+Right each report the focused cell once, as column then row, which
// gives the pair {1, 2} twice.
TEST_F(GridFixture, EllipsisButtonAndAltRightReachTheOwner) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextEllipsis);
    std::vector<std::pair<int, int>> clicked;
    outer.OnClickedEllipsisButton() = [&](int c, int r) { clicked.push_back({c, r}); };
    outer.FocusCell(1, 2);
    QPoint button = Editor()->EllipsisButton().ButtonRect().center();
    controls_test::SendMouse(Editor(), QEvent::MouseButtonPress, button);
    controls_test::SendMouse(Editor(), QEvent::MouseButtonRelease, button);
    QTest::keyClick(Editor(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(clicked, (std::vector<std::pair<int, int>>{{1, 2}, {1, 2}}));
    QTest::keyClick(Editor(), 'z'); // no typing in an ellipsis cell
    EXPECT_EQ(outer.Cells(1, 2), "");
}

TEST_F(GridFixture, OwnerDrawnPicklistDrawsItsItemsThroughTheOwner) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esOwnerDrawnPicklist);
    outer.OnPopulatePicklist() = [](int, int, TStringListEx& items) {
        for (const char* s : {"Oak", "Pine"})
            items.Add(s);
    };
    std::vector<int> drawnItems;
    outer.OnDrawPicklistItem() = [&](int c, int r, QPainter&, const QRect&, int index, bool) {
        EXPECT_EQ(c, 1);
        EXPECT_EQ(r, 1);
        drawnItems.push_back(index);
    };
    outer.FocusCell(1, 1);
    QTest::keyClick(Editor(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Editor()->ListVisible());
    Editor()->GetOwnerDrawnPicklist()->grab();
    // Looks for index 1 anywhere in the record, because a grab may draw items in any number and
    // order. Finding it shows that items past the first also go through the owner.
    EXPECT_NE(std::find(drawnItems.begin(), drawnItems.end(), 1), drawnItems.end());
    QTest::keyClick(Editor(), Qt::Key_Down); // moves in the open list
    // The cell was empty, so the single Down landed on the first item and Return stores "Oak".
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(outer.Cells(1, 1), "Oak");
}

// Twelve items are capped at seven visible rows. The height follows the grid's default row height:
// rows of 20 pixels would give 7 * 20 + 4 = 144.
TEST_F(GridFixture, TwelveItemPicklistShowsSevenRows) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esOwnerDrawnPicklist);
    outer.OnPopulatePicklist() = [](int, int, TStringListEx& items) {
        for (int i = 1; i <= 12; ++i)
            items.Add("Item " + std::to_string(i));
    };
    outer.FocusCell(1, 1);
    QPoint pos;
    QWidget* list = Editor()->GetPicklistDropDown(pos);
    EXPECT_EQ(list->height(), 7 * outer.DefaultRowHeight() + 4);
    EXPECT_EQ(list->width(), Editor()->width());
}

TEST_F(GridFixture, TimeCellsAreEditedThroughTheCoverup) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esTextTime);
    // Built with the locale and format used for cell text instead of a literal, so the test does
    // not depend on the machine's locale.
    std::string noon = QLocale().toString(QTime(12, 0, 0), CellTimeFormat()).toStdString();
    outer.SetCellText(1, 1, noon);
    outer.FocusCell(1, 1);
    ASSERT_NE(Editor()->ActiveCoverup(), nullptr);
    auto* picker = dynamic_cast<TInplaceDateTime*>(Editor()->ActiveCoverup());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->geometry(), Editor()->geometry());
    // Setting the time on the picker counts as an edit: the cell changes at once and an Edited
    // entry is logged, without leaving the cell.
    picker->setTime(QTime(13, 30, 0));
    std::string later = QLocale().toString(QTime(13, 30, 0), CellTimeFormat()).toStdString();
    EXPECT_EQ(outer.Cells(1, 1), later);
    EXPECT_EQ(events.back(), "Edited 1,1 " + later);
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(events[events.size() - 2], "Retiring 1,1 " + later);
    // Cell (1,2) is in the same time column, so the picker stays in use and must move with the
    // editor.
    EXPECT_EQ(picker->geometry(), Editor()->geometry()); // followed the editor to the next time cell
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridFixture, CheckboxCellToggledThroughTheCoverup) {
    ShowActive();
    outer.SetColumnEditStyle(1, TEditStyleEx::esCheckbox);
    outer.SetCellText(1, 1, "no");
    outer.FocusCell(1, 1);
    auto* box = dynamic_cast<TInplaceCheckbox*>(Editor()->ActiveCoverup());
    ASSERT_NE(box, nullptr);
    // Starts from "no", so one click yields the exact text "yes" that the drawing treats as
    // checked.
    box->Box()->click();
    EXPECT_EQ(outer.Cells(1, 1), "yes");
    EXPECT_EQ(events.back(), "Edited 1,1 yes");
}

// Fixing the left column as well moves the current cell to (0,0), a header cell, and the editor
// hides because only data cells are edited. Cell (0,3) turns from data into header by the same
// change.
TEST_F(GridFixture, FixedCellsFocusWithoutAnEditor) {
    ShowActive();
    outer.FocusCell(1, 1);
    EXPECT_TRUE(Editor()->isVisible());
    outer.SetFixedCells(TGridFixedCells::gfcTopRowAndLeftColumn);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_FALSE(grid->IsDataCell(0, 3));
    EXPECT_THROW(outer.SetFixedCells(static_cast<TGridFixedCells>(7)), EAssertionFailed);
}

// Outer coordinates stay the same whatever is fixed; only the place where a text is kept changes.
// All three texts must survive each switch of layout.
TEST_F(GridFixture, FixedCellsStayInTheHeadersWhenTheLayoutChanges) {
    outer.SetCellText(2, 0, "Speed");
    outer.SetCellText(0, 3, "Leg 3");
    outer.SetCellText(2, 3, "12");
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Speed");
    EXPECT_TRUE(grid->IsDataCell(0, 3));
    outer.SetFixedCells(TGridFixedCells::gfcTopRowAndLeftColumn);
    EXPECT_EQ(outer.Cells(2, 0), "Speed");
    EXPECT_EQ(outer.Cells(0, 3), "Leg 3");
    EXPECT_EQ(outer.Cells(2, 3), "12");
    // With a fixed left column the inner indexes shift by one: outer column 2 is header item 1,
    // and outer row 3 is vertical header item 2. Before the switch, outer column 2 was item 2.
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Speed");
    EXPECT_EQ(grid->verticalHeaderItem(2)->text(), "Leg 3");
    EXPECT_FALSE(grid->verticalHeader()->isHidden());
    // Without a fixed top row, the text of (2,0) moves from the header into an ordinary data cell.
    outer.SetFixedCells(TGridFixedCells::gfcLeftColumn);
    EXPECT_TRUE(grid->horizontalHeader()->isHidden());
    EXPECT_TRUE(grid->IsDataCell(2, 0));
    EXPECT_EQ(outer.Cells(2, 0), "Speed");
}

// One line pixel lies just past the cell's rectangle, and wider lines grow inwards over its right
// and bottom edges.
TEST_F(GridFixture, GridLineWidthWidensTheLinesIntoTheCells) {
    ShowActive();
    outer.FocusCell(1, 1);
    QModelIndex away = grid->model()->index(3, 3); // cell (3, 4), away from the editor
    for (int width : {1, 3, 0}) {
        outer.SetGridLineWidth(width);
        EXPECT_EQ(outer.GridLineWidth(), width);
        QRect r = grid->visualRect(away);
        QImage shot = grid->viewport()->grab().toImage();
        // Alpha is forced to opaque because whole pixel values are compared.
        QRgb base = grid->palette().color(QPalette::Base).rgb() | 0xFF000000u;
        int cy = r.center().y(), cx = r.center().x();
        EXPECT_EQ(shot.pixel(cx, cy), base) << width;
        if (width == 0) {
            EXPECT_EQ(shot.pixel(r.right() + 1, cy), base) << "no lines";
            // Without a line there is no colour to sample, so width 0 skips the remaining checks,
            // the editor's geometry among them.
            continue;
        }
        QRgb line = shot.pixel(r.right() + 1, cy);
        EXPECT_NE(line, base);
        for (int k = 0; k < 3; ++k) {
            // At width 3, k = 0 and 1 are line pixels and k = 2 is background again. At width 1
            // none of the three belongs to the line.
            EXPECT_EQ(shot.pixel(r.right() - k, cy) == line, k < width - 1) << width << " right " << k;
            EXPECT_EQ(shot.pixel(cx, r.bottom() - k) == line, k < width - 1) << width << " bottom " << k;
        }
        QRect cell = grid->visualRect(grid->currentIndex());
        // The editor gives way to the widened line: at width 3 it ends two pixels earlier on the
        // right and bottom, at width 1 it fills the cell.
        EXPECT_EQ(Editor()->geometry(), cell.adjusted(0, 0, 1 - width, 1 - width)) << width;
    }
}

TEST_F(GridFixture, ScrollBarsBorderAndFixedColour) {
    // Far more cells than fit in 400 by 200 pixels, so both bars have something to scroll and
    // their visibility depends on the style alone.
    outer.SetColCount(30);
    outer.SetRowCount(50);
    ShowActive();
    struct Case {
        TScrollStyle style;
        bool horizontal, vertical;
    } cases[] = {{TScrollStyle::ssBoth, true, true},
                 {TScrollStyle::ssNone, false, false},
                 {TScrollStyle::ssVertical, false, true},
                 {TScrollStyle::ssHorizontal, true, false}};
    EXPECT_EQ(outer.ScrollBars(), TScrollStyle::ssBoth);
    for (const auto& c : cases) {
        outer.SetScrollBars(c.style);
        // Lets pending layout work run before visibility is read.
        QApplication::processEvents();
        EXPECT_EQ(grid->horizontalScrollBar()->isVisible(), c.horizontal) << int(c.style);
        EXPECT_EQ(grid->verticalScrollBar()->isVisible(), c.vertical) << int(c.style);
    }
    EXPECT_EQ(outer.BorderStyle(), TBorderStyle::bsSingle);
    EXPECT_GT(grid->frameWidth(), 0);
    outer.SetBorderStyle(TBorderStyle::bsNone);
    EXPECT_EQ(grid->frameWidth(), 0);
    outer.SetFixedColor(QColor(255, 0, 0));
    EXPECT_EQ(outer.FixedColor(), QColor(255, 0, 0));
    QImage header = grid->horizontalHeader()->grab().toImage();
    QRgb middle = header.pixel(header.width() / 4, header.height() / 2);
    // Pure red would differ by 255 and a grey header by 0, so 100 tells them apart while leaving
    // room for shading.
    EXPECT_GT(qRed(middle) - qGreen(middle), 100) << std::hex << middle; // the style shades it
}

// Cells without a style of their own take the default. It can be changed only until the grid is
// shown; after that the call throws.
TEST_F(GridFixture, DefaultEditStyleOnlyBeforeShowing) {
    outer.SetDefaultEditStyle(TEditStyleEx::esTextNumeric);
    EXPECT_EQ(grid->CellEditStyle(1, 1), TEditStyleEx::esTextNumeric);
    outer.show();
    EXPECT_THROW(outer.SetDefaultEditStyle(TEditStyleEx::esTextEdit), EAssertionFailed);
}

} // namespace
