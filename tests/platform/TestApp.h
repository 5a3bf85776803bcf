#pragma once
#include <QApplication>

// One application object for the whole test program: a real X display when
// there is one (windows need it), else Qt's off-screen platform.
inline bool TestHasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY");
}

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (!TestHasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QCoreApplication::instance());
}
