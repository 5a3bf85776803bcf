#pragma once
#include <cstdint>
#include <string>

// The screen cursor: one for the whole application, as the host's controls
// set it while they drag. Numbers below 0 are the system's own shapes;
// positive numbers are pictures registered under the program's resource names.
namespace platform {

constexpr int32_t crDefault = 0;
constexpr int32_t crHourGlass = -11;

int32_t ScreenCursor();
// Shows the cursor over the whole application (when a GUI application runs).
void SetScreenCursor(int32_t cursor);

// Registers the program's cursor picture of that resource name ("ZV_HAND_MOVE"
// ...) under the number; false for a name the program has no picture for.
bool RegisterCursor(int32_t cursor, const std::string& resourceName);
bool IsCursorRegistered(int32_t cursor);
// The registered picture as 32 x 32 ARGB pixels, top row first, and its hot spot; empty when none.
struct TCursorPicture {
    std::string name;
    int hotX = 0, hotY = 0;
    uint32_t pixels[32 * 32] = {};
};
const TCursorPicture* RegisteredCursor(int32_t cursor);

} // namespace platform
