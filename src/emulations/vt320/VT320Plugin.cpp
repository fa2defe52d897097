// The exports of plug-in qrtvt320: the constructor at ordinal 1 that binds the process's one VT320
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen and status line; and the plug-in's resources.
// No exception leaves the exported functions.
#include "emulations/common/EmulationExports.h"
#include "emulations/vt220/VTFamilyKeyboard.h"
#include "emulations/vt320/CVT320TE.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the VT320 emulation shares it.
CVT320TE g_emulator;

const ResourceEntry* Entries(std::size_t* count) {
    static const std::vector<ResourceEntry> entries = VTFamilyKeyboardResources("VT320", "qrtvt320.dll");
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {VTFamilyKeyStrings(false).data(), VTFamilyKeyStrings(false).size(),
                                    nullptr, 0, &Entries};

} // namespace

QRT_MODULE_RESOURCES(kResources)

QRT_EMULATION_EXPORTS(g_emulator, ConstructVT320, qrt::emulations::LoadTerminalEscapeCode,
                      VT220ProgramTerminalKey, CVT320TE::SetDefaultValues,
                      qrt::emulations::ClearScreenAndStatusLine)
