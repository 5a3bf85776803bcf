/*
 * Cuts equal slots out of zeroed blocks and chains the blocks through a pointer in the first bytes
 * of each. currentBlock_ is the newest block; Clear follows the chain back and frees every block.
 * The slot span follows from SetSizes, which therefore must come before the first NewRecord.
 */
#include "foundation/helpers/ZvHeapManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(ZvHeapManagerClass, ZvMemoryWatchClass)

namespace zvheapmanager {
// Rounds up to a multiple of 8: 17 gives 24, 16 stays 16.
size_t RoundUp8(size_t n) {
    return (n + 7) & ~size_t(7);
}
} // namespace zvheapmanager

ZvHeapManagerClass::~ZvHeapManagerClass() {
    ZvHeapManagerClass::Clear();
}

void ZvHeapManagerClass::SetSizes(size_t nodeHeaderSize, size_t recordSize) {
    ZV_ASSERT(blockCount_ == 0, "ZvHeapManager: sizes change only while empty");
    nodeHeaderSize_ = zvheapmanager::RoundUp8(nodeHeaderSize);
    // Records copy exactly their own bytes; only the slot they sit in is padded.
    recordSize_ = recordSize;
}

uint8_t* ZvHeapManagerClass::NewRecord() {
    size_t span = nodeHeaderSize_ + zvheapmanager::RoundUp8(recordSize_);
    if (!currentBlock_ || usedInBlock_ >= RecordsPerBlock) {
        auto* block = static_cast<uint8_t*>(std::calloc(1, BlockHeaderSize + RecordsPerBlock * span));
        if (!block) throw std::bad_alloc();
        // Links the new block to the one before it; the first block stores null, which ends the
        // loop in Clear.
        std::memcpy(block, &currentBlock_, sizeof(currentBlock_));
        currentBlock_ = block;
        usedInBlock_ = 0;
        ++blockCount_;
    }
    uint8_t* node = currentBlock_ + BlockHeaderSize + span * size_t(usedInBlock_);
    ++usedInBlock_;
    ++liveCount_;
    return node;
}

void ZvHeapManagerClass::Clear() {
    while (currentBlock_) {
        uint8_t* previous;
        std::memcpy(&previous, currentBlock_, sizeof(previous));
        std::free(currentBlock_);
        currentBlock_ = previous;
    }
    usedInBlock_ = 0;
    blockCount_ = 0;
    liveCount_ = 0;
}
