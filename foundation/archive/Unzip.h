#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/archive/ZipDecoder.h"
#include "platform/Stream.h"

// What the report and question callbacks are shown of a member.
struct ReportRec {
    std::string FileName;
    int32_t Time = 0;
    int64_t Size = 0;
    int64_t CompressedSize = 0;
    int32_t Attributes = 0;
    uint16_t Method = 0;
    uint8_t Ratio = 0;
    int32_t Status = 0;
    bool IsDirectory = false;
};
using pReportRec = ReportRec*;

// The callback's user data is whatever the closure captures.
using TUnzipReport = std::function<void(int32_t Retcode, pReportRec Rec)>;
using TUnzipQuestion = std::function<bool(pReportRec Rec)>;
// Called when a member's percentage changes; setting it to -1 aborts.
using TUnzipProgress = std::function<void(int32_t& percent)>;

// Report codes besides the result codes of ZipDecoder.h.
enum : int32_t {
    kUnzipBegin = -1000,
    kUnzipContinue = -1001,
    kUnzipCompleted = -1002,
    kUnzipFailure = -1003,
    kUnzipNewZip = -1004,
    kUnzipZipDone = -1005,
};

// Limits against hostile packages, checked against the central directory
// before anything is written and again while members are written. A package
// or member over a limit is refused (-13); UnzipRefusal and the debug output name the rule.
struct TUnzipLimits {
    int64_t MaxMembers = 65536;
    int64_t MaxTotalSize = int64_t(4) << 30;
    int64_t MaxRatio = 1100; // bytes written per compressed byte read
};
TUnzipLimits GetUnzipLimits();
void SetUnzipLimits(const TUnzipLimits& limits);

// The central directory, walked entry by entry.
struct ZipDirectory {
    std::unique_ptr<TFileStream> File;
    std::string Directory;
    int64_t DirectoryOffset = 0; // where the central directory starts in the file
    size_t Position = 0;
    int32_t Time = 0;
    int64_t UncompressedSize = 0;
    int64_t CompressedSize = 0;
    uint32_t Crc = 0;
    int64_t LocalHeaderOffset = 0;
    std::string Name; // '/' separates folders
    uint16_t Method = 0;
    uint16_t Flags = 0;
    int32_t Attributes = 0;
};

bool IsZipFile(const std::string& Name);
bool MatchesFileSpec(const std::string& Spec, const std::string& Name);
int32_t OpenZipDirectory(const std::string& Name, ZipDirectory& Walker);
int32_t NextZipEntry(ZipDirectory& Walker);
void CloseZipDirectory(ZipDirectory& Walker);
bool SetNoRecurse(bool Value);

// Sizes the central directory gives for a member whose local header defers
// them to a data descriptor.
struct TZipKnownSizes {
    int64_t CompressedSize = -1;
    int64_t UncompressedSize = -1;
    int32_t Attributes = 0;
};

// Extracts one member. Files go below TargetDirectory under the member's own
// name (checked; refused names give -13); with a TargetStream the bytes are
// appended to it instead. A member that would write more than MaxBytes (or
// than is left of the total limit) is refused (-13) before those bytes are
// written. Answers 0 or a negative code.
int32_t UnzipMember(const std::string& ZipFile, const std::string& TargetDirectory,
                    const std::string& MemberName, int64_t LocalHeaderOffset,
                    const TUnzipProgress& Progress = {}, const std::atomic<bool>* Cancel = nullptr,
                    TStream* TargetStream = nullptr, const TZipKnownSizes* Known = nullptr,
                    int64_t MaxBytes = INT64_MAX);

// Extracts every member matching FileSpec. Answers the number of members
// handled when all of them were, else the code of the first failure.
int32_t UnzipMatching(const std::string& ZipFile, const std::string& TargetDirectory,
                      const std::string& FileSpec, const TUnzipQuestion& Question, const TUnzipReport& Report,
                      TStream* TargetStream, const std::atomic<bool>* Cancel = nullptr);
int32_t UnzipWithGlobalCallbacks(const std::string& ZipFile, const std::string& TargetDirectory,
                                 const std::string& FileSpec);
int32_t ViewZipEntries(const std::string& ZipFile, const std::string& FileSpec, const TUnzipReport& Report);
int64_t ZipContentSizes(const std::string& ZipFile, int64_t& CompressedTotal);

// Splits a member name into safe path components below the target folder:
// '\' becomes '/'; absolute names, drive prefixes, "..", empty components and
// control characters are refused (false).
bool SafeMemberPath(const std::string& Name, std::string& Clean, bool& IsFolder);

// Why the last extraction on this thread was refused (-13), as a sentence naming the member or the
// package and the rule; empty when it was not refused.
std::string UnzipRefusal();
