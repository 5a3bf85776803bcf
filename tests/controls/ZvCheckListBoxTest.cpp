/*
 * Tests the check list box by sending keys and mouse events and by comparing screenshots. Two
 * callbacks record what the list reports: OnCheckClick gives the row whose check was hit, and
 * OnChanging is asked before the current row moves and may refuse. The fixture switches on the
 * checks style with four items and starts on row 0. The drawing tests find the check box, the
 * highlight and the text by pixel positions relative to CheckCell.
 */
#include "ControlsTestUtil.h"
#include "view/controls/ZvCheckListBox.h"

#include <QTest>
#include <gtest/gtest.h>

using controls_test::SendMouse;

namespace {

struct CheckListFixture : ::testing::Test {
    TZvCheckListBoxClass list;
    std::vector<int> clicks;
    std::vector<int> asked;
    // The answer the OnChanging handler gives; it is read at each call, so a test can change it
    // between two events.
    bool allow = true;
    void SetUp() override {
        list.resize(160, 120);
        for (const char* s : {"Generator 1", "Generator 2", "Generator 3", "Generator 4"})
            list.addItem(s);
        list.SetExStyle(TZvListBoxExStyle::flbChecks);
        list.OnCheckClick = [this](TZvCheckListBoxClass*, int i) { clicks.push_back(i); };
        // This runs before WatchChanges installs its handler, so the move to row 0 does not appear
        // in asked.
        list.setCurrentRow(0);
    }
    void WatchChanges() {
        list.OnChanging = [this](TZvCheckListBoxClass*, int i, bool& can) {
            asked.push_back(i);
            can = allow;
        };
    }
    // The row fixes the height, and x chooses the part that is hit: the tests use 3 for the check
    // area and 60 for the text.
    QPoint ItemPoint(int row, int x) {
        QRect r = list.visualItemRect(list.item(row));
        return QPoint(x, r.center().y());
    }
};

TEST(CheckListKeyTargetTest, NavigationKeys) {
    // A page of 4 moves by 3, leaving one row of overlap: 5 becomes 2 or 8. Page moves are
    // clamped, so 1 gives 0 and 18 gives 19. Single steps are not: Up from 0 gives -1 and Down
    // from 19 gives 20, so the caller has to reject targets outside the list. A key that does not
    // navigate also gives -1.
    struct Case {
        int key, index, count, page, expected;
    } cases[] = {
        {Qt::Key_PageUp, 5, 20, 4, 2},     {Qt::Key_PageUp, 1, 20, 4, 0}, {Qt::Key_PageDown, 5, 20, 4, 8},
        {Qt::Key_PageDown, 18, 20, 4, 19}, {Qt::Key_End, 3, 20, 4, 19},   {Qt::Key_Home, 3, 20, 4, 0},
        {Qt::Key_Up, 0, 20, 4, -1},        {Qt::Key_Left, 3, 20, 4, 2},   {Qt::Key_Down, 19, 20, 4, 20},
        {Qt::Key_Right, 3, 20, 4, 4},      {Qt::Key_A, 3, 20, 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckListKeyTarget(c.key, c.index, c.count, c.page), c.expected) << c.key << " " << c.index;
}

TEST_F(CheckListFixture, ChecksStyleSetsTheItemHeight) {
    EXPECT_EQ(list.ItemHeight(), TZvCheckListBoxClass::CheckCell() + 3);
    EXPECT_EQ(list.visualItemRect(list.item(1)).height(), TZvCheckListBoxClass::CheckCell() + 3);
}

TEST_F(CheckListFixture, LettersNeverMoveTheSelectionWhenChangesAreWatched) {
    WatchChanges();
    // All four items begin with G, so the usual search by first letter would have a match to move
    // to.
    QTest::keyClick(&list, Qt::Key_G);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(CheckListFixture, UpOnTheFirstItemIsDroppedWithoutAsking) {
    WatchChanges();
    // The target is -1 here, which must be filtered out before OnChanging is called with a row
    // that does not exist.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(list.currentRow(), 0);
}

TEST_F(CheckListFixture, DownAsksAndObeysTheAnswer) {
    WatchChanges();
    allow = false;
    QTest::keyClick(&list, Qt::Key_Down);
    // The handler receives the row being moved to, not the row being left.
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(list.currentRow(), 0);
    allow = true;
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), 1);
}

TEST_F(CheckListFixture, ClickOnTheCheckAreaDoesNotSelect) {
    WatchChanges();
    // Pressing and releasing over the check area must report exactly one click, for row 2, and
    // leave the selection alone.
    SendMouse(list.viewport(), QEvent::MouseButtonPress, ItemPoint(2, 3));
    SendMouse(list.viewport(), QEvent::MouseButtonRelease, ItemPoint(2, 3));
    EXPECT_EQ(clicks, std::vector<int>{2});
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_TRUE(asked.empty());
    // A press on the text asks first.
    allow = false;
    SendMouse(list.viewport(), QEvent::MouseButtonPress, ItemPoint(2, 60));
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(list.currentRow(), 0);
}

TEST_F(CheckListFixture, SpaceAndEnterToggleTheCurrentItem) {
    list.setCurrentRow(1);
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClick(&list, Qt::Key_Return);
    // The list only reports the toggle; the owner keeps the state, which is why both keys simply
    // record row 1.
    EXPECT_EQ(clicks, (std::vector<int>{1, 1}));
}

TEST_F(CheckListFixture, EveryItemShowsCheckedWithoutAnOwnerAnswer) {
    QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& checked = TZvCheckListBoxClass::CheckImage(true);
    const QImage& unchecked = TZvCheckListBoxClass::CheckImage(false);
    // Were the two pictures equal, the comparisons below could not tell a checked box from an
    // unchecked one.
    ASSERT_NE(checked, unchecked);
    auto boxAt = [&](int row) {
        QRect r = list.visualItemRect(list.item(row));
        // The check picture is drawn 2 pixels from the left and 1 below the top of its row.
        return shot.copy(2, r.top() + 1, checked.width(), checked.height());
    };
    // With no OnGetCheckState handler the list falls back to the checked picture.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(boxAt(row), checked.convertToFormat(QImage::Format_RGB32)) << row;
    list.OnGetCheckState = [](TZvCheckListBoxClass*, int i, bool& c) { c = i != 2; };
    shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(boxAt(2), unchecked.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(boxAt(1), checked.convertToFormat(QImage::Format_RGB32));
}

TEST_F(CheckListFixture, SelectedItemIsHighlightedBesideTheCheckArea) {
    list.setCurrentRow(1);
    list.item(1)->setSelected(true);
    QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect r = list.visualItemRect(list.item(1));
    int cell = TZvCheckListBoxClass::CheckCell();
    // The first sample lies near the right end of the row, well past the text; the second lies
    // just beyond the check cell, where the highlight must not have begun.
    EXPECT_EQ(QColor(shot.pixel(r.right() - 2, r.bottom() - 1)), QColor(0, 0, 128));
    EXPECT_NE(QColor(shot.pixel(cell + 2, r.bottom())), QColor(0, 0, 128));
}

// Right edge of the dark pixels of a row's text area.
int CheckListInkRight(const QImage& shot, const QRect& row, int from) {
    // Stays -1 when the area holds no dark pixel. Starting at from keeps the check box out of the
    // measurement.
    int right = -1;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = from; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) right = std::max(right, x);
    return right;
}

TEST_F(CheckListFixture, MixedSymbolItemsDrawTheirMarkersAsStyleNotText) {
    // The two rows differ only in the "/n" marker, so they must look identical once markers are
    // read as style. In the plain shot the marker is drawn as text and the ink of row 2 reaches
    // further right.
    list.item(2)->setText("Speed/n");
    list.item(3)->setText("Speed");
    int from = TZvCheckListBoxClass::CheckCell() + 6;
    QRect row2 = list.visualItemRect(list.item(2)), row3 = list.visualItemRect(list.item(3));

    QImage plain = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    list.SetMixedSymbols(true);
    QImage mixed = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Two blank areas would also compare equal, so make sure that the word was drawn.
    ASSERT_GT(CheckListInkRight(mixed, row3, from), from);
    EXPECT_EQ(mixed.copy(from, row2.top(), row2.width() - from, row2.height()),
              mixed.copy(from, row3.top(), row3.width() - from, row3.height()));
    EXPECT_GT(CheckListInkRight(plain, row2, from), CheckListInkRight(mixed, row2, from));
    // The check boxes stay where they were.
    EXPECT_EQ(mixed.copy(0, row2.top(), from, row2.height()), plain.copy(0, row2.top(), from, row2.height()));
}

TEST_F(CheckListFixture, MixedSymbolMarkersChangeTheLook) {
    list.item(2)->setText("/dSpeed");
    list.item(3)->setText("Speed");
    list.SetMixedSymbols(true);
    QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int from = TZvCheckListBoxClass::CheckCell() + 6;
    QRect bold = list.visualItemRect(list.item(2)), normal = list.visualItemRect(list.item(3));
    // Both rows show the same word, so the wider ink comes from the "/d" marker.
    EXPECT_GT(CheckListInkRight(shot, bold, from), CheckListInkRight(shot, normal, from));
}

} // namespace
