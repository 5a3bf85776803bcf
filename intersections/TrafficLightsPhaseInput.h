#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/helpers/ZvUtils.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "platform/Canvas.h"
#include "platform/InputEvents.h"

class TZvPaintBox;
class TrafficPhaseSignalSettingClass;

// A set of IntersectionDrivePathDirectionType in one byte, bit k for direction k.
using IntersectionDrivePathDirectionSet = uint8_t;
constexpr IntersectionDrivePathDirectionSet DirectionBit(IntersectionDrivePathDirectionType d) {
    return IntersectionDrivePathDirectionSet(1u << unsigned(d));
}
constexpr IntersectionDrivePathDirectionSet AllDirections = 7;

// The lamps of one approach for one phase, drawn in the plan and switched by clicks; also the rule of which
// drive-path directions a signal setting releases. One class per country.
class TrafficLightsPhaseInputClass {
public:
    using TChangeEvent = std::function<void(TrafficLightsPhaseInputClass* sender)>;

    TrafficLightsPhaseInputClass();
    virtual ~TrafficLightsPhaseInputClass();
    TrafficLightsPhaseInputClass(const TrafficLightsPhaseInputClass&) = delete;
    TrafficLightsPhaseInputClass& operator=(const TrafficLightsPhaseInputClass&) = delete;

    virtual int32_t Depth() const { return 78; }
    virtual IntersectionDrivePathDirectionSet ReleasedDirections() const = 0;
    virtual int32_t Width() const { return 78; }
    // sender is repainted after a change; it may be null.
    virtual void MouseDown(TZvPaintBox* sender, TMouseButton button, TShiftState shift, const TPoint& point);
    virtual void LayoutLamps() = 0;
    virtual void LoadFromSetting();
    virtual void Draw(TZvPaintBox& box);
    // Empty away from every lamp.
    virtual void HintAt(const TPoint& point, std::string& text) const;

    TrafficPhaseSignalSettingClass* Setting() const { return setting_; }
    void SetSetting(TrafficPhaseSignalSettingClass* setting);
    const TPoint& Anchor() const { return anchor_; }
    void SetAnchor(const TPoint& point);
    bool OrientationMode() const { return orientedMode_; }
    void SetOrientationMode(bool on);
    // The approach's direction in plan (x east, y north), which the oriented mode turns the widget to.
    const TPoint2D& StoredOrientation() const { return storedOrientation_; }
    void SetStoredOrientation(const TPoint2D& direction);
    const TPoint2D& Direction() const { return direction_; }
    const TPoint& Origin() const { return origin_; }
    const std::array<TPoint, 4>& Corners() const { return corners_; }
    // The rounded outline, rebuilt when the widget moved.
    const std::vector<TPoint>& Outline();
    TChangeEvent OnChange;

    // What the lamps show: main light _scGreenOn or _scRedOn, arrows as the country's widget keeps them.
    SignalCommandType LampState(SignalDirectionType direction) const { return state_[size_t(direction)]; }

    static const std::string& DirectionName(SignalDirectionType direction);
    static const std::string& CommandName(SignalCommandType command);

protected:
    // How a lamp looks and what a click on it writes.
    enum class LampKind { MainGreen, MainRed, Arrow, GreenArrow, RedArrow, OffArrow };
    struct Lamp {
        LampKind kind;
        SignalDirectionType direction;
        TPoint centre;
        // Along the approach (D) or across it (N, -N) for arrows.
        TPoint2D vector;
    };
    // In the order a click tests them.
    std::vector<Lamp> lamps_;
    std::array<SignalCommandType, 4> state_{};

    // Along the approach and across it, in pixels (y downwards).
    TPoint2D AlongD() const { return {direction_.x, -direction_.y}; }
    TPoint2D AcrossN() const { return {-direction_.y, -direction_.x}; }
    static TPoint Offset(const TPoint& p, const TPoint2D& v, double k);
    // R1, R2 and R3 of the lamp rows.
    TPoint Row(int row) const;
    void AddLamp(LampKind kind, SignalDirectionType direction, const TPoint& centre, const TPoint2D& vector);
    // The command a click on the lamp writes.
    virtual SignalCommandType ClickCommand(const Lamp& lamp) const;

private:
    bool outlineStale_ = true;
    TPoint origin_;
    TPoint2D direction_{0, 1};
    std::vector<TPoint> outline_;
    TrafficPhaseSignalSettingClass* setting_ = nullptr;
    std::array<TPoint, 4> corners_{};
    TPoint2D storedOrientation_{0, 0};
    int32_t storedOffset_ = 0;
    bool orientedMode_ = false;
    TPoint anchor_;

    void Recalculate();
    // The direction from the mode and the stored orientation, then the outline and the lamps.
    void Reorient();
    const Lamp* LampAt(const TPoint& point) const;
    void DrawLamp(TCanvas& canvas, const Lamp& lamp) const;
    static std::array<TPoint, 4> Turned(const Lamp& lamp, const std::array<TIntPoint, 4>& shape);
    static void DrawArrow(TCanvas& canvas, const Lamp& lamp, TColor colour, int32_t width);
    static void DrawCross(TCanvas& canvas, const Lamp& lamp, TColor colour, int32_t width);
};

class JapaneseTrafficLightsPhaseInputClass : public TrafficLightsPhaseInputClass {
public:
    int32_t Depth() const override { return 54; }
    IntersectionDrivePathDirectionSet ReleasedDirections() const override;
    void LayoutLamps() override;
};

class KoreanTrafficLightsPhaseInputClass : public TrafficLightsPhaseInputClass {
public:
    int32_t Depth() const override { return 54; }
    int32_t Width() const override { return 54; }
    IntersectionDrivePathDirectionSet ReleasedDirections() const override;
    void LayoutLamps() override;
};

// Also China's widget.
class NewZealandTrafficLightsPhaseInputClass : public TrafficLightsPhaseInputClass {
public:
    NewZealandTrafficLightsPhaseInputClass();
    IntersectionDrivePathDirectionSet ReleasedDirections() const override;
    void LayoutLamps() override;
    void LoadFromSetting() override;

protected:
    SignalCommandType ClickCommand(const Lamp& lamp) const override;
};

// The widget of a country.
std::unique_ptr<TrafficLightsPhaseInputClass> CreatePhaseInput(TrafficControlCountryType country);
