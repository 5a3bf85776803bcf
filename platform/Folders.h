#pragma once
#include <stdexcept>
#include <string>

class EFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace platform {

// The user's own temporary folder, ending in '/': $TMPDIR when it is set,
// else a folder of this user in the system's temporary directory, created
// with mode 0700. Throws EFolderError when that folder belongs to another
// user, is no folder (a link, say) or cannot be made.
std::string UserTempFolder();
// The same with the system temporary directory given (for tests).
std::string UserTempFolderIn(const std::string& systemTemp);

// A path from a scene file on this system: '\' becomes '/', and each part of
// it names the entry of its folder that matches regardless of letter case
// (an exact match first). Relative paths are taken from baseFolder when it
// is given. Parts that match nothing are kept as written.
std::string ResolveScenePath(const std::string& path, const std::string& baseFolder = "");

} // namespace platform
