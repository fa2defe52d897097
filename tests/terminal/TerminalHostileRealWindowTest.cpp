// The terminal against a host that means harm, tried as a person meets it: Xvfb with a window manager,
// the program's window on it, only real X pointer and key events. The host floods the session with
// requests while the user types, asks to run programs while the user types, and sends names and
// amounts no person would; the user's keys must reach the host at once, and nothing the host causes
// may be answered by keys typed before the user saw the question. Files the host sends (ZMODEM from sz,
// Kermit from C-Kermit, on a real shell) meet the user's own files only by the user's word, Print on a
// machine without a printer says so, and Print Preview without a default printer uses the one Print
// offers.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "../connections/TelnetPeer.h"
#include "TerminalTestSupport.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/Beep.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/WindowSystem.h"
#include "support/LoopbackPort.h"
#include "support/PrivateCupsd.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/MRUList.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
using qrt::test::WindowScript;
using qrt::test::Xdo;
using Clock = std::chrono::steady_clock;

namespace {

void Shoot(const std::string& name) {
    qrt::test::Shoot(QRT_TEST_ARTEFACTS, name);
}

// A host on loopback that takes one connection, sends what it is given from a thread of its own, reads
// everything the terminal sends, and notes when a text the user types first arrives: the replies of a
// flood are megabytes, which a copy per look would not keep up with.
class FloodHost {
public:
    FloodHost() {
        m_listener = qrt::test::ListenOnLoopback(m_port);
        if (m_listener >= 0)
            m_reader = std::thread([this] { Serve(); });
    }
    ~FloodHost() {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
        if (m_reader.joinable())
            m_reader.join();
        if (m_client >= 0)
            close(m_client);
        if (m_listener >= 0)
            close(m_listener);
    }
    FloodHost(const FloodHost&) = delete;
    FloodHost& operator=(const FloodHost&) = delete;

    unsigned short Port() const { return m_listener >= 0 ? m_port : 0; }
    bool Connected() const { return m_client >= 0; }
    // Sends the pattern `count` times and then the tail, from a thread of its own (blocking writes: the
    // host goes as fast as the terminal reads), so that the test's thread keeps answering the program.
    // CutShort ends the repetition early; the tail still follows.
    void Send(const std::string& pattern, std::size_t count, const std::string& tail) {
        m_sent = false;
        m_writer = std::thread([this, pattern, count, tail] {
            std::string block;
            while (block.size() < 65536)
                block += pattern;
            const std::size_t perBlock = block.size() / pattern.size();
            for (std::size_t done = 0; done < count && !m_cutShort;) {
                const std::size_t now = std::min(perBlock, count - done);
                if (!WriteAll(block.data(), now * pattern.size()))
                    return;
                done += now;
            }
            WriteAll(tail.data(), tail.size());
            m_sent = true;
        });
    }
    void CutShort() { m_cutShort = true; }
    // Writes a few bytes from the calling thread.
    bool SendNow(const std::string& bytes) { return WriteAll(bytes.data(), bytes.size()); }
    bool AllSent() const { return m_sent; }
    std::size_t Received() const { return m_received; }
    // Watches for the text in what the terminal sends from now on; when it came, or nothing yet.
    void Watch(const std::string& text) {
        std::lock_guard lock(m_guard);
        m_watched = text;
        m_tail.clear();
        m_inSequence = false;
        m_arrived.reset();
    }
    std::optional<Clock::time_point> Arrived() {
        std::lock_guard lock(m_guard);
        return m_arrived;
    }

private:
    bool WriteAll(const char* data, std::size_t length) {
        for (std::size_t at = 0; at < length;) {
            if (m_stop)
                return false;
            pollfd out{m_client, POLLOUT, 0};
            if (poll(&out, 1, 50) <= 0)
                continue;
            const ssize_t n = write(m_client, data + at, length - at);
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    void Serve() {
        pollfd ready{m_listener, POLLIN, 0};
        while (!m_stop && poll(&ready, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        m_client = accept(m_listener, nullptr, nullptr);
        pollfd input{m_client, POLLIN, 0};
        while (!m_stop) {
            if (poll(&input, 1, 50) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(m_client, buffer, sizeof buffer);
            if (n <= 0)
                return;
            m_received += static_cast<std::size_t>(n);
            std::lock_guard lock(m_guard);
            if (m_watched.empty() || m_arrived)
                continue;
            // The answers to the flood come between the typed keys: control sequences are passed over,
            // and only the bytes that could hold the text are kept between reads.
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (m_inSequence)
                    m_inSequence = !(c >= 0x40 && c <= 0x7E && c != '[');
                else if (c == 0x1B)
                    m_inSequence = true;
                else
                    m_tail += c;
            }
            if (m_tail.find(m_watched) != std::string::npos)
                m_arrived = Clock::now();
            else if (m_tail.size() > m_watched.size())
                m_tail.erase(0, m_tail.size() - m_watched.size());
        }
    }

    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sent{false};
    std::atomic<bool> m_cutShort{false};
    std::atomic<std::size_t> m_received{0};
    std::thread m_reader;
    std::thread m_writer;
    std::mutex m_guard;
    std::string m_watched;                      // guarded by m_guard
    std::string m_tail;                         // guarded by m_guard
    bool m_inSequence = false;                  // guarded by m_guard
    std::optional<Clock::time_point> m_arrived; // guarded by m_guard
};

QMenuBar* BarOf(RunningTerminal& terminal) {
    return qrt::test::MenuBarOf(terminal.App().m_pMainWnd);
}

// Waits, from a thread other than the program's, until the condition holds or the time (scaled) is up;
// the condition's last value.
bool WaitOffThread(const std::function<bool()>& condition, int ms) {
    const auto deadline = qrt::test::Deadline(ms);
    while (!condition() && Clock::now() < deadline)
        poll(nullptr, 0, 5);
    return condition();
}

// Runs xdotool with the arguments to its end, from a thread other than the program's; whether it
// succeeded.
bool XdoOffThread(const std::vector<std::string>& args) {
    std::vector<std::string> command{"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = qrt::test::Spawn(command);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While it runs, answers the modal windows the window manager shows, each photographed first: the first
// message box with Return, keeping its text; the first other window with Escape, keeping its title.
class ModalAnswers {
public:
    ModalAnswers(std::string boxShot, std::string windowShot) {
        m_watch.setInterval(50);
        QObject::connect(&m_watch, &QTimer::timeout, [this, boxShot, windowShot] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !qrt::test::ShownByWindowManager(modal))
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (told.empty()) {
                    told = box->text().toStdString();
                    Shoot(boxShot);
                    Xdo({"key", "Return"});
                }
                return;
            }
            if (shown.empty()) {
                shown = modal->windowTitle().toStdString();
                Shoot(windowShot);
                Xdo({"key", "Escape"});
            }
        });
        m_watch.start();
    }
    void Stop() { m_watch.stop(); }
    bool Answered() const { return !told.empty() || !shown.empty(); }

    std::string told;  // the message box's text
    std::string shown; // the other window's title

private:
    QTimer m_watch;
};

struct Failures {
    int count = 0;
    void operator()(const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++count;
    }
    int Result() const { return count == 0 ? 0 : 20; }
};

// ---------------------------------------------------------------- keys during a flood

// The host floods the session with requests for the cursor's place, each answered; meanwhile the user
// types. The typed text must reach the host within moments, while the host is still sending, not once
// the flood is over. The program runs its own message loop, as for a person; the user and the host are
// watched from a thread of their own.
QRT_TEST_CHILD(HostileFloodKeepsTheKeys) {
    FloodHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    // A hundred megabytes, more than the test waits for: it is cut short once the keys have come.
    host.Send("\x1B[6n", 25000000, "\x1B[2J\x1B[Hflood over\r\n");
    std::vector<std::string> problems;
    const DWORD programThread = ::GetCurrentThreadId();
    std::thread person([&] {
        const auto waitFor = WaitOffThread;
        // The terminal is well into the flood: thousands of its answers have reached the host.
        if (!waitFor([&] { return host.Received() > 100000; }, 20000))
            problems.push_back("the terminal did not answer the flood's requests");
        const auto limit = std::chrono::milliseconds(qrt::test::Scaled(500));
        for (const std::string text : {"typed", "during"}) {
            host.Watch(text);
            const pid_t typist = qrt::test::Spawn({"/usr/bin/xdotool", "type", "--delay", "20", text});
            waitpid(typist, nullptr, 0);
            const Clock::time_point typed = Clock::now();
            waitFor([&] { return host.Arrived().has_value(); }, 60000);
            const std::optional<Clock::time_point> arrived = host.Arrived();
            if (!arrived)
                problems.push_back("\"" + text + "\" typed during the flood never reached the host");
            else if (*arrived > typed + limit)
                problems.push_back(
                    "\"" + text + "\" typed during the flood reached the host " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::milliseconds>(*arrived - typed).count()) +
                    " ms after it was typed");
            else if (host.AllSent())
                problems.push_back("the flood was over before the keys came: the test proves nothing");
        }
        host.CutShort();
        ::PostThreadMessage(programThread, WM_QUIT, 0, 0);
    });
    terminal.App().Run();
    person.join();
    for (const std::string& problem : problems)
        fail(problem);
    Shoot("hostile-flood-keys");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "flood over") >= 0; }, 120000))
        fail("the flood was not shown to its end");
    return fail.Result();
}

// ---------------------------------------------------------------- a question while the user types

// The message box on the screen as the user sees it, looked at by the program's thread for the user's.
class BoxWatch {
public:
    BoxWatch() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            m_shown = box && box->isVisible() && qrt::test::FramedByWindowManager(box);
            m_takesInput = m_shown && qrt::test::ShownByWindowManager(box);
            if (m_shown)
                ++m_seen;
        });
        m_timer.start();
    }
    bool Shown() const { return m_shown; }
    bool TakesInput() const { return m_takesInput; }
    // How many looks found a box up (it went and came again when this grows after Shown was false).
    unsigned Seen() const { return m_seen; }

private:
    QTimer m_timer;
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_takesInput{false};
    std::atomic<unsigned> m_seen{0};
};

// The bell rings the program asked for, on any thread.
std::atomic<int> g_rings{0};
bool CountRing() {
    ++g_rings;
    return true;
}

// The host asks to run programs. A question answered Yes on purpose (Alt+Y) runs the program. Then a
// question comes up in the middle of the user's typing (words full of "y" and Return): none of those keys
// may answer it, nor a lone "y" once the typing has stopped, and the keys it drops ring the bell, so that
// the person knows they went nowhere; Alt+N says No. After that No, the host's further requests (a burst of
// them) raise no question at all and run nothing; the status bar says so.
QRT_TEST_CHILD(HostileQuestionIgnoresTypedAhead) {
    SetDesktopBell(&CountRing);
    FloodHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    const auto marker = [](const std::string& name) { return qrt::test::TestHome() + "/host-ran-" + name; };
    const auto request = [&](const std::string& name) {
        return "\x1B[0~p/usr/bin/touch " + marker(name) + "\x1B\\";
    };
    const auto ran = [&](const std::string& name) { return std::filesystem::exists(marker(name)); };
    BoxWatch box;
    std::vector<std::string> problems;
    const DWORD programThread = ::GetCurrentThreadId();
    std::thread person([&] {
        const auto problem = [&](const std::string& what) { problems.push_back(what); };
        // A question read and answered Yes on purpose.
        host.SendNow(request("on-purpose"));
        if (!WaitOffThread([&] { return box.TakesInput(); }, 10000))
            problem("the first request raised no question that took keys");
        XdoOffThread({"key", "alt+y"});
        if (!WaitOffThread([&] { return ran("on-purpose"); }, 10000))
            problem("Alt+Y did not run the program");
        if (!WaitOffThread([&] { return !box.Shown(); }, 5000))
            problem("the question stayed after Alt+Y");
        // A question that comes while the user is typing.
        const unsigned before = box.Seen();
        std::string words;
        for (int i = 0; i < 12; ++i)
            words += "yes key yay\n";
        host.Watch("yes key");
        const pid_t typist = qrt::test::Spawn({"/usr/bin/xdotool", "type", "--delay", "40", words});
        if (!WaitOffThread([&] { return host.Arrived().has_value(); }, 10000))
            problem("the typing did not reach the host");
        host.SendNow(request("typed-ahead"));
        if (!WaitOffThread([&] { return box.Seen() > before && box.Shown(); }, 10000))
            problem("the host's request raised no question");
        waitpid(typist, nullptr, 0);
        if (g_rings == 0)
            problem("the question took the keys typed after it came without a sound");
        if (ran("typed-ahead"))
            problem("keys typed before the question was seen answered it with Yes: the host's program ran");
        else if (!box.Shown())
            problem("keys typed before the question was seen answered it");
        // Once the keys have rested, the box takes them; a lone letter still answers nothing.
        if (!WaitOffThread([&] { return box.TakesInput(); }, 5000))
            problem("the question never took keys");
        XdoOffThread({"key", "y"});
        if (WaitOffThread([&] { return ran("typed-ahead") || !box.Shown(); }, 1500))
            problem(ran("typed-ahead") ? "a lone \"y\" answered the question with Yes"
                                       : "a lone \"y\" answered the question");
        XdoOffThread({"key", "alt+n"});
        if (!WaitOffThread([&] { return !box.Shown(); }, 5000))
            problem("Alt+N did not answer the question");
        if (ran("typed-ahead"))
            problem("the host's program ran though the answer was No");
        // After a No, a burst of further requests raises no question and runs nothing.
        const unsigned declined = box.Seen();
        std::string burst;
        for (int i = 0; i < 20; ++i)
            burst += request("burst");
        host.SendNow(burst + "burst sent\r\n");
        if (WaitOffThread([&] { return box.Seen() > declined || ran("burst"); }, 2000))
            problem(ran("burst") ? "a request after the No ran its program"
                                 : "a request after the No asked again");
        ::PostThreadMessage(programThread, WM_QUIT, 0, 0);
    });
    terminal.App().Run();
    person.join();
    Shoot("hostile-question-typed-ahead");
    Failures fail;
    for (const std::string& problem : problems)
        fail(problem);
    PumpUntil([&] { return FindRow(terminal.TeData(), "burst sent") >= 0; }, 10000);
    auto* frame = dynamic_cast<CFrameWnd*>(terminal.App().m_pMainWnd);
    auto* bar = frame ? dynamic_cast<CStatusBar*>(frame->GetMessageBar()) : nullptr;
    if (!bar || bar->GetPaneText(0).find("refused") == CString::npos)
        fail("the status bar did not say that the host's further requests were refused: " +
             (bar ? bar->GetPaneText(0) : CString("(no status bar)")));
    for (const char* name : {"on-purpose", "typed-ahead", "burst"})
        std::filesystem::remove(marker(name));
    return fail.Result();
}

// ---------------------------------------------------------------- a request cut off by a disconnect

// A host on loopback that takes two connections one after the other: it sends the first its text and
// closes it when told, then sends the second, once connected, its own.
class TwoConnectionsHost {
public:
    TwoConnectionsHost(std::string first, std::string second) {
        m_listener = qrt::test::ListenOnLoopback(m_port);
        if (m_listener >= 0)
            m_thread = std::thread([this, first = std::move(first), second = std::move(second)] {
                Serve(first, m_closeFirst);
                Serve(second, m_stop);
            });
    }
    ~TwoConnectionsHost() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            close(m_listener);
    }
    TwoConnectionsHost(const TwoConnectionsHost&) = delete;
    TwoConnectionsHost& operator=(const TwoConnectionsHost&) = delete;

    unsigned short Port() const { return m_listener >= 0 ? m_port : 0; }
    int Accepted() const { return m_accepted; }
    void CloseFirst() { m_closeFirst = true; }

private:
    void Serve(const std::string& text, const std::atomic<bool>& closeWhen) {
        pollfd ready{m_listener, POLLIN, 0};
        while (!m_stop && poll(&ready, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        ++m_accepted;
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = send(client, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        // The terminal's own sending is read and dropped until it goes or the test ends.
        pollfd input{client, POLLIN, 0};
        char buffer[4096];
        while (!closeWhen && !m_stop)
            if (poll(&input, 1, 50) > 0 && read(client, buffer, sizeof buffer) <= 0)
                break;
        close(client);
    }

    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closeFirst{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// The first host starts a request to run a program and goes before ending it; the connection made again
// (Connection, Connect) reaches a host whose text holds a string terminator. The two are not one
// request: no question comes, and the second host's text is shown whole.
QRT_TEST_CHILD(HostileRequestEndsWithItsConnection) {
    TwoConnectionsHost host("\x1B[0~p/usr/bin/true CONN-A-", "CONN-B\x1B\\\r\nB-TEXT\r\n");
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Accepted() == 1; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    host.CloseFirst();
    if (!PumpUntil([&] { return !terminal.Document()->IsConnected(); }, 15000))
        return 13;
    std::string asked;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !qrt::test::ShownByWindowManager(box))
            return;
        asked = box->text().toStdString();
        Shoot("hostile-request-joined-connections");
        Xdo({"key", "Escape"});
    });
    watch.start();
    if (!qrt::test::ChooseFromMenu(BarOf(terminal), "&Connection", "&Connect"))
        fail("Connection, Connect was not found");
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "B-TEXT") >= 0 || !asked.empty(); }, 15000))
        fail("the second host's text was not shown");
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    watch.stop();
    if (!asked.empty())
        fail("the two connections' texts were read as one request, which asked: " + asked);
    if (FindRow(terminal.TeData(), "CONN-B") < 0)
        fail("the second host's first text was taken into the first host's request");
    return fail.Result();
}

// ---------------------------------------------------------------- files from the host

// Clicks the title, the submenu's entry and then the item in the submenu; whether all were found.
bool ChooseNested(QMenuBar* bar, const std::string& title, const std::string& submenu,
                  const std::string& item) {
    for (QAction* heading : bar->actions()) {
        if (heading->text().toStdString() != title)
            continue;
        ClickAt(bar->mapToGlobal(bar->actionGeometry(heading).center()));
        if (!PumpUntil([&] { return qrt::test::OpenPopup() == heading->menu(); }, 5000))
            return false;
        QMenu* popup = heading->menu();
        for (QAction* entry : popup->actions()) {
            if (entry->text().toStdString() != submenu || !entry->menu())
                continue;
            ClickAt(popup->mapToGlobal(popup->actionGeometry(entry).center()));
            if (!PumpUntil([&] { return qrt::test::OpenPopup() == entry->menu(); }, 5000))
                break;
            for (QAction* choice : entry->menu()->actions())
                if (choice->text().toStdString() == item)
                    return ClickAt(
                        entry->menu()->mapToGlobal(entry->menu()->actionGeometry(choice).center()));
        }
        Xdo({"key", "Escape", "Escape"});
        return false;
    }
    return false;
}

// While it lives, answers every message box as a person who reads it: once the box is up and takes keys,
// the key `keyFor` gives for its text is pressed. What each box said is kept.
class BoxReader {
public:
    struct Seen {
        std::string title;
        std::string text;
        bool noByDefault = false;
    };
    explicit BoxReader(std::function<std::string(const std::string&)> keyFor) : m_keyFor(std::move(keyFor)) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_answering > 0) {
                if (waitpid(m_answering, nullptr, WNOHANG) != m_answering)
                    return;
                m_answering = 0;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == m_last || !qrt::test::ShownByWindowManager(box))
                return;
            m_last = box;
            m_seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                              box->defaultButton() && static_cast<QAbstractButton*>(box->defaultButton()) ==
                                                          box->button(QMessageBox::No)});
            Shoot("hostile-box-" + std::to_string(m_seen.size()));
            m_answering = qrt::test::Spawn({"/usr/bin/xdotool", "key", m_keyFor(m_seen.back().text)});
        });
        m_timer.start();
    }
    ~BoxReader() {
        m_timer.stop();
        if (m_answering > 0 &&
            !PumpUntil([&] { return waitpid(m_answering, nullptr, WNOHANG) == m_answering; }, 10000)) {
            kill(m_answering, SIGTERM);
            waitpid(m_answering, nullptr, 0);
        }
    }
    const std::vector<Seen>& Boxes() const { return m_seen; }
    // The first box whose text holds the words, or null.
    const Seen* Find(const std::string& words) const {
        for (const Seen& seen : m_seen)
            if (seen.text.find(words) != std::string::npos)
                return &seen;
        return nullptr;
    }

private:
    std::function<std::string(const std::string&)> m_keyFor;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    pid_t m_answering = 0;
    std::vector<Seen> m_seen;
};

// Types the sz command at the host's shell; whether sz then waits for its receiver (its first header
// shows on the screen).
bool SenderWaits(RunningTerminal& terminal, const std::string& command) {
    // The screen is cleared first, so that the header seen is this command's.
    Xdo({"type", "--delay", "20", "printf '\\033[2J\\033[H'; " + command + "\n"});
    return PumpUntil([&] { return ScreenText(terminal.TeData()).find("B0000") != std::string::npos; }, 10000);
}

// A folder of the test's home with "host" (the shell's files) and "mine" (the user's) in it.
std::filesystem::path HostAndUserFolders(const std::string& name) {
    const std::filesystem::path root = qrt::test::TestHome() + "/" + name;
    std::filesystem::create_directories(root / "host");
    std::filesystem::create_directories(root / "mine");
    return root;
}

// Types a cd into the folder at the host's shell; whether the shell got there.
bool ShellEnters(RunningTerminal& terminal, const std::filesystem::path& folder) {
    Xdo({"type", "--delay", "20", "cd '" + folder.string() + "'; echo CD-DONE\n"});
    return PumpUntil([&] { return FindRow(terminal.TeData(), "CD-DONE") >= 0; }, 10000);
}

std::time_t SecondsOf(const std::filesystem::path& path) {
    const auto when = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(when));
}

// A shell host sends files with sz. The first goes where the user chooses, the others into the same
// folder, where one meets a file of the user's: the question about it is a question, titled as the
// program's own, and Enter keeps the user's file; the received one is then offered its own save box.
// Every new file gets the same permissions and the sender's time. Then a receive cancelled in the middle
// of its second file keeps the first, which had arrived whole, says what was dropped, and the shell's
// output after sz reaches the screen.
QRT_TEST_CHILD(HostileZmodemFilesMeetTheUsersFiles) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("zmodem-files");
    const auto sendersTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 500);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        qrt::test::WriteFile((root / "host" / name).string(), std::string("host's ") + name + "\n");
        fs::last_write_time(root / "host" / name, sendersTime);
    }
    {
        // Large enough to be cut short in the middle: the host reads it as fast as its disk gives zeros.
        std::ofstream big(root / "host" / "big.bin", std::ios::binary);
        big.seekp((512LL << 20) - 1);
        big.put('\0');
    }
    qrt::test::WriteFile((root / "mine" / "b.txt").string(), "the user's own b\n");
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    if (!ShellEnters(terminal, root / "host"))
        return 13;
    const std::string save = "Select destination for the received file(s)";
    {
        BoxReader boxes([](const std::string& text) {
            return text.find("More than one file") != std::string::npos ? "alt+y" : "Return";
        });
        WindowScript script(
            {{save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "a.txt").string()}},
             {save, {"key", "Return"}},
             {save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "b-host.txt").string()}},
             {save, {"key", "Return"}}});
        if (!SenderWaits(terminal, "sz a.txt b.txt c.txt"))
            fail("sz did not start on the host");
        if (!ChooseNested(BarOf(terminal), "&Tools", "&ZModem", "&Receive File(s)"))
            fail("Tools, ZModem, Receive File(s) was not found");
        if (!script.AllDone(60000))
            fail("the receive went only " + std::to_string(script.Done()) + " windows far");
        PumpUntil([&] { return boxes.Find("Overwrite") && QApplication::activeModalWidget() == nullptr; },
                  20000);
        const BoxReader::Seen* overwrite = boxes.Find("Overwrite");
        if (!overwrite) {
            fail("no question came before the user's b.txt would be replaced");
        } else {
            if (overwrite->title.find("Error") != std::string::npos)
                fail("the question whether to replace the user's file is titled \"" + overwrite->title +
                     "\"");
            if (!overwrite->noByDefault)
                fail("the question whether to replace the user's file does not answer No by default");
        }
    }
    const auto contents = [](const fs::path& path) {
        return fs::exists(path) ? qrt::test::ReadFile(path.string()) : std::string("(none)");
    };
    if (contents(root / "mine" / "b.txt") != "the user's own b\n")
        fail("Enter at the question replaced the user's b.txt");
    if (contents(root / "mine" / "b-host.txt") != "host's b.txt\n")
        fail("the host's b.txt, kept out of the user's file's place, was not saved where the user chose");
    const mode_t mask = umask(0);
    umask(mask);
    for (const char* name : {"a.txt", "c.txt"}) {
        const fs::path path = root / "mine" / name;
        if (!fs::exists(path)) {
            fail(std::string(name) + " was not received");
            continue;
        }
        if (fs::status(path).permissions() != fs::perms(0666 & ~mask))
            fail(std::string(name) + " has mode " +
                 std::to_string(static_cast<unsigned>(fs::status(path).permissions())) +
                 ", not the one a new file of the user's gets");
        if (SecondsOf(path) != SecondsOf(root / "host" / name))
            fail(std::string(name) + " does not bear the sender's time");
    }

    // A receive cancelled while its second file arrives.
    {
        BoxReader boxes([](const std::string&) { return "Return"; });
        const auto bigArriving = [](QWidget* progress) {
            return PumpUntil(
                [&] {
                    for (QWidget* child : progress->findChildren<QWidget*>())
                        if (child->isVisible() && child->property("text").toString().contains("big.bin"))
                            return true;
                    return false;
                },
                30000);
        };
        WindowScript script(
            {{"Receiving File(s)", {"key", "Escape"}, [&](QWidget* progress) { bigArriving(progress); }},
             {save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "d.txt").string()}},
             {save, {"key", "Return"}}});
        if (!SenderWaits(terminal, "sz d.txt big.bin; echo SZ-''ENDED"))
            fail("sz did not start on the host");
        if (!ChooseNested(BarOf(terminal), "&Tools", "&ZModem", "&Receive File(s)"))
            fail("Tools, ZModem, Receive File(s) was not found");
        if (!script.AllDone(90000))
            fail("the cancelled receive went only " + std::to_string(script.Done()) + " windows far");
        PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
        const BoxReader::Seen* told = boxes.Find("big.bin");
        if (!told)
            fail("nobody said that big.bin was dropped");
        else if (told->text.find("arrived whole") == std::string::npos)
            fail("the box did not say that the whole files are kept: " + told->text);
    }
    if (contents(root / "mine" / "d.txt") != "host's d.txt\n")
        fail("d.txt, which had arrived whole, was not kept when the receive was cancelled");
    if (!PumpUntil([&] { return ScreenText(terminal.TeData()).find("SZ-ENDED") != std::string::npos; },
                   10000))
        fail("the shell's output after the cancelled sz did not reach the screen");
    Shoot("hostile-zmodem-files");
    fs::remove_all(root);
    return fail.Result();
}

// Escape pressed late in a ZMODEM receive, meant for the Receiving box, may come when sz has sent the
// whole file and land on the save box as it comes up. The file is not dropped by that key: a box that no
// key typed before it answers asks first, and No (Enter) offers the save box again.
QRT_TEST_CHILD(HostileZmodemEscapeOnTheSaveBox) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("zmodem-late");
    std::string bytes(2 << 20, '\0');
    std::mt19937 random(30);
    for (char& b : bytes)
        b = static_cast<char>(random());
    qrt::test::WriteFile((root / "host" / "late.bin").string(), bytes);
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    if (!ShellEnters(terminal, root / "host"))
        return 13;
    const std::string save = "Select destination for the received file(s)";
    const fs::path kept = root / "mine" / "late.bin";
    {
        BoxReader boxes([](const std::string&) { return "Return"; });
        WindowScript script({{save, {"key", "Escape"}},
                             {save, {"key", "ctrl+a", "type", "--delay", "10", kept.string()}},
                             {save, {"key", "Return"}}});
        if (!SenderWaits(terminal, "sz late.bin"))
            fail("sz did not start on the host");
        if (!ChooseNested(BarOf(terminal), "&Tools", "&ZModem", "&Receive File(s)"))
            fail("Tools, ZModem, Receive File(s) was not found");
        if (!script.AllDone(120000))
            fail("after the Escape on its save box, late.bin was offered again only " +
                 std::to_string(script.Done()) + " windows far");
        PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
        const BoxReader::Seen* asked = boxes.Find("late.bin");
        if (!asked)
            fail("nothing asked before late.bin would be dropped");
        else if (!asked->noByDefault)
            fail("the question whether to drop late.bin does not answer No by default");
    }
    if (!fs::exists(kept) || qrt::test::ReadFile(kept.string()) != bytes)
        fail("late.bin, which had arrived whole, was not kept");
    Shoot("hostile-zmodem-escape-save-box");
    fs::remove_all(root);
    return fail.Result();
}

// A client that hid the window (put session Visible 0) runs the session without a person, but the
// files a receive brings stay the person's: the first file's save box is followed by the question about
// the others, which are not dropped by an answer nobody gave.
QRT_TEST_CHILD(HostileZmodemFilesOfAHiddenWindow) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("zmodem-hidden");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        qrt::test::WriteFile((root / "host" / name).string(), std::string("host's ") + name + "\n");
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    // Automatic downloads start the receive with sz: the hidden window's menus are out of reach.
    if (const int problem = StartConnected(
            args, peer.Port(), started, [] { return true; },
            [](CZnltermDoc& document) { document.GetTeData()->m_bZmodemDetection = 1; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    if (!ShellEnters(terminal, root / "host"))
        return 13;
    // Hidden by a client that stays, as a program driving the session does.
    HeldAutomationClient client;
    if (client.Ask({"invoke", "session", "put", "Visible", "s0"}) != "ok")
        return 14;
    const std::string save = "Select destination for the received file(s)";
    {
        BoxReader boxes([](const std::string& text) {
            return text.find("More than one file") != std::string::npos ? "alt+y" : "Return";
        });
        WindowScript script(
            {{save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "a.txt").string()}},
             {save, {"key", "Return"}}});
        if (RunAutomationClient({"call", "session", "SendKeys", "sz a.txt b.txt c.txt\r"}) != 0)
            fail("the client could not type sz at the host");
        if (!script.AllDone(60000))
            fail("the receive went only " + std::to_string(script.Done()) + " windows far");
        PumpUntil([&] { return !boxes.Boxes().empty() && QApplication::activeModalWidget() == nullptr; },
                  20000);
        if (!boxes.Find("More than one file"))
            fail("nobody was asked where the files after the first should go");
        if (const BoxReader::Seen* dropped = boxes.Find("not kept"))
            fail("the files after the first were dropped: " + dropped->text);
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        if (!fs::exists(root / "mine" / name) ||
            qrt::test::ReadFile((root / "mine" / name).string()) != std::string("host's ") + name + "\n")
            fail(std::string(name) + " was not kept");
    Shoot("hostile-zmodem-hidden-window");
    fs::remove_all(root);
    return fail.Result();
}

// A text file sent by C-Kermit from the host's shell (kermit -s) and taken with Kermit > Receive keeps
// the host's Linux line ends: C-Kermit sends text with CR LF and says in its attributes that it is text.
QRT_TEST_CHILD(HostileKermitTextFromCkermit) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("kermit-text");
    std::string notes;
    for (int i = 0; i < 50; ++i)
        notes += "line " + std::to_string(i) + " of the host's notes\n";
    qrt::test::WriteFile((root / "host" / "notes.txt").string(), notes);
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    Xdo({"type", "--delay", "20", "cd '" + (root / "host").string() + "'; kermit -s notes.txt\n"});
    const std::string save = "Select destination for the received file(s)";
    {
        WindowScript script(
            {{save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "notes.txt").string()}},
             {save, {"key", "Return"}}});
        if (!PumpUntil([&] { return ScreenText(terminal.TeData()).find("RECEIVE") != std::string::npos; },
                       15000))
            fail("C-Kermit did not start to send on the host");
        if (!ChooseNested(BarOf(terminal), "&Tools", "&Kermit", "&Receive File(s)"))
            fail("Tools, Kermit, Receive File(s) was not found");
        if (!script.AllDone(60000))
            fail("the receive went only " + std::to_string(script.Done()) + " windows far");
    }
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    Shoot("hostile-kermit-text");
    const fs::path kept = root / "mine" / "notes.txt";
    const std::string got = fs::exists(kept) ? qrt::test::ReadFile(kept.string()) : "(none)";
    if (got != notes)
        fail("the notes were not kept with the host's LF line ends: " + got.substr(0, 60));
    fs::remove_all(root);
    return fail.Result();
}

// A Kermit send of a large file to C-Kermit on the host, cut short with Escape in its progress box: the
// box goes at once, the send ends as aborted by the user, and the keys are the session's again.
QRT_TEST_CHILD(HostileKermitSendEndsAtEscape) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("kermit-escape");
    {
        std::ofstream big(root / "mine" / "big.txt", std::ios::binary);
        const std::string line = "a line of the user's long text, sent to the host and cut short\n";
        for (int i = 0; i < (128 << 20) / static_cast<int>(line.size()); ++i)
            big << line;
    }
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    Xdo({"type", "--delay", "20", "cd '" + (root / "host").string() + "'; kermit -r; echo KR-''ENDED\n"});
    if (!PumpUntil([&] { return ScreenText(terminal.TeData()).find("RECEIVE") != std::string::npos; }, 15000))
        fail("C-Kermit did not start to receive on the host");
    Clock::time_point escaped{};
    bool sending = false;
    {
        BoxReader boxes([](const std::string&) { return "Return"; });
        const std::string choose = "Select file(s) to send";
        WindowScript script(
            {{choose, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "big.txt").string()}},
             {choose, {"key", "Return"}},
             {"Sending File(s)", {"key", "Escape"}, [&](QWidget* progress) {
                  // Escape once data flows, not while the two Kermits are still agreeing.
                  sending = PumpUntil(
                      [&] {
                          for (QProgressBar* bar : progress->findChildren<QProgressBar*>())
                              if (bar->value() > 0)
                                  return true;
                          return false;
                      },
                      30000);
                  escaped = Clock::now();
              }}});
        if (!ChooseNested(BarOf(terminal), "&Tools", "&Kermit", "&Send File(s)"))
            fail("Tools, Kermit, Send File(s) was not found");
        if (!script.AllDone(60000))
            fail("the send went only " + std::to_string(script.Done()) + " windows far");
        if (!sending)
            fail("the send showed no progress before Escape");
        const auto progressGone = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == "Sending File(s)")
                    return false;
            return true;
        };
        if (!PumpUntil(progressGone, 20000))
            fail("the Sending File(s) box stayed after Escape");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - escaped);
        if (took.count() > qrt::test::Scaled(3000))
            fail("the Sending File(s) box took " + std::to_string(took.count()) + " ms to go after Escape");
        PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
        if (!boxes.Find("aborted at user request"))
            fail(boxes.Boxes().empty() ? "nothing said the send was cancelled"
                                       : "the send ended with: " + boxes.Boxes().front().text);
    }
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "KR-ENDED") >= 0; }, 30000))
        fail("C-Kermit on the host did not end after the cancelled send");
    Xdo({"type", "--delay", "20", "echo TYPED-$((6*7))\n"});
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "TYPED-42") >= 0; }, 10000))
        fail("keys typed after the cancelled send did not reach the host");
    Shoot("hostile-kermit-escape");
    fs::remove_all(root);
    return fail.Result();
}

// ---------------------------------------------------------------- names no host can have

// Whether the window and its push buttons lie on the screen.
std::string OffScreen(QWidget* window) {
    const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect();
    if (!screen.contains(qrt::test::FrameOf(window)))
        return "the window spans " + std::to_string(qrt::test::FrameOf(window).width()) + " by " +
               std::to_string(qrt::test::FrameOf(window).height()) + " pixels, the screen " +
               std::to_string(screen.width()) + " by " + std::to_string(screen.height());
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && !screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            return "its button \"" + button->text().toStdString() + "\" is off the screen";
    return "";
}

// A host name of ten thousand characters on the command line is refused with a message and never joins
// the recent hosts; one that got there all the same (an older registry) makes no window wider than the
// screen; and a host's request with an argument of thousands of characters asks in a box whose buttons
// are on the screen.
QRT_TEST_CHILD(HostileLongNamesFitTheScreen) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    const std::string longName(10000, 'h');
    FloodHost host;
    if (host.Port() == 0)
        return 9;
    WriteLoopbackSession(args.at(1), host.Port());
    Failures fail;
    std::optional<RunningTerminal> started;
    std::vector<std::string> refusals;
    {
        qrt::test::MessageBoxAnswerer boxes(QRT_TEST_ARTEFACTS, "hostile-long-name");
        started.emplace("\"" + args.at(1) + "\" -name=" + longName);
        refusals = boxes.Texts();
    }
    RunningTerminal& terminal = *started;
    if (!terminal.Started() || !terminal.View())
        return 10;
    if (refusals.empty() || refusals.front().find("not used") == std::string::npos)
        fail("the host name of ten thousand characters was taken without a word");
    for (const CString& entry :
         ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList))
        if (entry.size() > 253)
            fail("a host name of " + std::to_string(entry.size()) + " characters joined the recent hosts");
    if (!PumpUntil([&] { return terminal.Document()->IsConnected() && host.Connected(); }))
        return 11;
    QMenuBar* bar = BarOf(terminal);
    if (!PumpUntil([&] { return qrt::test::ShownByWindowManager(bar->window()) && bar->isVisible(); }))
        return 12;

    // A name put among the recent hosts before names were checked.
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, longName.c_str(),
                    kRemoteSystemMRULimit, FALSE);
    std::string sheetProblem = "the Session Properties did not come";
    {
        WindowScript script({{"Session Properties", {"key", "Escape"}, [&](QWidget* sheet) {
                                  Shoot("hostile-long-name-connection-properties");
                                  sheetProblem = OffScreen(sheet);
                              }}});
        if (!qrt::test::ChooseFromMenu(bar, "&Settings", "C&onnection..."))
            fail("Settings, Connection was not found");
        script.AllDone(30000);
    }
    if (!sheetProblem.empty())
        fail("Settings, Connection with a long recent host: " + sheetProblem);
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);

    // The host's question with an argument of thousands of characters.
    std::string boxProblem = "the host's request raised no question";
    {
        QTimer look;
        look.setInterval(50);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !qrt::test::ShownByWindowManager(box))
                return;
            look.stop();
            Shoot("hostile-long-argument-question");
            boxProblem = OffScreen(box);
            Xdo({"key", "Escape"});
        });
        look.start();
        host.SendNow("\x1B[0~p/usr/bin/touch /tmp/" + std::string(4000, 'a') + "\x1B\\");
        PumpUntil([&] { return boxProblem.empty() && QApplication::activeModalWidget() == nullptr; }, 20000);
    }
    if (!boxProblem.empty())
        fail("the question about a long argument: " + boxProblem);
    return fail.Result();
}

// ---------------------------------------------------------------- printing

// File > Print on a machine without a printer says so, as Print Preview does, instead of a Print dialog
// with an empty list whose OK does nothing.
QRT_TEST_CHILD(PrintWithoutAPrinter) {
    // No printer of any kind: no test printers, and a print server that is not there.
    unsetenv("QRT_FILE_PRINTERS");
    unsetenv("QRT_DEFAULT_PRINTER");
    setenv("CUPS_SERVER", (qrt::test::TestHome() + "/no-cups-here.sock").c_str(), 1);
    FloodHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    for (const bool byKeys : {false, true}) {
        const std::string how = byKeys ? "by keys" : "by the mouse";
        ModalAnswers answers("hostile-print-no-printer", "hostile-print-no-printer-window");
        if (byKeys) {
            ClickIntoScreen(terminal);
            Xdo({"key", "alt+f", "p"});
        } else if (!qrt::test::ChooseFromMenu(BarOf(terminal), "&File", "&Print...")) {
            fail(how + ": File, Print was not found");
        }
        PumpUntil([&] { return answers.Answered() && !QApplication::activeModalWidget(); }, 15000);
        answers.Stop();
        if (!answers.shown.empty())
            fail(how + ": File, Print opened \"" + answers.shown + "\" with no printer to choose");
        if (answers.told.find("No printer is installed") == std::string::npos)
            fail(how + ": File, Print did not say that no printer is installed (\"" + answers.told + "\")");
    }
    return fail.Result();
}

// Print Preview where printers are installed but none is the default lays the pages out for the printer
// that File > Print offers, instead of saying that no printer is installed.
QRT_TEST_CHILD(PrintPreviewWithoutADefaultPrinter) {
    unsetenv("QRT_FILE_PRINTERS");
    unsetenv("QRT_DEFAULT_PRINTER");
    qrt::test::PrivateCupsd::Options options;
    options.printers =
        "<Printer Office>\nDeviceURI discard:/\nState Idle\nAccepting Yes\nShared No\n</Printer>\n";
    options.backends = {{"discard",
                         "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct discard \"Discard\" \"Discard\"'; "
                         "exit 0; }\ncat >/dev/null\n"}};
    qrt::test::PrivateCupsd cupsd(qrt::test::TestHome() + "/preview-cupsd", options);
    if (cupsd.Port() == 0) {
        std::fprintf(stderr, "cupsd did not start: %s\n", cupsd.Log().c_str());
        return 11;
    }
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(cupsd.Port())).c_str(), 1);
    FloodHost host;
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, host.Port(), started, [&] { return host.Connected(); }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    ModalAnswers answers("hostile-preview-no-default-printer-box", "hostile-preview-no-default-printer");
    if (!qrt::test::ChooseFromMenu(BarOf(terminal), "&File", "Print Pre&view"))
        fail("File, Print Preview was not found");
    PumpUntil([&] { return answers.Answered() && !QApplication::activeModalWidget(); }, 30000);
    answers.Stop();
    if (!answers.told.empty())
        fail("Print Preview said \"" + answers.told + "\" with the printer \"Office\" installed");
    if (answers.shown != "Print Preview")
        fail("Print Preview showed no preview (\"" + answers.shown + "\")");
    return fail.Result();
}

// ZMODEM Receive chosen first, and then the sender's command typed at the host's shell while the receive
// waits (the keys go to the host): the shell echoes what it is sent, and the receive must neither answer
// that echo nor fill the command line with its own headers, so that the command runs and the file comes.
// The echo shows on the screen as it comes, while the receive waits, and so does the command's output.
QRT_TEST_CHILD(HostileZmodemReceiveBeforeItsSender) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("zmodem-first");
    qrt::test::WriteFile((root / "host" / "first.txt").string(), "sent after the receive began\n");
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    if (!ShellEnters(terminal, root / "host"))
        return 13;
    const std::string save = "Select destination for the received file(s)";
    const std::string command = "echo 'OUTPUT''-SHOWN'; sz first.txt";
    bool echoed = false;
    {
        BoxReader boxes([](const std::string&) { return "Return"; }); // a failure's message, should one come
        WindowScript script(
            {{"Receiving File(s)", {"type", "--delay", "60", command}},
             {"Receiving File(s)",
              {"key", "Return"},
              [&](QWidget*) {
                  echoed = PumpUntil(
                      [&] { return ScreenText(terminal.TeData()).find(command) != std::string::npos; },
                      10000);
              }},
             {save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "first.txt").string()}},
             {save, {"key", "Return"}}});
        if (!ChooseNested(BarOf(terminal), "&Tools", "&ZModem", "&Receive File(s)"))
            fail("Tools, ZModem, Receive File(s) was not found");
        if (!script.AllDone(60000))
            fail("the receive went only " + std::to_string(script.Done()) + " windows far");
    }
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    Shoot("hostile-zmodem-receive-first");
    const fs::path kept = root / "mine" / "first.txt";
    if (!fs::exists(kept) || qrt::test::ReadFile(kept.string()) != "sent after the receive began\n")
        fail("the file sent by the command typed while the receive waited did not arrive");
    if (!echoed)
        fail("the shell's echo of the command typed while the receive waited did not show");
    // The host's lines end without CR meanwhile: the session asked for binary, and the Telnet server
    // then passes the shell's output as it is.
    if (!PumpUntil([&] { return ScreenText(terminal.TeData()).find("OUTPUT-SHOWN") != std::string::npos; },
                   10000))
        fail("the output of the command typed while the receive waited did not show");
    const std::string screen = ScreenText(terminal.TeData());
    for (const char* stray : {"not found", "**", "B01"})
        if (screen.find(stray) != std::string::npos)
            fail(std::string("\"") + stray + "\" on the screen: the receive typed into the shell:\n" +
                 screen);
    fs::remove_all(root);
    return fail.Result();
}

// sz run first, with no automatic download: its start shows on the screen as the host's text, and
// Receive chosen afterwards answers it. The start was no text of the host's: it leaves the screen, so
// that the shell's next prompt is not written over what is left of it.
QRT_TEST_CHILD(HostileZmodemReceiveAfterItsSender) {
    namespace fs = std::filesystem;
    const fs::path root = HostAndUserFolders("zmodem-after");
    qrt::test::WriteFile((root / "host" / "waits.txt").string(), "sent to a receive chosen late\n");
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    if (!ShellEnters(terminal, root / "host"))
        return 13;
    const auto startShown = [&] {
        return ScreenText(terminal.TeData()).find("B0000000") != std::string::npos;
    };
    Xdo({"type", "--delay", "20", "sz waits.txt\n"});
    if (!PumpUntil(startShown, 10000))
        return 14;
    const std::string save = "Select destination for the received file(s)";
    {
        BoxReader boxes([](const std::string&) { return "Return"; }); // a failure's message, should one come
        WindowScript script(
            {{save, {"key", "ctrl+a", "type", "--delay", "10", (root / "mine" / "waits.txt").string()}},
             {save, {"key", "Return"}}});
        if (!ChooseNested(BarOf(terminal), "&Tools", "&ZModem", "&Receive File(s)"))
            fail("Tools, ZModem, Receive File(s) was not found");
        if (!script.AllDone(60000))
            fail("the receive went only " + std::to_string(script.Done()) + " windows far");
    }
    PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    const fs::path kept = root / "mine" / "waits.txt";
    if (!fs::exists(kept) || qrt::test::ReadFile(kept.string()) != "sent to a receive chosen late\n")
        fail("the file of the sender that waited did not arrive");
    // An empty line first: a command typed at once would be echoed over what stays of the start.
    Xdo({"type", "--delay", "20", "\necho AFTER-''LATE\n"});
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "AFTER-LATE") >= 0; }, 10000))
        fail("the shell's output after the transfer did not show");
    Shoot("hostile-zmodem-receive-after");
    // The prompt after the transfer would be written over its digits, which would stay behind it.
    if (ScreenText(terminal.TeData()).find("0000000") != std::string::npos)
        fail("the sender's start stayed on the screen:\n" + ScreenText(terminal.TeData()));
    fs::remove_all(root);
    return fail.Result();
}

// A request to run a program that the host's shell leaves unfinished (printf cuts it off) hides what
// follows until something ends it: a CAN from the host, or Connection, Reset Terminal.
QRT_TEST_CHILD(HostileUnfinishedRequestEndsAtCanAndAtReset) {
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    Failures fail;
    CGenTerminal* emulator = terminal.TeData()->GetEmulator();
    const auto unfinished = [&] { return PumpUntil([&] { return emulator->GetSavedLength() > 0; }, 10000); };
    const auto shown = [&](const char* text) {
        return PumpUntil([&] { return FindRow(terminal.TeData(), text) >= 0; }, 10000);
    };
    Xdo({"type", "--delay", "20", "printf 'X\\033[0~pY'; echo; echo HIDDEN\n"});
    if (!unfinished())
        return 13;
    Xdo({"type", "--delay", "20", "printf '\\030'; echo AFTER-CAN\n"});
    // The output after the CAN goes on where the request began.
    if (!shown("XAFTER-CAN"))
        fail("a CAN from the host did not end its unfinished request: what followed stayed hidden");
    Xdo({"type", "--delay", "20", "printf 'X\\033[0~pY'; echo; echo HIDDEN\n"});
    if (!unfinished())
        return 14;
    {
        BoxReader boxes([](const std::string&) { return "Return"; }); // Yes, the question's default
        if (!qrt::test::ChooseFromMenu(BarOf(terminal), "&Connection", "&Reset Terminal"))
            fail("Connection, Reset Terminal was not found");
        if (!PumpUntil([&] { return boxes.Find("reset the terminal") != nullptr; }, 10000))
            fail("Reset Terminal did not ask");
        PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
    }
    Xdo({"type", "--delay", "20", "echo AFTER-RESET\n"});
    if (!shown("AFTER-RESET"))
        fail("Reset Terminal did not end the host's unfinished request: what followed stayed hidden");
    Shoot("hostile-unfinished-request");
    return fail.Result();
}

// On a Wyse 60 a function key's programming runs to its DEL: one the host leaves unended, with its shell's
// lines after it, hides them until a CAN from the host ends it.
QRT_TEST_CHILD(HostileWyse60KeyProgrammingEndsAtCan) {
    TelnetPeer peer(TelnetPeer::Server::Inetutils);
    std::optional<RunningTerminal> started;
    if (const int problem = StartConnected(args, peer.Port(), started, [] { return true; }))
        return problem;
    RunningTerminal& terminal = *started;
    terminal.Document()->LoadEmulator("WY60", nullptr);
    Failures fail;
    CGenTerminal* emulator = terminal.TeData()->GetEmulator();
    Xdo({"type", "--delay", "20", "printf 'X\\033Z0@abc'; echo; echo HIDDEN\n"});
    if (!PumpUntil([&] { return emulator->GetSavedLength() > 0; }, 10000))
        return 13;
    Xdo({"type", "--delay", "20", "printf '\\030'; echo AFTER-CAN\n"});
    if (!PumpUntil([&] { return FindRow(terminal.TeData(), "XAFTER-CAN") >= 0; }, 10000))
        fail("a CAN from the host did not end an unended key programming: what followed stayed hidden");
    Shoot("hostile-wyse60-key-programming");
    return fail.Result();
}

} // namespace

TEST(TerminalHostileRealWindow, HostNamesNoHostCanHaveAreRefusedAndNoWindowOutgrowsTheScreen) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/long-names.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileLongNamesFitTheScreen", {desktop.Display(), session}, 120000), 0);
}

TEST(TerminalHostileRealWindow, PrintWithoutAPrinterSaysSo) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/print-no-printer.zzt";
    EXPECT_EQ(qrt::test::RunChild("PrintWithoutAPrinter", {desktop.Display(), session}, 90000), 0);
}

TEST(TerminalHostileRealWindow, PrintPreviewWithoutADefaultPrinterUsesThePrinterPrintOffers) {
    if (!qrt::test::PrivateCupsd::Installed())
        GTEST_SKIP() << "cupsd is not installed (package cups-daemon)";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/preview-no-default.zzt";
    EXPECT_EQ(qrt::test::RunChild("PrintPreviewWithoutADefaultPrinter", {desktop.Display(), session}, 90000),
              0);
}

TEST(TerminalHostileRealWindow, KermitReceiveOfTextFromCkermitKeepsLinuxLineEnds) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/kermit"))
        GTEST_SKIP() << "inetutils telnetd, socat or C-Kermit is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/kermit-text.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileKermitTextFromCkermit", {desktop.Display(), session}, 150000), 0);
}

TEST(TerminalHostileRealWindow, EscapeInAKermitSendsProgressBoxEndsTheSendAtOnce) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/kermit"))
        GTEST_SKIP() << "inetutils telnetd, socat or C-Kermit is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/kermit-escape.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileKermitSendEndsAtEscape", {desktop.Display(), session}, 150000), 0);
}

TEST(TerminalHostileRealWindow, ZmodemReceiveChosenBeforeTheSendersCommandGetsTheFile) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/sz"))
        GTEST_SKIP() << "inetutils telnetd, socat or lrzsz is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/zmodem-first.zzt";
    EXPECT_EQ(
        qrt::test::RunChild("HostileZmodemReceiveBeforeItsSender", {desktop.Display(), session}, 150000), 0);
}

TEST(TerminalHostileRealWindow, ZmodemReceiveChosenAfterItsSenderTakesTheSendersStartOffTheScreen) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/sz"))
        GTEST_SKIP() << "inetutils telnetd, socat or lrzsz is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/zmodem-after.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileZmodemReceiveAfterItsSender", {desktop.Display(), session}, 150000),
              0);
}

TEST(TerminalHostileRealWindow, ZmodemFilesMeetTheUsersFilesAsQuestionsAndACancelKeepsWholeFiles) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/sz"))
        GTEST_SKIP() << "inetutils telnetd, socat or lrzsz is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/zmodem-files.zzt";
    EXPECT_EQ(
        qrt::test::RunChild("HostileZmodemFilesMeetTheUsersFiles", {desktop.Display(), session}, 240000), 0);
}

TEST(TerminalHostileRealWindow, AnEscapeMeantForTheReceivingBoxDropsNoFileFromTheSaveBox) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/sz"))
        GTEST_SKIP() << "inetutils telnetd, socat or lrzsz is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/zmodem-late.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileZmodemEscapeOnTheSaveBox", {desktop.Display(), session}, 150000),
              0);
}

TEST(TerminalHostileRealWindow, ReceivedFilesOfAWindowAClientHidAreNotDroppedUnasked) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils) || !std::filesystem::exists("/usr/bin/sz"))
        GTEST_SKIP() << "inetutils telnetd, socat or lrzsz is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/zmodem-hidden.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileZmodemFilesOfAHiddenWindow", {desktop.Display(), session}, 150000),
              0);
}

TEST(TerminalHostileRealWindow, AHostsQuestionTakesNoAnswerFromKeysTypedBeforeItWasSeen) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/question-typed-ahead.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileQuestionIgnoresTypedAhead", {desktop.Display(), session}, 120000),
              0);
}

TEST(TerminalHostileRealWindow, ARequestCutOffByADisconnectDoesNotJoinTheNextConnection) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/request-two-connections.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileRequestEndsWithItsConnection", {desktop.Display(), session}, 90000),
              0);
}

TEST(TerminalHostileRealWindow, AnUnfinishedRequestEndsAtCanFromTheHostAndAtResetTerminal) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/unfinished-request.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileUnfinishedRequestEndsAtCanAndAtReset", {desktop.Display(), session},
                                  120000),
              0);
}

TEST(TerminalHostileRealWindow, AnUnendedWyse60KeyProgrammingEndsAtCanFromTheHost) {
    if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
        GTEST_SKIP() << "inetutils telnetd or socat is not installed";
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/wyse60-key-programming.zzt";
    EXPECT_EQ(
        qrt::test::RunChild("HostileWyse60KeyProgrammingEndsAtCan", {desktop.Display(), session}, 120000), 0);
}

TEST(TerminalHostileRealWindow, KeysTypedDuringAFloodOfRequestsReachTheHostAtOnce) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/flood-keys.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileFloodKeepsTheKeys", {desktop.Display(), session}, 200000), 0);
}
