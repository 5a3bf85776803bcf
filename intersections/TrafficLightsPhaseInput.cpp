/*
 * Draws the signal lamps of one approach as a small rounded box in the plan and lets clicks change
 * the commands of a phase setting. A new anchor, mode or orientation first recomputes the origin
 * and corners and then the lamps, because the lamps are placed from the origin. Drawing, hints and
 * clicks read the same lamp list and the same state per direction. A click updates that state,
 * then the setting, and then fires OnChange. The country classes lay out the lamps and turn the
 * state into released directions.
 */
#include "intersections/TrafficLightsPhaseInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "intersections/TrafficPhaseSignalSetting.h"
#include "view/plan/ZvPaintBox.h"

namespace phase_input {

constexpr TColor kGreen = 0x008000;
// Lamp centres in an upright widget are at least 24 pixels apart, so discs of radius 9 leave 6
// pixels between neighbours.
constexpr int32_t kLampRadius = 9;
// A click this close to a lamp's centre, rounded, is on it.
constexpr int32_t kHitDistance = 10;
constexpr double kCornerRadius = 6;
constexpr double kCornerStep = 30;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundPixel(double v) {
    return int32_t(std::nearbyint(v));
}

} // namespace phase_input

// No lamps are laid out here, because LayoutLamps is virtual and a country's version cannot run
// from the base constructor. They appear with the first change of anchor, mode or orientation.
TrafficLightsPhaseInputClass::TrafficLightsPhaseInputClass() {
    state_.fill(SignalCommandType::_scOff);
    state_[size_t(SignalDirectionType::_sdMainLight)] = SignalCommandType::_scRedOn;
}

TrafficLightsPhaseInputClass::~TrafficLightsPhaseInputClass() = default;

// The enum's numeric value is the index, so the order of the names must follow
// SignalDirectionType. A value past the last name makes at() throw.
const std::string& TrafficLightsPhaseInputClass::DirectionName(SignalDirectionType direction) {
    static const std::array<std::string, 4> names{"Main", "Left Turn", "Thru Traffic", "Right Turn"};
    return names.at(size_t(direction));
}

// Indexed by the numeric value of SignalCommandType, with the same rule on order as DirectionName.
const std::string& TrafficLightsPhaseInputClass::CommandName(SignalCommandType command) {
    static const std::array<std::string, 7> names{"Red",   "Flashing Red",   "Yellow", "Flashing Yellow",
                                                  "Green", "Red and Yellow", "Off"};
    return names.at(size_t(command));
}

void TrafficLightsPhaseInputClass::SetSetting(TrafficPhaseSignalSettingClass* setting) {
    // Setting the same pointer again does not reload it, so commands changed in the setting by
    // other code do not show up this way.
    if (setting == setting_) return;
    setting_ = setting;
    LoadFromSetting();
}

void TrafficLightsPhaseInputClass::SetAnchor(const TPoint& point) {
    if (point == anchor_) return;
    anchor_ = point;
    Recalculate();
    LayoutLamps();
}

void TrafficLightsPhaseInputClass::SetOrientationMode(bool on) {
    if (on == orientedMode_) return;
    orientedMode_ = on;
    Reorient();
}

void TrafficLightsPhaseInputClass::SetStoredOrientation(const TPoint2D& direction) {
    if (direction.x == storedOrientation_.x && direction.y == storedOrientation_.y) return;
    // Kept at its full length and used in both modes: the upright mode still reads its signs to
    // choose the side of the anchor.
    storedOrientation_ = direction;
    Reorient();
}

void TrafficLightsPhaseInputClass::Reorient() {
    if (orientedMode_) {
        // Normalised so that distances along and across come out in pixels: (3, 4) has length 5
        // and becomes (0.6, 0.8). A vector no longer than 1e-8 gives no direction, and all corners
        // and lamps then fall on the anchor.
        const double length = std::hypot(storedOrientation_.x, storedOrientation_.y);
        direction_ = length > 1e-8 ? TPoint2D{storedOrientation_.x / length, storedOrientation_.y / length}
                                   : TPoint2D{0, 0};
    } else {
        // Upright means that AlongD is (0, -1), up the screen, and AcrossN is (-1, 0), to the
        // left.
        direction_ = TPoint2D{0, 1};
    }
    Recalculate();
    LayoutLamps();
}

TPoint TrafficLightsPhaseInputClass::Offset(const TPoint& p, const TPoint2D& v, double k) {
    return TPoint{phase_input::RoundPixel(p.x + k * v.x), phase_input::RoundPixel(p.y + k * v.y)};
}

void TrafficLightsPhaseInputClass::Recalculate() {
    // The origin is the middle of the box's front edge; the box reaches back from it by H, against
    // D, and half of W to either side.
    const int32_t W = Width(), H = Depth(), c = W / 2;
    const TPoint2D D = AlongD(), N = AcrossN();
    if (orientedMode_) {
        origin_ = Offset(anchor_, D, -storedOffset_);
    } else {
        // The upright box stands left of the anchor, or right of it when the stored direction
        // points west, and above it when that points south. With anchor (100, 100), offset 0,
        // width 78 and no stored direction the origin is (61, 100) and the box covers x from 22 to
        // 100.
        origin_.x =
            storedOrientation_.x < -1e-6 ? anchor_.x + storedOffset_ + c : anchor_.x - storedOffset_ - c;
        origin_.y = storedOrientation_.y < -1e-6 ? anchor_.y - H : anchor_.y;
    }
    // Each corner is measured from the one before, going round the box. Outline needs this order
    // to find a corner's neighbours.
    corners_[0] = Offset(origin_, N, c);
    corners_[1] = Offset(corners_[0], D, -H);
    corners_[2] = Offset(corners_[1], N, -W);
    corners_[3] = Offset(corners_[2], D, H);
    outlineStale_ = true;
}

const std::vector<TPoint>& TrafficLightsPhaseInputClass::Outline() {
    // The result refers to the cached points, so its contents change when the widget moves and the
    // outline is rebuilt.
    if (!outlineStale_ && !outline_.empty()) return outline_;
    outline_.clear();
    for (size_t k = 0; k < 4; ++k) {
        // The indices wrap: corner 0 has corner 3 before it and corner 3 has corner 0 after it, so
        // the four arcs join into one closed outline.
        const TPoint& prev = corners_[(k + 3) % 4];
        const TPoint& corner = corners_[k];
        const TPoint& next = corners_[(k + 1) % 4];
        TPoint3D centre;
        const TPoint3DListType arc = MakeFilletArc(Point3D(prev.x, prev.y, 0), Point3D(corner.x, corner.y, 0),
                                                   Point3D(next.x, next.y, 0), phase_input::kCornerStep,
                                                   phase_input::kCornerRadius, false, centre);
        for (const TPoint3D& p : arc)
            outline_.push_back(TPoint{phase_input::RoundPixel(p.x), phase_input::RoundPixel(p.y)});
    }
    outlineStale_ = false;
    return outline_;
}

TPoint TrafficLightsPhaseInputClass::Row(int row) const {
    const TPoint2D D = AlongD();
    // The rows lie 15, 39 and 63 pixels behind the front edge. Two rows in a depth of 54 and three
    // rows in a depth of 78 therefore both leave 15 pixels behind the last one.
    TPoint r = Offset(origin_, D, -15);
    for (int k = 1; k < row; ++k)
        r = Offset(r, D, -24);
    return r;
}

void TrafficLightsPhaseInputClass::AddLamp(LampKind kind, SignalDirectionType direction, const TPoint& centre,
                                           const TPoint2D& vector) {
    lamps_.push_back(Lamp{kind, direction, centre, vector});
}

void TrafficLightsPhaseInputClass::LoadFromSetting() {
    using C = SignalCommandType;
    // Commands are reduced to what these lamps can show: anything but green becomes red on the
    // main light and off on an arrow. Without a setting the main light is red and the arrows are
    // off. The setting itself is not changed.
    for (size_t d = 0; d < state_.size(); ++d) {
        const C command = setting_ ? setting_->Command(SignalDirectionType(d)) : C::_scOff;
        if (d == 0)
            state_[d] = command == C::_scGreenOn ? C::_scGreenOn : C::_scRedOn;
        else
            state_[d] = command == C::_scGreenOn ? C::_scGreenOn : C::_scOff;
    }
}

// A distance of 9.4 rounds to 9 and hits, 9.6 rounds to 10 and misses. The pointer leads into
// lamps_ and is valid only until the lamps are laid out again.
const TrafficLightsPhaseInputClass::Lamp* TrafficLightsPhaseInputClass::LampAt(const TPoint& point) const {
    for (const Lamp& lamp : lamps_)
        if (phase_input::RoundPixel(std::hypot(double(point.x - lamp.centre.x),
                                               double(point.y - lamp.centre.y))) < phase_input::kHitDistance)
            return &lamp;
    return nullptr;
}

SignalCommandType TrafficLightsPhaseInputClass::ClickCommand(const Lamp& lamp) const {
    using C = SignalCommandType;
    // The two main lamps each select their own command, so a second click on the same one changes
    // nothing. A plain arrow toggles between green and off.
    switch (lamp.kind) {
    case LampKind::MainGreen:
        return C::_scGreenOn;
    case LampKind::MainRed:
        return C::_scRedOn;
    default:
        return state_[size_t(lamp.direction)] == C::_scGreenOn ? C::_scOff : C::_scGreenOn;
    }
}

void TrafficLightsPhaseInputClass::MouseDown(TZvPaintBox* sender, TMouseButton button, TShiftState shift,
                                             const TPoint& point) {
    // The shift state must equal ssLeft exactly, so a click with a modifier key or a further
    // button held is ignored.
    if (button != TMouseButton::mbLeft || shift != ssLeft) return;
    const Lamp* lamp = LampAt(point);
    if (!lamp) return;
    const SignalCommandType command = ClickCommand(*lamp);
    state_[size_t(lamp->direction)] = command;
    // The setting has to be written before OnChange, because TrafficPhaseClass answers that event
    // by rebuilding its released paths from the settings. The lamp pointer is not used after the
    // event, so a handler may cause a new layout.
    if (setting_) setting_->SetCommand(lamp->direction, command);
    if (OnChange) OnChange(this);
    if (sender) sender->Repaint();
}

void TrafficLightsPhaseInputClass::HintAt(const TPoint& point, std::string& text) const {
    text.clear();
    const Lamp* lamp = LampAt(point);
    if (!lamp) return;
    char buffer[128];
    // The colour is the direction's present command and not that of the lamp under the mouse: over
    // the red main lamp it reads Green while the main light is green. The longest text, Thru
    // Traffic with Flashing Yellow, has 53 characters and fits.
    std::snprintf(buffer, sizeof buffer, "Traffic Flow: %s    Colour: %s",
                  DirectionName(lamp->direction).c_str(),
                  CommandName(state_[size_t(lamp->direction)]).c_str());
    text = buffer;
}

// Shape points are relative to the lamp's centre. A vector of (-1, 0) is half a turn, so an arrow
// tip at (6, 0) lands at (-6, 0) and points left.
std::array<TPoint, 4> TrafficLightsPhaseInputClass::Turned(const Lamp& lamp,
                                                           const std::array<TIntPoint, 4>& shape) {
    // Turned so that the shape's x axis lies along the lamp's vector; an arcsine of one component
    // cannot tell up from down.
    const double angle = std::atan2(lamp.vector.y, lamp.vector.x) * 180 / std::numbers::pi;
    std::array<TPoint, 4> p;
    for (size_t k = 0; k < 4; ++k) {
        TIntPoint r;
        RotateIntPoint(shape[k], r, angle);
        p[k] = TPoint{lamp.centre.x + r.x, lamp.centre.y + r.y};
    }
    return p;
}

void TrafficLightsPhaseInputClass::DrawArrow(TCanvas& canvas, const Lamp& lamp, TColor colour,
                                             int32_t width) {
    const std::array<TPoint, 4> p =
        Turned(lamp, {TIntPoint{-6, 0}, TIntPoint{6, 0}, TIntPoint{0, -4}, TIntPoint{0, 4}});
    canvas.Pen.Color = colour;
    canvas.Pen.Width = width;
    // Point 1 is the tip. The shaft from point 0 and the barbs from points 2 and 3 all end there,
    // so it is left out as a starting point.
    for (size_t k : {size_t(0), size_t(2), size_t(3)}) {
        canvas.MoveTo(p[k].x, p[k].y);
        canvas.LineTo(p[1].x, p[1].y);
    }
}

void TrafficLightsPhaseInputClass::DrawCross(TCanvas& canvas, const Lamp& lamp, TColor colour,
                                             int32_t width) {
    const std::array<TPoint, 4> p =
        Turned(lamp, {TIntPoint{4, 4}, TIntPoint{-4, -4}, TIntPoint{-4, 4}, TIntPoint{4, -4}});
    canvas.Pen.Color = colour;
    canvas.Pen.Width = width;
    // Points 0 and 1 form one diagonal, points 2 and 3 the other.
    canvas.MoveTo(p[0].x, p[0].y);
    canvas.LineTo(p[1].x, p[1].y);
    canvas.MoveTo(p[2].x, p[2].y);
    canvas.LineTo(p[3].x, p[3].y);
}

void TrafficLightsPhaseInputClass::DrawLamp(TCanvas& canvas, const Lamp& lamp) const {
    using C = SignalCommandType;
    const TPoint& c = lamp.centre;
    // Lamps that share a direction are lit from this one value, so at most one of them is lit. A
    // command other than green, red or off leaves all three arrows of a New Zealand column unlit.
    const SignalCommandType state = state_[size_t(lamp.direction)];
    auto circle = [&](TColor fill) {
        canvas.Pen.Color = clBlack;
        canvas.Pen.Width = 1;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.Brush.Color = fill;
        canvas.Ellipse(c.x - phase_input::kLampRadius, c.y - phase_input::kLampRadius,
                       c.x + phase_input::kLampRadius, c.y + phase_input::kLampRadius);
    };
    auto mainLamp = [&](bool lit, TColor colour) {
        if (lit) {
            circle(colour);
            return;
        }
        // An unlit main lamp is a black disc hatched in its own colour, so red and green can still
        // be told apart. The hatch is set after circle(), which switches the brush to solid.
        circle(clBlack);
        canvas.Brush.Style = TBrushStyle::bsDiagCross;
        canvas.Brush.Color = colour;
        canvas.Pen.Color = colour;
        canvas.Ellipse(c.x - phase_input::kLampRadius, c.y - phase_input::kLampRadius,
                       c.x + phase_input::kLampRadius, c.y + phase_input::kLampRadius);
    };
    switch (lamp.kind) {
    case LampKind::MainGreen:
        mainLamp(state == C::_scGreenOn, phase_input::kGreen);
        break;
    case LampKind::MainRed:
        mainLamp(state != C::_scGreenOn, clRed);
        break;
    case LampKind::Arrow:
    case LampKind::GreenArrow: {
        const bool on = state == C::_scGreenOn;
        // The arrow is green either way; the disc's colour and the line width tell lit from unlit.
        circle(on ? clWhite : clBlack);
        DrawArrow(canvas, lamp, phase_input::kGreen, on ? 3 : 1);
        break;
    }
    case LampKind::RedArrow: {
        const bool on = state == C::_scRedOn;
        circle(on ? clWhite : clBlack);
        DrawArrow(canvas, lamp, clRed, on ? 3 : 1);
        break;
    }
    case LampKind::OffArrow: {
        const bool on = state == C::_scOff;
        circle(on ? clWhite : clBlack);
        DrawCross(canvas, lamp, on ? clBlack : clWhite, on ? 3 : 1);
        break;
    }
    }
}

void TrafficLightsPhaseInputClass::Draw(TZvPaintBox& box) {
    TCanvas& canvas = box.GetCanvas();
    // Pen and brush belong to the paint box's canvas. They are saved here and put back at the end,
    // or the next drawing on it would inherit the lamps' colours.
    const TColor penColour = canvas.Pen.Color, brushColour = canvas.Brush.Color;
    const int32_t penWidth = canvas.Pen.Width;
    const TBrushStyle brushStyle = canvas.Brush.Style;
    canvas.Pen.Color = clGray;
    canvas.Pen.Width = 1;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = clWhite;
    canvas.Polygon(Outline());
    for (const Lamp& lamp : lamps_)
        DrawLamp(canvas, lamp);
    canvas.Pen.Color = penColour;
    canvas.Pen.Width = penWidth;
    canvas.Brush.Color = brushColour;
    canvas.Brush.Style = brushStyle;
}

// ---------------------------------------------------------------------------
// Japan

void JapaneseTrafficLightsPhaseInputClass::LayoutLamps() {
    using D = SignalDirectionType;
    // In the upright widget n points left and back points right, so each turn arrow stands on the
    // side it points to. The outer arrows, 24 pixels from the middle, leave 15 to the edge of the
    // 78 wide box.
    const TPoint2D along = AlongD(), n = AcrossN(), back{-n.x, -n.y};
    const TPoint r1 = Row(1), r2 = Row(2);
    lamps_.clear();
    AddLamp(LampKind::MainGreen, D::_sdMainLight, Offset(r1, n, 12), along);
    AddLamp(LampKind::MainRed, D::_sdMainLight, Offset(r1, n, -12), along);
    AddLamp(LampKind::Arrow, D::_sdLeftTurn, Offset(r2, n, 24), n);
    AddLamp(LampKind::Arrow, D::_sdStraight, r2, along);
    AddLamp(LampKind::Arrow, D::_sdRightTurn, Offset(r2, n, -24), back);
}

IntersectionDrivePathDirectionSet JapaneseTrafficLightsPhaseInputClass::ReleasedDirections() const {
    using C = SignalCommandType;
    using P = IntersectionDrivePathDirectionType;
    // A green main light releases everything whatever the arrows show; they count only beside a
    // red one. There, green left and straight arrows release just those two directions.
    if (LampState(SignalDirectionType::_sdMainLight) == C::_scGreenOn) return AllDirections;
    IntersectionDrivePathDirectionSet set = 0;
    if (LampState(SignalDirectionType::_sdLeftTurn) == C::_scGreenOn) set |= DirectionBit(P::_awayFromMedian);
    if (LampState(SignalDirectionType::_sdStraight) == C::_scGreenOn) set |= DirectionBit(P::_straightThru);
    if (LampState(SignalDirectionType::_sdRightTurn) == C::_scGreenOn) set |= DirectionBit(P::_acrossMedian);
    return set;
}

// ---------------------------------------------------------------------------
// Korea

void KoreanTrafficLightsPhaseInputClass::LayoutLamps() {
    using D = SignalDirectionType;
    const TPoint2D along = AlongD(), n = AcrossN(), back{-n.x, -n.y};
    const TPoint r1 = Row(1), r2 = Row(2);
    lamps_.clear();
    // Red stands on the n side here, the reverse of the Japanese order. Lamps 12 pixels from the
    // middle leave 15 to the edge of the 54 wide box.
    AddLamp(LampKind::MainRed, D::_sdMainLight, Offset(r1, n, 12), along);
    AddLamp(LampKind::MainGreen, D::_sdMainLight, Offset(r1, n, -12), along);
    AddLamp(LampKind::Arrow, D::_sdLeftTurn, Offset(r2, n, 12), n);
    AddLamp(LampKind::Arrow, D::_sdRightTurn, Offset(r2, n, -12), back);
}

IntersectionDrivePathDirectionSet KoreanTrafficLightsPhaseInputClass::ReleasedDirections() const {
    using C = SignalCommandType;
    using P = IntersectionDrivePathDirectionType;
    // This is the only way straight traffic is released, since the widget has no straight arrow.
    if (LampState(SignalDirectionType::_sdMainLight) == C::_scGreenOn) return AllDirections;
    IntersectionDrivePathDirectionSet set = 0;
    // Korea drives on the right: its left turn crosses the median.
    if (LampState(SignalDirectionType::_sdLeftTurn) == C::_scGreenOn) set |= DirectionBit(P::_acrossMedian);
    if (LampState(SignalDirectionType::_sdRightTurn) == C::_scGreenOn)
        set |= DirectionBit(P::_awayFromMedian);
    return set;
}

// ---------------------------------------------------------------------------
// New Zealand and China

void NewZealandTrafficLightsPhaseInputClass::LayoutLamps() {
    using D = SignalDirectionType;
    const TPoint2D along = AlongD(), n = AcrossN(), back{-n.x, -n.y};
    const TPoint r1 = Row(1), r2 = Row(2), r3 = Row(3);
    lamps_.clear();
    // Each column is a movement and each row a command: green in front, then red, then off. The
    // main light cannot be switched off, so the middle of the third row stays empty.
    AddLamp(LampKind::GreenArrow, D::_sdLeftTurn, Offset(r1, n, 24), n);
    AddLamp(LampKind::MainGreen, D::_sdMainLight, r1, along);
    AddLamp(LampKind::GreenArrow, D::_sdRightTurn, Offset(r1, n, -24), back);
    AddLamp(LampKind::RedArrow, D::_sdLeftTurn, Offset(r2, n, 24), n);
    AddLamp(LampKind::MainRed, D::_sdMainLight, r2, along);
    AddLamp(LampKind::RedArrow, D::_sdRightTurn, Offset(r2, n, -24), back);
    AddLamp(LampKind::OffArrow, D::_sdLeftTurn, Offset(r3, n, 24), n);
    AddLamp(LampKind::OffArrow, D::_sdRightTurn, Offset(r3, n, -24), back);
}

// These values last until a first setting arrives; LoadFromSetting without a setting would give
// off instead.
NewZealandTrafficLightsPhaseInputClass::NewZealandTrafficLightsPhaseInputClass() {
    // Its arrows keep commands, which start at their first value.
    state_[size_t(SignalDirectionType::_sdLeftTurn)] = SignalCommandType::_scRedOn;
    state_[size_t(SignalDirectionType::_sdRightTurn)] = SignalCommandType::_scRedOn;
}

void NewZealandTrafficLightsPhaseInputClass::LoadFromSetting() {
    using C = SignalCommandType;
    using D = SignalDirectionType;
    TrafficPhaseSignalSettingClass* s = Setting();
    state_[size_t(D::_sdMainLight)] =
        s && s->Command(D::_sdMainLight) == C::_scGreenOn ? C::_scGreenOn : C::_scRedOn;
    // No lamp shows or changes this direction, so it is held at off.
    state_[size_t(D::_sdStraight)] = C::_scOff;
    // Unlike in the base class, the arrows keep the command as stored, because ReleasedDirections
    // tells red from off under a green main light.
    for (D d : {D::_sdLeftTurn, D::_sdRightTurn})
        state_[size_t(d)] = s ? s->Command(d) : C::_scOff;
}

SignalCommandType NewZealandTrafficLightsPhaseInputClass::ClickCommand(const Lamp& lamp) const {
    using C = SignalCommandType;
    // Each lamp writes the command it stands for, so nothing toggles; the default is reached by
    // the off arrows.
    switch (lamp.kind) {
    case LampKind::GreenArrow:
    case LampKind::MainGreen:
        return C::_scGreenOn;
    case LampKind::RedArrow:
    case LampKind::MainRed:
        return C::_scRedOn;
    default:
        return C::_scOff;
    }
}

IntersectionDrivePathDirectionSet NewZealandTrafficLightsPhaseInputClass::ReleasedDirections() const {
    using C = SignalCommandType;
    using P = IntersectionDrivePathDirectionType;
    const C left = LampState(SignalDirectionType::_sdLeftTurn);
    const C right = LampState(SignalDirectionType::_sdRightTurn);
    if (LampState(SignalDirectionType::_sdMainLight) == C::_scGreenOn) {
        // Under a green main light a red arrow takes its turn out, while an off or green arrow
        // leaves it in. The complement is computed as an int and cast back to a byte: for a bit of
        // 4 it is -5, stored as 251, and 7 & 251 leaves 3.
        IntersectionDrivePathDirectionSet set = AllDirections;
        if (left == C::_scRedOn) set &= IntersectionDrivePathDirectionSet(~DirectionBit(P::_awayFromMedian));
        if (right == C::_scRedOn) set &= IntersectionDrivePathDirectionSet(~DirectionBit(P::_acrossMedian));
        return set;
    }
    // Beside a red main light a turn needs its own green arrow, and straight traffic is held.
    IntersectionDrivePathDirectionSet set = 0;
    if (left == C::_scGreenOn) set |= DirectionBit(P::_awayFromMedian);
    if (right == C::_scGreenOn) set |= DirectionBit(P::_acrossMedian);
    return set;
}

std::unique_ptr<TrafficLightsPhaseInputClass> CreatePhaseInput(TrafficControlCountryType country) {
    // A country not named here gets the Japanese widget.
    switch (country) {
    case TrafficControlCountryType::_NewZealand:
    case TrafficControlCountryType::_China:
        return std::make_unique<NewZealandTrafficLightsPhaseInputClass>();
    case TrafficControlCountryType::_Korea:
        return std::make_unique<KoreanTrafficLightsPhaseInputClass>();
    default:
        return std::make_unique<JapaneseTrafficLightsPhaseInputClass>();
    }
}
