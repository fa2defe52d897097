// vttest, the terminal test program, run on a pseudo-terminal against the VT100 emulation: what vttest
// writes is fed to the emulator as it arrives and the emulator's replies go back to vttest, as on a real
// line. A test walks vttest's menus by waiting for its prompts and answering them, and looks at the
// emulator's screen at each prompt. Every wait is bounded; the child is killed at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "emulations/vt100/tests/VT100TestSupport.h"

namespace qrt::test {

class VttestSession {
public:
    // Starts vttest on a rows x columns pseudo-terminal; it may switch between 80 and 132 columns.
    VttestSession(int rows, int columns);
    ~VttestSession();
    VttestSession(const VttestSession&) = delete;
    VttestSession& operator=(const VttestSession&) = delete;

    bool Started() const { return m_nChild > 0; }
    // Feeds vttest's output to the emulator until one of the texts has appeared in what vttest wrote
    // since the last key (and everything vttest wrote before blocking is in): its index, or -1 when the
    // time limit passes first.
    int WaitFor(const std::vector<std::string>& texts, int seconds = 20);
    // Types the keys on the line.
    void Type(const std::string& keys);

    VT100Terminal& Terminal() { return m_Terminal; }
    // Everything vttest wrote, as received.
    const std::string& Recording() const { return m_Recording; }

private:
    void Pump(int timeoutMs);

    VT100Terminal m_Terminal;
    int m_nMaster = -1;
    int m_nChild = -1;
    std::string m_Recording;
    std::size_t m_nSinceKey = 0; // where the output after the last key begins in the recording
};

// The screen as text: its rows with trailing blanks removed, then "cursor: ROW,COL".
std::string ScreenDump(VT100Terminal& t);

} // namespace qrt::test
