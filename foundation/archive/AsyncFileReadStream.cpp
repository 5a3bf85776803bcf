/*
 * Serves a regular file from one buffer, which NextBuffer refills at the next file offset. The
 * constructor loads the first piece; Read copies from it and refills as it empties. Once the data
 * ends, endOfData_ makes later reads answer 0. The size is taken once, at opening, so bytes
 * appended later are not read.
 */
#include "foundation/archive/AsyncFileReadStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TZvAsyncFileReadStream::TZvAsyncFileReadStream(const std::string& FileName) {
    fd_ = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) fileSize_ = st.st_size;
    if (fileSize_ == 0) {
        // A file that cannot be opened reads as empty.
        endOfData_ = true;
        return;
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer_.resize(static_cast<size_t>(kBufferSize));
    // Pretends that a piece before the file was used up, so that NextBuffer starts at -1048576 +
    // 1048576 = 0.
    bufferOffset_ = -kBufferSize;
    bufferBytes_ = kBufferSize;
    consumed_ = kBufferSize;
    if (!NextBuffer()) {
        bufferOffset_ = bufferBytes_ = consumed_ = 0;
        endOfData_ = true;
    }
}

TZvAsyncFileReadStream::~TZvAsyncFileReadStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool TZvAsyncFileReadStream::NextBuffer() {
    int64_t offset = bufferOffset_ + bufferBytes_;
    if (offset >= fileSize_) return false;
    // Keep the kernel reading up to 20 pieces ahead of the reader.
    int64_t ahead = std::min(fileSize_, offset + kReadAhead * kBufferSize);
    // Hints only what is new: in a large file the first call covers 0 to 20 MiB, the second just
    // 20 to 21 MiB.
    if (ahead > hintedTo_) {
        int64_t from = std::max(hintedTo_, offset);
        ::posix_fadvise(fd_, from, ahead - from, POSIX_FADV_WILLNEED);
        hintedTo_ = ahead;
    }
    int64_t got = 0;
    // pread may deliver less than asked, so loop until the piece is full: Read takes a short piece
    // for the last one.
    while (got < kBufferSize && offset + got < fileSize_) {
        ssize_t n = ::pread(fd_, buffer_.data() + got, static_cast<size_t>(kBufferSize - got), offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    // A read that fails ends the data at the buffer before.
    if (got <= 0) return false;
    bufferOffset_ = offset;
    bufferBytes_ = got;
    consumed_ = 0;
    return true;
}

int64_t TZvAsyncFileReadStream::Read(void* Buffer, int64_t Count) {
    if (endOfData_ || Count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t copied = 0;
    while (copied < Count) {
        // After a full piece only NextBuffer can tell whether more follows, as with a file of
        // exactly 1 MiB.
        if (consumed_ == bufferBytes_ && (bufferBytes_ < kBufferSize || !NextBuffer())) {
            endOfData_ = true;
            break;
        }
        int64_t n = std::min(bufferBytes_ - consumed_, Count - copied);
        std::memcpy(out + copied, buffer_.data() + consumed_, static_cast<size_t>(n));
        consumed_ += n;
        copied += n;
    }
    return copied;
}

int64_t TZvAsyncFileReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (Offset != 0 || Origin != TSeekOrigin::soCurrent || buffer_.empty()) throw EStreamError("can't seek!");
    return bufferOffset_ + consumed_;
}

int64_t TZvAsyncFileReadStream::Write(const void*, int64_t) { throw EStreamError("can't write!"); }
