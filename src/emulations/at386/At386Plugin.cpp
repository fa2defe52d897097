// The exports of plug-in qrtat386: the constructor at ordinal 1 that binds the process's one AT386
// console emulator to a terminal data, the default sequences of the terminal keys, the parsing of the
// host's function-key definitions, the default sizes and the clearing of the screen. No exception leaves
// these functions.
#include "emulations/at386/CAt386Te.h"
#include "emulations/sco/ConsoleKeyboard.h"
#include "emulations/sco/ScoPluginExports.h"
#include "platform/Resources.h"

namespace {

// The emulator of the whole process: every session that runs the AT386 console emulation shares it.
CAt386Te g_emulator;

} // namespace

QRT_EMULATION_EXPORTS(g_emulator, ConstructAt386, qrt::emulations::LoadTerminalEscapeCode,
                      CAt386Te::ProgramTerminalKeyText, CScoTE::SetDefaultValues,
                      qrt::emulations::ClearScreen)
