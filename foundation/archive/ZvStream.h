#pragma once
#include <cstdint>
#include <string>

#include "platform/Stream.h"

// The system's own small stream family: line reading and end test on top of
// the common stream operations.
class TZvStream : public TStream {
public:
    int64_t GetPosition() { return Position(); }
    void SetPosition(int64_t pos) { TStream::SetPosition(pos); }
    int64_t GetSize() { return Size(); }
    // Reads one line ended by a carriage return; a line feed at the start is
    // dropped. At most 1,000 characters: the rest follows as the next line.
    void ReadLine(std::string& Line);
    // The end test (EOF is a C macro).
    bool IsEOF() { return GetPosition() >= GetSize(); }
};

// A stream over an operating-system file handle that it does not own.
class TZvHandleStream : public TZvStream {
public:
    explicit TZvHandleStream(int Handle) : handle_(Handle) {}
    // Answers 0 instead of failing.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int Handle() const { return handle_; }

protected:
    // Mode 65535 creates (or truncates) the file; any other mode opens it
    // with that access (0 read, 1 write, 2 read and write).
    TZvHandleStream(const std::string& FileName, uint32_t Mode);
    int handle_ = -1;
};

// A file opened by name, closed when the stream is destroyed.
class TZvFileStream : public TZvHandleStream {
public:
    static constexpr uint32_t fmCreate = 65535;
    TZvFileStream(const std::string& FileName, uint32_t Mode) : TZvHandleStream(FileName, Mode) {}
    ~TZvFileStream() override;
    TZvFileStream(const TZvFileStream&) = delete;
    TZvFileStream& operator=(const TZvFileStream&) = delete;
};

// A new file written under a temporary name in the folder of its final name:
// Commit renames it into place. Destroyed without a Commit it leaves nothing
// behind, and a file already there under the final name stays as it was.
class TZvReplacingFileStream : public TZvHandleStream {
public:
    // Raises EStreamError when no temporary file can be created there.
    explicit TZvReplacingFileStream(const std::string& FileName);
    ~TZvReplacingFileStream() override;
    TZvReplacingFileStream(const TZvReplacingFileStream&) = delete;
    TZvReplacingFileStream& operator=(const TZvReplacingFileStream&) = delete;
    // Closes the file and gives it its final name; raises EStreamError when that fails.
    void Commit();
    const std::string& TemporaryName() const { return temporary_; }

private:
    std::string final_, temporary_;
};
