/*
 * Keeps one shared seed behind a lock; both Random overloads scale the value that NextSeed
 * returns, so concurrent draws each work from their own step.
 */
#include "foundation/helpers/ZvRandom.h"

#include <mutex>

#include "platform/Clock.h"

namespace zvrandom {
namespace {
std::mutex randomLock;
uint32_t randSeed = 0;

uint32_t NextSeed() {
    std::lock_guard<std::mutex> guard(randomLock);
    randSeed = randSeed * 134775813u + 1u;
    return randSeed;
}
} // namespace

void SetRandSeed(uint32_t seed) {
    std::lock_guard<std::mutex> guard(randomLock);
    randSeed = seed;
}

uint32_t RandSeed() {
    std::lock_guard<std::mutex> guard(randomLock);
    return randSeed;
}

void Randomize() {
    SetRandSeed(uint32_t(platform::PerformanceCounter()));
}
} // namespace zvrandom

int32_t Random(int32_t range) {
    // For range 6, a new seed of 2147483648 gives 3.
    return int32_t((uint64_t(zvrandom::NextSeed()) * uint32_t(range)) >> 32);
}

double Random() {
    return double(zvrandom::NextSeed()) * (1.0 / 4294967296.0);
}
