/*
 * Tests the progress panel, its row renderer and the recorder that stands in for the panel. A run
 * goes Start with a number of sections, NextSection or AddSection for each one, SetPercent within
 * it, then Finish. The overall fraction is the finished sections plus the share of the current
 * one, divided by the total. Progress shows either as two plain bars or, once a picture is chosen,
 * as two rows split between the picture and its negative. The recorder keeps the same counters and
 * the same section limit without any drawing.
 */
#include "platform/ZvAssert.h"
#include "view/controls/ZvProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cmath>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include <gtest/gtest.h>

namespace {

struct ProgressFixture : ::testing::Test {
    TZvProgress panel;
    // The geometry tests below calculate with this size, so changing it means changing their
    // numbers.
    void SetUp() override { panel.resize(441, 120); }
};

TEST_F(ProgressFixture, ThreeSectionsHalfOfTheFirst) {
    panel.Start("Opening", 3);
    EXPECT_TRUE(panel.Showing());
    EXPECT_EQ(panel.TitleLabel()->text(), "Opening");
    EXPECT_EQ(panel.ShadowLabel()->text(), "Opening");
    // Until the first NextSection the section label holds a single space rather than an empty
    // text.
    EXPECT_EQ(panel.SectionLabel()->text(), " ");
    panel.NextSection("Reading");
    EXPECT_EQ(panel.SectionLabel()->text(), "Reading");
    panel.SetPercent(50);
    // Half of the first of three sections is 0.5 / 3, or 16.67 percent, which rounds to 17; the
    // section bar shows its own 50.
    EXPECT_EQ(panel.OverallBar()->value(), 17);
    EXPECT_EQ(panel.SectionBar()->value(), 50);
    panel.Finish();
    EXPECT_FALSE(panel.Showing());
}

// Whatever font the machine gives, every title and caption shows whole: a text wider than the panel
// widens it to the left, and its right edge, where the form placed it, stays.
TEST_F(ProgressFixture, TitlesAndCaptionsShowWholeInAnyFont) {
    const char* const titles[] = {"Importing...", "Generating Road Intersections",
                                  "Generating Terrain Patch...", "Making Rivers...", "Loading Street Map..."};
    const char* const captions[] = {"Decompressing", "Cutting Intersections Into Ground",
                                    "Ground Visibility"};
    for (int scale : {1, 3}) {
        // Three times the font: a face far wider than the one the panel was drawn for. Inside a window,
        // as the form holds it; laid out as at each of its paints.
        QWidget host;
        host.resize(1200, 700);
        TZvProgress wide(&host);
        wide.resize(441, 120);
        // At x 500 with a width of 441 the right edge lies at 941. The panel has room to grow to
        // the left, and the checks below hold that edge fixed.
        wide.move(500, 300);
        for (QLabel* label : {wide.TitleLabel(), wide.ShadowLabel(), wide.SectionLabel()}) {
            QFont font = label->font();
            // The fonts are changed before Start and Resize, so the layout measures the enlarged
            // text.
            font.setPointSize(font.pointSize() * scale);
            label->setFont(font);
        }
        for (const char* title : titles) {
            wide.Start(title, 3);
            wide.Resize();
            for (QLabel* label : {wide.TitleLabel(), wide.ShadowLabel()})
                EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(title))
                    << title << " at " << scale << " times";
            EXPECT_LE(wide.ShadowLabel()->x() + wide.ShadowLabel()->width(), wide.width()) << title;
            // 441 is also the lower limit: the panel is reused from title to title and may not end
            // up narrower than it began.
            EXPECT_GE(wide.width(), 441);
            EXPECT_EQ(wide.x() + wide.width(), 941) << "the right edge stays";
            for (const char* caption : captions) {
                // AddSection raises the total together with the current section, so these captions
                // cannot run past the announced number.
                wide.AddSection(caption);
                wide.Resize();
                QLabel* section = wide.SectionLabel();
                EXPECT_GE(section->width(), QFontMetrics(section->font()).horizontalAdvance(caption))
                    << caption << " at " << scale << " times";
                EXPECT_LE(section->x() + section->width(), wide.width()) << caption;
            }
            wide.Finish();
        }
    }
    // With the Cancel button beside it, the title still shows whole, clear of the button.
    QWidget host;
    host.resize(1200, 700);
    TZvProgress withCancel(&host);
    withCancel.resize(441, 120);
    for (const char* title : titles) {
        withCancel.Start(title, 1);
        withCancel.ShowCancel([] {});
        withCancel.Resize();
        QLabel* label = withCancel.TitleLabel();
        // The right end of the text itself is compared with the button, because a label may be
        // wider than the title it shows.
        EXPECT_LE(label->x() + QFontMetrics(label->font()).horizontalAdvance(title),
                  withCancel.CancelButton()->x())
            << title;
        withCancel.Finish();
    }
    // A panel wide enough keeps its size.
    panel.Start("t", 1);
    EXPECT_EQ(panel.width(), 441);
}

TEST_F(ProgressFixture, PercentRoundsHalvesToEvenAndRedrawsOnlyOnChange) {
    panel.Start("t", 1);
    panel.NextSection("s");
    // Halves go to the even neighbour, so 42.5 gives 42 while 43.5 gives 44.
    struct Case {
        double percent;
        int expected;
    } cases[] = {{42.5, 42}, {43.5, 44}, {0.4, 0}, {99.6, 100}};
    for (const auto& c : cases) {
        panel.SetPercent(c.percent);
        EXPECT_EQ(panel.iProgress(), c.expected) << c.percent;
    }
    // The cases above have already caused redraws, so count from here. The first 30 is a change
    // and draws once; the second finds the same value and draws nothing.
    int redraws = panel.RedrawCount();
    panel.SetPercent(30);
    panel.SetPercent(30);
    EXPECT_EQ(panel.RedrawCount(), redraws + 1);
}

TEST_F(ProgressFixture, SectionBeyondTheAnnouncedNumberFails) {
    panel.Start("t", 3);
    panel.NextSection("1");
    panel.NextSection("2");
    panel.NextSection("3");
    // Three sections were announced and all three are used up, so the next one trips the assertion
    // instead of pushing the overall bar past its end.
    EXPECT_THROW(panel.NextSection("4"), EAssertionFailed);
}

TEST_F(ProgressFixture, NoSectionsAnnouncedDoesNotDivideByZero) {
    panel.Start("t", 0);
    panel.SetPercent(50);
    // With a total of 0 the fraction is defined as 0, whatever the percent.
    EXPECT_EQ(panel.State().OverallFraction(), 0.0);
    EXPECT_EQ(panel.OverallBar()->value(), 0);
    // Work found along the way is added and entered in one call: total and current both go from 0
    // to 1, so 25 percent of the section is then also 25 percent overall.
    panel.AddSection("found one");
    EXPECT_EQ(panel.State().Total, 1);
    EXPECT_EQ(panel.State().Current, 1);
    panel.SetPercent(25);
    EXPECT_EQ(panel.OverallBar()->value(), 25);
}

TEST_F(ProgressFixture, PercentOutsideTheRangeLeavesTheSectionRow) {
    panel.Start("t", 2);
    panel.NextSection("a");
    // The valid 40 gives the section bar something to keep when the next value falls outside 0 to
    // 100.
    panel.SetPercent(40);
    panel.SetPercent(140);
    EXPECT_EQ(panel.SectionBar()->value(), 40);
    EXPECT_EQ(panel.OverallBar()->value(), 70); // (0 + 1.4) / 2, still drawn
}

TEST_F(ProgressFixture, BarsTakeThePlacesOfThePictureRowsWithoutAPicture) {
    panel.Start("t", 1);
    panel.Resize();
    EXPECT_FALSE(panel.PictureLoaded());
    // The panel has not been shown, so isVisible would be false for all its children; isVisibleTo
    // tells whether they would appear along with the panel.
    EXPECT_TRUE(panel.OverallBar()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.OverallRow()->isVisibleTo(&panel));
    EXPECT_EQ(panel.OverallBar()->geometry(), panel.OverallRow()->geometry());
    EXPECT_EQ(panel.SectionBar()->geometry(), panel.SectionRow()->geometry());
    // The 16 covers the margins and gaps, and the two rows share what is left. If the labels took
    // 44 pixels together, each row would get (120 - 44 - 16) / 2 = 30.
    int rowHeight = (120 - panel.TitleLabel()->height() - panel.SectionLabel()->height() - 16) / 2;
    EXPECT_EQ(panel.OverallBar()->geometry(),
              QRect(12, 4 + panel.TitleLabel()->height() + 2, 441 - 24, rowHeight));
}

TEST_F(ProgressFixture, PictureRowsShowTheDonePartInColourAndTheRestAsANegative) {
    // Choosing a picture swaps the bars for the picture rows.
    panel.SetProgressImage(ProgressImageSet::_KavroRoad1);
    panel.Start("t", 1);
    panel.NextSection("a");
    EXPECT_TRUE(panel.PictureLoaded());
    EXPECT_TRUE(panel.SectionRow()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.SectionBar()->isVisibleTo(&panel));
    // The full and the empty row serve as references: one is all colour, the other all negative.
    // Each is taken out before the next SetPercent redraws the surface.
    panel.SetPercent(100);
    auto shown = [](TZvPaintBox* box) { return box->ControlSurface().Image(); };
    QImage sectionDone = shown(panel.SectionBox()), overallDone = shown(panel.OverallBox());
    panel.SetPercent(0);
    QImage sectionNone = shown(panel.SectionBox());
    panel.SetPercent(50);
    QImage sectionHalf = shown(panel.SectionBox()), overallHalf = shown(panel.OverallBox());
    ASSERT_FALSE(sectionDone.isNull());
    ASSERT_EQ(sectionDone.size(), QSize(panel.SectionBox()->Width(), panel.SectionBox()->Height()));
    int w = sectionDone.width();
    // This must round as the panel does. For a width of 415 the half is 207.5, and nearbyint,
    // under the default rounding mode, goes to the even 208.
    int cut = static_cast<int>(std::nearbyint(0.5 * w));
    for (int y = 0; y < sectionDone.height(); y += 3)
        for (int x = 0; x < w; ++x) {
            // The mask drops the alpha byte, which the inversion would flip as well.
            ASSERT_EQ(sectionDone.pixel(x, y) & 0xffffff, ~sectionNone.pixel(x, y) & 0xffffff);
            QRgb want = x < cut ? sectionDone.pixel(x, y) : sectionNone.pixel(x, y);
            ASSERT_EQ(sectionHalf.pixel(x, y), want) << x << "," << y;
        }
    // The overall row (one section) follows the same split.
    int overallCut = static_cast<int>(std::nearbyint(0.5 * overallDone.width()));
    // Look at the columns on both sides of the cut: the last one in colour and the first one
    // inverted.
    EXPECT_EQ(overallHalf.pixel(overallCut - 1, 1), overallDone.pixel(overallCut - 1, 1));
    EXPECT_EQ(overallHalf.pixel(overallCut, 1) & 0xffffff, ~overallDone.pixel(overallCut, 1) & 0xffffff);
}

TEST_F(ProgressFixture, PanelPaintsASingleBorderAndNoCaption) {
    panel.Caption = "Progress";
    panel.Resize();
    // Resize clears the caption, so text set by an owner does not appear on the panel.
    EXPECT_EQ(panel.Caption, "");
    TBitmap surface;
    surface.SetSize(441, 120);
    TCanvas canvas(surface);
    // Erase first, as the border has to be painted over the face colour.
    panel.EraseBackground(canvas);
    panel.PaintTo(canvas);
    const uint32_t black = ColorToArgb(clBlack), face = ColorToArgb(clBtnFace);
    for (auto [x, y] :
         {std::pair{0, 0}, {440, 0}, {0, 119}, {440, 119}, {220, 0}, {220, 119}, {0, 60}, {440, 60}})
        EXPECT_EQ(surface.Pixel(x, y), black) << x << "," << y;
    // No outer bevel: the face reaches the border.
    for (auto [x, y] : {std::pair{1, 1}, {439, 118}, {220, 60}})
        EXPECT_EQ(surface.Pixel(x, y), face) << x << "," << y;
}

TEST_F(ProgressFixture, PictureRowShowsItsBoxInsideALoweredBevel) {
    panel.SetProgressImage(ProgressImageSet::_KavroRoad2);
    panel.Start("t", 1);
    panel.NextSection("a");
    panel.SetPercent(30);
    TZvPanel* row = panel.SectionRow();
    TZvPaintBox* box = panel.SectionBox();
    // The bevel takes one pixel on each side, hence 2 less in both directions.
    ASSERT_EQ(box->Width(), row->width() - 2);
    ASSERT_EQ(box->Height(), row->height() - 2);
    EXPECT_TRUE(box->Buffered());
    QImage shot = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The shadow colour at the top left and the highlight at the bottom right are what make the
    // bevel look lowered.
    EXPECT_EQ(shot.pixel(0, 0) | 0xff000000, ColorToArgb(clBtnShadow));
    EXPECT_EQ(shot.pixel(row->width() - 1, row->height() - 1) | 0xff000000, ColorToArgb(clBtnHighlight));
    const TBitmap& shown = box->ControlSurface();
    for (int y = 0; y < box->Height(); y += 2)
        for (int x = 0; x < box->Width(); x += 7)
            ASSERT_EQ(shot.pixel(x + 1, y + 1) & 0xffffff, shown.Pixel(x, y) & 0xffffff) << x << "," << y;
}

TEST(ProgressRowTest, DoneFractionSplitsNormalFromInverted) {
    // A single colour keeps the stretching from 4 by 2 to 10 by 3 out of the result, so only the
    // split can change a pixel.
    QImage pic(4, 2, QImage::Format_RGB32);
    pic.fill(qRgb(10, 100, 200));
    // Fractions outside 0 to 1 count as nothing done, so 1.5 gives 0 columns and not 10. A quarter
    // of 10 is 2.5, which rounds to the even 2.
    struct Case {
        double done;
        int normalColumns;
    } cases[] = {{0.0, 0}, {0.5, 5}, {1.0, 10}, {-0.1, 0}, {1.5, 0}, {0.25, 2}};
    for (const auto& c : cases) {
        QImage row = RenderProgressRow(pic, 0, 2, QSize(10, 3), c.done);
        for (int x = 0; x < 10; ++x) {
            // The negative is 255 minus each channel: 10, 100, 200 becomes 245, 155, 55.
            QRgb want = x < c.normalColumns ? qRgb(10, 100, 200) : qRgb(245, 155, 55);
            EXPECT_EQ(row.pixel(x, 1) & 0xffffff, want & 0xffffff) << c.done << " x " << x;
        }
    }
}

TEST(ProgressRecorderTest, KeepsTheCallsAndTheCounters) {
    TZvProgressRecorder rec;
    rec.Start("Finding Road Intersection", 2);
    rec.NextSection("Finding Intersection For Road 1");
    rec.SetPercent(42.5);
    rec.AddSection("extra");
    EXPECT_TRUE(rec.Showing());
    rec.Finish();
    EXPECT_FALSE(rec.Showing());
    // The percent is logged after rounding, so 42.5 appears as 42.
    std::vector<std::string> want = {"Start Finding Road Intersection 2",
                                     "NextSection Finding Intersection For Road 1", "SetPercent 42",
                                     "AddSection extra", "Finish"};
    EXPECT_EQ(rec.Calls, want);
    // Two sections were announced and AddSection made it three; NextSection and AddSection each
    // moved the current one on.
    EXPECT_EQ(rec.State.Total, 3);
    EXPECT_EQ(rec.State.Current, 2);
    // Finish leaves the counters as they are, so the third section still fits and the fourth does
    // not.
    rec.NextSection("third");
    EXPECT_THROW(rec.NextSection("fourth"), EAssertionFailed);
}

} // namespace
