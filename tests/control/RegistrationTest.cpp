/*
 * Registers and unregisters the program's desktop entry and MIME package, once by calling the
 * server functions in this process and once by running the host program as a child. Both routes
 * are judged by listing the files under the test root's data folder before and after, so a stray
 * file shows up as well as a missing one. The remaining tests cover the data folder's fallback,
 * quoting in the entry, the class factory, and how the host reads its command line.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <set>

#include "control/ControlRegistration.h"
#include "control/HostArguments.h"
#include "tests/control/ControlTestSupport.h"

using namespace control_test;
namespace fs = std::filesystem;

namespace {

// Lists regular files by their path relative to root. Folders are not listed, so an empty set can
// mean either no folder or one holding just empty folders; tests that care check the folder
// itself.
std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    std::error_code ec;
    // The iterator below throws on a missing folder, so that case returns an empty set first.
    if (!fs::exists(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

TEST(Registration, WritesAndRemovesExactlyItsFiles) {
    ControlEnvironment env;
    const std::string data = env.Root() + "/data";
    // Someone else's files stay whatever happens.
    WriteFile(data + "/applications/other.desktop", "[Desktop Entry]\nName=Other\n");
    // This file sits in the same folder as the package that registering writes, so removal has to
    // go file by file.
    WriteFile(data + "/mime/packages/other.xml", "<mime-info/>\n");
    const std::set<std::string> before = FilesBelow(data);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    std::set<std::string> expected = before;
    expected.insert("applications/kavroroad.desktop");
    expected.insert("mime/packages/kavroroad.xml");
    EXPECT_EQ(FilesBelow(data), expected);
    const std::string entry = archive_test::ReadFileBytes(data + "/applications/kavroroad.desktop");
    // Just the key is looked for here; the path after it is checked where the host program
    // registers itself.
    EXPECT_NE(entry.find("Exec="), std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/x-kavroroad-scene;"), std::string::npos);
    const std::string mime = archive_test::ReadFileBytes(data + "/mime/packages/kavroroad.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.rd\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.rdc\"/>"), std::string::npos);
    // Registering again changes nothing.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(FilesBelow(data), expected);

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(FilesBelow(data), before);
    // Nothing left to remove is no failure.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

// A matching name is not enough for removal: the content must survive untouched, and the call
// still reports success.
TEST(Registration, LeavesAStrangersFileOfTheSameName) {
    ControlEnvironment env;
    const std::string file = env.Root() + "/data/applications/kavroroad.desktop";
    WriteFile(file, "[Desktop Entry]\nName=Not ours\n");
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(archive_test::ReadFileBytes(file), "[Desktop Entry]\nName=Not ours\n");
}

TEST(Registration, DataHomeFallsBackForARelativeSetting) {
    test_support::ScopedEnv home("HOME", "/home/someone");
    {
        // The inner block destroys this setting before the next one is made, so the two never
        // overlap.
        test_support::ScopedEnv xdg("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(control_registration::DataHome(), "/home/someone/.local/share");
    }
    test_support::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(control_registration::DataHome(), "/home/someone/.local/share");
}

TEST(Registration, ExecPathsWithBlanksAreQuoted) {
    const std::string entry = control_registration::DesktopEntryText("/opt/Kavro Road/kavroroad");
    // The %u stays outside the quotes, because a field code inside a quoted argument is not
    // expanded reliably.
    EXPECT_NE(entry.find("Exec=\"/opt/Kavro Road/kavroroad\" %u\n"), std::string::npos);
}

TEST(Registration, TheFactoryServesOnlyTheControlsClass) {
    // Starts as a non-null value, so the null check after the refused class proves that the call
    // cleared it.
    void* factory = reinterpret_cast<void*>(1);
    const TGUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DllGetClassObject(&other, nullptr, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(DllGetClassObject(&CLSID_ActiveFormX, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(DllGetClassObject(&CLSID_ActiveFormX, nullptr, &factory), S_OK);
    EXPECT_NE(factory, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The host program's command line.
TEST(HostArguments, PackagesAndUrlsBecomeTheTwoProperties) {
    struct Case {
        std::vector<std::string> args;
        const char* url;
        const char* file;
    };
    const std::string cwd = fs::current_path().string();
    const Case cases[] = {
        {{"kavroroad"}, "", ""},
        {{"kavroroad", "http://host/scenes/demo.zip"}, "http://host/scenes/", "demo.zip"},
        {{"kavroroad", "/srv/a b/demo.zip"}, "file:///srv/a%20b/", "demo.zip"},
        {{"kavroroad", "/srv/a #1/demo #2.zip"}, "file:///srv/a%20%231/", "demo #2.zip"},
        // The data file is the package's name as it is: an encoded name in an address is decoded.
        {{"kavroroad", "http://host/scenes/demo%20%232.zip"}, "http://host/scenes/", "demo #2.zip"},
        {{"kavroroad", "--data-url", "http://h/p", "--data-file", "x.zip"}, "http://h/p", "x.zip"},
        {{"kavroroad", "-vss", "/demo.zip"}, "file:///", "demo.zip"},
    };
    for (const Case& c : cases) {
        HostArguments parsed;
        std::string problem;
        ASSERT_TRUE(ParseHostArguments(c.args, parsed, problem)) << problem;
        EXPECT_EQ(parsed.action, HostArguments::Run);
        EXPECT_EQ(parsed.dataURL.toStdString(), c.url);
        EXPECT_EQ(parsed.dataFile.toStdString(), c.file);
    }
    HostArguments relative;
    std::string problem;
    ASSERT_TRUE(ParseHostArguments({"kavroroad", "demo.zip"}, relative, problem));
    // The rest of the URL depends on the working folder, so only the start is compared; rfind with
    // position 0 matches nowhere else.
    EXPECT_EQ(relative.dataURL.toStdString().rfind("file:///", 0), 0u);
    EXPECT_EQ(relative.dataFile.toStdString(), "demo.zip");
}

TEST(HostProgram, HelpAndBadArguments) {
    struct Case {
        // Holds no program name, unlike the argument lists of the parser test, since QProcess
        // passes that itself.
        QStringList args;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--data-url U"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"a.zip", "b.zip"}, 2, "more than one package given"},
        {{"--data-url", "http://h/"}, 2, "--data-url and --data-file go together"},
        {{"--data-file"}, 2, "--data-file needs a value"},
        {{"a.zip", "--data-url", "u", "--data-file", "f"}, 2, "give a package or --data-url and --data-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess host;
        host.start(KAVRO_HOST, c.args);
        // Also false when the program could not be started, which ends the test before the exit
        // code is read.
        ASSERT_TRUE(host.waitForFinished(30000));
        EXPECT_EQ(host.exitCode(), c.status);
        // Both streams are joined, so the test does not fix which of them carries the message.
        const QString out = QString::fromUtf8(host.readAllStandardOutput() + host.readAllStandardError());
        EXPECT_TRUE(out.contains(c.text)) << out.toStdString();
        // The option list is expected after an error as well as after --help.
        for (const char* option : {"--data-url", "--data-file", "--register", "--unregister", "--help"})
            EXPECT_TRUE(out.contains(option)) << option;
    }
}

TEST(HostProgram, RegistersAndUnregistersForTheUser) {
    ControlEnvironment env;
    const std::string data = env.Root() + "/data";
    QProcess host;
    host.start(KAVRO_HOST, {"--register"});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_EQ(FilesBelow(data),
              (std::set<std::string>{"applications/kavroroad.desktop", "mime/packages/kavroroad.xml"}));
    // The entry is expected to hold the path without "." or ".." steps, so the built-in path is
    // reduced the same way. The search text has no quotes, so this holds for a path without
    // blanks.
    const std::string exec = fs::path(KAVRO_HOST).lexically_normal().string();
    EXPECT_NE(
        archive_test::ReadFileBytes(data + "/applications/kavroroad.desktop").find("Exec=" + exec + " %u"),
        std::string::npos);
    // The same QProcess is used again, which works because the first run has been waited for; a
    // start during a run is ignored.
    host.start(KAVRO_HOST, {"--unregister"});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(FilesBelow(data).empty());
    // The folders registering made for its files go too.
    EXPECT_FALSE(fs::exists(data)) << "left behind: " << data;
}

// Unregistering takes away the folders it made and nothing more: a folder that holds another file, and
// the folders above the data home, stay.
TEST(Registration, UnregisteringRemovesTheFoldersItMadeOnly) {
    ControlEnvironment env;
    const std::string data = env.Root() + "/data";
    // Keeps the mime folder occupied, so removal must stop there after taking the empty packages
    // folder inside it.
    WriteFile(data + "/mime/other.cache", "x");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(fs::exists(data + "/applications"));
    EXPECT_FALSE(fs::exists(data + "/mime/packages"));
    EXPECT_TRUE(fs::exists(data + "/mime/other.cache"));
    EXPECT_TRUE(fs::is_directory(env.Root()));
}

} // namespace
