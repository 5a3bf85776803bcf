/*
 * Reads std::chrono::steady_clock, so adjusting the system time moves neither counter.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {
uint32_t TickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the low 32 bits; unsigned subtraction still measures across a wrap: 5 - 4294967290
    // gives 11.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int64_t PerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerformanceFrequency() { return 1000000000; }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace platform
