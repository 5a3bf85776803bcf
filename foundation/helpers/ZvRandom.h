#pragma once
#include <cstdint>

// The process-wide pseudo-random generator: RandSeed := RandSeed * 134775813 + 1
// (32-bit wrap-around). The same seed gives the same sequence bit for bit; a lock
// guards it because the traffic worker draws from it too.
namespace zvrandom {
void SetRandSeed(uint32_t seed);
uint32_t RandSeed();
// Seeds from the clock.
void Randomize();
} // namespace zvrandom

// 0 .. range - 1: the high 32 bits of the new seed times range.
int32_t Random(int32_t range);
// 0 <= result < 1: the new seed times 2^-32.
double Random();
