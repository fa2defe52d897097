// The emulation tests' terminal: a terminal data with a recording document, the engine tests' comms fake
// for the replies and a key map that records what the emulator programs, bound to an emulator of its
// own (a plug-in's shared one is tested through the exports).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ITeKeyMap.h"
#include "engine/tests/EngineTestSupport.h"

namespace qrt::test {

// The escape sequences the tests feed start with these.
inline const std::string ESC = "\033";
inline const std::string CSI = "\033[";

class RecordingKeyMap : public ITeKeyMap {
public:
    explicit RecordingKeyMap(const char* keyboardType = "VT100") : m_keyboardType(keyboardType) {}

    int ProgramKey(LPCSTR text, unsigned long flag) override {
        programmed.emplace_back(text);
        flags.push_back(flag);
        return 0;
    }
    int IsPCKeyboardStyle() override { return 0; }
    CString GetTermKeyboardTypeName() override { return m_keyboardType; }

    // The bytes last programmed for a key name ("UP"), or "(none)".
    std::string Last(const std::string& name) const {
        for (auto it = programmed.rbegin(); it != programmed.rend(); ++it) {
            if (it->rfind(name + "'", 0) == 0)
                return it->substr(name.size() + 1, it->size() - name.size() - 2);
        }
        return "(none)";
    }

    std::vector<std::string> programmed;
    std::vector<unsigned long> flags;

private:
    const char* m_keyboardType;
};

// An emulator that tells whether it knows how its kept unfinished sequence goes on: further bytes that
// cannot end it are then added without reading it again.
template <class Emulator> struct KeptSequenceProbe : Emulator {
    bool AddsBytesUnread() const { return this->m_Pending.kind != Emulator::PendingSequence::None; }
};

template <class Emulator> struct EmulatorTerminal {
    explicit EmulatorTerminal(bool connected = true, const char* keyboardType = "VT100")
        : keys(keyboardType) {
        data = std::make_unique<CTeData>(&views, &keys, 61000, 1);
        data->SetComms(&comms);
        if (connected)
            data->m_dwConnection = 42; // replies go to the comms fake
        data->m_pEmulator = &emulator;
        emulator.InitialiseTerminal(data.get());
        comms.writes.clear();
        views.hints.clear();
    }
    ~EmulatorTerminal() { data->SetComms(nullptr); }

    CGenTePage* Page() const { return data->GetCurrentPage(); }
    // The screen's rows, trailing blanks and blank rows at the end removed.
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
        // Through the bound emulator: a test may bind another member of the family.
        data->m_pEmulator->CheckOutput(data.get(), block.data(), static_cast<int>(block.size()));
    }
    // Feeds the bytes in blocks of at most size bytes.
    void FeedInBlocks(const std::string& bytes, std::size_t size) {
        for (std::size_t at = 0; at < bytes.size(); at += size)
            Feed(bytes.substr(at, size));
    }
    std::string Replies() const { return comms.Sent(); }
    void ClearReplies() { comms.writes.clear(); }

    RecordingViews views;
    FakeComms comms;
    RecordingKeyMap keys;
    Emulator emulator;
    std::unique_ptr<CTeData> data;
};

} // namespace qrt::test
