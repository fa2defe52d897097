// The terminate request as a close request (or the end of the session): the signal handler only writes a
// byte to a pipe (all it may safely do); the event loop reads it and tells the main window on the
// user-interface thread.
#include "platform/ui/TerminationRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"

namespace {

int g_wake[2] = {-1, -1};
bool g_endSession = false; // WM_ENDSESSION rather than WM_CLOSE
bool g_requested = false;  // a request the program has not taken yet

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
}

void AskMainWindowToClose() {
    g_requested = true;
    CWnd* main = AfxGetMainWnd();
    const bool modal = QApplication::activeModalWidget() != nullptr;
    if (g_endSession && main && main->m_hWnd) {
        // The program ends its work and then its loop; a box that is up is ended below.
        main->SendMessage(WM_ENDSESSION, TRUE, 0);
        if (!modal)
            return;
    } else if (main && main->m_hWnd && main->IsWindowEnabled() && !modal) {
        main->PostMessage(WM_CLOSE);
        return;
    }
    // A box is up (the question about unsaved work after an earlier request, a failure told at start-up)
    // or there is no window yet: nobody may be there to answer, and the request must still end the
    // program. Every loop ends now, the box's as cancelled, and every later one returns at once.
    AfxPostQuitMessage(0);
    QCoreApplication::exit(0);
}

void Install() {
    static bool installed = false;
    if (installed)
        return;
    qrt::ui::EnsureApplication();
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installed = true;
    auto* notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (read(g_wake[0], bytes, sizeof bytes) > 0) {
        }
        AskMainWindowToClose();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

namespace qrt::ui {

void CloseMainWindowOnTerminate() {
    Install();
}

void EndSessionOnTerminate() {
    if (g_wake[0] < 0)
        g_endSession = true;
    Install();
}

bool TakeTerminateRequest() {
    return std::exchange(g_requested, false);
}

} // namespace qrt::ui
