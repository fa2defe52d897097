// The stop request as a close request (or the end of the session): the signal handler only writes a
// byte to a pipe (all it may safely do); the event loop reads it and tells the main window on the
// user-interface thread. The loss of the display is seen in the toolkit's own word about it, the last
// thing the toolkit does before it ends the process.
#include "platform/ui/TerminationRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include "platform/Clock.h"
#include "platform/CommPorts.h"
#include "platform/FileSystem.h"
#include "platform/InnerLoop.h"
#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/ProcessLaunch.h"
#include "platform/RegisteredNames.h"
#include "platform/Threads.h"

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"

namespace {

int g_wake[2] = {-1, -1};
bool g_endSession = false; // WM_ENDSESSION rather than WM_CLOSE
bool g_requested = false;  // a request the program has not taken yet
bool g_displayLost = false;

// The signals that ask a program to stop: the end of the session or a `kill` (SIGTERM), the loss of the
// controlling terminal (SIGHUP), an interrupt typed there (SIGINT).
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A program stuck where its loop does not run (or that runs on after its loops were ended) would take
// no request at all: a further request this long after the one it did not end with ends it at once.
constexpr long long kStuckMilliseconds = 3000;
// How lately a program waited for at the stop must have answered a ping (asked every second) to count
// as answering still.
constexpr long long kPingAnsweredMilliseconds = 1500;
// Milliseconds of the process's clock, shared with the signal handler (lock-free, so safe there): when a
// request came that the event loop has not read yet, and when a request ended every loop (0: neither).
std::atomic<long long> g_unreadSince{0};
std::atomic<long long> g_endingSince{0};
static_assert(std::atomic<long long>::is_always_lock_free);
// How many keepers are keeping now (nested when one keeps through another): a request meanwhile never
// ends the program, whose keeping would be cut short.
std::atomic<int> g_keeping{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The keepers in the order they were made; only the user-interface thread touches it. Never destroyed:
// a keeper held by an application object is unregistered by that object's static destructor, which may
// run after this file's.
std::vector<qrt::ui::StopKeeper*>& Keepers() {
    static auto* keepers = new std::vector<qrt::ui::StopKeeper*>;
    return *keepers;
}

// The replaceable clock (the system's reads the monotonic clock, safe in a signal handler), so that a
// test moves past the stuck-program limit by hand instead of waiting for it.
long long MonotonicMilliseconds() {
    return static_cast<long long>(GetTickCount64()) + 1; // never 0
}

void OnStopSignal(int signal) {
    const long long now = MonotonicMilliseconds();
    const long long ending = g_endingSince.load();
    const long long since = ending != 0 ? ending : g_unreadSince.load();
    if (since != 0 && now - since >= kStuckMilliseconds && g_keeping.load() == 0) {
        static const char text[] = "stop request: the program did not end in time; it ends now\n";
        [[maybe_unused]] const ssize_t told = write(STDERR_FILENO, text, sizeof text - 1);
        qrt::IpcListener::RemoveFilesOfOpenListeners();
        qrt::RestoreOpenPortLines();
        // The signal is blocked while its handler runs: its default action comes as this handler returns.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        sigaction(signal, &defaultAction, nullptr);
        raise(signal);
        return;
    }
    long long none = 0;
    g_unreadSince.compare_exchange_strong(none, now);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
}

// From now on every box returns at once as cancelled and no loop waits.
void EndEveryLoop() {
    long long none = 0;
    g_endingSince.compare_exchange_strong(none, MonotonicMilliseconds());
    AfxPostQuitMessage(0);
    QCoreApplication::exit(0);
}

// Whether a loop runs inside the program's own (a box, a sheet, a popup menu, a wait that handles events):
// its caller is in the middle of something that a close would take from under it.
bool InsideLoop() {
    return qrt::InnerLoop::Running() > 0;
}

void AskMainWindowToClose() {
    g_unreadSince.store(0);
    g_requested = true;
    CWnd* main = AfxGetMainWnd();
    // A window disabled by a box of another process (an editor working in place) is as busy as one under
    // a box of its own: a close would ask a question nobody may be there to answer.
    const bool inside = InsideLoop() || (main && main->m_hWnd && !main->IsWindowEnabled());
    if (g_endSession && main && main->m_hWnd) {
        // The program ends its work and then its loop; a loop that runs is ended below.
        main->SendMessage(WM_ENDSESSION, TRUE, 0);
        if (!inside)
            return;
    } else if (main && main->m_hWnd && !inside) {
        main->PostMessage(WM_CLOSE);
        return;
    }
    // A loop runs inside the program's own (the question about unsaved work after an earlier request, a
    // failure told at start-up, a popup menu) or there is no window yet: nobody may be there to answer,
    // and the request must still end the program. Every loop ends now, a box's as cancelled, and every
    // later one returns at once.
    EndEveryLoop();
}

// The display has gone and the toolkit ends the process as soon as this returns: what the program holds
// is kept now, with no window and no event loop, and its sockets go with it.
void OnDisplayLost() {
    g_displayLost = true;
    EndEveryLoop();
    qrt::ui::KeepWorkNow();
    qrt::IpcListener::RemoveFilesOfOpenListeners();
    qrt::RestoreOpenPortLines();
    // The toolkit would end the process with exit(), whose static destructors take down the program's
    // windows and objects on a display that is gone, from inside the toolkit's own event handling: they
    // crash. The process ends here as the toolkit would end it, with its status.
    std::fflush(nullptr);
    _exit(1);
}

QtMessageHandler g_previousHandler = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Both of the toolkit's ways of noticing a broken X connection say this before they end the process.
    static bool lost = false;
    const bool displayLost =
        type == QtWarningMsg && !lost && message.startsWith(QLatin1String("The X11 connection broke"));
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (displayLost) {
        lost = true;
        OnDisplayLost();
    }
}

// A request during a wait at the stop (WaitForProgramAtStop) that came as the main window's close: the
// window is not closed under the wait, which ends instead.
class CloseDuringWait : public QObject {
public:
    explicit CloseDuringWait(QWidget* window) : m_window(window) {
        if (m_window)
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~CloseDuringWait() override {
        if (m_window)
            QCoreApplication::instance()->removeEventFilter(this);
    }
    CloseDuringWait(const CloseDuringWait&) = delete;
    CloseDuringWait& operator=(const CloseDuringWait&) = delete;
    bool Closed() const { return m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !m_window || watched != m_window.data())
            return false;
        event->ignore();
        m_closed = true;
        return true;
    }

private:
    QPointer<QWidget> m_window;
    bool m_closed = false;
};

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
    for (const int signal : kStopSignals) {
        // A program started to outlive its terminal (nohup) or in the background keeps to that.
        struct sigaction before {};
        if (signal != SIGTERM && sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
    qrt::ui::WatchForDisplayLoss();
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

void WatchForDisplayLoss() {
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    g_previousHandler = qInstallMessageHandler(OnToolkitMessage);
}

bool EndAsStopIfInsideLoop(HWND window) {
    CWnd* main = AfxGetMainWnd();
    // A window disabled by a box of another process (an editor working in place) is as busy as one under
    // a box of its own, as for a stop request.
    if (!window || !main || main->m_hWnd != window || (!InsideLoop() && ::IsWindowEnabled(window)))
        return false;
    EndEveryLoop();
    return true;
}

void CloseAsThePersonAsks(HWND window) {
    CWnd* main = AfxGetMainWnd();
    if (!window || !main || main->m_hWnd != window || (!InsideLoop() && ::IsWindowEnabled(window))) {
        ::SendMessage(window, WM_CLOSE, 0, 0);
        return;
    }
    static bool waiting = false;
    if (waiting)
        return;
    waiting = true;
    // Looked at between the events: the loops' callers are done once none runs.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, window] {
        if (IsProgramEnding() || !::IsWindow(window)) {
            waiting = false;
            timer->deleteLater();
            return;
        }
        if (InsideLoop() || !::IsWindowEnabled(window))
            return;
        waiting = false;
        timer->deleteLater();
        ::SendMessage(window, WM_CLOSE, 0, 0);
    });
    timer->start();
}

bool TakeTerminateRequest() {
    return std::exchange(g_requested, false);
}

UINT StopPingMessage() {
    static const UINT message = RegisterWindowMessage("QrtStopPing");
    return message;
}

void AnswerStopPing(WPARAM wParam, LPARAM lParam) {
    if (const HWND asking = reinterpret_cast<HWND>(wParam))
        ::PostMessage(asking, StopPingMessage(), 0, lParam);
}

StopWait WaitForProgramAtStop(HANDLE ended, HWND answering, const CString& waiting, bool* stillAnswering) {
    const qrt::InnerLoop inner;
    CWnd* main = AfxGetMainWnd();
    const HWND window = main ? main->GetSafeHwnd() : nullptr;
    const CString title = window ? GetWindowTextString(window) : CString();
    const bool enabled = window && ::IsWindowEnabled(window);
    if (window) {
        ::SetWindowText(window, (waiting + " - " + title).c_str());
        // As under a box: the window is drawn, and nothing starts from it in the middle of the stop. A
        // further request then finds it so and ends every loop.
        if (enabled)
            ::EnableWindow(window, FALSE);
    }
    CloseDuringWait closing(WidgetOf(window));
    // The other program answers to a window of this one of its own, which lives as long as the wait.
    const HWND answers = answering ? qrt::NewWindowHandle() : nullptr;
    long long answered = MonotonicMilliseconds();
    bool heard = false;
    if (answers)
        qrt::RegisterMessageTarget(
            answers, GetCurrentThreadId(),
            [&answered, &heard](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
                if (message == StopPingMessage()) {
                    answered = MonotonicMilliseconds();
                    heard = true;
                }
                return 0;
            },
            true);
    long long asked = 0;
    LPARAM sequence = 0;
    StopWait outcome = StopWait::Ended;
    const BOOL end = EndWatchedProgram(ended, INFINITE, [&] {
        KeepWindowsLive(0);
        if (IsProgramEnding()) {
            outcome = StopWait::Ending;
            return true;
        }
        if (closing.Closed()) {
            EndEveryLoop();
            outcome = StopWait::Ending;
            return true;
        }
        if (!answers)
            return false;
        const long long now = MonotonicMilliseconds();
        if (now - answered >= static_cast<long long>(kStopPingMilliseconds)) {
            outcome = StopWait::NotAnswering;
            return true;
        }
        if (now - asked >= 1000) {
            asked = now;
            ::PostMessage(answering, StopPingMessage(), reinterpret_cast<WPARAM>(answers), ++sequence);
        }
        return false;
    });
    if (end)
        outcome = StopWait::Ended;
    // A program that answers does so to every ping, asked a second apart.
    if (stillAnswering)
        *stillAnswering =
            !answers || (heard && MonotonicMilliseconds() - answered < kPingAnsweredMilliseconds);
    if (answers)
        qrt::UnregisterMessageTarget(answers);
    if (window && ::IsWindow(window)) {
        if (enabled)
            ::EnableWindow(window, TRUE);
        ::SetWindowText(window, title.c_str());
    }
    return outcome;
}

bool IsProgramEnding() {
    return g_endingSince.load() != 0;
}

bool IsDisplayLost() {
    return g_displayLost;
}

void EndWithNobodyToAsk() {
    EndEveryLoop();
}

StopKeeper::StopKeeper(std::function<void()> keep) : m_keep(std::move(keep)) {
    Keepers().push_back(this);
}

StopKeeper::~StopKeeper() {
    auto& keepers = Keepers();
    keepers.erase(std::remove(keepers.begin(), keepers.end(), this), keepers.end());
}

void StopKeeper::KeepNow() {
    if (m_state != State::Waiting)
        return;
    m_state = State::Keeping;
    struct Keeping {
        Keeping() { ++g_keeping; }
        ~Keeping() { --g_keeping; }
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;
    } keeping;
    if (m_keep)
        m_keep();
    m_state = State::Kept;
}

void KeepWorkNow() {
    // A keeper may drop others (the program's keeping ends a transfer whose site had one): the newest
    // still waiting is looked for afresh each time.
    for (;;) {
        auto& keepers = Keepers();
        const auto waiting = std::find_if(keepers.rbegin(), keepers.rend(),
                                          [](const StopKeeper* keeper) { return !keeper->HasKept(); });
        if (waiting == keepers.rend())
            return;
        (*waiting)->KeepNow();
    }
}

CString CopyToFreeName(const CString& source, const CString& folder, const CString& stem,
                       const CString& extension, int firstNumber) {
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    // A bound on the names tried: a folder full of them is no place to keep more.
    for (int number = firstNumber; number < 1000; ++number) {
        const CString path =
            folder + "/" + stem + (number ? " (" + std::to_string(number) + ")" : CString()) + extension;
        // Kept with nobody asked: the user's alone from the start, whatever the copy came from.
        if (CopyFile(source.c_str(), path.c_str(), TRUE, 0600))
            return path;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

} // namespace qrt::ui
