/*
 * Loads plug-in modules for a host, keeps the plug-ins they register and passes their commands on
 * as events. Loaded comes first: it creates the services object by class name and publishes it in
 * GlobalAppServices and in each module's exported slot. LoadPlugins then gives every matching file
 * to LoadPackageFile, whose modules can call back through RegisterPlugin and NewCommand. Modules
 * and plug-ins are kept in separate lists, so unloading a module removes its plug-ins only if its
 * UnRegister entries do so.
 */
#include "foundation/plugins/PluginManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/settings/ResourceStrings.h"
#include "platform/DebugLog.h"
#include "platform/Module.h"

ZV_DEFINE_ABSTRACT_CLASS(TupfApplicationServices, TObject)
ZV_DEFINE_ABSTRACT_CLASS(TupfStandardApplicationServices, TupfApplicationServices)
ZV_DEFINE_ABSTRACT_CLASS(TupfPluginManager, TObject)

IupfApplicationServices* GlobalAppServices = nullptr;

namespace plugin_manager {

// A module names at most this many units, each a short identifier.
constexpr size_t MaxUnits = 256;
constexpr size_t MaxUnitName = 63;

// Plain substitution, not printf: only the first "%s" is replaced, and a percent sign inside arg
// stays as it is.
std::string FormatOne(const char* format, const std::string& arg) {
    std::string s = format;
    if (auto at = s.find("%s"); at != std::string::npos) s.replace(at, 2, arg);
    return s;
}

std::string FileNameOnly(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The unit's entry as the module exports it: first letter upper case, the rest lower case.
std::string UnitEntryName(const std::string& unit, const std::string& entry) {
    // Unit "myUNIT" with entry "Register" gives "upf_Myunit_Register".
    std::string name = unit;
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(name[i]))
                                           : std::tolower(static_cast<unsigned char>(name[i])));
    return "upf_" + name + "_" + entry;
}

// Accepts 1 to 63 letters, digits or underscores. The length test comes first, so an unterminated
// name is read no further than its 64th byte.
bool ValidUnitName(const char* name) {
    size_t n = 0;
    for (; name[n]; ++n) {
        if (n >= MaxUnitName) return false;
        const auto c = static_cast<unsigned char>(name[n]);
        if (!std::isalnum(c) && c != '_') return false;
    }
    return n > 0;
}

// The local static is built on first use, so RegisterServicesClass also works from static
// initialisers, whatever order they run in.
std::vector<std::pair<std::string, TupfServicesConstructor>>& ServicesRegistry() {
    static std::vector<std::pair<std::string, TupfServicesConstructor>> registry{
        {"TupfStandardApplicationServices", [](TObject* owner) -> TupfApplicationServices* {
             return new TupfStandardApplicationServices(owner);
         }}};
    return registry;
}

} // namespace plugin_manager

// ---------------------------------------------------------------------------

void RegisterServicesClass(const std::string& name, TupfServicesConstructor create) {
    auto& registry = plugin_manager::ServicesRegistry();
    // A name already listed gets its constructor replaced, so each name has one entry and even the
    // standard class can be overridden.
    for (auto& entry : registry)
        if (SameText(entry.first, name)) {
            entry.second = create;
            return;
        }
    registry.emplace_back(name, create);
}

TupfServicesConstructor FindServicesClass(const std::string& name) {
    for (const auto& entry : plugin_manager::ServicesRegistry())
        if (SameText(entry.first, name)) return entry.second;
    return nullptr;
}

int32_t TupfApplicationServices::QueryInterface(const TGUID& iid, void** obj) {
    void* found = GetInterface(iid);
    if (obj) *obj = found;
    return found ? S_OK : E_NOINTERFACE;
}

void* TupfApplicationServices::GetInterface(const TGUID&) {
    return nullptr;
}

TupfStandardApplicationServices::TupfStandardApplicationServices(TObject* owner)
    : TupfApplicationServices(owner), manager_(ZvAs<TupfPluginManager>(owner)) {
    if (!manager_) throw EupfAppServicesError(SupfServicesOwner);
}

TupfStandardApplicationServices::~TupfStandardApplicationServices() {
    manager_ = nullptr;
}

void* TupfStandardApplicationServices::GetInterface(const TGUID& iid) {
    // The cast selects the IupfApplicationServices subobject before the pointer becomes a void*.
    // Loaded casts back to exactly that type, so returning plain this could give it a wrong
    // address.
    if (iid == IupfApplicationServices::IID) return static_cast<IupfApplicationServices*>(this);
    return TupfApplicationServices::GetInterface(iid);
}

// The list holds a bare pointer without owning it, so the plug-in must outlive its registration.
// Registering twice lists it twice. The event follows the insertion, so a handler already finds
// the plug-in listed.
void TupfStandardApplicationServices::RegisterPlugin(IInterface* plugin) {
    if (!ZvQuery<IupfPlugin>(plugin)) throw EupfNotAPluginError(SupfNotAPlugin);
    if (!manager_) return;
    manager_->plugins_.push_back(plugin);
    manager_->DoPluginRegistered(plugin);
}

// Returns the position the plug-in had, or -1 if it is not listed. With A, B, C listed, removing B
// returns 1 and moves C to index 1, so indexes held by callers go stale.
int32_t TupfStandardApplicationServices::UnRegisterPlugin(IInterface* plugin) {
    if (!manager_) return -1;
    auto& list = manager_->plugins_;
    const auto it = std::find(list.begin(), list.end(), plugin);
    if (it == list.end()) return -1;
    const auto index = static_cast<int32_t>(it - list.begin());
    list.erase(it);
    manager_->DoPluginUnRegistered(plugin);
    return index;
}

void TupfStandardApplicationServices::NewCommand(IInterface* plugin, IupfCommand* command) {
    if (manager_) manager_->NewCommand(plugin, command);
}

int TupfModuleList::IndexOf(const std::string& fileName) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].FileName, fileName)) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------

TupfPluginManager::TupfPluginManager(TObject* owner) : owner_(owner) {}

// The services are freed after the modules, so code that runs during an unload still finds them in
// place. The module list must be empty before FreeServices, which would otherwise look up symbols
// through unloaded handles.
TupfPluginManager::~TupfPluginManager() {
    plugins_.clear();
    // Units are not asked to unregister: their plug-ins are already forgotten.
    for (auto& item : modules_.items_)
        platform::TModule::Unload(item.Handle);
    modules_.items_.clear();
    FreeServices();
}

void TupfPluginManager::FreeServices() {
    // Another manager may have published its own services since, so the global is cleared only
    // while it still points at this one's.
    if (appServices_ && GlobalAppServices == appServices_) GlobalAppServices = nullptr;
    appServices_ = nullptr;
    services_.reset();
    // appServices_ is null by now, so this clears the modules' slots and leaves them no pointer to
    // the deleted object.
    for (auto& item : modules_.items_)
        HandOverServices(item.Handle);
}

// Can be called again to switch services. The old ones are freed first, so a throw below leaves
// the manager with none.
void TupfPluginManager::Loaded() {
    FreeServices();
    const TupfServicesConstructor create = FindServicesClass(AppServicesClass);
    if (!create) throw EupfAppServicesError(SupfServicesClassNotFound);
    services_.reset(create(this));
    void* intf = nullptr;
    if (!services_ || services_->QueryInterface(IupfApplicationServices::IID, &intf) != S_OK || !intf) {
        services_.reset();
        throw EupfAppServicesError(SupfServicesWithoutInterface);
    }
    appServices_ = static_cast<IupfApplicationServices*>(intf);
    GlobalAppServices = appServices_;
    // Modules already loaded get the new services in place of the freed ones.
    for (auto& item : modules_.items_)
        HandOverServices(item.Handle);
}

void TupfPluginManager::HandOverServices(void* module) {
    // The symbol's address is that of the module's own pointer variable, hence the double pointer.
    // A module without it is skipped.
    if (auto* slot = static_cast<IupfApplicationServices**>(
            platform::TModule::Symbol(module, "upfApplicationServices")))
        *slot = appServices_;
}

int TupfPluginManager::PluginCount() const {
    return static_cast<int>(plugins_.size());
}

IInterface* TupfPluginManager::Plugin(int index) const {
    if (index < 0 || index >= PluginCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return plugins_[static_cast<size_t>(index)];
}

void TupfPluginManager::DoNewCommand(IInterface* plugin, IupfCommand* command) {
    if (OnNewCommand) OnNewCommand(this, plugin, command);
}

void TupfPluginManager::DoBeforePackageLoaded(const std::string& fileName, bool& allow) {
    allow = true;
    if (OnBeforePackageLoaded) OnBeforePackageLoaded(this, fileName, allow);
}

void TupfPluginManager::DoAfterPackageLoaded(const std::string& fileName) {
    if (OnAfterPackageLoaded) OnAfterPackageLoaded(this, fileName);
}

void TupfPluginManager::DoPackageUnloaded(const std::string& fileName) {
    if (OnPackageUnloaded) OnPackageUnloaded(this, fileName);
}

void TupfPluginManager::DoPluginRegistered(IInterface* plugin) {
    if (OnPluginRegistered) OnPluginRegistered(this, plugin);
}

void TupfPluginManager::DoPluginUnRegistered(IInterface* plugin) {
    if (OnPluginUnRegistered) OnPluginUnRegistered(this, plugin);
}

void TupfPluginManager::NewCommand(IInterface* plugin, IupfCommand* command) {
    if (command) DoNewCommand(plugin, command);
}

void TupfPluginManager::GetPluginNames(TStringList& list) {
    list.Clear();
    for (IInterface* plugin : plugins_)
        if (auto* p = ZvQuery<IupfPlugin>(plugin)) list.Add(p->GetName());
}

void TupfPluginManager::ReportError(const std::string& message) {
    if (ShowWarning)
        ShowWarning(SupfError, message);
    else
        DebugLog(std::string(SupfError) + ": " + message);
}

// Units are called in array order, and one without the entry is passed over. Names are checked
// during the walk, so the entries before a bad name have already run when the exception leaves.
// 256 names are accepted; a 257th throws.
void TupfPluginManager::CallUnitEntries(void* module, const std::string& entry) {
    using namespace plugin_manager;
    auto* units = static_cast<const char* const*>(platform::TModule::Symbol(module, "upfPackageUnits"));
    if (!units) return;
    for (size_t i = 0; units[i]; ++i) {
        if (i >= MaxUnits) throw platform::EModuleError("The module names too many units");
        if (!ValidUnitName(units[i])) throw platform::EModuleError("The module names a unit with a bad name");
        using TUnitEntry = void (*)();
        if (auto call = reinterpret_cast<TUnitEntry>(
                platform::TModule::Symbol(module, UnitEntryName(units[i], entry))))
            call();
    }
}

// The host can stop a load twice, through allow and then through AskConfirmation. A std::exception
// after that, even from an OnAfterPackageLoaded handler, is only reported, so LoadPlugins goes on
// to the next file.
void TupfPluginManager::LoadPackageFile(const std::string& fileName) {
    using namespace plugin_manager;
    if (ProgressLabel) ProgressLabel(FormatOne(SupfLoadingPackage, FileNameOnly(fileName)));
    bool allow = true;
    DoBeforePackageLoaded(fileName, allow);
    if (!allow) return;
    // Loading runs the module's code, so the user is always asked, whatever WithConfirm says.
    const std::string question = std::string(SupfLoadPackage) + " \"" + fileName + "\"?";
    if (!AskConfirmation || !AskConfirmation(SupfConfirm, question)) return;
    try {
        void* module = platform::TModule::Load(fileName);
        // The slot is filled before the entries run, so that a Register entry can already reach
        // RegisterPlugin through it.
        HandOverServices(module);
        // A module whose units fail stays loaded: plug-ins it registered may still be listed.
        CallUnitEntries(module, "Register");
        modules_.items_.push_back({FileNameOnly(fileName), module});
        DoAfterPackageLoaded(fileName);
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
}

void TupfPluginManager::UnloadPackageAt(int index) {
    if (index < 0 || index >= modules_.Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    auto& item = modules_.items_[static_cast<size_t>(index)];
    try {
        // A failing entry is reported but does not stop the unload. plugins_ is not touched here:
        // the units must take their own plug-ins out before their code is unloaded.
        CallUnitEntries(item.Handle, "UnRegister");
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
    platform::TModule::Unload(item.Handle);
    item.Handle = nullptr;
    // Copied because item refers into the vector, and the erase below overwrites or destroys it
    // before the event needs the name.
    const std::string fileName = item.FileName;
    modules_.items_.erase(modules_.items_.begin() + index);
    DoPackageUnloaded(fileName);
}

// For the program "/opt/host/app", "Plugins" becomes "/opt/host/Plugins/" and an empty folder
// becomes "/opt/host/". If the program's path is unknown, only an absolute folder is searched.
void TupfPluginManager::LoadPlugins() {
    // Relative folders are taken below the program, never below the current directory.
    const std::string program = platform::HostProgramFile();
    std::string folder = PluginFolder;
    if (folder.empty() || folder[0] != '/') {
        if (program.empty()) return;
        const std::string programFolder = program.substr(0, program.find_last_of('/'));
        folder = folder.empty() ? programFolder : programFolder + "/" + folder;
    }
    if (folder.back() != '/') folder += '/';

    const std::string suffix = "." + Extension;
    // With the error_code overloads a missing or unreadable folder ends the loop instead of
    // throwing. Directory order is unspecified, so modules cannot count on a load sequence.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The size test keeps the substr start from wrapping and skips a file named just ".bpl".
        // For "Extra.bpl", 9 characters, the comparison starts at 5.
        if (name.size() > suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix))
            LoadPackageFile(folder + name);
    }
}

void ConfigureControlPluginManager(TupfPluginManager& manager) {
    manager.PluginFolder = "Plugins";
    manager.WithConfirm = false;
    manager.Extension = "bpl";
    // The registry does not start with this name, so RegisterServicesClass must have added it
    // before Loaded runs, or Loaded throws.
    manager.AppServicesClass = "TZvApplicationServices";
}

// Counting down keeps i valid while entries are erased: three modules go as 2, 1, 0. Unlike the
// destructor, this runs the UnRegister entries and fires OnPackageUnloaded.
void UnloadAllPackages(TupfPluginManager& manager) {
    for (int i = manager.Modules().Count() - 1; i >= 0; --i)
        manager.UnloadPackageAt(i);
}
