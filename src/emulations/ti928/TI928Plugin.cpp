// The exports of plug-in qrtti928: the constructor at ordinal 1 that binds the process's one TI928
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen (the status line stays); and the plug-in's
// resources. No exception leaves the exported functions.
#include "emulations/ti928/CTI928TE.h"
#include "emulations/ti928/TI928Keyboard.h"
#include "emulations/vt220/CVT220TE.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the TI928 emulation shares it.
CTI928TE g_emulator;

const ResourceEntry* Entries(std::size_t* count) {
    static const std::vector<ResourceEntry> entries = TI928KeyboardResources();
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {TI928KeyStrings().data(), TI928KeyStrings().size(), nullptr, 0, &Entries};

} // namespace

QRT_MODULE_RESOURCES(kResources)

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

CGenTerminal* ConstructTI928(CTeData* data) noexcept {
    return ConstructOwnEmulator(data);
}

void GetTerminalEscapeCode(int keyIndex, bool shift, bool ctrl, bool alt, CString& result) noexcept {
    try {
        VTFamilyGetTerminalEscapeCode(GetModuleHandleFromAddress(&g_emulator), keyIndex, shift, ctrl, alt,
                                      result);
    } catch (...) {
        result.clear();
    }
}

int ProgramTerminalKey(CString& specification) noexcept {
    try {
        return TI928ProgramTerminalKey(specification);
    } catch (...) {
        return -1;
    }
}

int GetDefaultValues(CTeData* data) noexcept {
    CVT320TE::SetDefaultValues(data);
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
