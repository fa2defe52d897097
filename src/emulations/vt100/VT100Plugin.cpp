// The exports of plug-in qrtvt100: the constructor at ordinal 1 that binds the process's one VT100
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen. No exception leaves these functions.
#include <cstring>

#include "emulations/vt100/CVT100TE.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the VT100 emulation shares it.
CVT100TE g_emulator;

struct KeyName {
    const char* name;
    int code;
};

// The names a host may program and the key indices they stand for.
constexpr KeyName kProgrammableKeys[] = {
    {"PF1", 6},  {"PF2", 7},  {"PF3", 8},        {"PF4", 9},      {"KP0", 85},     {"KP1", 62},
    {"KP2", 63}, {"KP3", 64}, {"KP4", 45},       {"KP5", 46},     {"KP6", 47},     {"KP7", 26},
    {"KP8", 27}, {"KP9", 28}, {"KPDECIMAL", 81}, {"KPCOMMA", 48}, {"KPMINUS", 29}, {"KPENTER", 65},
    {"UP", 2},   {"DOWN", 3}, {"LEFT", 4},       {"RIGHT", 5},
};

// String blocks by modifier index (Shift + 2 Ctrl + 4 Alt): Ctrl+Shift is 5000 and Alt alone 4000.
constexpr UINT kModifierBlocks[8] = {1000, 2000, 3000, 5000, 4000, 6000, 7000, 8000};

struct Token {
    const char* text;
    const char* bytes;
    std::size_t length;
};

constexpr Token kTokens[] = {
    {"<VT>", "\x0B", 1}, {"<FF>", "\x0C", 1}, {"<BS>", "\x08", 1}, {"<DEL>", "\x7F", 1}, {"<BLANK>", "\0", 1},
};

CGenTerminal* VT100ConstructTerm(CTeData* data) {
    if (data != nullptr)
        g_emulator.InitialiseTerminal(data);
    return &g_emulator;
}

void VT100GetTerminalEscapeCode(int keyIndex, bool shift, bool ctrl, bool alt, CString& result) {
    const int modifiers = (shift ? 1 : 0) + (ctrl ? 2 : 0) + (alt ? 4 : 0);
    char buffer[50] = {};
    LoadString(GetModuleHandleFromAddress(&g_emulator),
               kModifierBlocks[modifiers] + static_cast<UINT>(keyIndex), buffer, sizeof buffer);
    result = buffer;
    for (const Token& token : kTokens) {
        if (result == token.text) {
            result.assign(token.bytes, token.length);
            break;
        }
    }
}

int VT100ProgramTerminalKey(CString& specification) {
    const std::size_t apostrophe = specification.find('\'');
    if (apostrophe == CString::npos)
        return -1;
    const CString name = specification.substr(0, apostrophe);
    CString rest = specification.substr(apostrophe + 1);
    if (rest.empty() || rest.back() != '\'')
        return -1;
    rest.pop_back();
    specification = rest;
    for (const KeyName& key : kProgrammableKeys) {
        if (name == key.name)
            return key.code;
    }
    return -1;
}

int VT100GetDefaultValues(CTeData* data) {
    CVT100TE::SetDefaultValues(data);
    return 1;
}

int VT100ClearScreenAndStatusLines(CTeData* data) {
    data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 1);
    return 1;
}

} // namespace

extern "C" {

// Both entries reach this plug-in's own emulator: a call through the exported name could bind to
// the same name in another plug-in the process has loaded.
static CGenTerminal* ConstructOwnEmulator(CTeData* data) noexcept {
    try {
        return VT100ConstructTerm(data);
    } catch (...) {
        return &g_emulator;
    }
}

CGenTerminal* QRT_ORDINAL_SYMBOL(1)(CTeData* data) noexcept {
    return ConstructOwnEmulator(data);
}

CGenTerminal* ConstructTerm(CTeData* data) noexcept {
    return ConstructOwnEmulator(data);
}

void GetTerminalEscapeCode(int keyIndex, bool shift, bool ctrl, bool alt, CString& result) noexcept {
    try {
        VT100GetTerminalEscapeCode(keyIndex, shift, ctrl, alt, result);
    } catch (...) {
        result.clear();
    }
}

int ProgramTerminalKey(CString& specification) noexcept {
    try {
        return VT100ProgramTerminalKey(specification);
    } catch (...) {
        return -1;
    }
}

int GetDefaultValues(CTeData* data) noexcept {
    return VT100GetDefaultValues(data);
}

int ClearScreenAndStatusLines(CTeData* data) noexcept {
    try {
        return VT100ClearScreenAndStatusLines(data);
    } catch (...) {
        return 1;
    }
}

} // extern "C"
