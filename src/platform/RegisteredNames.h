// Window messages and clipboard formats registered by name. A name (compared without regard to ASCII
// case) gives the same number, 0xC000 to 0xFFFF, in every program of the user, so a sender in one
// program or library and a receiver in another agree without a shared header value. Messages and
// formats share one number space, as on the platform the system was written for.
//
// The table lives in the file "registered-names" in $QRT_HOME, one "XXXX name" line per entry (number
// in hexadecimal; backslash, CR and LF in names escaped as \\, \r, \n), appended under an exclusive
// flock. Numbers are never reused, so they also stay the same across runs. A link at the table's name is
// never followed. A program run as root uses no table in a folder another user could change
// (UntrustedByRoot): its numbers are then its own, agreed with no other program.
#pragma once

#include "platform/Types.h"

// 0 with the last error set for an empty name, a name longer than 255 bytes, a table that cannot be
// read or written, or a full number space.
UINT RegisterWindowMessage(LPCSTR name);
UINT RegisterClipboardFormat(LPCSTR name);
// The registered name of a number (the clipboard needs it to name a format to other programs); the
// length copied, or 0 when the number was never registered or the buffer is missing.
int GetClipboardFormatName(UINT format, LPSTR buffer, int bufferSize);
