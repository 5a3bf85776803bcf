#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <memory>

#include "control/ActiveFormX.h"
#include "foundation/archive/Compress.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/plugins/PluginManager.h"
#include "platform/IniSettings.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainHeight.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/demo/DemoOpening.h"
#include "tests/demo/DemoText.h"
#include "traffic/RoadObstructionClass.h"
#include "view/controls/ZvProgress.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/ZvOpenGL.h"

using namespace control_test;
namespace fs = std::filesystem;

namespace {

class ActiveFormTest : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(); }
    void TearDown() override {
        form.reset();
        ASSERT_EQ(CurrentProject, nullptr);
    }

    // A shown form whose dialogs answer from the test; the activation has run.
    TActiveFormX& Show(const QString& url = "", const QString& file = "") {
        form = std::make_unique<TActiveFormX>();
        form->ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        form->AskSceneFile = [this](const std::string& filter, const std::string& folder) {
            askedFilter = filter;
            askedFolder = folder;
            return answer;
        };
        form->setProperty("DataURL", url);
        form->setProperty("DataFile", file);
        form->resize(480, 360);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 20000));
        QCoreApplication::processEvents();
        return *form;
    }

    std::string Copy(const std::string& fixture, const std::string& as) {
        const std::string target = env.Root() + "/scenes/" + as;
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(Fixture(fixture), target, fs::copy_options::overwrite_existing);
        return target;
    }

    std::string Compressed(const std::string& fixture, const std::string& as) {
        const std::string target = env.Root() + "/scenes/" + as;
        fs::create_directories(fs::path(target).parent_path());
        TFileStream in(Fixture(fixture), TFileStream::fmOpenRead);
        TFileStream out(target, TFileStream::fmCreate);
        TZvCompress compressor;
        compressor.UseStream = true;
        compressor.InputStream = &in;
        compressor.OutputStream = &out;
        compressor.Compress();
        return target;
    }

    ControlEnvironment env;
    std::unique_ptr<TActiveFormX> form;
    std::vector<std::string> messages;
    std::string answer, askedFilter, askedFolder;
};

TEST_F(ActiveFormTest, PropertiesAreKeptAsTheHostSetsThem) {
    TActiveFormX control;
    EXPECT_TRUE(control.property("DataURL").toString().isEmpty());
    EXPECT_TRUE(control.property("DataFile").toString().isEmpty());
    control.setProperty("DataURL", "http://example.invalid/a b/");
    control.setProperty("DataFile", "../Scène.zip");
    EXPECT_EQ(control.property("DataURL").toString(), "http://example.invalid/a b/");
    EXPECT_EQ(control.property("DataFile").toString(), "../Scène.zip");
    EXPECT_FALSE(control.Activated);
}

TEST_F(ActiveFormTest, ShowingMakesTheWorkFoldersAndStartsThePluginManager) {
    TActiveFormX& f = Show();
    for (const char* sub : {"Sounds", "Video", "Save"})
        EXPECT_TRUE(fs::is_directory(env.Work() + sub)) << sub;
    ASSERT_NE(f.PluginManager(), nullptr);
    EXPECT_NE(f.PluginManager()->Services(), nullptr);
    EXPECT_EQ(f.PluginManager()->AppServicesClass, "TZvApplicationServices");
    EXPECT_EQ(CurrentForm, &f);
}

TEST_F(ActiveFormTest, ShowingTakesTheViewSettingsAndDefaults) {
    {
        platform::TIniSettings settings;
        settings.WriteInteger("Display", "FOV", 45);
        settings.WriteInteger("Display", "MinFilter", 1);
        settings.WriteInteger("Display", "EyeLightIntensity", 50);
    }
    TActiveFormX& f = Show();
    EXPECT_DOUBLE_EQ(f.View()->Camera()->ViewAngle, 45);
    EXPECT_EQ(f.View()->MinFilter, fLinear);
    EXPECT_EQ(f.View()->MagFilter, ffLinear);
    EXPECT_FLOAT_EQ(f.View()->Lights()->Light(0)->Diffuse.Red, 0.5f);
    EXPECT_FLOAT_EQ(f.View()->Lights()->Light(0)->Specular.Blue, 0.5f);
    EXPECT_TRUE(f.View()->Lights()->Light(0)->IsOn);
    EXPECT_TRUE(f.View()->Lights()->Light(1)->IsOn);
    EXPECT_FALSE(f.View()->Lights()->Light(2)->IsOn);
    EXPECT_EQ(f.FontName, "MS Gothic");
    EXPECT_TRUE(DisplaySwitches[_Road]);
    EXPECT_FALSE(DisplaySwitches[_Sound]);
    EXPECT_FALSE(DisplaySwitches[_Shadows]);
    // The progress panel: 441 x 120 with its picture rows, at the form's bottom right.
    const TZvProgress& progress = *f.Progress();
    EXPECT_EQ(progress.size(), QSize(441, 120));
    EXPECT_EQ(progress.ProgressImage(), ProgressImageSet::_KavroRoad1);
    EXPECT_EQ(progress.geometry().bottomRight(), f.rect().bottomRight());
}

// The activation: the address is DataURL followed directly by DataFile, the package lands in the work
// folder under DataFile, and its scene of the same base name with ".rd" is opened.
TEST_F(ActiveFormTest, ActivationFetchesUnpacksAndOpens) {
    struct Case {
        const char* name;
        bool trailingSlash;
        const char* dataFile;
        std::vector<std::pair<std::string, std::string>> members;
        bool opens;
        // What the one message the user sees says, or "" for none.
        std::string shown;
    };
    const std::string scene = archive_test::ReadFileBytes(Fixture("ground.rd"));
    const std::string download = "It failed to download rd data.";
    const Case cases[] = {
        {"package", true, "pack.zip", {{"pack.rd", scene}}, true, ""},
        {"no separator glued to the prefix", false, "pack.zip", {{"pack.rd", scene}}, false, download},
        {"only the compressed scene", true, "pack.zip", {{"pack.rdc", scene}}, false, "File Not Found"},
        {"climbing out of the work folder", true, "../pack.zip", {{"pack.rd", scene}}, false, download},
        {"not a package", true, "pack.zip", {}, false, "could not be unpacked"},
        {"nothing named", true, "", {}, false, download},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlEnvironment own;
        const std::string served = own.Root() + "/served/";
        fs::create_directories(served);
        WriteFile(served + "pack.zip", c.members.empty() ? std::string("plain text") : StoredZip(c.members));
        std::string url = "file://" + served;
        if (!c.trailingSlash) url.pop_back();
        messages.clear();
        Show(QString::fromStdString(url), c.dataFile);
        EXPECT_EQ(CurrentProject != nullptr, c.opens);
        if (c.shown.empty()) {
            EXPECT_TRUE(messages.empty()) << messages.front();
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(c.shown), std::string::npos) << messages[0];
            // The package as the user gave it, never its copy in the work folder.
            EXPECT_NE(messages[0].find(own.Root() + "/served"), std::string::npos) << messages[0];
            EXPECT_EQ(messages[0].find(own.Work()), std::string::npos) << messages[0];
            // Past the address itself, the user learns which file failed.
            if (c.shown != download) {
                EXPECT_NE(messages[0].find("pack."), std::string::npos) << messages[0];
            }
        }
        if (c.opens) {
            EXPECT_EQ(own.Opened("pack.rd"), std::vector<std::string>{form->FileNames[0]});
            // The download's progress stood in the second status panel until the scene's first frame put
            // the eye's position there.
            std::string where;
            const GLCameraClass& camera = *form->View()->Camera();
            CurrentProject->terrain->FormatPositionText(where, camera.Eye.x, camera.Eye.z);
            EXPECT_EQ(form->StatusTexts[1], where);
            EXPECT_EQ(form->StatusPanel(2)->text().toStdString(), where);
        }
        EXPECT_FALSE(fs::exists(own.Root() + "/tmp/pack.zip"));
        form.reset();
        // The package's folder goes with the form.
        EXPECT_TRUE(own.Opened("pack.zip").empty());
    }
}

TEST_F(ActiveFormTest, ActivationRunsOnce) {
    TActiveFormX& f = Show();
    ASSERT_EQ(messages.size(), 1u);
    QMetaObject::invokeMethod(
        &f, [&] { f.ActiveFormActivate(); }, Qt::QueuedConnection);
    f.ActiveFormActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ActiveFormTest, EventsReachTheHost) {
    TActiveFormX& f = Show();
    QSignalSpy clicks(&f, &TActiveFormX::OnClick);
    QSignalSpy doubleClicks(&f, &TActiveFormX::OnDblClick);
    QSignalSpy paints(&f, &TActiveFormX::OnPaint);
    QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, f.height() / 2));
    QTest::mouseDClick(&f, Qt::LeftButton, {}, QPoint(5, f.height() / 2));
    f.repaint();
    EXPECT_GE(clicks.count(), 1);
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_GE(paints.count(), 1);

    std::vector<int> keys;
    QObject::connect(&f, &TActiveFormX::OnKeyPress, [&](int16_t& key) {
        keys.push_back(key);
        if (key == 'x') key = 0x100; // low byte 0: the key is swallowed
    });
    QTest::keyClick(&f, 'a');
    QTest::keyClick(&f, 'x');
    EXPECT_EQ(keys, (std::vector<int>{'a', 'x'}));
}

TEST_F(ActiveFormTest, OpensAScenePlacesTheCameraAndRemembersIt) {
    TActiveFormX& f = Show();
    const std::string file = Copy("ground.rd", "ground.rd");
    // Shadows are switched off for every scene opened.
    DisplaySwitches[_Shadows] = true;
    f.OpenScene(file);
    EXPECT_FALSE(DisplaySwitches[_Shadows]);
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(CurrentProject->name, "Imported");
    EXPECT_EQ(f.FileNames[0], file);
    EXPECT_EQ(f.FileNames[1], file);
    EXPECT_EQ(f.SceneFolder, env.Root() + "/scenes/");
    EXPECT_FALSE(f.Loading);
    EXPECT_TRUE(f.ButtonOpen()->isEnabled());
    // 8 x 4 points: x = 8 / 200 x 5000, z = 4 / 200 x 5000, whatever the 40 m spacing.
    const GLCameraClass& camera = *f.View()->Camera();
    const double ground = TerrainHeightAtSearchingNeighbours(200, 100);
    EXPECT_FLOAT_EQ(camera.Eye.x, 200);
    EXPECT_FLOAT_EQ(camera.Eye.z, 100);
    EXPECT_NEAR(camera.Eye.y, ground + 2.1, 1e-4);
    EXPECT_FLOAT_EQ(camera.ViewPoint.x, 202);
    EXPECT_NEAR(camera.ViewPoint.y, ground + 2, 1e-4);
    EXPECT_FLOAT_EQ(camera.ViewPoint.z, 100);
    EXPECT_EQ(camera.MoveMode(), mLook);
    EXPECT_DOUBLE_EQ(camera.MaxViewDistance, 1950);
}

// A road that cannot be built is said to the user once, when the scene opens, by its number and name;
// a scene whose roads are all built says nothing.
TEST_F(ActiveFormTest, ARoadLeftOutIsSaidOnceTheSceneIsOpen) {
    TActiveFormX& f = Show();
    messages.clear();
    f.OpenScene(Copy("ground.rd", "ground.rd"));
    EXPECT_EQ(messages, std::vector<std::string>{});
    f.OpenScene(Copy("../roads/roads.rd", "roads.rd"));
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"1 of 3 roads could not be built and is left out of the "
                                                 "scene:\n\nRoad 2 \"Viaduct\": it has fewer than two stations"});
    std::vector<std::string> many;
    for (int i = 1; i <= 15; ++i)
        many.push_back("Road " + std::to_string(i));
    const std::string text = LeftOutText(many, 20, "road", "built");
    EXPECT_EQ(text.substr(0, 63), "15 of 20 roads could not be built and are left out of the scene");
    EXPECT_NE(text.find("\nRoad 12\n... and 3 more"), std::string::npos) << text;
}

// An intersection that cannot be made is neither drawn nor driven through: the opening says so, with its
// first fault, as it says a road left out.
TEST_F(ActiveFormTest, AnIntersectionLeftOutIsSaidOnceTheSceneIsOpen) {
    TActiveFormX& f = Show();
    demo_scene::DemoText demo(env.Root());
    demo.ShortenReach();
    messages.clear();
    f.OpenScene(demo.Write(env.Root(), "Short.rd"));
    ASSERT_NE(CurrentProject, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    const std::string said = "1 of 1 intersection could not be made and is left out of the scene:\n\n"
                             "Intersection 1: Invalid Intersection";
    EXPECT_EQ(messages[0].substr(0, said.size()), said) << messages[0];
    EXPECT_EQ(messages[0].find('\n', said.size()), std::string::npos) << messages[0];
}

// A compressed scene gets the budget of the file as it is, not of what it unpacks to: one that
// declares more than that is refused with the reason, before it is unpacked.
TEST_F(ActiveFormTest, ACompressedSceneIsBudgetedForItsOwnSize) {
    TActiveFormX& f = Show();
    const std::string packed = Compressed("ground.rd", "big.rdc");
    std::string bytes = archive_test::ReadFileBytes(packed);
    bytes[4] = bytes[5] = bytes[6] = char(0xFF), bytes[7] = 0x3F; // about 1 GB
    WriteFile(packed, bytes);
    messages.clear();
    f.OpenScene(packed);
    EXPECT_EQ(CurrentProject, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Lzrw1 decompression : the uncompressed size of 1073741823 bytes is more than"),
              std::string::npos)
        << messages[0];
}

// Files of 1.01.12 and before read as that version and are then taken as 1.01.13.
TEST_F(ActiveFormTest, OldVersionTextsAreRaisedOnceTheSceneIsOpen) {
    TActiveFormX& f = Show();
    f.OpenScene(Copy("old_ground.rd", "old_ground.rd"));
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(ImportFileVersion, "1.01.13");
    f.OpenScene(Copy("ground.rd", "ground.rd"));
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(ImportFileVersion, "2.00.43");
}

TEST_F(ActiveFormTest, CompressedScenesOpenAndLeaveNoTemporaryFile) {
    TActiveFormX& f = Show();
    const std::string save = env.Work() + "Save/";
    // The first open decompresses into the work folder's Save folder; later ones into the folder
    // of the scene opened before.
    const std::string lower = Compressed("ground.rd", "a/ground.rdc");
    const std::string upper = Compressed("ground.rd", "b/GROUND.RDC");
    const std::string broken = env.Root() + "/scenes/c/broken.rdc";
    WriteFile(broken, archive_test::ReadFileBytes(upper).substr(0, 20));
    struct Step {
        std::string file;
        std::string tempFolder;
        bool opens;
    };
    const Step steps[] = {{lower, save, true},
                          {upper, env.Root() + "/scenes/a/", true},
                          {broken, env.Root() + "/scenes/b/", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        // A stale temporary file of an earlier run is replaced, then removed.
        WriteFile(step.tempFolder + "decompressed.file", "stale");
        f.OpenScene(step.file);
        // A scene that fails leaves the one before.
        EXPECT_NE(CurrentProject, nullptr);
        EXPECT_EQ(f.FileNames[0], step.opens ? step.file : upper);
        EXPECT_FALSE(fs::exists(step.tempFolder + "decompressed.file"));
        EXPECT_TRUE(f.ButtonOpen()->isEnabled());
    }
}

// A scene that does not open is reported with its file and what went wrong, and the scene open before
// stays: kept when the open stopped before dropping it, opened again (where the camera stood) when the
// read or the build failed.
TEST_F(ActiveFormTest, FailedOpensReportAndKeepTheSceneBefore) {
    TActiveFormX& f = Show();
    const std::string good = Copy("ground.rd", "ground.rd");
    // Cut short in the middle of a key: the reader names where it stopped.
    const std::string text = archive_test::ReadFileBytes(good);
    WriteFile(env.Root() + "/scenes/cut.rd", text.substr(0, text.size() / 2));
    // An empty file holds no object at all, as kavro-inspect reads it too.
    WriteFile(env.Root() + "/scenes/empty.rd", "");
    struct Case {
        const char* name;
        std::string file;
        std::string quiet;
        std::string shown;
    };
    const Case cases[] = {
        {"missing", env.Root() + "/nowhere.rd", "File Not Found", "File Not Found"},
        {"extension only begins with .rd", Copy("ground.rd", "ground.rdx"), "Unknown or Illegal Extension",
         "Unknown or Illegal Extension"},
        {"other extension", Copy("ground.rd", "ground.txt"), "Unknown or Illegal Extension",
         "Unknown or Illegal Extension"},
        {"root is no scene", Copy("section.rd", "section.rd"), "", "The file holds no scene"},
        {"empty", env.Root() + "/scenes/empty.rd", "", "The file holds no scene"},
        {"not scene text", Copy("README.md", "readme.rd"), "", "The scene could not be read"},
        {"cut short", env.Root() + "/scenes/cut.rd", "", "The scene could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.OpenScene(good);
        ASSERT_NE(CurrentProject, nullptr);
        GLCameraClass& camera = *f.View()->Camera();
        camera.Eye.x += 7;
        const GLPointClass eye = camera.Eye;
        f.LastQuietMessage.clear();
        messages.clear();
        CurrentProject->name = "kept";
        f.OpenScene(c.file);
        EXPECT_EQ(f.LastQuietMessage, c.quiet);
        // Refused before the read: the open scene was never dropped, so it is not read again.
        if (!c.quiet.empty()) {
            EXPECT_EQ(CurrentProject->name, "kept");
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.shown), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.file), std::string::npos) << messages[0];
        ASSERT_NE(CurrentProject, nullptr) << "the scene before is gone";
        EXPECT_EQ(f.FileNames[0], good);
        // Only scenes that opened are offered again.
        EXPECT_EQ(f.FileNames[1], good);
        for (int n = 2; n <= 4; ++n)
            EXPECT_NE(f.FileNames[size_t(n)], c.file) << n;
        EXPECT_FLOAT_EQ(camera.Eye.x, eye.x) << "the camera stays where it was";
        EXPECT_FLOAT_EQ(camera.Eye.z, eye.z);
        EXPECT_FALSE(f.Loading);
        EXPECT_TRUE(f.ButtonOpen()->isEnabled());
        EXPECT_TRUE(f.MenuFile()->menuAction()->isEnabled());
    }
    // What the reader said reaches the user: here, that the text ended inside the scene.
    messages.clear();
    f.OpenScene(env.Root() + "/scenes/cut.rd");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_GT(messages[0].size(), std::string("The scene could not be read\n\n").size() +
                                      std::string(env.Root() + "/scenes/cut.rd").size() + 4)
        << messages[0];
    // Without a scene before, a failed open leaves none and says so.
    form.reset();
    ASSERT_EQ(CurrentProject, nullptr);
    TActiveFormX& fresh = Show();
    messages.clear();
    fresh.OpenScene(env.Root() + "/scenes/readme.rd");
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(fresh.FileNames[1], env.Root() + "/scenes/readme.rd") << "offered under Reopen";
    EXPECT_FALSE(fresh.Loading);
    // The form opens the next scene as before.
    fresh.OpenScene(good);
    EXPECT_NE(CurrentProject, nullptr);
}

TEST_F(ActiveFormTest, RecentFilesMoveToTheTopAndAreWritten) {
    TActiveFormX& f = Show();
    for (const char* name : {"a", "b", "c", "d", "e"})
        f.AddRecentFile(name);
    EXPECT_EQ(f.FileNames, (std::array<std::string, 5>{"", "e", "d", "c", "b"}));
    f.AddRecentFile("c");
    EXPECT_EQ(f.FileNames, (std::array<std::string, 5>{"", "c", "e", "d", "b"}));
    f.AddRecentFile("c");
    EXPECT_EQ(f.FileNames, (std::array<std::string, 5>{"", "c", "e", "d", "b"}));
    f.AddRecentFile("b");
    EXPECT_EQ(f.FileNames, (std::array<std::string, 5>{"", "b", "c", "e", "d"}));
    f.AddRecentFile("C");
    EXPECT_EQ(f.FileNames, (std::array<std::string, 5>{"", "C", "b", "c", "e"}));
    platform::TIniSettings settings;
    const char* expected[] = {"C", "b", "c", "e"};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(settings.ReadString("Reopen", "File" + std::to_string(n), "?"), expected[n - 1]);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(f.MenuRecent(n)->isVisible());
        EXPECT_EQ(f.MenuRecent(n)->text().toStdString(), expected[n - 1]);
    }
}

// The list a run wrote is what the next run offers under "&Reopen".
TEST_F(ActiveFormTest, TheRecentFilesOfTheLastRunAreOffered) {
    {
        platform::TIniSettings settings;
        settings.WriteString("Reopen", "File1", "/scenes/last.rd");
        settings.WriteString("Reopen", "File2", "/scenes/before.rdc");
    }
    TActiveFormX& f = Show();
    EXPECT_EQ(f.FileNames, (std::array<std::string, 5>{"", "/scenes/last.rd", "/scenes/before.rdc", "", ""}));
    emit f.MenuReopen()->aboutToShow();
    EXPECT_TRUE(f.MenuReopen()->isEnabled());
    EXPECT_EQ(f.MenuRecent(1)->text().toStdString(), "/scenes/last.rd");
    EXPECT_TRUE(f.MenuRecent(2)->isVisible());
    EXPECT_FALSE(f.MenuRecent(3)->isVisible());
    // Opening another puts it on top of the kept ones.
    f.OpenScene(Copy("ground.rd", "ground.rd"));
    EXPECT_EQ(f.FileNames[2], "/scenes/last.rd");
}

TEST_F(ActiveFormTest, OpenCommandsAskAndReopen) {
    TActiveFormX& f = Show();
    const std::string first = Copy("ground.rd", "first.rd");
    const std::string second = Copy("ground.rd", "second.rd");
    answer = first;
    f.MenuOpen()->trigger();
    EXPECT_EQ(askedFilter, "Kavro Road Scene File (*.rd, *.rdc)|*.rd;*.rdc");
    EXPECT_EQ(askedFolder, env.Work() + "Save/");
    EXPECT_EQ(f.FileNames[0], first);
    EXPECT_EQ(f.windowTitle().toStdString(), TActiveFormX::ProductBanner() + " - " + first);
    answer = second;
    f.ButtonOpen()->click();
    EXPECT_EQ(f.FileNames[0], second);
    EXPECT_EQ(askedFolder, env.Root() + "/scenes/");
    // Reopening the first from the list puts it on top without a second entry.
    f.MenuRecent(2)->trigger();
    EXPECT_EQ(f.FileNames[0], first);
    EXPECT_EQ(f.FileNames[1], first);
    EXPECT_EQ(f.FileNames[2], second);
    EXPECT_TRUE(f.FileNames[3].empty());
    // No file chosen: nothing changes.
    ProjectClass* open = CurrentProject;
    answer.clear();
    f.ButtonOpen()->click();
    EXPECT_EQ(CurrentProject, open);
    EXPECT_FALSE(f.Loading);
}

TEST_F(ActiveFormTest, ClosingFreesTheScene) {
    TActiveFormX& f = Show();
    f.OpenScene(Copy("ground.rd", "ground.rd"));
    ASSERT_NE(CurrentProject, nullptr);
    f.close();
    EXPECT_TRUE(f.Closing);
    EXPECT_EQ(CurrentProject, nullptr);
    ASSERT_NE(f.View(), nullptr);
    EXPECT_TRUE(f.View()->SkipPainting) << "a closed form paints nothing more";
}

// The display list names in use in the view's context.
int ListsInUse(TActiveFormX& f) {
    EXPECT_TRUE(f.View()->MakeCurrent(true));
    int n = 0;
    for (GLuint name = 1; name <= 20000; ++name)
        n += glIsList(name) ? 1 : 0;
    f.View()->MakeCurrent(false);
    return n;
}

// Whatever a scene compiled into the view's context goes with the scene: opening the same scene again
// and again leaves as many lists in use as the first time.
TEST_F(ActiveFormTest, ReopeningASceneLeavesNoListsBehind) {
    TActiveFormX& f = Show();
    const std::string file = Copy("ground.rd", "ground.rd");
    std::vector<int> counts;
    for (int open = 0; open < 4; ++open) {
        f.OpenScene(file);
        ASSERT_NE(CurrentProject, nullptr);
        f.PaintView();
        counts.push_back(ListsInUse(f));
    }
    EXPECT_GT(counts[0], 0) << "the scene is drawn from lists";
    EXPECT_EQ(counts, std::vector<int>(4, counts[0]));
}

// The showcase's terrain patch and road works draw from lists of their own; those go with the scene too.
TEST_F(ActiveFormTest, ReopeningTheShowcaseLeavesNoListsBehind) {
    TActiveFormX& f = Show();
    const std::string file = demo_scene::UnpackPackage(
        std::string(KAVRO_TEST_DATA) + "/../../data/showcase/KavroShowcase.zip", env.Root() + "/scenes");
    std::vector<int> counts;
    for (int open = 0; open < 3; ++open) {
        f.OpenScene(file);
        ASSERT_NE(CurrentProject, nullptr);
        // The showcase lays out its own square so that the program's start place (25 m times the ground's
        // point counts) is (150, 700) of it: a place of the square on the ground.
        auto place = [](double x, double y, double z) {
            return GLPointClass(float(x + 25.0 * GridSizeX - 150), float(y),
                                float(z + 25.0 * GridSizeZ - 700), 1);
        };
        // Looking down at the car park's patch, then at the road works on the Valley Road.
        for (const auto& [eye, at] : {std::pair{place(790, 250, 680), place(790, 100, 505)},
                                      std::pair{place(720, 150, 820), place(720, 95, 700)}}) {
            f.View()->Camera()->Eye = eye;
            f.View()->Camera()->ViewPoint = at;
            f.PaintView();
        }
        ASSERT_GT(CurrentProject->GetRoad(1)->GetObstruction(1)->displayList, 0);
        const GLPointClass carPark = place(790, 0, 505);
        ASSERT_NE(CurrentProject->terrain
                      ->Cell(int32_t(carPark.x / gridDeltaX) + 1, int32_t(carPark.z / gridDeltaZ) + 1)
                      ->displayList,
                  0)
            << "a cell under the patch";
        counts.push_back(ListsInUse(f));
    }
    EXPECT_EQ(counts, std::vector<int>(3, counts[0]));
}

// A scene without a sky of its own gets the default one, whose clouds are built whichever scene came
// before it; the process's first frame would build them anyway, so a scene is opened first.
TEST_F(ActiveFormTest, ASceneWithoutASkyOfItsOwnGetsItsClouds) {
    TActiveFormX& f = Show();
    f.OpenScene(Copy("ground.rd", "ground.rd"));
    f.PaintView();
    DisplaySwitches[_Clouds] = true;
    f.OpenScene(Copy("clouds.rd", "clouds.rd"));
    ASSERT_NE(CurrentProject, nullptr);
    f.PaintView();
    const SkyClass& sky = *CurrentProject->sky;
    ASSERT_NE(sky.lowerCloudTexture, nullptr) << "the scene's cloud001.bmp";
    ASSERT_NE(sky.layer1List, 0u);
    ASSERT_TRUE(f.View()->MakeCurrent(true));
    EXPECT_TRUE(glIsList(sky.layer1List));
    f.View()->MakeCurrent(false);
}

// The progress panel shows for the read and hides when it ends: all that time the form is loading,
// so frames and input leave the half-read scene alone.
TEST_F(ActiveFormTest, TheFormIsLoadingWhileItReads) {
    TActiveFormX& f = Show();
    struct Watch : QObject {
        TActiveFormX* form = nullptr;
        std::vector<std::pair<QEvent::Type, bool>> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
                seen.emplace_back(e->type(), form->Loading);
            return false;
        }
    } watch;
    watch.form = &f;
    ASSERT_NE(f.Progress(), nullptr);
    f.Progress()->installEventFilter(&watch);
    f.OpenScene(Compressed("ground.rd", "ground.rdc"));
    f.Progress()->removeEventFilter(&watch);
    ASSERT_NE(CurrentProject, nullptr);
    ASSERT_GE(watch.seen.size(), 2u);
    EXPECT_EQ(watch.seen.front(), std::make_pair(QEvent::Show, true));
    EXPECT_EQ(watch.seen.back(), std::make_pair(QEvent::Hide, true));
    EXPECT_FALSE(f.Loading);
}

TEST_F(ActiveFormTest, ShowingTheFormAgainStartsItOnlyOnce) {
    TActiveFormX& f = Show();
    TZvOpenGL* view = f.View();
    auto* manager = f.PluginManager();
    f.hide();
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.View(), view);
    EXPECT_EQ(f.PluginManager(), manager);
}

} // namespace
