#pragma once
// What the control's tests share: a private temporary and settings folder, small packages, files.
#include <QApplication>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/archive/ArchiveTestUtil.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"

namespace control_test {

inline std::string Fixture(const std::string& name) {
    return std::string(KAVRO_TEST_DATA) + "/control/" + name;
}

// Writes the file, making its folders first.
inline void WriteFile(const std::string& file, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    archive_test::WriteFileBytes(file, bytes);
}

// A ZIP archive whose members are stored as they are.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<archive_test::CraftedMember> crafted;
    for (const auto& [name, data] : members)
        crafted.push_back(archive_test::CraftedMember{name, data});
    return archive_test::MakeZip(crafted);
}

// A private temporary folder (so a private work folder) and settings folder for each test.
class ControlEnvironment {
public:
    ControlEnvironment()
        : tmp_("TMPDIR", (folder_.Path() + "/tmp").c_str()),
          config_("XDG_CONFIG_HOME", (folder_.Path() + "/config").c_str()),
          data_("XDG_DATA_HOME", (folder_.Path() + "/data").c_str()) {
        std::filesystem::create_directories(folder_.Path() + "/tmp");
        std::filesystem::permissions(folder_.Path() + "/tmp", std::filesystem::perms::owner_all);
    }
    const std::string& Root() const { return folder_.Path(); }
    std::string Work() const { return folder_.Path() + "/tmp/KavroWork/"; }
    // The files named so in the opened packages' own folders of the work folder.
    std::vector<std::string> Opened(const std::string& name) const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Work(), ec))
            if (entry.path().filename().string().rfind("Package-", 0) == 0 &&
                std::filesystem::exists(entry.path() / name))
                found.push_back((entry.path() / name).string());
        return found;
    }

private:
    test_support::TempFolder folder_;
    test_support::ScopedEnv tmp_, config_, data_;
};

} // namespace control_test
