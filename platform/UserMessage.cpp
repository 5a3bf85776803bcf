/*
 * Sends each message to the handler in one atomic pointer, or to the debug log.
 */
#include "platform/UserMessage.h"

#include <atomic>

#include "platform/DebugLog.h"

namespace platform {
namespace {
std::atomic<UserMessageHandler> g_userMessageHandler{nullptr};
}

void ShowUserMessage(const std::string& text) {
    // Loaded once, so the test and the call use the same pointer.
    UserMessageHandler h = g_userMessageHandler.load();
    if (h)
        h(text);
    else
        DebugLog(text);
}

UserMessageHandler SetUserMessageHandler(UserMessageHandler handler) { return g_userMessageHandler.exchange(handler); }
} // namespace platform
