// Values of freedesktop desktop entries that the suite's programs write for the desktop.
#pragma once

#include "platform/Types.h"

namespace qrt {

// An argument as one quoted word of an Exec line, ready to be written after "Exec=": ", `, $ and \ are
// escaped inside the double quotes, then the backslashes of that once more (and newline, tab and
// carriage return as \n, \t, \r) for the string value that holds the line; % doubles, as the desktop
// would otherwise read a field code.
CString DesktopExecArgument(const CString& argument);

} // namespace qrt
