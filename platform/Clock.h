#pragma once
#include <cstdint>

namespace platform {
// Milliseconds since an arbitrary start, wrapping at 2^32 like the Win32 tick count.
uint32_t TickCount();
// Monotonic high-resolution counter and its ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
void SleepMs(uint32_t ms);
} // namespace platform
