/*
 * Checks the rules of a numeric edit field as plain functions, without a widget. A constraints
 * record with limits, decimals and a tail such as " m" steers reading, formatting, button states,
 * typed keys and pasted text. Key and paste edits return the body, which is the text without its
 * tail, and a caret position. They check characters rather than the value's range; NormalizeText
 * and FormatValue do the clamping.
 */
#include "view/controls/EditorConstraints.h"

#include <gtest/gtest.h>

namespace {

// A refused edit has no meaningful body or caret, so the "" and 0 in the refused rows of the
// tables are fillers.
void ExpectEdit(const EditRules::KeyEdit& r, bool accepted, const std::string& body, int caret,
                const std::string& label) {
    EXPECT_EQ(r.accepted, accepted) << label;
    if (!accepted) return;
    EXPECT_EQ(r.body, body) << label;
    EXPECT_EQ(r.caret, caret) << label;
}

TEditorConstraintsInfo Constraints(float minV, float maxV, int decimals, const std::string& tail,
                                   bool enforce = true, int whole = 0) {
    // Fields not set below keep their defaults; tests that need a MaxNumericCharacters limit set
    // it afterwards.
    TEditorConstraintsInfo c = SpinEditDefaultConstraints();
    c.MinValue = minV;
    c.MaxValue = maxV;
    c.DecimalPlaces = decimals;
    c.Tail = tail;
    c.EnforceNumericRange = enforce;
    c.WholePlaces = whole;
    return c;
}

TEST(EditRulesTest, StrToSingleClampedReadsLenientlyAndClamps) {
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"12", 12.0f},   {" 1.5 ", 1.5f},    {"+3", 3.0f},  {"-0.25", -0.25f}, {".5", 0.5f},
        {"5.", 5.0f},    {"1e3", 1000.0f},   {"", 7.0f},    {"-", 7.0f},       {"1,5", 7.0f},
        {"abc", 7.0f},   {"1e", 7.0f},       {"inf", 7.0f}, {"1e39", 3.4e38f}, {"-1e39", -3.4e38f},
        {"1e-50", 0.0f}, {"1e999", 3.4e38f}, {"1 2", 7.0f},
    };
    // The second argument is the result for unreadable text, and 7 is no readable value in the
    // table. The whole text must be a number, so "1 2" and "1e" fall back, as does "inf". Too
    // large a number is clamped instead, even "1e999", which is beyond a double.
    for (const auto& c : cases)
        EXPECT_EQ(StrToSingleClamped(c.text, 7.0f), c.expected) << c.text;
}

// 2.5 and 0.125 are exact in binary, so they are true halves; rounding to even would give "2" and
// "0.12". A negative value that rounds to zero loses its sign.
TEST(EditRulesTest, FormatFixedRoundsHalvesAwayFromZero) {
    struct Case {
        double v;
        int d;
        const char* expected;
    } cases[] = {
        {2.5, 0, "3"},      {3.5, 0, "4"},       {0.125, 2, "0.13"},          {0.2f, 2, "0.20"},
        {0.006, 2, "0.01"}, {0.004, 2, "0.00"},  {99.999, 2, "100.00"},       {0, 3, "0.000"},
        {-1.25, 1, "-1.3"}, {-0.001, 2, "0.00"}, {123456789, 0, "123456789"}, {0.5, 0, "1"},
        {0.4, 0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.v, c.d), c.expected) << c.v << " " << c.d;
}

TEST(EditRulesTest, TextBeforeAndStripTail) {
    EXPECT_EQ(TextBefore("5 m", ""), "5 m");
    EXPECT_EQ(TextBefore("5 m", " m"), "5");
    EXPECT_EQ(TextBefore(" m5", " m"), "");
    EXPECT_EQ(TextBefore("5", " m"), "");
    // The cut is at the first place the tail occurs, not the last.
    EXPECT_EQ(TextBefore("5 m m", " m"), "5");
    // A tail typed over reads as 0.
    auto c = Constraints(0, 100, 0, " m");
    // Without the tail TextBefore returns an empty text, and that reads as 0.
    EXPECT_EQ(EditRules::ValueOfText(c, "42 x"), 0.0f);
    EXPECT_EQ(EditRules::ValueOfText(c, "42 m"), 42.0f);
}

// WholePlaces pads with zeros and counts just the digits before the separator, so 7 with three
// places and one decimal is "007.0". The value is clamped first if the range is enforced: 15
// becomes "12" with a maximum of 12 but stays "15" without enforcement.
TEST(EditRulesTest, FormatValue) {
    struct Case {
        TEditorConstraintsInfo c;
        float x;
        const char* expected;
    } cases[] = {
        {Constraints(0, 1, 2, " m"), 0.2f, "0.20 m"},      {Constraints(0, 100, 0, "", true, 3), 7, "007"},
        {Constraints(0, 100, 1, "", true, 3), 7, "007.0"}, {Constraints(0, 12, 0, ""), 15, "12"},
        {Constraints(0, 12, 0, "", false), 15, "15"},      {Constraints(-5, 5, 1, " km/h"), -7, "-5.0 km/h"},
        {Constraints(0, 100, 0, "%", true, 2), 5, "05%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditRules::FormatValue(c.c, c.x), c.expected);
}

TEST(EditRulesTest, NormalizeTextTypingAndFullForms) {
    struct Case {
        TEditorConstraintsInfo c;
        const char* text;
        // False is the form used while typing, which leaves unfinished text such as "0. m" or
        // "007" alone; true asks for the finished form, "0.20 m" or "7".
        bool full;
        const char* canonical;
        bool wasCanonical;
        // Surplus decimals are cut from the text but not from the value: "1.234 m" becomes "1.23
        // m" and still yields 1.234. Clamping changes both, so "15" gives "12" and 12.
        float value;
    } cases[] = {
        {Constraints(0, 100, 2, " m"), "0.2 m", false, "0.2 m", true, 0.2f},
        {Constraints(0, 100, 2, " m"), "0.2 m", true, "0.20 m", false, 0.2f},
        {Constraints(0, 100, 2, " m"), "0. m", false, "0. m", true, 0},
        {Constraints(0, 100, 2, " m"), "1.234 m", false, "1.23 m", false, 1.234f},
        {Constraints(0, 100, 0, ""), "007", false, "007", true, 7},
        {Constraints(0, 100, 0, ""), "007", true, "7", false, 7},
        {Constraints(0, 12, 0, ""), "15", false, "12", false, 12},
        {Constraints(-10, 10, 0, ""), "-5", false, "-5", true, -5},
        {Constraints(-10, 10, 0, ""), "+5", false, "+5", true, 5},
        {Constraints(-10, 10, 0, ""), "+5", true, "5", false, 5},
        {Constraints(-10, 10, 0, ""), "-", false, "-0", false, 0},
        {Constraints(0, 100, 0, ""), "", false, "0", false, 0},
        {Constraints(0, 100, 0, ""), "", true, "0", false, 0},
        {Constraints(0, 100, 0, " m"), "5", true, "0 m", false, 0}, // missing tail reads as 0
        {Constraints(0, 100, 1, ""), "x", false, "0", false, 0},
        {Constraints(-10, 10, 2, ""), "-5.5", true, "-5.50", false, -5.5f},
        {Constraints(-10, 10, 0, ""), "-5", true, "-5", true, -5},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // No case expects -1, so a value that was never written would show.
        float value = -1;
        EXPECT_EQ(EditRules::NormalizeText(c.c, text, value, c.full), c.wasCanonical) << c.text;
        EXPECT_EQ(text, c.canonical) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
}

TEST(EditRulesTest, ButtonStatesAtTheBounds) {
    auto whole = Constraints(0, 12, 0, "");
    auto unenforced = Constraints(0, 12, 0, "", false);
    // Within one step of the last decimal counts as at the bound.
    auto tenths = Constraints(0, 12.34f, 1, "");
    // With one decimal, 12.3 is 0.04 below 12.34, less than a step of 0.1, so up is off; at 12.2
    // the gap is 0.14 and up stays on. With three decimals the step is 0.001, so 12.3 still has
    // room.
    auto fine = Constraints(0, 12.34f, 3, "");
    struct Case {
        const TEditorConstraintsInfo* c;
        const char* text;
        bool enabled, up, down;
    } cases[] = {
        {&whole, "12", true, false, true},     {&whole, "0", true, true, false},
        {&whole, "5", true, true, true},       {&whole, "20", true, false, true},
        {&whole, "-3", true, true, false},     {&whole, "5", false, false, false},
        {&unenforced, "12", true, true, true}, {&tenths, "12.3", true, false, true},
        {&tenths, "12.2", true, true, true},   {&fine, "12.3", true, true, true},
    };
    // Values outside the range count as at the nearer bound: 20 turns up off and -3 turns down
    // off. Without enforcement both buttons stay on at 12.
    for (const auto& k : cases) {
        auto s = EditRules::ComputeButtonStates(*k.c, k.text, k.enabled);
        EXPECT_EQ(s.upEnabled, k.up) << k.text << " " << k.c->DecimalPlaces;
        EXPECT_EQ(s.downEnabled, k.down) << k.text << " " << k.c->DecimalPlaces;
    }
}

TEST(EditRulesTest, TypingRules) {
    using EditRules::KeyDelete;
    auto twoPlaces = Constraints(0, 100, 2, " m");
    auto whole = Constraints(0, 100, 0, "");
    // A minimum below zero permits the minus sign, but the number is not compared with it: "-12"
    // is accepted here although it lies under -1.
    auto negative = Constraints(-1, 100, 0, "");
    auto unenforced = Constraints(0, 100, 0, "", false);
    auto shortBody = Constraints(0, 100000, 0, "");
    // The maximum is far above any four-digit number, so a refused fourth digit can only come from
    // this limit.
    shortBody.MaxNumericCharacters = 3;
    struct Case {
        const TEditorConstraintsInfo* c;
        const char* text;
        // The selection may run backwards or reach into the tail. In "12 m" a selection from 2 to
        // 5 shrinks to an empty one at 2, so backspace deletes the "2" before it. Backspace at the
        // start and delete at the end are accepted and change nothing.
        int selStart, selEnd, key;
        bool accepted;
        const char* body;
        int caret;
    } cases[] = {
        // a third decimal before a trailing zero drops that zero
        {&twoPlaces, "0.20 m", 3, 3, '5', true, "0.25", 4},
        {&twoPlaces, "0.20 m", 4, 4, '5', true, "0.205", 5},
        {&twoPlaces, "0.25 m", 4, 4, '0', true, "0.250", 5}, // at the end the zero stays
        {&twoPlaces, "0.25 m", 2, 2, '0', true, "0.025", 3}, // not a trailing zero
        {&twoPlaces, "1 m", 1, 1, '.', true, "1.", 2},
        {&twoPlaces, "1.5 m", 1, 1, '.', true, "1.5", 2}, // replaces the separator in front of it
        {&twoPlaces, "1.5 m", 3, 3, '.', false, "", 0},
        {&whole, "1", 1, 1, '.', false, "", 0},  // no decimals allowed
        {&whole, "12", 0, 0, '-', false, "", 0}, // MinValue 0 enforced
        {&negative, "12", 0, 0, '-', true, "-12", 1},
        {&unenforced, "12", 0, 0, '+', true, "+12", 1},
        {&negative, "12", 1, 1, '-', false, "", 0}, // only at position 0
        {&whole, "12", 1, 1, 'a', false, "", 0},
        {&whole, "12", 0, 2, '7', true, "7", 1},
        {&shortBody, "123", 3, 3, '4', false, "", 0},
        {&shortBody, "123", 0, 1, '4', true, "423", 1},
        {&whole, "12", 0, 0, '\b', true, "12", 0},
        {&whole, "12", 1, 1, '\b', true, "2", 0},
        {&whole, "12", 2, 2, KeyDelete, true, "12", 2},
        {&whole, "12", 0, 0, KeyDelete, true, "2", 0},
        {&whole, "123", 0, 2, KeyDelete, true, "3", 0},
        {&whole, "12345", 1, 3, KeyDelete, true, "145", 1},
        {&whole, "12345", 3, 1, '\b', true, "145", 1},  // a selection made leftwards
        {&twoPlaces, "12 m", 2, 5, '\b', true, "1", 1}, // selection clamped to the body
    };
    for (const auto& k : cases)
        ExpectEdit(EditRules::ApplyNumericKey(*k.c, k.text, k.selStart, k.selEnd, k.key), k.accepted, k.body,
                   k.caret, std::string(k.text) + " key " + std::to_string(k.key));
}

// A paste behaves like typing its characters one after another, but it is all or nothing: "42 km"
// is refused whole rather than leaving "42". For ".1" at position 1 of "5.2", the separator
// replaces the existing one and moves the caret to 2, then the 1 goes in, giving "5.12" with the
// caret at 3.
TEST(EditRulesTest, PastedTextFollowsTheTypingRules) {
    auto twoPlaces = Constraints(0, 100, 2, " m");
    auto whole = Constraints(0, 100, 0, "");
    auto negative = Constraints(-100, 100, 1, "");
    auto shortBody = Constraints(0, 100000, 0, "");
    // "23" after "1" just fits the three characters, while "234" would make four and nothing of it
    // is taken.
    shortBody.MaxNumericCharacters = 3;
    struct Case {
        const TEditorConstraintsInfo* c;
        const char* text;
        int selStart, selEnd;
        // An empty paste is refused even over a selection, so it cannot serve as a delete.
        const char* pasted;
        bool accepted;
        const char* body;
        int caret;
    } cases[] = {
        {&twoPlaces, "5.00 m", 0, 6, "42.00 m", true, "42.00", 5}, // its own tail goes
        {&twoPlaces, "5.00 m", 0, 4, "42.5", true, "42.5", 4},
        {&twoPlaces, "5.00 m", 0, 4, "42 km", false, "", 0},
        {&twoPlaces, "5 m", 1, 1, ".25", true, "5.25", 4},
        {&twoPlaces, "5.2 m", 1, 1, ".1", true, "5.12", 3}, // the separator replaces the one in front
        {&whole, "12", 0, 0, "-3", false, "", 0},
        {&negative, "12", 0, 0, "-3", true, "-312", 2},
        {&negative, "12", 1, 1, "-3", false, "", 0}, // a sign only at the start
        {&whole, "12", 2, 2, "3\b", false, "", 0},   // control characters are not keys
        {&whole, "12", 2, 2, "\xc2\xb2", false, "", 0},
        {&whole, "12", 0, 2, "", false, "", 0},
        {&shortBody, "1", 1, 1, "23", true, "123", 3},
        {&shortBody, "1", 1, 1, "234", false, "", 0},
    };
    for (const auto& k : cases)
        ExpectEdit(EditRules::ApplyNumericText(*k.c, k.text, k.selStart, k.selEnd, k.pasted), k.accepted,
                   k.body, k.caret, std::string(k.text) + " + " + k.pasted);
}

} // namespace
