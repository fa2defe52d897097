// What the terminal program's end-to-end tests share: a session file that connects to a loopback Telnet
// server, the program's application object started in this process, a message pump with a bounded
// wait, and the screen as text.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "support/RealWindow.h"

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

private:
    std::unique_ptr<CZnltermApp> m_app;
    bool m_started = false;
};

} // namespace qrt::term::testing
