#pragma once
// The control's four registration entry points, kept as C functions under their usual names.
// Registering, on Linux, is what a desktop expects of a program: a desktop entry and the scene
// files' MIME types under the user's $XDG_DATA_HOME, never in system folders.
#include <cstdint>
#include <string>

#include "foundation/objectmodel/ZvInterfaces.h"

class QWidget;
class TActiveFormX;

// The class of the control and the factory that makes it.
extern const TGUID CLSID_ActiveFormX;
struct TActiveFormXFactory {
    TActiveFormX* CreateInstance(QWidget* parent) const;
};

constexpr int32_t S_FALSE = 1;
constexpr int32_t CLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111u);
constexpr int32_t SELFREG_E_CLASS = static_cast<int32_t>(0x80040201u);
constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003u);

extern "C" {
// The factory (a TActiveFormXFactory) for CLSID_ActiveFormX; the class asked for by iid is ignored.
int32_t DllGetClassObject(const TGUID* clsid, const TGUID* iid, void** factory);
// S_OK when no form of the control exists, else S_FALSE.
int32_t DllCanUnloadNow();
// Writes the desktop entry and the MIME types; SELFREG_E_CLASS when a file cannot be written.
int32_t DllRegisterServer();
// Removes exactly the files registering wrote (a file of that name that we did not write stays), then
// the folders it made for them that are empty now.
int32_t DllUnregisterServer();
}

namespace control_registration {
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; no trailing '/'.
std::string DataHome();
// The two files that registering writes, in the data home.
std::string DesktopEntryFile();
std::string MimePackageFile();
// What registering writes into them; exec is the program to start.
std::string DesktopEntryText(const std::string& exec);
std::string MimePackageText();
// Removes the folders between the two files and the data home, the data home included, while empty.
void RemoveEmptyFolders();
} // namespace control_registration
