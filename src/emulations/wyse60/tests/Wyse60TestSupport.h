// The Wyse 60 tests' terminal: a terminal data with a recording document, the engine tests' comms fake
// for what is sent to the host and a key map that records what the emulator programs, bound to a Wyse 60
// emulator of its own (the plug-in's shared one is tested through the exports). The status line's clock
// reads a fixed time.
#pragma once

#include <string>
#include <vector>

#include "emulations/wyse60/CWyse60TE.h"
#include "engine/ITeKeyMap.h"
#include "engine/tests/EngineTestSupport.h"

namespace qrt::test {

class Wyse60RecordingKeyMap : public ITeKeyMap {
public:
    int ProgramKey(LPCSTR text, unsigned long flag) override {
        programmed.emplace_back(text);
        flags.push_back(flag);
        return 0;
    }
    int IsPCKeyboardStyle() override { return 0; }
    CString GetTermKeyboardTypeName() override { return "Wyse ASCII"; }

    std::vector<std::string> programmed;
    std::vector<unsigned long> flags;
};

inline int g_wyseHour = 14;
inline int g_wyseMinute = 5;
inline bool FixedLocalTime(int* hour, int* minute) {
    *hour = g_wyseHour;
    *minute = g_wyseMinute;
    return g_wyseHour >= 0;
}

struct Wyse60Terminal {
    explicit Wyse60Terminal(bool connected = true) {
        CWyse60TE::SetLocalTimeSource(FixedLocalTime);
        data = std::make_unique<CTeData>(&views, &keys, 61000, 1);
        data->SetComms(&comms);
        if (connected)
            data->m_dwConnection = 42;
        data->m_pEmulator = &emulator;
        emulator.InitialiseTerminal(data.get());
        comms.writes.clear();
        views.hints.clear();
    }
    ~Wyse60Terminal() {
        data->SetComms(nullptr);
        CWyse60TE::SetLocalTimeSource(nullptr);
    }

    CGenTePage* Page() const { return data->GetCurrentPage(); }
    std::string Row(int row) const {
        std::string text = RowText(Page(), row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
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
    DWORD Attr(int row, int column) const { return Page()->GetCurrentLineInfo(row)->GetAttr(column); }
    WORD Char(int row, int column) const { return Page()->GetCurrentLineInfo(row)->GetChar(column); }
    std::pair<int, int> Cursor() const { return {Page()->m_nCursorRow, Page()->m_nCursorCol}; }

    void Feed(const std::string& bytes) {
        std::vector<BYTE> block(bytes.begin(), bytes.end());
        emulator.CheckOutput(data.get(), block.data(), static_cast<int>(block.size()));
    }
    void FeedInBlocks(const std::string& bytes, std::size_t size) {
        for (std::size_t at = 0; at < bytes.size(); at += size)
            Feed(bytes.substr(at, size));
    }
    std::string Sent() {
        std::string all = comms.Sent();
        comms.writes.clear();
        return all;
    }

    RecordingViews views;
    FakeComms comms;
    Wyse60RecordingKeyMap keys;
    CWyse60TE emulator;
    std::unique_ptr<CTeData> data;
};

} // namespace qrt::test
