// The exports of plug-in qrtsco: the constructor at ordinal 1 that binds the process's one SCO console
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of the host's
// function-key definitions, the default sizes and the clearing of the screen. No exception leaves these
// functions.
#include "emulations/sco/CScoTE.h"
#include "emulations/sco/ConsoleKeyboard.h"
#include "emulations/sco/ScoPluginExports.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the SCO console emulation shares it.
CScoTE g_emulator;

int ScoProgramTerminalKey(CString& specification) {
    CString text;
    int key = 0;
    if (!qrt::emulations::SplitFunctionKeyDefinition(specification, false, &key, &text))
        return -1;
    specification = CScoTE::TranslateKeyText(text);
    // Keys "0" to ";" are F1 to F12, "<" to "G" the same keys with Shift.
    if (key <= ';')
        return key - '0' + 2;
    if (key <= 'G')
        return key - '0' + 1990;
    return -1;
}

} // namespace

namespace qrt::emulations {

bool SplitFunctionKeyDefinition(const CString& specification, bool decimalKey, int* keyNumber,
                                CString* text) {
    if (specification.size() < 2 || specification[0] != '\033' || specification[1] != 'Q')
        return false;
    std::size_t at = 2;
    while (at < specification.size() && specification[at] == ' ')
        ++at;
    if (at >= specification.size())
        return false;
    if (decimalKey) {
        // The digits as far as they go; a number longer than any key's is no key.
        int number = 0;
        std::size_t digits = 0;
        while (at < specification.size() && specification[at] >= '0' && specification[at] <= '9') {
            if (++digits > 4)
                return false;
            number = number * 10 + (specification[at++] - '0');
        }
        if (digits == 0)
            return false;
        *keyNumber = number;
    } else {
        *keyNumber = static_cast<unsigned char>(specification[at++]);
    }
    while (at < specification.size() && specification[at] == ' ')
        ++at;
    if (at >= specification.size())
        return false;
    const char delimiter = specification[at++];
    // Spaces after the closing delimiter do not count; it must be the last byte otherwise.
    std::size_t last = specification.size();
    while (last > at && specification[last - 1] == ' ' && delimiter != ' ')
        --last;
    if (last <= at || specification[last - 1] != delimiter)
        return false;
    const CString inner = specification.substr(at, last - 1 - at);
    if (inner.find(delimiter) != CString::npos)
        return false;
    *text = inner;
    return true;
}

} // namespace qrt::emulations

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

CGenTerminal* ConstructTerm(CTeData* data) noexcept {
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
        return ScoProgramTerminalKey(specification);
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
