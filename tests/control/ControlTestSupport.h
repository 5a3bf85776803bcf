#pragma once
// What the control's tests share: a private temporary and settings folder, small packages, files.
#include <QApplication>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/archive/Crc32.h"
#include "tests/support/OffscreenApp.h"
#include "tests/support/TempFolder.h"

namespace control_test {

inline std::string Fixture(const std::string& name) {
    return std::string(KAVRO_TEST_DATA) + "/control/" + name;
}

inline std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& file, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A ZIP archive whose members are stored as they are.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, central;
    auto u16 = [](std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& [name, data] : members) {
        const uint32_t crc = ZipCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        const uint32_t offset = uint32_t(out.size());
        u32(out, 0x04034b50);
        u16(out, 10), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
        u32(out, crc), u32(out, uint32_t(data.size())), u32(out, uint32_t(data.size()));
        u16(out, uint32_t(name.size())), u16(out, 0);
        out += name + data;
        u32(central, 0x02014b50);
        u16(central, 20), u16(central, 10), u16(central, 0), u16(central, 0), u16(central, 0),
            u16(central, 0x21);
        u32(central, crc), u32(central, uint32_t(data.size())), u32(central, uint32_t(data.size()));
        u16(central, uint32_t(name.size())), u16(central, 0), u16(central, 0), u16(central, 0),
            u16(central, 0);
        u32(central, 0), u32(central, offset);
        central += name;
    }
    const uint32_t start = uint32_t(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0), u16(out, uint32_t(members.size())), u16(out, uint32_t(members.size()));
    u32(out, uint32_t(central.size())), u32(out, start), u16(out, 0);
    return out;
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

private:
    test_support::TempFolder folder_;
    test_support::ScopedEnv tmp_, config_, data_;
};

} // namespace control_test
