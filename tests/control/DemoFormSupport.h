#pragma once
// The form in a host window with the demo package opened as the host program opens it, its view's
// window exposed.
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

struct DemoForm {
    std::unique_ptr<QMainWindow> host;
    std::unique_ptr<TActiveFormX> form;
    QWindow* window = nullptr;

    // Fails the test (fatally) when the demo does not open with its two roads.
    void Open() {
        HostArguments local;
        std::string problem;
        const std::string package = std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip";
        ASSERT_TRUE(ParseHostArguments({"kavroroad", package}, local, problem));
        host = std::make_unique<QMainWindow>();
        form = std::make_unique<TActiveFormX>(host.get());
        form->ShowMessage = [](const std::string&) {};
        form->setProperty("DataURL", local.dataURL);
        form->setProperty("DataFile", local.dataFile);
        host->setCentralWidget(form.get());
        host->resize(480, 360);
        host->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 120000));
        ASSERT_NE(CurrentProject, nullptr);
        ASSERT_EQ(CurrentProject->GetRoadCount(), 2);
        window = dynamic_cast<TQtGLSurface*>(form->View()->Surface())->Window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void Close() {
        form.reset();
        host.reset();
    }
};

} // namespace control_test
