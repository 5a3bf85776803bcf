/*
 * Supplies small building blocks for option controls: filter captions, settings value names, spin
 * boxes and scroll bars made with their ranges, thumbnail icons and colour button faces. The
 * widget makers hand back a control owned by the parent passed in. Being inline, it can all be
 * included in several source files without duplicate definitions.
 */
#pragma once
// What the visual options window's source files share.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>

#include <array>
#include <cstdint>

#include "platform/Bitmap.h"
#include "view/opengl/Texture.h"

namespace display_editor {

inline constexpr const char* kDegree = "\xC2\xB0";
inline constexpr double kPi = 3.14159265358979323846;
// Days from 30 December 1899 (the scene clock's day 0) to 1 January 1970.
inline constexpr qint64 kUnixEpochDay = 25569;

// Both lists are built on the first call and handed out by reference, so callers share them.
inline const QStringList& FilterItems(bool min) {
    static const QStringList mag{"Nearest", "Linear *"};
    static const QStringList minItems{"Nearest",
                                      "Linear",
                                      "Nearest Mipmap Nearest",
                                      "Linear Mipmap Nearest",
                                      "Nearest Mipmap Linear *",
                                      "Linear Mipmap Linear"};
    return min ? minItems : mag;
}

// The switches' value names in the "Display" settings section.
inline constexpr std::array<const char*, 30> kSwitchNames{
    "WireFrame", "TransparentGround", "StreetMap", "Road",      "RoadSign",          "Trees",
    "Models",    "Backdrops",         "FlightPath", "Shoreline", "Shadows",          "Fog",
    "Weather",   "Clouds",            "Sky",       "Moon",      "Stars",             "Sun",
    "SunFlare",  "SunLight",          "EyeLight",  "SpotLight", "Compass",           "Cockpit",
    "Dashboard", "PositionMap",       "RotatePositionMap", "ShowCurrentDateTime", "Sound", "Joystick"};

inline QSpinBox* Spin(int lo, int hi, int step, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(lo, hi);
    spin->setSingleStep(step);
    return spin;
}

inline QScrollBar* Bar(int lo, int hi, int small, int large, QWidget* parent) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(lo, hi);
    bar->setSingleStep(small);
    bar->setPageStep(large);
    return bar;
}

inline QIcon IconOf(TextureClass* texture) {
    // A null texture and a texture with no thumbnail both end in an empty icon, so callers need no
    // test of their own.
    const TBitmap* thumbnail = texture ? texture->GetThumbnail() : nullptr;
    if (!thumbnail) return {};
    return QIcon(QPixmap::fromImage(thumbnail->Image()));
}

// Blocking the signals lets code show a stored value without running the handlers meant for user
// edits. The spin box still clips the value to its range.
inline void SetSpin(QSpinBox* spin, int value) {
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

// A colour as the scene keeps it (red in the lowest byte) on a button's face.
inline void PaintColourButton(QPushButton* button, uint32_t colour) {
    // The top byte is ignored. For example 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF,
    // which the style sheet receives as #0080ff.
    const QColor c(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    button->setStyleSheet(QString("background-color: %1").arg(c.name()));
}

} // namespace display_editor

namespace de = display_editor;
