#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

namespace platform {
// Move count bytes through a file descriptor, retrying short moves; answer the
// number moved, fewer at the end or on an error.
int64_t ReadFully(int fd, void* buffer, int64_t count);
int64_t WriteFully(int fd, const void* buffer, int64_t count);
} // namespace platform

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Byte streams in the shape the scene code uses them: read, write, seek, size.
class TStream {
public:
    virtual ~TStream() = default;
    // Answer the number of bytes moved, fewer at the end.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Raise EStreamError when fewer bytes move than asked.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(bytes.begin(), bytes.end()) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t newSize) override;

    const uint8_t* Memory() const { return data_.data(); }
    std::string AsString() const { return std::string(data_.begin(), data_.end()); }
    void Clear() {
        data_.clear();
        pos_ = 0;
    }
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

// A file opened for reading, or created (truncated) for writing.
class TFileStream : public TStream {
public:
    enum Mode { fmOpenRead, fmCreate, fmOpenReadWrite };
    TFileStream(const std::string& path, Mode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int Handle() const { return fd_; }

private:
    int fd_ = -1;
};
