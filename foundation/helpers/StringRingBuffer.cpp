#include "foundation/helpers/StringRingBuffer.h"

#include <algorithm>

ZV_DEFINE_ABSTRACT_CLASS(StringRingBufferClass, TObject)

// A ring needs one place at least; a capacity of 0 would write past the end.
StringRingBufferClass::StringRingBufferClass(int32_t capacity)
    : strings_(size_t(std::max(capacity, 1))), capacity_(std::max(capacity, 1)) {}

void StringRingBufferClass::Add(const std::string& text) {
    strings_[size_t(position_)] = text;
    if (++position_ >= capacity_) {
        position_ = 0;
        firstPass_ = false;
    }
}
