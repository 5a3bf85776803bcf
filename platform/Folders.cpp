/*
 * Gives this user a temporary folder and turns paths from scene files into names that exist on a
 * case-sensitive disk. UserTempFolder prefers $TMPDIR as given and otherwise goes through
 * UserTempFolderIn, which creates or re-checks its folder on every call. ResolveScenePath walks a
 * path part by part and only reads directories.
 */
#include "platform/Folders.h"

#include "platform/StringList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

static std::string FoldersWithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string UserTempFolderIn(const std::string& systemTemp) {
    std::string folder = FoldersWithSlash(systemTemp) + "kavroroad-" + std::to_string(getuid());
    // EEXIST is the normal case from the second call on; the checks below then decide whether the
    // folder found can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EFolderError("cannot create the temporary folder " + folder + ": " + std::strerror(errno));
    // Whether made just now or found, it must be our own real folder: the
    // sticky system directory keeps others from swapping it afterwards.
    struct stat st {};
    // lstat does not follow a link, so a link under this name fails the folder test even when it
    // points to a folder.
    if (lstat(folder.c_str(), &st) != 0)
        throw EFolderError("cannot inspect the temporary folder " + folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw EFolderError("the temporary folder " + folder + " is not a folder");
    if (st.st_uid != getuid())
        throw EFolderError("the temporary folder " + folder + " belongs to another user");
    // 077 covers every group and other permission: 0755 leaves 055 and is narrowed to 0700.
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        throw EFolderError("cannot make the temporary folder " + folder + " private");
    return folder + '/';
}

std::string UserTempFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) return FoldersWithSlash(tmpdir);
    return UserTempFolderIn("/tmp");
}

std::string ResolveScenePath(const std::string& path, const std::string& baseFolder) {
    std::string unix = path;
    for (char& c : unix)
        if (c == '\\') c = '/';
    bool absolute = !unix.empty() && unix[0] == '/';
    // An empty base must bypass FoldersWithSlash, which would make it "/" and the relative path
    // absolute.
    std::string resolved = absolute ? "/" : baseFolder.empty() ? "" : FoldersWithSlash(baseFolder);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= unix.size()) {
        size_t slash = unix.find('/', start);
        if (slash == std::string::npos) slash = unix.size();
        parts.push_back(unix.substr(start, slash - start));
        start = slash + 1;
    }
    bool searching = true;
    // Each part is looked up in the prefix already corrected: with base "data", "Maps\Oak.BMP"
    // becomes "data/maps/oak.bmp" if the disk has those lower-case names.
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part.empty()) {
            // A trailing slash yields an empty last part and is kept; doubled slashes collapse.
            if (last && !resolved.empty() && resolved.back() != '/') resolved += '/';
            continue;
        }
        std::string name = part;
        if (searching && part != "." && part != "..") {
            std::error_code ec;
            std::filesystem::path dir = resolved.empty() ? "." : resolved;
            if (!std::filesystem::exists(dir / part, ec)) {
                // Of several names that differ only in case, the first in byte order.
                searching = false;
                // From here searching also records whether a match was found. If none was, it
                // stays false and later parts are appended without a lookup.
                for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
                    std::string candidate = entry.path().filename().string();
                    if (SameText(candidate, part) && (!searching || candidate < name)) {
                        name = candidate;
                        searching = true;
                    }
                }
            }
        }
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        resolved += name;
    }
    return resolved;
}

} // namespace platform
