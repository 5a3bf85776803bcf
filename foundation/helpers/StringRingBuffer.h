/*
 * Keeps the latest texts in a fixed set of places that Add overwrites in turn; once FirstPass is
 * false, Position is also the place of the oldest text.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objectmodel/ClassInfo.h"

// A fixed-capacity ring of the most recent texts.
class StringRingBufferClass : public TObject {
    ZV_DECLARE_CLASS(StringRingBufferClass)
public:
    explicit StringRingBufferClass(int32_t capacity);
    void Add(const std::string& text);
    int32_t Capacity() const { return capacity_; }
    int32_t Position() const { return position_; }
    bool FirstPass() const { return firstPass_; }
    // at() throws for a place outside the ring, negative ones included.
    const std::string& Item(int32_t place) const { return strings_.at(size_t(place)); }

private:
    std::vector<std::string> strings_;
    int32_t position_ = 0;
    bool firstPass_ = true;
    int32_t capacity_;
};
