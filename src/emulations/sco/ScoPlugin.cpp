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

int ScoProgramTerminalKey(CString& programming) {
    CString text;
    int key = 0;
    if (!qrt::emulations::SplitFunctionKeyDefinition(programming, false, &key, &text))
        return -1;
    programming = CScoTE::TranslateKeyText(text);
    // Keys "0" to ";" are F1 to F12, "<" to "G" the same keys with Shift.
    if (key <= ';')
        return key - '0' + 2;
    if (key <= 'G')
        return key - '0' + 1990;
    return -1;
}

} // namespace

namespace qrt::emulations {

bool SplitFunctionKeyDefinition(const CString& programming, bool decimalKey, int* keyNumber,
                                CString* text) {
    if (programming.size() < 2 || programming[0] != '\033' || programming[1] != 'Q')
        return false;
    std::size_t at = 2;
    while (at < programming.size() && programming[at] == ' ')
        ++at;
    if (at >= programming.size())
        return false;
    if (decimalKey) {
        // The digits as far as they go; a number longer than any key's is no key.
        int number = 0;
        std::size_t digits = 0;
        while (at < programming.size() && programming[at] >= '0' && programming[at] <= '9') {
            if (++digits > 4)
                return false;
            number = number * 10 + (programming[at++] - '0');
        }
        if (digits == 0)
            return false;
        *keyNumber = number;
    } else {
        *keyNumber = static_cast<unsigned char>(programming[at++]);
    }
    while (at < programming.size() && programming[at] == ' ')
        ++at;
    if (at >= programming.size())
        return false;
    const char delimiter = programming[at++];
    // Spaces after the closing delimiter do not count; it must be the last byte otherwise.
    std::size_t last = programming.size();
    while (last > at && programming[last - 1] == ' ' && delimiter != ' ')
        --last;
    if (last <= at || programming[last - 1] != delimiter)
        return false;
    const CString inner = programming.substr(at, last - 1 - at);
    if (inner.find(delimiter) != CString::npos)
        return false;
    *text = inner;
    return true;
}

} // namespace qrt::emulations

QRT_EMULATION_EXPORTS(g_emulator, ConstructTerm, qrt::emulations::LoadTerminalEscapeCode,
                      ScoProgramTerminalKey, CScoTE::SetDefaultValues, qrt::emulations::ClearScreen)
