#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/archive/ZipHuffman.h"
#include "platform/Stream.h"

// Result codes shared by the member decoders and the extractor.
enum : int32_t {
    kZipOk = 0,
    kZipCrcError = -1,
    kZipWriteError = -2,
    kZipReadError = -3,
    kZipCorrupt = -4,
    kZipAborted = -5,
    kZipUnsupported = -6,
    kZipEncrypted = -7,
    kZipInUse = -8,
    kZipBadDirectory = -9,
    kZipNoMoreItems = -10,
    kZipFileError = -11,
    kZipNotZip = -12,
    kZipRefused = -13,
    kZipCantOpen = -14,
    kZipSerious = -100,
    kZipMissingParameter = -500,
};

// Sizes whose real values follow the data.
constexpr int64_t kZipUnknownSize = 2147483647;

// Decodes one member's data from an input stream positioned at it, writing the
// bytes to an output stream and keeping their CRC-32.
class TZipDecoder {
public:
    TZipDecoder(TStream& input, TStream& output);

    // Member settings, set before decoding.
    uint16_t Flags = 0;
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    // Limits against hostile archives: bytes written, and bytes written per byte read.
    int64_t MaxOutput = INT64_MAX;
    int64_t MaxRatio = 0; // 0 = no limit
    // Progress: called when the percentage changes; setting it to -1 aborts.
    std::function<void(int32_t& percent)> OnProgress;
    // Checked when the percentage changes, as the progress receiver is.
    const std::atomic<bool>* Cancel = nullptr;
    // Called after every piece written, with its size.
    std::function<void(int64_t bytes)> OnWrite;

    int32_t ZipDecodeStored();
    int32_t ZipDecodeShrunk();
    int32_t ZipDecodeImploded();
    // 0, a negative code, or 1 for the two header faults of dynamic blocks.
    int32_t ZipDecodeDeflated();

    // After the data of a member whose sizes follow it: the CRC-32 of the data
    // descriptor, skipping its optional signature. False when the input ended.
    bool ReadDescriptorCrc(uint32_t& crc);

    // Which limit refused the member, after a result of -13.
    const std::string& Refusal() const { return refusal_; }

    uint32_t Crc() const { return ~crcReg_; }
    int64_t BytesWritten() const { return written_; }
    int64_t BytesRead() const { return bytesRead_; }
    int32_t LastPercent() const { return lastPercent_; }

private:
    static constexpr size_t kInSize = 4096;
    static constexpr size_t kWindow = 32768;
    static constexpr size_t kOutSize = 2 * kWindow + 1024;

    bool ZipReadBlock();
    void UpdateProgress();
    bool Refill();
    bool SlowRefill();
    uint32_t Bits(unsigned n) const { return static_cast<uint32_t>(bitBuf_ & ((uint64_t(1) << n) - 1)); }
    bool ZipNeedBits(unsigned n);
    void ZipDropBits(unsigned n) {
        bitBuf_ >>= n;
        bitCount_ -= n;
    }
    int32_t ZipFlushWindow(size_t count);
    int32_t FlushFull();
    int32_t FinishOutput();
    int32_t InputFailure() const { return abort_ ? kZipAborted : kZipReadError; }
    int32_t InflateStored();
    int32_t InflateCodes(const uint32_t* lit, int litBits, const uint32_t* dist, int distBits);
    int32_t ExplodeTree(zip_huffman::THuffmanTable& table, int count, int rootBits);
    int32_t PutBytes(const uint8_t* p, size_t n);

    TStream& input_;
    TStream& output_;

    uint8_t in_[kInSize + 8] = {};
    size_t inPos_ = 0, inEnd_ = 0;
    int64_t bytesRead_ = 0;
    bool endOfInput_ = false;
    bool abort_ = false;
    unsigned overrun_ = 0;

    uint64_t bitBuf_ = 0;
    unsigned bitCount_ = 0;

    std::vector<uint8_t> out_;
    size_t op_ = 0, wpos_ = 0;
    size_t chunk_ = kWindow;
    int64_t written_ = 0;
    uint32_t crcReg_ = 0xFFFFFFFFu;
    int32_t lastPercent_ = 0;
    std::string refusal_;
};
