/*
 * Checks where the settings file lies, that values written by one TIniSettings are read back by
 * another, and that a missing or unreadable value yields the caller's default. The environment
 * variables decide the folder, so each test points them at a temporary folder before it creates a
 * TIniSettings; otherwise the user's real settings would be used.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/IniSettings.h"
#include "tests/support/TempFolder.h"

using platform::TIniSettings;
using test_support::ScopedEnv;
using test_support::TempFolder;

namespace ini_settings_test {
std::string ReadWholeFile(const std::string& name) {
    std::ifstream in(name);
    std::stringstream ss;
    // If the file cannot be opened nothing is inserted, and the result is an empty string.
    ss << in.rdbuf();
    return ss.str();
}
} // namespace ini_settings_test

TEST(IniSettings, ConfigFolderFollowsXdgAndIgnoresRelativeValue) {
    TempFolder tmp;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", tmp.Path().c_str());
        EXPECT_EQ(TIniSettings::ConfigFolder(), tmp.Path());
        EXPECT_EQ(TIniSettings().FileName(), tmp.Path() + "/KavroRoad/KavroRoad.ini");
    }
    ScopedEnv home("HOME", "/home/someone");
    // The cast gives all three elements the type const char*, without which the list's type could
    // not be deduced. The null pointer stands for an unset variable.
    for (const char* value : {"relative/config", "", static_cast<const char*>(nullptr)}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(TIniSettings::ConfigFolder(), "/home/someone/.config") << (value ? value : "(unset)");
    }
}

TEST(IniSettings, ValuesSurviveInTheIniFileUnderTheirSection) {
    TempFolder tmp;
    ScopedEnv xdg("XDG_CONFIG_HOME", tmp.Path().c_str());
    // These bytes are not valid UTF-8, so they come back unchanged only if the text is stored
    // without a lossy conversion.
    const std::string shiftJis = "\x82\x6C\x82\x72\x20\x82\x6F";
    {
        // The inner block destroys this object before the file is read, so everything written has
        // to be on disk by then.
        TIniSettings ini;
        ini.WriteBool("OpenGL", "antialiasing", true);
        ini.WriteBool("OpenGL", "anisotropicFiltering", false);
        ini.WriteInteger("Display", "FOV", 45);
        ini.WriteString("Settings", "networkTexturePath", "/srv/textures");
        ini.WriteString("Settings/EditingFont/JPN", "Name", shiftJis);
    }
    const std::string text = ini_settings_test::ReadWholeFile(tmp.Path() + "/KavroRoad/KavroRoad.ini");
    EXPECT_NE(text.find("[OpenGL]"), std::string::npos) << text;
    EXPECT_NE(text.find("antialiasing=true"), std::string::npos) << text;

    TIniSettings ini;
    // Each default differs from the stored value, so a lost entry cannot pass unnoticed: FOV would
    // read 30, not 45.
    EXPECT_TRUE(ini.ReadBool("OpenGL", "antialiasing", false));
    EXPECT_FALSE(ini.ReadBool("OpenGL", "anisotropicFiltering", true));
    EXPECT_EQ(ini.ReadInteger("Display", "FOV", 30), 45);
    EXPECT_EQ(ini.ReadString("Settings", "networkTexturePath", ""), "/srv/textures");
    EXPECT_EQ(ini.ReadString("Settings/EditingFont/JPN", "Name", ""), shiftJis);
    EXPECT_TRUE(ini.SectionExists("OpenGL"));
    EXPECT_FALSE(ini.SectionExists("Toolbars"));
    EXPECT_TRUE(ini.ValueExists("Display", "FOV"));
    ini.DeleteKey("Display", "FOV");
    EXPECT_EQ(ini.ReadInteger("Display", "FOV", 30), 30);
}

TEST(IniSettings, MissingOrUnreadableValuesGiveTheDefault) {
    TempFolder tmp;
    ScopedEnv xdg("XDG_CONFIG_HOME", tmp.Path().c_str());
    // An ofstream creates the file but not its folders, so without this step the test would run
    // with no file at all.
    std::filesystem::create_directories(tmp.Path() + "/KavroRoad");
    std::ofstream(tmp.Path() + "/KavroRoad/KavroRoad.ini") << "[Display]\nFOV=wide\nEyeLight=maybe\n";
    TIniSettings ini;
    EXPECT_EQ(ini.ReadInteger("Display", "FOV", 30), 30);
    EXPECT_TRUE(ini.ReadBool("Display", "EyeLight", true));
    EXPECT_EQ(ini.ReadInteger("Display", "MinFilter", 3), 3);
    EXPECT_EQ(ini.ReadString("Nowhere", "Name", "dflt"), "dflt");
}
