// The host program: a main window that contains the control and hands it the scene to open.
#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <string>
#include <vector>

#include "control/ActiveFormX.h"
#include "control/ControlRegistration.h"
#include "control/HostArguments.h"
#include "foundation/settings/ProgramStartUp.h"
#include "platform/TerminationSignals.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    HostArguments parsed;
    // Usage and registration need no display.
    std::string problem;
    if (!ParseHostArguments(args, parsed, problem)) {
        std::fprintf(stderr, "kavroroad: %s\n%s", problem.c_str(), kHostUsage);
        return 2;
    }
    switch (parsed.action) {
    case HostArguments::Help:
        std::fputs(kHostUsage, stdout);
        return 0;
    case HostArguments::Register:
        if (DllRegisterServer() != S_OK) {
            std::fprintf(stderr, "kavroroad: could not write the desktop entry under %s\n",
                         control_registration::DataHome().c_str());
            return 1;
        }
        std::printf("registered: %s\nregistered: %s\n", control_registration::DesktopEntryFile().c_str(),
                    control_registration::MimePackageFile().c_str());
        return 0;
    case HostArguments::Unregister:
        if (DllUnregisterServer() != S_OK) {
            std::fprintf(stderr, "kavroroad: could not remove the registration\n");
            return 1;
        }
        std::printf("unregistered\n");
        return 0;
    case HostArguments::Run:
        break;
    }

    ProgramStartUp(argc, argv);
    // Before the scene's package is unpacked: a signal then closes the program as the window does.
    CloseOnTerminationSignals();
    QMainWindow window;
    void* factory = nullptr;
    DllGetClassObject(&CLSID_ActiveFormX, nullptr, &factory);
    TActiveFormX* control = static_cast<TActiveFormXFactory*>(factory)->CreateInstance(&window);
    control->setProperty("DataURL", parsed.dataURL);
    control->setProperty("DataFile", parsed.dataFile);
    window.setCentralWidget(control);
    QObject::connect(control, &QWidget::windowTitleChanged, &window, &QMainWindow::setWindowTitle);
    window.setWindowTitle(QString::fromStdString(TActiveFormX::ProductBanner()));
    window.resize(1024, 720);
    window.show();
    return QApplication::exec();
}
