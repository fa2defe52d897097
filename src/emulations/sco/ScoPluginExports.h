// What the console plug-ins share of their exports: the default sequence of a terminal key from a
// plug-in's string table, and the reading of a host's function-key definition (ESC Q, the key, a
// delimiter, the text, the delimiter again).
#pragma once

#include "platform/Module.h"
#include "platform/Types.h"

namespace qrt::emulations {

// Loads string block + key index (blocks by Shift + 2 Ctrl + 4 Alt: 1000, 2000, 3000, 5000, 4000, 6000,
// 7000, 8000) of the module, at most 49 characters, and replaces the tokens "<VT>", "<FF>", "<BS>",
// "<DEL>" and "<BLANK>" by their byte.
void LoadTerminalEscapeCode(HMODULE module, int keyIndex, bool shift, bool ctrl, bool alt, CString& result);

// Splits ESC Q [spaces] key [spaces] d text d [spaces]: the key is one byte, or with decimalKey a decimal
// number of at most four digits. False, with nothing set, for a text of another shape or a text that
// holds its delimiter.
bool SplitFunctionKeyDefinition(const CString& specification, bool decimalKey, int* keyNumber, CString* text);

} // namespace qrt::emulations
