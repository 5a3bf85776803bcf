#pragma once

// Scene files keep angles in degrees; one constant for every file, so that files sharing a unity build do
// not each bring their own.
inline constexpr double DegToRad = 3.14159265358979323846 / 180;
