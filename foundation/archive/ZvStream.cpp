/*
 * Implements the file streams: reading lines, plain access to an open handle, files opened by
 * name, and files that appear under their final name only once complete. TZvHandleStream passes
 * its operations to the system, and the classes derived from it add the closing of the handle. A
 * replacing stream writes to a temporary file until Commit closes and renames it; handle_ at -1
 * marks that nothing is left to clean up.
 */
#include "foundation/archive/ZvStream.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void TZvStream::ReadLine(std::string& Line) {
    Line.clear();
    uint8_t c = 0;
    if (IsEOF()) return;
    if (Read(&c, 1) != 1) return;
    // A line ends at the carriage return, so in a CR LF file the next call meets the line feed
    // first and drops it here.
    if (c != 10) Line += static_cast<char>(c);
    while (Line.size() < 1000 && Read(&c, 1) == 1) {
        if (c == 13) break;
        Line += static_cast<char>(c);
    }
}

TZvHandleStream::TZvHandleStream(const std::string& FileName, uint32_t Mode) {
    // Tested first, since 65535 & 3 is 3 and would open read-only below.
    if (Mode == TZvFileStream::fmCreate) {
        handle_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (handle_ < 0)
            throw EStreamError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
        return;
    }
    int access = (Mode & 3) == 1 ? O_WRONLY : (Mode & 3) == 2 ? O_RDWR : O_RDONLY;
    handle_ = ::open(FileName.c_str(), access | O_CLOEXEC);
    if (handle_ < 0) throw EStreamError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
}

int64_t TZvHandleStream::Read(void* Buffer, int64_t Count) { return platform::ReadFully(handle_, Buffer, Count); }

int64_t TZvHandleStream::Write(const void* Buffer, int64_t Count) {
    return platform::WriteFully(handle_, Buffer, Count);
}

int64_t TZvHandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(handle_, Offset, whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TZvHandleStream::SetSize(int64_t NewSize) {
    Seek(NewSize, TSeekOrigin::soBeginning);
    if (::ftruncate(handle_, NewSize) != 0) throw EStreamError(std::strerror(errno));
}

TZvFileStream::~TZvFileStream() {
    if (handle_ >= 0) ::close(handle_);
}

TZvReplacingFileStream::TZvReplacingFileStream(const std::string& FileName)
    : TZvHandleStream(-1), final_(FileName) {
    static std::atomic<uint32_t> serial{0};
    // A fresh name each time, never an existing file or link.
    for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
        temporary_ = FileName + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        handle_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try; other errors, such as a missing folder,
        // would repeat.
        if (handle_ < 0 && errno != EEXIST) break;
    }
    if (handle_ < 0) throw EStreamError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
}

TZvReplacingFileStream::~TZvReplacingFileStream() {
    if (handle_ < 0) return;
    ::close(handle_);
    ::unlink(temporary_.c_str());
}

void TZvReplacingFileStream::Commit() {
    if (handle_ < 0) throw EStreamError("Cannot create file \"" + final_ + "\". It is closed.");
    int failed = ::close(handle_);
    // Cleared even after a failed close, so that the destructor does not close the handle again or
    // remove the file.
    handle_ = -1;
    if (failed != 0 || std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        // Saved before unlink, which may change errno.
        std::string why = std::strerror(errno);
        ::unlink(temporary_.c_str());
        throw EStreamError("Cannot create file \"" + final_ + "\". " + why);
    }
}
