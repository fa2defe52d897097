// Small helpers of the ping program: its strings, formatted strings, and the split of its command line.
#pragma once

#include "platform/Types.h"

// A string of the program's table.
CString PingString(UINT id);
// The string of the table used as a printf format with int arguments (all the program's formats are).
CString PingFormat(UINT id, int a, int b = 0, int c = 0);
// The string used as a format with one text argument ("Pinging %s").
CString PingFormatText(UINT id, const CString& text);

// The command line: a host, optionally followed by a blank and a port (a service name or a number).
// Blanks around the whole are dropped; the host is the text up to the first blank, the port the rest
// after it with its leading blanks dropped.
void SplitPingCommandLine(const CString& commandLine, CString& host, CString& port);
