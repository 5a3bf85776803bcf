/*
 * Formats the version numbers compiled in as macros into three global strings before main runs.
 * HostVersionInfo packs the macros into a record, BuildVersionTexts turns that into text, and
 * ApplyVersionSwitches can later copy the finished caption to the clipboard. The constant at the
 * end triggers the first two and must stay below the string definitions, since globals of one
 * source file are constructed in order of definition. Static initialisers in other source files
 * cannot rely on the strings being filled yet.
 */
#include "foundation/settings/ProgramVersion.h"

#include <cstdio>

#include "foundation/settings/ResourceStrings.h"
#include "platform/Clipboard.h"
#include "platform/StringList.h"

#if !defined(KAVRO_VERSION_MAJOR) || !defined(KAVRO_VERSION_MINOR) || !defined(KAVRO_VERSION_PATCH) ||       \
    !defined(KAVRO_VERSION_TWEAK) || !defined(KAVRO_INTERNAL_NAME)
#error "The build passes the program version (project(KavroRoad VERSION ...) in CMakeLists.txt)"
#endif

std::string ProgramVersion;
std::string ProgramVersionBuild;
std::string ProgramVersionCaption;

std::optional<TFileVersionInfo> HostVersionInfo() {
    TFileVersionInfo info;
    info.Major = KAVRO_VERSION_MAJOR;
    info.Minor = KAVRO_VERSION_MINOR;
    info.Release = KAVRO_VERSION_PATCH;
    info.Build = KAVRO_VERSION_TWEAK;
    info.InternalName = KAVRO_INTERNAL_NAME;
    return info;
}

void BuildVersionTexts(const std::optional<TFileVersionInfo>& info) {
    if (!info) {
        ProgramVersion.clear();
        ProgramVersionBuild.clear();
        ProgramVersionCaption.clear();
        return;
    }
    char buf[128];
    // "%.2d" pads to at least two digits, so 2, 0, 5 becomes "2.00.05"; larger numbers keep their
    // digits.
    std::snprintf(buf, sizeof buf, "%d.%.2d.%.2d", info->Major, info->Minor, info->Release);
    ProgramVersion = buf;
    std::snprintf(buf, sizeof buf, "%s.%.2d", ProgramVersion.c_str(), info->Build);
    ProgramVersionBuild = buf;
    const std::string name = info->InternalName.empty() ? "???" : info->InternalName;
    // The 64 spare bytes cover the format's own 14 characters, a build number of up to five digits
    // and the closing null.
    std::vector<char> caption(name.size() + ProgramVersion.size() + 64);
    std::snprintf(caption.data(), caption.size(), SVersionCaption, name.c_str(), ProgramVersion.c_str(),
                  static_cast<int>(info->Build));
    ProgramVersionCaption = caption.data();
}

bool ApplyVersionSwitches(const std::vector<std::string>& args) {
    for (const auto& arg : args)
        if (UpperCase(arg) == "-VSS") return platform::SetClipboardText(ProgramVersionCaption);
    return false;
}

namespace program_version {
// Built before main runs, as the Part's start-up does.
const bool Built = (BuildVersionTexts(HostVersionInfo()), true);
} // namespace program_version
