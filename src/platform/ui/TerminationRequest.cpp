// The terminate request as a close request (or the end of the session): the signal handler only writes a
// byte to a pipe (all it may safely do); the event loop reads it and tells the main window on the
// user-interface thread.
#include "platform/ui/TerminationRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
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

// A program stuck where its loop does not run (or that runs on after its loops were ended) would take
// no request at all: a further request this long after the one it did not end with ends it at once.
constexpr long long kStuckMilliseconds = 3000;
// Milliseconds of the monotonic clock, shared with the signal handler (lock-free, so safe there): when a
// request came that the event loop has not read yet, and when a request ended every loop (0: neither).
std::atomic<long long> g_unreadSince{0};
std::atomic<long long> g_endingSince{0};
static_assert(std::atomic<long long>::is_always_lock_free);
// The action the handler replaced, when it ends the process (the default action otherwise).
struct sigaction g_before {};

long long MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1; // never 0
}

void OnTerminate(int) {
    const long long now = MonotonicMilliseconds();
    const long long ending = g_endingSince.load();
    const long long since = ending != 0 ? ending : g_unreadSince.load();
    if (since != 0 && now - since >= kStuckMilliseconds) {
        static const char text[] = "terminate request: the program did not end in time; it ends now\n";
        [[maybe_unused]] const ssize_t told = write(STDERR_FILENO, text, sizeof text - 1);
        // The signal is blocked while its handler runs: what was there before (the default action, or a
        // handler that ends the process after tidying up) comes as this handler returns.
        sigaction(SIGTERM, &g_before, nullptr);
        raise(SIGTERM);
        return;
    }
    long long none = 0;
    g_unreadSince.compare_exchange_strong(none, now);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
}

void AskMainWindowToClose() {
    g_unreadSince.store(0);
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
    long long none = 0;
    g_endingSince.compare_exchange_strong(none, MonotonicMilliseconds());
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
    sigaction(SIGTERM, &action, &g_before);
    // Only an action that ends the process is kept for the stuck program's end.
    if (!(g_before.sa_flags & SA_RESETHAND)) {
        g_before = {};
        g_before.sa_handler = SIG_DFL;
    }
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

bool IsProgramEnding() {
    return g_endingSince.load() != 0;
}

} // namespace qrt::ui
