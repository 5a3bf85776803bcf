#pragma once
#include <string>

namespace platform {
// Messages the program shows the user in a message box. The host installs the
// handler that shows them; without one they go to the debug output.
using UserMessageHandler = void (*)(const std::string& text);
void ShowUserMessage(const std::string& text);
// Answers the previous handler; nullptr restores the default.
UserMessageHandler SetUserMessageHandler(UserMessageHandler handler);
} // namespace platform
