#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/helpers/ZvMemoryWatch.h"

// Hands out fixed-size, zero-filled records 20 at a time and frees them only all
// at once, so records keep their addresses until Clear.
class ZvHeapManagerClass : public ZvMemoryWatchClass {
    ZV_DECLARE_CLASS(ZvHeapManagerClass)
public:
    static constexpr int32_t RecordsPerBlock = 20;
    static constexpr size_t BlockHeaderSize = 8;

    explicit ZvHeapManagerClass(uint8_t category = 0) : ZvMemoryWatchClass(category) {}
    ~ZvHeapManagerClass() override;

    // A node: header, then data.
    uint8_t* NewRecord();
    uint8_t* DataOf(uint8_t* node) const { return node ? node + nodeHeaderSize_ : nullptr; }
    virtual void Clear();

    size_t RecordSize() const { return recordSize_; }
    size_t NodeHeaderSize() const { return nodeHeaderSize_; }
    int32_t LiveCount() const { return liveCount_; }
    int32_t BlockCount() const { return blockCount_; }

protected:
    // Slots round up to 8 so that every record's doubles and pointers stay aligned.
    void SetSizes(size_t nodeHeaderSize, size_t recordSize);
    int32_t liveCount_ = 0;

private:
    size_t recordSize_ = 0;
    size_t nodeHeaderSize_ = 0;
    uint8_t* currentBlock_ = nullptr;
    int32_t usedInBlock_ = 0;
    int32_t blockCount_ = 0;
};
