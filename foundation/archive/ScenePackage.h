#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "platform/Download.h"

// The text the control shows when the package could not be fetched.
inline constexpr const char* kDownloadFailedText = "It failed to download rd data.";

enum class TScenePackageStatus {
    Ready,            // unpacked; SceneFile names the scene to open
    DownloadFailed,   // show kDownloadFailedText
    NothingExtracted, // fetched, but no member came out: open nothing, say why (Detail)
};

struct TScenePackageResult {
    TScenePackageStatus Status = TScenePackageStatus::DownloadFailed;
    // The opening's own folder in the work folder, holding the package and its members; the caller
    // owns it (TScenePackageFolder) once Ready. Empty otherwise: a failed opening leaves nothing.
    std::string Folder;
    // The opening folder's "<DataFile base>.rd"; it need not exist (the opener says so).
    std::string SceneFile;
    // The package as downloaded into the work folder.
    std::string PackageFile;
    // Bytes of the package as they came over the wire.
    int64_t Received = 0;
    // Members extracted (folders count too), or the extractor's negative code.
    int32_t Extracted = 0;
    // Why it failed, for the diagnostic output and the status bar; empty when Ready.
    std::string Detail;
};

// A folder removed with all it holds when its owner goes.
class TScenePackageFolder {
public:
    TScenePackageFolder() = default;
    explicit TScenePackageFolder(std::string path) : path_(std::move(path)) {}
    TScenePackageFolder(TScenePackageFolder&& other) noexcept : path_(other.Release()) {}
    TScenePackageFolder& operator=(TScenePackageFolder&& other) noexcept;
    ~TScenePackageFolder();
    const std::string& Path() const { return path_; }
    // Gives the folder up without removing it.
    std::string Release() { return std::exchange(path_, {}); }

private:
    std::string path_;
};

// The package's address as a user gives it: the data address followed by the data file, percent-encoded
// where an address needs it.
std::string ScenePackageAddress(const std::string& dataUrl, const std::string& dataFile);
// True for "scheme://..." (a local path never is one).
bool IsScenePackageAddress(const std::string& text);
// Splits an address at its last "/" into the data address (up to and with the "/") and the data
// file (percent-decoded): the inverse of ScenePackageAddress for a data address ending in "/".
void SplitScenePackageAddress(const std::string& address, std::string& dataUrl, std::string& dataFile);

// A file name with no folder part: not empty, not "." or "..", no '/', '\\' or NUL.
bool IsBareFileName(const std::string& name);

// The control's activation up to opening the scene: downloads dataUrl followed
// directly by dataFile (percent-encoded where an address needs it) into a new
// folder of this opening's own in the work folder (Result.Folder), under the
// name dataFile, then extracts every member of it into that folder. A dataFile
// that is not a bare file name is a failed download. Members are unpacked aside
// first and moved into place only when every one of them came out whole; a
// failure removes the opening's folder. The download's size cap is the setting
// unless options.MaxBytes is given. Never throws for bad input.
TScenePackageResult FetchScenePackage(const std::string& dataUrl, const std::string& dataFile,
                                      const platform::TDownloadOptions& options = {});

// A package fetched (FetchScenePackage) on a thread of its own, so that the thread that starts it stays
// free to answer the user. The figures and the cancel flag are all that the two threads share.
class TScenePackageFetch {
public:
    // Starts at once. Fill the options' limits (platform::FillDownloadLimits) on the caller's thread
    // first, or the fetch reads the settings file on its own; OnProgress and Cancel are the fetch's own.
    TScenePackageFetch(std::string dataUrl, std::string dataFile, platform::TDownloadOptions options);
    // Cancels and waits: nothing of the fetch outlives it, nor does the folder of a result not taken.
    ~TScenePackageFetch();
    TScenePackageFetch(const TScenePackageFetch&) = delete;
    TScenePackageFetch& operator=(const TScenePackageFetch&) = delete;

    // From any thread; the fetch ends within a tenth of a second and fails as cancelled.
    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }
    bool Done() const { return done_; }
    // The download's bytes so far and the total the server declared (0 while unknown).
    int64_t Received() const { return received_; }
    int64_t Expected() const { return expected_; }
    // Waits for the end and hands the result over (once; the caller then owns a Ready result's folder).
    TScenePackageResult Result();

private:
    std::atomic<bool> cancel_{false}, done_{false};
    std::atomic<int64_t> received_{0}, expected_{0};
    // Written by the worker only, read only once it has been joined.
    TScenePackageResult result_;
    bool taken_ = false;
    std::thread worker_;
};

// The package as the user named it: its address, or for a file address the local path it stands for.
std::string ScenePackageShownName(const std::string& dataUrl, const std::string& dataFile);

// The download's status-bar text: "Progress :", the bytes, "ProgressMax : " and
// the total, run together.
std::string DownloadProgressText(int64_t progress, int64_t progressMax);
