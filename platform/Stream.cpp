/*
 * Offers byte streams over memory and over POSIX file descriptors. The shared helpers for size,
 * exact reads and writes, and copying are built on each stream's own Read, Write and Seek, which
 * work from a current position. Read and Write report a short count, while ReadBuffer and
 * WriteBuffer turn one into EStreamError.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Measures by seeking to the end and then back, so the position is moved for a moment and must not
// be used by another thread meanwhile.
int64_t TStream::Size() {
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 means the whole source from its start; any other count copies from the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Copies in pieces of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928.
    std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek allows a position past the end, where nothing can be read.
    if (count <= 0 || pos_ >= Size()) return 0;
    int64_t n = std::min<int64_t>(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Writing past the end also fills the gap: with 4 bytes held and the position at 10, writing 2
    // bytes makes the size 12.
    if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
    // Shrinking pulls the position back to the new end; growing leaves it alone.
    pos_ = std::min(pos_, Size());
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    // Opened before data_ is touched, so a file that cannot be opened leaves the present contents
    // as they were.
    TFileStream f(path, TFileStream::fmOpenRead);
    int64_t n = f.Size();
    data_.resize(static_cast<size_t>(n));
    f.ReadBuffer(data_.data(), n);
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    TFileStream f(path, TFileStream::fmCreate);
    f.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

TFileStream::TFileStream(const std::string& path, Mode mode) {
    // Only fmCreate makes a missing file, and it empties an existing one; the remaining mode opens
    // an existing file for reading and writing.
    int flags = mode == fmOpenRead ? O_RDONLY : mode == fmCreate ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDWR;
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EStreamError((mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + path + "\". " +
                           std::strerror(errno));
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t platform::ReadFully(int fd, void* buffer, int64_t count) {
    int64_t total = 0;
    auto* p = static_cast<char*>(buffer);
    // One read may deliver less than asked, so it repeats until count is reached, the file ends or
    // an error occurs; a read interrupted by a signal is retried. An error shows only as a short
    // total.
    while (total < count) {
        ssize_t n = ::read(fd, p + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

int64_t platform::WriteFully(int fd, const void* buffer, int64_t count) {
    int64_t total = 0;
    auto* p = static_cast<const char*>(buffer);
    while (total < count) {
        // Continues after a partial write: if 60 of 100 bytes were taken, the next call offers the
        // 40 from p + 60.
        ssize_t n = ::write(fd, p + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

int64_t TFileStream::Read(void* buffer, int64_t count) { return platform::ReadFully(fd_, buffer, count); }

int64_t TFileStream::Write(const void* buffer, int64_t count) { return platform::WriteFully(fd_, buffer, count); }

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, offset, whence);
    // A failed seek answers -1, whereas TMemoryStream stops at 0 for a target before the start.
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize) {
    // Leaves the file position where it was, even past a new, shorter end.
    if (::ftruncate(fd_, newSize) != 0) throw EStreamError("Stream size cannot be changed");
}
