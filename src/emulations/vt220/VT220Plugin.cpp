// The exports of plug-in qrtvt220: the constructor at ordinal 1 that binds the process's one VT220
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen; and the plug-in's resources. No
// exception leaves the exported functions.
#include <algorithm>
#include <cctype>

#include "emulations/vt220/CVT220TE.h"
#include "emulations/vt220/VTFamilyKeyboard.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the VT220 emulation shares it.
CVT220TE g_emulator;

struct KeyName {
    const char* name;
    int code;
};

// The names a host may program and the key indices they stand for; the function keys answer in the
// Shift block, where their host-defined values live.
constexpr KeyName kProgrammableKeys[] = {
    {"F6", 2006},    {"F7", 2007},    {"F8", 2008},     {"F9", 2009},   {"F10", 2010}, {"F11", 2011},
    {"F12", 2012},   {"F13", 2013},   {"F14", 2014},    {"HELP", 2015}, {"DO", 2029},  {"F17", 2030},
    {"F18", 2031},   {"F19", 2019},   {"F20", 2020},    {"PF1", 42},    {"PF2", 43},   {"PF3", 44},
    {"PF4", 45},     {"KP0", 107},    {"KP1", 101},     {"KP2", 102},   {"KP3", 103},  {"KP4", 82},
    {"KP5", 83},     {"KP6", 84},     {"KP7", 63},      {"KP8", 64},    {"KP9", 65},   {"KPDECIMAL", 108},
    {"KPCOMMA", 94}, {"KPMINUS", 66}, {"KPENTER", 104}, {"UP", 81},     {"DOWN", 99},  {"LEFT", 98},
    {"RIGHT", 100},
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

const ResourceEntry* Entries(std::size_t* count) {
    static const std::vector<ResourceEntry> entries = VTFamilyKeyboardResources("VT220", "qrtvt220.dll");
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {VTFamilyKeyStrings(false).data(), VTFamilyKeyStrings(false).size(),
                                    nullptr, 0, &Entries};

} // namespace

QRT_MODULE_RESOURCES(kResources)

void VTFamilyGetTerminalEscapeCode(HMODULE module, int keyIndex, bool shift, bool ctrl, bool alt,
                                   CString& result) {
    const int modifiers = (shift ? 1 : 0) + (ctrl ? 2 : 0) + (alt ? 4 : 0);
    char buffer[50] = {};
    LoadString(module, kModifierBlocks[modifiers] + static_cast<UINT>(keyIndex), buffer, sizeof buffer);
    result = buffer;
    for (const Token& token : kTokens) {
        if (result == token.text) {
            result.assign(token.bytes, token.length);
            break;
        }
    }
}

int VT220ProgramTerminalKey(CString& specification) {
    const std::size_t apostrophe = specification.find('\'');
    if (apostrophe == CString::npos)
        return -1;
    CString name = specification.substr(0, apostrophe);
    CString rest = specification.substr(apostrophe + 1);
    if (rest.empty() || rest.back() != '\'')
        return -1;
    rest.pop_back();
    specification = rest;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const KeyName& key : kProgrammableKeys) {
        if (name == key.name)
            return key.code;
    }
    return -1;
}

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

CGenTerminal* ConstructVT220(CTeData* data) noexcept {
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
        return VT220ProgramTerminalKey(specification);
    } catch (...) {
        return -1;
    }
}

int GetDefaultValues(CTeData* data) noexcept {
    CVT100TE::SetDefaultValues(data);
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
