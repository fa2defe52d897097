// The identity of the running process, as the suite names it in keys, files and messages.
#pragma once

#include "platform/Types.h"

DWORD GetCurrentProcessId();
// TRUE when the process runs with the administrator's rights (root), which privileged ports need.
BOOL IsUserAnAdmin();
