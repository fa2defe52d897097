// The exports of plug-in qrtvt420: the constructor at ordinal 1 that binds the process's one VT420
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of a host's key
// programming, the default sizes and the clearing of the screen and status line; and the plug-in's resources.
// No exception leaves the exported functions.
#include "emulations/common/EmulationExports.h"
#include "emulations/vt220/VTFamilyKeyboard.h"
#include "emulations/vt420/CVT420TE.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the VT420 emulation shares it.
CVT420TE g_emulator;

const ResourceEntry* Entries(std::size_t* count) {
    static const std::vector<ResourceEntry> entries = VTFamilyKeyboardResources("VT420", "qrtvt420.dll");
    *count = entries.size();
    return entries.data();
}

const ModuleResources kResources = {VTFamilyKeyStrings(true).data(), VTFamilyKeyStrings(true).size(), nullptr,
                                    0, &Entries};

} // namespace

QRT_MODULE_RESOURCES(kResources)

QRT_EMULATION_EXPORTS(g_emulator, ConstructVT420, qrt::emulations::LoadTerminalEscapeCode,
                      VT420ProgramTerminalKey, CVT320TE::SetDefaultValues,
                      qrt::emulations::ClearScreenAndStatusLine)
