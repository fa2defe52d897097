// The console tests' terminal: a terminal data with a recording document, the engine tests' comms fake
// for the replies and a key map that records what the emulator programs, bound to an emulator of its
// own (the plug-in's shared one is tested through the exports).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ITeKeyMap.h"
#include "engine/tests/EngineTestSupport.h"

namespace qrt::test {

class ProgrammedKeys : public ITeKeyMap {
public:
    int ProgramKey(LPCSTR text, unsigned long) override {
        programmed.push_back(text);
        return 0;
    }
    int IsPCKeyboardStyle() override { return 0; }
    CString GetTermKeyboardTypeName() override { return "console"; }
    std::vector<std::string> programmed;
};

template <typename Emulator> struct ConsoleTerminal {
    explicit ConsoleTerminal(bool connected = true) {
        data = std::make_unique<CTeData>(&views, &keys, 61000, 1);
        data->SetComms(&comms);
        if (connected)
            data->m_dwConnection = 42; // replies go to the comms fake
        data->m_pEmulator = &emulator;
        emulator.InitialiseTerminal(data.get());
        comms.writes.clear();
        views.hints.clear();
    }
    ~ConsoleTerminal() { data->SetComms(nullptr); }

    CGenTePage* Page() const { return data->GetCurrentPage(); }
    std::string Screen() const {
        std::string text = ScreenText(Page());
        text.erase(text.find_last_not_of('\n') + 1);
        return text;
    }
    std::string Row(int row) const {
        std::string text = RowText(Page(), row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    DWORD Attr(int row, int column) const { return Page()->GetCurrentLineInfo(row)->GetAttr(column); }
    WORD Char(int row, int column) const { return Page()->GetCurrentLineInfo(row)->GetChar(column); }
    DWORD Fore(int row, int column) const { return Page()->GetCurrentLineInfo(row)->GetForeColour(column); }
    DWORD Back(int row, int column) const { return Page()->GetCurrentLineInfo(row)->GetBackColour(column); }
    std::pair<int, int> Cursor() const { return {Page()->m_nCursorRow, Page()->m_nCursorCol}; }

    void Feed(const std::string& bytes) {
        std::vector<BYTE> block(bytes.begin(), bytes.end());
        emulator.CheckOutput(data.get(), block.data(), static_cast<int>(block.size()));
    }
    void FeedInBlocks(const std::string& bytes, std::size_t size) {
        for (std::size_t at = 0; at < bytes.size(); at += size)
            Feed(bytes.substr(at, size));
    }
    std::string Replies() const { return comms.Sent(); }

    RecordingViews views;
    FakeComms comms;
    ProgrammedKeys keys;
    Emulator emulator;
    std::unique_ptr<CTeData> data;
};

// A palette entry as a colour value.
constexpr DWORD PaletteColour(int entry) {
    return TE_COLOUR_PALETTE | static_cast<DWORD>(entry);
}

} // namespace qrt::test
