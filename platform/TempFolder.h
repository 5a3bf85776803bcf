#pragma once
#include <string>

namespace platform {
// The user's temporary folder, with a trailing '/': $TMPDIR when set, else a
// folder of this user's own (mode 0700) in the system's temporary directory.
// Empty when that folder cannot be made or belongs to someone else.
std::string UserTempFolder();
} // namespace platform
