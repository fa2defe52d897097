// The terminal against a host that means harm, tried as a person meets it: Xvfb with a window manager,
// the program's window on it, only real X pointer and key events. The host floods the session with
// requests while the user types, asks to run programs while the user types, and sends names and
// amounts no person would; the user's keys must reach the host at once, and nothing the host causes
// may be answered by keys typed before the user saw the question.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QMenuBar>

#include "TerminalTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowSystem.h"
#include "support/LoopbackPort.h"
#include "support/QuietProcess.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

using namespace qrt::term::testing;
using qrt::test::ClickAt;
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
    std::string m_watched;                     // guarded by m_guard
    std::string m_tail;                        // guarded by m_guard
    bool m_inSequence = false;                 // guarded by m_guard
    std::optional<Clock::time_point> m_arrived; // guarded by m_guard
};

QMenuBar* BarOf(RunningTerminal& terminal) {
    return qrt::test::MenuBarOf(terminal.App().m_pMainWnd);
}

// Clicks the middle of the terminal's screen; whether the keyboard is then the view's.
bool ClickIntoScreen(RunningTerminal& terminal) {
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    ClickAt(QPoint(centre.x, centre.y));
    return PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
}

// On the child's display, the terminal started on a session file for the port given, connected once
// `hostConnected` also holds, its window up and the keyboard its screen's; 0, or the child's exit code
// for what failed.
int StartConnected(const std::vector<std::string>& args, unsigned short port, std::optional<RunningTerminal>& terminal,
                   const std::function<bool()>& hostConnected, const std::function<void(CZnltermDoc&)>& adjust = {}) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    if (port == 0)
        return 9;
    WriteLoopbackSession(args.at(1), port, adjust);
    terminal.emplace("\"" + args.at(1) + "\"");
    if (!terminal->Started() || !terminal->View())
        return 10;
    if (!PumpUntil([&] { return terminal->Document()->IsConnected() && hostConnected(); }))
        return 11;
    QMenuBar* bar = BarOf(*terminal);
    QWidget* window = bar ? bar->window() : nullptr;
    if (!PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
        return 12;
    if (!ClickIntoScreen(*terminal))
        return 12;
    return 0;
}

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
        const auto waitFor = [](const std::function<bool()>& condition, int ms) {
            const auto deadline = qrt::test::Deadline(ms);
            while (!condition() && Clock::now() < deadline)
                poll(nullptr, 0, 5);
            return condition();
        };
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
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*arrived - typed).count()) +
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

} // namespace

TEST(TerminalHostileRealWindow, KeysTypedDuringAFloodOfRequestsReachTheHostAtOnce) {
    QRT_REAL_DESKTOP(desktop);
    const std::string session = qrt::test::TestHome() + "/flood-keys.zzt";
    EXPECT_EQ(qrt::test::RunChild("HostileFloodKeepsTheKeys", {desktop.Display(), session}, 200000), 0);
}
