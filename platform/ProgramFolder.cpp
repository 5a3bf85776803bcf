#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/StringList.h"

namespace platform {

std::string ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    std::filesystem::path exact = std::filesystem::path(folder) / name;
    if (std::filesystem::is_regular_file(exact, ec)) return exact.string();
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (SameText(it->path().filename().string(), name)) return it->path().string();
    }
    return {};
}

} // namespace platform
