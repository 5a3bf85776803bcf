#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The program's version texts, built once at start-up: ProgramVersion
// "x.yy.zz" (the form scene files carry), ProgramVersionBuild "x.yy.zz.bb"
// and ProgramVersionCaption "<internal name> Ver.x.yy.zz (Build b)". A scene's
// stored road build is kept only when its version equals ProgramVersion.
extern std::string ProgramVersion;
extern std::string ProgramVersionBuild;
extern std::string ProgramVersionCaption;

// The version information of the program: the file version's four numbers
// and the internal name (empty when the information holds no translation).
struct TFileVersionInfo {
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
    std::string InternalName;
};

// The version set for the build (CMake's project version).
std::optional<TFileVersionInfo> HostVersionInfo();

// Sets the three texts from the information; without any they are all empty.
void BuildVersionTexts(const std::optional<TFileVersionInfo>& info);

// Start-up: when a command-line argument is "-VSS" (any case), copies
// ProgramVersionCaption to the clipboard; true when it did.
bool ApplyVersionSwitches(const std::vector<std::string>& args);
