// The exports of plug-in qrtvt100: the constructor at ordinal 1 that binds the process's one VT100
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen. No exception leaves these functions.
#include "emulations/common/EmulationExports.h"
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

int VT100ProgramTerminalKey(CString& programming) {
    CString name;
    if (!qrt::emulations::SplitKeyProgramming(programming, false, &name))
        return -1;
    return qrt::emulations::NamedKeyCode(name, kProgrammableKeys);
}

} // namespace

QRT_EMULATION_EXPORTS(g_emulator, ConstructTerm, qrt::emulations::LoadTerminalEscapeCode,
                      VT100ProgramTerminalKey, CVT100TE::SetDefaultValues, qrt::emulations::ClearScreen)
