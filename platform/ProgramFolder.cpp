/*
 * Cuts the file name off the executable's own path, so the current directory plays no part.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>

#include "platform/Module.h"

namespace platform {

std::string ProgramFolder() {
    std::string exe = HostProgramFile();
    return exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string();
}

} // namespace platform
