#include "platform/Module.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string ModuleParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Empty when st is owned by us or root and no other user can write to it. A folder above the module's may
// let others write when its sticky bit keeps them from renaming or removing what is ours.
std::string ModuleWhyNotPrivate(const struct stat& st, const std::string& what, const std::string& path,
                                bool stickyWillDo = false) {
    if (st.st_uid != geteuid() && st.st_uid != 0) return what + " \"" + path + "\" belongs to another user";
    if (stickyWillDo && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return {};
    if (st.st_mode & S_IWOTH) return what + " \"" + path + "\" can be written by every user";
    if (st.st_mode & S_IWGRP) return what + " \"" + path + "\" can be written by its group";
    return {};
}

} // namespace

std::string TModule::WhyFolderUnsafe(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return "the folder \"" + folder + "\" is not an absolute path";
    char real[PATH_MAX];
    struct stat st {};
    if (!realpath(folder.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
        return "the folder \"" + folder + "\" does not exist";
    // Whoever can change a folder on the way can swap everything below it: every one up to the root counts.
    std::string path = real;
    for (bool own = true;; own = false) {
        if (stat(path.c_str(), &st) != 0) return "the folder \"" + path + "\" cannot be examined";
        if (std::string why = ModuleWhyNotPrivate(st, "the folder", path, !own); !why.empty()) return why;
        if (path == "/") return {};
        path = ModuleParentFolder(path);
    }
}

TModule::Handle TModule::Load(const std::string& fileName) {
    auto refuse = [&](const std::string& why) {
        return EModuleError("Cannot load \"" + fileName + "\": " + why);
    };
    if (fileName.empty() || fileName[0] != '/') throw refuse("the file name is not an absolute path");
    if (std::string why = WhyFolderUnsafe(ModuleParentFolder(fileName)); !why.empty()) throw refuse(why);

    char real[PATH_MAX];
    if (!realpath(fileName.c_str(), real)) throw refuse("the file does not exist");
    const std::string realName = real;
    if (std::string why = WhyFolderUnsafe(ModuleParentFolder(realName)); !why.empty()) throw refuse(why);
    struct stat st {};
    if (stat(realName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw refuse("it is not a file");
    if (std::string why = ModuleWhyNotPrivate(st, "the file", realName); !why.empty()) throw refuse(why);

    // The resolved name, so that what was checked is what is loaded.
    Handle module = dlopen(realName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* err = dlerror();
        throw refuse(err ? err : "unknown error");
    }
    return module;
}

void* TModule::Symbol(Handle module, const std::string& name) {
    return module ? dlsym(module, name.c_str()) : nullptr;
}

void TModule::Unload(Handle module) {
    if (module) dlclose(module);
}

std::string HostProgramFile() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace platform
