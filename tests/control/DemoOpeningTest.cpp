// The demo package through the whole opening path: fetched, unpacked, read, generated and drawn.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <memory>
#include <set>

#include "control/ActiveFormX.h"
#include "project/FrameClock.h"
#include "control/HostArguments.h"
#include "intersections/IntersectionDriveBase.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/download/ServerProcess.h"
#include "view/opengl/ZvOpenGL.h"

using namespace control_test;
namespace fs = std::filesystem;

namespace {

// The trailing slash is needed: the tests append the package name straight to this string.
const std::string DemoFolder = std::string(KAVRO_TEST_DATA) + "/../../data/demo/";
const char* const DemoPackage = "KavroDemo.zip";

// The members are destroyed in reverse order, so the folders of env outlast the form and its
// window.
class DemoOpeningTest : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(); }
    void TearDown() override {
        // The form goes first. It was made as a child of the window, so a window deleted before it
        // would delete it too, and the unique_ptr would then delete it a second time.
        form.reset();
        window.reset();
    }
    // A second call within one test needs form.reset() first, because the assignment to window
    // destroys the old window and with it a form that is still its child.
    TActiveFormX& Open(const QString& url, const QString& file) {
        window = std::make_unique<QMainWindow>();
        form = std::make_unique<TActiveFormX>(window.get());
        form->ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        form->setProperty("DataURL", url);
        form->setProperty("DataFile", file);
        window->setCentralWidget(form.get());
        window->resize(640, 480);
        window->show();
        // The wait turns the event loop, so the opening can go on meanwhile. EXPECT is used since
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 120000));
        return *form;
    }

    ControlEnvironment env;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<TActiveFormX> form;
    std::vector<std::string> messages;
};

// An ASSERT that fails here leaves this function only; the calling test goes on. Intersections
// count from 1, so the single one is number 1.
void ExpectDemoScene() {
    ASSERT_NE(CurrentProject, nullptr);
    EXPECT_EQ(CurrentProject->GetRoadCount(), 2);
    ASSERT_EQ(CurrentProject->GetIntersectionCount(), 1);
    const auto* crossing = ZvAs<IntersectionDriveBaseClass>(CurrentProject->GetIntersection(1));
    ASSERT_NE(crossing, nullptr);
    EXPECT_GT(crossing->DrivepathCount(), 0);
}

TEST_F(DemoOpeningTest, OpensFromAFileAddressAndFromALocalServer) {
    ASSERT_TRUE(fs::exists(DemoFolder + DemoPackage));
    HostArguments local;
    std::string problem;
    ASSERT_TRUE(ParseHostArguments({"kavroroad", DemoFolder + DemoPackage}, local, problem));
    Open(local.dataURL, local.dataFile);
    EXPECT_TRUE(messages.empty());
    ExpectDemoScene();
    // Exactly one unpacked copy may exist, and it must be the scene the form names first.
    EXPECT_EQ(env.Opened("KavroDemo.rd"), std::vector<std::string>{form->FileNames[0]});
    form.reset();

    // Port 0 lets the system pick a free port, which server.Url() then has to supply.
    download_test::ServerProcess server(
        {"-m", "http.server", "--bind", "127.0.0.1", "--directory", DemoFolder, "0"});
    // A second environment gives this opening folders of its own, apart from the first one's copy.
    ControlEnvironment fresh;
    Open(QString::fromStdString(server.Url()), DemoPackage);
    EXPECT_TRUE(messages.empty());
    ExpectDemoScene();
}

// Under a display the view is a window of its own; each paint draws the scene's frame into it.
TEST_F(DemoOpeningTest, TheWindowPaintsTheScene) {
    if (!TestHasDisplay()) GTEST_SKIP() << "needs a display (xvfb-run)";
    HostArguments local;
    std::string problem;
    ASSERT_TRUE(ParseHostArguments({"kavroroad", DemoFolder + DemoPackage}, local, problem));
    TActiveFormX& f = Open(local.dataURL, local.dataFile);
    ExpectDemoScene();
    const int64_t before = f.Clock().FrameCounter;
    f.View()->Invalidate();
    window->update();
    // Each poll paints by itself, so the count does not hang on paint events: from 7, say, the
    // wait ends at 9.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            f.PaintView();
            return f.Clock().FrameCounter >= before + 2;
        },
        10000));
    TGLSurface* surface = f.View()->Surface();
    ASSERT_NE(surface, nullptr);
    // OpenGL reads from the current context, so it is made current before the pixels are read and
    // released after.
    ASSERT_TRUE(f.View()->MakeCurrent(true));
    const int w = f.View()->PixelWidth(), h = f.View()->PixelHeight();
    const std::vector<uint32_t> pixels = surface->ReadPixels(0, 0, w, h);
    f.View()->MakeCurrent(false);
    ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
    // Ground, sky and road: far more than the background alone.
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    // The set keeps each colour once, so a view of one flat colour would give 1.
    EXPECT_GT(colours.size(), 50u);
}

// The host program itself, given the package on its command line, keeps running with the scene open.
TEST_F(DemoOpeningTest, TheHostProgramOpensThePackageGivenToIt) {
    if (!TestHasDisplay()) GTEST_SKIP() << "needs a display (xvfb-run)";
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KAVROROAD_DEBUG", "1");
    host.setProcessEnvironment(environment);
    host.start(KAVRO_HOST, {QString::fromStdString(DemoFolder + DemoPackage)});
    ASSERT_TRUE(host.waitForStarted(10000));
    // The package lands in a folder of its own in the work folder and is unpacked there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.Opened("KavroDemo.rd").size() == 1; }, 60000));
    // Running out the three seconds is the success here; a program that ended early has its output
    // printed.
    EXPECT_FALSE(host.waitForFinished(3000)) << host.readAll().toStdString();
    // The kill gives the program no chance to close down; the wait after it lets the process end
    // before its QProcess is destroyed.
    host.kill();
    host.waitForFinished(5000);
}

} // namespace
