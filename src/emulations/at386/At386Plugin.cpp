// The exports of plug-in qrtat386: the constructor at ordinal 1 that binds the process's one AT386
// console emulator to a terminal data, the default sequences of the terminal keys, the parsing of the
// host's function-key definitions, the default sizes and the clearing of the screen. No exception leaves
// these functions.
#include "emulations/at386/CAt386Te.h"
#include "emulations/sco/ConsoleKeyboard.h"
#include "emulations/sco/ScoPluginExports.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the AT386 console emulation shares it.
CAt386Te g_emulator;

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

CGenTerminal* ConstructAt386(CTeData* data) noexcept {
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
        return CAt386Te::ProgramTerminalKeyText(specification);
    } catch (...) {
        return -1;
    }
}

int GetDefaultValues(CTeData* data) noexcept {
    CScoTE::SetDefaultValues(data);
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
