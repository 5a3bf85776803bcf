#pragma once
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/archive/LZH.h"
#include "foundation/archive/LZR.h"
#include "foundation/archive/ZvStream.h"
#include "platform/Stream.h"

class ELzrw1Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TCompressMode { Good, Fast, Auto };
enum TNotifyActionType { _Export, _Get, _Put, _Compress, _Decompress, _Guessing, _GuessGood, _GuessFast, _Done };

// The compressed-file container: "WRZL" with LZRW1/KH blocks, or "!HZL" with
// one LZH stream, each after the uncompressed size.
class TZvCompress {
public:
    static constexpr uint32_t kLzrw1Id = 0x4C5A5257;
    static constexpr uint32_t kLzhId = 0x4C5A4821;
    static constexpr int64_t kBlockSize = 32768;
    static constexpr int64_t kBufferSize = 32784;

    TZvCompress();

    // Scoped to the container: the plug-in interfaces have an event type of the same name.
    using TNotifyEvent = std::function<void(TNotifyActionType action, int32_t percentDone)>;
    TNotifyEvent OnNotify;
    bool UseStream = false;
    std::string InputFile, OutputFile;
    TCompressMode CompressMode = TCompressMode::Good;
    int32_t Threshold = 40;
    TStream* InputStream = nullptr;  // not owned
    TStream* OutputStream = nullptr; // not owned
    // Decompress refuses an uncompressed size above this, before expanding anything; unlike a coding
    // failure, that refusal reaches the caller in stream mode too.
    int64_t MaxOutputBytes = INT64_MAX;
    // Why the last operation ended quietly in stream mode; empty when it did not.
    std::string QuietFailure;

    // A compressed scene or section list expanded in stream mode, in into out, when it declares at most
    // maxBytes; any failure raises its message, so that a short scene is never read as a whole one.
    static void ExpandScene(TStream& in, TStream& out, int64_t maxBytes, TNotifyEvent notify = {});

    // Answer the number of bytes written.
    int64_t Compress();
    int64_t Decompress();
    TCompressMode Advise();

private:
    void Notify(TNotifyActionType action, int32_t percent);
    int32_t Percent() const;
    void NotifyIfChanged(TNotifyActionType action);
    void AllocateBuffers(const char* failure);
    void OpenForCoding(bool compressing);
    void CloseAll();
    // File mode: gives the output its name; a failure is a write failure.
    void CommitOutput();
    void ReadExactly(void* buffer, int64_t count, const std::string& suffix);
    void WriteExactly(const void* buffer, int64_t count);
    int64_t ReadSome(void* buffer, int64_t count, const std::string& suffix);
    [[noreturn]] void FailRead(const std::string& suffix);
    int64_t CodingFailed(const std::exception_ptr& failure);
    // The LZH coder's byte reader and writer over the two buffers.
    int LzhRead(uint8_t& b);
    void LzhWrite(uint8_t b);

    std::unique_ptr<TLZR> lzr_;
    std::unique_ptr<TLZH> lzh_;
    std::vector<uint8_t> inBuf_, outBuf_;
    std::unique_ptr<TStream> inFile_;
    // File mode writes under a temporary name, renamed only when coding succeeded.
    std::unique_ptr<TZvReplacingFileStream> outFile_;
    TStream* in_ = nullptr;
    TStream* out_ = nullptr;
    int64_t bytesRead_ = 0, bytesWritten_ = 0, inputSize_ = 0;
    int32_t lastPercent_ = 0;
    int64_t lzhInPos_ = 0, lzhInEnd_ = 0, lzhOutFill_ = 0;
};
