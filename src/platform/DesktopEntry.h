// Values of freedesktop desktop entries that the suite's programs write for the desktop.
#pragma once

#include "platform/Types.h"

namespace qrt {

// An argument as one quoted word of an Exec line, ready to be written after "Exec=": ", `, $ and \ are
// escaped inside the double quotes, then the backslashes of that once more (and newline, tab and
// carriage return as \n, \t, \r) for the string value that holds the line; % doubles, as the desktop
// would otherwise read a field code.
CString DesktopExecArgument(const CString& argument);

// Brings the desktop's caches up to date after files were written into the user's data folder: the
// MIME database ("mime") when type files changed, the desktop-entry cache ("applications") when entries
// did. Each tool runs only when installed, without a shell and without being waited for; a failure
// leaves the caches as they were.
void RefreshDesktopCaches(const CString& dataHome, bool types, bool entries);

} // namespace qrt
