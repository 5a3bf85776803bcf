/*
 * Drives the in-place cell editors through SetText and GetText, with no grid behind them. Accepted
 * text must read back unchanged and rejected text must leave the earlier value standing. The
 * expected strings are built from the default QLocale and the shared cell formats, so they follow
 * the locale of the machine. The last test works on pixels and pins how tightly the check glyph is
 * cropped.
 */
#include "view/controls/InplaceCoverups.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(CoverupsTest, TimeReadsBackInTheLongFormatOnDayOne) {
    int changes = 0;
    TInplaceDateTime picker(nullptr, TDateTimeKind::dtkTime, [&](ISupportZvStringGridEx*) { ++changes; });
    std::string text = QLocale().toString(QTime(13, 45, 30), CellTimeFormat()).toStdString();
    picker.SetText(text);
    EXPECT_EQ(picker.GetText(), text);
    // A time editor still holds a full date-time, and its date part is fixed at 31 December 1899.
    EXPECT_EQ(picker.dateTime().date(), QDate(1899, 12, 31));
    EXPECT_EQ(picker.dateTime().time(), QTime(13, 45, 30));
    // The bound is a minimum, so one SetText may notify more than once.
    EXPECT_GE(changes, 1);
    picker.SetText("not a time");
    EXPECT_EQ(picker.GetText(), text);
}

TEST(CoverupsTest, DateReadsBackInTheShortFormat) {
    TInplaceDateTime picker(nullptr, TDateTimeKind::dtkDate, nullptr);
    std::string text = QLocale().toString(QDate(2026, 3, 9), CellDateFormat()).toStdString();
    picker.SetText(text);
    EXPECT_EQ(picker.GetText(), text);
    EXPECT_EQ(picker.dateTime().time(), QTime(0, 0));
}

TEST(CoverupsTest, CheckboxTextsAreCaseSensitive) {
    TInplaceCheckbox box(nullptr, nullptr);
    box.SetAllowGrayed(true);
    // The cases share one box and depend on their order: "No" is not recognised and so keeps the
    // "maybe" set just before it, while the empty text does change the state to "no".
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"yes", "yes"},  {"YES", "yes"}, {"maybe", "maybe"},
                 {"No", "maybe"}, {"no", "no"},   {"", "no"}};
    for (const auto& c : cases) {
        box.SetText(c.text);
        EXPECT_EQ(box.GetText(), c.expected) << c.text;
    }
}

TEST(CoverupsTest, GlyphImagesHaveNoWhiteBorder) {
    TInplaceCheckbox box(nullptr, nullptr);
    box.resize(60, 24);
    for (bool disabled : {false, true})
        for (Qt::CheckState s : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked}) {
            QImage img = box.MakeImage(s, disabled);
            ASSERT_FALSE(img.isNull());
            // The box is 60 wide, so a narrower image shows that the glyph was cut out of the
            // control.
            EXPECT_LT(img.width(), 60);
            auto rowHasInk = [&](int y) {
                for (int x = 0; x < img.width(); ++x)
                    if ((img.pixel(x, y) & 0xffffff) != 0xffffff) return true;
                return false;
            };
            auto colHasInk = [&](int x) {
                for (int y = 0; y < img.height(); ++y)
                    if ((img.pixel(x, y) & 0xffffff) != 0xffffff) return true;
                return false;
            };
            EXPECT_TRUE(rowHasInk(0) && rowHasInk(img.height() - 1));
            EXPECT_TRUE(colHasInk(0) && colHasInk(img.width() - 1));
            EXPECT_EQ(img.size(), TInplaceCheckbox::GlyphRect.size());
        }
    EXPECT_NE(box.MakeImage(Qt::Checked, false), box.MakeImage(Qt::Unchecked, false));
}

} // namespace
