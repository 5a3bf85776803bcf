/*
 * Checks the text and placement helpers behind a drop-down checklist with tables of cases, then
 * the list control itself. Cell text is split into item names, the matching items are ticked, and
 * the ticked items are joined back into text.
 */
#include "view/controls/DropdownChecklist.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The kind of separator outranks its position: in "a b, c" the comma at 3 wins over the blank at
// 1. Without a separator the result is -1.
TEST(DropdownListsTest, FindListSeparatorTriesTheSeparatorsInOrder) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"a b, c", 3}, {"a.b c", 1}, {"a b;c", 1}, {"a;b:c", 1}, {"a:b", 1}, {"abc", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindListSeparator(c.text), c.expected) << c.text;
}

TEST(DropdownListsTest, CellTextNamesWholeItems) {
    Strings colours = {"Red", "Green", "Blue"};
    // These names contain separators themselves, so known items must be matched before the text is
    // split.
    Strings cars = {"Red Car", "Blue", "St. James Park"};
    struct Case {
        const Strings* items;
        const char* text;
        Strings expected;
    } cases[] = {
        {&colours, "Blue, Red", {"Blue", "Red"}},
        {&colours, "Red;Green:Blue", {"Red", "Green", "Blue"}},
        {&colours, "", {}},
        {&colours, "Red,  Blue", {"Red", "Blue"}},
        {&cars, "Red Car", {"Red Car"}},
        {&cars, "Blue, Red Car", {"Blue", "Red Car"}},
        {&cars, "St. James Park, Blue", {"St. James Park", "Blue"}},
        {&cars, "Red Carpet", {"Red", "Carpet"}}, // not an item: split as before
        {&colours, "a.b, c", {"a.b", "c"}},       // the first separator present wins
        {&colours, ",,Red", {"Red"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCheckListText(c.text, *c.items), c.expected) << c.text;
}

TEST(DropdownListsTest, CheckedItemsJoinInListOrder) {
    EXPECT_EQ(JoinCheckedItems({"Red", "Green", "Blue"}, {true, false, true}), "Red, Blue");
    EXPECT_EQ(JoinCheckedItems({"Red"}, {false}), "");
    EXPECT_EQ(JoinCheckedItems({}, {}), "");
}

TEST(DropdownListsTest, ListPlacement) {
    QRect editor(100, 200, 80, 20);
    struct Case {
        int count, rows, screenBottom;
        // A row is 16 high plus 4 for the whole list, and a row limit of 0 means no limit. Seven
        // rows take 116; from 220 that ends at 336, past 300, so the list starts at 200 - 116 =
        // 84.
        QRect expected;
    } cases[] = {
        {12, 7, 1000, QRect(100, 220, 80, 7 * 16 + 4)},
        {3, 7, 1000, QRect(100, 220, 80, 3 * 16 + 4)},
        {12, 0, 1000, QRect(100, 220, 80, 12 * 16 + 4)},
        {12, 7, 300, QRect(100, 200 - (7 * 16 + 4), 80, 7 * 16 + 4)}, // would pass the bottom: above
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceListRect(editor, 80, 16, c.count, c.rows, c.screenBottom), c.expected) << c.count;
}

TEST(DropdownListsTest, ChecklistRoundTripKeepsItemsWithBlanks) {
    TDropdownChecklist list(nullptr);
    list.SetItems({"Red Car", "Green", "Blue"});
    // The order typed is lost: ticks are kept per item, so the text comes back in list order.
    list.CheckFromText("Blue, Red Car");
    EXPECT_EQ(list.CheckedText(), "Red Car, Blue");
    list.UncheckAll();
    EXPECT_EQ(list.CheckedText(), "");
    list.CheckItem("green"); // case-sensitive
    EXPECT_EQ(list.CheckedText(), "");
}

} // namespace
