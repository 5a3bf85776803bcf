/*
 * Checks how TEnvironment picks its language and editing font from the locale, how it reads and
 * writes settings once a key is opened, and how the program's version texts are built. LocaleScope
 * gives a test an empty settings folder and a known locale, and has to exist before the
 * environment is built. Stored values are often written through TIniSettings directly, so that
 * reading is tested apart from TEnvironment's own writing. The version texts are globals, which a
 * test that changes them must put back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "foundation/settings/Environment.h"
#include "foundation/settings/ProgramVersion.h"
#include "platform/Clipboard.h"
#include "platform/IniSettings.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ProgramStart.h"

using test_support::ScopedEnv;
using test_support::TempFolder;

namespace settings_test {

// Written as escaped bytes, so the comparison does not depend on the encoding of the source file.
const std::string JapaneseUiFont = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

// A clean settings folder and a locale chosen through LANG alone.
struct LocaleScope {
    // Must stay the first member: members are initialised in order of declaration, and the next
    // one uses this folder's path.
    TempFolder config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the developer's
    // shell would otherwise decide the language.
    ScopedEnv all{"LC_ALL", nullptr};
    ScopedEnv messages{"LC_MESSAGES", nullptr};
    ScopedEnv lang;
    explicit LocaleScope(const char* locale) : lang("LANG", locale) {}
};

} // namespace settings_test

using namespace settings_test;

TEST(Environment, ClosedStoreAnswersDefaultsAndDropsWrites) {
    LocaleScope scope("en_US.UTF-8");
    TEnvironment env("/opt/kavro/kavroroad");
    EXPECT_FALSE(env.IsOpen());
    env.WriteInteger("Display", "FOV", 60);
    env.WriteString("Settings", "networkTexturePath", "/srv");
    env.WriteBool("Settings", "ignoreErrorDialog", true);
    EXPECT_EQ(env.ReadInteger("Display", "FOV", 30), 30);
    // Starts with a text of its own to show that ReadString overwrites its output with the default
    // even while the store is closed.
    std::string path = "unchanged";
    env.ReadString("Settings", "networkTexturePath", path, "");
    EXPECT_EQ(path, "");
    EXPECT_FALSE(env.ReadBool("Settings", "ignoreErrorDialog", false));
    // The writes were dropped and not merely held back: no settings file came into being.
    EXPECT_FALSE(std::filesystem::exists(scope.config.Path() + "/KavroRoad/KavroRoad.ini"));
}

TEST(Environment, LanguageAndFontFollowTheUsersLocale) {
    // Languages 2, 3 and 4 share one font at size 9, while 0 and 1 get "MS Sans Serif" at size 8.
    // The "C" locale and an empty one fall back to language 0.
    struct Case {
        const char* locale;
        int32_t language;
        std::string font;
        int32_t size;
    } cases[] = {
        {"ja_JP.UTF-8", 2, JapaneseUiFont, 9},
        {"ko_KR.UTF-8", 3, JapaneseUiFont, 9},
        {"zh_TW.UTF-8", 4, JapaneseUiFont, 9},
        {"en_NZ.UTF-8", 1, "MS Sans Serif", 8},
        {"en_US.UTF-8", 0, "MS Sans Serif", 8},
        {"C", 0, "MS Sans Serif", 8},
        {"", 0, "MS Sans Serif", 8},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        TEnvironment env("/opt/kavro/kavroroad");
        EXPECT_EQ(env.SystemLanguage, c.language) << c.locale;
        EXPECT_EQ(env.Language, c.language) << c.locale;
        EXPECT_EQ(env.EditingFont.Name, c.font) << c.locale;
        EXPECT_EQ(env.EditingFont.Size, c.size) << c.locale;
        EXPECT_TRUE(env.EditingFont.Style.Empty());
        EXPECT_EQ(env.EditingFont.Charset, DEFAULT_CHARSET);
    }
    // Plug-ins are given 1 for both language 0 and language 1; higher numbers pass through
    // unchanged, so ko_KR stays 3.
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        EXPECT_EQ(PluginLanguageNumber(TEnvironment("/opt/kavro/kavroroad")),
                  c.language < 2 ? 1 : c.language);
    }
    LocaleScope scope("en_US.UTF-8");
    // LANG still says en_US here. LC_MESSAGES overrides it and gives 2, then LC_ALL overrides both
    // and gives 3.
    ScopedEnv messages("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(TEnvironment("/opt/kavro/kavroroad").Language, 2);
    ScopedEnv all("LC_ALL", "ko_KR.UTF-8");
    EXPECT_EQ(TEnvironment("/opt/kavro/kavroroad").Language, 3);
}

TEST(Environment, LanguageOverrideNeedsItsResourceModule) {
    LocaleScope scope("ja_JP.UTF-8");
    TempFolder programFolder;
    const std::string program = programFolder.Path() + "/kavroroad";
    {
        // The override is stored under the program's full path. The block ends this writer before
        // an environment reads the settings.
        platform::TIniSettings overrides("Locales");
        overrides.WriteString("Locales", program, "KOR");
    }
    // The override names KOR, but no such file lies beside the program yet, so the locale's
    // language 2 stays in force.
    EXPECT_EQ(TEnvironment(program).Language, 2);
    // An empty file is enough, since its presence is what counts. The temporary stream closes it
    // at the end of the statement.
    std::ofstream(program + ".KOR") << "";
    TEnvironment env(program);
    // The override changes Language alone; SystemLanguage keeps reporting what the locale said.
    EXPECT_EQ(env.SystemLanguage, 2);
    EXPECT_EQ(env.Language, 3);
    EXPECT_EQ(env.EditingFont.Name, JapaneseUiFont);
}

TEST(Environment, OpenedStoreKeepsValuesAndTheEditingFont) {
    LocaleScope scope("en_US.UTF-8");
    {
        platform::TIniSettings ini;
        ini.WriteString("Settings/EditingFont/???", "Name", "Arial");
        ini.WriteInteger("Settings/EditingFont/???", "Size", 12);
        ini.WriteInteger("Settings/EditingFont/???", "Charset", SHIFTJIS_CHARSET);
        // The letters stand, in order, for bold, italic, underline and strike-out, so "tftf" means
        // bold and underline.
        ini.WriteString("Settings/EditingFont/???", "Style", "tftf");
    }
    TEnvironment env("/opt/kavro/kavroroad");
    // The stored font is not used before Open(); until then the locale's default applies.
    EXPECT_EQ(env.EditingFont.Name, "MS Sans Serif");
    env.Open("Software\\Halvex\\KavroRoad");
    EXPECT_TRUE(env.IsOpen());
    EXPECT_EQ(env.Key(), "Software\\Halvex\\KavroRoad");
    EXPECT_EQ(env.EditingFont.Name, "Arial");
    EXPECT_EQ(env.EditingFont.Size, 12);
    EXPECT_EQ(env.EditingFont.Charset, SHIFTJIS_CHARSET);
    TFontStyles boldUnderline;
    boldUnderline.Include(TFontStyle::fsBold);
    boldUnderline.Include(TFontStyle::fsUnderline);
    EXPECT_EQ(env.EditingFont.Style, boldUnderline);

    env.WriteInteger("Display", "FOV", 60);
    env.WriteBool("Settings", "ignoreErrorDialog", true);
    EXPECT_EQ(env.ReadInteger("Display", "FOV", 30), 60);
    EXPECT_TRUE(env.ReadBool("Settings", "ignoreErrorDialog", false));
}

TEST(Environment, EditingFontStyleLetters) {
    using S = TFontStyle;
    struct Case {
        const char* text;
        std::vector<S> style;
    } cases[] = {
        {"ffff", {}},
        {"tttt", {S::fsBold, S::fsItalic, S::fsUnderline, S::fsStrikeOut}},
        {"ftft", {S::fsItalic, S::fsStrikeOut}},
        {"t", {S::fsBold}},      // letters that are missing are not set
        {"xtTf", {S::fsItalic}}, // only "t" sets a style
        {"", {}},
    };
    LocaleScope scope("en_US.UTF-8");
    for (const auto& c : cases) {
        // Each pass overwrites the same stored entry, and a new environment then reads it, so no
        // style carries over from the case before.
        platform::TIniSettings().WriteString("Settings/EditingFont/???", "Style", c.text);
        TEnvironment env("/opt/kavro/kavroroad");
        env.Open("Software\\Halvex\\KavroRoad");
        TFontStyles expected;
        for (S st : c.style)
            expected.Include(st);
        EXPECT_EQ(env.EditingFont.Style, expected) << c.text;
    }
}

TEST(Environment, DefaultEditingFontStartsFromNothing) {
    LocaleScope scope("en_US.UTF-8");
    TEnvironment env("/opt/kavro/kavroroad");
    // One language for each of the two default fonts.
    for (int32_t language : {0, 2}) {
        // Each field starts with a value that differs from the default, so one that
        // DefaultEditingFont failed to reset would show up.
        TFont font;
        font.Name = "Courier";
        font.Size = 30;
        font.Charset = SYMBOL_CHARSET;
        font.Style.Include(TFontStyle::fsBold);
        font.Style.Include(TFontStyle::fsStrikeOut);
        env.DefaultEditingFont(font, language);
        EXPECT_TRUE(font.Style.Empty()) << language;
        EXPECT_EQ(font.Charset, DEFAULT_CHARSET) << language;
        EXPECT_EQ(font.Name, language == 2 ? JapaneseUiFont : "MS Sans Serif");
        EXPECT_EQ(font.Size, language == 2 ? 9 : 8);
    }
}

TEST(Environment, EachKeyOpensItsOwnGroup) {
    LocaleScope scope("en_US.UTF-8");
    // What the OpenGL view keeps under the program's key.
    platform::TIniSettings().WriteBool("OpenGL", "antialiasing", true);

    TEnvironment program("/opt/kavro/kavroroad");
    program.Open("Software\\Halvex\\KavroRoad");
    EXPECT_TRUE(program.ReadBool("OpenGL", "antialiasing", false));
    // The marker for the cases below: a key that reads 60 shares this group, while one that reads
    // the default 30 has a group of its own.
    program.WriteInteger("Display", "FOV", 60);

    // Case, the kind of slash, and a separator at either end make no difference to a key. A parent
    // key, a sub-key, an unrelated key and an empty one each miss the program's value.
    struct Case {
        const char* key;
        int32_t fov; // what Display/FOV reads there
    } cases[] = {
        {"software/HALVEX\\kavroroad\\", 60}, // the same key, written otherwise
        {"\\Software\\Halvex\\KavroRoad", 60},
        {"Software\\Halvex\\KavroRoad\\Plugins", 30},
        {"Software\\Halvex", 30},
        {"Software\\Other", 30},
        {"", 30},
    };
    for (const auto& c : cases) {
        TEnvironment env("/opt/kavro/kavroroad");
        env.Open(c.key);
        EXPECT_EQ(env.ReadInteger("Display", "FOV", 30), c.fov) << c.key;
    }

    TEnvironment plugins("/opt/kavro/kavroroad");
    plugins.Open("Software\\Halvex\\KavroRoad\\Plugins");
    plugins.WriteInteger("Display", "FOV", 45);
    TEnvironment other("/opt/kavro/kavroroad");
    // Ends in the same "Plugins" as the key above but has another parent, so the 45 stored there
    // must not show through.
    other.Open("Software\\Other\\Plugins");
    EXPECT_EQ(other.ReadInteger("Display", "FOV", 30), 30);
    // A key below the program's is a group of its settings, as a sub-key is in the registry.
    EXPECT_EQ(program.ReadInteger("Plugins/Display", "FOV", 30), 45);
    // Writing to the sub-key has left the program's own value of the same name alone.
    EXPECT_EQ(program.ReadInteger("Display", "FOV", 30), 60);
}

TEST(ProgramVersion, TextsFromTheFileVersion) {
    // These globals are filled at start-up and checked by another test, so they are saved here and
    // restored at the end.
    const std::string saved[] = {ProgramVersion, ProgramVersionBuild, ProgramVersionCaption};
    // The second and fourth numbers are padded to two digits in the version texts, 3 to "03" and 5
    // to "05", but the caption shows the build as a plain 5.
    BuildVersionTexts(TFileVersionInfo{1, 3, 28, 5, "KavroRoad"});
    EXPECT_EQ(ProgramVersion, "1.03.28");
    EXPECT_EQ(ProgramVersionBuild, "1.03.28.05");
    EXPECT_EQ(ProgramVersionCaption, "KavroRoad Ver.1.03.28 (Build 5)");
    BuildVersionTexts(TFileVersionInfo{1, 3, 28, 5, ""});
    EXPECT_EQ(ProgramVersionCaption, "??? Ver.1.03.28 (Build 5)");
    // Without version information all three texts become empty, and nothing remains from the call
    // before.
    BuildVersionTexts(std::nullopt);
    EXPECT_EQ(ProgramVersion, "");
    EXPECT_EQ(ProgramVersionBuild, "");
    EXPECT_EQ(ProgramVersionCaption, "");
    ProgramVersion = saved[0];
    ProgramVersionBuild = saved[1];
    ProgramVersionCaption = saved[2];
}

TEST(ProgramVersion, BuiltAtStartUpFromTheProjectVersion) {
    EXPECT_EQ(ProgramVersion, "2.00.43");
    // The build number may change from build to build, so just the part before it is compared.
    EXPECT_EQ(ProgramVersionBuild.rfind("2.00.43.", 0), 0u);
    EXPECT_EQ(ProgramVersionCaption.rfind("KavroRoad Ver.2.00.43 (Build ", 0), 0u);
}

TEST(ProgramVersion, VssSwitchCopiesTheCaption) {
    // The program's own application: one of the test's own would leave the process without any when it
    // ends, under the tests that run after it in the same process.
    StartProgramOffscreen();
    // The switch has to be a single argument: "-V" followed by "VSS" is not recognised, while
    // "-vss" is, and makes the function return true.
    EXPECT_FALSE(ApplyVersionSwitches({"kavroroad", "-V", "VSS"}));
    EXPECT_TRUE(ApplyVersionSwitches({"kavroroad", "-vss"}));
    EXPECT_EQ(platform::ClipboardText(), ProgramVersionCaption);
}
