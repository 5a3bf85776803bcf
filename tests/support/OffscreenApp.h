#pragma once
#include <QApplication>

// One application object for a test, fuzz or benchmark program. Qt must not be
// torn down by static destructors, so the object stays to the end of the process.
inline QApplication*& OffscreenAppInstance() {
    static QApplication* app = nullptr;
    return app;
}

inline bool TestHasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY");
}

namespace offscreenapp {
inline QApplication& Make(bool offscreen) {
    static int argc = 1;
    static char name[] = "kavro";
    static char* argv[] = {name, nullptr};
    QApplication*& app = OffscreenAppInstance();
    if (!app) {
        if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    return *app;
}
} // namespace offscreenapp

// Fonts, pictures and widgets without a display.
inline QApplication& OffscreenApp() {
    return offscreenapp::Make(true);
}

// A real X display when there is one (windows and GL surfaces need it), else
// Qt's off-screen platform.
inline QApplication& TestApp() {
    return offscreenapp::Make(!TestHasDisplay());
}
