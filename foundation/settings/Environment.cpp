/*
 * Picks the user-interface language and editing font at construction, then serves settings by
 * section and key. A language is an index into LanguageTable: the locale variables give the system
 * language, and a per-program override may replace it. Until Open creates the store, reads fall
 * through to their defaults, so the constructor always ends with the default font. Open then
 * rereads the font for the language already chosen.
 */
#include "foundation/settings/Environment.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/IniSettings.h"
#include "platform/Module.h"
#include "platform/StringList.h"

ZV_DEFINE_ABSTRACT_CLASS(TEnvironment, TObject)

namespace environment {

// "MS P Gothic" in Shift-JIS, the Japanese user-interface font.
const std::string JapaneseUiFont = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

// The file name with its extension replaced (or added).
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/opt/my.app/run" with ".JPN" gives
    // "/opt/my.app/run.JPN". The caller supplies the dot in ext.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ext;
    return path + ext;
}

// One letter per style in a fixed order, so bold with underline is "tftf". StyleFromText depends
// on the same order.
std::string StyleText(const TFontStyles& style) {
    std::string s;
    for (auto st :
         {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut})
        s += style.Contains(st) ? 't' : 'f';
    return s;
}

TFontStyles StyleFromText(const std::string& text) {
    TFontStyles style;
    const TFontStyle order[] = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                TFontStyle::fsStrikeOut};
    // Short text leaves the remaining styles off, extra characters are ignored, and only a
    // lower-case 't' switches a style on.
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        if (text[i] == 't') style.Include(order[i]);
    return style;
}

} // namespace environment

// "ja_JP.UTF-8" is cut to "ja_JP" and gives 0x411. The match is exact, so an unlisted territory
// such as "en_AU" gives 0 and does not fall back to "en".
uint32_t LocaleIdFromName(const std::string& locale) {
    // "ll_TT.codeset@modifier": language and territory decide.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    struct Known {
        const char* Name;
        uint32_t Id;
    };
    static const Known known[] = {
        {"ja_JP", 0x411},  {"ja", 0x411},    {"ko_KR", 0x412}, {"ko", 0x412},    {"zh_TW", 0x404},
        {"en_NZ", 0x1409}, {"en_US", 0x409}, {"en_GB", 0x809}, {"zh_CN", 0x804}, {"en", 0x409},
    };
    for (const auto& k : known)
        if (name == k.Name) return k.Id;
    return 0;
}

std::string UserMessagesLocale() {
    // A variable that is set but empty counts as unset, so the search moves on to the next one.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return {};
}

TEnvironment::TEnvironment() : TEnvironment(platform::HostProgramFile()) {}

TEnvironment::TEnvironment(const std::string& hostProgram) {
    const uint32_t locale = LocaleIdFromName(UserMessagesLocale());
    SystemLanguage = 0;
    // A locale missing from the table, such as 0x409 for "en_US", leaves the language at 0. An
    // unknown locale also ends there, since entry 0 has the identifier 0.
    for (size_t i = 0; i < LanguageTable.size(); ++i)
        if (LanguageTable[i].Locale == locale) {
            SystemLanguage = static_cast<int32_t>(i);
            break;
        }
    ChooseLanguage(hostProgram);
    // During construction this virtual call runs TEnvironment's own version, not an override in a
    // derived class.
    DefaultEditingFont(EditingFont, Language);
}

TEnvironment::~TEnvironment() = default;

// An override counts only if its value equals a table code and the resource file exists. For
// "/opt/host/app" and "JPN" that file is "/opt/host/app.JPN". In other cases, or if the file check
// fails, the system language stays.
void TEnvironment::ChooseLanguage(const std::string& hostProgram) {
    Language = SystemLanguage;
    // The run-time library's per-program language override.
    platform::TIniSettings overrides("Locales");
    if (!overrides.SectionExists("Locales")) return;
    const std::string value = overrides.ReadString("Locales", hostProgram, "");
    ReadEditingFont(EditingFont, Language);
    for (size_t i = 0; i < LanguageTable.size(); ++i)
        if (value == LanguageTable[i].Code) {
            Language = static_cast<int32_t>(i);
            // Only a language whose resource module sits beside the program is taken.
            std::error_code ec;
            if (!std::filesystem::exists(environment::ChangeFileExt(hostProgram, "." + value), ec))
                Language = SystemLanguage;
            break;
        }
}

void TEnvironment::Open(const std::string& key) {
    // The old store is released before the new one is opened, so the two never exist together.
    store_.reset();
    store_ = std::make_unique<platform::TIniSettings>("KavroRoad", platform::TIniSettings::GroupOfKey(key));
    key_ = key;
    ReadEditingFont(EditingFont, Language);
}

void TEnvironment::DefaultEditingFont(TFont& font, int32_t language) {
    if (language >= 2 && language <= 4) {
        font.Name = environment::JapaneseUiFont;
        font.Size = 9;
    } else {
        font.Name = "MS Sans Serif";
        font.Size = 8;
    }
    font.Style = TFontStyles();
    font.Charset = DEFAULT_CHARSET;
}

// The defaults are filled in first and passed as the fallback of each read, so a missing key keeps
// its default. Language 2 reads "Settings/EditingFont/JPN"; a number outside the table uses the
// code of entry 0.
void TEnvironment::ReadEditingFont(TFont& font, int32_t language) {
    DefaultEditingFont(font, language);
    const char* code = language >= 0 && static_cast<size_t>(language) < LanguageTable.size()
                           ? LanguageTable[static_cast<size_t>(language)].Code
                           : LanguageTable[0].Code;
    const std::string section = std::string("Settings/EditingFont/") + code;
    // font.Name is both target and default, which works because ReadString has the result before
    // it assigns.
    ReadString(section, "Name", font.Name, font.Name);
    font.Size = ReadInteger(section, "Size", font.Size);
    font.Charset = ReadInteger(section, "Charset", font.Charset);
    std::string style;
    ReadString(section, "Style", style, environment::StyleText(font.Style));
    font.Style = environment::StyleFromText(style);
}

int32_t TEnvironment::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    return store_ ? store_->ReadInteger(section, key, def) : def;
}

void TEnvironment::ReadString(const std::string& section, const std::string& key, std::string& value,
                              const std::string& def) const {
    value = store_ ? store_->ReadString(section, key, def) : def;
}

bool TEnvironment::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return store_ ? store_->ReadBool(section, key, def) : def;
}

void TEnvironment::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    if (store_) store_->WriteInteger(section, key, value);
}

void TEnvironment::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (store_) store_->WriteString(section, key, value);
}

void TEnvironment::WriteBool(const std::string& section, const std::string& key, bool value) {
    if (store_) store_->WriteBool(section, key, value);
}

// The range test also makes the cast lossless; 0 and 1 are both reported as 1.
uint8_t PluginLanguageNumber(const TEnvironment& environment) {
    const int32_t language = environment.Language;
    return language >= 2 && language <= 4 ? static_cast<uint8_t>(language) : 1;
}

// Locale variables and the override are read once, at the first call; later changes to them go
// unnoticed.
TEnvironment& Environment() {
    static TEnvironment environment;
    return environment;
}
