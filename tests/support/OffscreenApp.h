#pragma once
#include <QApplication>

// One application object for a test, fuzz or benchmark program that draws
// fonts, pictures and widgets without a display. Qt must not be torn down by
// static destructors, so the object stays until EndOffscreenApp (if ever).
inline QApplication*& OffscreenAppInstance() {
    static QApplication* app = nullptr;
    return app;
}

inline QApplication& OffscreenApp() {
    static int argc = 1;
    static char name[] = "kavro";
    static char* argv[] = {name, nullptr};
    QApplication*& app = OffscreenAppInstance();
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    return *app;
}

inline void EndOffscreenApp() {
    delete OffscreenAppInstance();
    OffscreenAppInstance() = nullptr;
}
