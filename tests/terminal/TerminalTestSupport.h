// What the terminal program's end-to-end tests share: a session file that connects to a loopback Telnet
// server, the program's application object started in this process, a message pump with a bounded
// wait, and the screen as text.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Types.h"
#include "support/RealWindow.h"

namespace qrt {
class IpcConnection;
}

class CTeData;
class CZnltermApp;
class CZnltermDoc;
class CZnltermView;

namespace qrt::term::testing {

// Writes a session file whose connection is Telnet to 127.0.0.1 at the port and which connects when
// it is opened; adjust changes the session before it is written.
void WriteLoopbackSession(const std::string& path, unsigned short port,
                          const std::function<void(CZnltermDoc&)>& adjust = {});

// Dispatches Qt's events, posted messages and timers until the condition holds or the time is up; the
// condition's last value.
inline bool PumpUntil(const std::function<bool()>& condition, unsigned timeoutMs = 15000) {
    return qrt::test::PumpEvents(condition, timeoutMs);
}

// The current page's rows, trailing blanks removed, one a line.
std::string ScreenText(CTeData* data);
// Whether a row of the page reads exactly the text (trailing blanks removed); its row, or -1.
int FindRow(CTeData* data, const std::string& text);

// The terminal program started in this process with a command line, as main() starts it.
class RunningTerminal {
public:
    explicit RunningTerminal(const std::string& commandText);
    ~RunningTerminal();
    bool Started() const { return m_started; }
    CZnltermApp& App() { return *m_app; }
    CZnltermDoc* Document() const;
    CZnltermView* View() const;
    CTeData* TeData() const;
    // Runs the program's own message loop to its end, as main() does (ExitInstance included); the exit code.
    int Run();

private:
    std::unique_ptr<CZnltermApp> m_app;
    bool m_started = false;
    bool m_ran = false;
};

// Clicks the middle of the terminal's screen; whether the keyboard is then the screen's.
bool ClickIntoScreen(RunningTerminal& terminal);
// The window is shown by the window manager with its menu bar, and a first click in the screen gave the
// screen the keyboard.
bool WindowReady(RunningTerminal& terminal);
// On a real-window child's display (args[0]), the terminal started on a session file (args[1]) for the
// port given (adjusted as asked), connected once `hostConnected` also holds, its window ready; 0, or the
// child's exit code for what failed (9 no port, 10 not started, 11 not connected, 12 window not ready).
int StartConnected(const std::vector<std::string>& args, unsigned short port,
                   std::optional<RunningTerminal>& terminal, const std::function<bool()>& hostConnected,
                   const std::function<void(CZnltermDoc&)>& adjust = {});
// qrtautoctl run to its end while this process serves it; its exit status, or -1 when it did not end.
// `output`, when given, gets what it printed.
int RunAutomationClient(const std::vector<std::string>& args, std::string* output = nullptr);

// A client of this terminal's automation socket that stays connected while it lives, as a program that
// holds its connection: a window it hides stays hidden while it is there (qrtautoctl is a client for one
// command). Its request is answered while this thread serves it; the reply's first field ("ok" or
// "error"), or "" when none came.
class HeldAutomationClient {
public:
    HeldAutomationClient();
    ~HeldAutomationClient();
    HeldAutomationClient(const HeldAutomationClient&) = delete;
    HeldAutomationClient& operator=(const HeldAutomationClient&) = delete;
    std::string Ask(const std::vector<std::string>& request);

private:
    std::unique_ptr<qrt::IpcConnection> m_connection;
};

// A host on loopback that takes one connection, answers no Telnet option and keeps what the terminal
// sends: everything as it came, or with Telnet's commands taken out (only the typed text is kept).
class LoopbackHost {
public:
    enum class Keep { Everything, TypedText };
    explicit LoopbackHost(Keep keep = Keep::Everything);
    ~LoopbackHost();
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    unsigned short Port() const { return m_port; }
    bool Connected() const { return m_client >= 0; }
    // The terminal has closed the connection it made.
    bool Ended() const { return m_ended; }
    std::string Data();
    void Clear();
    void Send(const std::string& text);
    // Writes everything from another thread, so that this one keeps answering the program's events.
    void SendInBackground(std::string bytes);
    bool AllSent() const { return m_allSent; }
    void EndSending();

private:
    void Serve();

    const Keep m_keep;
    int m_listener = -1;
    std::atomic<int> m_client{-1};
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_allSent{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
    std::thread m_sender;
    std::mutex m_guard;
    std::string m_data; // guarded by m_guard
};

} // namespace qrt::term::testing
