#pragma once
#include <atomic>
#include <cstdint>
#include <string>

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
    // The work folder's "<DataFile base>.rd"; it need not exist (the opener says so).
    std::string SceneFile;
    // The package as downloaded into the work folder.
    std::string PackageFile;
    // Members extracted (folders count too), or the extractor's negative code.
    int32_t Extracted = 0;
    // Why it failed, for the diagnostic output and the status bar; empty when Ready.
    std::string Detail;
};

// A file name with no folder part: not empty, not "." or "..", no '/', '\\' or NUL.
bool IsBareFileName(const std::string& name);

// The control's activation up to opening the scene: downloads dataUrl followed
// directly by dataFile (percent-encoded where an address needs it) into the
// work folder under the name dataFile, then
// extracts every member of it into the work folder. A dataFile that is not a
// bare file name is a failed download. Members are unpacked into a private
// folder of the work folder first and moved into place only when every one of
// them came out whole, so a failure leaves the work folder as it was (besides
// a package that downloaded completely). The download's size cap is the
// setting unless options.MaxBytes is given. Never throws for bad input.
TScenePackageResult FetchScenePackage(const std::string& dataUrl, const std::string& dataFile,
                                      const platform::TDownloadOptions& options = {});

// The download's status-bar text: "Progress :", the bytes, "ProgressMax : " and
// the total, run together.
std::string DownloadProgressText(int64_t progress, int64_t progressMax);
