/*
 * Keeps the weights of a random draw in range: Bounded clamps a single weight and logs the change,
 * while Sum adds in 64 bits and Total clamps the result to int32_t.
 */
#include "foundation/helpers/Weights.h"

#include <algorithm>
#include <limits>

#include "platform/DebugLog.h"

namespace weights {

int32_t Bounded(int64_t value, const std::string& what) {
    const int64_t bounded = std::clamp<int64_t>(value, 0, kMaxWeight);
    if (bounded != value)
        DebugLog(what + " weight " + std::to_string(value) + " is outside 0.." + std::to_string(kMaxWeight) +
                 ": " + std::to_string(bounded) + " is used");
    return int32_t(bounded);
}

int32_t Sum::Total() const {
    return int32_t(std::clamp<int64_t>(total_, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace weights
