/*
 * Drives TupfPluginManager through configuration, module loading, plug-in registration and
 * unloading. A Host records the manager's callbacks as plain strings, so a test can compare what
 * was reported and in which order. The usual sequence is to build the manager, attach the Host,
 * call Loaded() to create the application services, and then load modules. Tests that need a real
 * module copy the one named by KAVRO_TEST_PLUGIN into a folder of their own, which lets them vary
 * its name, place and permissions. Plug-ins registered by hand are stack objects answering just
 * enough to be accepted or refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginManager.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Module.h"
#include "tests/support/FakeInterfaces.h"
#include "tests/support/TempFolder.h"

using test_support::TempFolder;

namespace plugin_manager_test {

class FakePlugin : public IupfPlugin {
public:
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return test_support::AnswerOnly<IupfPlugin>(this, iid, obj);
    }
    TEST_NO_REFERENCE_COUNT
    void GetIdentity(std::string& identity) override { identity = "fake"; }
    std::string GetName() override { return "Fake plug-in"; }
};

// Refuses each interface id it is asked for, so registration has to turn it away. The counts are
// constants because the object lives on the test's stack and must not delete itself.
class NotAPlugin : public IInterface {
public:
    int32_t QueryInterface(const TGUID&, void** obj) override {
        // The output is cleared even though the call fails, so a caller that looks at the pointer
        // finds null and no leftover value.
        if (obj) *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
};

// A services class that forgets to answer the services interface.
class MuteServices : public TupfApplicationServices {
public:
    using TupfApplicationServices::TupfApplicationServices;
};

// Records what the manager tells its host.
struct Host {
    // All load, unload and registration callbacks share this one list; that is what lets a test
    // check their order relative to each other.
    std::vector<std::string> events;
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    std::vector<std::string> labels;
    // What AskConfirmation returns. With true a load goes ahead; a test sets it to false to play a
    // user who declines.
    bool answer = true;

    // The callbacks capture this, so the Host must still exist whenever the manager fires one.
    // Attach overwrites each callback it sets, so a test that wants its own version of one has to
    // assign it afterwards.
    void Attach(TupfPluginManager& m) {
        // The bool reference is the host's veto. It is left untouched here, so recording the event
        // does not influence whether the package loads.
        m.OnBeforePackageLoaded = [this](TObject*, const std::string& f, bool&) {
            events.push_back("before " + f);
        };
        m.OnAfterPackageLoaded = [this](TObject*, const std::string& f) { events.push_back("after " + f); };
        m.OnPackageUnloaded = [this](TObject*, const std::string& f) { events.push_back("unloaded " + f); };
        m.OnPluginRegistered = [this](TObject*, IInterface*) { events.push_back("registered"); };
        m.OnPluginUnRegistered = [this](TObject*, IInterface*) { events.push_back("unregistered"); };
        m.AskConfirmation = [this](const std::string& caption, const std::string& q) {
            questions.push_back(caption + ": " + q);
            return answer;
        };
        m.ShowWarning = [this](const std::string& caption, const std::string& w) {
            warnings.push_back(caption + ": " + w);
        };
        m.ProgressLabel = [this](const std::string& text) { labels.push_back(text); };
    }
};

} // namespace plugin_manager_test

using namespace plugin_manager_test;

TEST(PluginManager, DefaultsAndFixedVersion) {
    TupfPluginManager m(nullptr);
    EXPECT_EQ(m.PluginFolder, "");
    EXPECT_FALSE(m.WithConfirm);
    EXPECT_EQ(m.Extension, "bpl");
    EXPECT_EQ(m.AppServicesClass, "TupfStandardApplicationServices");
    // Setting a version has no effect on what is reported: "7.1" goes in and Version() still
    // answers "6.0".
    m.SetVersion("7.1");
    EXPECT_EQ(m.Version(), "6.0");
    EXPECT_EQ(m.PluginCount(), 0);
}

TEST(PluginManager, ConfigurationErrors) {
    // Ties a class name to a factory. Loaded() looks the name up through AppServicesClass, so the
    // second case gets past the lookup and fails at the interface check instead.
    RegisterServicesClass("MuteServices",
                          [](TObject* owner) -> TupfApplicationServices* { return new MuteServices(owner); });
    struct Case {
        const char* servicesClass;
        const char* message;
    } cases[] = {
        {"TNoSuchServices", "Specified Application Services class not found."},
        {"MuteServices", "Specified Application Services do not support IupfApplicationServices"},
    };
    for (const auto& c : cases) {
        TupfPluginManager m(nullptr);
        m.AppServicesClass = c.servicesClass;
        // Caught by hand because the message is compared as well as the type. ADD_FAILURE is
        // reached when Loaded() returns without throwing.
        try {
            m.Loaded();
            ADD_FAILURE() << c.servicesClass;
        } catch (const EupfAppServicesError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed Loaded() must leave no services behind, including in the second case, where an
        // object had already been created before it was rejected.
        EXPECT_EQ(m.AppServices(), nullptr);
    }
    // A valid owner object that is not a plugin manager, which the constructor of the standard
    // services must refuse.
    MuteServices notAManager(nullptr);
    try {
        TupfStandardApplicationServices services(&notAManager);
        ADD_FAILURE();
    } catch (const EupfAppServicesError& e) {
        EXPECT_STREQ(e.what(), "Applications Services owner must be plugin manager");
    }
}

TEST(PluginManager, ServicesRegisterAndUnregisterPlugins) {
    Host host;
    FakePlugin plugin;
    NotAPlugin stranger;
    {
        // The inner block ends the manager before the last check of GlobalAppServices, while the
        // Host and both fakes, declared outside, outlive it.
        TupfPluginManager m(nullptr);
        host.Attach(m);
        m.AppServicesClass = "tupfstandardapplicationservices"; // class names ignore case
        m.Loaded();
        IupfApplicationServices* services = m.AppServices();
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(GlobalAppServices, services);

        // Scene objects answer interfaces of their own, none of them the plug-in's.
        ThreeDeeStudioClass model(nullptr);
        RoadLanePathfinderClass pathfinder(nullptr, 0);
        // Each cast selects the interface base through which the object is handed over, so real
        // scene objects are tried as well as the bare fake.
        IInterface* strangers[] = {&stranger, static_cast<IZvModel*>(&model),
                                   static_cast<IZvRoadLanePathfinder*>(&pathfinder)};
        for (IInterface* s : strangers)
            EXPECT_THROW(services->RegisterPlugin(s), EupfNotAPluginError);
        EXPECT_EQ(m.PluginCount(), 0);
        // Unregistering a plug-in that was not registered gives a negative result and does not
        // throw. The empty event list below shows that neither this nor the refused registrations
        // reached the host.
        EXPECT_LT(services->UnRegisterPlugin(&plugin), 0);
        EXPECT_TRUE(host.events.empty());

        FakePlugin second;
        services->RegisterPlugin(&plugin);
        services->RegisterPlugin(&second);
        ASSERT_EQ(m.PluginCount(), 2);
        EXPECT_EQ(m.Plugin(0), &plugin);
        EXPECT_EQ(m.Plugin(1), &second);
        // With two plug-ins the valid indexes are 0 and 1, so -1 and 2 test the first value
        // outside each end.
        for (int bad : {-1, m.PluginCount()})
            EXPECT_THROW(m.Plugin(bad), EListError) << bad;
        TStringList names;
        // The old entry must be gone afterwards: GetPluginNames replaces the list's content and
        // does not append to it.
        names.Add("stale");
        m.GetPluginNames(names);
        EXPECT_EQ(names.Strings, (std::vector<std::string>{"Fake plug-in", "Fake plug-in"}));

        // The results 1 and then 0 match the position each plug-in held. Taking the last one out
        // first leaves the position of the other unchanged.
        EXPECT_EQ(services->UnRegisterPlugin(&second), 1);
        EXPECT_EQ(services->UnRegisterPlugin(&plugin), 0);
        EXPECT_EQ(m.PluginCount(), 0);
        EXPECT_EQ(host.events,
                  (std::vector<std::string>{"registered", "registered", "unregistered", "unregistered"}));
    }
    // Destroying the manager also clears the global pointer, so it does not dangle into the next
    // test.
    EXPECT_EQ(GlobalAppServices, nullptr);
}

TEST(PluginManager, NewCommandReachesTheHostOnlyWithACommand) {
    TupfPluginManager m(nullptr);
    m.Loaded();
    int calls = 0;
    m.OnNewCommand = [&](TObject* sender, IInterface*, IupfCommand*) {
        // The sender is the manager itself, although the call came in through its services object.
        EXPECT_EQ(sender, &m);
        ++calls;
    };
    FakePlugin plugin;
    m.AppServices()->NewCommand(&plugin, nullptr);
    EXPECT_EQ(calls, 0);
    // All that counts here is that the pointer is not null. The callback just counts calls and
    // does not use the command.
    m.AppServices()->NewCommand(&plugin, reinterpret_cast<IupfCommand*>(&plugin));
    EXPECT_EQ(calls, 1);
}

TEST(PluginManager, LoadsAndUnloadsAModuleAfterConfirmation) {
    TempFolder tmp;
    const std::string file = tmp.Path() + "/Test.bpl";
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, file);
    Host host;
    TupfPluginManager m(nullptr);
    host.Attach(m);
    m.PluginFolder = tmp.Path(); // no trailing separator
    m.Loaded();
    m.LoadPlugins();

    // The streamed text is evaluated only when the expectation fails, which means the list is not
    // empty and front() is valid.
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    EXPECT_EQ(host.labels, std::vector<std::string>{"Loading Test.bpl..."});
    // The question is asked although WithConfirm has its default of false. The path in it shows
    // that the separator missing from PluginFolder was added.
    EXPECT_EQ(host.questions, std::vector<std::string>{"Confirm: Load package \"" + file + "\"?"});
    ASSERT_EQ(m.Modules().Count(), 1);
    // The module list shows the bare file name, without the folder, and keeps an object beside it
    // for the loaded module.
    EXPECT_EQ(m.Modules().Strings(0), "Test.bpl");
    EXPECT_NE(m.Modules().Objects(0), nullptr);
    ASSERT_EQ(m.PluginCount(), 1);
    TStringList names;
    m.GetPluginNames(names);
    EXPECT_EQ(names.Strings, std::vector<std::string>{"Test plug-in"});

    // The plug-in has to be unregistered while its module is still loaded, since its code lives
    // there. The event list below checks this order.
    m.UnloadPackageAt(0);
    EXPECT_EQ(m.Modules().Count(), 0);
    EXPECT_EQ(m.PluginCount(), 0);
    // "registered" falls between "before" and "after", so the plug-in registers during the load
    // itself. The first two package events carry the full path, the unload event just the file
    // name.
    EXPECT_EQ(host.events, (std::vector<std::string>{"before " + file, "registered", "after " + file,
                                                     "unregistered", "unloaded Test.bpl"}));
    // The list is empty by now, so index 0 is out of range.
    EXPECT_THROW(m.UnloadPackageAt(0), EListError);
}

TEST(PluginManager, DestructorUnloadsModulesWithoutUnregistering) {
    TempFolder tmp;
    const std::string file = tmp.Path() + "/Test.bpl";
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, file);
    // A hold of our own keeps the module, and its count of unregistrations, after the manager lets go.
    void* held = platform::TModule::Load(file);
    // This points at a counter inside the module's own memory. It can be read after the manager
    // releases the module because the hold taken above keeps the module loaded.
    const int* unregistrations =
        static_cast<const int*>(platform::TModule::Symbol(held, "upfTestUnRegisterCalls"));
    ASSERT_NE(unregistrations, nullptr);
    // The counter is compared as a difference, so unregistrations made before this point do not
    // matter.
    const int before = *unregistrations;

    Host host;
    // Held by pointer so that the test can destroy the manager at a chosen moment and still look
    // at the Host and the counter.
    auto m = std::make_unique<TupfPluginManager>(nullptr);
    host.Attach(*m);
    m->Loaded();
    m->LoadPackageFile(file);
    m->UnloadPackageAt(0);
    EXPECT_EQ(*unregistrations, before + 1) << "unloading one module unregisters its units";
    m->LoadPackageFile(file);
    ASSERT_EQ(m->Modules().Count(), 1);
    // Destroys the manager with one module still loaded, unlike the explicit unload above.
    m.reset();
    EXPECT_EQ(*unregistrations, before + 1) << "the destructor calls no unregistration entry";
    // The last event is still the one from loading, so the destructor reported neither an
    // unregistration nor an unload to the host.
    EXPECT_EQ(host.events.back(), "after " + file);
    // The counter must not be read after this, as the module may be gone.
    platform::TModule::Unload(held);
}

TEST(PluginManager, NothingIsLoadedWithoutConsent) {
    TempFolder tmp;
    const std::string file = tmp.Path() + "/Test.bpl";
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, file);

    { // the host vetoes: the user is not even asked
        Host host;
        TupfPluginManager m(nullptr);
        host.Attach(m);
        // Assigned after Attach, which would otherwise put its recording callback back and lose
        // the veto.
        m.OnBeforePackageLoaded = [](TObject*, const std::string&, bool& allow) { allow = false; };
        m.Loaded();
        m.LoadPackageFile(file);
        EXPECT_TRUE(host.questions.empty());
        EXPECT_EQ(m.Modules().Count(), 0);
    }
    { // the user says no, even though the host asked for no confirmation
        Host host;
        host.answer = false;
        TupfPluginManager m(nullptr);
        host.Attach(m);
        m.Loaded();
        m.LoadPackageFile(file);
        // One question shows that the refusal came from the answer and not from an earlier stop.
        EXPECT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(m.Modules().Count(), 0);
    }
    { // nobody to ask
        // No Host is attached, so AskConfirmation is unset, and that counts as a refusal.
        TupfPluginManager m(nullptr);
        m.Loaded();
        m.LoadPackageFile(file);
        EXPECT_EQ(m.Modules().Count(), 0);
    }
}

TEST(PluginManager, UnsafeModulesAreReportedAndSkipped) {
    TempFolder tmp;
    const std::string file = tmp.Path() + "/Test.bpl";
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, file);
    // Makes the folder writable by everyone, the condition that the first warning names.
    chmod(tmp.Path().c_str(), 0777);
    Host host;
    TupfPluginManager m(nullptr);
    host.Attach(m);
    m.Loaded();
    m.LoadPackageFile(file);
    // A bare file name is refused for a different reason, so two calls must produce two different
    // warnings and no exception.
    m.LoadPackageFile("Test.bpl");
    EXPECT_EQ(m.Modules().Count(), 0);
    // An ASSERT, because the lines below index into the list and must not run if it is shorter.
    ASSERT_EQ(host.warnings.size(), 2u);
    // Searching backwards from position 0 can match just at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(host.warnings[0].rfind("Error: ", 0), 0u);
    EXPECT_NE(host.warnings[0].find("can be written by every user"), std::string::npos);
    EXPECT_NE(host.warnings[1].find("not an absolute path"), std::string::npos);
}

TEST(PluginManager, PluginFolderIsTakenBelowTheProgram) {
    const std::string programFolder =
        std::filesystem::path(platform::HostProgramFile()).parent_path().string();
    // The process id keeps test processes that run at the same time from sharing a folder beside
    // the program.
    const std::string sub = "plugin-test-" + std::to_string(getpid());
    std::filesystem::create_directory(programFolder + "/" + sub);
    // The upper-case extension must still match the default "bpl", so the search ignores case.
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, programFolder + "/" + sub + "/Test.BPL");

    std::vector<std::string> seen;
    TupfPluginManager m(nullptr);
    // Notes each candidate and vetoes it. The test sees which files the search finds without
    // loading them, so it can do without calling Loaded().
    m.OnBeforePackageLoaded = [&](TObject*, const std::string& f, bool& allow) {
        seen.push_back(f);
        allow = false;
    };
    m.PluginFolder = sub; // relative: below the program, not the current directory
    m.LoadPlugins();
    std::filesystem::remove_all(programFolder + "/" + sub);
    EXPECT_EQ(seen, std::vector<std::string>{programFolder + "/" + sub + "/Test.BPL"});

    seen.clear();
    m.PluginFolder = ""; // the program's own folder, where the build puts the test module
    m.LoadPlugins();
    const std::string expected =
        programFolder + "/" + std::filesystem::path(KAVRO_TEST_PLUGIN).filename().string();
    // Looks for the one expected entry and does not compare the whole list, since the program's
    // folder may hold further modules.
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end());
}

TEST(PluginManager, TheControlsManagerAndItsClosing) {
    TupfPluginManager m(nullptr);
    ConfigureControlPluginManager(m);
    EXPECT_EQ(m.PluginFolder, "Plugins");
    EXPECT_FALSE(m.WithConfirm);
    EXPECT_EQ(m.Extension, "bpl");
    // The control registers its services class at start-up; without it the form fails to load.
    EXPECT_THROW(m.Loaded(), EupfAppServicesError);

    TempFolder tmp;
    Host host;
    host.Attach(m);
    // After the failed attempt the same manager can be given a registered class and Loaded()
    // called again.
    m.AppServicesClass = "TupfStandardApplicationServices";
    m.Loaded();
    for (const char* name : {"A.bpl", "B.bpl"}) {
        std::filesystem::copy_file(KAVRO_TEST_PLUGIN, tmp.Path() + "/" + name);
        m.LoadPackageFile(tmp.Path() + "/" + name);
    }
    ASSERT_EQ(m.Modules().Count(), 2);
    EXPECT_EQ(m.PluginCount(), 2);
    // Drops the events from loading, so the comparison below covers the unloading alone.
    host.events.clear();
    // Unloading runs from the last module to the first: B was loaded second and goes first. Each
    // module's plug-in is unregistered before that module is reported as unloaded.
    UnloadAllPackages(m);
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"unregistered", "unloaded B.bpl", "unregistered", "unloaded A.bpl"}));
    EXPECT_EQ(m.PluginCount(), 0);
}

TEST(PluginManager, ModulesFollowNewServices) {
    TempFolder tmp;
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, tmp.Path() + "/Test.bpl");
    Host host;
    TupfPluginManager m(nullptr);
    host.Attach(m);
    m.Loaded();
    m.LoadPackageFile(tmp.Path() + "/Test.bpl");
    ASSERT_EQ(m.PluginCount(), 1);
    m.Loaded(); // services made anew while the module is held
    // The module was loaded under the first services object, yet unloading it must still take its
    // plug-in off the manager's list, bringing the count from 1 to 0.
    m.UnloadPackageAt(0);
    EXPECT_EQ(m.PluginCount(), 0);
}
