#pragma once
#include <atomic>
#include <cstdint>
#include <string>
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

// The download's status-bar text: "Progress :", the bytes, "ProgressMax : " and
// the total, run together.
std::string DownloadProgressText(int64_t progress, int64_t progressMax);
