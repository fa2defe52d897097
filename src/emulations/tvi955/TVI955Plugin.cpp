// The exports of plug-in qrttvi95: the constructor at ordinal 1 that binds the process's one TVI955
// emulator to a terminal data, the default sequences of the terminal keys, the parsing of the host's key
// programming, the default sizes and the clearing of the screen. No exception leaves these functions.
#include "emulations/common/EmulationExports.h"
#include "emulations/sco/ConsoleKeyboard.h"
#include "emulations/tvi955/CTVI955TE.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the TVI955 emulation shares it.
CTVI955TE g_emulator;

} // namespace

QRT_EMULATION_EXPORTS(g_emulator, ConstructTVI955, qrt::emulations::LoadTerminalEscapeCode,
                      CTVI955TE::ProgramTerminalKeyText, CTVI955TE::SetDefaultValues,
                      qrt::emulations::ClearScreen)
