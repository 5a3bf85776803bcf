#pragma once
#include <cstdint>
#include <string>

// Relative shares among which a random draw chooses: traffic profile options, drive paths, routes.
namespace weights {

// The most one choice may weigh: room for any mix, and a sum of many still far inside 64 bits.
inline constexpr int32_t kMaxWeight = 1000000;

// A weight as read from a scene, within 0..kMaxWeight; a value outside is clamped and logged with what
// it was read for.
int32_t Bounded(int64_t value, const std::string& what);

// Weights summed without overflow. The total lies in 0..INT32_MAX, the range a draw takes.
class Sum {
public:
    void Add(int32_t weight) { total_ += weight; }
    int32_t Total() const;

private:
    int64_t total_ = 0;
};

} // namespace weights
