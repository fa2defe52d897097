// The reading of a host's function-key definition (ESC Q, the key, a delimiter, the text, the delimiter
// again), shared by the SCO and AT386 console plug-ins.
#pragma once

#include "platform/Types.h"

namespace qrt::emulations {

// Splits ESC Q [spaces] key [spaces] d text d [spaces]: the key is one byte, or with decimalKey a decimal
// number of at most four digits. False, with nothing set, for a text of another shape or a text that
// holds its delimiter.
bool SplitFunctionKeyDefinition(const CString& programming, bool decimalKey, int* keyNumber, CString* text);

} // namespace qrt::emulations
