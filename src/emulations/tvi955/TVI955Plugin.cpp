// The exports of plug-in qrttvi95: the constructor at ordinal 1 that binds the process's one TVI955
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of the host's key
// programming, the default sizes and the clearing of the screen. No exception leaves these functions.
#include "emulations/sco/ConsoleKeyboard.h"
#include "emulations/tvi955/CTVI955TE.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the TVI955 emulation shares it.
CTVI955TE g_emulator;

} // namespace

extern "C" {

// Both entries reach this plug-in's own emulator: a call through the exported name could bind to
// the same name in another plug-in the process has loaded.
static CGenTerminal* ConstructOwnEmulator(CTeData* data) noexcept {
    try {
        if (data != nullptr)
            g_emulator.InitialiseTerminal(data);
    } catch (...) {
    }
    return &g_emulator;
}

CGenTerminal* QRT_ORDINAL_SYMBOL(1)(CTeData* data) noexcept {
    return ConstructOwnEmulator(data);
}

CGenTerminal* ConstructTVI955(CTeData* data) noexcept {
    return ConstructOwnEmulator(data);
}

void GetTerminalEscapeCode(int keyIndex, bool shift, bool ctrl, bool alt, CString& result) noexcept {
    try {
        qrt::emulations::LoadTerminalEscapeCode(GetModuleHandleFromAddress(&g_emulator), keyIndex, shift,
                                                ctrl, alt, result);
    } catch (...) {
        result.clear();
    }
}

int ProgramTerminalKey(CString& specification) noexcept {
    try {
        return CTVI955TE::ProgramTerminalKeyText(specification);
    } catch (...) {
        return -1;
    }
}

int GetDefaultValues(CTeData* data) noexcept {
    CTVI955TE::SetDefaultValues(data);
    return 1;
}

int ClearScreenAndStatusLines(CTeData* data) noexcept {
    try {
        data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 1);
    } catch (...) {
    }
    return 1;
}

} // extern "C"
