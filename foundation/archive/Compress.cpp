/*
 * Codes a container made of a 4-byte id, the uncompressed size as four little-endian bytes, and
 * then either length-prefixed LZRW1/KH blocks or one LZH stream. Compress and Decompress take the
 * same path: allocate the buffers, open the streams, code, commit the output, close. All data
 * passes through inBuf_ and outBuf_, and the byte counters feed both the progress reports and the
 * final size check. Once the streams are open, failures go through CodingFailed, which decides
 * between an exception and a quiet end.
 */
#include "foundation/archive/Compress.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace compress_impl {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// A declared size beyond what the caller allows: a refusal of the input, not a coding failure.
class ESizeRefused : public ELzrw1Exception {
public:
    using ELzrw1Exception::ELzrw1Exception;
};
} // namespace compress_impl


TZvCompress::TZvCompress() : lzr_(std::make_unique<TLZR>()), lzh_(std::make_unique<TLZH>()) {}

void TZvCompress::Notify(TNotifyActionType action, int32_t percent) {
    if (OnNotify) OnNotify(action, percent);
}

// Rounds to the nearest whole percent: 32768 of 98304 bytes gives 33.
int32_t TZvCompress::Percent() const {
    // An empty input is complete from the start.
    if (inputSize_ <= 0) return 100;
    return static_cast<int32_t>(std::nearbyint(double(bytesRead_) * 100.0 / double(inputSize_)));
}

// Keeps the LZH path from repeating a percentage. lastPercent_ starts at 0, so an opening value of
// 0 is not reported.
void TZvCompress::NotifyIfChanged(TNotifyActionType action) {
    int32_t p = Percent();
    if (p == lastPercent_) return;
    lastPercent_ = p;
    Notify(action, p);
}

// The 16 bytes beyond kBlockSize leave room for block overhead: a stored block takes 32768 + 1
// bytes, and its length prefix 2 more, which makes 32771 of 32784.
void TZvCompress::AllocateBuffers(const char* failure) {
    try {
        inBuf_.assign(kBufferSize, 0);
        outBuf_.assign(kBufferSize, 0);
    } catch (const std::bad_alloc&) {
        throw ELzrw1Exception(failure);
    }
}

// Points in_ and out_ at the caller's streams or at files owned here, so the coding loops need not
// know the mode. A negative input size matters only when compressing, because that size goes into
// the header; decompression takes its size from the header instead.
void TZvCompress::OpenForCoding(bool compressing) {
    bytesRead_ = bytesWritten_ = 0;
    lastPercent_ = 0;
    if (UseStream) {
        if (!InputStream || InputStream->Position() < 0)
            throw ELzrw1Exception("Lzrw1 (de)compression : Failed to initialize input stream !");
        if (!OutputStream || OutputStream->Position() < 0)
            throw ELzrw1Exception("Lzrw1 (de)compression : Failed to initialize output stream !");
        inputSize_ = InputStream->Size();
        if (compressing && inputSize_ < 0)
            throw ELzrw1Exception("Lzrw1 compression : Failed to obtain the size of the input stream !");
        in_ = InputStream;
        out_ = OutputStream;
        return;
    }
    try {
        inFile_ = std::make_unique<TFileStream>(InputFile, TFileStream::fmOpenRead);
    } catch (const EStreamError&) {
        throw ELzrw1Exception("Lzrw1 (de)compression : Failed to open input file : " + InputFile);
    }
    inputSize_ = inFile_->Size();
    if (compressing && inputSize_ < 0)
        throw ELzrw1Exception("Lzrw1 compression : Failed to obtain the size of : " + InputFile);
    try {
        outFile_ = std::make_unique<TZvReplacingFileStream>(OutputFile);
    } catch (const EStreamError&) {
        inFile_.reset();
        throw ELzrw1Exception("Lzrw1 (de)compression : Failed to open output file : " + OutputFile);
    }
    in_ = inFile_.get();
    out_ = outFile_.get();
}

// Destroying outFile_ without a commit drops the unfinished output, so CommitOutput has to come
// first on success. The byte counters are left alone, which lets callers return bytesWritten_
// afterwards.
void TZvCompress::CloseAll() {
    inFile_.reset();
    outFile_.reset();
    in_ = out_ = nullptr;
    inBuf_ = {};
    outBuf_ = {};
}

void TZvCompress::FailRead(const std::string& suffix) {
    if (UseStream) throw ELzrw1Exception("Lzrw1 : Error reading from input stream !" + suffix);
    throw ELzrw1Exception("Lzrw1 : Error reading from input file : " + InputFile + suffix);
}

// A short read is not an error here, since both coders use it to find the end of the input; only a
// negative result fails.
int64_t TZvCompress::ReadSome(void* buffer, int64_t count, const std::string& suffix) {
    int64_t n = in_->Read(buffer, count);
    if (n < 0) FailRead(suffix);
    bytesRead_ += n;
    return n;
}

// Makes a single read and treats a short one as failure, so input cut off inside a header or block
// ends here.
void TZvCompress::ReadExactly(void* buffer, int64_t count, const std::string& suffix) {
    if (ReadSome(buffer, count, suffix) != count) FailRead(suffix);
}

// Only complete writes are counted. The total therefore includes the 8 header bytes after
// Compress, but only expanded data after Decompress, which is what allows the comparison with the
// declared size.
void TZvCompress::WriteExactly(const void* buffer, int64_t count) {
    if (count == 0) return;
    if (out_->Write(buffer, count) != count) {
        if (UseStream) throw ELzrw1Exception("Lzrw1 : Error writing to output stream !");
        throw ELzrw1Exception("Lzrw1 : Error writing to output file : " + OutputFile);
    }
    bytesWritten_ += count;
}

// Refills inBuf_ only when the last block is used up. An empty refill is the end of the input and
// is answered with 0.
int TZvCompress::LzhRead(uint8_t& b) {
    if (lzhInPos_ == lzhInEnd_) {
        lzhInEnd_ = ReadSome(inBuf_.data(), kBlockSize, " (LZH)");
        lzhInPos_ = 0;
        NotifyIfChanged(_Get);
        if (lzhInEnd_ == 0) return 0;
    }
    b = inBuf_[static_cast<size_t>(lzhInPos_++)];
    return 1;
}

// Flushes a full buffer only when another byte arrives, so between 1 and kBlockSize bytes are
// still waiting after the last call. Whoever runs the LZH coder must write out the remaining
// lzhOutFill_ bytes.
void TZvCompress::LzhWrite(uint8_t b) {
    if (lzhOutFill_ == kBlockSize) {
        WriteExactly(outBuf_.data(), lzhOutFill_);
        lzhOutFill_ = 0;
        NotifyIfChanged(_Put);
    }
    outBuf_[static_cast<size_t>(lzhOutFill_++)] = b;
}

void TZvCompress::CommitOutput() {
    if (!outFile_) return;
    try {
        outFile_->Commit();
    } catch (const EStreamError&) {
        throw ELzrw1Exception("Lzrw1 : Error writing to output file : " + OutputFile);
    }
}

int64_t TZvCompress::CodingFailed(const std::exception_ptr& failure) {
    // Stream mode ends quietly and the caller sees the short count; in file
    // mode the unfinished output goes with its temporary name.
    CloseAll();
    if (UseStream) {
        try {
            // An exception_ptr cannot be inspected directly; throwing it again is the way to reach
            // the message.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            QuietFailure = e.what();
        }
        return bytesWritten_;
    }
    std::rethrow_exception(failure);
}

int64_t TZvCompress::Decompress() {
    QuietFailure.clear();
    AllocateBuffers("Lzrw1 (de)compression : Failed to get memory for I/O buffers !");
    try {
        // A failure to open reaches the caller in both modes, unlike a coding failure, which
        // stream mode keeps in QuietFailure.
        OpenForCoding(false);
    } catch (...) {
        CloseAll();
        throw;
    }
    try {
        uint8_t head[4];
        ReadExactly(head, 4, "");
        uint32_t id = compress_impl::Le32(head);
        if (id != kLzrw1Id && id != kLzhId) {
            if (UseStream) throw ELzrw1Exception("Lzrw1 decompression : input stream contains no valid header !");
            throw ELzrw1Exception(InputFile + " : Lzrw1 decompression : this file has no valid header !");
        }
        ReadExactly(head, 4, "");
        // The size is read as signed, so 0xFFFFFFFF becomes -1. No byte count can equal a negative
        // size, and such a header ends in the mismatch errors below.
        const int64_t size = static_cast<int32_t>(compress_impl::Le32(head));
        if (size > MaxOutputBytes)
            throw compress_impl::ESizeRefused("Lzrw1 decompression : the uncompressed size of " + std::to_string(size) +
                                  " bytes is more than the " + std::to_string(MaxOutputBytes) + " allowed !");
        if (id == kLzrw1Id) {
            // A block that expands to less than kBlockSize marks the end; starting from the full
            // size makes the loop read at least one block.
            int64_t last = kBlockSize;
            while (last == kBlockSize) {
                uint8_t len[2];
                ReadExactly(len, 2, "");
                int64_t blockLen = len[0] | len[1] << 8;
                // The 16-bit length can say up to 65535, but inBuf_ holds only kBufferSize bytes.
                if (blockLen > kBufferSize)
                    throw ELzrw1Exception("Lzrw1 (decompression LZRW1/KH) : corrupt block !");
                ReadExactly(inBuf_.data(), blockLen, "");
                int32_t n = lzr_->DecompressBlock(inBuf_.data(), outBuf_.data(), static_cast<uint32_t>(blockLen),
                                                  static_cast<uint32_t>(kBlockSize));
                if (n < 0) throw ELzrw1Exception("Lzrw1 (decompression LZRW1/KH) : corrupt block !");
                // Blocks that would expand beyond the size the file declares are not written out:
                // a small file could otherwise fill the disk.
                if (n > size - bytesWritten_)
                    throw ELzrw1Exception(
                        "Lzrw1 (decompression LZRW1/KH) : Original and compressed sizes do not match !");
                WriteExactly(outBuf_.data(), n);
                last = n;
                Notify(_Decompress, Percent());
            }
            if (bytesWritten_ != size)
                throw ELzrw1Exception("Lzrw1 (decompression LZRW1/KH) : Original and compressed sizes do not match !");
        } else {
            // These positions survive from earlier use of the object and must be reset before the
            // reader and writer run.
            lzhInPos_ = lzhInEnd_ = lzhOutFill_ = 0;
            auto reader = [this](uint8_t& b) { return LzhRead(b); };
            auto writer = [this](uint8_t b) { LzhWrite(b); };
            lzh_->Decode(size, writer, reader);
            WriteExactly(outBuf_.data(), lzhOutFill_);
            // Decode can stop early on exhausted input, or overshoot when its last match crosses
            // the declared size; the comparison catches both.
            if (bytesWritten_ != size)
                throw ELzrw1Exception("Lzrw1 (LZH decompression) : Original and compressed sizes do not match !");
        }
        // Runs only after the size check, so a file that expanded wrongly never gets its final
        // name.
        CommitOutput();
    } catch (const compress_impl::ESizeRefused&) {
        // This handler must stand before the general one: ESizeRefused is also a std::exception,
        // and CodingFailed would turn it into a quiet end in stream mode.
        CloseAll();
        throw;
    } catch (const std::exception&) {
        return CodingFailed(std::current_exception());
    }
    CloseAll();
    Notify(_Done, 100);
    return bytesWritten_;
}

void TZvCompress::ExpandScene(TStream& in, TStream& out, int64_t maxBytes, TNotifyEvent notify) {
    TZvCompress expander;
    expander.OnNotify = std::move(notify);
    expander.UseStream = true;
    expander.InputStream = &in;
    expander.OutputStream = &out;
    expander.MaxOutputBytes = maxBytes;
    expander.Decompress();
    // Stream mode leaves only a message behind, so it is turned back into an exception here. By
    // then out may already hold data written before the failure.
    if (!expander.QuietFailure.empty()) throw ELzrw1Exception(expander.QuietFailure);
}

int64_t TZvCompress::Compress() {
    // Advise ends with CloseAll, which empties both buffers, so it has to run before they are
    // allocated.
    TCompressMode mode = CompressMode == TCompressMode::Auto ? Advise() : CompressMode;
    AllocateBuffers("Lzrw1 (de)compression : Failed to get memory for I/O buffers !");
    try {
        OpenForCoding(true);
    } catch (...) {
        CloseAll();
        throw;
    }
    try {
        uint8_t head[8];
        compress_impl::PutLe32(head, mode == TCompressMode::Fast ? kLzrw1Id : kLzhId);
        compress_impl::PutLe32(head + 4, static_cast<uint32_t>(inputSize_));
        WriteExactly(head, 8);
        if (mode == TCompressMode::Fast) {
            for (;;) {
                int64_t n = ReadSome(inBuf_.data(), kBlockSize, " (LZRW1/KH)");
                // The block is coded two bytes into outBuf_, so that its length can be put in
                // front and both go out in one write.
                uint32_t coded = lzr_->CompressBlock(inBuf_.data(), outBuf_.data() + 2, static_cast<uint32_t>(n));
                outBuf_[0] = static_cast<uint8_t>(coded);
                outBuf_[1] = static_cast<uint8_t>(coded >> 8);
                WriteExactly(outBuf_.data(), coded + 2);
                Notify(_Compress, Percent());
                // Input that is an exact multiple of the block size still needs a short block to
                // end it: 65536 bytes give two full blocks and then an empty one, coded as a
                // single byte.
                if (n < kBlockSize) break;
            }
        } else {
            lzhInPos_ = lzhInEnd_ = lzhOutFill_ = 0;
            auto reader = [this](uint8_t& b) { return LzhRead(b); };
            auto writer = [this](uint8_t b) { LzhWrite(b); };
            int64_t count = 0;
            lzh_->Encode(count, writer, reader);
            WriteExactly(outBuf_.data(), lzhOutFill_);
        }
        CommitOutput();
    } catch (const std::exception&) {
        return CodingFailed(std::current_exception());
    }
    CloseAll();
    Notify(_Done, 100);
    return bytesWritten_;
}

// Chooses a mode by trial: it codes two sample blocks with LZRW1/KH and answers Fast when they
// shrink far enough. Inputs under three blocks get Good without a trial.
TCompressMode TZvCompress::Advise() {
    Notify(_Guessing, 0);
    int64_t saved = -1;
    if (UseStream) {
        if (!InputStream) throw ELzrw1Exception("Lzrw1 edvise : can not initialize the input stream!");
        saved = InputStream->Position();
    }
    try {
        inBuf_.assign(kBufferSize, 0);
        outBuf_.assign(kBufferSize, 0);
    } catch (const std::bad_alloc&) {
        throw ELzrw1Exception("Lzrw1 advise : Error getting I/O buffers");
    }
    std::unique_ptr<TStream> file;
    TStream* in = InputStream;
    if (!UseStream) {
        try {
            file = std::make_unique<TFileStream>(InputFile, TFileStream::fmOpenRead);
        } catch (const EStreamError&) {
            CloseAll();
            throw ELzrw1Exception("Lzrw1 advise : can open input file : " + InputFile);
        }
        in = file.get();
    }
    int64_t size = in->Size();
    if (size < 0) {
        CloseAll();
        throw ELzrw1Exception(UseStream ? std::string("Lzrw1 advise : can not get size of inputstream !")
                                        : "Lzrw1 advise : can not get the size of : " + InputFile);
    }
    if (UseStream && in->Seek(0, TSeekOrigin::soBeginning) != 0) {
        CloseAll();
        throw ELzrw1Exception("Lzrw1 edvise : can not initialize the input stream!");
    }
    TCompressMode result = TCompressMode::Good;
    // From three blocks up, both samples are full and do not overlap. 98304 bytes give offsets
    // 32768 and 65536; 300000 bytes give 98304 and 196608.
    if (size >= 3 * kBlockSize) {
        int64_t total = 0, read = 0;
        for (int64_t at : {size / 3 / kBlockSize * kBlockSize, size * 2 / 3 / kBlockSize * kBlockSize}) {
            int64_t n = -1;
            if (in->Seek(at, TSeekOrigin::soBeginning) == at) n = in->Read(inBuf_.data(), kBlockSize);
            if (n != kBlockSize) {
                if (UseStream) in->SetPosition(saved);
                CloseAll();
                throw ELzrw1Exception(UseStream ? std::string("Lzrw1 advise : input stream read error !")
                                                : "Lzrw1 advise : read error on input file : " + InputFile);
            }
            read += n;
            total += lzr_->CompressBlock(inBuf_.data(), outBuf_.data(), static_cast<uint32_t>(n));
        }
        // With the default threshold of 40 and 65536 bytes sampled, the limit is 26214: a smaller
        // total selects Fast.
        result = total < read * Threshold / 100 ? TCompressMode::Fast : TCompressMode::Good;
    } else {
        CompressMode = TCompressMode::Good;
    }
    Notify(result == TCompressMode::Fast ? _GuessFast : _GuessGood, 0);
    // Compress reads from the stream's current position, so the sampling must not leave it moved.
    if (UseStream) in->SetPosition(saved);
    CloseAll();
    return result;
}
