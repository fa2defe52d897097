// The server's trace log: one file that every part of the server (receivers, queues, print workers)
// writes to, one line per event, filtered by the configured level (1 low .. 4 protocol; 0 = none).
// Lines are "MM/DD/YY HH:MM:SS - \t" + (level - 1) tabs + text. A file that cannot be opened is
// reported once through the report hook (standard error and a message box in the program), not for every
// line. The file is
// never opened through a symbolic link, nor when it is not a plain file (for root: one of root's own).
#pragma once

#include <functional>

#include "platform/Types.h"

namespace qrt::lpd {

void SetTraceSettings(int level, const CString& file);
int TraceLevel();
CString TraceFile();
// Called once per failing file (again after the settings change) with the file's path and why it is not
// written ("it is a symbolic link", the system's reason ...).
void SetTraceFailureReporter(std::function<void(const CString& file, const CString& why)> reporter);

} // namespace qrt::lpd

// printf-style; nothing happens when level is above the configured one.
void TraceLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
