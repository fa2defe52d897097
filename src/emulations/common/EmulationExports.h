// The entry table every emulation plug-in exports: the constructor at ordinal 1 that binds the process's
// one emulator to a terminal data, the default sequence of a terminal key, the parsing of a host's key
// programming, the default sizes and the clearing of the screen. Header-only, so that plug-ins that do
// not link each other can share it. No exception leaves the exported functions.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/Module.h"
#include "platform/Resources.h"

namespace qrt::emulations {

// The default sequence of a terminal key: string block + key index of the module (blocks by Shift + 2
// Ctrl + 4 Alt: 1000, 2000, 3000, 5000, 4000, 6000, 7000, 8000), at most 49 characters, the tokens
// "<VT>", "<FF>", "<BS>", "<DEL>" and "<BLANK>" replaced by their byte.
inline void LoadTerminalEscapeCode(HMODULE module, int keyIndex, bool shift, bool ctrl, bool alt,
                                   CString& result) {
    // Blocks by modifier index (Shift + 2 Ctrl + 4 Alt): Ctrl+Shift is 5000 and Alt alone 4000.
    static constexpr UINT kModifierBlocks[8] = {1000, 2000, 3000, 5000, 4000, 6000, 7000, 8000};
    static constexpr struct {
        const char* text;
        char byte;
    } kTokens[] = {{"<VT>", 0x0B}, {"<FF>", 0x0C}, {"<BS>", 0x08}, {"<DEL>", 0x7F}, {"<BLANK>", 0}};
    const int modifiers = (shift ? 1 : 0) + (ctrl ? 2 : 0) + (alt ? 4 : 0);
    char buffer[50] = {};
    LoadString(module, kModifierBlocks[modifiers] + static_cast<UINT>(keyIndex), buffer, sizeof buffer);
    result = buffer;
    for (const auto& token : kTokens) {
        if (result == token.text) {
            result.assign(1, token.byte);
            break;
        }
    }
}

// Splits a host's key programming, NAME'value': the value replaces the whole text and the name comes
// back, upper-cased when asked. False, with both untouched, for a text of another shape.
inline bool SplitKeyProgramming(CString& programming, bool upperCase, CString* name) {
    const std::size_t apostrophe = programming.find('\'');
    if (apostrophe == CString::npos)
        return false;
    CString rest = programming.substr(apostrophe + 1);
    if (rest.empty() || rest.back() != '\'')
        return false;
    *name = programming.substr(0, apostrophe);
    rest.pop_back();
    programming = rest;
    if (upperCase)
        std::transform(name->begin(), name->end(), name->begin(),
                       [](unsigned char c) { return std::toupper(c); });
    return true;
}

// The code of the named key in a table of {name, code}, or -1.
template <class Key, std::size_t N> int NamedKeyCode(const CString& name, const Key (&keys)[N]) {
    for (const Key& key : keys) {
        if (name == key.name)
            return key.code;
    }
    return -1;
}

// Clears the whole screen of the current page.
inline void ClearScreen(CTeData* data) {
    data->ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 1);
}

// Clears the screen and the status line below it.
inline void ClearScreenAndStatusLine(CTeData* data) {
    ClearScreen(data);
    data->ClearLine(data->GetCurrentPage()->m_nRows - 1, CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
}

template <class Emulator> CGenTerminal* BindEmulator(Emulator& emulator, CTeData* data) noexcept {
    if (data != nullptr) {
        // The object outlives its sessions while the plug-in stays loaded: made afresh, so that a new
        // terminal starts outside the last host's cut-off sequence, character sets and modes. Out of
        // memory here ends the process rather than leave the object unmade.
        std::destroy_at(&emulator);
        std::construct_at(&emulator);
    }
    try {
        if (data != nullptr)
            emulator.InitialiseTerminal(data);
    } catch (...) {
    }
    return &emulator;
}

template <class Load>
void GuardedEscapeCode(Load load, HMODULE module, int keyIndex, bool shift, bool ctrl, bool alt,
                       CString& result) noexcept {
    try {
        load(module, keyIndex, shift, ctrl, alt, result);
    } catch (...) {
        result.clear();
    }
}

template <class Program> int GuardedProgramKey(Program program, CString& programming) noexcept {
    try {
        return program(programming);
    } catch (...) {
        return -1;
    }
}

template <class Clear> int GuardedClear(Clear clear, CTeData* data) noexcept {
    try {
        clear(data);
    } catch (...) {
    }
    return 1;
}

} // namespace qrt::emulations

// Defines the exported functions for the plug-in's one emulator object: constructName is the named
// alias of ordinal 1, escapeCode(module, key, shift, ctrl, alt, result) reads a key's default sequence,
// programKey(programming) parses a host's key programming, setDefaults(data) sets the default sizes
// and clear(data) clears what the emulation counts as its screen.
#define QRT_EMULATION_EXPORTS(emulator, constructName, escapeCode, programKey, setDefaults, clear)           \
    extern "C" {                                                                                             \
    CGenTerminal* QRT_ORDINAL_SYMBOL(1)(CTeData * data) noexcept {                                           \
        return qrt::emulations::BindEmulator(emulator, data);                                                \
    }                                                                                                        \
    /* Not through the exported ordinal: that name may bind to another loaded plug-in's. */                  \
    CGenTerminal* constructName(CTeData* data) noexcept {                                                    \
        return qrt::emulations::BindEmulator(emulator, data);                                                \
    }                                                                                                        \
    void GetTerminalEscapeCode(int keyIndex, bool shift, bool ctrl, bool alt, CString& result) noexcept {    \
        qrt::emulations::GuardedEscapeCode(escapeCode, GetModuleHandleFromAddress(&(emulator)), keyIndex,    \
                                           shift, ctrl, alt, result);                                        \
    }                                                                                                        \
    int ProgramTerminalKey(CString& programming) noexcept {                                                  \
        return qrt::emulations::GuardedProgramKey(programKey, programming);                                  \
    }                                                                                                        \
    int GetDefaultValues(CTeData* data) noexcept {                                                           \
        setDefaults(data);                                                                                   \
        return 1;                                                                                            \
    }                                                                                                        \
    int ClearScreenAndStatusLines(CTeData* data) noexcept {                                                  \
        return qrt::emulations::GuardedClear(clear, data);                                                   \
    }                                                                                                        \
    }
