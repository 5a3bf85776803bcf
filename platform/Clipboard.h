#pragma once
#include <string>

namespace platform {
// Puts UTF-8 text on the system clipboard; false when the program runs
// without a GUI application object (nothing to put it on).
bool SetClipboardText(const std::string& text);
// The clipboard's text, empty without a GUI application object.
std::string ClipboardText();
} // namespace platform
