/*
 * Stores typed settings in a per-user ini file through QSettings. Readers and writers share Path,
 * which joins root group, section and key into one slash-separated name. Readers fall back to the
 * caller's default, and writers hand values to QSettings, which may hold them in memory until
 * Flush or destruction. GroupOfKey translates a registry path into a root group to pass to the
 * constructor.
 */
#include "platform/IniSettings.h"

#include "platform/StringList.h"

#include <QSettings>
#include <QStringDecoder>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// An empty side adds no slash, so names never gain a leading, trailing or doubled separator here.
std::string IniSettingsJoin(const std::string& group, const std::string& name) {
    if (group.empty()) return name;
    if (name.empty()) return group;
    return group + "/" + name;
}

std::vector<std::string> IniSettingsKeyParts(const std::string& key) {
    std::vector<std::string> parts;
    std::string part;
    // The added backslash closes the last part. Empty parts are dropped, so "\\A//B\\" gives A and
    // B.
    for (char c : key + "\\") {
        if (c != '\\' && c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// An empty HOME counts as missing and the password database is asked next; the result is empty
// when that fails too.
std::string IniSettingsHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

bool IniSettingsIsUtf8(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. The conversion to QString must run before hasError can tell anything.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

} // namespace

std::string TIniSettings::ConfigFolder() {
    // The XDG rules ignore a relative value.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    return IniSettingsHomeFolder() + "/.config";
}

// fileName_ is declared before settings_ in the class and so is initialised first; settings_ reads
// it.
TIniSettings::TIniSettings(const std::string& name, const std::string& rootGroup)
    : fileName_(ConfigFolder() + "/KavroRoad/" + name + ".ini"), rootGroup_(rootGroup),
      settings_(std::make_unique<QSettings>(QString::fromStdString(fileName_), QSettings::IniFormat)) {}

std::string TIniSettings::GroupOfKey(const std::string& key) {
    const std::vector<std::string> program = IniSettingsKeyParts(ProgramKey);
    const std::vector<std::string> parts = IniSettingsKeyParts(key);
    // The size test comes first, since std::equal would otherwise read past the end of a shorter
    // key.
    const bool belowProgram =
        parts.size() >= program.size() &&
        std::equal(program.begin(), program.end(), parts.begin(),
                   [](const std::string& a, const std::string& b) { return SameText(a, b); });
    std::string group = belowProgram ? "" : "HKEY_CURRENT_USER";
    // The program's own prefix is skipped and the rest joined: ProgramKey followed by
    // "\\View\\Grid" gives "View/Grid", while "Software\\Other" gives
    // "HKEY_CURRENT_USER/Software/Other".
    for (size_t i = belowProgram ? program.size() : 0; i < parts.size(); ++i)
        group = IniSettingsJoin(group, parts[i]);
    return group;
}

QString TIniSettings::Path(const std::string& section, const std::string& key) const {
    return QString::fromUtf8(IniSettingsJoin(IniSettingsJoin(rootGroup_, section), key));
}

TIniSettings::~TIniSettings() = default;

bool TIniSettings::SectionExists(const std::string& section) const {
    settings_->beginGroup(QString::fromUtf8(IniSettingsJoin(rootGroup_, section)));
    // allKeys also lists keys in nested groups, so a section that holds nothing but subsections
    // exists too. The group must be ended again, or later paths would resolve inside it.
    const bool exists = !settings_->allKeys().isEmpty();
    settings_->endGroup();
    return exists;
}

bool TIniSettings::ValueExists(const std::string& section, const std::string& key) const {
    return settings_->contains(Path(section, key));
}

int32_t TIniSettings::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    const QVariant v = settings_->value(Path(section, key));
    if (!v.isValid()) return def;
    bool ok = false;
    // The whole trimmed text must be a number within int range: " 42 " reads as 42, while "42px"
    // gives the default.
    const int value = v.toString().trimmed().toInt(&ok);
    return ok ? value : def;
}

std::string TIniSettings::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
    const QVariant v = settings_->value(Path(section, key));
    if (!v.isValid()) return def;
    // Values that WriteString stored as raw bytes come back unchanged, without passing through
    // QString.
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
    if (v.canConvert<QString>()) return v.toString().toStdString();
    return def;
}

bool TIniSettings::ReadBool(const std::string& section, const std::string& key, bool def) const {
    const QVariant v = settings_->value(Path(section, key));
    if (!v.isValid()) return def;
    const QString text = v.toString().trimmed().toLower();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return def;
}

void TIniSettings::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    settings_->setValue(Path(section, key), value);
}

void TIniSettings::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // Decoding bytes that are not UTF-8 into a QString would replace them, so those go in as a
    // QByteArray.
    if (IniSettingsIsUtf8(value))
        settings_->setValue(Path(section, key), QString::fromStdString(value));
    else
        settings_->setValue(Path(section, key),
                            QByteArray(value.data(), static_cast<qsizetype>(value.size())));
}

void TIniSettings::WriteBool(const std::string& section, const std::string& key, bool value) {
    settings_->setValue(Path(section, key), value);
}

void TIniSettings::DeleteKey(const std::string& section, const std::string& key) {
    // QSettings removes everything below the path as well, so an empty key deletes the whole
    // section.
    settings_->remove(Path(section, key));
}

void TIniSettings::Flush() {
    // sync also picks up changes that others have made to the file.
    settings_->sync();
}

} // namespace platform
