#pragma once
#include <cstdint>
#include <memory>
#include <string>

class QSettings;
class QString;

namespace platform {

// The per-user settings file that stands in for the registry: an ini file
// under $XDG_CONFIG_HOME (default ~/.config), with the same section and
// value names the registry would have held. Sections may be nested with "/".
class TIniSettings {
public:
    // Opens "<config folder>/KavroRoad/<name>.ini"; the file is created on the first write.
    // Every section lies in rootGroup when one is given.
    explicit TIniSettings(const std::string& name = "KavroRoad", const std::string& rootGroup = "");
    ~TIniSettings();
    TIniSettings(const TIniSettings&) = delete;
    TIniSettings& operator=(const TIniSettings&) = delete;

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static std::string ConfigFolder();
    const std::string& FileName() const { return fileName_; }
    const std::string& RootGroup() const { return rootGroup_; }

    // The registry key that the program's settings file stands for.
    static constexpr const char* ProgramKey = "Software\\Halvex\\KavroRoad";
    // The root group, in the program's settings file, of a registry key: the
    // rest of its path for a key at or below ProgramKey (nothing for ProgramKey
    // itself), "HKEY_CURRENT_USER/" and the whole path for any other key. Keys
    // are paths separated by '\\' or '/', and parts compare without regard to
    // case as the registry compares them; two different keys never share a group.
    static std::string GroupOfKey(const std::string& key);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // A missing value, or one that does not read as the type asked for, gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // Bytes that are not UTF-8 (Shift-JIS names) are kept exactly.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void DeleteKey(const std::string& section, const std::string& key);

    // Writes pending changes to the file now (they are written on destruction anyway).
    void Flush();

private:
    QString Path(const std::string& section, const std::string& key) const;
    std::string fileName_;
    std::string rootGroup_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace platform
