#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wakeWrite = -1;

void OnSignal(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    // The pipe is non-blocking: a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    errno = saved;
}

} // namespace

void CloseOnTerminationSignals() {
    static bool installed = false;
    if (installed) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    installed = true;
    wakeWrite = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [read = ends[0]] {
        char bytes[16];
        while (::read(read, bytes, sizeof bytes) > 0) {
        }
        // As the user closing the main window; then out of every loop, a modal dialog's too.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Once: a program that no longer reaches its loop still ends on the next signal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // One the starter chose to ignore (nohup, a background job) stays ignored.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}
