#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/Module.h"
#include "tests/support/TempFolder.h"

using platform::EModuleError;
using platform::TModule;
using test_support::TempFolder;

namespace module_test {
// A copy of the test module in folder, named name.
std::string CopyTestModule(const std::string& folder, const std::string& name) {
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
            TModule::Load(c.file);
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const EModuleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.file << ": " << e.what();
        }
    }
    EXPECT_NE(TModule::WhyFolderUnsafe("relative"), "");
    EXPECT_NE(TModule::WhyFolderUnsafe(shared), "");
}

TEST(Module, HostProgramIsThisExecutable) {
    const std::string exe = platform::HostProgramFile();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
}
