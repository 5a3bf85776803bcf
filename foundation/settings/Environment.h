#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/ClassInfo.h"
#include "platform/Font.h"

namespace platform {
class TIniSettings;
}

// One entry of the language table.
struct TLanguageEntry {
    const char* Code;
    uint32_t Locale; // Windows locale identifier the language stands for
};
inline constexpr std::array<TLanguageEntry, 5> LanguageTable{{
    {"???", 0},
    {"EXE", 0x1409},
    {"JPN", 0x411},
    {"KOR", 0x412},
    {"CHS", 0x404},
}};

// The locale identifier of a POSIX locale name such as "ja_JP.UTF-8"; 0 when unknown.
uint32_t LocaleIdFromName(const std::string& locale);
// The user's locale for messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string UserMessagesLocale();

// The settings object through which every unit reads and writes its settings
// by section, key and default, and which chooses the user-interface language
// and the editing font. Until Open is called (no code of the control calls
// it) every read answers its default and every write is dropped.
class TEnvironment : public TObject {
    ZV_DECLARE_CLASS(TEnvironment)
public:
    // Takes the system language from the user's locale and the language
    // override of the host program (the settings section "Locales", keyed by
    // the program's full file name).
    TEnvironment();
    explicit TEnvironment(const std::string& hostProgram);
    ~TEnvironment() override;
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

    TFont EditingFont;
    int32_t SystemLanguage = 0;
    int32_t Language = 0;

    // Opens the store on a registry key: the group of the program's settings
    // file that stands for it (platform::TIniSettings::GroupOfKey), so that the
    // program's own key reads what the rest of the program keeps there.
    virtual void Open(const std::string& key);
    virtual void DefaultEditingFont(TFont& font, int32_t language);
    void ReadEditingFont(TFont& font, int32_t language);

    bool IsOpen() const { return store_ != nullptr; }
    const std::string& Key() const { return key_; }

    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    void ReadString(const std::string& section, const std::string& key, std::string& value,
                    const std::string& def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    void ChooseLanguage(const std::string& hostProgram);

    std::unique_ptr<platform::TIniSettings> store_;
    std::string key_;
};

// The language number the control reports to plug-ins: 2, 3 and 4 for
// "JPN", "KOR" and "CHS", 1 for any other language.
uint8_t PluginLanguageNumber(const TEnvironment& environment);

// The program's settings object, created on first use and freed at exit.
TEnvironment& Environment();
