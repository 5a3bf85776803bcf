/*
 * Loads copies of a test module and checks which files are refused because of who could change
 * them. Each test lays out folders, modes and links below a temporary folder, then compares the
 * exception text of Load, or the answer of WhyFolderUnsafe, with the expected reason. An empty
 * answer from WhyFolderUnsafe means that there is no objection. The modes are set with chmod after
 * the copying, because the umask would otherwise take bits away.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Module.h"
#include "tests/support/TempFolder.h"

using platform::EModuleError;
using platform::TModule;
using test_support::TempFolder;

namespace module_test {
// A copy of the test module in folder, named name.
std::string CopyTestModule(const std::string& folder, const std::string& name) {
    // Working on a copy lets the tests change modes and owners without touching the built module.
    // copy_file throws if the target already exists.
    const std::string target = folder + "/" + name;
    std::filesystem::copy_file(KAVRO_TEST_PLUGIN, target);
    return target;
}
} // namespace module_test

TEST(Module, LoadsFromAPrivateFolderAndFindsExports) {
    TempFolder tmp;
    const std::string file = module_test::CopyTestModule(tmp.Path(), "Test.bpl");
    EXPECT_EQ(TModule::WhyFolderUnsafe(tmp.Path()), "");
    TModule::Handle module = TModule::Load(file);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(TModule::Symbol(module, "upfPackageUnits"), nullptr);
    // An unknown export gives null and does not throw, so the caller has to test the result.
    EXPECT_EQ(TModule::Symbol(module, "noSuchEntry"), nullptr);
    TModule::Unload(module);
}

TEST(Module, RefusesFilesOthersCouldHaveChanged) {
    TempFolder tmp;
    const std::string shared = tmp.Path() + "/shared";
    std::filesystem::create_directory(shared);
    const std::string sharedFile = module_test::CopyTestModule(shared, "Test.bpl");
    chmod(shared.c_str(), 0777);
    const std::string privateFolder = tmp.Path() + "/private";
    std::filesystem::create_directory(privateFolder);
    const std::string link = privateFolder + "/Linked.bpl";
    // The link itself sits in another folder than its target, so a check of the link's own path
    // alone would miss the shared folder.
    std::filesystem::create_symlink(sharedFile, link);
    const std::string writable = module_test::CopyTestModule(privateFolder, "Writable.bpl");
    chmod(writable.c_str(), 0666);

    struct Case {
        std::string file;
        std::string why;
    } cases[] = {
        {"Test.bpl", "not an absolute path"},
        {"./Test.bpl", "not an absolute path"},
        {sharedFile, "can be written by every user"},
        {link, "can be written by every user"}, // where the link really leads counts
        {writable, "can be written by every user"},
        {privateFolder + "/Missing.bpl", "does not exist"},
    };
    for (const auto& c : cases) {
        try {
            // Load has to throw here. ADD_FAILURE only records the miss, so the remaining cases
            // still run.
            TModule::Load(c.file);
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const EModuleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.file << ": " << e.what();
        }
    }
    EXPECT_NE(TModule::WhyFolderUnsafe("relative"), "");
    EXPECT_NE(TModule::WhyFolderUnsafe(shared), "");
}

// Whoever can write to a folder on the way to the module can put other code in its place: the group counts
// as others, and so does every folder up to the root, unless its sticky bit keeps others from renaming or
// removing what is ours.
TEST(Module, RefusesWhatTheGroupOrAFolderAboveCouldChange) {
    TempFolder tmp;
    auto folder = [&](const std::string& path, mode_t mode) {
        // create_directories may make several levels, but chmod reaches only the last one; those
        // in between keep the mode that the umask leaves.
        std::filesystem::create_directories(path);
        chmod(path.c_str(), mode);
        return path;
    };
    const std::string groupFolder = folder(tmp.Path() + "/group", 0770);
    const std::string inGroupFolder = module_test::CopyTestModule(groupFolder, "Test.bpl");
    const std::string privateFolder = folder(tmp.Path() + "/private", 0700);
    const std::string groupFile = module_test::CopyTestModule(privateFolder, "Group.bpl");
    // 0620 lets the group write but not everyone else, which separates the group's message from
    // the one about every user.
    chmod(groupFile.c_str(), 0620);
    // The inner call runs first, so "shared" exists with 0775 before "mine" is made in it. The
    // module's own folder is private, and the fault lies one level up.
    const std::string under = folder(folder(tmp.Path() + "/shared", 0775) + "/mine", 0700);
    const std::string belowShared = module_test::CopyTestModule(under, "Test.bpl");
    const std::string deeper = folder(folder(tmp.Path() + "/open", 0777) + "/a/b", 0700);
    // "a" was created on the way to "b" and still has the umask's mode. Setting 0700 leaves "open"
    // as the only folder to object to.
    chmod((tmp.Path() + "/open/a").c_str(), 0700);
    const std::string belowOpen = module_test::CopyTestModule(deeper, "Test.bpl");
    const std::string link = privateFolder + "/LinkedBelowShared.bpl";
    // Both the link's folder and the module's own folder are private; only the folder above the
    // target is at fault, so the check has to climb from where the link leads.
    std::filesystem::create_symlink(belowShared, link);

    struct Case {
        std::string file;
        std::string why;
    } cases[] = {
        {inGroupFolder, "\"" + groupFolder + "\" can be written by its group"},
        {groupFile, "\"" + groupFile + "\" can be written by its group"},
        {belowShared, "\"" + tmp.Path() + "/shared\" can be written by its group"},
        {belowOpen, "\"" + tmp.Path() + "/open\" can be written by every user"},
        {link, "\"" + tmp.Path() + "/shared\" can be written by its group"},
    };
    // Each expected text names the offending path in quotes, so a refusal for some other folder
    // would not pass.
    for (const auto& c : cases) {
        try {
            TModule::Load(c.file);
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const EModuleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.file << ": " << e.what();
        }
    }
    EXPECT_NE(TModule::WhyFolderUnsafe(under), "");

    // Below a sticky folder that everyone may write to (as the system's temporary folder) a private
    // folder is still ours.
    chmod((tmp.Path() + "/open").c_str(), 01777);
    // This is the same file that was refused above. Only the mode of "open" has changed, from 0777
    // to 01777, where the leading 1 is the sticky bit.
    TModule::Handle module = TModule::Load(belowOpen);
    EXPECT_NE(module, nullptr);
    TModule::Unload(module);
    // The module's own folder may not be such a folder.
    const std::string sticky = folder(tmp.Path() + "/sticky", 01777);
    EXPECT_NE(TModule::WhyFolderUnsafe(sticky).find("can be written by every user"), std::string::npos);

    // A folder above that belongs to another user (only root can give one away).
    if (geteuid() == 0) {
        // Mode 0755 gives write permission to the owner alone, so ownership is the only reason
        // left for a refusal.
        const std::string theirs = folder(tmp.Path() + "/theirs", 0755);
        const std::string mine = folder(theirs + "/mine", 0700);
        const std::string file = module_test::CopyTestModule(mine, "Test.bpl");
        // Handed over last, when the folders and the module below it are in place. The new owner
        // could swap "mine" for another folder, although "mine" itself is private.
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        try {
            TModule::Load(file);
            ADD_FAILURE() << file << " was loaded";
        } catch (const EModuleError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + theirs + "\" belongs to another user"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Module, HostProgramIsThisExecutable) {
    const std::string exe = platform::HostProgramFile();
    // Stops the test on an empty name, since exe[0] below needs a first character.
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    // This is the name of the test executable, so renaming that build target means changing this
    // line too.
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
}
