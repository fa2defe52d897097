// The exports of plug-in qrtvt220: the constructor at ordinal 1 that binds the process's one VT220
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen; and the plug-in's resources. No
// exception leaves the exported functions.
#include "emulations/common/EmulationExports.h"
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

const ResourceEntry* Entries(std::size_t* count) {
    static const std::vector<ResourceEntry> entries = VTFamilyKeyboardResources("VT220", "qrtvt220.dll");
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {VTFamilyKeyStrings(false).data(), VTFamilyKeyStrings(false).size(),
                                    nullptr, 0, &Entries};

} // namespace

QRT_MODULE_RESOURCES(kResources)

int VT220ProgramTerminalKey(CString& programming) {
    CString name;
    if (!qrt::emulations::SplitKeyProgramming(programming, true, &name))
        return -1;
    return qrt::emulations::NamedKeyCode(name, kProgrammableKeys);
}

QRT_EMULATION_EXPORTS(g_emulator, ConstructVT220, qrt::emulations::LoadTerminalEscapeCode,
                      VT220ProgramTerminalKey, CVT100TE::SetDefaultValues, qrt::emulations::ClearScreen)
