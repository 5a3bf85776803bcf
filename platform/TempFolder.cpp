#include "platform/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
std::string UserTempFolder() {
    const char* env = std::getenv("TMPDIR");
    if (env && *env) {
        std::string dir = env;
        if (dir.back() != '/') dir += '/';
        return dir;
    }
    std::string dir = "/tmp/kavroroad-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // A folder planted by someone else would let them read or swap our files.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) return {};
    return dir + '/';
}
} // namespace platform
