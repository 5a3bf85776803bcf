#pragma once
#include <cstdint>
#include <string>

// Diagnostic lines "[TickCount: %d] : %s", written to standard error only
// when KAVROROAD_DEBUG is set in the environment.
void DebugLog(const std::string& message);

namespace platform {
// True when KAVROROAD_DEBUG was set at the first call.
bool DebugEnabled();
// Test hook: route lines somewhere else (nullptr restores the default).
using DebugSink = void (*)(const std::string& line);
void SetDebugSink(DebugSink sink);
} // namespace platform
