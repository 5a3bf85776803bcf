#pragma once
#include <cstdint>

// Mouse buttons and modifier keys as the controls receive them.
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;
