#include "platform/IniSettings.h"

#include <QSettings>
#include <QStringDecoder>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

QString IniSettingsPath(const std::string& section, const std::string& key) {
    return QString::fromUtf8(section.empty() ? key : section + "/" + key);
}

std::string IniSettingsHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

bool IniSettingsIsUtf8(const std::string& bytes) {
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

TIniSettings::TIniSettings(const std::string& name)
    : fileName_(ConfigFolder() + "/KavroRoad/" + name + ".ini"),
      settings_(std::make_unique<QSettings>(QString::fromStdString(fileName_), QSettings::IniFormat)) {}

TIniSettings::~TIniSettings() = default;

bool TIniSettings::SectionExists(const std::string& section) const {
    settings_->beginGroup(QString::fromUtf8(section));
    const bool exists = !settings_->allKeys().isEmpty();
    settings_->endGroup();
    return exists;
}

bool TIniSettings::ValueExists(const std::string& section, const std::string& key) const {
    return settings_->contains(IniSettingsPath(section, key));
}

int32_t TIniSettings::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    const QVariant v = settings_->value(IniSettingsPath(section, key));
    if (!v.isValid()) return def;
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok);
    return ok ? value : def;
}

std::string TIniSettings::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
    const QVariant v = settings_->value(IniSettingsPath(section, key));
    if (!v.isValid()) return def;
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
    if (v.canConvert<QString>()) return v.toString().toStdString();
    return def;
}

bool TIniSettings::ReadBool(const std::string& section, const std::string& key, bool def) const {
    const QVariant v = settings_->value(IniSettingsPath(section, key));
    if (!v.isValid()) return def;
    const QString text = v.toString().trimmed().toLower();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return def;
}

void TIniSettings::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    settings_->setValue(IniSettingsPath(section, key), value);
}

void TIniSettings::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (IniSettingsIsUtf8(value))
        settings_->setValue(IniSettingsPath(section, key), QString::fromStdString(value));
    else
        settings_->setValue(IniSettingsPath(section, key),
                            QByteArray(value.data(), static_cast<qsizetype>(value.size())));
}

void TIniSettings::WriteBool(const std::string& section, const std::string& key, bool value) {
    settings_->setValue(IniSettingsPath(section, key), value);
}

void TIniSettings::DeleteKey(const std::string& section, const std::string& key) {
    settings_->remove(IniSettingsPath(section, key));
}

void TIniSettings::Flush() {
    settings_->sync();
}

} // namespace platform
