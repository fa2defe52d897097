// The VT family tests' terminal: a terminal data with a recording document, the engine tests' comms fake
// for the replies and a key map that records what the emulator programs, bound to an emulator of its
// own (the plug-ins' shared ones are tested through their exports).
#pragma once

#include "emulations/vt100/tests/VT100TestSupport.h"

namespace qrt::test {

template <class Emulator> struct VTTerminal {
    explicit VTTerminal(bool connected = true) {
        data = std::make_unique<CTeData>(&views, &keys, 61000, 1);
        data->SetComms(&comms);
        if (connected)
            data->m_dwConnection = 42;
        data->m_pEmulator = &emulator;
        emulator.InitialiseTerminal(data.get());
        comms.writes.clear();
        views.hints.clear();
    }
    ~VTTerminal() { data->SetComms(nullptr); }

    CGenTePage* Page() const { return data->GetCurrentPage(); }
    std::string Row(int row) const {
        std::string text = RowText(Page(), row);
        text.erase(text.find_last_not_of(' ') + 1);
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
    std::string Replies() const { return comms.Sent(); }
    void ClearReplies() { comms.writes.clear(); }

    RecordingViews views;
    FakeComms comms;
    RecordingKeyMap keys;
    Emulator emulator;
    std::unique_ptr<CTeData> data;
};

} // namespace qrt::test
