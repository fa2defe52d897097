// The logon name of the user running the process (the "Windows User Name" that connection settings can
// send as the host's user name).
#pragma once

#include "platform/Types.h"

// The name and its NUL into the buffer; *size becomes the bytes written (NUL included), or the bytes
// needed with FALSE and ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
BOOL GetUserName(LPSTR buffer, DWORD* size);
