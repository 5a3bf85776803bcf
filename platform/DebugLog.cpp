/*
 * Builds one time-stamped line per message and hands it either to the installed sink or to
 * standard error, never to both.
 */
#include "platform/DebugLog.h"
#include "platform/Clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
std::atomic<DebugSink> g_sink{nullptr};
} // namespace

bool DebugEnabled() {
    static const bool enabled = std::getenv("KAVROROAD_DEBUG") != nullptr;
    return enabled;
}

void SetDebugSink(DebugSink sink) { g_sink.store(sink); }
} // namespace platform

void DebugLog(const std::string& message) {
    // Loaded once, so a concurrent SetDebugSink cannot change the pointer between the test and the
    // call.
    platform::DebugSink sink = platform::g_sink.load();
    if (!sink && !platform::DebugEnabled()) return;
    std::string line = "[TickCount: " + std::to_string(static_cast<int32_t>(platform::TickCount())) + "] : " + message;
    if (sink) {
        sink(line);
        return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}
