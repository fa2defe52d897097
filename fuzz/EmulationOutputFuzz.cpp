// libFuzzer target for the engine's output loop with every emulation: the host's bytes, cut
// into blocks of a size the input chooses, go through CheckOutput as the terminal feeds them. Whatever
// the bytes, nothing may read or write outside the page, and the page must stay whole.
// The first byte chooses the emulation (the VT family, whose character conversion differs between its
// members, the Wyse 60 with its label look-ahead, the SCO and AT386 consoles, the TI928 and the TVI955)
// and, above the emulations' count, a small page: 1 to 7 lines of 80, 1, 2 or 132 columns, so few that
// the emulation's status lines would leave the host none; the second the block size (1 to 64) and, with
// its high bits, 132 columns and scroll-back. The seeds
// (corpus/emulation_output, and scripts/fuzz adds the recorded vttest streams) are real programs'
// output recorded for each terminal type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "FuzzHome.h"
#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CReplyRecorder.h"
#include "engine/CTeData.h"
#include "platform/Module.h"

namespace {

const char* const kEmulations[] = {"qrtvt100.dll", "qrtvt220.dll", "qrtvt320.dll",
                                   "qrtvt420.dll", "qrtwy60.dll",  "qrtsco.dll",
                                   "qrtat386.dll", "qrtti928.dll", "qrttvi95.dll"};

} // namespace

// Every input builds a terminal afresh, so that inputs stay independent and a crash replays alone: the
// engine has no reset that restores everything a host can change (modes, pages, appearances, sizes),
// and one terminal per emulation reset by its hard reset ran no faster on kilobyte inputs, where the
// output loop and the fuzzer's own bookkeeping take the time.
// A terminal is a page of lines, each a few arrays: with the sanitizer's default quarantine of 256 MiB
// each of those allocations lands on pages the kernel must first supply, which halves the rate. One
// input's allocations are far below this, so a use after free within an input is still caught.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    // Held for the whole run: each input's terminal then loads and frees an emulation without the
    // loader's work, which otherwise costs more than the parsing.
    for (const char* emulation : kEmulations)
        if (!LoadLibrary(emulation))
            __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const char* emulation = kEmulations[data[0] % std::size(kEmulations)];
    const int shape = data[0] / static_cast<int>(std::size(kEmulations)); // 0: the emulation's own size
    const int block = 1 + (data[1] & 0x3F);
    const bool wide = (data[1] & 0x40) != 0;
    const bool scrollback = (data[1] & 0x80) != 0;
    data += 2;
    size -= 2;

    CReplyRecorder comms;
    CTeData terminal;
    terminal.SetComms(&comms);
    if (!terminal.OnNewTerminal(emulation) || !terminal.GetEmulator())
        __builtin_trap(); // the emulation must load, or nothing is being fuzzed
    if (shape != 0) {
        static const int kColumns[] = {80, 1, 2, 132};
        terminal.SetDimensions(kColumns[(shape - 1) / 7 % std::size(kColumns)], 1 + (shape - 1) % 7);
    } else if (wide) {
        terminal.SetDimensions(132, 24);
    }
    if (scrollback)
        terminal.SetScrollbackSize(100);
    terminal.m_dwConnection = 1;
    CGenTerminal* emulator = terminal.GetEmulator();
    std::vector<BYTE> chunk;
    for (size_t at = 0; at < size; at += static_cast<size_t>(block)) {
        const size_t length = std::min(static_cast<size_t>(block), size - at);
        chunk.assign(data + at, data + at + length);
        emulator->CheckOutput(&terminal, chunk.data(), static_cast<int>(length));
    }
    CGenTePage* page = terminal.GetCurrentPage();
    // The column may stand one past the last while a wrap is pending.
    if (page->m_nCursorRow < 0 || page->m_nCursorRow >= page->m_nRows || page->m_nCursorCol < 0 ||
        page->m_nCursorCol > page->m_nColumns)
        __builtin_trap(); // the cursor left the page
    // However small the page, the host keeps a region of lines to write and scroll in.
    if (page->m_nTopMargin < 0 || page->m_nTopMargin > page->m_nBottomMargin ||
        page->m_nBottomMargin >= page->m_nRows)
        __builtin_trap();
    for (int row = 0; row < page->m_nRows; ++row)
        if (!page->GetCurrentLineInfo(row))
            __builtin_trap();
    terminal.m_dwConnection = 0;
    terminal.SetComms(nullptr);
    return 0;
}
