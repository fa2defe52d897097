// The exports of plug-in qrtti928: the constructor at ordinal 1 that binds the process's one TI928
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen (the status line stays); and the plug-in's
// resources. No exception leaves the exported functions.
#include "emulations/common/EmulationExports.h"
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

QRT_EMULATION_EXPORTS(g_emulator, ConstructTI928, qrt::emulations::LoadTerminalEscapeCode,
                      TI928ProgramTerminalKey, CVT320TE::SetDefaultValues, qrt::emulations::ClearScreen)
