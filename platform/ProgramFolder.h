#pragma once
#include <string>

namespace platform {
// The folder of the running executable, without a trailing slash.
std::string ProgramFolder();
// The entry of folder whose name equals name without regard to case; empty when none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);
} // namespace platform
