#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/objectmodel/ClassInfo.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "platform/StringList.h"

// Plug-in modules are shared objects with the manager's file extension. A
// module exports, with C linkage:
//   const char* const upfPackageUnits[]   names of its units, ending with nullptr
//                                          (defined with "extern", or it stays local);
//   IupfApplicationServices* upfApplicationServices
//                                          set by the manager before any entry runs;
//   void upf_<Unit>_Register(), void upf_<Unit>_UnRegister()
//                                          optional, per unit, where <Unit> is the unit's
//                                          name with its first letter in upper case and
//                                          the rest in lower case.

class EupfAppServicesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EupfNotAPluginError : public EupfAppServicesError {
public:
    using EupfAppServicesError::EupfAppServicesError;
};

class TupfPluginManager;

// Base of the object that serves plug-ins on behalf of the host.
class TupfApplicationServices : public TObject {
    ZV_DECLARE_CLASS(TupfApplicationServices)
public:
    explicit TupfApplicationServices(TObject* owner) : owner_(owner) {}
    TupfApplicationServices(const TupfApplicationServices&) = delete;
    TupfApplicationServices& operator=(const TupfApplicationServices&) = delete;
    TObject* Owner() const { return owner_; }
    // S_OK with the interface in *obj, or E_NOINTERFACE.
    virtual int32_t QueryInterface(const TGUID& iid, void** obj);

protected:
    virtual void* GetInterface(const TGUID& iid);

private:
    TObject* owner_;
};

// The class library's registry of services classes, found by name without regard to case.
using TupfServicesConstructor = TupfApplicationServices* (*)(TObject* owner);
void RegisterServicesClass(const std::string& name, TupfServicesConstructor create);
TupfServicesConstructor FindServicesClass(const std::string& name);

// The services every host offers: registration of plug-ins and their commands.
class TupfStandardApplicationServices : public TupfApplicationServices, public IupfApplicationServices {
    ZV_DECLARE_CLASS(TupfStandardApplicationServices)
public:
    // The owner must be a plug-in manager.
    explicit TupfStandardApplicationServices(TObject* owner);
    ~TupfStandardApplicationServices() override;

    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return TupfApplicationServices::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }

    void RegisterPlugin(IInterface* plugin) override;
    int32_t UnRegisterPlugin(IInterface* plugin) override;
    void NewCommand(IInterface* plugin, IupfCommand* command) override;

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    TupfPluginManager* manager_;
};

// The services interface of the live plug-in manager; nullptr while none is set up.
extern IupfApplicationServices* GlobalAppServices;

// The loaded modules: file names without folder, each with its module handle.
class TupfModuleList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Strings(int index) const { return items_.at(static_cast<size_t>(index)).FileName; }
    void* Objects(int index) const { return items_.at(static_cast<size_t>(index)).Handle; }
    int IndexOf(const std::string& fileName) const;

private:
    friend class TupfPluginManager;
    struct Item {
        std::string FileName;
        void* Handle;
    };
    std::vector<Item> items_;
};

// Loads plug-in modules from a folder, keeps them and the plug-ins they
// register, and unloads them again. Runs on the user-interface thread only.
class TupfPluginManager : public TObject {
    ZV_DECLARE_CLASS(TupfPluginManager)
public:
    using TPackageEvent = std::function<void(TObject* sender, const std::string& fileName)>;
    using TBeforePackageEvent =
        std::function<void(TObject* sender, const std::string& fileName, bool& allow)>;
    using TPluginEvent = std::function<void(TObject* sender, IInterface* plugin)>;
    using TNewCommandEvent = std::function<void(TObject* sender, IInterface* plugin, IupfCommand* command)>;

    explicit TupfPluginManager(TObject* owner);
    ~TupfPluginManager() override;
    TupfPluginManager(const TupfPluginManager&) = delete;
    TupfPluginManager& operator=(const TupfPluginManager&) = delete;

    // Empty: the host program's folder. A relative folder is taken below the
    // host program's folder, never below the current directory.
    std::string PluginFolder;
    // Loading always asks AskConfirmation; this stays as configured for the host.
    bool WithConfirm = false;
    std::string Extension = "bpl";
    std::string AppServicesClass = "TupfStandardApplicationServices";
    TBeforePackageEvent OnBeforePackageLoaded;
    TPackageEvent OnAfterPackageLoaded;
    TPackageEvent OnPackageUnloaded;
    TPluginEvent OnPluginRegistered;
    TPluginEvent OnPluginUnRegistered;
    TNewCommandEvent OnNewCommand;

    // The host's dialog boxes. Without AskConfirmation nothing is ever loaded;
    // without ShowWarning errors go to the debug output.
    std::function<bool(const std::string& caption, const std::string& question)> AskConfirmation;
    std::function<void(const std::string& caption, const std::string& message)> ShowWarning;
    // Optional progress label: sets its text and repaints it.
    std::function<void(const std::string& text)> ProgressLabel;

    std::string Version() const { return "6.0"; }
    void SetVersion(const std::string&) {}

    // After the host has configured the manager: creates the services object.
    void Loaded();

    virtual int PluginCount() const;
    virtual IInterface* Plugin(int index) const;
    virtual void DoNewCommand(IInterface* plugin, IupfCommand* command);
    virtual void DoBeforePackageLoaded(const std::string& fileName, bool& allow);
    virtual void DoAfterPackageLoaded(const std::string& fileName);
    virtual void DoPackageUnloaded(const std::string& fileName);
    virtual void DoPluginRegistered(IInterface* plugin);
    virtual void DoPluginUnRegistered(IInterface* plugin);
    virtual void LoadPackageFile(const std::string& fileName);
    virtual void UnloadPackageAt(int index);
    virtual void LoadPlugins();
    virtual void GetPluginNames(TStringList& list);
    virtual void NewCommand(IInterface* plugin, IupfCommand* command);

    TObject* Owner() const { return owner_; }
    const TupfModuleList& Modules() const { return modules_; }
    TupfApplicationServices* Services() const { return services_.get(); }
    IupfApplicationServices* AppServices() const { return appServices_; }

private:
    friend class TupfStandardApplicationServices;
    // Calls the entry (Register or UnRegister) of every unit of a module.
    void CallUnitEntries(void* module, const std::string& entry);
    void ReportError(const std::string& message);
    // Points the module's services slot at this manager's services.
    void HandOverServices(void* module);
    void FreeServices();

    TObject* owner_;
    TupfModuleList modules_;
    std::vector<IInterface*> plugins_;
    std::unique_ptr<TupfApplicationServices> services_;
    IupfApplicationServices* appServices_ = nullptr;
};

// The control's plug-in manager: folder "Plugins", extension "bpl", no
// confirmation asked for by the host, services class "TZvApplicationServices".
// The control never asks it to load a module.
void ConfigureControlPluginManager(TupfPluginManager& manager);
// What the control does when it closes: every module unloaded, the last loaded first.
void UnloadAllPackages(TupfPluginManager& manager);
