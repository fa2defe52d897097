// The Wyse 60 tests' terminal: a terminal data with a recording document, the engine tests' comms fake
// for what is sent to the host and a key map that records what the emulator programs, bound to a Wyse 60
// emulator of its own (the plug-in's shared one is tested through the exports). The status line's clock
// reads a fixed time.
#pragma once

#include <string>
#include <vector>

#include "emulations/common/tests/EmulatorTestTerminal.h"
#include "emulations/wyse60/CWyse60TE.h"

namespace qrt::test {

inline int g_wyseHour = 14;
inline int g_wyseMinute = 5;
inline bool FixedLocalTime(int* hour, int* minute) {
    *hour = g_wyseHour;
    *minute = g_wyseMinute;
    return g_wyseHour >= 0;
}

// Sets the status line's clock for as long as a terminal lives.
struct FixedWyseClock {
    FixedWyseClock() { CWyse60TE::SetLocalTimeSource(FixedLocalTime); }
    ~FixedWyseClock() { CWyse60TE::SetLocalTimeSource(nullptr); }
};

struct Wyse60Terminal : FixedWyseClock, EmulatorTerminal<CWyse60TE> {
    explicit Wyse60Terminal(bool connected = true) : EmulatorTerminal(connected, "Wyse ASCII") {}

    // The screen rows between the status and the label line, blank rows at the end removed.
    std::string Screen() const {
        std::string text;
        for (int r = 1; r < Page()->m_nRows - 1; ++r)
            text += Row(r) + "\n";
        text.erase(text.find_last_not_of('\n') + 1);
        return text;
    }
    // One letter per cell of a row: '.' none, D dim, U underline, K blink, R reverse, I invisible, '+' two
    // or more; 'p' marks a protected cell without any of them. Trailing dots removed.
    std::string Attrs(int row) const {
        static const std::pair<DWORD, char> kLetters[] = {{TE_ATTR_DIM, 'D'},       {TE_ATTR_UNDERLINED, 'U'},
                                                          {TE_ATTR_BLINKING, 'K'},  {TE_ATTR_REVERSED, 'R'},
                                                          {TE_ATTR_INVISIBLE, 'I'}, {TE_ATTR_BOLD, 'B'}};
        std::string text;
        CLineInfo* line = Page()->GetCurrentLineInfo(row);
        for (int c = 0; c < Page()->m_nColumns; ++c) {
            const DWORD attr = line->GetAttr(c);
            char shown = '.';
            for (const auto& [bit, letter] : kLetters)
                if (attr & bit)
                    shown = shown == '.' ? letter : '+';
            if (shown == '.' && !(attr & TE_ATTR_ERASABLE))
                shown = 'p';
            text += shown;
        }
        text.erase(text.find_last_not_of('.') + 1);
        return text;
    }
    std::string Sent() {
        std::string all = comms.Sent();
        comms.writes.clear();
        return all;
    }
};

} // namespace qrt::test
