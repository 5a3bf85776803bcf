/*
 * Brings a scene package from its address to an unpacked folder on disk. The fetch downloads into
 * a fresh folder, unpacks into a staging folder inside it, checks for collisions and then moves
 * the members up beside the package. Two folder guards own these directories, so an early return
 * removes them, and a Ready result alone releases the outer one to the caller. The threaded class
 * runs the same sequence on a worker, shares atomics with it while it runs and reads the result
 * after joining. The other functions turn file names into percent-encoded addresses and back, or
 * into text for the user.
 */
#include "foundation/archive/ScenePackage.h"

#include <stdlib.h>
#include <strings.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/archive/Unzip.h"
#include "foundation/archive/ZvUnzip.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/DebugLog.h"

namespace fs = std::filesystem;

namespace {

// Whether moving the unpacked tree over the work folder would meet something
// the extractor itself could not have written through: a folder where a file
// goes, or anything but a real folder where a folder goes.
bool Blocked(const fs::path& from, const fs::path& to, std::string& what) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path dest = to / entry.path().filename();
        std::error_code missing;
        // The link itself is examined, so a link to a folder counts as something other than a
        // folder. The error-code overload lets a missing destination come back as a status instead
        // of an exception.
        const auto st = fs::symlink_status(dest, missing);
        const bool present = fs::exists(st);
        const bool folder = entry.is_directory();
        // A file over an existing file passes, because rename replaces it. A folder "a" over a
        // file "a", or a file "a" over a folder "a", is blocked.
        if (folder ? present && !fs::is_directory(st) : fs::is_directory(st)) {
            what = dest.string();
            return true;
        }
        if (folder && present && Blocked(entry.path(), dest, what)) return true;
    }
    return false;
}

// Merges where both sides have a real folder and otherwise renames, which moves a whole subtree at
// once. Blocked must have passed first, or a rename could fail with half the tree already moved.
// Merged source folders stay behind, empty, for the staging guard to remove.
void MoveInto(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path dest = to / entry.path().filename();
        if (entry.is_directory() && fs::is_directory(fs::symlink_status(dest)))
            MoveInto(entry.path(), dest);
        else
            fs::rename(entry.path(), dest);
    }
}

std::string WithSceneExtension(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/w/a.b/map" becomes "/w/a.b/map.rd", while
    // "/w/map.zip" becomes "/w/map.rd".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? file.substr(0, dot) : file) + ".rd";
}

// The data file is a file name: characters an address gives a meaning to (a blank, "#", "?", "%")
// go percent-encoded, so that the name reaches the server, or the file system, as it is.
std::string AddressOfFileName(const std::string& name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        // Without the unsigned cast, bytes above 127 could be negative and index outside the digit
        // table. A blank, 0x20, gives digits 2 and 0, so "a b" becomes "a%20b".
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string PercentDecoded(const std::string& text) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands. "%41" gives 4 * 16 + 1 = 65,
        // the letter "A".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skipping both digits keeps decoding to a single pass: "%2541" becomes "%41", not
            // "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Takes the result by value, so fields filled so far, such as PackageFile and Extracted, survive
// into the failure.
TScenePackageResult Failed(TScenePackageResult r, TScenePackageStatus status, const std::string& detail) {
    r.Status = status;
    r.Detail = detail;
    DebugLog(detail);
    return r;
}

} // namespace

std::string ScenePackageAddress(const std::string& dataUrl, const std::string& dataFile) {
    return dataUrl + AddressOfFileName(dataFile);
}

bool IsScenePackageAddress(const std::string& text) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

void SplitScenePackageAddress(const std::string& address, std::string& dataUrl, std::string& dataFile) {
    const size_t slash = address.rfind('/');
    // Text without a slash leaves the data address empty and is taken whole as the file name.
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    dataUrl = address.substr(0, cut);
    dataFile = PercentDecoded(address.substr(cut));
}

std::string ScenePackageShownName(const std::string& dataUrl, const std::string& dataFile) {
    constexpr std::string_view scheme = "file://";
    if (dataUrl.size() >= scheme.size() && strncasecmp(dataUrl.c_str(), scheme.data(), scheme.size()) == 0) {
        std::string folder = dataUrl.substr(scheme.size());
        // Nine characters go and the slash stays, so the rest begins with "/" like an address
        // without a host. With another host the text does not start with "/" and the full address
        // is shown instead.
        if (strncasecmp(folder.c_str(), "localhost/", 10) == 0) folder.erase(0, 9);
        if (!folder.empty() && folder[0] == '/') return PercentDecoded(folder) + dataFile;
    }
    return ScenePackageAddress(dataUrl, dataFile);
}

bool IsBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the search set; a plain C string would end before it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string DownloadProgressText(int64_t progress, int64_t progressMax) {
    return "Progress :" + std::to_string(progress) + "ProgressMax : " + std::to_string(progressMax);
}

TScenePackageResult FetchScenePackage(const std::string& dataUrl, const std::string& dataFile,
                                      const platform::TDownloadOptions& options) {
    TScenePackageResult r;
    if (!IsBareFileName(dataFile))
        return Failed(r, TScenePackageStatus::DownloadFailed,
                      "The data file \"" + dataFile + "\" is not a bare file name.");
    std::string shared;
    if (!GetWorkFolder(shared))
        return Failed(r, TScenePackageStatus::DownloadFailed, "There is no private work folder.");
    // Each opening has a folder of its own: two runs that open one package at once would otherwise
    // write the same partial file and unpack over each other.
    std::string work = shared + "/Package-XXXXXX";
    if (!mkdtemp(work.data()))
        return Failed(r, TScenePackageStatus::DownloadFailed,
                      "Cannot make a folder for the package in " + shared + ".");
    // From here on each return removes the folder, until Release at the end.
    TScenePackageFolder folder(work);
    r.PackageFile = work + "/" + dataFile;
    try {
        r.Received = platform::DownloadFile(dataUrl + AddressOfFileName(dataFile), r.PackageFile, options);
    } catch (const std::exception& e) {
        return Failed(r, TScenePackageStatus::DownloadFailed, e.what());
    }

    // Unpacked aside first, so that a package failing halfway leaves nothing behind.
    std::string pattern = work + "/.unpack-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return Failed(r, TScenePackageStatus::NothingExtracted,
                      "Cannot make a folder to unpack into in " + work + ".");
    // Staging lies inside the opening's folder, so the later renames stay within one file system.
    const TScenePackageFolder staging(pattern);
    r.Extracted = UnzipMatching(r.PackageFile, staging.Path(), "*.*", {}, {}, nullptr, options.Cancel);
    // The details speak of the package, never of its copy in the work folder: the user gave the one.
    if (r.Extracted == kZipRefused) return Failed(r, TScenePackageStatus::NothingExtracted, UnzipRefusal());
    if (r.Extracted == kZipNotZip)
        return Failed(r, TScenePackageStatus::NothingExtracted, "It is not a ZIP file.");
    if (r.Extracted == kZipAborted)
        return Failed(r, TScenePackageStatus::NothingExtracted, "The unpacking was cancelled.");
    // The general negative case comes after the codes that have a text of their own.
    if (r.Extracted < 0)
        return Failed(r, TScenePackageStatus::NothingExtracted,
                      "Nothing was extracted: " + TZvUnzip::ErrorText(r.Extracted) + ".");
    if (r.Extracted == 0)
        return Failed(r, TScenePackageStatus::NothingExtracted, "The package holds no member.");
    try {
        std::string blocked;
        // The whole tree is checked before the first rename, so a collision is found with nothing
        // moved.
        if (Blocked(staging.Path(), work, blocked)) {
            r.Extracted = 0;
            return Failed(r, TScenePackageStatus::NothingExtracted,
                          "Nothing was extracted: its member \"" + fs::relative(blocked, work).string() +
                              "\" is in the way of the package itself.");
        }
        MoveInto(staging.Path(), work);
    } catch (const fs::filesystem_error& e) {
        r.Extracted = 0;
        return Failed(r, TScenePackageStatus::NothingExtracted, std::string("Unpacking failed: ") + e.what());
    }
    r.Status = TScenePackageStatus::Ready;
    r.SceneFile = WithSceneExtension(r.PackageFile);
    // Released last, once nothing more can fail; the guard then holds an empty path and removes
    // nothing.
    r.Folder = folder.Release();
    return r;
}

TScenePackageFetch::TScenePackageFetch(std::string dataUrl, std::string dataFile,
                                       platform::TDownloadOptions options) {
    options.Cancel = &cancel_;
    options.OnProgress = [this](int64_t now, int64_t total) {
        received_ = now;
        expected_ = total;
    };
    // The worker gets its own copies of the strings and options, but cancel and progress go
    // through this object, which must therefore outlive the thread.
    worker_ = std::thread([this, url = std::move(dataUrl), file = std::move(dataFile), options] {
        try {
            result_ = FetchScenePackage(url, file, options);
        } catch (const std::exception& e) {
            // Out of memory or threads: nothing was kept (the fetch's folder went as it unwound).
            result_ = Failed({}, TScenePackageStatus::DownloadFailed, e.what());
        }
        done_ = true;
    });
}

TScenePackageFetch::~TScenePackageFetch() {
    if (!taken_) {
        Cancel();
        // A fetch that finished before the cancel may have left a folder; this guard removes it.
        // After a failure the path is empty and nothing happens.
        const TScenePackageFolder unclaimed(Result().Folder);
    }
}

TScenePackageResult TScenePackageFetch::Result() {
    // The join makes the worker's writes to the result visible here, so the result itself needs no
    // lock.
    if (worker_.joinable()) worker_.join();
    taken_ = true;
    return std::move(result_);
}

TScenePackageFolder::~TScenePackageFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

TScenePackageFolder& TScenePackageFolder::operator=(TScenePackageFolder&& other) noexcept {
    if (this != &other) {
        // The old folder moves into a temporary that removes it at the end of this block, after
        // the new path has been taken over.
        TScenePackageFolder gone(std::move(*this));
        path_ = other.Release();
    }
    return *this;
}
