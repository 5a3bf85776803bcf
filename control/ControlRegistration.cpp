/*
 * Makes the program known to a Linux desktop through two files in the user's data folder, and
 * hands out the control's factory by class id. Both files carry one marker in a comment, and
 * unregistering deletes only files in which it finds it. Writing and removing take their paths
 * from the same functions, so they meet the same files only while XDG_DATA_HOME and HOME keep
 * their values. Folders go last, once the files are out of them.
 */
#include "control/ControlRegistration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/ActiveFormX.h"
#include "platform/ProgramFolder.h"

// Fixed for good: containers find the control by it.
const TGUID CLSID_ActiveFormX = {
    0x6E1C3A52, 0x8B4D, 0x4F27, {0x9A, 0x31, 0x5C, 0x2E, 0x77, 0x0B, 0xD4, 0x18}};

TActiveFormX* TActiveFormXFactory::CreateInstance(QWidget* parent) const {
    return new TActiveFormX(parent);
}

namespace control_registration {
namespace {
// Every file we write carries it, so that unregistering never removes a stranger's file.
const char* const kMarker = "KavroRoad registration";

std::string QuoteExec(const std::string& path) {
    // Desktop entries quote arguments with reserved characters; a plain path goes as it is.
    if (path.find_first_of(" \t\"'\\$`") == std::string::npos) return path;
    std::string quoted = "\"";
    for (char c : path) {
        // The entry's text is unescaped once as a string and once more as a quoted argument, hence
        // two backslashes: a$b is written as "a\\$b", quotes included.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
        quoted += c;
    }
    return quoted + "\"";
}

// The text goes into a file beside the target, and the rename then replaces the target in one
// step. A folder that could not be made shows up as a failure to open that file.
bool WriteWhole(const std::string& file, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    const std::string part = file + ".part";
    {
        // The block closes the stream, and so flushes it, before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.good()) return false;
    }
    std::filesystem::rename(part, file, ec);
    if (ec) std::filesystem::remove(part, ec);
    return !ec;
}

// A file that cannot be read gives empty text and so counts as not ours, and it stays.
bool IsOurs(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str().find(kMarker) != std::string::npos;
}
} // namespace

// An unset, empty or relative XDG_DATA_HOME is passed over for the folder under HOME.
std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::filesystem::path(xdg).lexically_normal().string();
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

std::string DesktopEntryFile() {
    return DataHome() + "/applications/kavroroad.desktop";
}

std::string MimePackageFile() {
    return DataHome() + "/mime/packages/kavroroad.xml";
}

// With a data home /d, the first walk removes /d/applications and stops at /d, which still holds
// mime; the second removes /d/mime/packages, /d/mime and then /d itself, if nothing else is there.
void RemoveEmptyFolders() {
    namespace fs = std::filesystem;
    fs::path home = fs::path(DataHome()).lexically_normal();
    // A path such as /d/ has no file name; its parent /d is the form that the comparison with
    // folder needs.
    if (!home.has_filename()) home = home.parent_path();
    // The folders registering makes, deepest first, up to the data home; one that holds anything stays.
    for (const std::string& file : {DesktopEntryFile(), MimePackageFile()})
        for (fs::path folder = fs::path(file).lexically_normal().parent_path();;
             folder = folder.parent_path()) {
            // For the home itself this is ".", below it a plain name; ".." would mean the walk has
            // left the data home.
            const fs::path inside = folder.lexically_relative(home);
            if (inside.empty() || *inside.begin() == "..") break;
            std::error_code ec;
            // symlink_status does not follow links, so a linked folder is left alone. A folder
            // that gains a file after the check stays too, as remove refuses one that is not
            // empty.
            if (!fs::is_directory(fs::symlink_status(folder, ec)) || !fs::is_empty(folder, ec) || ec ||
                !fs::remove(folder, ec))
                break;
            if (folder == home) break;
        }
}

// The marker sits in a comment line, which desktops skip; %u stands for the one file or URL to
// open.
std::string DesktopEntryText(const std::string& exec) {
    return std::string("[Desktop Entry]\n# ") + kMarker +
           "\nType=Application\nName=KavroRoad\nComment=Open a 3D road scene\nExec=" + QuoteExec(exec) +
           " %u\nTerminal=false\nCategories=Graphics;3DGraphics;Viewer;\n"
           "MimeType=application/x-kavroroad-scene;application/x-kavroroad-compressed-scene;application/"
           "zip;\n";
}

// The type names must match those in the desktop entry, or the desktop cannot connect the files
// with the program.
std::string MimePackageText() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- ") + kMarker +
           " -->\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-kavroroad-scene\">\n"
           "    <comment>Kavro Road scene</comment>\n"
           "    <glob pattern=\"*.rd\"/>\n"
           "  </mime-type>\n"
           "  <mime-type type=\"application/x-kavroroad-compressed-scene\">\n"
           "    <comment>Kavro Road compressed scene</comment>\n"
           "    <glob pattern=\"*.rdc\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}
} // namespace control_registration

extern "C" {

int32_t DllGetClassObject(const TGUID* clsid, const TGUID* /*iid*/, void** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (!clsid || !(*clsid == CLSID_ActiveFormX)) return CLASS_E_CLASSNOTAVAILABLE;
    // Made at the first request and shared by all callers, who must not delete it.
    static TActiveFormXFactory theFactory;
    *factory = &theFactory;
    return S_OK;
}

int32_t DllCanUnloadNow() {
    return CurrentForm ? S_FALSE : S_OK;
}

// Nothing is rolled back: if the second file fails, the first stays until unregistering.
int32_t DllRegisterServer() {
    using namespace control_registration;
    const std::string program = platform::ProgramFolder() + "/kavroroad";
    if (!WriteWhole(DesktopEntryFile(), DesktopEntryText(program))) return SELFREG_E_CLASS;
    if (!WriteWhole(MimePackageFile(), MimePackageText())) return SELFREG_E_CLASS;
    return S_OK;
}

// A missing or foreign file is no error, so unregistering twice gives S_OK; a failure on one file
// does not keep the other from being tried.
int32_t DllUnregisterServer() {
    using namespace control_registration;
    int32_t result = S_OK;
    for (const std::string& file : {DesktopEntryFile(), MimePackageFile()}) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec) || !IsOurs(file)) continue;
        if (!std::filesystem::remove(file, ec)) result = SELFREG_E_CLASS;
    }
    RemoveEmptyFolders();
    return result;
}
}
