// The phase-input widgets drawn on a real plan canvas (offscreen) and clicked.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "intersections/TrafficLightsPhaseInput.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "view/plan/ZvPaintBox.h"

namespace phase_input_test {
namespace {

using Cmd = SignalCommandType;
using Dir = SignalDirectionType;
using PathDir = IntersectionDrivePathDirectionType;
using Country = TrafficControlCountryType;

// Folds the directions into one bit mask, the form ReleasedDirections() returns. An empty list
// gives 0, which the tables below write directly when nothing is released.
IntersectionDrivePathDirectionSet Set(std::initializer_list<PathDir> directions) {
    IntersectionDrivePathDirectionSet s = 0;
    for (PathDir d : directions)
        s |= DirectionBit(d);
    return s;
}

// A widget of the country on a setting, anchored at (100, 100).
struct Widget {
    // Declared before the input, which keeps a pointer to it: members are destroyed in reverse
    // order, so the input goes first and its pointer does not dangle.
    TrafficPhaseSignalSettingClass setting{nullptr};
    std::unique_ptr<TrafficLightsPhaseInputClass> input;
    int changes = 0;
    explicit Widget(Country country) : input(CreatePhaseInput(country)) {
        input->SetSetting(&setting);
        input->SetAnchor(TPoint{100, 100});
        // The callback captures this, and the input holds the address of the member setting, so a
        // Widget has to stay where it was constructed.
        input->OnChange = [this](TrafficLightsPhaseInputClass*) { ++changes; };
    }
    // Writes the commands to the setting first and then has the widget read them. Directions not
    // listed keep their command, which in a new setting is red, not off.
    void Load(std::initializer_list<std::pair<Dir, Cmd>> commands) {
        for (const auto& [d, c] : commands)
            setting.SetCommand(d, c);
        input->LoadFromSetting();
    }
    // Sends exactly the left button with exactly the left shift state, the combination the widget
    // reacts to. The setting is changed by the widget itself, so tests read the result from there.
    void Click(int x, int y) { input->MouseDown(nullptr, TMouseButton::mbLeft, ssLeft, TPoint{x, y}); }
};

} // namespace

TEST(PhaseInput, EachCountryGetsItsWidgetAndChinaTheNewZealandOne) {
    struct Case {
        Country country;
        int32_t width, depth;
    };
    for (const Case& c : {Case{Country::_Japan, 78, 54}, Case{Country::_Korea, 54, 54},
                          Case{Country::_NewZealand, 78, 78}, Case{Country::_China, 78, 78}}) {
        auto input = CreatePhaseInput(c.country);
        EXPECT_EQ(input->Width(), c.width) << int(c.country);
        EXPECT_EQ(input->Depth(), c.depth) << int(c.country);
    }
    // The temporary unique_ptr lives until the end of the full expression, so the cast pointer is
    // still valid when it is compared with null.
    EXPECT_NE(dynamic_cast<NewZealandTrafficLightsPhaseInputClass*>(CreatePhaseInput(Country::_China).get()),
              nullptr);
}

// Each row lists the commands that differ from a base state and the path directions they release.
// Left and right are relative to the median by country: a green left arrow releases
// _awayFromMedian in Japan but _acrossMedian in Korea. In New Zealand an arrow that is off follows
// the main light, while a red arrow holds its turn back even under main green.
TEST(PhaseInput, ReleasedDirectionsFollowTheCountrysLamps) {
    struct Case {
        Country country;
        std::vector<std::pair<Dir, Cmd>> commands;
        IntersectionDrivePathDirectionSet released;
    };
    using enum Dir;
    const Cmd G = Cmd::_scGreenOn, R = Cmd::_scRedOn, O = Cmd::_scOff;
    const std::vector<Case> cases{
        {Country::_Japan, {{_sdMainLight, G}}, AllDirections},
        {Country::_Japan, {{_sdStraight, G}}, Set({PathDir::_straightThru})},
        {Country::_Japan,
         {{_sdLeftTurn, G}, {_sdRightTurn, G}},
         Set({PathDir::_awayFromMedian, PathDir::_acrossMedian})},
        {Country::_Japan, {{_sdStraight, Cmd::_scYellowOn}}, 0},
        {Country::_Korea, {{_sdLeftTurn, G}}, Set({PathDir::_acrossMedian})},
        {Country::_Korea, {{_sdRightTurn, G}}, Set({PathDir::_awayFromMedian})},
        {Country::_Korea, {{_sdStraight, G}}, 0},
        {Country::_NewZealand,
         {{_sdMainLight, G}, {_sdLeftTurn, R}},
         Set({PathDir::_straightThru, PathDir::_acrossMedian})},
        {Country::_NewZealand,
         {{_sdMainLight, G}, {_sdLeftTurn, O}, {_sdRightTurn, R}},
         Set({PathDir::_awayFromMedian, PathDir::_straightThru})},
        {Country::_NewZealand, {{_sdLeftTurn, G}}, Set({PathDir::_awayFromMedian})},
        {Country::_China,
         {{_sdLeftTurn, G}, {_sdRightTurn, G}},
         Set({PathDir::_awayFromMedian, PathDir::_acrossMedian})},
        {Country::_China, {{_sdLeftTurn, R}, {_sdRightTurn, O}}, 0},
    };
    for (const Case& c : cases) {
        Widget w(c.country);
        // Resets to main red and arrows off, because a new setting is red in all four directions.
        // Without this the New Zealand row with main green and left red would also have a red
        // right arrow, and _acrossMedian would not be released.
        for (Dir d : {_sdMainLight, _sdLeftTurn, _sdStraight, _sdRightTurn})
            w.setting.SetCommand(d, d == _sdMainLight ? R : O);
        for (const auto& [d, cmd] : c.commands)
            w.setting.SetCommand(d, cmd);
        // The widget has to read the setting again here, since the commands were written behind
        // its back after construction.
        w.input->LoadFromSetting();
        EXPECT_EQ(w.input->ReleasedDirections(), c.released)
            << int(c.country) << " case " << (&c - cases.data());
    }
    // Without a setting every lamp is off.
    auto input = CreatePhaseInput(Country::_NewZealand);
    input->LoadFromSetting();
    EXPECT_EQ(input->ReleasedDirections(), 0);
}

TEST(PhaseInput, OutlineSpansFromTheAnchorAcrossAndAlongTheApproach) {
    Widget w(Country::_Japan);
    const auto& corners = w.input->Corners();
    // The Japanese widget is 78 wide and 54 deep. From the anchor (100, 100) it extends to x = 100
    // - 78 = 22 and y = 100 + 54 = 154. The corner order matters: index 3 is the anchor and index
    // 1 lies diagonally opposite.
    EXPECT_EQ(corners[0], (TPoint{22, 100}));
    EXPECT_EQ(corners[1], (TPoint{22, 154}));
    EXPECT_EQ(corners[2], (TPoint{100, 154}));
    EXPECT_EQ(corners[3], (TPoint{100, 100}));
    const std::vector<TPoint>& outline = w.input->Outline();
    ASSERT_EQ(outline.size(), 16u);
    for (const TPoint& p : outline) {
        EXPECT_GE(p.x, 22);
        EXPECT_LE(p.x, 100);
        EXPECT_GE(p.y, 100);
        EXPECT_LE(p.y, 154);
    }
    // Rounded: no outline point is a corner.
    for (const TPoint& c : corners)
        for (const TPoint& p : outline)
            EXPECT_FALSE(p == c);
}

// With no stored orientation the direction is the zero vector, so offsets across and along the
// approach vanish and all corners fall on the anchor. The widget must still accept clicks in this
// state.
TEST(PhaseInput, OrientedModeWithoutAStoredOrientationGathersTheLampsAtTheAnchor) {
    Widget w(Country::_Japan);
    w.input->SetOrientationMode(true);
    EXPECT_EQ(w.input->Direction().x, 0);
    EXPECT_EQ(w.input->Direction().y, 0);
    for (const TPoint& c : w.input->Corners())
        EXPECT_EQ(c, (TPoint{100, 100}));
    // Every lamp is at the anchor: the first in click order, main green, takes the click.
    w.Click(100, 100);
    // The main light of a new setting is red, so reading green here proves that the click reached
    // a lamp.
    EXPECT_EQ(w.setting.Command(Dir::_sdMainLight), Cmd::_scGreenOn);
    // Leaving the oriented mode must restore the geometry: the first corner is back at x = 22, and
    // the direction points down the screen again, where y grows.
    w.input->SetOrientationMode(false);
    EXPECT_EQ(w.input->Corners()[0], (TPoint{22, 100}));
    EXPECT_EQ(w.input->Direction().y, 1);
}

TEST(PhaseInput, ClicksSwitchLampsWriteTheSettingAndCallBack) {
    // Japan: main lamps 15 px down, 12 px either side of the centre 61; arrows 24 px further down.
    Widget j(Country::_Japan);
    // The centre is 100 - 78 / 2 = 61, halfway across the widget, and the main row is at y = 100 +
    // 15 = 115. The green lamp is therefore at (49, 115) and the red one at (73, 115).
    j.Click(61 - 12, 115);
    EXPECT_EQ(j.setting.Command(Dir::_sdMainLight), Cmd::_scGreenOn);
    j.Click(61 + 12, 115);
    EXPECT_EQ(j.setting.Command(Dir::_sdMainLight), Cmd::_scRedOn);
    j.Click(61 + 24, 139);
    EXPECT_EQ(j.setting.Command(Dir::_sdRightTurn), Cmd::_scGreenOn);
    // This point is 5 px across and 6 px down from the arrow's centre, about 7.8 px away and so
    // still a hit. A second click on a lit arrow turns it off instead of sending green again.
    j.Click(61 + 24 + 5, 139 + 6);
    EXPECT_EQ(j.setting.Command(Dir::_sdRightTurn), Cmd::_scOff);
    EXPECT_EQ(j.changes, 4);
    // 10 px or more from every lamp, another button, or another shift state: nothing.
    j.Click(61 - 12, 115 + 10);
    j.input->MouseDown(nullptr, TMouseButton::mbRight, ssRight, TPoint{61 - 12, 115});
    j.input->MouseDown(nullptr, TMouseButton::mbLeft, ssLeft | ssShift, TPoint{61 - 12, 115});
    // The count is still the four from the clicks above, so a rejected click must neither call
    // back nor write the setting.
    EXPECT_EQ(j.changes, 4);
    EXPECT_EQ(j.setting.Command(Dir::_sdMainLight), Cmd::_scRedOn);
    std::string hint;
    j.input->HintAt(TPoint{61, 139}, hint);
    EXPECT_EQ(hint, "Traffic Flow: Thru Traffic    Colour: Off");
    j.input->HintAt(TPoint{61 + 12, 115}, hint);
    EXPECT_EQ(hint, "Traffic Flow: Main    Colour: Red");
    // The string still holds the previous hint, so an empty result shows that a miss clears the
    // text instead of leaving it untouched.
    j.input->HintAt(TPoint{0, 0}, hint);
    EXPECT_EQ(hint, "");

    // New Zealand: green row, red row, off row; each lamp writes its own command.
    Widget nz(Country::_NewZealand);
    struct Hit {
        int x, y;
        Dir direction;
        Cmd command;
    };
    // The columns are at x = 37, 61 and 85 for left, main and right, and the rows at y = 115, 139
    // and 163 for green, red and off. The left column runs through all three commands in turn, so
    // each click has to replace the one before.
    for (const Hit& h :
         {Hit{61 - 24, 115, Dir::_sdLeftTurn, Cmd::_scGreenOn},
          Hit{61 - 24, 139, Dir::_sdLeftTurn, Cmd::_scRedOn},
          Hit{61 - 24, 163, Dir::_sdLeftTurn, Cmd::_scOff}, Hit{61, 115, Dir::_sdMainLight, Cmd::_scGreenOn},
          Hit{61, 139, Dir::_sdMainLight, Cmd::_scRedOn},
          Hit{61 + 24, 115, Dir::_sdRightTurn, Cmd::_scGreenOn},
          Hit{61 + 24, 139, Dir::_sdRightTurn, Cmd::_scRedOn}}) {
        nz.Click(h.x, h.y);
        EXPECT_EQ(nz.setting.Command(h.direction), h.command) << h.x << "," << h.y;
        EXPECT_EQ(nz.input->LampState(h.direction), h.command);
    }
    // The pointer is over the off lamp of the right column, yet the hint says red: it names the
    // current state of the direction, set by the last click above, not the colour of the lamp
    // under the pointer.
    nz.input->HintAt(TPoint{61 + 24, 163}, hint);
    EXPECT_EQ(hint, "Traffic Flow: Right Turn    Colour: Red");
}

TEST(PhaseInput, DrawingShowsLitLampsAndRestoresTheCanvas) {
    TZvPaintBox box;
    box.SetSize(200, 200);
    box.ClearDrawing(true);
    box.FlushBuffer();
    // Sampled to the right of the widget, whose x range is 22 to 100. The background must differ
    // from white, or the checks outside the outline could not tell an undrawn pixel from a drawn
    // one.
    const uint32_t background = box.ControlSurface().Pixel(120, 120);
    ASSERT_NE(background, ColorToArgb(clWhite));
    Widget w(Country::_Japan);
    w.Load({{Dir::_sdMainLight, Cmd::_scGreenOn}, {Dir::_sdLeftTurn, Cmd::_scOff}});
    TCanvas& canvas = box.GetCanvas();
    // Unusual pen and brush values are set before drawing, so that a widget which leaves its own
    // values behind is noticed by the checks after Draw.
    canvas.Pen.Color = clBlue;
    canvas.Pen.Width = 5;
    canvas.Brush.Color = clRed;
    canvas.Brush.Style = TBrushStyle::bsClear;
    w.input->Draw(box);
    box.FlushBuffer();
    EXPECT_EQ(canvas.Pen.Color, clBlue);
    EXPECT_EQ(canvas.Pen.Width, 5);
    EXPECT_EQ(canvas.Brush.Color, clRed);
    EXPECT_EQ(canvas.Brush.Style, TBrushStyle::bsClear);
    const TBitmap& s = box.ControlSurface();
    // The samples are a few pixels off the lamp centres (49, 115) and (37, 139), well inside the
    // 10 px reach of each lamp.
    EXPECT_EQ(s.Pixel(61 - 12 + 3, 115 + 3), ColorToArgb(0x008000)) << "main green lit";
    EXPECT_EQ(s.Pixel(61 - 24 + 5, 139 - 6), ColorToArgb(clBlack)) << "left arrow off";
    // Inside the outline, away from the lamps, the widget is white; outside it nothing was drawn.
    EXPECT_EQ(s.Pixel(30, 150), ColorToArgb(clWhite));
    // These three points lie just past the right, left and lower edges: x = 121 against 100, x =
    // 20 against 22, and y = 157 against 154.
    EXPECT_EQ(s.Pixel(101 + 20, 120), background);
    EXPECT_EQ(s.Pixel(20, 120), background);
    EXPECT_EQ(s.Pixel(60, 157), background);
    // Switched red, the same lamp turns black, only hatched in green.
    auto greenPixels = [&] {
        // Counts the pure green pixels in the 19 by 19 square around the main green lamp at (49,
        // 115), 361 pixels in all. It reads the surface at the time of the call, so Draw and
        // FlushBuffer must come first.
        int n = 0;
        for (int y = 115 - 9; y <= 115 + 9; ++y)
            for (int x = 49 - 9; x <= 49 + 9; ++x)
                n += box.ControlSurface().Pixel(x, y) == ColorToArgb(0x008000);
        return n;
    };
    const int lit = greenPixels();
    EXPECT_GT(lit, 150);
    w.Click(61 + 12, 115);
    w.input->Draw(box);
    box.FlushBuffer();
    // Hatching keeps some green pixels, so the count must fall below half of the lit one without
    // reaching zero. An untouched lamp fails the first check and a plain black one the second.
    EXPECT_LT(greenPixels(), lit / 2);
    EXPECT_GT(greenPixels(), 0);
}

// The arrows lie along the lane directions they release: left, ahead (up the approach) and right for a
// widget looking up the screen, and turned with the widget in the oriented mode. An arrow's head gathers
// its pixels, so their centre lies off the lamp's centre towards the point.
TEST(PhaseInput, ArrowsPointAlongTheirLaneDirections) {
    struct Case {
        const char* name;
        Country country;
        // Plan y grows to the north but pixel y grows downwards, so signs flip between the two
        // columns. Heading east is (1, 0) in both, and its left, north, becomes (0, -1) in pixels.
        TPoint2D orientation;                         // plan (east, north); zero: the unoriented widget
        std::vector<std::pair<Dir, TPoint2D>> arrows; // pixel direction of each arrow
    };
    const Case cases[] = {
        {"Japan",
         Country::_Japan,
         {0, 0},
         {{Dir::_sdLeftTurn, {-1, 0}}, {Dir::_sdStraight, {0, -1}}, {Dir::_sdRightTurn, {1, 0}}}},
        {"Korea", Country::_Korea, {0, 0}, {{Dir::_sdLeftTurn, {-1, 0}}, {Dir::_sdRightTurn, {1, 0}}}},
        {"Japan heading east",
         Country::_Japan,
         {1, 0},
         {{Dir::_sdLeftTurn, {0, -1}}, {Dir::_sdStraight, {1, 0}}, {Dir::_sdRightTurn, {0, 1}}}},
        {"Japan heading south",
         Country::_Japan,
         {0, -1},
         {{Dir::_sdLeftTurn, {1, 0}}, {Dir::_sdStraight, {0, 1}}, {Dir::_sdRightTurn, {-1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget w(c.country);
        w.Load({{Dir::_sdLeftTurn, Cmd::_scGreenOn},
                {Dir::_sdStraight, Cmd::_scGreenOn},
                {Dir::_sdRightTurn, Cmd::_scGreenOn}});
        // The stored orientation is set before the mode is switched on. The zero rows skip both,
        // because an oriented widget without an orientation collapses to its anchor and would have
        // no arrows to measure.
        if (c.orientation.x != 0 || c.orientation.y != 0) {
            w.input->SetStoredOrientation(c.orientation);
            w.input->SetOrientationMode(true);
            EXPECT_NE(w.input->Corners()[0], w.input->Corners()[2]) << "a widget, not a dot";
        }
        TZvPaintBox box;
        box.SetSize(300, 300);
        box.ClearDrawing(true);
        w.input->Draw(box);
        box.FlushBuffer();
        const TBitmap& s = box.ControlSurface();
        for (const auto& [direction, expected] : c.arrows) {
            // The lamp's centre: the middle of the round patch whose hint names the direction.
            double cx = 0, cy = 0;
            int reach = 0;
            // Averages all points whose hint names the direction, so the test needs no layout
            // constants and works for a turned widget too. It relies on one lamp per arrow: with
            // New Zealand's three rows the mean would mix three lamps.
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 300; ++x) {
                    std::string hint;
                    w.input->HintAt(TPoint{x, y}, hint);
                    if (hint.find(TrafficLightsPhaseInputClass::DirectionName(direction)) !=
                        std::string::npos)
                        cx += x, cy += y, ++reach;
                }
            ASSERT_GT(reach, 0) << TrafficLightsPhaseInputClass::DirectionName(direction);
            const TPoint centre{int(std::lround(cx / reach)), int(std::lround(cy / reach))};
            // The head's two strokes lie on the point's side of the centre, the shaft on both.
            int ahead = 0, behind = 0;
            // Arrows are 24 px apart and reach less than 10 px, so a window of 8 px each way holds
            // no pixel of a neighbouring lamp.
            for (int y = centre.y - 8; y <= centre.y + 8; ++y)
                for (int x = centre.x - 8; x <= centre.x + 8; ++x) {
                    if (s.Pixel(x, y) != ColorToArgb(0x008000)) continue;
                    // The dot product gives the signed distance from the centre along the expected
                    // direction. For an arrow pointing up, (0, -1), a pixel 4 px above the centre
                    // gives -4 * -1 = 4 and counts as ahead. Pixels within 1 px of the centre line
                    // count for neither side.
                    const double along = (x - centre.x) * expected.x + (y - centre.y) * expected.y;
                    ahead += along > 1;
                    behind += along < -1;
                }
            EXPECT_GT(ahead, behind + 5)
                << TrafficLightsPhaseInputClass::DirectionName(direction) << ": " << ahead << " pixels ahead, "
                << behind << " behind";
        }
    }
}

} // namespace phase_input_test
