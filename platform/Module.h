#pragma once
#include <stdexcept>
#include <string>

namespace platform {

class EModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Run-time code modules (shared objects). Loading code runs it, so a module
// is taken only from a folder that no other user can write to: the file name
// must be absolute, and both its folder and the folder it really lives in
// (after symbolic links) must be owned by this user or root and be writable
// by neither group nor others; the file itself likewise. So must every folder
// above them up to the root, except that one with the sticky bit (as /tmp)
// may be writable by others: they cannot rename or remove what is ours.
class TModule {
public:
    using Handle = void*;

    // Raises EModuleError with the reason when the file is refused or cannot be loaded.
    static Handle Load(const std::string& fileName);
    // nullptr when the module exports no such name.
    static void* Symbol(Handle module, const std::string& name);
    static void Unload(Handle module);

    // Empty when the folder may hold modules, else why not (naming the folder at fault).
    static std::string WhyFolderUnsafe(const std::string& folder);
};

// Absolute file name of the running executable; empty when it cannot be found
// (unlike ProgramFolder, never the current directory: loading code uses it).
std::string HostProgramFile();

} // namespace platform
