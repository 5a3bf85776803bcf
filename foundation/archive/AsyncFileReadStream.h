#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Stream.h"

// Reads a file front to back in 1 MiB pieces while the kernel is asked to
// read the next 20 MiB ahead. Forward only: it cannot seek or write.
class TZvAsyncFileReadStream : public TStream {
public:
    explicit TZvAsyncFileReadStream(const std::string& FileName);
    ~TZvAsyncFileReadStream() override;
    TZvAsyncFileReadStream(const TZvAsyncFileReadStream&) = delete;
    TZvAsyncFileReadStream& operator=(const TZvAsyncFileReadStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    // Only Seek(0, soCurrent) is served: the number of bytes delivered.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return fileSize_; }
    int64_t Write(const void* Buffer, int64_t Count) override;
    void SetSize(int64_t) override {}

    static constexpr int64_t kBufferSize = 1048576;
    static constexpr int64_t kReadAhead = 20;

private:
    bool NextBuffer();

    int fd_ = -1;
    int64_t fileSize_ = 0;
    int64_t bufferOffset_ = 0; // file offset of the current buffer
    int64_t bufferBytes_ = 0;
    int64_t consumed_ = 0;
    int64_t hintedTo_ = 0;
    bool endOfData_ = false;
    std::vector<uint8_t> buffer_;
};
