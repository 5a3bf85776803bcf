#pragma once
// The form in a host window with a package (the demo's, say) opened as the host program opens it, its
// view's window exposed.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>

#include "control/ActiveFormX.h"
#include "control/HostArguments.h"
#include "platform/QtGLSurface.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "view/opengl/ZvOpenGL.h"

namespace control_test {

// The form in a host window with a package opened as the host program opens the one on its command line.
struct PackageForm {
    std::unique_ptr<QMainWindow> host;
    std::unique_ptr<TActiveFormX> form;
    QWindow* window = nullptr;

    // Fails the test (fatally) when no scene comes up.
    void Open(const std::string& package, int width, int height) {
        HostArguments local;
        std::string problem;
        ASSERT_TRUE(ParseHostArguments({"kavroroad", package}, local, problem)) << problem;
        host = std::make_unique<QMainWindow>();
        form = std::make_unique<TActiveFormX>(host.get());
        form->ShowMessage = [](const std::string&) {};
        form->setProperty("DataURL", local.dataURL);
        form->setProperty("DataFile", local.dataFile);
        host->setCentralWidget(form.get());
        host->resize(width, height);
        host->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 180000));
        ASSERT_NE(CurrentProject, nullptr);
        auto* surface = dynamic_cast<TQtGLSurface*>(form->View()->Surface());
        ASSERT_NE(surface, nullptr) << "the view has no window: a window system's display is needed";
        window = surface->Window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void Close() {
        form.reset();
        host.reset();
    }
};

struct DemoForm : PackageForm {
    // Fails the test (fatally) when the demo does not open with its two roads.
    void Open() {
        PackageForm::Open(std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip", 480, 360);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(CurrentProject->GetRoadCount(), 2);
    }
};

} // namespace control_test
