#pragma once
#include <string>

namespace platform {
// The folder of the running executable, without a trailing slash; empty when it cannot be told.
std::string ProgramFolder();
} // namespace platform
