/*
 * Carries a member's data from the input stream through a bit buffer and an output window to the
 * output stream, for the decoding methods built on it. Refill tops up bitBuf_ from in_, and
 * ZipReadBlock loads in_ and checks for an abort. Decoded bytes gather between wpos_ and op_ until
 * ZipFlushWindow tests the limits, writes them and updates the CRC. Decoders that append at op_
 * must end with FinishOutput, or the last partial chunk is never written. Stored members bypass
 * the bit buffer.
 */
#include "foundation/archive/ZipDecoder.h"

#include <algorithm>
#include <cstring>

#include "foundation/archive/Crc32.h"

TZipDecoder::TZipDecoder(TStream& input, TStream& output) : input_(input), output_(output), out_(kOutSize) {}

// The percentage counts bytes read in, not bytes decoded, hence the cap at 100. Cancel is looked
// at only once the percentage has changed.
void TZipDecoder::UpdateProgress() {
    if (CompressedSize <= 0) return;
    int32_t pct = static_cast<int32_t>(std::min<int64_t>(100, bytesRead_ * 100 / CompressedSize));
    if (pct == lastPercent_) return;
    lastPercent_ = pct;
    if (OnProgress) {
        int32_t p = pct;
        OnProgress(p);
        if (p == -1) abort_ = true;
    }
    if (Cancel && Cancel->load(std::memory_order_relaxed)) abort_ = true;
}

bool TZipDecoder::ZipReadBlock() {
    if (endOfInput_ || abort_) return false;
    if (bytesRead_ > CompressedSize + 2) {
        endOfInput_ = true;
        return false;
    }
    UpdateProgress();
    if (abort_) return false;
    int64_t n = input_.Read(in_, static_cast<int64_t>(kInSize));
    if (n <= 0) {
        endOfInput_ = true;
        return false;
    }
    bytesRead_ += n;
    inPos_ = 0;
    inEnd_ = static_cast<size_t>(n);
    return true;
}

bool TZipDecoder::Refill() {
    if (inEnd_ - inPos_ >= 8) {
        uint64_t w;
        std::memcpy(&w, in_ + inPos_, 8);
        // The bits above bitCount_ already hold these same bytes, so OR is safe.
        bitBuf_ |= w << bitCount_;
        // Takes as many whole bytes as keep the count at 63 or below: with 13 bits held, k is 6
        // and the count becomes 61.
        unsigned k = (63 - bitCount_) >> 3;
        inPos_ += k;
        bitCount_ += 8 * k;
        return true;
    }
    return SlowRefill();
}

bool TZipDecoder::SlowRefill() {
    // The empty case is separate because shifting a 64-bit value by 64 is undefined.
    bitBuf_ &= bitCount_ ? (~uint64_t(0) >> (64 - bitCount_)) : 0;
    while (bitCount_ <= 56) {
        if (inPos_ == inEnd_ && !ZipReadBlock()) {
            // Past the end the stream reads as zero bits; a decoder that really
            // uses them is caught by the overrun count.
            if (abort_ || ++overrun_ > 16) return false;
            bitCount_ += 8;
            continue;
        }
        bitBuf_ |= uint64_t(in_[inPos_++]) << bitCount_;
        bitCount_ += 8;
    }
    return true;
}

bool TZipDecoder::ZipNeedBits(unsigned n) { return bitCount_ >= n || Refill(); }

int32_t TZipDecoder::ZipFlushWindow(size_t count) {
    if (count == 0) return kZipOk;
    const uint8_t* p = out_.data() + wpos_;
    int64_t after = written_ + static_cast<int64_t>(count);
    if (after > MaxOutput) {
        refusal_ =
            "it would write more than the " + std::to_string(MaxOutput) + " bytes left of the total limit";
        return kZipRefused;
    }
    // One window of slack keeps short, very repetitive data from being refused: at a ratio of 1100
    // with 100 bytes read, 142768 bytes may be written.
    if (MaxRatio > 0 && after > MaxRatio * std::max<int64_t>(bytesRead_, 1) + int64_t(kWindow)) {
        refusal_ = "it writes more than " + std::to_string(MaxRatio) + " bytes per compressed byte";
        return kZipRefused;
    }
    if (output_.Write(p, static_cast<int64_t>(count)) != static_cast<int64_t>(count)) return kZipWriteError;
    crcReg_ = ZipCrc32Update(crcReg_, p, count);
    written_ = after;
    wpos_ += count;
    if (OnWrite) OnWrite(static_cast<int64_t>(count));
    return kZipOk;
}

int32_t TZipDecoder::FlushFull() {
    while (op_ - wpos_ >= chunk_)
        if (int32_t r = ZipFlushWindow(chunk_)) return r;
    if (op_ > kWindow) {
        // Keep the last window of output as history for the copies that follow.
        size_t delta = op_ - kWindow;
        std::memmove(out_.data(), out_.data() + delta, kWindow);
        op_ = kWindow;
        // Fewer than chunk_ bytes are pending here, so this cannot underflow: op_ 65636 and wpos_
        // 65536 become 32768 and 32668.
        wpos_ -= delta;
    }
    return kZipOk;
}

int32_t TZipDecoder::FinishOutput() {
    while (op_ - wpos_ >= chunk_)
        if (int32_t r = ZipFlushWindow(chunk_)) return r;
    return ZipFlushWindow(op_ - wpos_);
}

int32_t TZipDecoder::ZipDecodeStored() {
    int64_t left = CompressedSize;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, kWindow));
        int64_t got = input_.Read(out_.data(), static_cast<int64_t>(n));
        if (got != static_cast<int64_t>(n)) return kZipReadError;
        bytesRead_ += got;
        left -= got;
        // Each piece overwrites the start of the window, as stored data needs no history.
        wpos_ = 0;
        op_ = n;
        if (int32_t r = ZipFlushWindow(n)) return r;
        UpdateProgress();
        if (abort_) return kZipAborted;
    }
    op_ = wpos_ = 0;
    return kZipOk;
}

bool TZipDecoder::ReadDescriptorCrc(uint32_t& crc) {
    ZipDropBits(bitCount_ & 7);
    auto next32 = [this](uint32_t& v) {
        if (!ZipNeedBits(32)) return false;
        v = Bits(32);
        ZipDropBits(32);
        // Padding enters last, so holding fewer bits than were padded means that part of the value
        // was padding.
        return overrun_ * 8 <= bitCount_;
    };
    uint32_t v = 0;
    if (!next32(v)) return false;
    if (v == 0x08074B50u && !next32(v)) return false;
    crc = v;
    return true;
}
